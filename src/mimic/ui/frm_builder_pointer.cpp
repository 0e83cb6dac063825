// The live view's pointer: the hint and teal frame under the pointer, the lime frame of the chosen
// device, the status menu with its events, filters and navigation, and the fitting of the diagram
// into the window by hand or after resizing.

#include "alarms/alarmlist.h"
#include "mimic/ui/editor_place.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "transport/log.h"
#include "views/ui/wait_small.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

namespace duve {

namespace {

// Counts every kind numbered from KindRect through KindEllipse as a drawn shape, so a kind whose
// value falls between those two also counts as one.
bool pointerShapeKind(int32_t kind)
{
    return kind >= KindRect && kind <= KindEllipse;
}

// Kinds that can stand for a device when the pointer looks for the widget to frame: the shapes and
// the two image kinds. Labels and lines never do.
bool pointerRepresents(int32_t kind)
{
    return pointerShapeKind(kind) || kind == KindEquipImage || kind == KindFileImage;
}

// An expired weak pointer never matches, so a device that is already gone is never taken for b.
bool pointerSame(const std::weak_ptr<EquipObject> &a, const EquipObject *b)
{
    const EquipObjectPtr e = a.lock();
    return e && e.get() == b;
}

// Scrolls one way so that the span [pos, pos + size) is seen, with 40 pixels to spare.
void pointerScroll(QScrollBar *bar, int pos, int size, int view)
{
    if (!bar)
        return;
    int p = bar->value();
    // For example, with value 100, view 300, pos 350 and size 50: 350+50+40 = 440 exceeds 400, so
    // p becomes 440-300 = 140 and the span shows with 40 pixels below it. A span as tall as the
    // view or taller is aligned to its start instead. A negative p is clamped by QScrollBar to its
    // minimum.
    if (pos + size + 40 > p + view)
        p = size < view ? pos + size + 40 - view : pos - 40;
    else if (pos < p)
        p = pos - 40;
    bar->setValue(p);
}

} // namespace

// Returns the control of the first entry in list order that has the device at either end (equPT_1
// or equPT_2), has a control, and is of a representing kind. A label or line tied to the device is
// passed over for the shape or image.
QWidget *TSttnBuilderFrm::representingControl(const EquipObject *device)
{
    if (!device)
        return nullptr;
    for (EQUIP_CONTROL &o : ControlListPT)
        if ((pointerSame(o.equPT_1, device) || pointerSame(o.equPT_2, device)) && o.ObjControl &&
            pointerRepresents(o.Type))
            return qobject_cast<QWidget *>(o.ObjControl.data());
    return nullptr;
}

// Puts the four bars outside r, each a pixels thick, in the order left, top, right, bottom. For
// example, r = (10,20,30,40) with a = 5 gives left (5,15,5,50), top (5,15,40,5), right
// (40,15,5,50) and bottom (5,60,40,5). The bars are raised so they lie above the diagram's
// controls.
void TSttnBuilderFrm::placeFrame(QWidget *const bars[4], const QRect &r, int a)
{
    const int L = r.x(), T = r.y(), W = r.width(), H = r.height();
    bars[0]->setGeometry(L - a, T - a, a, H + 2 * a);
    bars[1]->setGeometry(L - a, T - a, W + 2 * a, a);
    bars[2]->setGeometry(L + W, T - a, a, H + 2 * a);
    bars[3]->setGeometry(L - a, T + H, W + 2 * a, a);
    for (int i = 0; i < 4; ++i) {
        bars[i]->raise();
        bars[i]->show();
    }
}

void TSttnBuilderFrm::HighlightEquipment(const EquipObject *object)
{
    // The key is kept even when no control is found below, and a null object clears it.
    highlighted =
        object ? QStringLiteral("%1/%2/%3").arg(object->Station).arg(object->TypeEQ).arg(object->Number) : QString();
    try {
        QWidget *control = representingControl(object);
        if (!control)
            return;
        const QRect r = control->geometry();
        QWidget *const sel[4] = {selLeft, selTop, selRight, selBottom};
        placeFrame(sel, r, 5);
        Timer.start();
        BlinkControl = control;
        // The control's geometry is relative to its parent, so its origin is mapped into the
        // scrolled content widget to get the offsets the scroll bars use.
        const QPoint at = control->mapTo(ScrollBox->widget(), QPoint(0, 0));
        pointerScroll(ScrollBox->verticalScrollBar(), at.y(), r.height(), ScrollBox->viewport()->height());
        pointerScroll(ScrollBox->horizontalScrollBar(), at.x(), r.width(), ScrollBox->viewport()->width());
    } catch (...) {
    }
}

// Blinks the lime frame by swapping its thickness between 5 and 4 on each tick. Once the ticks
// passed exceed 3000 ms (with a 250 ms interval, on the 13th tick), the timer stops. The frame is
// still placed on that last tick, so it may stay at either thickness.
void TSttnBuilderFrm::TimerTimer()
{
    ++BlinkTicks;
    if (BlinkTicks * Timer.interval() > 3000) {
        BlinkTicks = 0;
        Timer.stop();
    }
    if (!BlinkControl)
        return;
    // The left bar's width equals the thickness last used, so it tells which thickness comes next.
    const int a = selLeft->width() == 5 ? 4 : 5;
    QWidget *const sel[4] = {selLeft, selTop, selRight, selBottom};
    placeFrame(sel, BlinkControl->geometry(), a);
}

void TSttnBuilderFrm::ClientPnlMouseMove(QWidget *sender, const QPoint &globalPos)
{
    if (!flLiveMode)
        return;
    QWidget *const tryBars[4] = {tryLeft, tryTop, tryRight, tryBottom};
    // Moving over the bare panel, or over an empty diagram, removes the hover frame and forgets
    // the hovered control.
    if (sender == ClientPnl || ControlListPT.empty()) {
        for (QWidget *bar : tryBars)
            bar->hide();
        HoverControl = nullptr;
        return;
    }
    EQUIP_CONTROL *o = objectOf(sender);
    if (!o)
        return;
    const EquipObjectPtr e = o->equPT_1.lock();
    if (!e) {
        for (QWidget *bar : tryBars)
            bar->hide();
        HoverControl = nullptr;
        return;
    }
    // With no hook, hints are shown.
    const bool activeHint = m_state && m_state->live.activeHint ? m_state->live.activeHint() : true;
    // A hint is given only for an entry with no parameter, or for an active label.
    if (activeHint && (o->prmPT_1.expired() || (o->Type == KindLabel && o->Active))) {
        QString hint = e->Name;
        if (m_state && m_state->settings && m_state->settings->ShowNumbers)
            hint += QStringLiteral(" #") + QString::number(e->Number);
        sender->setToolTip(hint);
        QToolTip::showText(globalPos, hint, sender);
    }
    QWidget *control = representingControl(e.get());
    // The frame is placed only when the pointer reaches a new control, so moves inside one control
    // do not reposition it. The chosen, blinking control never gets the teal frame over its lime
    // one.
    if (control && control != HoverControl && control != BlinkControl) {
        placeFrame(tryBars, control->geometry(), 2);
        HoverControl = control;
    }
}

// A left click chooses the device in the tree and frames it in lime. A right click prepares and
// opens the status menu for the device, or for the panel itself.
void TSttnBuilderFrm::LiveMouseDown(QWidget *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                    const QPoint &globalPos)
{
    if (!flLiveMode || !m_state)
        return;
    const MimicLiveHooks &h = m_state->live;
    QWidget *const selBars[4] = {selLeft, selTop, selRight, selBottom};
    const auto hideLime = [&] {
        for (QWidget *bar : selBars)
            bar->hide();
    };
    const bool onPanel = sender == ClientPnl || sender == Panel_Left || sender == Panel_Top;
    EQUIP_CONTROL *o = onPanel ? nullptr : objectOf(sender);
    if (button == Qt::LeftButton) {
        // Ctrl would start the editor's selection rectangle: the live view has none.
        if (shift & Qt::ControlModifier)
            return;
        // A click on the bare panel drops the choice and its frame.
        if (sender == ClientPnl) {
            BlinkControl = nullptr;
            Timer.stop();
            hideLime();
            return;
        }
        if (!o)
            return;
        const EquipObjectPtr e = o->equPT_1.lock();
        // Only devices with a node in the tree can be chosen; anything else just loses the old
        // frame.
        if (!e || !h.hasTreeNode || !h.hasTreeNode(*e)) {
            Timer.stop();
            hideLime();
            return;
        }
        BlinkControl = sender;
        Timer.stop();
        hideLime();
        // A second click on the already selected device brings its open client window forward, or
        // calls treeChange when it has none. Otherwise the tree selection moves to it.
        if (h.treeSelected && h.treeSelected(*e)) {
            if (auto *frm = qobject_cast<QWidget *>(e->clientFrm.data())) {
                if (frm->isMinimized())
                    frm->showNormal();
                frm->raise();
                frm->activateWindow();
            } else if (h.treeChange) {
                h.treeChange();
            }
        } else if (h.selectInTree) {
            h.selectInTree(*e);
        }
        // The frame goes on the representing control, which can differ from the widget clicked
        // (for example the shape for a clicked label).
        if (QWidget *control = representingControl(e.get())) {
            placeFrame(selBars, control->geometry(), 5);
            BlinkControl = control;
            Timer.start();
        } else {
            BlinkControl = nullptr;
        }
        return;
    }
    if (button != Qt::RightButton)
        return;
    // Kept in ClientPnl coordinates for the menu's later actions.
    PopupPoint = ClientPnl->mapFromGlobal(globalPos);
    // Editing is offered only with a transport whose UserRole is nonzero and with the builder
    // button shown.
    const bool mayEdit = m_state->transport && m_state->transport->UserRole.load() != 0 && h.builderButtonVisible &&
                         h.builderButtonVisible();
    // On a panel there is no device, so the alarm submenu is hidden and the filter actions find no
    // picked control.
    if (onPanel) {
        AlarmMenu->menuAction()->setVisible(false);
        PickedControl = nullptr;
    } else {
        if (!o)
            return;
        const EquipObjectPtr e = o->equPT_1.lock();
        if (e && h.hasTreeNode && h.hasTreeNode(*e)) {
            // The menu acts on this object, wherever the tree's selection moves the lime frame.
            PickedControl = sender;
            if (h.selectInTree)
                h.selectInTree(*e);
            AlarmMenu->menuAction()->setVisible(true);
            AlarmMenuUpdate();
        }
    }
    // The chart item is reset on every popup. It is enabled only for a positive tree index, which
    // it carries in "Tag" to TmiChartsClick.
    TmiCharts->setEnabled(false);
    TmiCharts->setProperty("Tag", 0);
    if (o) {
        if (const EquipObjectPtr e = o->equPT_1.lock(); e && h.chartNodeIndex) {
            const int index = h.chartNodeIndex(*e);
            if (index > 0) {
                TmiCharts->setEnabled(true);
                TmiCharts->setProperty("Tag", index);
            }
        }
    }
    MN_SttnBuilder->setVisible(mayEdit);
    if (popupMenu)
        popupMenu(EquipStatusMenu, globalPos);
}

// Rebuilds the alarm submenu for the picked control's device. The first three actions are fixed
// and kept; all later ones are deleted before any early return, so an alarm list never outlives
// its device.
void TSttnBuilderFrm::AlarmMenuUpdate()
{
    try {
        const QList<QAction *> items = AlarmMenu->actions();
        for (int i = 3; i < items.size(); ++i) {
            AlarmMenu->removeAction(items[i]);
            delete items[i];
        }
        if (!PickedControl || ControlListPT.empty() || !m_state || !m_state->alarms)
            return;
        EQUIP_CONTROL *o = objectOf(PickedControl);
        const EquipObjectPtr e = o ? o->equPT_1.lock() : nullptr;
        if (!e)
            return;
        for (const ALARM_DATA &alarm : *m_state->alarms) {
            // An alarm belongs to the device when station, equipment type and number all match.
            if (alarm.Alarm.numzs != e->Station || alarm.Alarm.typeeq != e->TypeEQ || alarm.Alarm.numeq != e->Number)
                continue;
            QString time;
            if (m_state->live.makeTimeText)
                m_state->live.makeTimeText(alarm.Alarm.b_utime, time);
            const TypeAlarm *event = alarm.eventPT();
            QString caption = time + QLatin1Char(' ') + (event ? event->name : QStringLiteral("Событие не определено"));
            // A positive end time marks an alarm that has ended, and the caption gets the prefix.
            if (alarm.e_utime > 0)
                caption = QStringLiteral("*СНЯТО* ") + caption;
            QAction *item = AlarmMenu->addAction(caption);
            item->setEnabled(true);
            const bool ticket = alarm.Flags != 0;
            item->setCheckable(ticket);
            item->setChecked(ticket);
            // An alarm with nonzero Flags is checked and uses its seta image directly; any other
            // goes through newAlarmImage first.
            const int image = ticket ? alarm.Alarm.seta : newAlarmImage(alarm.Alarm.seta);
            if (m_state->live.alarmImage)
                item->setIcon(QIcon(QPixmap::fromImage(m_state->live.alarmImage(image))));
            item->setProperty("Tag", alarm.Alarm.type);
        }
    } catch (...) {
        if (m_state && !closing())
            m_state->logLine(LOG_TMI, QStringLiteral("TSttnBuilderFrm::AlarmMenuUpdate Error..."));
    }
}

void TSttnBuilderFrm::AlrmFiltrMenuClick(QAction *sender)
{
    try {
        if (!PickedControl || ControlListPT.empty() || !m_state || !m_state->live.filterAlarms)
            return;
        EQUIP_CONTROL *o = objectOf(PickedControl);
        const EquipObjectPtr e = o ? o->equPT_1.lock() : nullptr;
        if (!e)
            return;
        // The station item passes -1 for type and number; every other sender filters to the device
        // itself.
        if (sender == AlrmFiltrZsMenu)
            m_state->live.filterAlarms(e->Station, -1, -1);
        else
            m_state->live.filterAlarms(e->Station, e->TypeEQ, e->Number);
    } catch (const std::exception &ex) {
        if (!closing())
            m_state->logLine(LOG_TMI, QStringLiteral("TSttnBuilderFrm::AlrmFiltrMenuClick Error: ") +
                                          QString::fromLocal8Bit(ex.what()));
    }
}

void TSttnBuilderFrm::UpdateNamesClick(bool fromMenu)
{
    // A running save still needs the objects, and a load beside its upload would fetch the old
    // copy: the refresh is dropped as any load asked for meanwhile.
    if (FormSavePT)
        return;
    try {
        // Unsaved edits are asked for while their objects are still there: saved, they are
        // uploaded and the refresh runs once the server took them; "Отменить" keeps them here.
        if (const EquipObjectPtr s = sttnPT.lock();
            !settleChanges(PendingLoad{s ? s->Number : 0, QString(), true, fromMenu}, MB_YESNOCANCEL))
            return;
        // When the program setting MnemonicScale is on, the automatic item is unchecked before the
        // reload.
        if (m_state && m_state->settings && m_state->settings->MainWin.MnemonicScale)
            Scale_Automatic->setChecked(false);
        // An unfinished load is retired first, so its results cannot mix with those of the new
        // load.
        if (FormLoadPT)
            DiagramWorker::retire(std::move(FormLoadPT));
        flFileBusy = false;
        flRebuild = true;
        DeleteControls();
        // The side and top rulers shrink to 5 pixels and the bounds are zeroed; the new load sets
        // them again.
        Panel_Left->resize(5, Panel_Left->height());
        Panel_Top->resize(Panel_Top->width(), 5);
        BoundLeft = BoundTop = BoundRight = BoundBottom = 0;
        if (const EquipObjectPtr s = sttnPT.lock(); s && m_state) {
            // From the menu an empty file name is passed; otherwise the station's diagram file in
            // the equipment folder is used.
            const QString file =
                fromMenu ? QString() : QDir(m_state->equipmentFolder()).filePath(diagramFileName(s->Number));
            StartLoad(file);
        }
    } catch (const std::exception &ex) {
        if (m_state && !closing())
            m_state->logLine(LOG_TMI, QStringLiteral("TSttnBuilderFrm::UpdateNamesClick Error: ") +
                                          QString::fromLocal8Bit(ex.what()));
    }
    // Cleared also after a failure, or the window would never update again.
    flRebuild = false;
    relayout();
}

// Opens the shared editor window on this view's station. The window is made once and stored in
// m_state. It is detached to a top-level window kept on top, restored and raised, and then shown
// the station by number. Failures are swallowed.
void TSttnBuilderFrm::MN_SttnBuilderClick()
{
    try {
        const EquipObjectPtr s = sttnPT.lock();
        if (!s || !m_state)
            return;
        auto *editor = dynamic_cast<TSttnBuilderFrm *>(m_state->SttnBuilderFrm.data());
        if (!editor) {
            editor = new TSttnBuilderFrm(m_state);
            m_state->SttnBuilderFrm = editor;
            placeNewEditor(editor);
        }
        if (editor->parentWidget())
            editor->setParent(nullptr, Qt::Window);
        editor->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        editor->show();
        if (editor->isMinimized())
            editor->showNormal();
        editor->raise();
        if (editor->CanUpdateStatus())
            editor->TBtn_TestClick();
        editor->ShowStation(nullptr, s->Number);
    } catch (...) {
    }
}

void TSttnBuilderFrm::N23Click()
{
    if (m_state && m_state->live.selectTreeRoot)
        m_state->live.selectTreeRoot();
}

void TSttnBuilderFrm::TmiChartsClick()
{
    // Reads the tree index stored by LiveMouseDown; zero means no chart.
    const int index = TmiCharts->property("Tag").toInt();
    if (index > 0 && m_state && m_state->live.selectTreeIndex)
        m_state->live.selectTreeIndex(index);
}

void TSttnBuilderFrm::N14Click()
{
    try {
        // Copies a picture of the whole form, not only the diagram, to the clipboard.
        QApplication::clipboard()->setPixmap(grab());
    } catch (...) {
    }
}

// Scales one control's rectangle by k, truncating each coordinate. For example, a horizontal line
// at (100,50,200,1) with k = 0.5 becomes (50,25,100,0), and then gets height 1 so it stays
// visible. Image labels stretch their picture to the new size. Text kinds scale their font, in
// points or pixels, never below 1.
void TSttnBuilderFrm::fitControl(const EQUIP_CONTROL &o, QWidget *w, double k)
{
    const QRect r = w->geometry();
    if (auto *label = qobject_cast<TDiagramLabel *>(w); label && isImageKind(o.Type))
        label->setScaledContents(true);
    QRect scaled(int(r.x() * k), int(r.y() * k), int(r.width() * k), int(r.height() * k));
    if (o.Type == KindVertLine || o.Type == KindHorizLine) {
        scaled.setWidth(std::max(1, scaled.width()));
        scaled.setHeight(std::max(1, scaled.height()));
    }
    w->setGeometry(scaled);
    if (isTextKind(o.Type)) {
        QFont f = w->font();
        if (f.pointSizeF() > 0)
            f.setPointSizeF(std::max(1.0, f.pointSizeF() * k));
        else if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, int(f.pixelSize() * k)));
        w->setFont(f);
    }
}

