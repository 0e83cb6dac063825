#include "telemetry/ui/diag_graph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace duve {

namespace {

// Least and greatest, a NaN counting as no value.
inline void take(double v, double &lo, double &hi)
{
    if (v < lo)
        lo = v;
    else if (v > hi)
        hi = v;
}

// The plot's point container with room that can be set aside.
// A loader's point as the plot keeps it: a null point is a gap (NaN).
QCPGraphData graphPoint(const TmiPoint &p)
{
    return QCPGraphData(p.x, p.null ? std::numeric_limits<double>::quiet_NaN() : p.y);
}

class ReservableGraphData : public QCPGraphDataContainer
{
public:
    qsizetype capacity() const { return mData.capacity(); }
    void reserve(qsizetype total) { mData.reserve(total); }
    // Appends points in order after the last one: what add() does with them, without building
    // and copying them twice.
    void appendInOrder(const TmiPoints &points)
    {
        for (const TmiPoint &p : points)
            mData.append(graphPoint(p));
    }
};

} // namespace

DiagGraph::DiagGraph(QCPAxis *keyAxis, QCPAxis *valueAxis)
    : QCPGraph(keyAxis, valueAxis), m_own(new ReservableGraphData)
{
    setData(m_own);
}

void DiagGraph::reservePoints(int total)
{
    // The plot takes the first page's points as they come, room and all: the room is set aside
    // once there are points.
    m_room = std::max(m_room, total);
    takeRoom();
}

void DiagGraph::takeRoom()
{
    if (m_room <= 0 || mDataContainer != m_own || m_own->isEmpty())
        return;
    auto *d = static_cast<ReservableGraphData *>(m_own.data());
    if (m_room > d->capacity())
        d->reserve(m_room);
    m_room = 0;
}

void DiagGraph::changedFrom(int index)
{
    const std::size_t keep = std::size_t(std::max(index, 0) / kRun);
    if (m_runLo.size() > keep) {
        m_runLo.resize(keep);
        m_runHi.resize(keep);
    }
}

void DiagGraph::addPoint(double key, double value)
{
    const auto &d = mDataContainer;
    if (!d->isEmpty() && key < (d->constEnd() - 1)->key)
        changedFrom(int(d->findBegin(key, false) - d->constBegin()));
    d->add(QCPGraphData(key, value));
    takeRoom();
}

void DiagGraph::addPoints(const QVector<QCPGraphData> &points)
{
    if (points.isEmpty())
        return;
    const auto &d = mDataContainer;
    // Archive pages come in time order: the plot then need not sort them again.
    const bool sorted = std::is_sorted(points.cbegin(), points.cend(), qcpLessThanSortKey<QCPGraphData>);
    const double least = sorted
                             ? points.constFirst().key
                             : std::min_element(points.cbegin(), points.cend(), qcpLessThanSortKey<QCPGraphData>)->key;
    if (!d->isEmpty() && least < (d->constEnd() - 1)->key)
        changedFrom(int(d->findBegin(least, false) - d->constBegin()));
    d->add(points, sorted);
    takeRoom();
}

void DiagGraph::addPoints(const TmiPoints &points)
{
    if (points.empty())
        return;
    const auto &d = mDataContainer;
    // Appended as they are only when add() would keep them so: in time order (equal times in the
    // page's order) and none before the last point (one at its time goes after it).
    bool append = d == m_own && (d->isEmpty() || !(points.front().x < (d->constEnd() - 1)->key));
    for (std::size_t i = 1; append && i < points.size(); ++i)
        append = !(points[i].x < points[i - 1].x);
    if (!append) {
        QVector<QCPGraphData> data;
        data.reserve(qsizetype(points.size()));
        for (const TmiPoint &p : points)
            data.append(graphPoint(p));
        addPoints(data);
        return;
    }
    auto *own = static_cast<ReservableGraphData *>(m_own.data());
    // The room asked for is set aside before the page is written into it.
    const qsizetype total = own->size() + qsizetype(points.size());
    if (m_room > 0 && std::max<qsizetype>(m_room, total) > own->capacity())
        own->reserve(std::max<qsizetype>(m_room, total));
    m_room = 0;
    own->appendInOrder(points);
}

void DiagGraph::clearPoints()
{
    changedFrom(0);
    mDataContainer->clear();
}

