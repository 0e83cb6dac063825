/*
 * Shows one diagnostic window: a scroll area of strips, each strip being a panel that holds one
 * TDiagChart for an equipment object, plus a popup menu, a value hint panel and a one-pixel cursor
 * line drawn over the strips. Strips are built on the first show that finds none, one per object
 * of the window object's type at the same station, with one series per archived parameter. After
 * building, the user is asked whether to load history; the loader link made in FormCreate does
 * that, otherwise the charts are marked ready at once. Live charts are registered by object in a
 * shared LiveCharts map, whose entries are removed only by the window that made them. Closing
 * tears the strips down, but waits for a running loader first.
 */
#include "telemetry/ui/diag_frm.h"

#include "main/links.h"
#include "main/my_data.h"
#include "main/settings.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_tools.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace duve {

namespace {

const QString kStation = QStringLiteral("ЗС"); // sStation

// Used when the constructor is given no host, so `host` is never null and its members only need
// their own checks.
DiagHost &fallbackHost()
{
    static DiagHost host;
    return host;
}

} // namespace

// Shared by every window: the chart whose hint is showing. A QPointer, so it reads as null once
// that chart is deleted.
QPointer<TDiagChart> TDiagnosticFrm::s_hoverChart;

// Looks up by type, station and number. Gives null both for an object never registered and for one
// whose chart has since been deleted.
TDiagChart *LiveCharts::find(const EquipObject &o) const
{
    const auto it = m_charts.find(Key{o.TypeEQ, o.Station, o.Number});
    return it == m_charts.end() ? nullptr : it->second.data();
}

// A later chart for the same object replaces the earlier one.
void LiveCharts::set(const EquipObject &o, TDiagChart *chart)
{
    m_charts[Key{o.TypeEQ, o.Station, o.Number}] = chart;
}

// Erases only an entry that is already dead or holds this very chart, so a window letting go of
// its strip never drops another window's newer chart for the same object.
void LiveCharts::clear(const EquipObject &o, const TDiagChart *chart)
{
    const auto it = m_charts.find(Key{o.TypeEQ, o.Station, o.Number});
    if (it != m_charts.end() && (it->second.isNull() || it->second.data() == chart))
        m_charts.erase(it);
}

