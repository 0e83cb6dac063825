#include "telemetry/ui/diag_chart.h"

#include "main/my_data.h"

#include <cmath>
#include <limits>

namespace duve {

namespace {
constexpr double kNoX = -std::numeric_limits<double>::infinity();
}

double DiagTimeTicker::getTickStep(const QCPRange &range)
{
    const TimeLabelContext c = context ? context() : TimeLabelContext{};
    m_steps = timeLabelSteps(range.lower, range.upper, pixels ? pixels() : 0, hhmm, hhmmss, c.seconds);
    if (secondsChanged && m_steps.seconds != c.seconds)
        secondsChanged(m_steps.seconds);
    return m_steps.step;
}

QVector<double> DiagTimeTicker::createTickVector(double, const QCPRange &range)
{
    QVector<double> ticks;
    if (!(m_steps.step > 0))
        return ticks << range.lower;
    for (int i = 0; i <= m_steps.count; ++i)
        ticks << m_steps.first + i * m_steps.step;
    return ticks;
}

QString DiagTimeTicker::getTickLabel(double tick, const QLocale &, QChar, int)
{
    TimeLabelContext c = context ? context() : TimeLabelContext{};
    c.seconds = m_steps.seconds;
    return timeAxisLabel(tick, c).text;
}

namespace {

// The least step of 1, 2, 2.5 or 5 times a power of ten that is at least `step`: the steps the
// plot's own labels take.
double roundStepUp(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
    for (const double m : {1.0, 2.0, 2.5, 5.0})
        if (m * magnitude >= step * (1 - 1e-9))
            return m * magnitude;
    return 10 * magnitude;
}

} // namespace

double DiagValueTicker::getTickStep(const QCPRange &range)
{
    const int px = pixels ? pixels() : 0;
    m_single = px > 0 && px < minGap();
    if (!own()) {
        // The plot's own step, widened where the axis is too short for its labels.
        const double step = QCPAxisTicker::getTickStep(range);
        return px > 0 ? std::max(step, roundStepUp(range.size() * minGap() / px)) : step;
    }
    m_count = valueLabelCount(px, textHeight, chartHeight ? chartHeight() : 0);
    return range.size() / m_count;
}

int DiagValueTicker::getSubTickCount(double tickStep)
{
    return own() ? 0 : QCPAxisTicker::getSubTickCount(tickStep);
}

QVector<double> DiagValueTicker::createTickVector(double tickStep, const QCPRange &range)
{
    if (!own())
        return QCPAxisTicker::createTickVector(tickStep, range);
    QVector<double> ticks;
    // An axis shorter than two labels gets the lowest only.
    if (!(tickStep > 0) || m_single)
        return ticks << range.lower;
    for (int i = 0; i <= m_count; ++i)
        ticks << i * tickStep + range.lower;
    return ticks;
}

QString DiagAxis::shownLabel() const
{
    if (mLabel.isEmpty())
        return mLabel;
    const int room = orientation() == Qt::Vertical ? axisRect()->height() : axisRect()->width();
    const QFontMetrics fm(getLabelFont());
    QStringList lines = mLabel.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = fm.elidedText(line, Qt::ElideRight, room);
    return lines.join(QLatin1Char('\n'));
}

void DiagAxis::draw(QCPPainter *painter)
{
    // The axis draws its label member: the cut title stands in for the drawing only. The lines
    // stay, so the room the axis measured for its title still holds.
    const QString whole = mLabel;
    mLabel = shownLabel();
    QCPAxis::draw(painter);
    mLabel = whole;
}

int DiagLegendItem::textRoom() const
{
    return mRect.width() - mParentLegend->iconSize().width() - mParentLegend->iconTextPadding();
}

QString DiagLegendItem::shownText() const
{
    if (!mPlottable)
        return {};
    const QString whole = mPlottable->name();
    const QFontMetrics fm(getFont());
    const int room = textRoom();
    if (fm.horizontalAdvance(whole) <= room)
        return whole;
    // The value behind the last ": " is what the entry is read for: the title gives way first.
    const qsizetype colon = whole.lastIndexOf(QStringLiteral(": "));
    if (colon > 0) {
        const QString value = whole.mid(colon);
        const QString title = fm.elidedText(whole.left(colon), Qt::ElideRight, room - fm.horizontalAdvance(value));
        if (!title.isEmpty() && fm.horizontalAdvance(title + value) <= room)
            return title + value;
    }
    return fm.elidedText(whole, Qt::ElideRight, room);
}

void DiagLegendItem::draw(QCPPainter *painter)
{
    if (!mPlottable)
        return;
    const QString whole = mPlottable->name();
    const QString shown = shownText();
    if (shown == whole) {
        QCPPlottableLegendItem::draw(painter);
        return;
    }
    // The entry draws its series' name: the cut text stands in for the drawing only.
    mPlottable->setName(shown);
    QCPPlottableLegendItem::draw(painter);
    mPlottable->setName(whole);
}

TDiagChart::TDiagChart(QWidget *parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("Graphics"));
    // Our axes in place of the plot's own, set up as the plot sets up its own.
    QCPAxisRect *rect = axisRect();
    const auto own = [rect](QCPAxis *axis, QCPAxis::AxisType type, bool grid) {
        rect->removeAxis(axis);
        auto *a = new DiagAxis(rect, type);
        rect->addAxis(type, a);
        a->setLayer(QStringLiteral("axes"));
        a->grid()->setLayer(QStringLiteral("grid"));
        a->grid()->setVisible(grid);
        if (!grid)
            a->grid()->setZeroLinePen(Qt::NoPen);
        return a;
    };
    xAxis = own(xAxis, QCPAxis::atBottom, true);
    yAxis = own(yAxis, QCPAxis::atLeft, true);
    yAxis2 = own(yAxis2, QCPAxis::atRight, false);
    rect->setRangeDragAxes(xAxis, yAxis);
    rect->setRangeZoomAxes(xAxis, yAxis);
    // The legend's entries are ours, made with their series.
    setAutoAddPlottableToLegend(false);
    plotLayout()->insertRow(0);
    m_title = new DiagTitle(this, QString(), QFont(QStringLiteral("Arial"), 8, QFont::Bold));
    m_title->setObjectName(QStringLiteral("Title"));
    plotLayout()->addElement(0, 0, m_title);
    m_title->setLayer(QStringLiteral("axes"));
    // The legend sits at the top, one line of series side by side.
    plotLayout()->insertRow(1);
    auto *legendRow = new QCPLayoutGrid;
    plotLayout()->addElement(1, 0, legendRow);
    legendRow->addElement(0, 0, legend);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setVisible(true);
    legend->setBorderPen(QPen(Qt::black));
    legend->setMargins(QMargins(2, 0, 2, 0));
    legend->setRowSpacing(0);
    legendRow->setMargins(QMargins(0, 0, 0, 0));
    plotLayout()->setRowStretchFactor(0, 0.001);
    plotLayout()->setRowStretchFactor(1, 0.001);