void DiagGraph::updateRuns() const
{
    const QCPGraphDataContainer *d = mDataContainer.data();
    if (m_runsOf != d) {
        // The points were replaced as a whole.
        m_runLo.clear();
        m_runHi.clear();
        m_runsOf = d;
    }
    const std::size_t complete = std::size_t(d->size() / kRun);
    if (m_runLo.size() > complete) {
        m_runLo.resize(complete);
        m_runHi.resize(complete);
    }
    const auto first = d->constBegin();
    for (std::size_t r = m_runLo.size(); r < complete; ++r) {
        double lo = std::nan(""), hi = std::nan("");
        for (auto it = first + qsizetype(r * kRun), stop = it + kRun; it != stop; ++it) {
            if (std::isnan(lo)) {
                lo = hi = it->value;
                continue;
            }
            take(it->value, lo, hi);
        }
        m_runLo.push_back(lo);
        m_runHi.push_back(hi);
    }
}

void DiagGraph::fold(int from, int to, double &lo, double &hi) const
{
    const auto first = mDataContainer->constBegin();
    const int runFrom = (from + kRun - 1) / kRun;
    const int runTo = to / kRun;
    if (runFrom >= runTo) {
        for (auto it = first + from, stop = first + to; it != stop; ++it)
            take(it->value, lo, hi);
        return;
    }
    for (auto it = first + from, stop = first + runFrom * kRun; it != stop; ++it)
        take(it->value, lo, hi);
    for (int r = runFrom; r < runTo; ++r) {
        take(m_runLo[std::size_t(r)], lo, hi);
        take(m_runHi[std::size_t(r)], lo, hi);
    }
    for (auto it = first + runTo * kRun, stop = first + to; it != stop; ++it)
        take(it->value, lo, hi);
}

void DiagGraph::getOptimizedLineData(QVector<QCPGraphData> *lineData,
                                     const QCPGraphDataContainer::const_iterator &begin,
                                     const QCPGraphDataContainer::const_iterator &end) const
{
    const QCPAxis *keys = mKeyAxis.data();
    if (!lineData || !keys || !mValueAxis || begin == end || !mAdaptiveSampling ||
        keys->scaleType() != QCPAxis::stLinear || keys->pixelOrientation() != 1) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    // Thinned only with two points or more per pixel on average, as the plot decides it.
    const double span = std::abs(keys->coordToPixel(begin->key) - keys->coordToPixel((end - 1)->key));
    if (!(2 * span + 2 < double(INT_MAX)) || int(end - begin) < int(2 * span + 2)) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    updateRuns();

    // Column by column: a column of two points or more becomes its first value (when the line
    // arrives from further away), its least and greatest, and its last value (when the line leaves
    // for further away); a lone point stays as it is. A column that starts with a null point is
    // null throughout, so a gap survives the thinning.
    const auto first = mDataContainer->constBegin();
    int i = int(begin - first);
    const int stop = int(end - first);
    double start = keys->pixelToCoord(int(keys->coordToPixel((first + i)->key)));
    const double eps = std::abs(start - keys->pixelToCoord(keys->coordToPixel(start) + 1.0));
    double lastEnd = start;
    for (;;) {
        const double limit = start + eps;
        // The column's end: a few steps first, most columns are narrow when points are sparse.
        int j = i + 1;
        for (int n = 0; n < 8 && j < stop && (first + j)->key < limit; ++n)
            ++j;
        if (j < stop && (first + j)->key < limit)
            j = int(std::lower_bound(first + j, first + stop, limit,
                                     [](const QCPGraphData &p, double k) { return p.key < k; }) -
                    first);
        const double v0 = (first + i)->value;
        if (j - i >= 2) {
            double lo = v0, hi = v0;
            if (!std::isnan(v0))
                fold(i + 1, j, lo, hi);
            if (lastEnd < start - eps)
                lineData->append(QCPGraphData(start + eps * 0.2, v0));
            lineData->append(QCPGraphData(start + eps * 0.25, lo));
            lineData->append(QCPGraphData(start + eps * 0.75, hi));
            if (j < stop && (first + j)->key > start + eps * 2)
                lineData->append(QCPGraphData(start + eps * 0.8, (first + j - 1)->value));
        } else {
            lineData->append(*(first + i));
        }
        if (j >= stop)
            break;
        lastEnd = (first + j - 1)->key;
        i = j;
        start = keys->pixelToCoord(int(keys->coordToPixel((first + i)->key)));
    }
}

} // namespace duve
