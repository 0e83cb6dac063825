// A chart window's strips as the operator handles them: selection by a right click or the mark
// button, reordering by dragging with Alt, stretching by a double click, and the strip menu's
// marks, reloads, parameter window and alarm commands.

#include "main/settings.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_tools.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace duve {

namespace {

// Name of the dynamic property under which each mark button keeps its glyph name; markGlyph reads
// it back, so the mark is not taken from the button's visible text.
const char *const kGlyph = "glyph";
// Glyph names for the three marks: setMark maps mark 1 to kToPrint, mark 2 to kToSave and any
// other value to kToNull.
const QString kToPrint = QStringLiteral("TO_PRINT");
const QString kToSave = QStringLiteral("TO_SAVE");
const QString kToNull = QStringLiteral("TO_NULL");
// MIME type of a strip drag; its payload is the dragged chart's address written as decimal text,
// which stripEvent matches against chartList on the receiving side.
const QString kStripMime = QStringLiteral("application/x-duve-strip");

// The mark button shows its mark: a letter stands in for the glyph.
void setGlyph(QToolButton *button, const QString &glyph)
{
    // Entries keep their mark button in a QPointer, so a destroyed button arrives here as null and
    // is ignored.
    if (!button)
        return;
    button->setProperty(kGlyph, glyph);
    // Only kToPrint and kToSave get a letter; kToNull and any other name show the drop-down arrow.
    button->setText(glyph == kToPrint  ? QStringLiteral("П")
                    : glyph == kToSave ? QStringLiteral("С")
                                       : QStringLiteral("▾"));
}

// Selection is shown on the chart's parent frame: raised with a 2-pixel line when selected, sunken
// with a 1-pixel line otherwise; a chart whose parent is not a QFrame shows nothing.
void setBevel(TDiagChart *chart, bool raised)
{
    if (!chart)
        return;
    if (auto *panel = qobject_cast<QFrame *>(chart->parentWidget())) {
        panel->setFrameStyle(QFrame::Panel | (raised ? QFrame::Raised : QFrame::Sunken));
        panel->setLineWidth(raised ? 2 : 1);
    }
}

// Looks up a menu item by object name among all descendants of the menu, submenus included;
// returns null when no descendant has that name.
QAction *action(const QMenu *menu, const char *name)
{
    return menu->findChild<QAction *>(QLatin1String(name));
}

} // namespace

// Empty for a null button or a button that setGlyph never touched.
QString TDiagnosticFrm::markGlyph(const QToolButton *button)
{
    return button ? button->property(kGlyph).toString() : QString();
}

// Linear scan of chartList by chart pointer. The pointer returned points into chartList and stays
// valid only until the list is rebuilt, as ChartDragDrop does.
EQ_ARHIV *TDiagnosticFrm::entryOf(const QObject *chart)
{
    if (!chart)
        return nullptr;
    for (EQ_ARHIV &e : chartList)
        if (e.cntrl.Graphics.data() == chart)
            return &e;
    return nullptr;
}

// Null when nothing is selected, when the selected chart has been destroyed, or when it is no
// longer in chartList.
EQ_ARHIV *TDiagnosticFrm::currentEntry()
{
    return currentChart ? entryOf(currentChart.data()) : nullptr;
}

// The old strip's bevel is lowered before currentChart changes, so at most one strip is raised at
// a time. The move buttons are left to the caller.
void TDiagnosticFrm::selectEntry(EQ_ARHIV &entry)
{
    setBevel(currentChart, false);
    currentChart = entry.cntrl.Graphics;
    setBevel(currentChart, true);
}

// Unlike selectEntry, this also disables the toolbar's move buttons.
void TDiagnosticFrm::unselectEntry()
{
    setBevel(currentChart, false);
    currentChart = nullptr;
    if (host->strip.moveButtons)
        host->strip.moveButtons(false);
}

// ---- mouse ----

void TDiagnosticFrm::ChartMouseDown(TDiagChart *chart, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                    QPoint pos)
{
    // An Alt+left press only arms a drag and records where it began; stripEvent starts the drag
    // once the mouse has moved far enough. Returning here keeps the press from also changing the
    // selection.
    if (button == Qt::LeftButton && (modifiers & Qt::AltModifier) && dragEnabled) {
        m_pressAt = pos;
        m_dragArmed = true;
        return;
    }
    // Only right clicks change the selection; other buttons do nothing here.
    if (button != Qt::RightButton)
        return;
    EQ_ARHIV *e = entryOf(chart);
    if (!e)
        return;
    if (currentChart == chart) {
        // A right click on the selected strip takes the selection off.
        unselectEntry();
        return;
    }
    selectEntry(*e);
    if (host->strip.moveButtons)
        host->strip.moveButtons(true);
}

