/*
 * Builds and drives the diagnostic-chart toolbar. The constructor creates drop-down buttons with
 * menus (row layout, strip height, right-axis series, channels, time width), five checkable
 * toggles, paging buttons and command buttons, all inserted before the label, and leaves the
 * toolbar disabled. Each click handler resolves the target through activeChart(), changes that
 * window's config, and asks the window to reapply it. ShowDiagnosticTools copies a window's config
 * back into the buttons, rebuilds the series menu and sets the host's active form, so it must run
 * for a window before that window's commands reach it. Drop-downs remember their shown item in the
 * "MenuItem" property, and a click on the button body repeats that item; the external commands are
 * callbacks that may be empty and are checked before each call.
 */
#include "telemetry/ui/diag_tools.h"

#include "main/links.h"
#include "main/my_data.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/manualtm.h"
#include "transport/log.h"
#include "transport/messages.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <cmath>

namespace duve {

namespace {

// The hour-glass for a command that re-lays the strips, back to normal however it ends.
struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// These object names follow the same order as the constructor's captions, hints and kTimeWidths.
// The nine items are added to TimeMenu first, so TimeMenu->actions().at(w) in ShowDiagnosticTools
// points to the preset width with index w.
const char *const kTimeItems[] = {"Time10min", "Time20min", "Time30min", "Time01hr", "Time02hr",
                                  "Time03hr",  "Time06hr",  "Time12hr",  "Time24hr"};

} // namespace

int stripMarkMode(const TDiagnosticFrm &frm)
{
    // Any value other than 1 or 2 reads as 0, so callers only ever see 0, 1 or 2.
    // ShowDiagnosticTools enables printing only for a nonzero mode and uses mode 2 to pick the
    // icon.
    return frm.markMode == 1 || frm.markMode == 2 ? frm.markMode : 0;
}

int currentStrip(const TDiagnosticFrm &frm)
{
    // Linear search for the strip that holds the window's current chart. If two entries held the
    // same chart, the first would win. The result is -1 when there is no current chart or no strip
    // holds it.
    if (!frm.currentChart)
        return -1;
    for (std::size_t i = 0; i < frm.chartList.size(); ++i)
        if (frm.chartList[i].cntrl.Graphics == frm.currentChart)
            return int(i);
    return -1;
}

DiagTools::DiagTools(QToolBar *toolBar, QLabel *diagLbl, DiagToolsHost host, QObject *owner)
    : QObject(owner), ToolBar_Diag(toolBar), DiagLbl(diagLbl), m_host(std::move(host))
{
    setObjectName(QStringLiteral("DiagTools"));
    // Every later button, drop-down and separator is inserted before this action, so the label
    // stays the last item on the toolbar.
    for (QAction *a : ToolBar_Diag->actions())
        if (ToolBar_Diag->widgetForAction(a) == DiagLbl)
            m_labelAction = a;
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    f.setBold(true);
    ToolBar_Diag->setFont(f);
    if (DiagLbl) {
        QFont lf(QStringLiteral("Arial"));
        lf.setPixelSize(15);
        lf.setBold(true);
        // Empty until a chart window or a tree node names what the toolbar steers.
        DiagLbl->setFont(lf);
    }

    SingleDoubleMenu = new QMenu(ToolBar_Diag);
    SingleDoubleMenu->setObjectName(QStringLiteral("SingleDoubleMenu"));
    Single_MenuItm = addItem(SingleDoubleMenu, "Single_MenuItm", QStringLiteral("Один график в линии"),
                             QStringLiteral("Один график в линии"), 0);
    Double_MenuItm = addItem(SingleDoubleMenu, "Double_MenuItm", QStringLiteral("Два графика в линии"),
                             QStringLiteral("Два графика в линии"), 1);
    // Both items go to Single_MenuItmClick, which tells them apart by pointer, not by text.
    for (QAction *a : {Single_MenuItm, Double_MenuItm})
        connect(a, &QAction::triggered, this, [this, a] { Single_MenuItmClick(a); });
    // The button starts by showing the single layout. A click on its body replays whichever item
    // it shows at the time.
    SingleViewTB = addDropDown("SingleViewTB", SingleDoubleMenu, Single_MenuItm);
    connect(SingleViewTB, &QToolButton::clicked, this, [this] { SingleViewTBClick(); });

    SizeMenu = new QMenu(ToolBar_Diag);
    SizeMenu->setObjectName(QStringLiteral("SizeMenu"));
    SizeMin =
        addItem(SizeMenu, "SizeMin", QStringLiteral("100 точек"), QStringLiteral("Высота графика - 100 точек"), 2);
    Size200 =
        addItem(SizeMenu, "Size200", QStringLiteral("200 точек"), QStringLiteral("Высота графика - 200 точек"), 3);
    Size400 = addItem(SizeMenu, "Size400", QStringLiteral("Половина окна"),
                      QStringLiteral("Высота графика - половина окна"), 4);
    SizeMax =
        addItem(SizeMenu, "SizeMax", QStringLiteral("Растянуть"), QStringLiteral("Растянуть график во все окно"), 5);
    // SizeMinClick tells the four items apart by pointer, and any sender other than the first
    // three counts as Max.
    for (QAction *a : {SizeMin, Size200, Size400, SizeMax})
        connect(a, &QAction::triggered, this, [this, a] { SizeMinClick(a); });
    SizeTB = addDropDown("SizeTB", SizeMenu, SizeMin);
    connect(SizeTB, &QToolButton::clicked, this, [this] { SizeTBClick(); });

    SeriesMenu = new QMenu(ToolBar_Diag);
    SeriesMenu->setObjectName(QStringLiteral("SeriesMenu"));
    SeriesALL = addItem(SeriesMenu, "SeriesALL", QStringLiteral("Все"), QStringLiteral("Справа все параметры"), 6);
    // The button switches to "Все" only when there is a window and a handler. Otherwise the menu
    // choice changes nothing, and the button keeps its previous item.
    connect(SeriesALL, &QAction::triggered, this, [this] {
        if (TDiagnosticFrm *frm = activeChart(); frm && SeriesALLClick) {
            setMenuItem(SeriesTB, SeriesALL);
            SeriesALLClick(*frm, SeriesALL);
        }
    });
    SeriesTB = addDropDown("SeriesTB", SeriesMenu, SeriesALL);
    connect(SeriesTB, &QToolButton::clicked, this, [this] { SeriesTBClick(); });

    ChannelsMenu = new QMenu(ToolBar_Diag);
    ChannelsMenu->setObjectName(QStringLiteral("ChannelsMenu"));
    ChListMenu = addItem(ChannelsMenu, "ChListMenu", QStringLiteral("Список"), QStringLiteral("Каналы списком"), 39);
    ChTableMenu =
        addItem(ChannelsMenu, "ChTableMenu", QStringLiteral("Таблица"), QStringLiteral("Каналы таблицей"), 40);
    ChannelsTB = addDropDown("ChannelsTB", ChannelsMenu, ChListMenu);
    // Inserted before the label, so it falls right after the drop-downs just added.
    ToolBar_Diag->insertSeparator(m_labelAction);

    AutoTB = addButton("AutoTB", QStringLiteral("Enable/Disable Automatic Scrolling"), 17, true);
    AutoTB->setChecked(true);
    AutoVertTB =
        addButton("AutoVertTB", QStringLiteral("Show Maximum and Minimum Values of Current Telemetry"), 18, true);
    LabelDefTB = addButton("LabelDefTB", QStringLiteral("Labeling of Axis"), 19, true);
    View3dTB = addButton("View3dTB", QStringLiteral("3D режим"), 20, true);
    MarksTB = addButton("MarksTB", QStringLiteral("Метки точек графика"), 21, true);
    // Qt flips a checkable button before emitting clicked. Each handler then sets the check from
    // the window's config again, so the button always shows the config and not the flip.
    connect(AutoTB, &QToolButton::clicked, this, [this] { AutoTBClick(); });
    connect(AutoVertTB, &QToolButton::clicked, this, [this] { AutoVertTBClick(); });
    connect(LabelDefTB, &QToolButton::clicked, this, [this] { LabelDefTBClick(); });
    connect(View3dTB, &QToolButton::clicked, this, [this] { View3dTBClick(); });
    connect(MarksTB, &QToolButton::clicked, this, [this] { MarksTBClick(); });
    // These stay disabled until ShowDiagnosticTools finds a window with strips.
    for (QToolButton *b : {AutoTB, AutoVertTB, LabelDefTB, View3dTB, MarksTB})
        b->setEnabled(false);
    ToolBar_Diag->insertSeparator(m_labelAction);

    TimeMenu = new QMenu(ToolBar_Diag);
    TimeMenu->setObjectName(QStringLiteral("TimeMenu"));
    const QString timeCaptions[] = {
        QStringLiteral("10 мин."), QStringLiteral("20 мин."), QStringLiteral("30 мин."),
        QStringLiteral("01 ч."),   QStringLiteral("02 ч."),   QStringLiteral("03 ч."),
        QStringLiteral("06 ч."),   QStringLiteral("12 ч."),   QStringLiteral("24 ч. (1 сутки)")};
    const QString timeHints[] = {
        QStringLiteral("Просмотр 10 минут"), QStringLiteral("Просмотр 20 минут"), QStringLiteral("Просмотр 30 минут"),
        QStringLiteral("Просмотр 1 часа"),   QStringLiteral("Просмотр 2 часов"),  QStringLiteral("Просмотр 3 часов"),
        QStringLiteral("Просмотр 6 часов"),  QStringLiteral("Просмотр 12 часов"), QStringLiteral("Просмотр за сутки")};
    // Pointers to the member fields let one loop fill all nine. Each item carries its width from
    // kTimeWidths in data(), and Time10minClick uses that width in the same units as BegSec and
    // EndSec.
    QAction **timeItems[] = {&Time10min, &Time20min, &Time30min, &Time01hr, &Time02hr,
                             &Time03hr,  &Time06hr,  &Time12hr,  &Time24hr};
    for (int i = 0; i < 9; ++i) {
        *timeItems[i] = addItem(TimeMenu, kTimeItems[i], timeCaptions[i], timeHints[i], 7 + i);
        (*timeItems[i])->setData(kTimeWidths[std::size_t(i)]);
    }
    // TimeManual carries no data, so toInt() gives 0. Time10minClick replaces that 0 with the end
    // - begin the user picks.
    TimeManual = addItem(TimeMenu, "TimeManual", QStringLiteral("Задать интервал"),
                         QStringLiteral("Задать интервал просмотра"), 16);
    // This covers the nine presets and TimeManual. MaxWidthMenu is added only after this loop so
    // that it gets its own handler instead of Time10minClick.
    for (QAction *a : TimeMenu->actions())
        connect(a, &QAction::triggered, this, [this, a] { Time10minClick(a); });
    MaxWidthMenu = addItem(TimeMenu, "MaxWidthMenu", QStringLiteral("Максимальный интервал"),
                           QStringLiteral("Максимальный интервал"), 26);
    // ShowDiagnosticTools enables it only for an archive window spanning more than one day.
    MaxWidthMenu->setEnabled(false);
    connect(MaxWidthMenu, &QAction::triggered, this, [this] { MaxWidthMenuClick(MaxWidthMenu); });
    TimeTB = addDropDown("TimeTB", TimeMenu, Time24hr);
    connect(TimeTB, &QToolButton::clicked, this, [this] { TimeTBClick(); });

    FirstTB = addButton("FirstTB", QStringLiteral("Начальный временной интервал"), 22);
    PrevTB = addButton("PrevTB", QStringLiteral("Предыдущий временной интервал"), 23);
    NextTB = addButton("NextTB", QStringLiteral("Следующий временной интервал"), 24);
    LastTB = addButton("LastTB", QStringLiteral("Последний временной интервал"), 25);
    connect(FirstTB, &QToolButton::clicked, this, [this] { FirstTBClick(); });
    connect(PrevTB, &QToolButton::clicked, this, [this] { PrevTBClick(); });
    connect(NextTB, &QToolButton::clicked, this, [this] { NextTBClick(); });
    connect(LastTB, &QToolButton::clicked, this, [this] { LastTBClick(); });
    ToolBar_Diag->insertSeparator(m_labelAction);

    CurntDiagTB = addButton("CurntDiagTB", QStringLiteral("Создать телеметрические графики"), 26);
    CurTmiLoadTlBtn = addButton("CurTmiLoadTlBtn", QStringLiteral("Telemetry Loading"), 28);
    ToUpTlBtn = addButton("ToUpTlBtn", QStringLiteral("Переместить график вверх"), 29);
    ToDownTlBtn = addButton("ToDownTlBtn", QStringLiteral("Переместить график вниз"), 30);
    PrintTB = addButton("PrintTB", QStringLiteral("Сохранение/печать выбранных графиков"), 31);
    DiagCnfgTlBtn = addButton("DiagCnfgTlBtn", QStringLiteral("Настройки графиков..."), 33);
    for (QToolButton *b : {FirstTB, PrevTB, NextTB, LastTB, CurntDiagTB, CurTmiLoadTlBtn, ToUpTlBtn, ToDownTlBtn,
                           PrintTB, DiagCnfgTlBtn})
        b->setEnabled(false);
    // The loading button is hidden through the toolbar action that holds it, which is how a widget
    // inserted into a QToolBar is shown or hidden.
    for (QAction *a : ToolBar_Diag->actions())
        if (ToolBar_Diag->widgetForAction(a) == CurTmiLoadTlBtn)
            a->setVisible(false);
    connect(ToUpTlBtn, &QToolButton::clicked, this, [this] { ToUpTlBtnClick(); });
    connect(ToDownTlBtn, &QToolButton::clicked, this, [this] { ToDownTlBtnClick(); });
    connect(CurntDiagTB, &QToolButton::clicked, this, [this] {
        TDiagnosticFrm *frm = activeChart();
        if (!frm || !CurntDiagTBClick)
            return;
        // The callback reports whether the window has strips after the command.
        const bool strips = CurntDiagTBClick(*frm);
        // The strips came or went: the whole toolbar follows the window. A stopped load removes
        // its strips only when it ends, but the button already offers to create them.
        frm->ShowDiagnosticTools();
        if (!archiveOf(*frm)) {
            CurntDiagTB->setIcon(image(strips ? 27 : 26));
            CurntDiagTB->setToolTip(msgText(strips ? MsgId::sDiagClear : MsgId::sDiagCreate));
        }
    });
    connect(PrintTB, &QToolButton::clicked, this, [this] {
        TDiagnosticFrm *frm = activeChart();
        if (!frm || frm->chartList.empty()) {
            // Nothing to print or save.
            PrintTB->setEnabled(false);
            return;
        }
        if (PrintTBClick)
            PrintTBClick(*frm);
    });
    connect(DiagCnfgTlBtn, &QToolButton::clicked, this, [this] {
        if (TDiagnosticFrm *frm = activeChart(); frm && DiagCnfgTlBtnClick)
            DiagCnfgTlBtnClick(*frm);
    });
    // The whole toolbar stays disabled until the first ShowDiagnosticTools call.
    ToolBar_Diag->setEnabled(false);
}

QIcon DiagTools::image(int index) const
{
    // With no image list or an index out of range, the result is an empty icon, so the fixed
    // indices used in this file show nothing instead of failing.
    if (!m_host.images || index < 0 || index >= m_host.images->count())
        return {};
    return QIcon(QPixmap::fromImage(m_host.images->image(index)));
}

QAction *DiagTools::addItem(QMenu *menu, const char *name, const QString &caption, const QString &hint, int img)
{
    QAction *a = menu->addAction(image(img), caption);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    // The index is stored on the item so that setMenuItem can copy it to the button showing the
    // item.
    a->setProperty("ImageIndex", img);
    return a;
}

QToolButton *DiagTools::addButton(const char *name, const QString &hint, int img, bool checkable)
{
    auto *b = new QToolButton(ToolBar_Diag);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(image(img));
    b->setProperty("ImageIndex", img);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    // The filter lets eventFilter show the hint at once while the mouse moves over the button.
    b->installEventFilter(this);
    ToolBar_Diag->insertWidget(m_labelAction, b);
    return b;
}

QToolButton *DiagTools::addDropDown(const char *name, QMenu *menu, QAction *item)
{
    auto *b = new QToolButton(ToolBar_Diag);
    b->setObjectName(QLatin1String(name));
    // In this mode the arrow opens the menu and the body emits clicked, which the *TBClick
    // handlers use to repeat the shown item.
    b->setPopupMode(QToolButton::MenuButtonPopup);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMenu(menu);
    b->setAutoRaise(true);
    b->installEventFilter(this);
    setMenuItem(b, item);
    ToolBar_Diag->insertWidget(m_labelAction, b);
    return b;
}

QAction *DiagTools::menuItem(QToolButton *button)
{
    // The item is stored as a QObject* inside a QVariant and cast back here. An unset property or
    // an object that is not an action gives null, and every caller checks for that.
    return button ? qobject_cast<QAction *>(button->property("MenuItem").value<QObject *>()) : nullptr;
}

void DiagTools::setMenuItem(QToolButton *button, QAction *item)
{
    // A null button or item leaves the button as it was. Otherwise the button takes the item's
    // text, hint, icon and image index, so it looks like the chosen item.
    if (!button || !item)
        return;
    button->setProperty("MenuItem", QVariant::fromValue<QObject *>(item));
    button->setText(item->text());
    button->setToolTip(item->toolTip());
    button->setIcon(item->icon());
    button->setProperty("ImageIndex", item->property("ImageIndex"));
}

void DiagTools::logError(const QString &text) const
{
    // Nothing is logged without a log, or while the host reports that it is closing.
    if (m_host.log && !(m_host.closing && m_host.closing()))
        m_host.log->line(LOG_ERROR, text);
}

// ---- the active chart window ----

TDiagnosticFrm *DiagTools::activeChart() const
{
    // No active form, or one that no longer exists, means no target, and every command then
    // returns without doing anything.
    QWidget *active = m_host.ActiveChartForm ? m_host.ActiveChartForm->data() : nullptr;
    if (!active)
        return nullptr;
    // Checks run in this order: archive window, channel window, a chart window itself, then each
    // window in the archive list. The archive and channel windows embed their chart window, so the
    // first TDiagnosticFrm among their children is returned. For example, an active ChannelFrm
    // yields its child chart form.
    const ChartWindows w = m_host.chartWindows ? m_host.chartWindows() : ChartWindows();
    const auto embeddedIn = [](QWidget *archive) { return archive->findChild<TDiagnosticFrm *>(); };
    if (w.ArhivFrm && w.ArhivFrm == active)
        return embeddedIn(active);
    if (w.ChannelFrm && w.ChannelFrm == active)
        return embeddedIn(active);
    if (auto *frm = qobject_cast<TDiagnosticFrm *>(active))
        return frm;
    for (const QPointer<QWidget> &a : w.ArhivFrmList)
        if (a && a == active)
            return embeddedIn(active);
    return nullptr;
}

QWidget *DiagTools::archiveOf(const TDiagnosticFrm &frm) const
{
    QWidget *a = frm.archiveWindow.data();
    if (!a)
        return nullptr;
    const ChartWindows w = m_host.chartWindows ? m_host.chartWindows() : ChartWindows();
    // The channel window does not count as an archive. The link window therefore acts like a live
    // window (create button, no maximum width) even though it has an archiveWindow.
    if (w.ChannelFrm && w.ChannelFrm == a)
        return nullptr;
    return a;
}

bool DiagTools::isLinkWindow(const TDiagnosticFrm &frm) const
{
    const ChartWindows w = m_host.chartWindows ? m_host.chartWindows() : ChartWindows();
    // Checking archiveWindow first keeps two nulls from comparing equal, so a window without an
    // archive window is never the link window.
    return frm.archiveWindow && w.ChannelFrm == frm.archiveWindow;
}

// ---- the toolbar's state for a chart window ----

void DiagTools::ShowDiagnosticTools(TDiagnosticFrm &frm)
{
    // An exception from any step is logged and stops the update, so the buttons after the failing
    // step keep their earlier state.
    try {
        const bool link = isLinkWindow(frm);
        QWidget *archive = archiveOf(frm);
        if (link && frm.links && frm.linkModel) {
            // The satellite-link window shows the first link's master modem, else its slave.
            frm.object.reset();
            for (const CHANNEL &c : frm.links->items) {
                EquipObjectPtr modem = c.MasterMdm(*frm.linkModel);
                if (!modem)
                    modem = c.SlaveMdm(*frm.linkModel);
                if (modem) {
                    frm.object = modem;
                    break;
                }
            }
        }
        // The toolbar steers the window it shows: the window (or its archive window) is the one
        // the commands look up.
        if (m_host.ActiveChartForm)
            *m_host.ActiveChartForm = frm.archiveWindow ? frm.archiveWindow.data() : &frm;

        // The link window asks for its link strips; every other window counts its chart list.
        const bool charts = link ? frm.linkStripsPresent() : !frm.chartList.empty();
        const EquipObjectPtr o = frm.object.lock();
        // A live window without strips keeps its create button: it is the only way to build them
        // again. Everything else waits for strips.
        const bool live = o && !archive;
        // For example, a live window without strips keeps the toolbar enabled with the view
        // buttons disabled, while an archive window without strips disables the whole toolbar.
        ToolBar_Diag->setEnabled(charts || live);
        for (QToolButton *b :
             {SingleViewTB, SizeTB, SeriesTB, TimeTB, AutoTB, AutoVertTB, LabelDefTB, View3dTB, MarksTB})
            b->setEnabled(charts);
        DiagCnfgTlBtn->setEnabled(charts && bool(DiagCnfgTlBtnClick));
        CurntDiagTB->setEnabled((charts || live) && bool(CurntDiagTBClick));

        // Only live windows change the create button and the label. Archive windows keep the label
        // text they already had.
        if (o && !archive) {
            CurntDiagTB->setIcon(image(charts ? 27 : 26));
            CurntDiagTB->setToolTip(msgText(charts ? MsgId::sDiagClear : MsgId::sDiagCreate));
            ChannelsTB->setEnabled(false);
            if (link) {
                ChannelsTB->setEnabled(true);
                DiagLbl->setText(frm.archiveWindow->windowTitle());
            } else {
                QString label;
                if (const EquipObjectPtr station = o->sttnPT.lock()) {
                    // For example, a station "X" numbered 5 with type "T" gives " X #5::T". An
                    // object without a station shows "..".
                    label =
                        QStringLiteral(" ") + station->Name + QStringLiteral(" #") + QString::number(station->Number);
                    if (const ObjectTypePtr t = o->myType.lock())
                        label += QStringLiteral("::") + t->Name;
                } else {
                    label = QStringLiteral("..");
                }
                DiagLbl->setText(label);
            }
        }

        setMenuItem(SingleViewTB, frm.config.Single ? Single_MenuItm : Double_MenuItm);
        ToUpTlBtn->setEnabled(charts);
        ToDownTlBtn->setEnabled(charts);

        const StripSize size = stripSizeOf(frm.config.Height, frm.clientHeight());
        // stripSizeOf maps the stored height back to a size. Any size that is not Min, S200 or Max
        // shows the half-window item.
        setMenuItem(SizeTB, size == StripSize::Min    ? SizeMin
                            : size == StripSize::S200 ? Size200
                            : size == StripSize::Max  ? SizeMax
                                                      : Size400);

        buildSeriesEntries(frm);

        // A negative index means the stored width matches no preset, so the button shows the
        // manual item.
        const int w = timeWidthIndex(frm.config);
        setMenuItem(TimeTB, w < 0 ? TimeManual : TimeMenu->actions().at(w));
        MaxWidthMenu->setEnabled(archive && frm.dayCount > 1);
        setPaging(frm);

        // setPaging may enable paging from the config alone. Without strips, these four buttons
        // are turned off again afterwards, so this must come after setPaging.
        if (!charts)
            for (QToolButton *b : {FirstTB, PrevTB, NextTB, LastTB})
                b->setEnabled(false);

        const int mode = stripMarkMode(frm);
        // Printing needs strips, a nonzero mark mode and a print handler.
        PrintTB->setEnabled(charts && mode != 0 && bool(PrintTBClick));
        PrintTB->setIcon(image(mode == 2 ? 32 : 31));

        AutoTB->setChecked(frm.config.AutoScroll);
        AutoVertTB->setChecked(frm.config.AutoVert);
        LabelDefTB->setChecked(frm.config.LabelDef);
        View3dTB->setChecked(frm.config.View3d);
        MarksTB->setChecked(frm.config.Marks);
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::ShowDiagnosticTools Error ") + QString::fromUtf8(e.what()));
    }
}

void DiagTools::buildSeriesEntries(TDiagnosticFrm &frm)
{
    // Every entry but "Все" goes, so a second call leaves one entry per parameter.
    const QList<QAction *> items = SeriesMenu->actions();
    for (QAction *a : items) {
        if (a == SeriesALL)
            continue;
        SeriesMenu->removeAction(a);
        if (QMenu *m = a->menu())
            m->deleteLater();
        a->deleteLater();
    }
    // The channel button follows the link flag here as well, which overrides whatever
    // ShowDiagnosticTools set just before.
    const bool link = isLinkWindow(frm);
    ChannelsTB->setEnabled(link);
    bool selected = false;
    // Every caption added so far. The link branch skips a parameter whose caption is already
    // listed, so a title shared by two modem types appears once.
    std::vector<QString> captions;
    // The parameter's entry, with its select, add and remove items when it goes on the right axis.
    const auto addEntry = [&](const TParameter &p, bool inView) {
        const QString caption = SeriesTitle(p);
        captions.push_back(caption);
        if (p.axis < 2) {
            // A main parameter: choosing it shows no right-axis series and re-applies the scales.
            QAction *item = SeriesMenu->addAction(caption);
            item->setObjectName(QStringLiteral("SeriesPrm"));
            item->setToolTip(caption);
            item->setData(caption);
            item->setEnabled(bool(SeriesALLClick));
            connect(item, &QAction::triggered, this, [this, item] {
                if (TDiagnosticFrm *f = activeChart(); f && SeriesALLClick) {
                    setMenuItem(SeriesTB, item);
                    SeriesALLClick(*f, item);
                }
            });
            // An empty SelParam never selects anything. Otherwise it may match either the raw
            // title or the shown caption.
            if (!frm.config.SelParam.isEmpty() && (frm.config.SelParam == p.title || frm.config.SelParam == caption)) {
                setMenuItem(SeriesTB, item);
                selected = true;
            }
            return;
        }
        auto *sub = new QMenu(caption, SeriesMenu);
        sub->setObjectName(QStringLiteral("SeriesPrm"));
        // The submenu's own action stands in the series menu and carries the caption in data(),
        // which SeriesTBClick reads to replay SelectPrmClick.
        QAction *item = sub->menuAction();
        item->setObjectName(QStringLiteral("SeriesPrm"));
        item->setToolTip(caption);
        item->setData(caption);
        {
            // The caption is copied by value into the handlers, because the lambdas outlive this
            // call.
            const QString name = caption;
            QAction *sel = sub->addAction(image(34), msgText(MsgId::sDiagPrmSel));
            sel->setObjectName(QStringLiteral("SelectPrm"));
            sel->setEnabled(bool(SelectPrmClick));
            sub->addSeparator();
            QAction *add = sub->addAction(image(26), msgText(MsgId::sDiagPrmAdd));
            add->setObjectName(QStringLiteral("AddPrm"));
            // Add is offered only while the parameter is not in view and remove only while it is,
            // and both also need their callbacks.
            add->setEnabled(!inView && bool(AddPrmClick));
            QAction *del = sub->addAction(image(27), msgText(MsgId::sDiagPrmDel));
            del->setObjectName(QStringLiteral("RemovePrm"));
            del->setEnabled(inView && bool(RemovePrmClick));
            connect(sel, &QAction::triggered, this, [this, name, item] {
                if (TDiagnosticFrm *f = activeChart(); f && SelectPrmClick) {
                    setMenuItem(SeriesTB, item);
                    SelectPrmClick(*f, name);
                }
            });
            connect(add, &QAction::triggered, this, [this, name] {
                TDiagnosticFrm *f = activeChart();
                if (!f || !AddPrmClick)
                    return;
                AddPrmClick(*f, name);
                // The button shows what the right axis shows: the one parameter, or all of them.
                if (f->viewParams.size() > 1) {
                    setMenuItem(SeriesTB, SeriesALL);
                } else if (f->viewParams.size() == 1) {
                    for (QAction *a : SeriesMenu->actions())
                        if (a != SeriesALL && a->data().toString() == name)
                            setMenuItem(SeriesTB, a);
                }
            });
            connect(del, &QAction::triggered, this, [this, name] {
                if (TDiagnosticFrm *f = activeChart(); f && RemovePrmClick)
                    RemovePrmClick(*f, name);
            });
        }
        SeriesMenu->addMenu(sub);
        if (!frm.config.SelParam.isEmpty() && (frm.config.SelParam == p.title || frm.config.SelParam == caption)) {
            setMenuItem(SeriesTB, item);
            selected = true;
        }
    };
    // A parameter is listed only if it exists, is archived and has a chart menu position of 0 or
    // more.
    const auto charted = [](const ParameterPtr &p) { return p && p->archiveFlag && p->chartMenuItem >= 0; };

    if (link && frm.links && frm.linkModel) {
        // Every link's master and slave modem; a type's parameters are listed once.
        ObjectTypePtr previous;
        for (const CHANNEL &c : frm.links->items) {
            for (const EquipObjectPtr &modem : {c.MasterMdm(*frm.linkModel), c.SlaveMdm(*frm.linkModel)}) {
                const ObjectTypePtr t = modem ? modem->myType.lock() : nullptr;
                // previous holds only the last type seen, so it skips consecutive repeats such as
                // a master and slave of one type. Other repeats fall to the caption check below.
                if (!t || t == previous || !t->TmiPrm)
                    continue;
                previous = t;
                // With no strip for the modem, chart is null and the parameter counts as not in
                // view.
                const TDiagChart *chart = frm.chartOf(*modem);
                for (const ParameterRef &ref : *t->TmiPrm) {
                    const ParameterPtr p = ref.lock();
                    if (!charted(p) || std::find(captions.begin(), captions.end(), SeriesTitle(*p)) != captions.end())
                        continue;
                    // In view: the modem's strip shows it on the right axis.
                    bool inView = false;
                    for (int i = 0; chart && i < chart->seriesCount(); ++i)
                        if (chart->active(i) && chart->graph(i)->valueAxis() == chart->yAxis2 &&
                            SeriesTakes(chart->seriesTitle(i), p->title))
                            inView = true;
                    addEntry(*p, inView);
                }
            }
        }
    } else if (!link) {
        const EquipObjectPtr o = frm.object.lock();
        const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
        if (t && t->TmiPrm) {
            // The position counts every reference, skipped ones included, so it matches the
            // indices kept in viewParams. For example, with refs [uncharted, y], y is at position
            // 1.
            int position = -1;
            for (const ParameterRef &ref : *t->TmiPrm) {
                ++position;
                const ParameterPtr p = ref.lock();
                if (!charted(p))
                    continue;
                addEntry(*p, std::find(frm.viewParams.begin(), frm.viewParams.end(), position) != frm.viewParams.end());
            }
        }
    }
    // With no saved choice, or a choice that matched no entry, the button falls back to "Все".
    if (frm.config.SelParam.isEmpty() || !selected)
        setMenuItem(SeriesTB, SeriesALL);
}

void DiagTools::setPaging(const TDiagnosticFrm &frm)
{
    // pagingButtons derives both flags from the time window and the day count. First and Prev
    // share the back flag, and Next and Last share the forward flag.
    const PagingButtons p = pagingButtons(frm.config, frm.dayCount);
    FirstTB->setEnabled(p.back);
    PrevTB->setEnabled(p.back);
    NextTB->setEnabled(p.forward);
    LastTB->setEnabled(p.forward);
}

// ---- row layout and strip height ----

void DiagTools::SingleViewTBClick()
{
    // Repeats the item the button shows; an unset item makes the handler return at once.
    Single_MenuItmClick(menuItem(SingleViewTB));
}

void DiagTools::Single_MenuItmClick(QAction *sender)
{
    TDiagnosticFrm *frm = activeChart();
    if (!frm || !sender)
        return;
    // Declared outside the try block, so the cursor is restored only after the catch has logged.
    WaitCursor wait;
    try {
        setMenuItem(SingleViewTB, sender);
        // Single is 1 only for the single item, and any other sender gives 0.
        frm->config.Single = sender == Single_MenuItm ? 1 : 0;
        frm->applyRowLayout();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TMainFrm::Single_MenuItmClick Error: ") + QString::fromUtf8(e.what()));
    }
}

void DiagTools::SizeTBClick()
{
    SizeMinClick(menuItem(SizeTB));
}

void DiagTools::SizeMinClick(QAction *sender)
{
    TDiagnosticFrm *frm = activeChart();
    if (!frm || !sender)
        return;
    WaitCursor wait;
    try {
        const StripSize size = sender == SizeMin   ? StripSize::Min
                               : sender == Size200 ? StripSize::S200
                               : sender == Size400 ? StripSize::Half
                                                   : StripSize::Max;
        // The height is worked out from the window's client height and its link flag, and stored
        // before applyStripHeight reads it.
        frm->config.Height = stripSizeHeight(size, frm->clientHeight(), isLinkWindow(*frm));
        setMenuItem(SizeTB, sender);
        frm->applyStripHeight();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TMainFrm::SizeMinClick Error: ") + QString::fromUtf8(e.what()));
    }
}

// ---- the five toggles ----

void DiagTools::AutoTBClick()
{
    TDiagnosticFrm *frm = activeChart();
    if (!frm) {
        // With no window, the click only undoes Qt's flip, so the button keeps its state.
        AutoTB->setChecked(!AutoTB->isChecked());
        return;
    }
    frm->config.AutoScroll = frm->config.AutoScroll ? 0 : 1;
    AutoTB->setChecked(frm->config.AutoScroll);
    AutoTB->setToolTip(frm->config.AutoScroll ? QStringLiteral("Включить автосопровождение по времени")
                                              : QStringLiteral("Выключить автосопровождение по времени"));
}

void DiagTools::AutoVertTBClick()
{
    TDiagnosticFrm *frm = activeChart();
    // The toggle needs a window whose object type has telemetry parameters.
    const EquipObjectPtr o = frm ? frm->object.lock() : nullptr;
    const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
    if (!t || !t->TmiPrm) {
        // A click on a checkable button flips it; nothing changed, so it shows the window again.
        AutoVertTB->setChecked(frm && frm->config.AutoVert);
        return;
    }
    try {
        frm->config.AutoVert = frm->config.AutoVert ? 0 : 1;
        AutoVertTB->setChecked(frm->config.AutoVert);
        AutoVertTB->setToolTip(msgText(frm->config.AutoVert ? MsgId::sDiagVAutoOff : MsgId::sDiagVAutoOn));
        frm->applyVertAuto();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TMainFrm::AutoVertTBClick Error: ") + QString::fromUtf8(e.what()));
    }
}

void DiagTools::LabelDefTBClick()
{
    TDiagnosticFrm *frm = activeChart();
    if (!frm) {
        LabelDefTB->setChecked(!LabelDefTB->isChecked());
        return;
    }
    frm->config.LabelDef = frm->config.LabelDef ? 0 : 1;
    LabelDefTB->setChecked(frm->config.LabelDef);
    LabelDefTB->setToolTip(msgText(frm->config.LabelDef ? MsgId::sDiagALblOff : MsgId::sDiagALblOn));
    // Axis labelling only needs a replot, while the other toggles call their own apply method.
    frm->replotCharts();
}

void DiagTools::View3dTBClick()
{
    TDiagnosticFrm *frm = activeChart();
    if (!frm) {
        View3dTB->setChecked(!View3dTB->isChecked());
        return;
    }
    frm->config.View3d = frm->config.View3d ? 0 : 1;
    View3dTB->setChecked(frm->config.View3d);
    View3dTB->setToolTip(msgText(frm->config.View3d ? MsgId::sDiag3DOff : MsgId::sDiag3DOn));
    frm->applyView3d();
}

void DiagTools::MarksTBClick()
{
    TDiagnosticFrm *frm = activeChart();
    if (!frm) {
        MarksTB->setChecked(!MarksTB->isChecked());
        return;
    }
    frm->config.Marks = frm->config.Marks ? 0 : 1;
    MarksTB->setChecked(frm->config.Marks);
    MarksTB->setToolTip(msgText(frm->config.Marks ? MsgId::sDiagLblOff : MsgId::sDiagLblOn));
    frm->applyMarks();
}

// ---- moving the current strip ----

void DiagTools::ToUpTlBtnClick()
{
    moveCurrent(true);
}

void DiagTools::ToDownTlBtnClick()
{
    moveCurrent(false);
}

void DiagTools::moveCurrent(bool up)
{
    TDiagnosticFrm *frm = activeChart();
    const int current = frm ? currentStrip(*frm) : -1;
    // Without a current strip, neither move can work, so both buttons are turned off.
    if (current < 0) {
        ToUpTlBtn->setEnabled(false);
        ToDownTlBtn->setEnabled(false);
        return;
    }
    try {
        const EquipArhivList &list = frm->chartList;
        const EQ_ARHIV &cur = list[std::size_t(current)];
        // The neighbour: the nearest strip of the same link before (up) or after (down) it.
        int neighbour = -1;
        const int n = int(list.size());
        // Scans from the top for up, or from the bottom for down, keeping the last strip of the
        // same link met before reaching the current one. For example, with [A link1, B link2, C
        // link1], up from C gives A, and down from A gives C.
        for (int k = 0; k < n; ++k) {
            const int i = up ? k : n - 1 - k;
            const EQ_ARHIV &e = list[std::size_t(i)];
            if (!e.cntrl.Graphics || e.linkId != cur.linkId)
                continue;
            if (e.cntrl.Graphics == cur.cntrl.Graphics)
                break;
            neighbour = i;
        }
        QToolButton *pressed = up ? ToUpTlBtn : ToDownTlBtn;
        QToolButton *opposite = up ? ToDownTlBtn : ToUpTlBtn;
        // The current strip is already at the edge of its link group in that direction.
        if (neighbour < 0) {
            pressed->setEnabled(false);
            return;
        }
        // The same path as a drag: the sort keys and the saved order follow.
        const QPointer<TDiagChart> source = cur.cntrl.Graphics;
        const QPointer<TDiagChart> target = list[std::size_t(neighbour)].cntrl.Graphics;
        // After a move there is a strip on the other side, so the opposite button can be used
        // again.
        frm->ChartDragDrop(target, source);
        opposite->setEnabled(true);
    } catch (const std::exception &e) {
        logError(QStringLiteral("TMainFrm::ToUpTlBtnClick Error: ") + QString::fromUtf8(e.what()));
    }
}

// ---- the time window ----

void DiagTools::applyTimeWindow(TDiagnosticFrm &frm)
{
    // The paging buttons are updated before the window applies the new interval.
    setPaging(frm);
    frm.applyTimeWindow();
}

void DiagTools::TimeTBClick()
{
    Time10minClick(menuItem(TimeTB));
}

void DiagTools::Time10minClick(QAction *sender)
{
    TDiagnosticFrm *frm = activeChart();
    if (!frm || !sender)
        return;
    try {
        QWidget *archive = archiveOf(*frm);
        setMenuItem(TimeTB, sender);
        // For a preset, the width comes from the item's data. For TimeManual it is 0 until the
        // dialog below sets it.
        int32_t width = sender->data().toInt();
        if (sender == TimeManual) {
            // The dialog starts at the host's current date if it is valid, else today. An archive
            // window that knows its times overrides this with its query date.
            QDate first =
                m_host.CurrentDate && m_host.CurrentDate->isValid() ? *m_host.CurrentDate : QDate::currentDate();
            if (auto *times = dynamic_cast<TmiArchiveTimes *>(archive))
                first = times->queryDate();
            int32_t begin = frm->config.BegSec;
            int32_t end = frm->config.EndSec;
            // begin and end go in as the current interval and come back as the chosen one. The
            // manualTime hook replaces the dialog when it is set.
            const bool ok = manualTime
                                ? manualTime(first, frm->dayCount, begin, end)
                                : TManualTimeFrm::choose(ToolBar_Diag->window(), first, frm->dayCount, begin, end);
            // A cancelled dialog, or an empty or inverted interval, leaves the config unchanged.
            if (!ok || begin >= end)
                return;
            // A manual interval turns auto-scroll off, so the paging block below does not move it.
            AutoTB->setChecked(false);
            frm->config.AutoScroll = 0;
            frm->config.BegSec = begin;
            frm->config.EndSec = end;
            width = end - begin;
        }
        if (width <= 0)
            return;
        setTimeWidth(frm->config, width);
        applyTimeWindow(*frm);
        // A live window that follows time pages to the newest point outside the window, and NaN
        // means there is none. The window is applied once for the new width and again after the
        // page moves.
        if (frm->config.AutoScroll && !archive) {
            const double x = frm->newestOutside();
            if (!std::isnan(x)) {
                pageToPoint(frm->config, x);
                applyTimeWindow(*frm);
            }
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TMainFrm::Time10minClick Error: ") + QString::fromUtf8(e.what()));
    }
}

void DiagTools::MaxWidthMenuClick(QAction *sender)
{
    TDiagnosticFrm *frm = activeChart();
    auto *times = frm ? dynamic_cast<TmiArchiveTimes *>(archiveOf(*frm)) : nullptr;
    if (!times || !sender)
        return;
    setMenuItem(TimeTB, sender);
    // Both limits are parsed from the archive's time texts. Either one failing to parse stops
    // before applyTimeWindow runs.
    const std::optional<int32_t> begin = hhMmSeconds(times->begTimeText());
    if (!begin)
        return;
    frm->config.BegSec = *begin;
    const std::optional<int32_t> end = hhMmSeconds(times->endTimeText());
    if (!end)
        return;
    // The end falls on the last archive day: end + (dayCount - 1) * kDaySeconds. With dayCount 3,
    // the end lies two days after the first day.
    frm->config.EndSec = *end + frm->dayCount * kDaySeconds - kDaySeconds;
    frm->applyTimeWindow();
}

void DiagTools::FirstTBClick()
{
    if (TDiagnosticFrm *frm = activeChart()) {
        // The paging helpers only change the config; applyTimeWindow then updates the buttons and
        // the window.
        firstPage(frm->config);
        applyTimeWindow(*frm);
    }
}

void DiagTools::PrevTBClick()
{
    if (TDiagnosticFrm *frm = activeChart()) {
        prevPage(frm->config);
        applyTimeWindow(*frm);
    }
}

void DiagTools::NextTBClick()
{
    if (TDiagnosticFrm *frm = activeChart()) {
        nextPage(frm->config, frm->dayCount);
        applyTimeWindow(*frm);
    }
}

void DiagTools::LastTBClick()
{
    if (TDiagnosticFrm *frm = activeChart()) {
        lastPage(frm->config, frm->dayCount);
        applyTimeWindow(*frm);
    }
}

void DiagTools::SeriesTBClick()
{
    QAction *item = menuItem(SeriesTB);
    TDiagnosticFrm *frm = activeChart();
    if (!frm || !item)
        return;
    // "Все", or a main parameter with no submenu, goes to SeriesALLClick. A right-axis entry
    // replays its select with the caption kept in data().
    if (item == SeriesALL || !item->menu()) {
        if (SeriesALLClick)
            SeriesALLClick(*frm, item);
    } else if (SelectPrmClick) {
        SelectPrmClick(*frm, item->data().toString());
    }
}

// ---- immediate hints ----

bool DiagTools::eventFilter(QObject *watched, QEvent *event)
{
    // SingleViewTBMouseMove: with the active hint on, a button's hint shows at once.
    if (event->type() == QEvent::MouseMove && !m_hintFailed && m_host.activeHint && m_host.activeHint()) {
        if (auto *b = qobject_cast<QToolButton *>(watched)) {
            try {
                const auto *me = static_cast<QMouseEvent *>(event);
                QToolTip::showText(b->mapToGlobal(me->position().toPoint()), b->toolTip(), b);
            } catch (const std::exception &e) {
                // After one failure the immediate hint is never forced again for this toolbar.
                m_hintFailed = true;
                logError(QStringLiteral("TMainFrm::SingleViewTBMouseMove Hint Show Error: ") +
                         QString::fromUtf8(e.what()));
            }
        }
    }
    // The event is always passed on, so the button still handles its own mouse moves.
    return QObject::eventFilter(watched, event);
}

} // namespace duve