// Builds the fixed widgets first, then the menu. bindTableCommands and buildSettingMenu look up
// items that buildMenu made, so they must come after it. FormCreate runs last and makes the loader
// link.
TDiagnosticFrm::TDiagnosticFrm(QWidget *owner, DiagHost *h) : QWidget(owner), host(h ? h : &fallbackHost())
{
    setObjectName(QStringLiteral("DiagnosticFrm"));
    resize(782, 560);
    setMinimumSize(200, 200);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    f.setBold(true);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("StripScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    strips = new QWidget;
    strips->setObjectName(QStringLiteral("Strips"));
    m_stripLayout = new QVBoxLayout(strips);
    m_stripLayout->setContentsMargins(0, 0, 0, 0);
    m_stripLayout->setSpacing(0);
    // The stretch stays last: layoutStrips inserts panels before it, so the strips stack from the
    // top and any spare height is left below them.
    m_stripLayout->addStretch(1);
    scroll->setWidget(strips);
    layout->addWidget(scroll);

    Shape = new QFrame(this);
    Shape->setObjectName(QStringLiteral("Shape"));
    Shape->setFrameShape(QFrame::Box);
    Shape->setStyleSheet(QStringLiteral("background: yellow; border: 1px solid yellow;"));
    Shape->setGeometry(0, 0, 1, 233);
    // The line is drawn under the pointer, so it must not take the chart's mouse events.
    Shape->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shape->hide();
    HintPnl = new QFrame(this);
    HintPnl->setObjectName(QStringLiteral("HintPnl"));
    HintPnl->setAutoFillBackground(true);
    HintPnl->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette hp = HintPnl->palette();
    hp.setColor(QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
    HintPnl->setPalette(hp);
    auto *hintLayout = new QHBoxLayout(HintPnl);
    hintLayout->setContentsMargins(1, 1, 1, 1);
    HintText = new QLabel(HintPnl);
    HintText->setObjectName(QStringLiteral("HintText"));
    HintText->setTextFormat(Qt::PlainText);
    QFont hf(QStringLiteral("Arial"));
    hf.setPixelSize(11);
    hf.setBold(true);
    HintText->setFont(hf);
    hintLayout->addWidget(HintText);
    HintPnl->hide();

    buildMenu();
    bindTableCommands();
    // Finds the empty "Setting" submenu by its object name; buildMenu gave it that name.
    buildSettingMenu(DiagMenu->findChild<QMenu *>(QStringLiteral("Setting")));
    FormCreate();
}

// Clearing linkWindow first makes DeleteGraphics take its plain path: chartList is cleared, and
// neither the links' flags nor fitLinkGroups are touched.
TDiagnosticFrm::~TDiagnosticFrm()
{
    // A running loader is cut off the window: it ends by itself and never reaches it again.
    if (tmiLoad)
        tmiLoad->detach();
    // Going for good: the link groups and their list are no business of this window any more.
    linkWindow = nullptr;
    // Nothing may leave a destructor, so an error here is only written to the log file, and only
    // while logging is on.
    try {
        if (!chartList.empty())
            DeleteGraphics();
    } catch (const std::exception &e) {
        if (host->log && host->log->LogData.on.load())
            host->log->fileOnly(LOG_ERROR,
                                QStringLiteral("TDiagnosticFrm::FormDestroy Error: ") + QString::fromUtf8(e.what()));
    }
    // Only a hint chart inside this window is forgotten; one belonging to another window stays.
    if (s_hoverChart && isAncestorOf(s_hoverChart))
        s_hoverChart = nullptr;
}

// Paints the window with the owner-draw colour when settings ask for it, else the application's
// button colour. A session that fails to set up is logged, and `session` then stays empty.
void TDiagnosticFrm::FormCreate()
{
    const MainSettings *s = host->settings;
    QPalette p = palette();
    p.setColor(QPalette::Window, s && s->OwnerDraw ? QColor(rgbFromColorRef(s->OwnerDrColor))
                                                   : QApplication::palette().color(QPalette::Button));
    setPalette(p);
    setAutoFillBackground(true);
    try {
        const QString user = host->state ? host->state->userName() : QString();
        const QString password = host->state ? host->state->password() : QString();
        session = std::make_unique<TmiSession>(user, password);
    } catch (const std::exception &e) {
        logError(QStringLiteral("ТМИ - Ошибка настройки доступа к БД: ") + QString::fromUtf8(e.what()));
    }
    // The settings' fields are passed by address, so the loader reads their values at the time of
    // use. Both addresses are null when there are no settings.
    TmiLoadEnv env;
    env.log = host->log;
    env.state = host->state;
    env.feed = host->feed;
    env.TmiRecCount = s ? &s->IniData.TmiRecCount : nullptr;
    env.GmtTime = s ? &s->IniData.GmtTime : nullptr;
    env.CurrentDate = host->CurrentDate;
    env.CheckDataSource = host->CheckDataSource;
    env.zone = host->zone;
    tmiLoad = TmiLoadLink::make(m_loadWindow, this, std::move(env));
}

// A null handler leaves the action disabled and unconnected.
void TDiagnosticFrm::buildMenu()
{
    DiagMenu = new QMenu(this);
    DiagMenu->setObjectName(QStringLiteral("DiagMenu"));
    // Items without a command here are shown but cannot be chosen until their command comes.
    const auto item = [this](QMenu *menu, const char *name, const QString &caption, void (TDiagnosticFrm::*fn)()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(fn != nullptr);
        if (fn)
            connect(a, &QAction::triggered, this, fn);
        return a;
    };
    // Both the submenu and its action carry the name, so a lookup by name finds either one.
    const auto sub = [](QMenu *menu, const char *name, const QString &caption) {
        QMenu *m = menu->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    using F = TDiagnosticFrm;
    QMenu *n1 = sub(DiagMenu, "N1", QStringLiteral("Выделить"));
    item(n1, "MenuToPrint", QStringLiteral("Для печати"), &F::MenuToPrintClick);
    item(n1, "MenuToSave", QStringLiteral("Для сохранения"), &F::MenuToSaveClick);
    QMenu *n2 = sub(DiagMenu, "N2", QStringLiteral("Все"));
    item(n2, "MenuToPrintAll", QStringLiteral("Для печати"), &F::MenuToPrintAllClick);
    item(n2, "MenuToSaveAll", QStringLiteral("Для сохранения"), &F::MenuToSaveAllClick);
    QMenu *n3 = sub(DiagMenu, "N3", QStringLiteral("Отменить"));
    item(n3, "MenuUnselectCurrnt", QStringLiteral("Выделение текущего"), &F::MenuUnselectCurrntClick);
    item(n3, "MenuUnselectAll", QStringLiteral("Выделение всех"), &F::MenuUnselectAllClick);
    QMenu *n4 = sub(DiagMenu, "N4", QStringLiteral("Обновить"));
    item(n4, "MenuUpdateCurrnt", QStringLiteral("Данный график"), &F::MenuUpdateCurrntClick);
    item(n4, "MenuUpdateAll", QStringLiteral("Все графики"), &F::MenuUpdateAllClick);
    item(DiagMenu, "Menu_EquipParams", QStringLiteral("Параметры"), &F::Menu_EquipParamsClick);
    QMenu *alarms = sub(DiagMenu, "AlarmMenu", QStringLiteral("Аварии"));
    item(alarms, "FiltrMenu", QStringLiteral("Отфильтровать"), &F::FiltrMenuClick);
    alarms->addSeparator()->setObjectName(QStringLiteral("N6"));
    // AlarmMenuClick runs each time the submenu is about to open, not when an item in it is
    // chosen.
    connect(alarms, &QMenu::aboutToShow, this, &F::AlarmMenuClick);
    item(DiagMenu, "N5", QStringLiteral("Помощь"), &F::N5Click);
    QMenu *table = sub(DiagMenu, "ToTableSub", QStringLiteral("В таблицу"));
    item(table, "ToTable", QStringLiteral("Выделенный график..."), nullptr);
    item(table, "ToTableAll", QStringLiteral("Все графики..."), nullptr);
    item(DiagMenu, "FromTable", QStringLiteral("Из таблицы..."), nullptr);
    sub(DiagMenu, "Setting", QStringLiteral("Настройки"));
}

// While the application is closing, logError and trace write nothing.
bool TDiagnosticFrm::closing() const
{
    return host->state && host->state->flClosing.load();
}

void TDiagnosticFrm::logError(const QString &text) const
{
    if (host->log && !closing())
        host->log->line(LOG_ERROR, text);
}

void TDiagnosticFrm::trace(const QString &text) const
{
    if (host->log && !closing())
        host->log->fileOnly(LOG_STACK, text);
}

// GMT display is off when there are no settings. The current time comes through the Clock seam, so
// the zone can be tested with a set clock.
ChartZone TDiagnosticFrm::zone() const
{
    const bool gmt = host->settings && host->settings->IniData.GmtTime;
    return ChartZone::local(host->zone, Clock::current()->now().toUTC(), gmt);
}

// Matches by object identity, not by key. Gives null when the object is not listed or its entry's
// object has expired.
TDiagChart *TDiagnosticFrm::chartOf(const EquipObject &o) const
{
    for (const EQ_ARHIV &e : chartList)
        if (e.object.lock().get() == &o)
            return e.cntrl.Graphics.data();
    return nullptr;
}

// Empty when the window's object, its type or the type's parameter list is gone. Expired
// references are skipped. The pointers stay valid only while the type keeps its parameters.
std::vector<const TParameter *> TDiagnosticFrm::allParams() const
{
    std::vector<const TParameter *> out;
    const EquipObjectPtr o = object.lock();
    const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
    if (!t || !t->TmiPrm)
        return out;
    for (const ParameterRef &ref : *t->TmiPrm)
        if (const ParameterPtr p = ref.lock())
            out.push_back(p.get());
    return out;
}

// Uses the same filter and order as buildStrip uses to make series, so the position of a parameter
// here matches its series index for as long as the type's list stays the same.
std::vector<const TParameter *> TDiagnosticFrm::chartedParams() const
{
    std::vector<const TParameter *> out = allParams();
    std::erase_if(out, [](const TParameter *p) { return !p->archiveFlag; });
    return out;
}

// Queued so it runs after the window is on screen. The QPointer and the visibility check skip the
// call when the window was deleted or hidden in the meantime.
void TDiagnosticFrm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show: the toolbar turns to this window, and a window without strips builds them. After
    // the window is on the screen, as the history question may follow.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<TDiagnosticFrm>(this)] {
            if (!self || !self->isVisible())
                return;
            self->FormShow();
        },
        Qt::QueuedConnection);
}

