#pragma once
// One strip's chart (`Graphics`): a QCustomPlot with a title, a legend at the top, a time axis at
// the bottom and value axes left and right, one line graph per charted parameter. A null point is
// a NaN, so the line breaks there. The chart feed reaches it as a TmiChart, the value hint as a
// HintSource.

#include "telemetry/chartfeed.h"
#include "telemetry/diagview.h"
#include "telemetry/tmiload.h"
#include "telemetry/ui/diag_graph.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <qcustomplot.h>
#include <unordered_map>
#include <vector>

namespace duve {

// The time axis' labels and steps, from the window's settings at drawing time.
class DiagTimeTicker : public QCPAxisTicker
{
public:
    // context: the label context of the moment; pixels: the axis' length; secondsChanged: the
    // label steps decided that labels show seconds or not.
    std::function<TimeLabelContext()> context;
    std::function<int()> pixels;
    std::function<void(bool)> secondsChanged;
    int hhmm = 30;   // text width of "00:00"
    int hhmmss = 48; // text width of "00:00:00"

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double) override { return 0; }
    QString getTickLabel(double tick, const QLocale &, QChar, int) override;
    QVector<double> createTickVector(double tickStep, const QCPRange &range) override;

private:
    LabelSteps m_steps;
};

// A value axis' labels: the axis' own choice while the window's automatic labels are on, else as
// many evenly spaced labels from the axis minimum as the strip's height holds. Either way labels
// stand at least minGap() apart, so that a low strip's labels never overlap.
class DiagValueTicker : public QCPAxisTicker
{
public:
    std::function<bool()> automatic; // unset: automatic
    std::function<int()> pixels;     // the distance between the top and bottom axes
    std::function<int()> chartHeight;
    int textHeight = 12; // of "0"

    // The least distance between two labels' middles, in pixels.
    int minGap() const { return textHeight + std::max(1, textHeight / 4); }

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double tickStep) override;
    QVector<double> createTickVector(double tickStep, const QCPRange &range) override;

private:
    bool own() const { return automatic && !automatic(); }
    int m_count = 1;
    bool m_single = false; // the axis is too short for two labels
};

// An axis whose title is drawn whole, or cut with "…" where the axis is too short for it; its
// label() keeps the whole title.
class DiagAxis : public QCPAxis
{
public:
    using QCPAxis::QCPAxis;
    // The title as drawn: each line cut to the axis' length with the title's font.
    QString shownLabel() const;

protected:
    void draw(QCPPainter *painter) override;
};

// A legend entry whose text is cut, its value kept, when the legend gives it less room than the
// text takes; the plot squeezes the entries of a legend wider than the chart.
class DiagLegendItem : public QCPPlottableLegendItem
{
public:
    using QCPPlottableLegendItem::QCPPlottableLegendItem;
    // The text as drawn in the entry's present room.
    QString shownText() const;
    // The room the entry's text has, right of its line sample.
    int textRoom() const;
    QFont textFont() const { return getFont(); }

protected:
    void draw(QCPPainter *painter) override;
};

// The chart's title: its text, on a band of the object's alarm colour while it has one, cut with
// "…" where the chart is too narrow for it.
class DiagTitle : public QCPTextElement
{
public:
    using QCPTextElement::QCPTextElement;
    QColor band; // no band when invalid
    // The text as drawn in the title's present room.
    QString shownText() const;

protected:
    void draw(QCPPainter *painter) override;
};

class TDiagChart : public QCustomPlot, public TmiLoadChart, public HintSource
{
    Q_OBJECT
public:
    explicit TDiagChart(QWidget *parent = nullptr);

    // A line series on the left (axis 1) or right axis; returns its index.
    int addSeries(const QString &title, const QColor &colour, bool rightAxis);
    // Moves a series to the left axis.
    void moveToLeft(int series);
    DiagGraph *graph(int series) const { return m_graphs[std::size_t(series)]; }
    // Shows or hides a series with its legend entry (a shown one goes to the legend's end).
    void showSeries(int series, bool shown);

    QString titleText() const override;
    void setTitleText(const QString &text) override;
    DiagTitle *titleElement() const { return m_title; }
    // The title's band and text colours; an invalid band draws none.
    void setTitleColours(const QColor &band, const QColor &text);
    DiagTimeTicker *timeTicker() const { return m_ticker.data(); }
    DiagValueTicker *valueTicker() const { return m_valueTicker.data(); }
    // The largest X of all series that have points, or NaN.
    double newestX() const;
    // Redraws at the next turn of the event loop, and no sooner than kReplotGapMs after the last
    // drawing: points arriving in between are drawn together.
    void requestReplot();
    static constexpr int kReplotGapMs = 250;

    // TmiChart.
    int tag() const override { return m_tag; }
    void setTag(int tag) override { m_tag = tag; }
    uint32_t backColor() const override { return m_back; }
    void setBackColor(uint32_t colour) override;
    int seriesCount() const override { return int(m_graphs.size()); }
    QString seriesTitle(int series) const override { return m_titles[std::size_t(series)]; }
    int pointCount(int series) const override;
    double maxX(int series) const override { return m_maxX[std::size_t(series)]; }
    void addXY(int series, double x, double y, uint32_t colour) override;
    void addNullXY(int series, double x, double y) override;
    void clearSeries() override;
    int findSeries(const QString &chartTitle) const override;
    int findSeries(const TParameter &param) const override;

    // TmiLoadChart: the archive loader's pages.
    double minX(int series) const override;
    void addPoints(int series, const TmiPoints &points) override;
    void reservePoints(int series, int total) override;
    void redraw() override { requestReplot(); }

    // HintSource.
    bool active(int series) const override;
    QString title(int series) const override { return seriesTitle(series); }
    int count(int series) const override { return pointCount(series); }
    double xAt(int series, int index) const override;
    double yAt(int series, int index) const override;
    int firstShown(int series) const override;
    int lastShown(int series) const override;
    double timeAt(int series, double mouseX) const override;

    // Legend texts are renewed before each drawing once the window binds them.
    std::function<void(TDiagChart &)> legendText;

    // The left and right margins in percent of the chart's width (kept as the properties
    // "marginLeft" and "marginRight"): blank room outside the value axes, beyond the labels and
    // titles the axes measure for themselves, so no label is ever cut. They follow the width and
    // show at the next drawing.
    void setMarginPercent(int left, int right);

signals:
    void chartMouseMove(TDiagChart *chart, QMouseEvent *event);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateLayout() override;

private:
    void applyMargins();

    int m_tag = ChartReady;
    uint32_t m_back = clSilver;
    DiagTitle *m_title = nullptr;
    QSharedPointer<DiagTimeTicker> m_ticker;
    QSharedPointer<DiagValueTicker> m_valueTicker; // both value axes
    std::vector<DiagGraph *> m_graphs;
    std::vector<QString> m_titles;
    std::vector<double> m_maxX;
    mutable QHash<QString, int> m_found; // series are fixed once the strip is built
    // The same by parameter, with the title each was found by: a frame's values are matched
    // without hashing their titles. The answer depends on the title only, so a parameter that
    // reuses a freed one's address finds its own series.
    mutable std::unordered_map<const TParameter *, std::pair<QString, int>> m_foundByParam;
    QTimer m_replotTimer;
    QElapsedTimer m_lastReplot;
    bool m_replotQueued = false; // a queued drawing was asked for and has not begun
};

} // namespace duve
