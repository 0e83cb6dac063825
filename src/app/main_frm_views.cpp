// The main window's views: the docking switch, the panel toggles, the windows brought up from the
// tool bar, the status bar hints and the tool bar painting.

#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "app/statusbar.h"
#include "archive/ui/arhiv.h"
#include "control/ui/param_frm.h"
#include "model/nettree.h"
#include "model/ui/tree.h"
#include "model/ui/type_view.h"
#include "transport/messages.h"
#include "transport/ui/identify_frm.h"
#include "transport/ui/session.h"
#include "views/ui/docking.h"
#include "views/ui/myTileMap.h"
#include "views/ui/wait_small.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

namespace duve {

namespace {

// True only when w is non-null and is the tree's current frame; a null w never counts as in front,
// even when no frame is current.
bool shownAsFront(QWidget *w, QWidget *front)
{
    return w && w == front;
}

// The scroll state of a station diagram window, kept through the switch.
struct ScrollState
{
    // All six fields start at zero, but they are written back only when the window has a scroll
    // area, so the zeros themselves are never applied.
    int hMin = 0, hMax = 0, hPos = 0, vMin = 0, vMax = 0, vPos = 0;
};

// Returns the widget itself when it is a scroll area, otherwise the first scroll area found among
// its descendants, or null when it has none; w must not be null.
QAbstractScrollArea *scrollAreaOf(QWidget *w)
{
    if (auto *a = qobject_cast<QAbstractScrollArea *>(w))
        return a;
    return w->findChild<QAbstractScrollArea *>();
}

// The status bar items' mouse moves.
class HintFilter : public QObject
{
public:
    // Parented to the main window, so Qt deletes it with that window; one instance serves every
    // status bar item it is installed on.
    HintFilter(TMainFrm *frm) : QObject(frm), m_frm(frm) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Only mouse moves on widgets are passed on, with the position in the watched item's own
        // coordinates; returning false lets every event still reach the item itself.
        if (e->type() == QEvent::MouseMove)
            if (auto *w = qobject_cast<QWidget *>(watched))
                m_frm->CriticalLblMouseMove(w, static_cast<QMouseEvent *>(e)->position().toPoint());
        return false;
    }

private:
    TMainFrm *m_frm;
};

// The stored colour keeps red in the lowest byte, green in the next and blue in the third, and the
// top byte is ignored: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
QColor viewsColor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A form or panel in the scheme's colour or the system's face colour.
void paintFace(QWidget *w, bool scheme, uint32_t colour)
{
    if (!w)
        return;
    QPalette p = w->palette();
    // With the scheme off a face takes the application's Button colour rather than its Window
    // colour, so faces match the platform's buttons.
    p.setColor(QPalette::Window, scheme ? viewsColor(colour) : QApplication::palette().color(QPalette::Button));
    w->setPalette(p);
    // Without auto-fill the Window role is not painted behind the widget, and the new colour would
    // not show.
    w->setAutoFillBackground(true);
}

// A list or tree in the scheme's colour or the system's window colour.
void paintList(QAbstractItemView *v, bool scheme, uint32_t colour)
{
    if (!v)
        return;
    QPalette p = v->palette();
    // Lists take their colour from the Base role; the viewport is updated because it, not the
    // view's frame, paints the rows.
    p.setColor(QPalette::Base, scheme ? viewsColor(colour) : QApplication::palette().color(QPalette::Base));
    v->setPalette(p);
    v->viewport()->update();
}

// A chart window with its strip panels.
void paintChartForm(QWidget *chart, bool scheme, uint32_t colour)
{
    if (!chart)
        return;
    paintFace(chart, scheme, colour);
    // Strips are found by object name at any depth below the chart window, so a strip under
    // another name keeps its old colour.
    for (QWidget *strip : chart->findChildren<QWidget *>(QStringLiteral("StripPnl")))
        paintFace(strip, scheme, colour);
}

} // namespace