    m_ticker.reset(new DiagTimeTicker);
    xAxis->setTicker(m_ticker);
    xAxis->setRange(0, 86400);
    m_valueTicker.reset(new DiagValueTicker);
    yAxis->setTicker(m_valueTicker);
    yAxis2->setTicker(m_valueTicker);
    yAxis2->setVisible(true);
    setBackColor(clSilver);
    setNoAntialiasingOnDrag(true);
    // Many strips take live points many times a second: lines are drawn segment by segment,
    // which the raster engine does far faster than one long wide polyline.
    setPlottingHint(QCP::phFastPolylines, true);
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        m_replotQueued = false; // the plot clears its own queued request here too
        if (legendText)
            legendText(*this);
    });
    connect(this, &QCustomPlot::afterReplot, this, [this] { m_lastReplot.start(); });
    m_replotTimer.setSingleShot(true);
    connect(&m_replotTimer, &QTimer::timeout, this, [this] {
        m_replotQueued = true;
        replot(QCustomPlot::rpQueuedReplot);
    });
}

void TDiagChart::requestReplot()
{
    // A drawing already asked for takes this point too: every point of a frame comes here, and
    // the clock need not be read for each.
    if (m_replotQueued || m_replotTimer.isActive())
        return;
    const qint64 since = m_lastReplot.isValid() ? m_lastReplot.elapsed() : kReplotGapMs;
    if (since >= kReplotGapMs) {
        m_replotQueued = true;
        replot(QCustomPlot::rpQueuedReplot);
    } else
        m_replotTimer.start(int(kReplotGapMs - since));
}

