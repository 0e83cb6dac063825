// The diagram editor offscreen: creating objects with the tools and the context menu, selecting with
// presses and the rectangle, handles, moving and resizing by dragging and by keys, the stacking
// order, deleting, the context menu's count, the picture names and the unsaved-changes flag.

#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace duve {
namespace {

// Each test gets a fresh editor over a model holding one station, type 0 number 5, with a
// temporary work folder. The editor's Beep is counted instead of sounded, and the window is shown
// at 800 x 600 so widget geometry is real.
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the message box record, so shown() lists only the boxes of this test.
        MessageBoxSeam::reset();
        ASSERT_TRUE(dir.isValid());
        // The picture tool copies into Equipment under the work folder, so the folder must exist
        // before any test uses it.
        QDir().mkpath(dir.filePath(QStringLiteral("Equipment")));
        state.transport = &transport;
        state.model = &model;
        state.workFolder = dir.path();
        state.pollMs = 10;
        ObjectType stations;
        stations.TypeNum = 0;
        const ObjectTypePtr st = model.addType(std::move(stations));
        EquipObject s;
        s.Number = 5;
        s.Name = QStringLiteral("Пятая");
        model.addObject(*st, std::move(s));
        w = std::make_unique<TSttnBuilderFrm>(&state);
        // The station added above is the only object of type 0, so front() is that station.
        w->sttnPT = model.FindType(0)->Objects->front();
        w->Beep = [this] { ++beeps; };
        w->resize(800, 600);
        w->show();
    }
    void TearDown() override
    {
        // The window is destroyed before the seam is reset, so the next test starts with an empty
        // record even if closing the window raised a box.
        w.reset();
        MessageBoxSeam::reset();
    }
    // Runs the event loop in 10 ms slices until pred holds. It returns false after ms
    // milliseconds, so callers can assert on it instead of hanging.
    static bool pump(const std::function<bool()> &pred, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    bool walksDone()
    {
        // The selection rectangle and select-all finish only once ActiveWaitingThread clears, so
        // tests wait here before reading SelectedListPT.
        return pump([&] { return !w->ActiveWaitingThread; });
    }
    // The tool of the button, pressed on the panel at p; the new object or null.
    EQUIP_CONTROL *create(QToolButton *tool, const QPoint &p, QWidget *on = nullptr)
    {
        const std::size_t before = w->ControlListPT.size();
        w->TBtn_RectClick(tool);
        QWidget *sender = on ? on : w->ClientPnl;
        // When the press lands on an object, p is given in panel coordinates and mapped into that
        // widget's coordinates, because the editor receives points relative to the sender.
        w->ClientPnlMouseDown(sender, Qt::LeftButton, Qt::NoModifier, on ? on->mapFrom(w->ClientPnl, p) : p);
        // New objects are appended, so a grown list means the back element is the one just
        // created.
        return w->ControlListPT.size() > before ? &w->ControlListPT.back() : nullptr;
    }
    EQUIP_CONTROL *rect(int x, int y, int wd, int ht)
    {
        EQUIP_CONTROL *o = create(w->TBtn_Rect, QPoint(x, y));
        // The rectangle tool creates at its default size, so the geometry is set afterwards to
        // what the test needs.
        if (o)
            control(o)->setGeometry(x, y, wd, ht);
        return o;
    }
    // Returns null when the control is not a widget.
    static QWidget *control(const EQUIP_CONTROL *o) { return qobject_cast<QWidget *>(o->ObjControl.data()); }
    int visibleHandles(const EQUIP_CONTROL *o)
    {
        SELECTED_CONTROL *s = w->FindSelected(o);
        int n = 0;
        // Handle slots may be null, so only existing and visible ones are counted.
        if (s)
            for (auto &h : s->handles)
                n += h && h->isVisible() ? 1 : 0;
        return n;
    }
    bool activeHandles(const EQUIP_CONTROL *o)
    {
        SELECTED_CONTROL *s = w->FindSelected(o);
        // handles[0] carries the HandleActive property. Tests expect it set for a single pressed
        // object and cleared in a group or after rectangle selection.
        return s && !s->handles.empty() && s->handles[0]->property("HandleActive").toBool();
    }
    void press(EQUIP_CONTROL *o, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The release comes at the same point as the press, so no drag threshold is crossed and
        // the press only selects.
        w->ClientPnlMouseDown(control(o), Qt::LeftButton, mods, QPoint(1, 1));
        w->ClientPnlMouseUp(control(o), Qt::LeftButton, QPoint(1, 1));
    }
    QStringList order()
    {
        QStringList out;
        // Uses the Name property the restacking test sets, giving the visual order of the list
        // from bottom to top.
        for (const EQUIP_CONTROL &o : w->ControlListPT)
            out << control(&o)->property("Name").toString();
        return out;
    }

    QTemporaryDir dir;
    TransportState transport;
    NetworkModel model;
    MimicState state;
    std::unique_ptr<TSttnBuilderFrm> w;
    int beeps = 0;
};