void TSttnBuilderFrm::ScaleClick()
{
    // A value above 1 means a fit is running (it is set to 4 below), so fits started by its own
    // resizes return at once.
    if (ScaleTag > 1)
        return;
    // The objects a load makes come at their natural size: a fit asked for meanwhile (a resize, a
    // scaling choice) would leave them apart from those made before it. It runs when the load
    // ends, unless the load's own fit has done it.
    if (FormLoadPT && !m_loadSizing) {
        m_fitAfterLoad = true;
        return;
    }
    m_fitAfterLoad = false;
    ScaleTag = 4;
    try {
        // The handles would stay where the objects were shown before the fit.
        if (SelectedListPT && !SelectedListPT->empty())
            SelectControl(nullptr, 0, true);
        const int hRange = m_hRange;
        const int vRange = m_vRange;
        if (!ControlListPT.empty() && hRange > 0 && vRange > 0) {
            const QSize client = ScrollBox->viewport()->size();
            const double kx = double(client.width()) / hRange;
            const double ky = double(client.height()) / vRange;
            // The smaller factor fits the whole diagram and keeps its proportions. For example, a
            // viewport of 800x600 and ranges of 1600x900 give kx 0.5 and ky 0.667, so k = 0.5.
            const double k = kx >= ky ? ky : kx;
            for (EQUIP_CONTROL &o : ControlListPT)
                if (auto *w = qobject_cast<QWidget *>(o.ObjControl.data()))
                    fitControl(o, w, k);
            // Running product of every fit, so the scale shown stays relative to the natural size.
            m_shownScale *= k;
            BoundRight = BoundBottom = 0;
            for (EQUIP_CONTROL &o : ControlListPT) {
                auto *w = qobject_cast<QWidget *>(o.ObjControl.data());
                if (!w)
                    continue;
                const QRect r = w->geometry();
                BoundRight = std::max(BoundRight, r.x() + r.width());
                BoundBottom = std::max(BoundBottom, r.y() + r.height());
                // A zero BoundLeft or BoundTop is taken as not yet set.
                if (BoundLeft == 0 || r.x() < BoundLeft)
                    BoundLeft = r.x();
                if (BoundTop == 0 || r.y() < BoundTop)
                    BoundTop = r.y();
            }
            // A range that equalled the placed range before the fit stays tied to it afterwards;
            // any other is marked -1.
            const bool widthPlaced = hRange == m_placedRanges.width();
            const bool heightPlaced = vRange == m_placedRanges.height();
            // The binding side takes the viewport size exactly and the other side is scaled. In
            // the 800x600 example, the ranges become 800 and int(900*0.5) = 450.
            if (kx >= ky) {
                m_vRange = client.height();
                m_hRange = int(hRange * ky);
            } else {
                m_hRange = client.width();
                m_vRange = int(vRange * kx);
            }
            m_placedRanges = QSize(widthPlaced ? m_hRange : -1, heightPlaced ? m_vRange : -1);
            CenterDiagram();
        }
    } catch (...) {
    }
    // Reset even after an exception, or every later fit would be refused.
    ScaleTag = 1;
}