// Each step has its own try, so a toolbar error still lets the strips be built.
void TDiagnosticFrm::FormShow()
{
    trace(QStringLiteral("TDiagnosticFrm::FormShow GO IN"));
    try {
        ShowDiagnosticTools();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::FormShow Call ShowDiagnosticTools - Error ") +
                 QString::fromUtf8(e.what()));
    }
    try {
        if (chartList.empty()) {
            CreateGraphics();
            // The toolbar was set before the strips existed; it shows them now.
            if (host->tools && host->tools->activeChart() == this)
                ShowDiagnosticTools();
        }
    } catch (...) {
        logError(QStringLiteral("TDiagnosticFrm::FormShow Call CreateGraphics - Error..."));
    }
    if (host->log && !closing())
        host->log->listOnly(QStringLiteral("TDiagnosticFrm::FormShow GO OUT"));
}

void TDiagnosticFrm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // FormHide: a toolbar that steers a window no longer seen is disabled, until a chart window
    // is shown or activated again.
    if (host->tools && host->tools->activeChart() == this && host->tools->ToolBar_Diag)
        host->tools->ToolBar_Diag->setEnabled(false);
}

// Only windows that are not placed inside the client panel take over the active chart slot when
// they are activated.
void TDiagnosticFrm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && host->ActiveChartForm) {
        const bool inClient = host->settings && host->settings->MainWin.ChildInClient;
        if (!inClient) {
            *host->ActiveChartForm = this;
            ShowDiagnosticTools();
        }
    }
}

// With no loader running it returns false, and closing goes on at once. Otherwise the loader is
// told to delete the charts and is stopped, the window hides, and m_closeWaitsForLoader records
// that the close is still owed.
bool TDiagnosticFrm::deferCloseToLoader()
{
    const std::shared_ptr<TTmiLoad> l = tmiLoad ? tmiLoad->loader() : nullptr;
    if (!l)
        return false;
    l->flDelCharts = 1;
    tmiLoad->stop();
    hide();
    m_closeWaitsForLoader = true;
    return true;
}