// A drop is allowed only between two different strips of this window that have the same linkId, so
// a strip can never be moved out of its own group.
bool TDiagnosticFrm::ChartDragOver(TDiagChart *target, TDiagChart *source) const
{
    if (!target || !source || target == source)
        return false;
    // Const lookup of its own, because entryOf is not a const member.
    const auto find = [this](const TDiagChart *c) -> const EQ_ARHIV * {
        for (const EQ_ARHIV &e : chartList)
            if (e.cntrl.Graphics.data() == c)
                return &e;
        return nullptr;
    };
    const EQ_ARHIV *t = find(target);
    const EQ_ARHIV *s = find(source);
    return t && s && t->linkId == s->linkId;
}

void TDiagnosticFrm::ChartDragDrop(TDiagChart *target, TDiagChart *source)
{
    try {
        if (!dragEnabled || !ChartDragOver(target, source))
            return;
        // Keys are gathered in list order; dragged and onto are the list indices of the source and
        // target strips.
        std::vector<int32_t> keys;
        std::size_t dragged = 0, onto = 0;
        for (std::size_t i = 0; i < chartList.size(); ++i) {
            keys.push_back(chartList[i].sortKey);
            if (chartList[i].cntrl.Graphics.data() == source)
                dragged = i;
            if (chartList[i].cntrl.Graphics.data() == target)
                onto = i;
        }
        // Decides only the scrolling done below. Example: with keys 0, 10, 20, dragging index 0
        // onto index 2 gives 0 <= 20, so the strip counts as moved down.
        const bool movedDown = keys[dragged] <= keys[onto];
        // dropStripOrder returns a permutation of list indices; chartList is rebuilt by moving
        // entries in that order, which invalidates any EQ_ARHIV pointer taken before.
        const std::vector<std::size_t> order = dropStripOrder(keys, dragged, onto);
        EquipArhivList sorted;
        sorted.reserve(chartList.size());
        for (std::size_t i : order)
            sorted.push_back(std::move(chartList[i]));
        chartList = std::move(sorted);
        // Keys are renumbered from 0 in steps of 10 and copied into each live object's OrderIndex;
        // four strips become 0, 10, 20, 30 whatever their keys were before.
        int32_t key = 0;
        for (EQ_ARHIV &e : chartList) {
            e.sortKey = key;
            if (const EquipObjectPtr o = e.object.lock())
                o->OrderIndex = key;
            key += 10;
        }
        // Panels are placed again in the new list order.
        layoutStrips();
        // The order is stored only for a window that has no link window and is not embedded.
        if (linkWindow.isNull() && !embedded())
            SaveChartOrder();
        // The dragged strip is scrolled into view.
        if (source->parentWidget() && scroll) {
            QScrollBar *bar = scroll->verticalScrollBar();
            // Viewport y of the dragged strip's bottom edge when it moved down, or of its top edge
            // otherwise.
            const int y = source->mapTo(scroll->viewport(), QPoint(1, movedDown ? source->height() : 1)).y();
            const int h = source->height();
            // Strip above the view: scroll up by the overshoot, plus the strip's height when it
            // moved down, so its top shows. Example: y = -30, h = 100, moved down: the bar value
            // drops by 130.
            if (y < 0)
                bar->setValue(bar->value() + y - (movedDown ? h : 0));
            else if (scroll->viewport()->height() < y)
                bar->setValue(bar->value() + y - scroll->viewport()->height());
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::ChartDragDrop Error: ") + QString::fromUtf8(e.what()));
    }
}

void TDiagnosticFrm::SaveChartOrder()
{
    const MainSettings *s = host->settings;
    if (!s)
        return;
    std::vector<ChartOrderEntry> entries;
    // Holds the types' shared pointers while the entries exist, because each ChartOrderEntry
    // stores only the raw t.get().
    std::vector<ObjectTypePtr> keep;
    for (const EQ_ARHIV &e : chartList) {
        const EquipObjectPtr o = e.object.lock();
        const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
        // Strips whose device or device type no longer exists are left out of the saved order.
        if (!o || !t)
            continue;
        keep.push_back(t);
        entries.push_back(ChartOrderEntry{o->Station, t.get(), o->Number, e.sortKey});
    }
    // A failed save is only logged, with the registry root it was meant for.
    if (!saveChartOrder(s->MainWin.RegistryRoot, entries))
        logError(QStringLiteral("TDiagnosticFrm::SaveChartOrder Error: ") + s->MainWin.RegistryRoot);
}

void TDiagnosticFrm::startStripDrag(TDiagChart *chart)
{
    // Disarmed first, so the moves that follow cannot start a second drag.
    m_dragArmed = false;
    // The drag is parented to the chart, and exec runs its own event loop until the drop or the
    // cancel. The drag image is a snapshot of the strip scaled to a quarter of its width, but
    // never narrower than 40 pixels.
    auto *drag = new QDrag(chart);
    auto *data = new QMimeData;
    data->setData(kStripMime, QByteArray::number(quintptr(chart)));
    drag->setMimeData(data);
    drag->setPixmap(chart->grab().scaledToWidth(std::max(40, chart->width() / 4)));
    drag->exec(Qt::MoveAction);
}

// Event filter for one strip; returning true consumes the event before the chart sees it.
bool TDiagnosticFrm::stripEvent(TDiagChart *chart, QEvent *event)
{
    // The chart dragged, looked up among this window's charts: the drop carries no pointer that
    // is trusted as it stands.
    const auto sourceOf = [this](const QMimeData *data) -> TDiagChart * {
        if (!data || !data->hasFormat(kStripMime))
            return nullptr;
        // Data that does not parse gives 0, which matches no chart, so such a drop is refused.
        const quintptr id = data->data(kStripMime).toULongLong();
        for (const EQ_ARHIV &e : chartList)
            if (quintptr(e.cntrl.Graphics.data()) == id)
                return e.cntrl.Graphics.data();
        return nullptr;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        ChartMouseDown(chart, m->button(), m->modifiers(), m->position().toPoint());
        // The press is consumed only when it armed a drag; otherwise the chart still handles it.
        return m_dragArmed;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m_dragArmed && (m->buttons() & Qt::LeftButton) &&
            (m->position().toPoint() - m_pressAt).manhattanLength() >= 5) {
            startStripDrag(chart);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Releasing the button always disarms, so a later move without Alt cannot start a drag.
        m_dragArmed = false;
        return false;
    case QEvent::MouseButtonDblClick:
        ChartDblClick(chart);
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *d = static_cast<QDragMoveEvent *>(event);
        // A drag from another window or application has no source among these charts, so
        // ChartDragOver refuses it. Enter and move events are consumed either way.
        if (ChartDragOver(chart, sourceOf(d->mimeData())))
            d->acceptProposedAction();
        else
            d->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *d = static_cast<QDropEvent *>(event);
        if (TDiagChart *source = sourceOf(d->mimeData())) {
            d->acceptProposedAction();
            // After the drag's own loop has ended.
            QMetaObject::invokeMethod(
                this,
                [this, target = QPointer<TDiagChart>(chart), s = QPointer<TDiagChart>(source)] {
                    if (target && s)
                        ChartDragDrop(target, s);
                },
                Qt::QueuedConnection);
        }
        return true;
    }
    default:
        return false;
    }
}