void TMainFrm::connectStatusHints()
{
    // Mouse tracking is switched on for each item so that moves arrive without a pressed button;
    // null items are skipped.
    auto *filter = new HintFilter(this);
    MainStatusBar *bar = StatusPnl;
    // Of the severity images only indices 1 to 4 are hooked.
    for (QWidget *w : std::initializer_list<QWidget *>{bar->SeverityImg[1], bar->SeverityImg[2], bar->SeverityImg[3],
                                                       bar->SeverityImg[4], bar->WarningLbl, bar->MinorLbl,
                                                       bar->MagorLbl, bar->CriticalLbl, bar->ToWritePnl, bar->ToReadPnl,
                                                       bar->LogImg, bar->StatusTmiPnl, bar->StatusServerPnl}) {
        if (!w)
            continue;
        w->setMouseTracking(true);
        w->installEventFilter(filter);
    }
}

namespace {

// The tool bars' overflow arrow: two chevrons in the colour given.
QIcon overflowArrow(const QColor &colour)
{
    // A 16 by 16 transparent picture; each chevron runs from (x,3) to (x+5,8) and back to (x,13),
    // with x at 3 and 8, so the first ends where the second starts.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const int x : {3, 8})
        painter.drawPolyline(QPolygon({QPoint(x, 3), QPoint(x + 5, 8), QPoint(x, 13)}));
    return QIcon(pixmap);
}

} // namespace