// Without WA_DeleteOnClose the window is only hidden and keeps its strips for the next show.
void TDiagnosticFrm::closeEvent(QCloseEvent *event)
{
    hideHint();
    if (testAttribute(Qt::WA_DeleteOnClose)) {
        // Never waits on the GUI thread: a running loader ends first, then the window goes.
        if (deferCloseToLoader()) {
            event->ignore();
            return;
        }
        if (!chartList.empty())
            DeleteGraphics();
    }
    QWidget::closeEvent(event);
}

// `busy` tracks the override cursor, so the cursor is restored exactly once, on the normal path or
// after an error. `made` records whether any strip was built, which decides whether the strips are
// laid out again.
void TDiagnosticFrm::CreateGraphics()
{
    trace(QStringLiteral("TDiagnosticFrm::CreateGraphics GO INTO..."));
    bool made = false;
    bool busy = false;
    // The link window's strips belong in their link groups; it has no type of its own to walk.
    const bool linkWin = !linkWindow.isNull();
    try {
        if (linkWin)
            made = CreateChannelGraphics();
        const EquipObjectPtr diag = object.lock();
        const EquipObjectPtr station = diag ? diag->sttnPT.lock() : nullptr;
        if (!embedded() && diag) {
            QString caption;
            if (station)
                caption = kStation + QLatin1Char(' ') + station->Name + QStringLiteral(" #") +
                          QString::number(station->Number);
            setWindowTitle(caption + QStringLiteral("::") + diag->Name + QStringLiteral(" - ") + kDiagCurTmi);
        }
        const ObjectTypePtr type = diag ? diag->myType.lock() : nullptr;
        // Needs a real station number (above zero), a type with both a parameter list and an
        // object list, and a window that is not the link window.
        if (!linkWin && diag && diag->Station > 0 && type && type->TmiPrm && type->Objects) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            busy = true;
            // Counts the station's objects so that stripHeight can share the available height
            // among that many strips.
            int k = 0;
            for (const EquipObjectPtr &o : *type->Objects)
                if (o && o->Station == diag->Station)
                    ++k;
            const bool inClient = host->settings && host->settings->MainWin.ChildInClient && host->Pnl_Client;
            const int h = inClient ? host->Pnl_Client->height() : scroll->viewport()->height();
            config.Height = stripHeight(k, h);
            for (const EquipObjectPtr &o : *type->Objects) {
                if (!o)
                    continue;
                auto it = std::find_if(chartList.begin(), chartList.end(),
                                       [&](const EQ_ARHIV &e) { return e.object.lock() == o; });
                // An embedded window only fills the entries it already has; a free window adds
                // entries for objects of its own station.
                const bool fresh = it == chartList.end();
                EQ_ARHIV created;
                if (fresh) {
                    if (embedded() || o->Station != diag->Station)
                        continue;
                    created.object = o;
                    created.sortKey = o->OrderIndex;
                }
                EQ_ARHIV &entry = fresh ? created : *it;
                const EquipObjectPtr at = o->sttnPT.lock();
                // An object without access, or whose station has no access, gets no strip. A fresh
                // entry skipped here is never added to the list, and an entry that already has a
                // chart is left as it is.
                if (o->Access == 0 || (at && at->Access == 0) || entry.cntrl.Graphics)
                    continue;
                if (!entry.cntrl.panel) {
                    buildStrip(entry, *o, *type);
                    made = true;
                }
                if (fresh)
                    chartList.push_back(std::move(created));
            }
        }
        // New strips start one per row, as the toolbar then shows.
        if (made)
            config.Single = 1;
        if (linkWin && made)
            fitLinkGroups();
        else if (!chartList.empty() && made) {
            // Sorts by the objects' order index, keeping equal keys in their order, then reverses
            // when the smallest key is positive. For example keys 3,1,2 sort to 1,2,3 and then
            // become 3,2,1, while keys 0,2,1 end as 0,1,2.
            std::stable_sort(chartList.begin(), chartList.end(),
                             [](const EQ_ARHIV &a, const EQ_ARHIV &b) { return a.sortKey < b.sortKey; });
            if (chartList.front().sortKey > 0)
                std::reverse(chartList.begin(), chartList.end());
            layoutStrips();
        }
        // Restored before the question so the message box is not shown under a wait cursor;
        // setting `busy` to false keeps the final check from restoring a second time.
        if (busy) {
            QGuiApplication::restoreOverrideCursor();
            busy = false;
        }
        // The link window shows live charts too: it offers the day's history like a free window.
        if (!chartList.empty() && (!embedded() || linkWin)) {
            MsgRequest box;
            box.text = kDiagLoad;
            box.caption = QStringLiteral("Внимание");
            box.buttons = MB_YESNO;
            box.icon = MsgIcon::Question;
            box.topMost = true;
            // Yes starts the history load. No marks the charts ready at once, which also binds
            // their legend texts.
            if (MessageBoxSeam::show(box) == IDYES)
                StartTmiLoad();
            else
                chartsReady();
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::CreateGraphics Error: ") + QString::fromUtf8(e.what()));
    }
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    trace(QStringLiteral("TDiagnosticFrm::CreateGraphics GO OUT..."));
}