void TSttnBuilderFrm::Scale_ManualClick()
{
    // Chosen already: fit once more.
    if (m_manualChosen) {
        Scale_Manual->setChecked(true);
        ScaleClick();
        return;
    }
    // Unsaved edits are asked for first: "Отменить" leaves the choice, the setting and the
    // diagram as they were. The choice is made when the diagram goes back to its natural size, now
    // or once the save the operator chose has been kept by the server; a save not kept leaves
    // everything as it was.
    Scale_Manual->setChecked(false);
    if (FormSavePT)
        return;
    const EquipObjectPtr s = sttnPT.lock();
    const PendingLoad reload{s ? s->Number : 0, QString(), true, false, true};
    if (!settleChanges(reload, MB_YESNOCANCEL))
        return;
    chooseManualScaling();
    // Reloads the diagram at its natural size, with no fit, since the manual choice is now set.
    UpdateNamesClick(false);
}

void TSttnBuilderFrm::chooseManualScaling()
{
    // The diagram goes back to its natural size: a fit still waiting for a load or for the window
    // to keep its size is not wanted.
    m_fitAfterLoad = false;
    // Clearing the ticks as well keeps a later resize from counting from an old value.
    TimerResize.stop();
    ResizeTicks = 0;
    m_manualChosen = true;
    Scale_Manual->setChecked(true);
    Scale_Automatic->setChecked(false);
    // Stores the choice in the program setting.
    if (m_state && m_state->setMnemonicScale)
        m_state->setMnemonicScale(false);
}

