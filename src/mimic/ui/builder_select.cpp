// The diagram editor's selection: presses, handles, the selection rectangle and its walks, moving
// and resizing by dragging and by keys, the stacking order, deleting, the context menu's count and
// enabled items, and the pointer hints.

#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "platform/winmsg.h"
#include "views/ui/wait_small.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace duve {

// Turns the operator's presses, drags and keys in the diagram editor into changes of the selection
// list and of the controls' geometry and stacking order. buildSelection installs a single event
// filter on the panels, the objects and handles, the window and the tool buttons, and that filter
// routes each event to the window's handlers. Selection walks are run one at a time by
// StartWaitingThread, in the order they were asked for, and BuilderWalkTarget does the work for
// each object. A selected control is a SELECTED_CONTROL entry with eight handle shapes placed by
// builderHandleRect; the handles are active only when the control was selected alone, and pressing
// one makes the next drag a resize stepped by builderResizeStep. Selection changes are posted to
// the tools palette as WM_TOOLS_UPDATE messages carrying keys from objectKey.
bool builderHasHandles(int32_t kind)
{
    // True for the kinds that get the eight handle shapes when selected; SelectControl creates no
    // handles for any other kind.
    return (kind >= KindLabel && kind <= KindEllipse) || kind == KindVertLine || kind == KindHorizLine ||
           (kind >= KindEquipImage && kind <= KindFileImage);
}

// Places handle k as a 5×5 square just outside the control's rectangle c, clockwise from the
// top-left corner (0), then top-middle 1, top-right 2, right-middle 3, bottom-right 4,
// bottom-middle 5, bottom-left 6, left-middle 7. For c = (100,50,40,20), handle 0 is (95,45,5,5),
// handle 1 is (117,45,5,5) because 100+(40+5)/2−5 = 117, and handle 4 is (140,70,5,5).
QRect builderHandleRect(const QRect &c, int k)
{
    const int L = c.x(), T = c.y(), W = c.width(), H = c.height();
    static const int xs[8] = {0, 1, 2, 2, 2, 1, 0, 0};
    static const int ys[8] = {0, 0, 0, 1, 2, 2, 2, 1};
    const auto coord = [](int start, int size, int where) {
        return where == 0 ? start : (where == 1 ? start + (size + 5) / 2 : start + size + 5);
    };
    // k & 7 keeps the table index in range for any k.
    const int x = coord(L, W, xs[k & 7]);
    const int y = coord(T, H, ys[k & 7]);
    return QRect(x - 5, y - 5, 5, 5);
}

bool builderHandleHidden(int32_t kind, int k)
{
    // A horizontal line hides its top- and bottom-middle handles (1, 5), and a vertical line hides
    // its right- and left-middle ones (3, 7).
    return (kind == KindHorizLine && (k == 1 || k == 5)) || (kind == KindVertLine && (k == 3 || k == 7));
}

