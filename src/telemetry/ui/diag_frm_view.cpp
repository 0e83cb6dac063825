// The chart window's side of the chart toolbar: the view settings applied to the strips, the
// current strip, and the popup's "Настройки" items, which run the toolbar's own commands.

#include "telemetry/ui/diag_frm.h"

#include "telemetry/chartfeed.h"
#include "telemetry/diagtools.h"
#include "telemetry/ui/diag_tools.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace duve {

namespace {

// After a row layout every chart's margins start afresh from the series the strips show.
void resetChartMargins(const EquipArhivList &chartList, bool single)
{
    // Charts without a widget are skipped, so charts and series stay in step and margins[i] below
    // belongs to charts[i].
    std::vector<TDiagChart *> charts;
    std::vector<StripSeries> series;
    for (const EQ_ARHIV &e : chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        if (!c)
            continue;
        StripSeries s;
        s.count = c->seriesCount();
        // count takes every series, while left and right count only visible ones by their value
        // axis; a series on any other axis is in count alone.
        for (int i = 0; i < s.count; ++i) {
            const QCPGraph *g = c->graph(i);
            if (!g->visible())
                continue;
            if (g->valueAxis() == c->yAxis)
                ++s.left;
            else if (g->valueAxis() == c->yAxis2)
                ++s.right;
        }
        charts.push_back(c);
        series.push_back(s);
    }
    const std::vector<ChartMargins> margins = rowLayoutMargins(series, single);
    for (std::size_t i = 0; i < charts.size(); ++i) {
        charts[i]->setMarginPercent(margins[i].left, margins[i].right);
        charts[i]->requestReplot();
    }
}

} // namespace

void TDiagnosticFrm::ShowDiagnosticTools()
{
    // The count rises on every call, even when there is no toolbar to show.
    ++shownCount;
    if (host->tools)
        host->tools->ShowDiagnosticTools(*this);
}

int TDiagnosticFrm::clientHeight() const
{
    // The viewport's height leaves out the horizontal scroll bar when it shows.
    return scroll->viewport()->height();
}