// The panel is hidden and sized to config.Height; layoutStrips places it and shows it. The chart
// fills the panel through a zero-margin layout.
TDiagChart *TDiagnosticFrm::buildStrip(EQ_ARHIV &entry, const EquipObject &o, const ObjectType &type)
{
    const MainSettings *s = host->settings;
    const ChartZone z = zone();

    auto *panel = new QFrame(strips);
    panel->setObjectName(QStringLiteral("StripPnl"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->hide();
    panel->setFixedHeight(config.Height);
    panel->setAutoFillBackground(true);
    QPalette pp = panel->palette();
    pp.setColor(QPalette::Window, s && s->OwnerDraw ? QColor(rgbFromColorRef(s->OwnerDrColor))
                                                    : QApplication::palette().color(QPalette::Button));
    panel->setPalette(pp);
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(0, 0, 0, 0);

    auto *chart = new TDiagChart(panel);
    pl->addWidget(chart);
    chart->setTag(ChartReady);
    chart->setBackColor(clSilver);
    chart->setMouseTracking(true);
    // Lets eventFilter see the chart's events: strip handling, placing the mark button and the
    // Leave event that hides the hint.
    chart->installEventFilter(this);

    chart->setTitleText(stripTitle(o));
    // Only a free window's strips are registered as live charts and show the object's alarm status
    // in their title.
    if (!embedded()) {
        if (host->liveCharts)
            host->liveCharts->set(o, chart);
        ChartTitleStatus(*chart, o.AlarmLevel, s);
    }

    // Time axis.
    QCPAxis *x = chart->xAxis;
    x->setBasePen(QPen(Qt::black, 2));
    x->grid()->setPen(QPen(Qt::gray, 1, Qt::DotLine));
    x->setTickLabelColor(z.gmt ? Qt::black : QColor(Qt::darkBlue));
    x->setLabel(timeAxisTitle(z, dayCount));
    x->setLabelFont(QFont(QStringLiteral("Sans Serif"), 8, QFont::Bold));
    x->setRange(config.BegSec, config.EndSec);
    DiagTimeTicker *ticker = chart->timeTicker();
    const QFontMetrics fm(x->tickLabelFont());
    // Measured with the axis' own tick font, so the ticker picks its steps from the widths the
    // labels really take.
    ticker->hhmm = fm.horizontalAdvance(QStringLiteral("00:00"));
    ticker->hhmmss = fm.horizontalAdvance(QStringLiteral("00:00:00"));
    ticker->pixels = [chart] { return chart->axisRect()->width(); };
    ticker->context = [this, chart] { return labelContext(*chart); };
    // One flag for the whole window: whichever strip last decided on seconds sets it, and
    // labelContext passes it to every strip.
    ticker->secondsChanged = [this](bool seconds) { secondsFlag = seconds ? 1 : 0; };

    // Value axes: their label steps follow the window's automatic labels flag.
    DiagValueTicker *values = chart->valueTicker();
    // LabelDef nonzero means automatic labels; when it is zero the ticker spaces its own labels
    // evenly.
    values->automatic = [this] { return config.LabelDef != 0; };
    values->pixels = [chart] { return chart->axisRect()->height(); };
    values->chartHeight = [this] { return int(config.Height); };
    values->textHeight = QFontMetrics(chart->yAxis->tickLabelFont()).height();
    for (QCPAxis *a : {chart->yAxis, chart->yAxis2}) {
        a->setBasePen(QPen(a == chart->yAxis ? Qt::gray : Qt::lightGray, 2));
        a->grid()->setPen(QPen(Qt::gray, 1, a == chart->yAxis ? Qt::DotLine : Qt::DashDotLine));
        a->setLabelFont(QFont(QStringLiteral("Sans Serif"), 8, QFont::Bold));
        a->setTickLabels(true);
    }
    // Without a grid callback, the left grid is shown and the right one hidden.
    const std::pair<bool, bool> grids = host->axisGrids ? host->axisGrids() : std::pair<bool, bool>(true, false);
    chart->yAxis->grid()->setVisible(grids.first);
    chart->yAxis2->grid()->setVisible(grids.second);

    // Series: one per charted parameter, in list order.
    double leftMin = 0, leftMax = 0, rightMin = 0, rightMax = 0;
    QString leftTitle;
    bool anyLeft = false;
    // A range of exactly 0..0 so far counts as none, and the next parameter replaces it instead of
    // widening it: 0..0 followed by 5..8 gives 5..8, while -5..10 followed by 0..0 stays -5..10.
    const auto widen = [](double &lo, double &hi, double pmin, double pmax) {
        if (lo == 0 && hi == 0) {
            lo = pmin;
            hi = pmax;
        } else {
            lo = std::min(lo, pmin);
            hi = std::max(hi, pmax);
        }
    };
    if (type.TmiPrm) {
        for (const ParameterRef &ref : *type.TmiPrm) {
            const ParameterPtr p = ref.lock();
            if (!p || !p->archiveFlag)
                continue;
            // An axis number of 1 or less, zero included, puts the parameter on the left axis.
            const bool left = p->axis <= 1;
            const bool fraction = p->valueType == 'D' || p->valueType == 'F';
            // Only 'D' and 'F' values keep fractional limits; for other types the limits are cut
            // toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
            const double pmin = fraction ? p->chartMin : std::trunc(p->chartMin);
            const double pmax = fraction ? p->chartMax : std::trunc(p->chartMax);
            if (left)
                widen(leftMin, leftMax, pmin, pmax);
            else
                widen(rightMin, rightMax, pmin, pmax);
            const QColor colour = QColor(rgbFromColorRef(uint32_t(p->chartColour)));
            const QString seriesTitle = SeriesTitle(*p);
            const int i = chart->addSeries(seriesTitle, colour, !left);
            if (config.Marks)
                chart->graph(i)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 4));
            // The first left series gives the left axis its colour. Later titles are added on new
            // lines, and DiagAxis cuts each line separately to fit.
            if (left) {
                if (!anyLeft)
                    chart->yAxis->setBasePen(QPen(colour, 2));
                else
                    leftTitle += QLatin1Char('\n');
                anyLeft = true;
                leftTitle += seriesTitle;
                chart->yAxis->setLabel(leftTitle);
            } else {
                // When there are several right series, the last one's title and colour win.
                chart->yAxis2->setLabel(seriesTitle);
                chart->yAxis2->setBasePen(QPen(colour, 2));
            }
        }
    }
    // With no left series, the first series moves to the left axis and gives it its title and pen.
    // Its limits are still counted in the right axis' range.
    if (!anyLeft && chart->seriesCount() > 0) {
        chart->moveToLeft(0);
        chart->yAxis->setLabel(chart->seriesTitle(0));
        chart->yAxis->setBasePen(chart->graph(0)->pen());
    }
    // 0..0 means no limits were given: the axis then keeps its own range under AutoVert, and
    // otherwise gets 0..100.
    if (leftMin != 0 || leftMax != 0)
        chart->yAxis->setRange(leftMin, leftMax);
    else if (!config.AutoVert)
        chart->yAxis->setRange(0, 100);
    if (rightMin != 0 || rightMax != 0)
        chart->yAxis2->setRange(rightMin, rightMax);
    else if (!config.AutoVert)
        chart->yAxis2->setRange(0, 100);
    // Embedded windows bind their legend texts later, in chartsReady.
    if (!embedded())
        chart->legendText = [this](TDiagChart &c) { ChartGetLegendText(c); };

    // The mark button in the chart's top right corner opens the strip menu.
    auto *mark = new QToolButton(chart);
    mark->setObjectName(QStringLiteral("MarkBtn"));
    mark->setAutoRaise(true);
    mark->setCursor(Qt::PointingHandCursor);
    mark->setFixedSize(21, 21);
    mark->setText(QStringLiteral("▾"));
    // Placed one pixel in from the right edge and two down, using the chart's width at this
    // moment. eventFilter places it again on each resize.
    mark->move(chart->width() - mark->width() - 1, 2);
    connect(mark, &QToolButton::clicked, this, [this, mark] { MarkBtnClick(mark); });
    chart->setAcceptDrops(true);
    connect(chart, &TDiagChart::chartMouseMove, this,
            [this](TDiagChart *c, QMouseEvent *e) { ChartMouseMove(c, e->modifiers(), e->position().toPoint()); });

    entry.cntrl.panel = panel;
    entry.cntrl.Graphics = chart;
    entry.cntrl.markBtn = mark;
    return chart;
}