// Computes one step of a handle drag and returns the new rectangle for pointer p in panel
// coordinates. mode is 10 plus the handle index, as SelShapeStartDrag sets it. The edge under the
// handle follows p and the opposite edge stays put. When p crosses the opposite edge, the
// rectangle flips rather than taking a negative size, and mode is rewritten to the mirrored handle
// so that later steps drag the other edge. Any other mode returns r unchanged.
QRect builderResizeStep(const QRect &r, const QPoint &p, int &mode)
{
    const int L = r.x(), T = r.y(), R = r.x() + r.width(), B = r.y() + r.height();
    const int x = p.x(), y = p.y();
    // x1 and y1 start at the pointer, and x2 and y2 at the right and bottom edges: this is the
    // default for a handle on the left or top edge.
    int x1 = x, y1 = y, x2 = R, y2 = B;
    // For a left-edge handle, x1 stays at the pointer until the pointer passes R. From then on the
    // rectangle spans R..x and mode becomes mirror, the right-side handle.
    const auto horizontalLeft = [&](int mirror) { // handles on the left edge
        if (x > R) {
            x1 = R;
            x2 = x;
            mode = mirror;
        }
    };
    // For a right-edge handle, the rectangle normally spans L..x. When x goes left of L it spans
    // x..L and mode becomes mirror.
    const auto horizontalRight = [&](int mirror) { // handles on the right edge
        if (x < L) {
            x2 = L;
            mode = mirror;
        } else {
            x1 = L;
            x2 = x;
        }
    };
    const auto verticalTop = [&] { // handles on the top edge
        if (y > B) {
            y1 = B;
            y2 = y;
            // Mode may already have been mirrored horizontally in this same step, so the two flips
            // compose: top-left (10) dragged past both the right and the bottom edge becomes 12
            // and then bottom-right (14).
            mode = mode == 10 ? 16 : (mode == 12 ? 14 : 15);
        }
    };
    const auto verticalBottom = [&] { // handles on the bottom edge
        if (y < T) {
            y2 = T;
            // The bottom flip mirrors the top one: 14 becomes 12, 16 becomes 10, and 15 becomes
            // 11.
            mode = mode == 14 ? 12 : (mode == 16 ? 10 : 11);
        } else {
            y1 = T;
            y2 = y;
        }
    };
    // Example with r = (100,50,40,20) and mode 10. p = (90,40) gives (90,40,50,30). p = (150,40)
    // passes R = 140, giving (140,40,10,30) with mode 12, so the next step drags the right edge.
    switch (mode) {
    case 10:
        horizontalLeft(12);
        verticalTop();
        break;
    case 11:
        // For the top-middle handle the horizontal span stays L..R.
        x1 = L;
        verticalTop();
        break;
    case 12:
        horizontalRight(10);
        verticalTop();
        break;
    case 13:
        horizontalRight(17);
        // For the right-middle handle the vertical span stays T..B.
        y1 = T;
        break;
    case 14:
        horizontalRight(16);
        verticalBottom();
        break;
    case 15:
        x1 = L;
        verticalBottom();
        break;
    case 16:
        horizontalLeft(14);
        verticalBottom();
        break;
    case 17:
        horizontalLeft(13);
        y1 = T;
        break;
    default:
        return r;
    }
    // x2 − x1 and y2 − y1 are never negative after the flips above.
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

// The editor's events of the diagram panel, the spacers, the objects, the handles, the tool bar's
// buttons and the window's keys. It is the one event filter of each object and handle: in the live
// view it hands their pointer events to the live view's filter.
class BuilderEditFilter : public QObject
{
public:
    explicit BuilderEditFilter(TSttnBuilderFrm *w) : QObject(w), m_w(w) {}

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Only these reach the editor: the others also come while the window is being destroyed.
        switch (e->type()) {
        case QEvent::ChildAdded:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            return false;
        }
        TSttnBuilderFrm &w = *m_w;
        // The scroll area, its viewport and the panels' holder are watched for the keys only.
        if (e->type() != QEvent::KeyPress &&
            (o == w.ScrollBox || o == w.ScrollBox->viewport() || o == w.ScrollBox->widget()))
            return false;
        if (o == w.ClientPnl && e->type() == QEvent::ChildAdded) {
            // Every object and handle placed on the panel reports its presses here, and the pointer's
            // moves also without a button (tracking is set before the filter is installed: the change
            // event it sends has no filter to pass).
            if (QObject *child = static_cast<QChildEvent *>(e)->child(); child && child->isWidgetType()) {
                static_cast<QWidget *>(child)->setMouseTracking(true);
                child->installEventFilter(this);
            }
            return false;
        }
        if (auto *button = qobject_cast<QToolButton *>(o)) {
            // A tool bar button is watched for its hint only: its presses are its own, not the panel's.
            if (e->type() == QEvent::MouseMove)
                w.TBtn_SttnSelectMouseMove(button, static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
            return false;
        }
        if (w.flLiveMode) {
            // The panels have the live filter of their own.
            if (w.m_liveFilter && o != &w && o != w.ClientPnl && o != w.Panel_Left && o != w.Panel_Top &&
                o != w.WaitPnl)
                return w.m_liveFilter->eventFilter(o, e);
            return false;
        }
        if (e->type() == QEvent::KeyPress) {
            // The operator's keys arrive at the widget with the focus, which a click in the diagram
            // gives to the scroll area: the editor takes them there, before the scroll area scrolls,
            // and at whichever of the diagram's own widgets has the focus. With nothing selected
            // they go on to the scroll area.
            if (o != &w && !w.isDiagramWidget(o))
                return false;
            auto *k = static_cast<QKeyEvent *>(e);
            // Returning FormKeyDown's result lets keys it does not use go on to the scroll area.
            return w.FormKeyDown(k->key(), k->modifiers());
        }
        // The window itself is watched for keys only.
        if (o == &w)
            return false;
        auto *sender = qobject_cast<QWidget *>(o);
        if (!sender)
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(e);
            // A press on a handle never reaches the panel beneath. It is consumed even when the
            // handle is inactive or the button is not the left one.
            if (sender->property("HandleIndex").isValid()) {
                if (m->button() == Qt::LeftButton && sender->property("HandleActive").toBool()) {
                    w.SelShapeMouseDown(sender);
                    // SelShapeMouseDown sets the press point to the handle's corner. It is
                    // replaced here by the pointer's own position in panel coordinates, so the
                    // 5-pixel drag threshold is measured from where the press really was.
                    if (w.m_handleDrag)
                        w.m_dragPress = w.toPanel(sender, m->position().toPoint());
                }
                return true;
            }
            w.ClientPnlMouseDown(sender, m->button(), m->modifiers(), m->position().toPoint());
            return true;
        }
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(e);
            w.ClientPnlMouseMove(sender, m->buttons(), m->position().toPoint());
            // Moves over handles, objects and the panel are consumed after handling; moves over
            // the spacers go on to them.
            return sender->property("HandleIndex").isValid() || w.objectOf(sender) || sender == w.ClientPnl;
        }
        case QEvent::MouseButtonRelease: {
            auto *m = static_cast<QMouseEvent *>(e);
            w.ClientPnlMouseUp(sender, m->button(), m->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            // Only objects take double clicks; on any other widget the double click passes.
            if (w.objectOf(sender)) {
                w.ClientPnlDblClick(sender);
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    TSttnBuilderFrm *m_w;
};

// The window's side of the selection walks.
class BuilderWalkTarget : public SelectionWalkTarget
{
public:
    explicit BuilderWalkTarget(TSttnBuilderFrm &w) : m_w(w) {}
    // A deselection walk counts the selected entries; every other walk counts all controls.
    // walkStep ignores an index past the list's current end.
    int walkCount(int mode) override
    {
        if (mode == WalkDeselect)
            return m_w.SelectedListPT ? int(m_w.SelectedListPT->size()) : 0;
        return int(m_w.ControlListPT.size());
    }
    void walkStep(int mode, int index, const QRect &rect) override
    {
        // Deselection deletes only the entry's handles. The entries themselves are dropped
        // together in walkEnd, so the indexes stay valid for the whole walk.
        if (mode == WalkDeselect) {
            if (!m_w.SelectedListPT || index >= int(m_w.SelectedListPT->size()))
                return;
            // std::next walks the list from its start, so each step costs time linear in the
            // index.
            SELECTED_CONTROL &entry = *std::next(m_w.SelectedListPT->begin(), index);
            for (QPointer<TMyShape> &h : entry.handles)
                delete h.data();
            entry.handles.clear();
            return;
        }
        if (index >= int(m_w.ControlListPT.size()))
            return;
        EQUIP_CONTROL &o = *std::next(m_w.ControlListPT.begin(), index);
        auto *c = qobject_cast<QWidget *>(o.ObjControl.data());
        // Controls without a widget and controls already selected are skipped, so Select all after
        // a partial selection adds no duplicate entries.
        if (!c || m_w.FindSelected(&o))
            return;
        if (mode == WalkSelectInside) {
            const QRect g = c->geometry();
            // Select-inside takes only controls that lie wholly within the rectangle, edges
            // included. For rect (10,10,100,100), a control at (20,20,90,90) reaches 110 on both
            // axes and is taken; one at (20,20,91,90) is not.
            if (!(g.top() >= rect.top() && g.left() >= rect.left() && rect.x() + rect.width() >= g.x() + g.width() &&
                  rect.y() + rect.height() >= g.y() + g.height()))
                return;
        }
        // Mode 1 adds to the selection and leaves every handle inactive, the new ones included. A
        // selection made by a walk therefore shows its handles, but pressing them starts no
        // resize.
        m_w.SelectControl(&o, 1, true);
    }
    void walkEnd(int mode) override
    {
        if (mode != WalkDeselect)
            return;
        if (m_w.SelectedListPT)
            m_w.SelectedListPT->clear();
        // Posted once the whole selection has been cleared. SelectControl and MN_DeleteClick send
        // the same pair for an empty selection.
        m_w.postToPalette(-2, 0);
    }
    void walkProgress(const QString &caption, int maximum) override
    {
        // A single progress window serves the current walk; walkFinished hides it and deletes it.
        if (!m_w.m_walkProgress)
            m_w.m_walkProgress = new TWaitFrm(&m_w, caption);
        m_w.m_walkProgress->setWindowTitle(caption);
        // The range is at least 1, so an empty walk still gets a usable bar. The bar starts at 5
        // only when the maximum is above 5.
        m_w.m_walkProgress->ProgressBar->setRange(0, std::max(1, maximum));
        m_w.m_walkProgress->ProgressBar->setValue(5 < maximum ? 5 : 0);
    }
    void walkPosition(int position) override
    {
        if (m_w.m_walkProgress)
            m_w.m_walkProgress->ProgressBar->setValue(position);
    }
    // The token identifies the walk; walkFinished ignores a token that is no longer the active
    // walk's.
    void walkDone(qintptr token) override { m_w.walkFinished(token); }

private:
    TSttnBuilderFrm &m_w;
};

// Creates the edit filter, the walk target, the dotted selection band and the context menu, and
// installs the filter. Installing it on ClientPnl catches ChildAdded for children placed later,
// and the loop below covers the children already there.
void TSttnBuilderFrm::buildSelection()
{
    auto *filter = new BuilderEditFilter(this);
    m_editFilter = filter;
    m_walkTarget = std::make_unique<BuilderWalkTarget>(*this);
    auto *band = new TMyShape(ClientPnl);
    band->setObjectName(QStringLiteral("selShape"));
    band->setPen(QPen(Qt::black, 1, Qt::DotLine));
    band->setBrush(Qt::NoBrush);
    // The band lets the pointer's events through to the panel or objects beneath, and the filter
    // forwards those moves to ClientPnlMouseMove while the band is dragged out.
    band->setAttribute(Qt::WA_TransparentForMouseEvents);
    band->hide();
    selShape = band;
    // The filter returns early for everything but keys from the scroll area, its viewport and its
    // holder. The spacers' presses go on to ClientPnlMouseDown for the menu and the Ctrl band.
    for (QWidget *w : {ClientPnl, Panel_Left, Panel_Top, ScrollBox->widget(), ScrollBox->viewport(),
                       static_cast<QWidget *>(ScrollBox)})
        w->installEventFilter(filter);
    for (QObject *child : ClientPnl->children())
        if (child->isWidgetType())
            child->installEventFilter(filter);
    installEventFilter(filter);
    for (QToolButton *b : ControlBar1->findChildren<QToolButton *>())
        b->installEventFilter(filter);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // The count item is only a caption: UpdatePopupMenu rewrites its text with the number of
    // controls each time the menu opens.
    MN_Count = PopupMenu->addAction(QStringLiteral("Объектов: "));
    MN_Count->setObjectName(QStringLiteral("MN_Count"));
    PopupMenu->addSeparator();
    QMenu *create = PopupMenu->addMenu(QStringLiteral("Создать"));
    create->setObjectName(QStringLiteral("MN_CreateMenu"));
    MN_Create = create->menuAction();
    MN_Create->setObjectName(QStringLiteral("MN_Create"));
    buildCreateMenu(create);
    QMenu *move = PopupMenu->addMenu(QStringLiteral("Переместить"));
    move->setObjectName(QStringLiteral("MN_MoveMenu"));
    MN_Move = move->menuAction();
    MN_Move->setObjectName(QStringLiteral("MN_Move"));
    MN_Up = move->addAction(QStringLiteral("Вверх"));
    MN_Up->setObjectName(QStringLiteral("MN_Up"));
    connect(MN_Up, &QAction::triggered, this, [this] { MN_UpClick(); });
    MN_Down = move->addAction(QStringLiteral("Вниз"));
    MN_Down->setObjectName(QStringLiteral("MN_Down"));
    connect(MN_Down, &QAction::triggered, this, [this] { MN_DownClick(); });
    QMenu *align = PopupMenu->addMenu(QStringLiteral("Выровнять"));
    align->setObjectName(QStringLiteral("MN_AlignMenu"));
    MN_Align = align->menuAction();
    MN_Align->setObjectName(QStringLiteral("MN_Align"));
    PopupMenu->addSeparator();
    MN_Copy = PopupMenu->addAction(QStringLiteral("Копировать"));
    MN_Copy->setObjectName(QStringLiteral("MN_Copy"));
    connect(MN_Copy, &QAction::triggered, this, [this] { MN_CopyClick(); });
    MN_Insert = PopupMenu->addAction(QStringLiteral("Вставить"));
    MN_Insert->setObjectName(QStringLiteral("MN_Insert"));
    connect(MN_Insert, &QAction::triggered, this, [this] { MN_InsertClick(); });
    MN_Delete = PopupMenu->addAction(QStringLiteral("Удалить"));
    MN_Delete->setObjectName(QStringLiteral("MN_Delete"));
    connect(MN_Delete, &QAction::triggered, this, [this] { MN_DeleteClick(); });
    MN_SelectAll = PopupMenu->addAction(QStringLiteral("Выделить все"));
    MN_SelectAll->setObjectName(QStringLiteral("MN_SelectAll"));
    connect(MN_SelectAll, &QAction::triggered, this, [this] { MN_SelectAllClick(); });
    PopupMenu->addSeparator();
    // Adds a submenu named name plus "Menu", names its action name, and returns that action so
    // UpdatePopupMenu can enable or disable it.
    const auto sub = [this](const QString &name, const QString &caption) {
        QMenu *m = PopupMenu->addMenu(caption);
        m->setObjectName(name + QStringLiteral("Menu"));
        m->menuAction()->setObjectName(name);
        return m->menuAction();
    };
    MN_Equip = PopupMenu->addAction(QStringLiteral("Оборудование..."));
    MN_Equip->setObjectName(QStringLiteral("MN_Equip"));
    MN_Text = sub(QStringLiteral("MN_Text"), QStringLiteral("Текст"));
    MN_Image = sub(QStringLiteral("MN_Image"), QStringLiteral("Рисунок"));
    MN_Line = sub(QStringLiteral("MN_Line"), QStringLiteral("Линия"));
    MN_Shape = sub(QStringLiteral("MN_Shape"), QStringLiteral("Фигура"));
    PopupMenu->addSeparator();
    MN_Position = sub(QStringLiteral("MN_Position"), QStringLiteral("Положение"));
    MN_Cursor = sub(QStringLiteral("MN_Cursor"), QStringLiteral("Курсур"));
    MN_Hint = PopupMenu->addAction(QStringLiteral("Подсказка"));
    MN_Hint->setObjectName(QStringLiteral("MN_Hint"));
    MN_WH = sub(QStringLiteral("MN_WH"), QStringLiteral("Клиентская область"));
}

// Converts a point from the sender's coordinates to ClientPnl's. A direct child maps through its
// position, and any other widget maps through global coordinates. For example, an object at
// (100,50) pressed at (3,4) gives (103,54).
QPoint TSttnBuilderFrm::toPanel(const QWidget *sender, const QPoint &at) const
{
    if (!sender || sender == ClientPnl)
        return at;
    if (sender->parentWidget() == ClientPnl)
        return sender->mapToParent(at);
    return ClientPnl->mapFromGlobal(sender->mapToGlobal(at));
}

// Gives an object a non-zero key the first time it is asked for and keeps it in the object, so
// later messages carry the same key. A null object gives 0.
qintptr TSttnBuilderFrm::objectKey(EQUIP_CONTROL *object)
{
    if (!object)
        return 0;
    if (object->Key == 0)
        object->Key = ++m_nextKey;
    return qintptr(object->Key);
}

void TSttnBuilderFrm::postToPalette(qintptr wParam, qintptr lParam)
{
    // Nothing goes out when there is no state or no palette window.
    if (m_state && m_state->SttnBuilderToolsFrm)
        PostMessage(m_state->SttnBuilderToolsFrm, WM_TOOLS_UPDATE, wParam, lParam);
}

// Searches linearly by address. Entries hold pointers into ControlListPT elements, so an object
// matches only its own entry.
SELECTED_CONTROL *TSttnBuilderFrm::FindSelected(const EQUIP_CONTROL *object)
{
    if (!SelectedListPT || !object)
        return nullptr;
    for (SELECTED_CONTROL &s : *SelectedListPT)
        if (s.object == object)
            return &s;
    return nullptr;
}

namespace {

// Only active handles take presses, because the filter checks HandleActive, and only they show a
// sizing cursor. The cursor table follows the handle order: one diagonal for top-left and
// bottom-right, the other diagonal for the remaining corners, vertical for the top and bottom
// middles, and horizontal for the side middles.
void builderSetHandleActive(TMyShape *h, bool active)
{
    h->setProperty("HandleActive", active);
    if (!active) {
        h->unsetCursor();
        return;
    }
    static const Qt::CursorShape shapes[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor,
                                              Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                              Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    h->setCursor(shapes[h->property("HandleIndex").toInt() & 7]);
}

} // namespace

// Mode 0 replaces the selection with object, mode 1 adds object to it, and mode −1 removes
// object's entry. Handles are created active only in mode 0, and mode 1 deactivates the existing
// ones, so resizing by handle works only on a control selected alone. Mode 1 does not look for an
// existing entry, so callers test FindSelected first. With a null object, mode 0 just clears the
// list, and the palette is told when the list exists.
void TSttnBuilderFrm::SelectControl(EQUIP_CONTROL *object, int mode, bool notify)
{
    if (SelectedListPT) {
        for (auto it = SelectedListPT->begin(); it != SelectedListPT->end(); ++it) {
            if (mode == 0) {
                for (QPointer<TMyShape> &h : it->handles)
                    delete h.data();
                it->handles.clear();
            } else if (mode == 1) {
                for (QPointer<TMyShape> &h : it->handles)
                    if (h)
                        builderSetHandleActive(h, false);
            } else if (mode == -1 && it->object == object) {
                for (QPointer<TMyShape> &h : it->handles)
                    delete h.data();
                // Returning right after erase keeps the loop from using the invalidated iterator.
                // An object with no entry is left alone and nothing is posted.
                SelectedListPT->erase(it);
                postToPalette(-1, objectKey(object));
                return;
            }
        }
        if (mode == 0)
            SelectedListPT->clear();
    }
    if (mode == -1)
        return;
    if (object) {
        // The list is created on the first selection; the code throughout treats a missing list
        // like an empty one.
        if (!SelectedListPT)
            SelectedListPT.emplace();
        SELECTED_CONTROL entry;
        entry.object = object;
        auto *c = qobject_cast<QWidget *>(object->ObjControl.data());
        if (c && builderHasHandles(object->Type)) {
            for (int k = 0; k < 8; ++k) {
                auto *h = new TMyShape(ClientPnl);
                h->setObjectName(QStringLiteral("Handle_%1").arg(k));
                h->setProperty("HandleIndex", k);
                h->setPen(QPen(Qt::black, 1));
                h->setBrush(QBrush(Qt::yellow));
                builderSetHandleActive(h, mode == 0);
                h->setGeometry(builderHandleRect(c->geometry(), k));
                h->setVisible(!builderHandleHidden(object->Type, k));
                // Raised so the handles sit above the controls; ReorderControls raises them again
                // after restacking.
                h->raise();
                entry.handles.push_back(h);
            }
        }
        SelectedListPT->push_back(std::move(entry));
        if (notify) {
            UpdateToolBar();
            postToPalette(mode, objectKey(object));
        }
        return;
    }
    if (SelectedListPT && SelectedListPT->empty())
        postToPalette(-2, 0);
}

// Moves an entry's handles to match its control's current geometry after each move or resize. It
// also reapplies the line kinds' hidden handles, which shows again any handles that
// SelShapeStartDrag hid. Handle k in the vector is handle index k, as SelectControl created them,
// and handles already deleted are skipped.
void TSttnBuilderFrm::PlaceHandles(SELECTED_CONTROL *entry)
{
    if (!entry || entry->handles.empty() || !entry->object)
        return;
    auto *c = qobject_cast<QWidget *>(entry->object->ObjControl.data());
    if (!c)
        return;
    for (int k = 0; k < int(entry->handles.size()); ++k) {
        TMyShape *h = entry->handles[k];
        if (!h)
            continue;
        h->setGeometry(builderHandleRect(c->geometry(), k));
        h->setVisible(!builderHandleHidden(entry->object->Type, k));
        h->raise();
    }
}

void TSttnBuilderFrm::StartWaitingThread(int mode, const QRect &rect)
{
    // Without a state no walk runs, and the request is dropped rather than queued.
    if (!m_state)
        return;
    // One walk at a time, in the order they were asked for: a press's deselection ends before the
    // rectangle's selection starts.
    if (ActiveWaitingThread) {
        m_pendingWalks.emplace_back(mode, rect);
        return;
    }
    ActiveWaitingThread = std::make_unique<WaitingThread>(*m_state, this, *m_walkTarget, mode, rect);
    ActiveWaitingThread->Resume();
}

// A token that does not belong to the active walk is ignored. Resetting ActiveWaitingThread first
// lets the queued walk started below begin at once instead of being queued again, and queued walks
// start in the order they were asked for.
void TSttnBuilderFrm::walkFinished(qintptr token)
{
    if (!ActiveWaitingThread || ActiveWaitingThread->token() != token)
        return;
    ActiveWaitingThread.reset(); // joins: the thread has ended its last call
    if (m_walkProgress) {
        m_walkProgress->hide();
        m_walkProgress->deleteLater();
        m_walkProgress = nullptr;
    }
    if (!m_pendingWalks.empty()) {
        const auto next = m_pendingWalks.front();
        m_pendingWalks.erase(m_pendingWalks.begin());
        StartWaitingThread(next.first, next.second);
    }
}

// Handles a press, turning the point into panel coordinates first. The right button opens the
// menu. The left button, in this order of precedence, creates an object with an armed tool, starts
// the band, or changes the selection and prepares a drag.
void TSttnBuilderFrm::ClientPnlMouseDown(QWidget *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                         const QPoint &at)
{
    if (flLiveMode || !sender)
        return;
    try {
        EQUIP_CONTROL *object = objectOf(sender);
        const bool onPanel = sender == ClientPnl;
        const bool onSpacer = sender == Panel_Left || sender == Panel_Top;
        const QPoint p = toPanel(sender, at);
        if (button == Qt::RightButton) {
            if (!onPanel && !onSpacer && !object)
                return;
            // PopupPoint keeps where the menu was asked for, in panel coordinates.
            PopupPoint = p;
            UpdatePopupMenu();
            PopupMenu->popup(sender->mapToGlobal(at));
            return;
        }
        if (button != Qt::LeftButton)
            return;
        // An armed tool wins over selection: a press on the panel or on an object places the new
        // object at that point.
        if (CurTool != 0 && m_toolArmed && (onPanel || object)) {
            createObjectAt(p);
            return;
        }
        const bool ctrl = shift & Qt::ControlModifier;
        // A band starts on a press on the bare panel, or on a Ctrl press over an object or a
        // spacer. The current selection is cleared by a deselect walk, and the band's select walk
        // on release queues behind it.
        if (onPanel || (ctrl && (object || onSpacer))) {
            if (SelectedListPT && !SelectedListPT->empty())
                StartWaitingThread(WalkDeselect);
            selShape->raise();
            selShape->setGeometry(p.x(), p.y(), 1, 1);
            selShape->show();
            SetToolCursors();
            return;
        }
        if (!object)
            return;
        SELECTED_CONTROL *entry = FindSelected(object);
        // Without Shift, a press on an unselected object replaces the selection; with Shift it
        // adds the object, and Shift on a selected object removes it. A plain press on a selected
        // object keeps the whole selection, so a drag then moves the group.
        if (!entry)
            SelectControl(object, (shift & Qt::ShiftModifier) ? 1 : 0, true);
        else if (shift & Qt::ShiftModifier)
            SelectControl(object, -1, true);
        // A drag of the pressed control starts once the pointer has moved 5 pixels.
        m_dragSource = sender;
        m_dragPress = p;
        m_dragging = false;
        m_handleDrag = false;
    } catch (...) {
    }
}

// With the left button held, a move drives a control drag or the band. Without a button it shows
// the hint of the object under the pointer.
void TSttnBuilderFrm::ClientPnlMouseMove(QWidget *sender, Qt::MouseButtons buttons, const QPoint &at)
{
    if (flLiveMode || !sender)
        return;
    const QPoint p = toPanel(sender, at);
    if (buttons & Qt::LeftButton) {
        if (m_dragSource) {
            // The threshold is 5 pixels along either axis. From a press at (100,50), a move to
            // (104,54) stays a press, while a move to (105,50) starts the drag.
            if (!m_dragging && (std::abs(p.x() - m_dragPress.x()) >= 5 || std::abs(p.y() - m_dragPress.y()) >= 5)) {
                m_dragging = true;
                if (m_handleDrag)
                    SelShapeStartDrag(m_dragSource);
                else
                    ClientPnlStartDrag(m_dragSource);
            }
            // p is already in panel coordinates, so passing ClientPnl leaves DragOver's toPanel
            // with nothing to convert.
            if (m_dragging)
                ClientPnlDragOver(ClientPnl, p);
            return;
        }
        if (selShape->isVisible()) {
            QRect r = selShape->geometry();
            // Keeps the band's width and height non-negative when the pointer is left of or above
            // its corner.
            if (r.x() > p.x()) {
                r.setWidth(r.x() - p.x());
                r.moveLeft(p.x());
            } else {
                r.setWidth(p.x() - r.x());
            }
            if (r.y() > p.y()) {
                r.setHeight(r.y() - p.y());
                r.moveTop(p.y());
            } else {
                r.setHeight(p.y() - r.y());
            }
            selShape->setGeometry(r);
        }
        return;
    }
    // Hints: where the object is and what it is bound to.
    EQUIP_CONTROL *o = objectOf(sender);
    if (!o)
        return;
    QString text;
    if (auto *c = qobject_cast<QWidget *>(o->ObjControl.data())) {
        const QRect g = c->geometry();
        // Lines are joined with \r here and turned into \n below, before the text reaches the tool
        // tip.
        text = QStringLiteral("X: %1\rY: %2\rW: %3\rH: %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    // Each binding adds its equipment's type number, the type's name while that type still exists,
    // its number and name, and then its parameter's name. An expired or empty binding adds
    // nothing.
    const auto binding = [&text](const EquipObjectPtr &equ, const ParameterPtr &prm) {
        if (equ) {
            text += QStringLiteral("\rType: ") + QString::number(equ->TypeEQ);
            if (const ObjectTypePtr t = equ->myType.lock())
                text += QLatin1Char(' ') + t->Name;
            text += QStringLiteral("\r#: ") + QString::number(equ->Number) + equ->Name;
        }
        if (prm)
            text += QStringLiteral("\rParameter: ") + prm->displayName;
    };
    binding(o->equPT_1.lock(), o->prmPT_1.lock());
    binding(o->equPT_2.lock(), o->prmPT_2.lock());
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    sender->setToolTip(text);
    QToolTip::showText(sender->mapToGlobal(at), text, sender);
}

// Ends a drag, then turns a shown band into a select-inside walk. The band must be wider and
// taller than 20 pixels: a 20×40 band selects nothing. A short click on the panel therefore only
// clears the selection, through the deselect walk that its press started.
void TSttnBuilderFrm::ClientPnlMouseUp(QWidget *, Qt::MouseButton, const QPoint &)
{
    if (flLiveMode)
        return;
    if (m_dragging) {
        if (m_handleDrag)
            SelShapeEndDrag();
        else
            ClientPnlEndDrag();
    }
    m_dragSource = nullptr;
    m_dragging = false;
    m_handleDrag = false;
    if (!selShape->isVisible())
        return;
    selShape->hide();
    const QRect r = selShape->geometry();
    if (r.width() > 20 && r.height() > 20 && !ControlListPT.empty())
        StartWaitingThread(WalkSelectInside, r);
}

// Records each selected control's offset from the press point so that DragOver keeps the group's
// layout. A press at (120,60) on a control at (100,50) gives (20,10), and the pointer at (200,90)
// then puts that control at (180,80).
void TSttnBuilderFrm::ClientPnlStartDrag(QWidget *)
{
    PopupPoint = m_dragPress;
    if (!SelectedListPT)
        return;
    for (SELECTED_CONTROL &s : *SelectedListPT)
        if (s.object)
            if (auto *c = qobject_cast<QWidget *>(s.object->ObjControl.data())) {
                s.grabDX = PopupPoint.x() - c->x();
                s.grabDY = PopupPoint.y() - c->y();
            }
}

// ResizeMode 0 moves every selected control. Otherwise only the first entry is resized: a handle
// drag is armed only when exactly one control is selected.
void TSttnBuilderFrm::ClientPnlDragOver(QWidget *sender, const QPoint &at)
{
    if (!SelectedListPT)
        return;
    const QPoint p = toPanel(sender, at);
    if (ResizeMode == 0) {
        for (SELECTED_CONTROL &s : *SelectedListPT) {
            if (!s.object)
                continue;
            auto *c = qobject_cast<QWidget *>(s.object->ObjControl.data());
            if (!c)
                continue;
            const QRect was = c->geometry();
            c->move(p.x() - s.grabDX, p.y() - s.grabDY);
            markEdited(*s.object, was, c->geometry());
            flChanged = true;
            PlaceHandles(&s);
        }
        return;
    }
    if (SelectedListPT->empty())
        return;
    SELECTED_CONTROL &first = SelectedListPT->front();
    if (!first.object)
        return;
    auto *c = qobject_cast<QWidget *>(first.object->ObjControl.data());
    if (!c)
        return;
    if (isImageKind(first.object->Type) && first.object->props.Autosize) {
        // The picture follows the new size.
        first.object->props.Autosize = false;
        first.object->props.Stretch = true;
        if (auto *image = qobject_cast<TDiagramLabel *>(c))
            image->setScaledContents(true);
        selfSizeEdited(*first.object);
    }
    const QRect was = c->geometry();
    // builderResizeStep may rewrite ResizeMode when the pointer crosses the opposite edge; the
    // next step then continues from the mirrored handle.
    c->setGeometry(builderResizeStep(was, p, ResizeMode));
    markEdited(*first.object, was, c->geometry());
    flChanged = true;
}

void TSttnBuilderFrm::ClientPnlEndDrag()
{}

// Arms a resize only when exactly one control is selected. m_handleDrag makes the next moves call
// SelShapeStartDrag once the threshold is passed.
void TSttnBuilderFrm::SelShapeMouseDown(QWidget *handle)
{
    if (!SelectedListPT || SelectedListPT->size() != 1 || !handle)
        return;
    m_dragSource = handle;
    m_dragPress = toPanel(handle, QPoint(0, 0));
    m_dragging = false;
    m_handleDrag = true;
}

// The handles stay hidden while the geometry changes; SelShapeEndDrag places and shows them again
// through PlaceHandles. ResizeMode 10–17 is the handle index plus 10, as builderResizeStep
// expects.
void TSttnBuilderFrm::SelShapeStartDrag(QWidget *handle)
{
    if (!SelectedListPT || SelectedListPT->empty() || !handle)
        return;
    for (QPointer<TMyShape> &h : SelectedListPT->front().handles)
        if (h)
            h->hide();
    ResizeMode = 10 + handle->property("HandleIndex").toInt();
}

void TSttnBuilderFrm::SelShapeEndDrag()
{
    // ResizeMode goes back to 0 before anything else, so a later drag moves controls instead of
    // resizing, even when the selection is gone.
    ResizeMode = 0;
    if (!SelectedListPT || SelectedListPT->empty())
        return;
    SELECTED_CONTROL &first = SelectedListPT->front();
    if (first.object)
        if (auto *c = qobject_cast<QWidget *>(first.object->ObjControl.data()))
            c->repaint();
    PlaceHandles(&first);
}

// Returns true when the key was used, which keeps the scroll area from scrolling. With no
// selection, Delete and the arrows return false and go on to the scroll area.
bool TSttnBuilderFrm::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Delete) {
        if (!SelectedListPT || SelectedListPT->empty())
            return false;
        MN_DeleteClick();
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Up && key != Qt::Key_Right && key != Qt::Key_Down)
        return false;
    if (!SelectedListPT || SelectedListPT->empty())
        return false;
    const bool resize = shift & Qt::ShiftModifier;
    // The step is 10 pixels, or 1 with Shift (resizing) or Ctrl (fine moving).
    const int step = resize || (shift & Qt::ControlModifier) ? 1 : 10;
    for (SELECTED_CONTROL &s : *SelectedListPT) {
        if (!s.object)
            continue;
        auto *c = qobject_cast<QWidget *>(s.object->ObjControl.data());
        if (!c)
            continue;
        QRect g = c->geometry();
        bool refused = false;
        switch (key) {
        case Qt::Key_Left:
            // Left and Up refuse a step unless the position or size stays above zero. With step
            // 10, x = 10 is refused because it would reach 0, while x = 11 moves to 1. Positions
            // therefore stay at least 1, and sizes at least 1.
            if (resize ? g.width() > step : g.x() > step)
                resize ? g.setWidth(g.width() - step) : g.moveLeft(g.x() - step);
            else
                refused = true;
            break;
        case Qt::Key_Up:
            if (resize ? g.height() > step : g.y() > step)
                resize ? g.setHeight(g.height() - step) : g.moveTop(g.y() - step);
            else
                refused = true;
            break;
        case Qt::Key_Right:
            resize ? g.setWidth(g.width() + step) : g.moveLeft(g.x() + step);
            // Growing past the scroll range widens the range to the control's far edge, so the
            // scroll area can reach it.
            if (g.x() + g.width() > m_hRange)
                setRanges(g.x() + g.width(), m_vRange);
            break;
        default:
            resize ? g.setHeight(g.height() + step) : g.moveTop(g.y() + step);
            if (g.y() + g.height() > m_vRange)
                setRanges(m_hRange, g.y() + g.height());
            break;
        }
        // A refused control beeps when Beep is set and stays where it is. The other selected
        // controls still move, and the key still counts as used.
        if (refused) {
            if (Beep)
                Beep();
            continue;
        }
        const QRect was = c->geometry();
        c->setGeometry(g);
        markEdited(*s.object, was, g);
        flChanged = true;
        PlaceHandles(&s);
    }
    return true;
}

bool TSttnBuilderFrm::isDiagramWidget(const QObject *o) const
{
    const auto *w = qobject_cast<const QWidget *>(o);
    return w && ScrollBox && (w == ScrollBox || ScrollBox->isAncestorOf(w));
}

void TSttnBuilderFrm::setRanges(int32_t width, int32_t height)
{
    m_hRange = width;
    m_vRange = height;
    relayout();
}

// Sorts the controls by ZOrder, renumbers them 0..n−1, and raises each widget in that order, so a
// higher ZOrder is drawn above a lower one. std::list::sort is stable, so equal ZOrders keep their
// list order. When the lowest ZOrder after sorting is above 0, the list is reversed. The handles
// are raised last so they stay above every control.
void TSttnBuilderFrm::ReorderControls()
{
    if (ControlListPT.empty())
        return;
    ControlListPT.sort([](const EQUIP_CONTROL &a, const EQUIP_CONTROL &b) { return a.ZOrder < b.ZOrder; });
    if (ControlListPT.front().ZOrder > 0)
        ControlListPT.reverse();
    int32_t n = 0;
    for (EQUIP_CONTROL &o : ControlListPT) {
        o.ZOrder = n++;
        if (auto *c = qobject_cast<QWidget *>(o.ObjControl.data()))
            c->raise();
    }
    if (SelectedListPT)
        for (SELECTED_CONTROL &s : *SelectedListPT)
            for (QPointer<TMyShape> &h : s.handles)
                if (h)
                    h->raise();
}

// Sends the selection to the back. Every control first gets n..2n−1, then the selected ones get 0,
// 1, … in list order, so the sort puts them first. With n = 4, controls A–D and B and D selected,
// A=4, B=0, C=6, D=1 becomes B, D, A, C. Nothing happens when every control is selected.
void TSttnBuilderFrm::MN_DownClick()
{
    if (ControlListPT.empty() || !SelectedListPT || SelectedListPT->size() >= ControlListPT.size())
        return;
    const int32_t n = int32_t(ControlListPT.size());
    int32_t i = 0;
    for (EQUIP_CONTROL &o : ControlListPT)
        o.ZOrder = n + i++;
    int32_t next = 0;
    for (EQUIP_CONTROL &o : ControlListPT)
        if (o.ObjControl && FindSelected(&o) && o.ZOrder >= n)
            o.ZOrder = next++;
    ReorderControls();
    flChanged = true;
}

// Brings the selection to the front by giving the selected controls n, n+1, … above the others'
// 0..n−1. With A–D at 0–3 and B selected, the values are A0, B4, C2, D3, so B ends on top.
void TSttnBuilderFrm::MN_UpClick()
{
    if (ControlListPT.empty() || !SelectedListPT || SelectedListPT->size() >= ControlListPT.size())
        return;
    const int32_t n = int32_t(ControlListPT.size());
    int32_t c = 0;
    // flag is set when the control at 0 is moved up. Every later control is then set to 0, so the
    // lowest ZOrder stays 0 and ReorderControls does not reverse the list. With A selected, the
    // values A4, B0, C0, D0 sort stably to B, C, D, A.
    bool flag = false;
    int32_t i = 0;
    for (EQUIP_CONTROL &o : ControlListPT) {
        if (i > 0 && flag)
            o.ZOrder = 0;
        if (o.ObjControl && FindSelected(&o) && o.ZOrder < n) {
            if (o.ZOrder == 0)
                flag = true;
            o.ZOrder = n + c++;
        }
        ++i;
    }
    ReorderControls();
    flChanged = true;
}

// Deletes each selected control's widget and its ControlListPT element. s.object pointed into that
// element, so it is cleared right after the erase. The remaining controls are then renumbered
// 0..n−1 to close the gaps.
void TSttnBuilderFrm::MN_DeleteClick()
{
    if (!SelectedListPT)
        return;
    bool deleted = false;
    for (SELECTED_CONTROL &s : *SelectedListPT) {
        for (QPointer<TMyShape> &h : s.handles)
            delete h.data();
        s.handles.clear();
        if (!s.object || !s.object->ObjControl)
            continue;
        for (auto it = ControlListPT.begin(); it != ControlListPT.end(); ++it)
            if (&*it == s.object) {
                delete it->ObjControl.data();
                ControlListPT.erase(it);
                deleted = true;
                break;
            }
        s.object = nullptr;
    }
    SelectedListPT->clear();
    int32_t n = 0;
    for (EQUIP_CONTROL &o : ControlListPT)
        o.ZOrder = n++;
    if (deleted)
        flChanged = true;
    // The palette must not show a deleted object: nothing is selected any more.
    postToPalette(-2, 0);
}

void TSttnBuilderFrm::MN_SelectAllClick()
{
    StartWaitingThread(WalkSelectAll);
}

// Runs before each popup. The count shows the number of controls, Insert needs a non-empty copy
// list, and the selection-bound items need both controls and a selection. Each kind submenu is
// enabled only when some selected control is of that kind: lines cover KindMultiLine to
// KindHorizLine, and shapes KindRect to KindEllipse.
void TSttnBuilderFrm::UpdatePopupMenu()
{
    const bool any = !ControlListPT.empty();
    const bool selected = SelectedListPT && !SelectedListPT->empty();
    MN_Count->setText(any ? QStringLiteral("Объектов: ") + QString::number(ControlListPT.size())
                          : QStringLiteral("Объектов: "));
    MN_Insert->setEnabled(CopyListPT && !CopyListPT->empty());
    MN_SelectAll->setEnabled(any);
    for (QAction *a : {MN_Move, MN_Align, MN_Copy, MN_Delete, MN_Equip, MN_Position, MN_Cursor, MN_Hint})
        a->setEnabled(any && selected);
    bool text = false, image = false, line = false, shape = false;
    if (any && SelectedListPT)
        for (const SELECTED_CONTROL &s : *SelectedListPT) {
            if (!s.object || !s.object->ObjControl)
                continue;
            const int32_t k = s.object->Type;
            text |= isTextKind(k);
            image |= isImageKind(k);
            line |= k >= KindMultiLine && k <= KindHorizLine;
            shape |= k >= KindRect && k <= KindEllipse;
        }
    MN_Text->setEnabled(text);
    MN_Image->setEnabled(image);
    MN_Line->setEnabled(line);
    MN_Shape->setEnabled(shape);
    MN_Create->setEnabled(true);
}

} // namespace duve
