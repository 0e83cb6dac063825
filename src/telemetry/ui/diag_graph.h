#pragma once
// One line series of a strip. A day at ten points a second is far more points than pixels, so the
// plot thins the line to a few points per pixel column before drawing; done naively that reads
// every point on every drawing. The graph keeps the least and greatest value of each run of
// kRun points, so that a column's points are summed up from whole runs and only its edges are
// read. The thinned line is the one the plot would draw without the runs, point for point.

#include "telemetry/tmitable.h"

#include <qcustomplot.h>
#include <vector>

namespace duve {

class DiagGraph : public QCPGraph
{
    Q_OBJECT
public:
    DiagGraph(QCPAxis *keyAxis, QCPAxis *valueAxis);

    // Adds points in any order; the runs are kept or cut back as the change needs. The points
    // must only change through these, or the thinned line would be drawn from stale runs.
    void addPoint(double key, double value);
    void addPoints(const QVector<QCPGraphData> &points);
    // The same for a page of the loader's points (a null point is a NaN value). A page in time
    // order that begins at or after the last point, as archive pages do, is written straight to
    // the end of the points; the points and their order are those addPoints above gives.
    void addPoints(const TmiPoints &points);
    void clearPoints();
    // Room for this many points in all, so that the pages of a day land without the points being
    // moved as they grow. Changes no point.
    void reservePoints(int total);

    static constexpr int kRun = 32;

protected:
    void getOptimizedLineData(QVector<QCPGraphData> *lineData, const QCPGraphDataContainer::const_iterator &begin,
                              const QCPGraphDataContainer::const_iterator &end) const override;

private:
    // Sets aside the room asked for once the graph has points.
    void takeRoom();
    // Forgets the runs that hold the point at `index` or later ones.
    void changedFrom(int index);
    // Sums up the runs that are complete but not yet summed.
    void updateRuns() const;
    // Least and greatest of values [from, to), folded into lo and hi (NaN values do not count).
    void fold(int from, int to, double &lo, double &hi) const;

    // The points as the graph made them (replaced as a whole, the graph's points are another's).
    QSharedPointer<QCPGraphDataContainer> m_own;
    int m_room = 0; // points to set aside room for, not yet set aside
    mutable std::vector<double> m_runLo, m_runHi;
    mutable const QCPGraphDataContainer *m_runsOf = nullptr;
};

} // namespace duve