void TDiagnosticFrm::pairStrips()
{
    // has marks entries owning both a chart and a panel; links carries each linkId, both passed to
    // rowPanels in list order.
    std::vector<bool> has;
    std::vector<int> links;
    for (const EQ_ARHIV &e : chartList) {
        has.push_back(e.cntrl.Graphics && e.cntrl.panel);
        links.push_back(e.linkId);
    }
    // panels[i] names the entry whose panel holds chart i; a negative value leaves that chart out
    // of every panel.
    const std::vector<int> panels = rowPanels(has, config.Single != 0, links);
    // Every chart leaves its layout first, so that a panel takes its charts in list order.
    for (const EQ_ARHIV &e : chartList)
        if (TDiagChart *c = e.cntrl.Graphics; c && c->parentWidget() && c->parentWidget()->layout())
            c->parentWidget()->layout()->removeWidget(c);
    std::vector<int> taken(chartList.size(), 0);
    for (std::size_t i = 0; i < chartList.size(); ++i) {
        if (panels[i] < 0)
            continue;
        QWidget *panel = chartList[std::size_t(panels[i])].cntrl.panel;
        auto *layout = qobject_cast<QBoxLayout *>(panel->layout());
        if (!layout)
            continue;
        // The spacer of an earlier odd pair goes; a pair sits side by side.
        if (taken[std::size_t(panels[i])] == 0) {
            for (int k = layout->count() - 1; k >= 0; --k)
                if (layout->itemAt(k)->spacerItem())
                    delete layout->takeAt(k);
            // Only the first chart reaching a panel sets its direction: stacked when one strip per
            // row is configured.
            layout->setDirection(config.Single ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        }
        TDiagChart *c = chartList[i].cntrl.Graphics;
        // addWidget with stretch 1 gives the two charts of a pair equal widths.
        if (c->parentWidget() != panel)
            c->setParent(panel);
        layout->addWidget(c, 1);
        c->show();
        ++taken[std::size_t(panels[i])];
    }
    for (std::size_t i = 0; i < chartList.size(); ++i) {
        QWidget *panel = chartList[i].cntrl.panel;
        if (!panel)
            continue;
        // With two per row the last chart of an odd count keeps the left half only.
        auto *layout = qobject_cast<QBoxLayout *>(panel->layout());
        if (config.Single == 0 && taken[i] == 1 && layout)
            layout->addStretch(1);
        // A panel that received no chart is hidden; one that did is shown again.
        panel->setVisible(taken[i] > 0);
    }
}

void TDiagnosticFrm::applyRowLayout()
{
    QScrollBar *bar = scroll->verticalScrollBar();
    // The position is read before the panels change and set back, halved, only after the layout is
    // activated, so the bar already has its new range.
    const int position = bar->value();
    pairStrips();
    strips->layout()->activate();
    fitLinkGroups();
    bar->setValue(position / 2);
    resetChartMargins(chartList, config.Single != 0);
}

void TDiagnosticFrm::applyStripHeight()
{
    QScrollBar *bar = scroll->verticalScrollBar();
    // The position is kept as a share: value 300 of maximum 600 gives 0.5, and with a new maximum
    // of 1000 the bar goes to 500; with no range it goes to the top.
    const double fraction = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0;
    for (EQ_ARHIV &e : chartList)
        if (e.cntrl.panel)
            e.cntrl.panel->setFixedHeight(config.Height);
    strips->layout()->activate();
    fitLinkGroups();
    bar->setValue(int(bar->maximum() * fraction));
}

void TDiagnosticFrm::applyVertAuto()
{
    for (EQ_ARHIV &e : chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        if (!c)
            continue;
        // While the flag is set the value axes follow the points at every drawing.
        if (!c->property("VertAutoBound").toBool()) {
            c->setProperty("VertAutoBound", true);
            connect(c, &QCustomPlot::beforeReplot, this, [this, c] {
                // The flag is read at each drawing, so turning it off stops the rescaling without
                // disconnecting.
                if (config.AutoVert) {
                    c->yAxis->rescale();
                    c->yAxis2->rescale();
                }
            });
        }
        if (config.AutoVert) {
            c->yAxis->rescale();
            c->yAxis2->rescale();
        } else {
            c->yAxis->setRange(fixedRange(false));
            c->yAxis2->setRange(fixedRange(true));
        }
        c->requestReplot();
    }
}

QCPRange TDiagnosticFrm::fixedRange(bool right) const
{
    // The least lower and greatest upper chart limit of the axis' parameters; a pair of zeros is unset.
    double lo = 0, hi = 0;
    for (const TParameter *p : allParams()) {
        // Parameters with axis 2 or more belong to the right axis, the rest to the left.
        if ((p->axis >= 2) != right)
            continue;
        // Limits of other types lose their fraction toward zero: -3.7 becomes -3, 99.9 becomes 99.
        const bool fraction = p->valueType == 'D' || p->valueType == 'F';
        const double pmin = fraction ? p->chartMin : std::trunc(p->chartMin);
        const double pmax = fraction ? p->chartMax : std::trunc(p->chartMax);
        // On the right axis a selected parameter replaces the union: only one matching SelParam by
        // title or series title sets the range, the last match winning.
        if (right && !config.SelParam.isEmpty()) {
            if (p->title == config.SelParam || SeriesTitle(*p) == config.SelParam) {
                lo = pmin;
                hi = pmax;
            }
            continue;
        }
        // Limits 0..50 then -10..20 give -10..50. A 0..0 parameter before any other leaves the
        // range unset, but after one it widens the range to take in zero.
        if (lo == 0 && hi == 0) {
            lo = pmin;
            hi = pmax;
        } else {
            lo = std::min(lo, pmin);
            hi = std::max(hi, pmax);
        }
    }
    // With no parameter for the axis, or only zero limits, the range is 0..100.
    if (lo == 0 && hi == 0)
        return QCPRange(0, 100);
    return QCPRange(lo, hi);
}

void TDiagnosticFrm::applyView3d()
{
    for (EQ_ARHIV &e : chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        if (!c)
            continue;
        for (int i = 0; i < c->seriesCount(); ++i) {
            QCPGraph *g = c->graph(i);
            // The series keeps its own colour for the way back from 3D.
            if (!g->property("SeriesColour").isValid())
                g->setProperty("SeriesColour", g->pen().color());
            // 3D draws every series as a thin black line; leaving it restores the saved colour at
            // width 2, whatever width the pen had before.
            g->setPen(config.View3d ? QPen(Qt::black, 1) : QPen(g->property("SeriesColour").value<QColor>(), 2));
        }
        c->requestReplot();
    }
}

void TDiagnosticFrm::applyMarks()
{
    for (EQ_ARHIV &e : chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        if (!c)
            continue;
        for (int i = 0; i < c->seriesCount(); ++i)
            c->graph(i)->setScatterStyle(config.Marks ? QCPScatterStyle(QCPScatterStyle::ssCircle, 4)
                                                      : QCPScatterStyle(QCPScatterStyle::ssNone));
        // replot() redraws at once, where the other methods here only call requestReplot.
        c->replot();
    }
}

void TDiagnosticFrm::replotCharts()
{
    for (EQ_ARHIV &e : chartList)
        if (TDiagChart *c = e.cntrl.Graphics)
            c->requestReplot();
}

double TDiagnosticFrm::newestOutside() const
{
    // Charts go in list order and series in index order; the first non-empty series whose maxX
    // lies before BegSec or after EndSec gives the result.
    for (const EQ_ARHIV &e : chartList) {
        const TDiagChart *c = e.cntrl.Graphics;
        if (!c)
            continue;
        for (int i = 0; i < c->seriesCount(); ++i) {
            if (c->pointCount(i) == 0)
                continue;
            const double x = c->maxX(i);
            if (x < config.BegSec || x > config.EndSec)
                return x;
        }
    }
    // NaN when every non-empty series ends inside the interval, or there are no points.
    return std::nan("");
}

// ---- the "Настройки" submenu ----

void TDiagnosticFrm::buildSettingMenu(QMenu *setting)
{
    // Naming the submenu's action too lets SettingClick find a submenu as an action, as it does
    // with "Time".
    const auto sub = [](QMenu *menu, const char *name, const QString &caption) {
        QMenu *m = menu->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    // Each item runs the toolbar's command with the toolbar's own item, so both share one state.
    // The popup belongs to this window: the toolbar turns to it first, so the command acts here.
    const auto item = [this](QMenu *menu, const char *name, const QString &caption,
                             std::function<void(DiagTools &)> command) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, command] {
            if (!host->tools)
                return;
            // When another window holds the toolbar, ShowDiagnosticTools points it here first.
            if (host->tools->activeChart() != this)
                ShowDiagnosticTools();
            command(*host->tools);
        });
        return a;
    };
    const auto check = [](QAction *a) {
        a->setCheckable(true);
        return a;
    };
    QMenu *view = sub(setting, "View", QStringLiteral("Вид"));
    check(item(view, "OneInLine", QStringLiteral("Один в ряду"),
               [](DiagTools &t) { t.Single_MenuItmClick(t.Single_MenuItm); }));
    check(item(view, "TwoInLine", QStringLiteral("Два в ряду"),
               [](DiagTools &t) { t.Single_MenuItmClick(t.Double_MenuItm); }));
    view->addSeparator();
    check(item(view, "AutoHorz", QStringLiteral("Авто"), [](DiagTools &t) { t.AutoTBClick(); }));
    check(item(view, "MinMax", QStringLiteral("Min/Max"), [](DiagTools &t) { t.AutoVertTBClick(); }));
    check(item(view, "AxisLabel", QStringLiteral("Метки осей"), [](DiagTools &t) { t.LabelDefTBClick(); }));
    check(item(view, "N3D1", QStringLiteral("3D"), [](DiagTools &t) { t.View3dTBClick(); }));
    check(item(view, "ValueLabel", QStringLiteral("Метки значений"), [](DiagTools &t) { t.MarksTBClick(); }));
    QMenu *height = sub(setting, "HeightMenu", QStringLiteral("Высота"));
    check(item(height, "Vert100", QStringLiteral("100 точек"), [](DiagTools &t) { t.SizeMinClick(t.SizeMin); }));
    check(item(height, "Vert200", QStringLiteral("200 точек"), [](DiagTools &t) { t.SizeMinClick(t.Size200); }));
    check(item(height, "VertHalf", QStringLiteral("Половина"), [](DiagTools &t) { t.SizeMinClick(t.Size400); }));
    check(item(height, "VertMax", QStringLiteral("Все окно"), [](DiagTools &t) { t.SizeMinClick(t.SizeMax); }));
    QMenu *time = sub(setting, "Time", QStringLiteral("Интервал"));
    // Item i triggers the TimeMenu action at index i, and SettingClick checks names[w] for
    // timeWidthIndex's result, so both lists must follow TimeMenu's order.
    const char *const names[] = {"N10m", "N20m", "N30m", "N1h", "N2h", "N3h", "N6h", "N12h", "N24h"};
    const QString captions[] = {QStringLiteral("10 мин."), QStringLiteral("20 мин."),  QStringLiteral("30 мин."),
                                QStringLiteral("1 час"),   QStringLiteral("2 часа"),   QStringLiteral("3 часа"),
                                QStringLiteral("6 часов"), QStringLiteral("12 часов"), QStringLiteral("24 часа")};
    for (int i = 0; i < 9; ++i)
        check(item(time, names[i], captions[i], [i](DiagTools &t) { t.Time10minClick(t.TimeMenu->actions().at(i)); }));
    item(time, "NTimeSet", QStringLiteral("Задать..."), [](DiagTools &t) { t.Time10minClick(t.TimeManual); });
    item(time, "NTimeMax", QStringLiteral("Максимум"), [](DiagTools &t) { t.MaxWidthMenuClick(t.MaxWidthMenu); });
    QMenu *move = sub(setting, "N14", QStringLiteral("Переместить"));
    item(move, "MoveUp", QStringLiteral("Вверх"), [](DiagTools &t) { t.ToUpTlBtnClick(); });
    item(move, "MoveDown", QStringLiteral("Вниз"), [](DiagTools &t) { t.ToDownTlBtnClick(); });
    QMenu *params = sub(setting, "Params", QStringLiteral("Параметры"));
    params->menuAction()->setVisible(false);
    QAction *print = setting->addAction(QStringLiteral("Печать"));
    print->setObjectName(QStringLiteral("Print"));
    // The configuration command may be unset; then the item does nothing beyond moving the toolbar
    // here.
    item(setting, "N15", QStringLiteral("Изменить..."), [this](DiagTools &t) {
        if (t.DiagCnfgTlBtnClick)
            t.DiagCnfgTlBtnClick(*this);
    });
    // Check marks and enabled states are refreshed from config each time the popup is about to
    // show.
    connect(setting, &QMenu::aboutToShow, this, [this] { SettingClick(); });
}