void TSttnBuilderFrm::Scale_AutomaticClick()
{
    m_manualChosen = false;
    Scale_Manual->setChecked(false);
    Scale_Automatic->setChecked(true);
    if (m_state && m_state->setMnemonicScale)
        m_state->setMnemonicScale(true);
    ScaleClick();
}

// Debounces fits after resizing. Each resize restarts the tick count, and the timer keeps running,
// so TimerResizeTimer fits only on the third tick after the last resize.
void TSttnBuilderFrm::liveResized()
{
    if (flLiveMode && !ControlListPT.empty() && Scale_Automatic && Scale_Automatic->isChecked()) {
        ResizeTicks = 0;
        if (!TimerResize.isActive())
            TimerResize.start();
    }
}

bool TSttnBuilderFrm::scrollByWheel(const QPoint &globalPos, int step)
{
    const QWidget *view = ScrollBox->viewport();
    const QPoint at = view->mapFromGlobal(globalPos);
    // Only a pointer strictly inside the viewport, off its one-pixel edge, scrolls the view.
    // Otherwise false lets the caller handle the wheel.
    if (at.x() <= 0 || at.y() <= 0 || at.x() >= view->width() - 1 || at.y() >= view->height() - 1)
        return false;
    QScrollBar *bar = ScrollBox->verticalScrollBar();
    // The step's sign and size come from the caller; QScrollBar clamps the result to its range.
    bar->setValue(bar->value() + step);
    return true;
}

void TSttnBuilderFrm::liveSized()
{
    if (!flLiveMode)
        return;
    const bool automatic = m_state && m_state->settings && m_state->settings->MainWin.MnemonicScale;
    // The program setting overrides this window's manual choice.
    if (automatic) {
        m_manualChosen = false;
        Scale_Manual->setChecked(false);
        Scale_Automatic->setChecked(true);
    }
    // One fit, for the window's own choice or the program's setting.
    if ((Scale_Automatic->isChecked() && !isSharedEditor()) || automatic)
        ScaleClick();
}

void TSttnBuilderFrm::TimerResizeTimer()
{
    // Ticks one and two only wait, and the third fits.
    if (++ResizeTicks <= 2)
        return;
    TimerResize.stop();
    ResizeTicks = 0;
    ScaleClick();
}

} // namespace duve
