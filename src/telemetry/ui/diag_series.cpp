// Which extra parameters a chart window shows on the right axis of its strips: all, one, or a
// chosen set; the scales follow the parameters' limits unless the axes scale themselves, and the
// margins leave room for the axes' stacked titles.

#include "main/my_data.h"
#include "telemetry/diagtools.h"
#include "telemetry/ui/diag_frm.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace duve {

namespace {

const QString kAll = QStringLiteral("Все");

// Bounds gathered over several parameters' limits. A range of 0 to 0 counts as not set, so the
// next widen takes its bounds as they are instead of joining them with zero: widen(0, 0) then
// widen(5, 9) gives 5 to 9.
struct Range
{
    double lo = 0;
    double hi = 0;
    bool set() const { return lo != 0 || hi != 0; }
    void widen(double l, double h)
    {
        if (!set()) {
            lo = l;
            hi = h;
        } else {
            lo = std::min(lo, l);
            hi = std::max(hi, h);
        }
    }
};

// A parameter's limits: fractions for 'D' and 'F', whole numbers otherwise.
std::pair<double, double> limits(const TParameter &p)
{
    if (p.valueType == 'D' || p.valueType == 'F')
        return {p.chartMin, p.chartMax};
    // Truncated toward zero: limits of -2.7 and 9.9 give -2 and 9.
    return {std::trunc(p.chartMin), std::trunc(p.chartMax)};
}

bool onRight(const TDiagChart &c, int i)
{
    return c.graph(i)->valueAxis() == c.yAxis2;
}

// Room for each further stacked axis title.
void setMargins(TDiagChart &c, int L, int R, bool single)
{
    const ChartMargins m = chartMargins(L, R, c.seriesCount(), single);
    c.setMarginPercent(m.left, m.right);
}

} // namespace

// Shows one extra parameter on every strip's right axis, or all of them when caption is empty. It
// rebuilds viewParams as the indices in seriesParams of the extra parameters shown. Left series
// are only counted, and are rescaled when the object's type has TmiPrm.
void TDiagnosticFrm::showRightSeries(const QString &caption)
{
    const std::vector<const TParameter *> P = seriesParams();
    if (P.empty())
        return;
    const bool all = caption.isEmpty();
    viewParams.clear();
    for (std::size_t i = 0; i < P.size(); ++i)
        if (P[i]->axis >= 2 && (all || SeriesTitle(*P[i]) == caption))
            viewParams.push_back(int32_t(i));
    // Finds the first parameter whose title takes series title t; leftOnly limits the search to
    // left-axis parameters (axis 1).
    const auto first = [&P](const QString &t, bool leftOnly) -> const TParameter * {
        for (const TParameter *v : P)
            if ((!leftOnly || v->axis == 1) && SeriesTakes(t, v->title))
                return v;
        return nullptr;
    };
    for (EQ_ARHIV &e : chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        if (!c)
            continue;
        const EquipObjectPtr o = e.object.lock();
        const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
        int L = 0, R = 0;
        Range left;
        // In all mode the first scaled right series sets the axis range and each later one widens
        // it: limits 0..100 then -10..50 give -10..100. With one caption, every match sets the
        // range afresh.
        bool firstRight = true;
        for (int i = 0; i < c->seriesCount(); ++i) {
            const QString title = c->seriesTitle(i);
            if (onRight(*c, i)) {
                const bool shown = all || caption == title;
                c->showSeries(i, shown);
                if (!shown)
                    continue;
                if (!all) {
                    c->yAxis2->setLabel(title);
                    c->yAxis2->setBasePen(QPen(c->graph(i)->pen().color(), 2));
                } else if (R == 0) {
                    config.SelParam.clear();
                    c->yAxis2->setLabel(kAll);
                    c->yAxis2->setBasePen(QPen(Qt::gray, 2));
                }
                ++R;
                const TParameter *v = first(title, false);
                if (!config.AutoVert && v && v->axis >= 2) {
                    const auto [lo, hi] = limits(*v);
                    if (!all || firstRight) {
                        c->yAxis2->setRange(lo, hi);
                        firstRight = false;
                    } else {
                        const QCPRange r = c->yAxis2->range();
                        c->yAxis2->setRange(std::min(r.lower, lo), std::max(r.upper, hi));
                    }
                }
            } else if (c->graph(i)->valueAxis() == c->yAxis) {
                // The left range widens across the strip's left series, and the axis takes its
                // bounds truncated toward zero.
                ++L;
                const TParameter *v = first(title, true);
                if (v && t && t->TmiPrm && !config.AutoVert) {
                    const auto [lo, hi] = limits(*v);
                    left.widen(lo, hi);
                    c->yAxis->setRange(std::trunc(left.lo), std::trunc(left.hi));
                }
            }
        }
        setMargins(*c, L, R, config.Single != 0);
        c->replot();
    }
}