// Strip and channel handlers come first, and a true result from either ends the event. Resize and
// Leave are only acted on and then passed on.
bool TDiagnosticFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *chart = qobject_cast<TDiagChart *>(watched); chart && stripEvent(chart, event))
        return true;
    if (auto *control = qobject_cast<QFrame *>(watched); control && channelEvent(control, event))
        return true;
    if (event->type() == QEvent::Resize) {
        if (auto *chart = qobject_cast<TDiagChart *>(watched))
            if (auto *mark = chart->findChild<QToolButton *>(QStringLiteral("MarkBtn")))
                mark->move(chart->width() - mark->width() - 1, 2);
    } else if (event->type() == QEvent::Leave && watched == s_hoverChart.data()) {
        hideHint();
    }
    return QWidget::eventFilter(watched, event);
}

// Every panel that lives in `strips` is first taken out of the layout, then put back in list order
// at the top, ahead of the stretch.
void TDiagnosticFrm::layoutStrips()
{
    for (EQ_ARHIV &e : chartList)
        if (e.cntrl.panel && e.cntrl.panel->parentWidget() == strips)
            m_stripLayout->removeWidget(e.cntrl.panel);
    int at = 0;
    for (EQ_ARHIV &e : chartList) {
        QWidget *panel = e.cntrl.panel;
        if (!panel)
            continue;
        panel->setFixedHeight(config.Height);
        // Panels kept elsewhere are moved to the end of their group's box layout, one after
        // another, which leaves them in list order.
        if (panel->parentWidget() != strips) {
            // A satellite link's strips stay in its group panel, in list order below the header.
            if (auto *group = qobject_cast<QBoxLayout *>(panel->parentWidget()->layout())) {
                group->removeWidget(panel);
                group->addWidget(panel);
            }
            continue;
        }
        m_stripLayout->insertWidget(at++, panel);
        // A built panel holds its layout and chart as children, so only an empty panel stays
        // hidden.
        panel->setVisible(!panel->children().isEmpty());
    }
    pairStrips();
}