// A double click toggles the strip between the toolbar's maximum size and the size shown before
// it.
void TDiagnosticFrm::ChartDblClick(TDiagChart *chart)
{
    DiagTools *tools = host->tools;
    if (!tools || !tools->SizeTB || !scroll) {
        logError(QStringLiteral("TDiagnosticFrm::ChartDblClick Error: no chart toolbar"));
        return;
    }
    // The strip height is the toolbar's: the toolbar turns to this window first, so that its
    // size command acts here and its button shows what the strips are.
    if (tools->activeChart() != this)
        ShowDiagnosticTools();
    QScrollBar *bar = scroll->verticalScrollBar();
    // The size item whose choice the toolbar's size button currently shows.
    QAction *shown = DiagTools::menuItem(tools->SizeTB);
    // Unless the strips are already stretched, the size item, the scroll position and the chart
    // are saved so that the next double click can go back to them.
    if (shown != tools->SizeMax) {
        m_savedSizeItem = shown;
        m_savedScroll = bar->value();
        zoomedChart = chart;
    }
    const EQ_ARHIV *e = entryOf(chart);
    // The state saved above is kept even when the window has no dragEnabled or the chart is not
    // one of its own; only the resizing is skipped.
    if (!dragEnabled || !e)
        return;
    // The strip's y within the strips widget; for grouped entries (linkId non-zero) the y of the
    // group's container is added.
    const auto stripTop = [e] {
        int p = e->cntrl.panel ? e->cntrl.panel->y() : 0;
        if (e->cntrl.panel && e->cntrl.panel->parentWidget() && e->linkId != 0)
            p += e->cntrl.panel->parentWidget()->y();
        return p;
    };
    // The stretched state is recognised when SizeMax is the shown item and the client height
    // equals config.Height.
    if (shown == tools->SizeMax && clientHeight() == config.Height) {
        // Stretched: back to the height and place before.
        if (m_savedSizeItem)
            tools->SizeMinClick(m_savedSizeItem);
        m_savedSizeItem = nullptr;
        strips->adjustSize();
        // The same chart goes back to the saved scroll position; another chart is scrolled to by
        // adding its top to the current value.
        if (zoomedChart == chart)
            bar->setValue(m_savedScroll);
        else
            bar->setValue(bar->value() + stripTop());
        return;
    }
    tools->SizeMinClick(tools->SizeMax);
    strips->adjustSize();
    const int top = stripTop();
    // The range is widened first so that setValue is not clipped before the scroll bar catches up
    // with the new layout.
    bar->setRange(0, std::max(bar->maximum(), top));
    bar->setValue(top);
}