// Adds to viewParams the first parameter titled caption that is not viewed yet, and shows every
// series with that exact title. Each strip's right label is rebuilt as the visible right titles,
// one per line. The right pen turns grey once more than one parameter is viewed. Otherwise it
// takes the colour of the first parameter that takes caption, and stays as it is if none does.
void TDiagnosticFrm::addViewParam(const QString &caption)
{
    const std::vector<const TParameter *> P = seriesParams();
    if (P.empty())
        return;
    for (std::size_t i = 0; i < P.size(); ++i)
        if (SeriesTitle(*P[i]) == caption &&
            std::find(viewParams.begin(), viewParams.end(), int32_t(i)) == viewParams.end()) {
            viewParams.push_back(int32_t(i));
            break;
        }
    std::optional<QColor> colour;
    if (viewParams.size() > 1) {
        colour = QColor(Qt::gray);
    } else {
        for (const TParameter *v : P)
            if (SeriesTakes(caption, v->title)) {
                colour = QColor(rgbFromColorRef(uint32_t(v->chartColour)));
                break;
            }
    }
    // L and R are counted on the first strip that has a visible series, and those counts are kept
    // for the strips after it.
    int L = 0, R = 0;
    for (EQ_ARHIV &e : chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        if (!c)
            continue;
        const bool hasObject = !e.object.expired();
        if (colour && c->yAxis2->basePen().color() != *colour)
            c->yAxis2->setBasePen(QPen(*colour, 2));
        QString text;
        // Spans the limits of every visible right series of this strip. The axis takes it only
        // when some parameter matched, AutoVert is off and the strip's object still exists.
        Range right;
        for (int i = 0; i < c->seriesCount(); ++i) {
            const QString title = c->seriesTitle(i);
            if (title == caption)
                c->showSeries(i, true);
            if (!onRight(*c, i) || !c->graph(i)->visible())
                continue;
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += title;
            bool taken = false;
            for (const TParameter *s : P)
                if (SeriesTakes(title, s->title) && !config.AutoVert && s->axis >= 2 && hasObject) {
                    const auto [lo, hi] = limits(*s);
                    right.widen(lo, hi);
                    taken = true;
                }
            if (taken)
                c->yAxis2->setRange(right.lo, right.hi);
        }
        if (L == 0 && R == 0)
            for (int i = 0; i < c->seriesCount(); ++i)
                if (c->graph(i)->visible())
                    ++(onRight(*c, i) ? R : L);
        // True when every series not counted on the left is a visible right one. For example, with
        // 5 series, 2 left and 3 right, the label becomes Все and SelParam is cleared.
        const bool everyExtra = R == c->seriesCount() - L;
        if (R > 1 && everyExtra) {
            text = kAll;
            config.SelParam.clear();
        }
        c->yAxis2->setLabel(text);
        setMargins(*c, L, R, config.Single != 0);
        c->replot();
    }
}

// Hides the series titled caption and rebuilds viewParams from what stays visible: each parameter
// that takes a visible right series title is added once, in the order met across the strips.
// Labels and ranges are rebuilt as in addViewParam, but the label stays a list of titles even when
// all are shown.
void TDiagnosticFrm::removeViewParam(const QString &caption)
{
    const std::vector<const TParameter *> P = seriesParams();
    if (P.empty())
        return;
    viewParams.clear();
    int L = 0, R = 0;
    for (EQ_ARHIV &e : chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        if (!c)
            continue;
        const bool hasObject = !e.object.expired();
        QString text;
        Range right;
        for (int i = 0; i < c->seriesCount(); ++i) {
            const QString title = c->seriesTitle(i);
            if (title == caption)
                c->showSeries(i, false);
            if (!onRight(*c, i) || !c->graph(i)->visible())
                continue;
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += title;
            bool taken = false;
            for (std::size_t k = 0; k < P.size(); ++k) {
                const TParameter *s = P[k];
                if (!SeriesTakes(title, s->title))
                    continue;
                if (std::find(viewParams.begin(), viewParams.end(), int32_t(k)) == viewParams.end())
                    viewParams.push_back(int32_t(k));
                if (!config.AutoVert && s->axis >= 2 && hasObject) {
                    const auto [lo, hi] = limits(*s);
                    right.widen(lo, hi);
                    taken = true;
                }
            }
            if (taken)
                c->yAxis2->setRange(right.lo, right.hi);
        }
        c->yAxis2->setLabel(text);
        if (L == 0 && R == 0)
            for (int i = 0; i < c->seriesCount(); ++i)
                if (c->graph(i)->visible())
                    ++(onRight(*c, i) ? R : L);
        setMargins(*c, L, R, config.Single != 0);
        c->replot();
    }
}

} // namespace duve