// Every strip's chart is tagged ready, gets its legend texts bound, and is asked to redraw.
void TDiagnosticFrm::chartsReady()
{
    for (EQ_ARHIV &e : chartList) {
        if (TDiagChart *c = e.cntrl.Graphics) {
            c->setTag(ChartReady);
            c->legendText = [this](TDiagChart &chart) { ChartGetLegendText(chart); };
            c->requestReplot();
        }
    }
}

// The mark button and value box go before the chart. The feed's queued values for a chart are
// dropped before that chart is deleted, so none is ever added to a deleted chart. LiveCharts
// forgets the object only while it still holds this chart.
void TDiagnosticFrm::DeleteGraphics()
{
    trace(QStringLiteral("TDiagnosticFrm::DeleteGraphics GO IN..."));
    hideHint();
    hotLabel = nullptr;
    for (EQ_ARHIV &e : chartList) {
        delete e.cntrl.markBtn.data();
        delete e.cntrl.valueBox.data(); // with its value label
        if (TDiagChart *c = e.cntrl.Graphics) {
            c->setTag(ChartNoLive);
            c->legendText = nullptr;
            if (host->feed)
                std::erase_if(host->feed->AddValueListPT,
                              [c](const _ChartValueAdd &v) { return v.chart == static_cast<TmiChart *>(c); });
            c->clearSeries();
            c->clearGraphs();
            if (const EquipObjectPtr o = e.object.lock(); o && host->liveCharts)
                host->liveCharts->clear(*o, c);
            delete c;
        }
        delete e.cntrl.panel.data();
        e.cntrl = {};
    }
    // The link window's entries stay with their links, whose strips can be made again; its
    // groups close.
    const bool keepLinkEntries = !linkWindow.isNull() && links;
    // Link entries stay listed with their charts reset, and clearing each link's ChartsMade lets
    // their strips be built again.
    if (keepLinkEntries) {
        for (CHANNEL &c : links->items)
            c.ChartsMade = 0;
    } else {
        chartList.clear();
    }
    currentChart = nullptr;
    // The marks went with their strips: nothing is left to print or save.
    markMode = 0;
    markCount = 0;
    // The print button callback is told that printing is off, with -1 passed.
    if (host->strip.printButton)
        host->strip.printButton(false, -1);
    scroll->verticalScrollBar()->setValue(0);
    if (keepLinkEntries)
        fitLinkGroups();
    trace(QStringLiteral("TDiagnosticFrm::DeleteGraphics GO OUT..."));
}

// Applies the window's time frame to every strip and asks each to redraw.
void TDiagnosticFrm::setTimeAxisRange()
{
    for (EQ_ARHIV &e : chartList)
        if (TDiagChart *c = e.cntrl.Graphics) {
            c->xAxis->setRange(config.BegSec, config.EndSec);
            c->requestReplot();
        }
}

// The frame arithmetic lives in config; this method only applies the result to the strips.
void TDiagnosticFrm::ShowPrevFrame()
{
    trace(QStringLiteral("TDiagnosticFrm::ShowPrevFrame GO INTO..."));
    duve::ShowPrevFrame(config);
    setTimeAxisRange();
    trace(QStringLiteral("TDiagnosticFrm::ShowPrevFrame GO OUT..."));
}

void TDiagnosticFrm::ShowNextFrame()
{
    trace(QStringLiteral("TDiagnosticFrm::ShowNextFrame GO INTO..."));
    duve::ShowNextFrame(config);
    setTimeAxisRange();
    trace(QStringLiteral("TDiagnosticFrm::ShowNextFrame GO OUT..."));
}

// Ignores a null chart, an out-of-range series and a series without points. An index outside the
// points falls back to the last one: with 10 points, index -1 reads point 9.
void TDiagnosticFrm::SeriesAfterAdd(TDiagChart *chart, int series, int index)
{
    if (!chart || series < 0 || series >= chart->seriesCount())
        return;
    try {
        const int count = chart->pointCount(series);
        if (count == 0)
            return;
        const ChartZone z = zone();
        chart->setTitleText(titleWithTime(chart->titleText(), chart->maxX(series), z));
        chart->xAxis->setTickLabelColor(z.gmt ? Qt::black : QColor(Qt::darkBlue));
        if (!config.AutoScroll)
            return;
        const double x = index >= 0 && index < count ? chart->xAt(series, index) : chart->xAt(series, count - 1);
        const QCPRange r = chart->xAxis->range();
        // The axis is first put back on the window's frame, so that autoScroll judges from that
        // frame; when autoScroll moves the frame, every strip follows.
        if (r.lower != config.BegSec || r.upper != config.EndSec)
            chart->xAxis->setRange(config.BegSec, config.EndSec);
        if (autoScroll(config, x, chart->maxX(series), embedded()))
            setTimeAxisRange();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::SeriesAfterAdd Error: ") + QString::fromUtf8(e.what()));
    }
}