// Every face, list and chart window takes either the scheme's OwnerDrColor or the platform's
// colour, chosen by OwnerDraw; an exception stops the rest of the pass and is logged.
void TMainFrm::ApplyWindowColors()
{
    try {
        const MainSettings &s = shell.settings;
        const bool scheme = s.OwnerDraw;
        const uint32_t B = s.OwnerDrColor;
        for (QWidget *w : {static_cast<QWidget *>(statusBar()), static_cast<QWidget *>(ToolBar_Main),
                           static_cast<QWidget *>(ToolBar_Diag), Pnl_Total, Pnl_Client, Pnl_Alarm, Pnl_Tree,
                           static_cast<QWidget *>(SplitterTree), static_cast<QWidget *>(Splitter_Alarm)})
            paintFace(w, scheme, B);
        const QPalette platform = QApplication::palette();
        // The status bar takes colours in the stored byte order, so the platform's colours go
        // through colorRefFromRgb first.
        if (scheme)
            StatusPnl->setNormalColors(s.OwnerDrColor, s.OwnerDrTextColor);
        else
            StatusPnl->setNormalColors(colorRefFromRgb(platform.color(QPalette::Button).rgb()),
                                       colorRefFromRgb(platform.color(QPalette::WindowText).rgb()));
        // The text colour goes to the WindowText role of the labels and panels listed next; null
        // entries are skipped.
        const QColor text = scheme ? viewsColor(s.OwnerDrTextColor) : platform.color(QPalette::WindowText);
        for (QWidget *w : {static_cast<QWidget *>(DiagLbl), static_cast<QWidget *>(StatusPnl->DataLbl),
                           static_cast<QWidget *>(StatusPnl->MsgNamePnl), static_cast<QWidget *>(StatusPnl->ToReadPnl),
                           static_cast<QWidget *>(StatusPnl->ToWritePnl)}) {
            if (!w)
                continue;
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, text);
            w->setPalette(p);
        }
        // "qt_toolbar_ext_button" is the object name Qt gives a tool bar's extension button; when
        // no such child is found the bar is only updated.
        for (QToolBar *bar : {ToolBar_Main, ToolBar_Diag}) {
            // The style's overflow arrow is a pale picture that the scheme's grey all but hides:
            // it is drawn in the colour of the buttons' texts.
            if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
                more->setIcon(overflowArrow(bar->palette().color(QPalette::ButtonText)));
            bar->update();
        }
        if (AlarmFrm)
            AlarmFrm->applyColors();
        // The map takes the scheme's colour for its missing tiles and lays itself out again.
        if (KartaFrm)
            KartaFrm->setFormColour(scheme ? viewsColor(B) : QApplication::palette().color(QPalette::Button));
        // The tree window, its type viewer's three lists, both trees and every archive window, the
        // channel window included, are repainted; the tree's ApplyMainFont runs only when the
        // scheme is on.
        if (TreeFrm) {
            if (TTypeViewFrm *v = TreeFrm->TypeViewFrm) {
                paintFace(v, scheme, B);
                for (QAbstractItemView *list : {static_cast<QAbstractItemView *>(v->PrmListView),
                                                static_cast<QAbstractItemView *>(v->AlarmListView),
                                                static_cast<QAbstractItemView *>(v->TmiListView)})
                    paintList(list, scheme, B);
            }
            paintFace(TreeFrm, scheme, B);
            paintList(TreeFrm->TypeTree, scheme, B);
            paintList(TreeFrm->NetworkTree, scheme, B);
            TreeFrm->TreePageCntrl->update();
            if (scheme)
                TreeFrm->ApplyMainFont();
            TreeFrm->update();
            const auto archive = [&](TArhivFrm *w) {
                if (!w)
                    return;
                paintFace(w, scheme, B);
                paintChartForm(w->DiagFrm, scheme, B);
            };
            archive(TreeFrm->ChannelFrm);
            archive(TreeFrm->ArhivFrm);
            for (const QPointer<TArhivFrm> &w : TreeFrm->archiveWindows())
                archive(w);
        }
        for (const ObjectTypePtr &type : model.ObjectTypeList) {
            if (!type || !type->Objects)
                continue;
            // Types 1 to 59999 that have parameters are treated as equipment whose chart windows
            // are repainted; type 0 holds the stations, whose client windows and three named
            // children are repainted; other type numbers are left alone.
            const bool equipment = type->TypeNum >= 1 && type->TypeNum <= 59999 && type->Params;
            const bool stations = type->TypeNum == 0;
            for (const EquipObjectPtr &o : *type->Objects) {
                if (equipment)
                    paintChartForm(qobject_cast<QWidget *>(o->TmiDiagFrm.data()), scheme, B);
                if (stations)
                    if (auto *w = qobject_cast<QWidget *>(o->clientFrm.data())) {
                        paintFace(w, scheme, B);
                        for (const char *name : {"ClientPnl", "ControlBar1", "ToolBar"})
                            paintFace(w->findChild<QWidget *>(QLatin1String(name)), scheme, B);
                    }
            }
        }
    } catch (const std::exception &e) {
        m_log->line(LOG_ERROR, QStringLiteral("TMainFrm::ApplyWindowColors: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Does nothing unless both a positive size and a non-empty family are stored, so an unset font
// leaves the labels as they are.
void TMainFrm::ApplyMainFont()
{
    const TMainWin &mw = shell.settings.MainWin;
    if (mw.MainFontSize <= 0 || mw.MainFont.isEmpty())
        return;
    MainStatusBar *bar = StatusPnl;
    const bool bold = mw.MainFontBold != 0;
    for (QLabel *l : {bar->DataLbl, CoordLbl, bar->MsgNamePnl, bar->CriticalLbl, bar->MagorLbl, bar->MinorLbl,
                      bar->WarningLbl, bar->ToReadPnl, bar->ToWritePnl}) {
        if (!l)
            continue;
        // Starting from the label's own font keeps every attribute the settings do not name.
        QFont f = l->font();
        f.setFamily(mw.MainFont);
        f.setPointSize(mw.MainFontSize);
        // The name and coordinate panels keep their style.
        if (l != bar->MsgNamePnl && l != CoordLbl)
            f.setBold(bold);
        l->setFont(f);
    }
}

// ChildInClient flips between 0 and 1; non-zero means docked in the client panel, and the button
// and menu item are checked for the floating mode. Each step runs under guarded, so a failing step
// is logged, unless the transport is closing, and the later steps still run.
void TMainFrm::ToolBtn_ChildClick()
{
    TMainWin &mw = shell.settings.MainWin;
    mw.ChildInClient ^= 1;
    const bool docked = mw.ChildInClient != 0;
    ToolBtn_Child->setChecked(!docked);
    Menu_ModePnl->setChecked(!docked);

    // The wait window lives until the method returns, when the unique_ptr deletes it; its bar runs
    // from 0 to 100 and gains one per step and one per station.
    std::unique_ptr<TWaitFrm> wait = std::make_unique<TWaitFrm>(this, QStringLiteral("Изменение настроек..."));
    wait->ProgressBar->setMaximum(100);
    wait->ProgressBar->setMinimum(0);
    wait->ProgressBar->setValue(1);
    const auto advance = [&wait] { wait->ProgressBar->setValue(wait->ProgressBar->value() + 1); };
    const auto guarded = [this](const char *code, const std::function<void()> &body) {
        try {
            body();
        } catch (const std::exception &e) {
            if (!m_transport.flClosing.load())
                m_log->line(LOG_ERROR,
                            QStringLiteral("Error TMainFrm::ToolBtn_ChildClick %1 : ").arg(QLatin1String(code)) +
                                QString::fromLocal8Bit(e.what()));
        }
    };
    // Taken once before any window moves; it is compared by identity against each chart and
    // archive window below.
    QWidget *front = TreeFrm ? TreeFrm->currentFrm.data() : nullptr;

    // Chart windows, the type viewer: docked hidden unless in front; floating they keep their visibility.
    const auto moveKeepingVisibility = [&](QWidget *w, const QWidget *reference) {
        if (!w)
            return;
        if (docked) {
            if (w->isWindow() && w->isMinimized())
                w->showNormal();
            if (!shownAsFront(w, front))
                w->hide();
            dockForm(w, Pnl_Client);
        } else if (w->isWindow()) {
            w->setVisible(!w->isHidden());
        } else {
            floatForm(w, dockedPlace(w, reference, Pnl_Client), !w->isHidden());
        }
    };
    // Archive windows: visible exactly when in front, either way.
    const auto moveArchive = [&](TArhivFrm *w) {
        if (!w)
            return;
        const bool shown = shownAsFront(w, front);
        if (docked) {
            if (w->isWindow() && w->isMinimized())
                w->showNormal();
            dockForm(w, Pnl_Client);
            w->setVisible(shown);
        } else if (w->isWindow()) {
            w->setVisible(shown);
        } else {
            floatForm(w, dockedPlace(w, w->Panel1, Pnl_Client), shown);
        }
    };

    // The codes only tag log lines; the steps run in the order 01, 02, 03, 07, 04, 06.
    guarded("01", [&] {
        for (const ObjectTypePtr &type : model.ObjectTypeList) {
            if (!type || !type->Params || !type->Objects)
                continue;
            for (const EquipObjectPtr &o : *type->Objects)
                if (auto *w = qobject_cast<QWidget *>(o->TmiDiagFrm.data()))
                    moveKeepingVisibility(w, w);
        }
    });
    advance();
    guarded("02", [&] {
        if (TreeFrm && TreeFrm->TypeViewFrm)
            moveKeepingVisibility(TreeFrm->TypeViewFrm, TreeFrm->TypeViewFrm->PageControl1);
    });
    advance();
    guarded("03", [&] {
        if (!TreeFrm)
            return;
        moveArchive(TreeFrm->ArhivFrm);
        advance();
        for (const QPointer<TArhivFrm> &w : TreeFrm->archiveWindows())
            moveArchive(w);
        advance();
        moveArchive(TreeFrm->ChannelFrm);
    });
    advance();
    guarded("07", [&] {
        // Without the type 0 entry or its object list this step does nothing and adds no progress.
        const ObjectTypePtr stations = model.FindType(0);
        if (!stations || !stations->Objects)
            return;
        for (const EquipObjectPtr &s : *stations->Objects) {
            auto *w = qobject_cast<QWidget *>(s->clientFrm.data());
            if (w) {
                // Ranges and positions are read before the move and written back after it. The
                // ranges go first because a scroll bar clamps its value to its current range: a
                // position of 500 restored while the maximum is still 0 would stay 0.
                ScrollState kept;
                QAbstractScrollArea *area = scrollAreaOf(w);
                if (area) {
                    QScrollBar *h = area->horizontalScrollBar();
                    QScrollBar *v = area->verticalScrollBar();
                    kept = {h->minimum(), h->maximum(), h->value(), v->minimum(), v->maximum(), v->value()};
                }
                moveKeepingVisibility(w, w);
                if (area) {
                    area->horizontalScrollBar()->setRange(kept.hMin, kept.hMax);
                    area->verticalScrollBar()->setRange(kept.vMin, kept.vMax);
                    area->horizontalScrollBar()->setValue(kept.hPos);
                    area->verticalScrollBar()->setValue(kept.vPos);
                }
            }
            advance();
        }
    });
    // The alarm list is refreshed before the window moves. Floating, the window keeps its own
    // geometry when it is already top-level, otherwise takes its place from the alarm panel;
    // ChildMsgInClient records which of the two it ended in.
    guarded("04", [&] {
        if (!AlarmFrm)
            return;
        AlarmFrm->UpdateListItems();
        if (docked) {
            if (AlarmFrm->isWindow() && AlarmFrm->isMinimized())
                AlarmFrm->showNormal();
            Pnl_Alarm->setVisible(true);
            dockForm(AlarmFrm, Pnl_Alarm);
            AlarmFrm->setVisible(true);
            mw.ChildMsgInClient = 1;
            AlarmFrm->MoreWinBtn->setAutoRaise(true);
            AlarmFrm->MoreWinBtn->setToolTip(msgText(MsgId::sUnBind));
        } else {
            const QRect place =
                AlarmFrm->isWindow() ? AlarmFrm->geometry() : dockedPlace(AlarmFrm, AlarmFrm, Pnl_Alarm);
            floatForm(AlarmFrm, place, true);
            Pnl_Alarm->setVisible(false);
            mw.ChildMsgInClient = 0;
            AlarmFrm->MoreWinBtn->setAutoRaise(false);
            AlarmFrm->MoreWinBtn->setToolTip(msgText(MsgId::sBind));
        }
    });
    advance();
    // Floating, the map is simply shown. Docked, the change handler of whichever tree page is
    // current runs again for that page's current node; an invalid index runs nothing.
    guarded("06", [&] {
        if (!KartaFrm)
            return;
        if (!docked) {
            KartaFrm->setVisible(true);
            return;
        }
        if (!TreeFrm)
            return;
        if (TreeFrm->TreePageCntrl->currentWidget() == TreeFrm->NetworkSht) {
            const QModelIndex at = TreeFrm->NetworkTree->currentIndex();
            if (at.isValid())
                TreeFrm->NetworkTreeChange(at);
        } else if (TreeFrm->TreePageCntrl->currentWidget() == TreeFrm->ObjectsSht) {
            const QModelIndex at = TreeFrm->TypeTree->currentIndex();
            if (at.isValid())
                TreeFrm->TypeTreeChange(at);
        }
    });
    advance();
}

// Forces the docked mode without a wait window: alarms, map and tree are docked into their panels,
// and the alarm panel's visibility follows MsgVisible.
void TMainFrm::singleStationLayout()
{
    TMainWin &mw = shell.settings.MainWin;
    mw.ChildInClient = 1;
    ToolBtn_Child->setChecked(false);
    if (AlarmFrm) {
        dockForm(AlarmFrm, Pnl_Alarm);
        mw.ChildMsgInClient = 1;
        AlarmFrm->setVisible(true);
        Pnl_Alarm->setVisible(mw.MsgVisible != 0);
        AlarmFrm->MoreWinBtn->setAutoRaise(true);
        AlarmFrm->MoreWinBtn->setToolTip(msgText(MsgId::sUnBind));
    }
    if (KartaFrm)
        dockForm(KartaFrm, Pnl_Client);
    if (TreeFrm)
        dockForm(TreeFrm, Pnl_Tree);
    // The docking switch and the network's controls are not offered.
    for (QAction *a : {ToolBtn_Child, ToolBtn_MapBig, ToolBtn_MapSmall, ToolBtn_Up, ToolBtn_Dn, ToolBtn_Objects,
                       Menu_ModePnl, Menu_EqTreePnl, SubMenuStation->menuAction(), Menu_CurntSttn})
        a->setVisible(false);
    // TreeVisible is set to 1 so that the toggle flips it to 0 and hides the tree panel; an
    // already hidden panel is left as it is.
    if (!Pnl_Tree->isHidden()) {
        mw.TreeVisible = 1;
        ToolBtn_TreeClick();
    }
}

// Any exception from the switch is swallowed here.
void TMainFrm::Menu_ModePnlClick()
{
    try {
        ToolBtn_ChildClick();
    } catch (...) {
    }
}

// The flag flips between 0 and 1, and the button and menu item follow it.
void TMainFrm::ToolBtn_TreeClick()
{
    TMainWin &mw = shell.settings.MainWin;
    mw.TreeVisible ^= 1;
    const bool on = mw.TreeVisible != 0;
    ToolBtn_Tree->setChecked(on);
    Menu_EqTreePnl->setChecked(on);
    // Only the panel: the tree window keeps its selection and state.
    Pnl_Tree->setVisible(on);
}

// With alarms on, the floating mode and the alarm window minimized to a top-level window, a click
// only restores it and leaves MsgVisible as it is; every other click flips MsgVisible.
void TMainFrm::ToolBtn_AlarmClick()
{
    try {
        TMainWin &mw = shell.settings.MainWin;
        if (mw.MsgVisible && !mw.ChildInClient && AlarmFrm && AlarmFrm->isWindow() && AlarmFrm->isMinimized()) {
            AlarmFrm->showNormal();
            ToolBtn_Alarm->setChecked(true);
            return;
        }
        mw.MsgVisible ^= 1;
        const bool on = mw.MsgVisible != 0;
        ToolBtn_Alarm->setChecked(on);
        Menu_AlarmPnl->setChecked(on);
        if (!AlarmFrm)
            return;
        // Docked mode: the alarm panel follows the flag only while the alarm window sits inside
        // it. Floating mode: the panel is hidden whenever the window is embedded or being turned
        // off.
        if (mw.ChildInClient) {
            if (mw.ChildMsgInClient && !AlarmFrm->isWindow())
                Pnl_Alarm->setVisible(on);
            AlarmFrm->setVisible(on);
        } else {
            AlarmFrm->setVisible(on);
            if (!AlarmFrm->isWindow() || !on)
                Pnl_Alarm->setVisible(false);
            if (on && AlarmFrm->isMinimized())
                AlarmFrm->showNormal();
        }
        // A top-level alarm window is raised so that turning it on brings it in front of other
        // windows.
        if (on && AlarmFrm->isWindow())
            AlarmFrm->raise();
    } catch (...) {
    }
}

// On: the network tree's current node goes through its change handler again. Off: the main
// parameter window is closed, and when it still exists with no object shown it is deleted later
// and forgotten. Each parameter window in the tree's list then follows the flag.
void TMainFrm::ToolBtn_PropertyClick()
{
    TMainWin &mw = shell.settings.MainWin;
    mw.PropertyVisible ^= 1;
    const bool on = mw.PropertyVisible != 0;
    ToolBtn_Property->setChecked(on);
    Menu_ProptyPnl->setChecked(on);
    try {
        if (on) {
            if (TreeFrm && TreeFrm->NetworkTree->currentIndex().isValid())
                TreeFrm->NetworkTreeChange(TreeFrm->NetworkTree->currentIndex());
        } else if (Paramtr_Frm) {
            // Through its own close: unsent edits are asked about and a held block is released.
            const QPointer<TParamtr_Frm> w = Paramtr_Frm;
            w->close();
            // The QPointer becomes null if closing deleted the window, so it is tested before use.
            if (w && !w->shownObject()) {
                w->deleteLater();
                Paramtr_Frm = nullptr;
            }
        }
        if (TreeFrm)
            for (const QPointer<TParamtr_Frm> &w : TreeFrm->ParamtrFrmList)
                if (w)
                    w->setVisible(on);
    } catch (const std::exception &e) {
        if (!m_transport.flClosing.load())
            m_log->line(LOG_ERROR,
                        QStringLiteral("MainWin.PropertyVisible setting: ") + QString::fromLocal8Bit(e.what()));
    }
}

// The two items are checkable: the menu inverts their check before it runs these.
void TMainFrm::Menu_NavTPnlClick()
{
    ToolBar_Main->setVisible(Menu_NavTPnl->isChecked());
}

void TMainFrm::Menu_StatusPnlClick()
{
    statusBar()->setVisible(Menu_StatusPnl->isChecked());
}

// Searches only the children of the network tree's first root for the first node with the
// archive-diagram image; without a root or such a node nothing happens.
void TMainFrm::ToolBtn_ArhDiagClick()
{
    try {
        if (!TreeFrm)
            return;
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const std::vector<int> roots = tree.roots();
        if (roots.empty())
            return;
        int archive = -1;
        for (int child : tree.childrenOf(roots.front()))
            if (const NetNode *n = tree.node(child); n && n->image == IMG_ARH_DIAG) {
                archive = child;
                break;
            }
        if (archive < 0)
            return;
        // When that node is already current and its archive window exists, the window is shown,
        // restored and raised; otherwise the node is made current. Either way the network page is
        // brought up afterwards.
        if (tree.idOf(TreeFrm->NetworkTree->currentIndex()) == archive && TreeFrm->ArhivFrm) {
            TArhivFrm *w = TreeFrm->ArhivFrm;
            w->setVisible(true);
            if (w->isMinimized())
                w->showNormal();
            w->raise();
        } else {
            TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(archive));
        }
        if (TreeFrm->TreePageCntrl->currentWidget() != TreeFrm->NetworkSht)
            TreeFrm->selectNetworkPage();
    } catch (...) {
    }
}

void TMainFrm::Menu_TypesClick()
{
    try {
        ToolBtn_ObjectsClick();
    } catch (...) {
    }
}

// Nothing happens without a session or an identify window.
void TMainFrm::ToolBtn_UserClick()
{
    TIdentifyFrm *w = Session ? Session->IdentifyFrm.data() : nullptr;
    if (!w)
        return;
    // Changing the parent makes the window a top-level one that stays on top, and also hides it,
    // which is why show() is called at the end.
    w->setParent(nullptr, w->windowFlags() | Qt::WindowStaysOnTopHint);
    w->ApplyBtn->setText(msgText(MsgId::sApply));
    // The user, password and server fields are disabled and the progress bar hidden before
    // showing.
    w->SetPanelMode(0);
    w->UserEdt->setEnabled(false);
    w->PswdEdt->setEnabled(false);
    w->IpServerEdt->setEnabled(false);
    w->ProgressBar->hide();
    w->show();
    w->raise();
}

// Hints show only while flActiveHint is set. The hint goes right of the pointer by the default
// cursor picture's width plus 16; when at.x plus the text width passes the screen width it is
// pulled left to end at that width and moved one line up: at.x 1200, width 200, screen 1280 gives
// x 1080.
void TMainFrm::CriticalLblMouseMove(QWidget *item, const QPoint &at)
{
    if (!item || !shell.flActiveHint)
        return;
    const QString hint = item->toolTip();
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(hint);
    const QScreen *screen = item->screen();
    // Without a screen the width is taken as 1280.
    const int screenWidth = screen ? screen->geometry().width() : 1280;
    QPoint point;
    if (at.x() + w > screenWidth)
        point = QPoint(screenWidth - w, at.y() - metrics.height());
    else
        point = QPoint(at.x() + QCursor().pixmap().width() + 16, at.y());
    QToolTip::showText(item->mapToGlobal(point), hint, item);
}

// The bar's background: the upper half brightens and the lower half darkens from the middle line.
void TMainFrm::DrawBarGradient(QPainter &painter, const QRect &rect, QRgb colour, bool lightAbove)
{
    // Channels are read from a QRgb, red at bit 16, green at 8 and blue at 0; the dark copy starts
    // 10 lower on each channel above 10.
    const auto channel = [](QRgb c, int shift) { return int((c >> shift) & 0xFF); };
    int light[3] = {channel(colour, 16), channel(colour, 8), channel(colour, 0)};
    int dark[3] = {light[0], light[1], light[2]};
    for (int &c : dark)
        if (c > 10)
            c -= 10;
    // Lines go in pairs from the middle line outward, one above at m minus s and one below at m
    // plus s; the upper one stops once it would reach the top edge.
    int penWidth = 2;
    const int h = rect.height();
    const int m = h / 2;
    int s = 0;
    do {
        const QColor lightColour(light[0], light[1], light[2]);
        const QColor darkColour(dark[0], dark[1], dark[2]);
        if (m - s > 0) {
            painter.setPen(QPen(lightAbove ? lightColour : darkColour, penWidth));
            painter.drawLine(rect.left() - 1, rect.top() + m - s, rect.right(), rect.top() + m - s);
        }
        painter.setPen(QPen(lightAbove ? darkColour : lightColour, penWidth));
        painter.drawLine(rect.left() - 1, rect.top() + m + s, rect.right(), rect.top() + m + s);
        // Near the bottom the pen narrows to 1 so the last lines still fit. For h 20, m 10: s
        // steps through 0, 2, 4, 6, 8 and 10; at 10 only the lower line at 20 is drawn, the pen
        // drops to 1, s becomes 11 and the loop ends.
        if (h - m - s < penWidth)
            penWidth = 1;
        s += penWidth;
        // Each step brightens the light colour by 5 to at most 249, and darkens the dark one by 10
        // only while s is below half of m, so the lower half's darkening stops early.
        for (int &c : light)
            if (c < 245)
                c += 5;
        if (m / 2 > s)
            for (int &c : dark)
                if (c > 10)
                    c -= 10;
    } while (h >= m + s);
}

void TMainFrm::ToolBar_MainDblClick()
{
    // The read timer is paused for the repaint; the local Restart object starts it again on every
    // way out, an exception included.
    ReadTimer.stop();
    struct Restart
    {
        WakeTimer &timer;
        ~Restart() { timer.start(); }
    } restart{ReadTimer};
    // The scheme is flipped before repainting, so ApplyWindowColors reads the new value.
    shell.settings.OwnerDraw = !shell.settings.OwnerDraw;
    ApplyWindowColors();
    // RebindTreeNodes pauses and restarts the timer itself, so the timer is already running again
    // when the alarm query below is made.
    RebindTreeNodes();
    if (AlarmFrm)
        AlarmFrm->QueryBtnClick();
}

// Counts the nodes of both trees and logs them at error level; the network tree must have a model,
// while a type tree without one counts 0.
void TMainFrm::RebindTreeNodes()
{
    // The nodes are found through the tree's model, so restyling leaves nothing stale; the pause
    // and the log lines stay for the operator's record.
    ReadTimer.stop();
    struct Restart
    {
        WakeTimer &timer;
        ~Restart() { timer.start(); }
    } restart{ReadTimer};
    if (!TreeFrm)
        return;
    const auto count = [](QAbstractItemModel *m) {
        int n = 0;
        // The walk is a std::function so it can call itself; it adds the row count under each
        // parent and descends through column 0 only: two roots with three children each give 8.
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            const int rows = m->rowCount(parent);
            n += rows;
            for (int r = 0; r < rows; ++r)
                walk(m->index(r, 0, parent));
        };
        walk(QModelIndex());
        return n;
    };
    m_log->line(LOG_ERROR, QStringLiteral("*** The Number of updated NetworkTree's Nodes - ") +
                               QString::number(count(TreeFrm->NetworkTree->model())));
    m_log->line(LOG_ERROR, QStringLiteral("*** The Number of updated TypeTree's Nodes - ") +
                               QString::number(TreeFrm->TypeTree->model() ? count(TreeFrm->TypeTree->model()) : 0));
}

} // namespace duve