QString DiagTitle::shownText() const
{
    return QFontMetrics(mFont).elidedText(mText, Qt::ElideRight, mRect.width());
}

void DiagTitle::draw(QCPPainter *painter)
{
    const QString whole = mText;
    mText = shownText();
    if (band.isValid() && !mText.isEmpty()) {
        painter->setFont(mFont);
        const QRect text = painter->fontMetrics().boundingRect(mRect, mTextFlags, mText);
        painter->fillRect(text.adjusted(-3, 0, 3, 0), band);
    }
    QCPTextElement::draw(painter);
    mText = whole;
}

void TDiagChart::setTitleColours(const QColor &band, const QColor &text)
{
    if (m_title->band == band && m_title->textColor() == text)
        return;
    m_title->band = band;
    m_title->setTextColor(text);
    requestReplot();
}

int TDiagChart::addSeries(const QString &title, const QColor &colour, bool rightAxis)
{
    auto *g = new DiagGraph(xAxis, rightAxis ? yAxis2 : yAxis);
    g->setName(title);
    g->setPen(QPen(colour, 2));
    // Antialiased wide lines cost ten times as much to draw; the strips are read, not admired.
    g->setAntialiased(false);
    g->setAdaptiveSampling(true);
    legend->addItem(new DiagLegendItem(legend, g));
    m_graphs.push_back(g);
    m_titles.push_back(title);
    m_maxX.push_back(kNoX);
    m_found.clear();
    m_foundByParam.clear();
    return int(m_graphs.size()) - 1;
}

void TDiagChart::moveToLeft(int series)
{
    m_graphs[std::size_t(series)]->setValueAxis(yAxis);
}

void TDiagChart::showSeries(int series, bool shown)
{
    DiagGraph *g = m_graphs[std::size_t(series)];
    g->setVisible(shown);
    if (!shown)
        g->removeFromLegend();
    else if (!legend->hasItemWithPlottable(g))
        legend->addItem(new DiagLegendItem(legend, g));
}

QString TDiagChart::titleText() const
{
    return m_title->text();
}

void TDiagChart::setTitleText(const QString &text)
{
    if (m_title->text() != text)
        m_title->setText(text);
}

double TDiagChart::newestX() const
{
    double t = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < m_graphs.size(); ++i)
        if (!m_graphs[i]->data()->isEmpty() && m_maxX[i] > 0 && !(t >= m_maxX[i]))
            t = m_maxX[i];
    return t;
}

void TDiagChart::setBackColor(uint32_t colour)
{
    m_back = colour;
    axisRect()->setBackground(QBrush(QColor(rgbFromColorRef(colour))));
}

int TDiagChart::pointCount(int series) const
{
    return m_graphs[std::size_t(series)]->dataCount();
}

void TDiagChart::addXY(int series, double x, double y, uint32_t)
{
    m_graphs[std::size_t(series)]->addPoint(x, y);
    double &m = m_maxX[std::size_t(series)];
    if (x > m)
        m = x;
    requestReplot();
}

void TDiagChart::addNullXY(int series, double x, double)
{
    m_graphs[std::size_t(series)]->addPoint(x, std::numeric_limits<double>::quiet_NaN());
    double &m = m_maxX[std::size_t(series)];
    if (x > m)
        m = x;
}