// ---- mark button and menu ----

void TDiagnosticFrm::MarkBtnClick(QToolButton *button)
{
    try {
        EQ_ARHIV *e = nullptr;
        for (EQ_ARHIV &x : chartList)
            if (x.cntrl.markBtn.data() == button)
                e = &x;
        if (!e)
            return;
        // Unmarking is offered only for a strip that carries a mark.
        action(DiagMenu, "MenuUnselectCurrnt")->setEnabled(e->mark != 0);
        // Selecting through the mark button raises the bevel but leaves the move buttons as they
        // are.
        selectEntry(*e);
        // Reloading belongs to the live windows; an archive window reads from its table instead.
        const bool archive = embedded() && linkWindow.isNull() && currentChart;
        action(DiagMenu, "MenuUpdateAll")->setEnabled(!archive);
        action(DiagMenu, "MenuUpdateCurrnt")->setEnabled(!archive);
        // The menu opens at the button's top-left corner.
        DiagMenu->popup(button->mapToGlobal(QPoint(0, 0)));
    } catch (...) {
        logError(QStringLiteral("TDiagnosticFrm::MarkBtnClick Error..."));
    }
}

void TDiagnosticFrm::setMark(EQ_ARHIV &e, int mark)
{
    e.mark = mark;
    setGlyph(e.cntrl.markBtn, mark == 1 ? kToPrint : mark == 2 ? kToSave : kToNull);
}

void TDiagnosticFrm::MenuToPrintClick()
{
    markCurrent(1);
}

void TDiagnosticFrm::MenuToSaveClick()
{
    markCurrent(2);
}

// Marks the current strip for printing (1) or saving (2); the menu item of the other kind goes grey.
void TDiagnosticFrm::markCurrent(int mark)
{
    EQ_ARHIV *e = currentEntry();
    if (!e || !e->cntrl.Graphics)
        return;
    // markMode is the window's single mark kind; markCurrent greys out the item of the other kind,
    // so only one kind can be added at a time.
    markMode = mark;
    setMark(*e, mark);
    action(DiagMenu, mark == 1 ? "MenuToSave" : "MenuToPrint")->setEnabled(false);
    if (host->strip.printButton)
        host->strip.printButton(true, mark == 1 ? 31 : 32);
    // MenuUnselectCurrntClick lowers this count; when it reaches zero, the mark kind and the print
    // button are reset.
    ++markCount;
    // The strip is deselected after each mark.
    unselectEntry();
}

void TDiagnosticFrm::markAll(int mark)
{
    // The count is set to the number of entries, and only the chosen kind's menu item stays
    // enabled.
    markCount = int32_t(chartList.size());
    markMode = mark;
    action(DiagMenu, "MenuToSave")->setEnabled(mark == 2);
    action(DiagMenu, "MenuToPrint")->setEnabled(mark == 1);
    if (host->strip.printButton)
        host->strip.printButton(true, mark == 1 ? 31 : 32);
    for (EQ_ARHIV &e : chartList) {
        // In the satellite-link window only the links shown are marked.
        if (e.linkId != 0 && e.cntrl.panel && e.cntrl.panel->parentWidget() &&
            e.cntrl.panel->parentWidget()->isHidden())
            continue;
        setMark(e, mark);
    }
    if (currentChart)
        unselectEntry();
}