TEST_F(EditorWindow, ToolsCreateEachKindAtThePressOnTop)
{
    struct Case
    {
        const char *tool;
        const char *entry; // drop-down entry chosen first, or null
        int32_t kind;
        QSize size; // empty: sized to its content
    };
    const Case cases[] = {
        {"TBtn_Rect", "MN_ShapeRect", KindRect, QSize(100, 50)},
        {"TBtn_Rect", "MN_ShapeRectRnd", KindRoundRect, QSize(100, 50)},
        {"TBtn_Rect", "MN_ShapeSquare", KindSquare, QSize(70, 70)},
        {"TBtn_Rect", "MN_ShapeSquareRnd", KindRoundSquare, QSize(70, 70)},
        {"TBtn_Rect", "MN_ShapeCircle", KindCircle, QSize(70, 70)},
        {"TBtn_Rect", "MN_ShapeEllipse", KindEllipse, QSize(100, 50)},
        {"TBtn_VertLine", nullptr, KindVertLine, QSize(3, 70)},
        {"TBtn_HorizLine", nullptr, KindHorizLine, QSize(70, 3)},
        {"TBtn_Label", nullptr, KindLabel, QSize()},
        {"TBtn_StaticText", nullptr, KindStaticText, QSize()},
        {"TBtn_ResEquip", "Equip_3", KindEquipImage, QSize()},
        {"TBtn_ResPrimitive", "SwWave", KindSwitchImage, QSize()},
        {"TBtn_ResAntenna", nullptr, KindAntennaImage, QSize()},
    };
    // n is both the offset of the press point and the expected ZOrder, since every object goes on
    // top of the earlier ones.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        auto *tool = w->findChild<QToolButton *>(QString::fromLatin1(c.tool));
        ASSERT_NE(tool, nullptr);
        if (c.entry) {
            auto *entry = w->findChild<QAction *>(QString::fromLatin1(c.entry));
            ASSERT_NE(entry, nullptr);
            // The drop-down entry only chooses what the button will create; the click in create
            // then arms and uses it.
            entry->trigger();
            // Choosing from the drop-down does not choose the tool.
            EXPECT_EQ(w->CurTool, 0);
        }
        const QPoint p(10 + n * 3, 20 + n);
        EQUIP_CONTROL *o = create(tool, p);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->Type, c.kind);
        EXPECT_EQ(o->ZOrder, n);
        EXPECT_EQ(control(o)->pos(), p);
        if (!c.size.isEmpty())
            EXPECT_EQ(control(o)->size(), c.size);
        else
            EXPECT_NE(control(o)->size(), QSize(50, 50));
        // The tool disarms after one creation, so the next press would select instead of create.
        EXPECT_EQ(w->CurTool, 0);
        EXPECT_FALSE(tool->isChecked());
        // Selected alone, with active handles.
        ASSERT_EQ(w->SelectedListPT->size(), 1u);
        EXPECT_EQ(w->SelectedListPT->front().object, o);
        EXPECT_TRUE(activeHandles(o));
        ++n;
    }
    // The last object is the antenna, index 11 the switch picture and index 10 the equipment
    // picture; each kind carries its own TypeImg.
    EXPECT_EQ(w->ControlListPT.back().props.TypeImg, 0);
    EXPECT_EQ(std::next(w->ControlListPT.begin(), 11)->props.TypeImg, 5);
    EXPECT_EQ(std::next(w->ControlListPT.begin(), 10)->props.TypeImg, 3);
    // Index 8 is the TBtn_Label case, whose new label reads "Text".
    EXPECT_EQ(qobject_cast<TDiagramLabel *>(control(&*std::next(w->ControlListPT.begin(), 8)))->text(),
              QStringLiteral("Text"));
    EXPECT_TRUE(w->flChanged);
}