double TDiagChart::minX(int series) const
{
    const auto data = m_graphs[std::size_t(series)]->data();
    return data->isEmpty() ? kNoX : data->constBegin()->key;
}

void TDiagChart::addPoints(int series, const TmiPoints &points)
{
    if (points.empty())
        return;
    double &m = m_maxX[std::size_t(series)];
    for (const TmiPoint &p : points)
        if (p.x > m)
            m = p.x;
    // The plot keeps its points ordered by time, whichever way a page was read.
    m_graphs[std::size_t(series)]->addPoints(points);
}

void TDiagChart::reservePoints(int series, int total)
{
    m_graphs[std::size_t(series)]->reservePoints(total);
}

void TDiagChart::clearSeries()
{
    for (std::size_t i = 0; i < m_graphs.size(); ++i) {
        m_graphs[i]->clearPoints();
        m_maxX[i] = kNoX;
    }
    requestReplot();
}

int TDiagChart::findSeries(const QString &chartTitle) const
{
    const auto it = m_found.constFind(chartTitle);
    if (it != m_found.constEnd())
        return *it;
    const int i = TmiChart::findSeries(chartTitle);
    m_found.insert(chartTitle, i);
    return i;
}

int TDiagChart::findSeries(const TParameter &param) const
{
    const auto it = m_foundByParam.find(&param);
    if (it != m_foundByParam.end() && it->second.first == param.title)
        return it->second.second;
    const int i = findSeries(param.title);
    // Parameters of reloaded types leave their entries behind: start again when they pile up.
    if (m_foundByParam.size() > 4 * m_graphs.size() + 64)
        m_foundByParam.clear();
    m_foundByParam[&param] = {param.title, i};
    return i;
}

bool TDiagChart::active(int series) const
{
    return m_graphs[std::size_t(series)]->visible();
}

double TDiagChart::xAt(int series, int index) const
{
    return m_graphs[std::size_t(series)]->data()->at(index)->key;
}

double TDiagChart::yAt(int series, int index) const
{
    return m_graphs[std::size_t(series)]->data()->at(index)->value;
}

int TDiagChart::firstShown(int series) const
{
    const QCPGraph *g = m_graphs[std::size_t(series)];
    return int(g->data()->findBegin(xAxis->range().lower, false) - g->data()->constBegin());
}

int TDiagChart::lastShown(int series) const
{
    const QCPGraph *g = m_graphs[std::size_t(series)];
    return int(g->data()->findEnd(xAxis->range().upper, false) - g->data()->constBegin()) - 1;
}

double TDiagChart::timeAt(int, double mouseX) const
{
    return xAxis->pixelToCoord(mouseX);
}

void TDiagChart::mouseMoveEvent(QMouseEvent *event)
{
    emit chartMouseMove(this, event);
    QCustomPlot::mouseMoveEvent(event);
}

void TDiagChart::setMarginPercent(int left, int right)
{
    setProperty("marginLeft", left);
    setProperty("marginRight", right);
    applyMargins();
}

void TDiagChart::applyMargins()
{
    const QVariant left = property("marginLeft");
    const QVariant right = property("marginRight");
    if (!left.isValid() || !right.isValid())
        return;
    // An axis' padding is the outermost part of the axis rectangle's margin, left blank.
    yAxis->setPadding(width() * left.toInt() / 100);
    yAxis2->setPadding(width() * right.toInt() / 100);
}

void TDiagChart::updateLayout()
{
    // The labels' steps follow the axis rectangle's size, which the layout settles only after
    // the steps were taken: a rectangle that changed is laid out once more.
    const QSize before = axisRect()->size();
    QCustomPlot::updateLayout();
    if (axisRect()->size() != before)
        QCustomPlot::updateLayout();
}

void TDiagChart::resizeEvent(QResizeEvent *event)
{
    applyMargins();
    QCustomPlot::resizeEvent(event);
}

} // namespace duve