void TDiagnosticFrm::MenuToPrintAllClick()
{
    markAll(1);
}

void TDiagnosticFrm::MenuToSaveAllClick()
{
    markAll(2);
}

void TDiagnosticFrm::MenuUnselectCurrntClick()
{
    EQ_ARHIV *e = currentEntry();
    if (!e || !e->cntrl.Graphics)
        return;
    setMark(*e, 0);
    // At zero or below, the count is clamped, the kind is cleared, both items are re-enabled and
    // the print button is disabled with image -1.
    if (--markCount <= 0) {
        markCount = 0;
        markMode = 0;
        action(DiagMenu, "MenuToSave")->setEnabled(true);
        action(DiagMenu, "MenuToPrint")->setEnabled(true);
        if (host->strip.printButton)
            host->strip.printButton(false, -1);
    }
    unselectEntry();
}

void TDiagnosticFrm::MenuUnselectAllClick()
{
    // Clears every mark and all the state that goes with the marks, whatever the count was.
    markCount = 0;
    markMode = 0;
    action(DiagMenu, "MenuToSave")->setEnabled(true);
    action(DiagMenu, "MenuToPrint")->setEnabled(true);
    if (host->strip.printButton)
        host->strip.printButton(false, -1);
    for (EQ_ARHIV &e : chartList)
        setMark(e, 0);
    if (currentChart)
        unselectEntry();
}

// ---- reload ----

void TDiagnosticFrm::clearChartForReload(TDiagChart *chart)
{
    // Called by reloadWhenIdle on each pending chart that still exists, just before the new load
    // starts.
    chart->setTag(ChartNoLive);
    // Live points that waited for the chart would be drawn twice after the reload.
    if (host->feed)
        std::erase_if(host->feed->AddValueListPT,
                      [chart](const _ChartValueAdd &v) { return v.chart == static_cast<TmiChart *>(chart); });
    chart->clearSeries();
    chart->requestReplot();
}

// Live windows only. Any exception from starting the load is caught and logged.
void TDiagnosticFrm::CurTmiLoad()
{
    if (embedded() && linkWindow.isNull())
        return; // archive windows have their own query
    try {
        StartTmiLoad();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TMainFrm::CurTmiLoadTlBtnClick Error: ") + QString::fromUtf8(e.what()));
    }
}

// Tests only the first entry; an empty list counts as having no strips.
bool TDiagnosticFrm::linkStripsPresent() const
{
    // The link window keeps its entries without strips: the first entry tells whether they are built.
    return !chartList.empty() && chartList.front().cntrl.panel && chartList.front().cntrl.markBtn &&
           !chartList.front().object.expired();
}