void TDiagnosticFrm::SettingClick()
{
    // Items are looked up by object name under DiagMenu; a name not found is skipped.
    const auto find = [this](const char *name) { return DiagMenu->findChild<QAction *>(QLatin1String(name)); };
    const auto set = [&](const char *name, bool on) {
        if (QAction *a = find(name))
            a->setChecked(on);
    };
    set("OneInLine", config.Single != 0);
    set("TwoInLine", config.Single == 0);
    // Height items match exact values only: with a viewport of 600, VertHalf is checked at 300 and
    // VertMax at 600, while 250 checks none of the four.
    const int h = clientHeight();
    set("Vert100", config.Height == 150);
    set("Vert200", config.Height == 200);
    set("VertHalf", config.Height == h / 2);
    set("VertMax", config.Height == h);
    const char *const names[] = {"N10m", "N20m", "N30m", "N1h", "N2h", "N3h", "N6h", "N12h", "N24h"};
    for (const char *n : names)
        set(n, false);
    DiagTools *tools = host->tools;
    if (QAction *max = find("NTimeMax"))
        max->setEnabled(tools && tools->archiveOf(*this));
    const int w = timeWidthIndex(config);
    // A negative index checks no interval, and the Time submenu then shows the Максимум icon.
    if (w >= 0)
        set(names[w], true);
    if (QAction *time = find("Time"); time && tools)
        time->setIcon(w >= 0 ? tools->TimeMenu->actions().at(w)->icon() : tools->MaxWidthMenu->icon());
    set("AutoHorz", config.AutoScroll != 0);
    set("MinMax", config.AutoVert != 0);
    set("N3D1", config.View3d != 0);
    set("AxisLabel", config.LabelDef != 0);
    set("ValueLabel", config.Marks != 0);
    if (QAction *up = find("MoveUp"))
        up->setEnabled(tools && tools->ToUpTlBtn->isEnabled());
    if (QAction *down = find("MoveDown"))
        down->setEnabled(tools && tools->ToDownTlBtn->isEnabled());
    if (QAction *print = find("Print")) {
        // Print is enabled only for a nonzero stripMarkMode, taking the toolbar's print icon; a
        // zero mode clears the icon.
        const int mode = stripMarkMode(*this);
        print->setEnabled(mode != 0);
        if (tools)
            print->setIcon(mode != 0 ? tools->PrintTB->icon() : QIcon());
    }
}

} // namespace duve