TimeLabelContext TDiagnosticFrm::labelContext(const TDiagChart &chart) const
{
    TimeLabelContext c;
    c.zone = zone();
    c.seconds = secondsFlag != 0;
    c.dayCount = dayCount;
    // True only when this is an embedded window and the active chart form is its archive window.
    const bool archiveActive =
        embedded() && host->ActiveChartForm && host->ActiveChartForm->data() == archiveWindow.data();
    // An archive window's days are its own; live windows show the live charts' day.
    if (embedded() && archiveDate.isValid() && (dayCount > 1 || archiveActive))
        c.baseDate = archiveDate;
    else
        c.baseDate = host->CurrentDate && host->CurrentDate->isValid() ? *host->CurrentDate
                                                                       : Clock::current()->now().toUTC().date();
    // Archive days are shown only for the active archive window, and only after its first day.
    c.archiveDays = archiveActive && archiveDayIndex > 0;
    c.axisMin = chart.xAxis->range().lower;
    c.axisMax = chart.xAxis->range().upper;
    return c;
}

// Each series' legend shows its title, or the text built from its parameter's last value. The
// series index is taken to be the parameter's position in chartedParams, and it is checked against
// the series count before use.
void TDiagnosticFrm::ChartGetLegendText(TDiagChart &chart)
{
    const std::vector<const TParameter *> params = chartedParams();
    bool found = false;
    for (int i = 0; i < chart.seriesCount(); ++i) {
        const QString title = chart.seriesTitle(i);
        const int q = legendParameter(title, params);
        QString text = title;
        if (q >= 0) {
            found = true;
            if (q < chart.seriesCount()) {
                const int n = chart.pointCount(q);
                try {
                    text = legendText(title, params, n > 0, n > 0 ? chart.yAt(q, n - 1) : 0);
                } catch (const std::exception &e) {
                    logError(
                        QStringLiteral("TDiagnosticFrm::ChartGetLegendText Error[indx=%1:Count=%2]: ").arg(q).arg(n) +
                        QString::fromUtf8(e.what()));
                }
            }
        }
        // Set only when the text changed, so an unchanged legend is left as it is.
        if (chart.graph(i)->name() != text)
            chart.graph(i)->setName(text);
    }
    // When no series matched a parameter, the title and time axis are left as they were.
    if (!found)
        return;
    const ChartZone z = zone();
    const double t = chart.newestX();
    // When no series has points the time is dropped from the title; otherwise the newest point's
    // time is shown in it.
    chart.setTitleText(std::isnan(t) ? titleProper(chart.titleText()) : titleWithTime(chart.titleText(), t, z));
    chart.xAxis->setTickLabelColor(z.gmt ? Qt::black : QColor(Qt::darkBlue));
    if (!std::isnan(t)) {
        const QString axisTitle = zoneAxisTitle(chart.xAxis->label(), z);
        if (axisTitle != chart.xAxis->label())
            chart.xAxis->setLabel(axisTitle);
    }
}

// Shared by pointer moves, leaving the chart, closing and deleting strips.
void TDiagnosticFrm::hideHint()
{
    Shape->hide();
    HintPnl->hide();
    s_hoverChart = nullptr;
}

void TDiagnosticFrm::ChartMouseMove(TDiagChart *chart, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (!chart)
        return;
    try {
        const QRect plot = chart->axisRect()->rect();
        // The hint shows only while Ctrl is held and the pointer is inside the plot area, in the
        // chart's own coordinates.
        if (!(modifiers & Qt::ControlModifier) || !plot.contains(pos)) {
            hideHint();
            return;
        }
        s_hoverChart = chart;
        const QFontMetrics fm(HintText->font());
        const QString text = hintText(
            *chart, pos.x(), zone(), allParams(), [&fm](const QString &s) { return fm.horizontalAdvance(s); },
            chart->width());
        HintText->setText(text);
        HintPnl->adjustSize();
        // The panel is placed only when it first appears: two pixels into the chart's corner and
        // at least three from the window's top. After that only its text changes.
        if (HintPnl->isHidden()) {
            QPoint at = chart->mapTo(this, QPoint(2, 2));
            at.setY(std::max(at.y(), 3));
            HintPnl->move(at);
            HintPnl->show();
            HintPnl->raise();
        }
        // The line runs down the whole plot height at the pointer's x, mapped into window
        // coordinates.
        const QPoint top = chart->mapTo(this, QPoint(pos.x(), plot.top()));
        Shape->setGeometry(top.x(), top.y(), 1, plot.height());
        if (Shape->isHidden()) {
            Shape->show();
            Shape->raise();
        }
    } catch (...) {
        // A hint that cannot be drawn is simply not shown.
    }
}

} // namespace duve