// Returns true when strips were created; returns false when they were removed or when nothing
// changed. An archive window only reports whether it has entries.
bool TDiagnosticFrm::CurntDiagToggle()
{
    if (embedded() && linkWindow.isNull())
        return !chartList.empty(); // archive windows have their own query
    bool stopped = false;
    // A running loader is told to delete the charts when it finishes, and is then stopped.
    if (const std::shared_ptr<TTmiLoad> l = tmiLoad ? tmiLoad->loader() : nullptr) {
        l->flDelCharts = 1;
        tmiLoad->stop();
        stopped = true;
    }
    try {
        // In the link window the command switches between building and removing the strips of its
        // entries.
        if (!linkWindow.isNull()) {
            if (linkStripsPresent()) {
                DeleteGraphics();
                return false;
            }
            CreateGraphics();
            return true;
        }
        // An ordinary window with no entries builds its strips; one that has entries removes them.
        if (chartList.empty()) {
            CreateGraphics();
            return true;
        }
        // While a load runs the strips stay until it has ended; it removes them then.
        if (!stopped)
            DeleteGraphics();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TMainFrm::CurntDiagTBClick Error: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

void TDiagnosticFrm::reloadWhenIdle(const std::vector<TDiagChart *> &charts)
{
    // Charts are queued as QPointers, so any destroyed before the reload runs are skipped.
    for (TDiagChart *c : charts)
        m_reloadPending.emplace_back(c);
    // While a load runs it is stopped, and m_reloadWaits records that the queued charts still wait
    // to be reloaded.
    if (tmiLoad && !tmiLoad->idle()) {
        tmiLoad->stop();
        m_reloadWaits = true;
        return;
    }
    m_reloadWaits = false;
    // The queue is emptied before any chart is cleared, so charts queued during the reload start a
    // new batch.
    const std::vector<QPointer<TDiagChart>> pending = std::exchange(m_reloadPending, {});
    for (const QPointer<TDiagChart> &c : pending)
        if (c)
            clearChartForReload(c);
    CurTmiLoad();
}

void TDiagnosticFrm::MenuUpdateCurrntClick()
{
    EQ_ARHIV *e = currentEntry();
    if (!e || !e->cntrl.Graphics)
        return;
    // Only the selected strip is reloaded; it is then deselected.
    reloadWhenIdle({e->cntrl.Graphics.data()});
    unselectEntry();
}

void TDiagnosticFrm::MenuUpdateAllClick()
{
    std::vector<TDiagChart *> charts;
    for (EQ_ARHIV &e : chartList)
        if (e.cntrl.Graphics)
            charts.push_back(e.cntrl.Graphics);
    if (currentChart)
        unselectEntry();
    reloadWhenIdle(charts);
}

// ---- parameters and alarms ----

void TDiagnosticFrm::Menu_EquipParamsClick()
{
    EQ_ARHIV *e = currentEntry();
    const EquipObjectPtr o = e ? e->object.lock() : nullptr;
    // Nothing happens without a selected strip whose device still exists, or without a handler.
    if (!o || !host->strip.equipParams)
        return;
    host->strip.equipParams(o);
}

void TDiagnosticFrm::AlarmMenuClick()
{
    trace(QStringLiteral("TDiagnosticFrm::AlarmMenuClick GO INTO..."));
    try {
        auto *menu = DiagMenu->findChild<QMenu *>(QStringLiteral("AlarmMenu"));
        if (!menu)
            return;
        const QList<QAction *> items = menu->actions();
        // The first two items of the submenu are fixed and kept; each item after them is removed
        // and deleted. Example: with 5 items, items 2 to 4 are deleted.
        for (qsizetype i = 2; i < items.size(); ++i) {
            menu->removeAction(items[i]);
            delete items[i];
        }
        EQ_ARHIV *e = currentEntry();
        const EquipObjectPtr o = e ? e->object.lock() : nullptr;
        if (o && host->strip.deviceAlarms) {
            // One checkable item per current alarm of the device: the event goes in its data and
            // the image index in a property; the icon is set only when the host supplies
            // alarmImage.
            for (const DiagAlarmItem &item : host->strip.deviceAlarms(*o)) {
                QAction *a = menu->addAction(item.caption);
                a->setObjectName(QStringLiteral("AlarmItem"));
                a->setCheckable(true);
                a->setChecked(item.checked);
                a->setData(item.event);
                a->setProperty("imageIndex", item.image);
                if (host->strip.alarmImage)
                    a->setIcon(host->strip.alarmImage(item.image));
                a->setEnabled(true);
            }
        }
    } catch (const std::exception &ex) {
        logError(QStringLiteral("TDiagnosticFrm::AlarmMenuClick Error: ") + QString::fromUtf8(ex.what()));
    }
    trace(QStringLiteral("TDiagnosticFrm::AlarmMenuClick GO OUT..."));
}

void TDiagnosticFrm::FiltrMenuClick()
{
    trace(QStringLiteral("TDiagnosticFrm::FiltrMenuClick GO INTO..."));
    try {
        EQ_ARHIV *e = currentEntry();
        const EquipObjectPtr o = e ? e->object.lock() : nullptr;
        // Does nothing when no strip is selected, the device no longer exists, or no filter
        // handler is set.
        if (o && host->strip.filterAlarms)
            host->strip.filterAlarms(*o);
    } catch (...) {
        logError(QStringLiteral("TDiagnosticFrm::FiltrMenuClick Error..."));
    }
    trace(QStringLiteral("TDiagnosticFrm::FiltrMenuClick GO OUT..."));
}

void TDiagnosticFrm::N5Click()
{
    // Help command 3 asks for the contents; 1280 is the data that goes with it from a chart.
    constexpr int kHelpContents = 3;
    constexpr int kChartHelpData = 1280;
    try {
        // Without a help handler, the command does nothing.
        if (host->HelpCommand)
            host->HelpCommand(kHelpContents, kChartHelpData);
    } catch (...) {
        logError(QStringLiteral("TDiagnosticFrm::N5Click Error..."));
    }
}

} // namespace duve
