#pragma once
// One line series of a strip. A day at ten points a second is far more points than pixels, so the
// plot thins the line to a few points per pixel column before drawing; done naively that reads
// every point on every drawing. The graph keeps the least and greatest value of each run of
// kRun points, so that a column's points are summed up from whole runs and only its edges are
// read. The thinned line is the one the plot would draw without the runs, point for point.

#include <qcustomplot.h>
#include <vector>

namespace duve {

class DiagGraph : public QCPGraph
{
    Q_OBJECT
public:
    using QCPGraph::QCPGraph;

    // Adds points in any order; the runs are kept or cut back as the change needs. The points
    // must only change through these, or the thinned line would be drawn from stale runs.
    void addPoint(double key, double value);
    void addPoints(const QVector<QCPGraphData> &points);
    void clearPoints();

    static constexpr int kRun = 32;

protected:
    void getOptimizedLineData(QVector<QCPGraphData> *lineData, const QCPGraphDataContainer::const_iterator &begin,
                              const QCPGraphDataContainer::const_iterator &end) const override;

private:
    // Forgets the runs that hold the point at `index` or later ones.
    void changedFrom(int index);
    // Sums up the runs that are complete but not yet summed.
    void updateRuns() const;
    // Least and greatest of values [from, to), folded into lo and hi (NaN values do not count).
    void fold(int from, int to, double &lo, double &hi) const;

    mutable std::vector<double> m_runLo, m_runHi;
    mutable const QCPGraphDataContainer *m_runsOf = nullptr;
};

} // namespace duve