TEST_F(EditorWindow, PressesThatCreateNothing)
{
    EQUIP_CONTROL *a = rect(10, 10, 100, 50);
    ASSERT_NE(a, nullptr);
    // The hidden multi-line tool creates nothing and stays recorded.
    EXPECT_EQ(create(w->TBtn_MultiLine, QPoint(200, 200)), nullptr);
    EXPECT_EQ(w->CurTool, KindMultiLine);
    // The spacer panels never create.
    w->TBtn_RectClick(w->TBtn_Label);
    // TBtn_Label is armed, yet presses on the spacer panels create nothing, and the count stays at
    // the one rectangle.
    w->ClientPnlMouseDown(w->Panel_Left, Qt::LeftButton, Qt::NoModifier, QPoint(2, 30));
    w->ClientPnlMouseDown(w->Panel_Top, Qt::LeftButton, Qt::NoModifier, QPoint(30, 2));
    EXPECT_EQ(w->ControlListPT.size(), 1u);
    // The armed tool shows its cursor on the panel and the objects; a press on an object creates at
    // the pressed point, above it.
    EXPECT_EQ(w->ClientPnl->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(control(a)->cursor().shape(), Qt::BitmapCursor);
    // The press goes to a's widget at panel point (40, 30). The new line appears at that panel
    // point with ZOrder 1, above a.
    EQUIP_CONTROL *b = create(w->TBtn_HorizLine, QPoint(40, 30), control(a));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(control(b)->pos(), QPoint(40, 30));
    EXPECT_EQ(b->ZOrder, 1);
    // Creating the line disarmed the tool, so the panel cursor is back to the arrow.
    EXPECT_EQ(w->ClientPnl->cursor().shape(), Qt::ArrowCursor);
    // The picture tool with its dialog cancelled is not armed.
    w->OpenPictureDialog = [](const QString &, const QString &) { return QString(); };
    EXPECT_EQ(create(w->TBtn_BmpLoad, QPoint(5, 5)), nullptr);
    EXPECT_EQ(w->ControlListPT.size(), 2u);
}

TEST_F(EditorWindow, ContextMenuCreatesAtItsPoint)
{
    // A right press on the panel records PopupPoint in panel coordinates and opens the menu.
    w->ClientPnlMouseDown(w->ClientPnl, Qt::RightButton, Qt::NoModifier, QPoint(120, 80));
    EXPECT_EQ(w->PopupPoint, QPoint(120, 80));
    // The menu is hidden so the test can continue without it open.
    w->PopupMenu->hide();
    w->findChild<QAction *>(QStringLiteral("MN_CreateCircle"))->trigger();
    ASSERT_EQ(w->ControlListPT.size(), 1u);
    EXPECT_EQ(w->ControlListPT.back().Type, KindCircle);
    // The circle is created at PopupPoint with the fixed 70 x 70 size.
    EXPECT_EQ(control(&w->ControlListPT.back())->geometry(), QRect(120, 80, 70, 70));
    // The menu item also re-tags the rectangle button, which is why the next rectangle click
    // creates a circle.
    EXPECT_EQ(w->TBtn_Rect->property("Tag").toInt(), KindCircle);
    // The rectangle tool creates circles now.
    EXPECT_EQ(create(w->TBtn_Rect, QPoint(300, 10))->Type, KindCircle);
    // PopupPoint is set directly, so the menu item creates there without a right press.
    w->PopupPoint = QPoint(10, 200);
    w->findChild<QAction *>(QStringLiteral("MN_CreateSW2"))->trigger();
    EXPECT_EQ(w->ControlListPT.back().Type, KindSwitchImage);
    EXPECT_EQ(w->ControlListPT.back().props.TypeImg, 5);
    // The switch entry also updates the primitive button's tool tip.
    EXPECT_EQ(w->TBtn_ResPrimitive->toolTip(), QStringLiteral("Волновод - положение 1"));
}

TEST_F(EditorWindow, PressesSelectAndHandlesFollow)
{
    EQUIP_CONTROL *a = rect(10, 10, 100, 50);
    EQUIP_CONTROL *b = rect(200, 10, 100, 50);
    EQUIP_CONTROL *line = create(w->TBtn_HorizLine, QPoint(10, 200));
    press(a);
    EXPECT_EQ(w->SelectedListPT->size(), 1u);
    EXPECT_TRUE(activeHandles(a));
    // A Shift press on the only selected object removes it, leaving nothing selected.
    press(a, Qt::ShiftModifier);
    EXPECT_TRUE(w->SelectedListPT->empty());
    press(a);
    // Shift adds b, and with two selected neither shows active handles.
    press(b, Qt::ShiftModifier);
    EXPECT_EQ(w->SelectedListPT->size(), 2u);
    EXPECT_FALSE(activeHandles(a));
    EXPECT_FALSE(activeHandles(b));
    // A plain press on a member keeps the group; the drag moves both by the same offset.
    w->ClientPnlMouseDown(control(a), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(w->SelectedListPT->size(), 2u);
    // The offset is (2, 2), under the 5-pixel start, so nothing moves yet.
    w->ClientPnlMouseMove(control(a), Qt::LeftButton, QPoint(7, 7)); // below the 5-pixel start
    EXPECT_EQ(control(a)->pos(), QPoint(10, 10));
    // The offset is (20, 30) from the press at (5, 5), so a moves from (10, 10) to (30, 40) and b
    // from (200, 10) to (220, 40).
    w->ClientPnlMouseMove(control(a), Qt::LeftButton, QPoint(25, 35));
    w->ClientPnlMouseUp(control(a), Qt::LeftButton, QPoint(25, 35));
    EXPECT_EQ(control(a)->pos(), QPoint(30, 40));
    EXPECT_EQ(control(b)->pos(), QPoint(220, 40));
    // Handle 0 is 5 x 5 and sits 5 pixels up and left of the new top-left corner: (30, 40) - (5,
    // 5) = (25, 35).
    EXPECT_EQ(w->FindSelected(a)->handles[0]->geometry(), QRect(25, 35, 5, 5));
    // A horizontal line shows six handles, also after a key move and a drag.
    press(line);
    EXPECT_EQ(visibleHandles(line), 6);
    // An unmodified arrow key moves by 10: 200 becomes 210.
    w->FormKeyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(control(line)->y(), 210);
    EXPECT_EQ(visibleHandles(line), 6);
    w->ClientPnlMouseDown(control(line), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    w->ClientPnlMouseMove(control(line), Qt::LeftButton, QPoint(30, 1));
    w->ClientPnlMouseUp(control(line), Qt::LeftButton, QPoint(30, 1));
    // Pressed at x 1 and dragged to x 30, an offset of 29, so the line moves from x 10 to 39.
    EXPECT_EQ(control(line)->x(), 39);
    EXPECT_EQ(visibleHandles(line), 6);
}

TEST_F(EditorWindow, SelectionRectangleAndWalks)
{
    EQUIP_CONTROL *a = rect(50, 50, 10, 10);
    EQUIP_CONTROL *b = rect(300, 300, 10, 10);
    press(b);
    ASSERT_EQ(w->SelectedListPT->size(), 1u);
    // 20 x 100 selects nothing but has cleared the former selection.
    w->ClientPnlMouseDown(w->ClientPnl, Qt::LeftButton, Qt::NoModifier, QPoint(45, 45));
    w->ClientPnlMouseMove(w->ClientPnl, Qt::LeftButton, QPoint(65, 145));
    EXPECT_EQ(w->selShape->geometry(), QRect(45, 45, 20, 100));
    w->ClientPnlMouseUp(w->ClientPnl, Qt::LeftButton, QPoint(65, 145));
    ASSERT_TRUE(walksDone());
    // The earlier selection of b is gone even though the rectangle selected nothing.
    EXPECT_TRUE(w->SelectedListPT->empty());
    // 21 x 21 drawn from the lower right, the deselection first, then the rectangle.
    press(b);
    w->ClientPnlMouseDown(w->ClientPnl, Qt::LeftButton, Qt::NoModifier, QPoint(66, 66));
    // Dragging up and to the left still gives a rectangle whose top-left is the smaller corner.
    w->ClientPnlMouseMove(w->ClientPnl, Qt::LeftButton, QPoint(45, 45));
    EXPECT_EQ(w->selShape->geometry(), QRect(45, 45, 21, 21));
    w->ClientPnlMouseUp(w->ClientPnl, Qt::LeftButton, QPoint(45, 45));
    // The rubber band is hidden on release, before the walk finishes.
    EXPECT_FALSE(w->selShape->isVisible());
    ASSERT_TRUE(walksDone());
    ASSERT_EQ(w->SelectedListPT->size(), 1u);
    EXPECT_EQ(w->SelectedListPT->front().object, a);
    // An object selected by the rectangle gets inactive handles, unlike one selected by a press.
    EXPECT_FALSE(activeHandles(a));
    // Select all.
    w->MN_SelectAllClick();
    ASSERT_TRUE(walksDone());
    EXPECT_EQ(w->SelectedListPT->size(), 2u);
}

TEST_F(EditorWindow, UpAndDownRestack)
{
    const char *names[] = {"A", "B", "C", "D"};
    for (const char *n : names)
        control(rect(10, 10, 20, 20))->setProperty("Name", QString::fromLatin1(n));
    auto at = [&](int i) { return &*std::next(w->ControlListPT.begin(), i); };
    press(at(0));
    press(at(2), Qt::ShiftModifier);
    w->flChanged = false;
    // Up moves the selected A and C above the others, keeping their order, and unselected B and D
    // stay below; ZOrder is then renumbered 0 to 3.
    w->MN_UpClick();
    EXPECT_EQ(order(), (QStringList{"B", "D", "A", "C"}));
    EXPECT_TRUE(w->flChanged);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(at(i)->ZOrder, i);
    // Down moves the same pair to the bottom, again keeping their order.
    w->MN_DownClick();
    EXPECT_EQ(order(), (QStringList{"A", "C", "B", "D"}));
    // The top control is the last one.
    EXPECT_EQ(w->ClientPnl->childAt(15, 15)->property("Name").toString(), QStringLiteral("D"));
}

TEST_F(EditorWindow, HandleDragResizesAndMirrors)
{
    struct Case
    {
        int mode;
        QPoint to;
        QRect bounds;
        int after;
    };
    const Case cases[] = {
        {10, {200, 20}, {110, 20, 90, 40}, 12}, {10, {20, 30}, {20, 30, 90, 30}, 10},
        {14, {0, 0}, {0, 0, 10, 10}, 10},       {11, {50, 80}, {10, 60, 100, 20}, 15},
        {13, {5, 30}, {5, 10, 5, 50}, 17},      {15, {50, 0}, {10, 0, 100, 10}, 11},
    };
    // Traced from (10, 10, 100, 50), which spans x 10 to 110 and y 10 to 60. Mode 10 dragged to
    // (200, 20) passes the right edge at 110, so the box spans 110 to 200 by 20 to 60, which is
    // (110, 20, 90, 40), and the mode becomes 12.
    for (const Case &c : cases) {
        int mode = c.mode;
        EXPECT_EQ(builderResizeStep(QRect(10, 10, 100, 50), c.to, mode), c.bounds) << c.mode;
        EXPECT_EQ(mode, c.after) << c.mode;
    }
    // Through the handle: pressed, dragged past 5 pixels, released.
    EQUIP_CONTROL *a = rect(10, 10, 100, 50);
    press(a);
    QWidget *handle = w->FindSelected(a)->handles[0];
    // The press on handle 0 starts a resize; the editor receives later moves on the panel.
    w->SelShapeMouseDown(handle);
    w->ClientPnlMouseMove(w->ClientPnl, Qt::LeftButton, QPoint(200, 20));
    // Passing the right edge switches the mode from 10 to 12, as in the first table row.
    EXPECT_EQ(w->ResizeMode, 12);
    EXPECT_EQ(control(a)->geometry(), QRect(110, 20, 90, 40));
    w->ClientPnlMouseUp(w->ClientPnl, Qt::LeftButton, QPoint(200, 20));
    EXPECT_EQ(w->ResizeMode, 0);
    // The handle is put back 5 pixels up and left of the new corner (110, 20).
    EXPECT_EQ(w->FindSelected(a)->handles[0]->geometry(), QRect(105, 15, 5, 5));
    EXPECT_TRUE(w->FindSelected(a)->handles[0]->isVisible());
}

TEST_F(EditorWindow, KeysMoveResizeAndBeep)
{
    EQUIP_CONTROL *a = rect(10, 50, 1, 20);
    press(a);
    // Left by 10 from x 10 is refused with a beep, and the object stays put.
    w->FormKeyDown(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(control(a)->x(), 10);
    w->FormKeyDown(Qt::Key_Left, Qt::ControlModifier);
    // Ctrl moves by one pixel, so x goes from 10 to 9.
    EXPECT_EQ(control(a)->x(), 9);
    // Shift resizes by one pixel; width 1 cannot shrink to 0, so this beeps instead.
    w->FormKeyDown(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(control(a)->width(), 1);
    w->FormKeyDown(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(control(a)->y(), 40);
    w->FormKeyDown(Qt::Key_Down, Qt::ShiftModifier);
    // Shift+Down grows the height by 1, from 20 to 21.
    EXPECT_EQ(control(a)->height(), 21);
    // Right past the scroll range grows it.
    w->setRanges(800, 600);
    control(a)->setGeometry(889, 40, 1, 21);
    // From x 889 with width 1, a move by 10 puts the right edge at 900, and the range grows to
    // 900.
    w->FormKeyDown(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(w->horizontalRange(), 900);
    // Delete as the operator's key arrives: at the widget a click on the object left the focus on.
    control(a)->setGeometry(20, 40, 30, 21);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // A real click, so focus goes where the platform puts it; the asserts below require a child
    // widget rather than the window.
    QTest::mouseClick(control(a), Qt::LeftButton, Qt::NoModifier, QPoint(15, 10));
    ASSERT_EQ(w->SelectedListPT->size(), 1u);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_NE(focus, w.get());
    // The Delete key is sent to the focused child, so the editor must catch keys that arrive
    // there.
    QTest::keyClick(focus, Qt::Key_Delete);
    EXPECT_TRUE(w->ControlListPT.empty());
}

TEST_F(EditorWindow, DeleteRenumbersAndTheMenuCounts)
{
    // Five 20 x 20 rectangles at x 10, 40, 70, 100 and 130.
    for (int i = 0; i < 5; ++i)
        rect(10 + 30 * i, 10, 20, 20);
    auto at = [&](int i) { return &*std::next(w->ControlListPT.begin(), i); };
    press(at(0));
    press(at(2), Qt::ShiftModifier);
    // A right press opens the menu without changing the selection.
    w->ClientPnlMouseDown(control(at(4)), Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(w->SelectedListPT->size(), 2u);
    EXPECT_EQ(w->MN_Count->text(), QStringLiteral("Объектов: 5"));
    EXPECT_TRUE(w->MN_Shape->isEnabled());
    EXPECT_FALSE(w->MN_Text->isEnabled());
    EXPECT_FALSE(w->MN_Insert->isEnabled());
    // The press at (1, 1) on the object at (130, 10) becomes (131, 11) on the panel.
    EXPECT_EQ(w->PopupPoint, QPoint(131, 11));
    w->PopupMenu->hide();
    // The fifth object joins the first and third in the selection, making three.
    press(at(4), Qt::ShiftModifier);
    const QPointer<QWidget> gone = control(at(2));
    w->flChanged = false;
    // Deleting three of five leaves two, with ZOrder renumbered 0 and 1 and no leftover handles.
    w->MN_DeleteClick();
    EXPECT_TRUE(gone.isNull());
    ASSERT_EQ(w->ControlListPT.size(), 2u);
    EXPECT_EQ(at(0)->ZOrder, 0);
    EXPECT_EQ(at(1)->ZOrder, 1);
    EXPECT_TRUE(w->SelectedListPT->empty());
    EXPECT_TRUE(w->flChanged);
    EXPECT_TRUE(w->findChildren<TMyShape *>(QStringLiteral("Handle_0")).isEmpty());
    // With nothing selected, the menu's delete item is disabled.
    w->ClientPnlMouseDown(w->ClientPnl, Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_FALSE(w->MN_Delete->isEnabled());
    w->PopupMenu->hide();
}

TEST_F(EditorWindow, PictureToolTakesAFreeName)
{
    const QString equipment = dir.filePath(QStringLiteral("Equipment"));
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("a.BMP"));
    QImage(4, 4, QImage::Format_RGB32).save(source, "BMP");
    // img_004.bmp belongs to another diagram: the copy goes to 005.
    QFile::copy(source, equipment + QStringLiteral("/img_004.bmp"));
    // MaxImg says 3, but img_004.bmp already exists on disk, so the copy must take 005.
    state.MaxImg = 3;
    w->OpenPictureDialog = [&](const QString &, const QString &) { return source; };
    EQUIP_CONTROL *o = create(w->TBtn_BmpLoad, QPoint(10, 10));
    ASSERT_NE(o, nullptr);
    // The number comes from the search for a free name, while the source's upper-case extension is
    // kept.
    EXPECT_EQ(o->ExtImg, QStringLiteral("Equipment\\img_005.BMP"));
    EXPECT_EQ(state.MaxImg, 5);
    EXPECT_TRUE(QFile::exists(equipment + QStringLiteral("/img_005.BMP")));
    // A picture already in Equipment is used where it is.
    const QString inPlace = equipment + QStringLiteral("/img_007.bmp");
    QFile::copy(source, inPlace);
    w->OpenPictureDialog = [&](const QString &, const QString &) { return inPlace; };
    o = create(w->TBtn_BmpLoad, QPoint(50, 10));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ExtImg, QStringLiteral("Equipment\\img_007.bmp"));
    // A file already under Equipment is used as it is, and MaxImg stays 5 even though its number
    // is 7.
    EXPECT_EQ(state.MaxImg, 5);
    // A file that cannot be copied: the box, nothing created, the tool kept.
    w->OpenPictureDialog = [&](const QString &, const QString &) {
        return outside.filePath(QStringLiteral("none.png"));
    };
    // none.png does not exist, so the copy fails.
    EXPECT_EQ(create(w->TBtn_BmpLoad, QPoint(90, 10)), nullptr);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Ошибка копирования файла:\r")));
    // After the failed copy the tool stays armed as the external picture tool, and MaxImg is
    // unchanged.
    EXPECT_EQ(w->CurTool, KindFileImage);
    EXPECT_EQ(state.MaxImg, 5);
}

TEST_F(EditorWindow, EventsOfTheObjectsReachTheEditor)
{
    EQUIP_CONTROL *a = rect(10, 10, 100, 50);
    w->SelectControl(nullptr, 0, true);
    QWidget *c = control(a);
    const auto send = [](QWidget *to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, to->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(to, &e);
    };
    // The events go to the object's widget, not to editor methods, so this checks that its events
    // reach the editor.
    send(c, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    ASSERT_TRUE(w->SelectedListPT && w->SelectedListPT->size() == 1);
    send(c, QEvent::MouseMove, QPoint(25, 15), Qt::LeftButton);
    send(c, QEvent::MouseButtonRelease, QPoint(25, 15), Qt::NoButton);
    // The drag from (5, 5) to (25, 15) moves the object by (20, 10), from (10, 10) to (30, 20).
    EXPECT_EQ(c->pos(), QPoint(30, 20));
    // In live mode the editor leaves the objects alone.
    w->SetLiveMode(true);
    send(c, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    send(c, QEvent::MouseMove, QPoint(25, 15), Qt::LeftButton);
    send(c, QEvent::MouseButtonRelease, QPoint(25, 15), Qt::NoButton);
    EXPECT_EQ(c->pos(), QPoint(30, 20));
}

TEST_F(EditorWindow, EditsMarkTheDiagramChangedAndLoadingAsks)
{
    const QString file = dir.filePath(QStringLiteral("Equipment/other.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds no objects, so a completed load leaves the list empty.
    f.write("[BASE]\nCount=0\n[CONTROL_STOP]\n");
    f.close();
    EXPECT_FALSE(w->flChanged);
    rect(10, 10, 20, 20);
    EXPECT_TRUE(w->flChanged);
    // Answering No to the save question loads without saving and clears the changed flag.
    MessageBoxSeam::setNextAnswer(IDNO);
    w->StartLoad(file);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Вы изменили отображение по выбранной ЗС.\rСохранить изменения?"));
    EXPECT_FALSE(w->flChanged);
    // The load runs through the event loop, so the test waits until the file is no longer busy and
    // no load is pending.
    ASSERT_TRUE(pump([&] { return !w->flFileBusy && !w->FormLoadPT; }));
    EXPECT_TRUE(w->ControlListPT.empty());
    // Each edit sets the flag again.
    EQUIP_CONTROL *a = rect(10, 10, 20, 20);
    const auto edits = std::vector<std::function<void()>>{
        [&] { w->FormKeyDown(Qt::Key_Right, Qt::NoModifier); },
        [&] { w->FormKeyDown(Qt::Key_Right, Qt::ShiftModifier); },
        [&] { w->MN_DeleteClick(); },
    };
    for (const auto &edit : edits) {
        // a is reselected before each edit, and the flag is cleared so that each edit must set it
        // on its own.
        w->SelectControl(a, 0, true);
        w->flChanged = false;
        edit();
        EXPECT_TRUE(w->flChanged);
    }
}

} // namespace
} // namespace duve
