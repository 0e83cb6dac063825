// The diagram editor through the real main window against the simulator, as an administrator:
// objects created from the context menu and the tools, moved, bound in the palette, saved and
// uploaded, the upload served back to the station's live window by its refresh, and the question
// before unsaved changes are lost.

#include "main/main_frm.h"
#include "main/my_data.h"
#include "mimic/livestate.h"
#include "mimic/ui/builder_palette.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "model/inifile.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "support/controlstation.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <optional>

using namespace duve;

namespace {

class EditorE2E : public test::ControlE2E
{
protected:
    void SetUp() override
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
        ControlE2E::SetUp();
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_EQ(dynamic_cast<TSttnBuilderFrm *>(w), nullptr);
        ControlE2E::TearDown();
    }
    // The station's live window, opened by choosing the station in the network tree.
    TSttnBuilderFrm *openLive(TMainFrm &frm, int32_t number)
    {
        const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, number);
        if (!station || !pump([&] { return station->Access != 0; }))
            return nullptr;
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(station.get())));
        auto *w = dynamic_cast<TSttnBuilderFrm *>(station->clientFrm.data());
        if (!w || !pump([&] { return loaded(w) && !w->ControlListPT.empty(); }, 20000))
            return nullptr;
        return w;
    }
    // A window for looking at (DUVE_SHOT_DIR).
    static void shoot(QWidget *w, const QString &name)
    {
        if (const QString shots = qEnvironmentVariable("DUVE_SHOT_DIR"); !shots.isEmpty())
            w->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // The operator's choice in a palette list: the item with that data, then the list's signal.
    static bool choose(QComboBox *box, const QVariant &data)
    {
        const int i = box->findData(data);
        if (i < 0)
            return false;
        box->setCurrentIndex(i);
        emit box->activated(i);
        return true;
    }
    // The modem's operating mode from the device's next frames on, as a granted control leaves it.
    void pinMode(TMainFrm &frm, int32_t station, int32_t number, int32_t mode)
    {
        const ObjectTypePtr type = frm.model.FindType(1);
        const ParameterPtr prm = findParameter(*type->Params, QStringLiteral("Mode"));
        ASSERT_TRUE(prm && prm->controlId != 0);
        QByteArray value(prm->valueType == 'C' ? 1 : (prm->valueType == 'J' ? 2 : 4), '\0');
        value[0] = char(mode);
        telemetry.applyControl(station, 1, number, prm->controlId, value);
    }
    static bool loaded(const TSttnBuilderFrm *w) { return w && !w->flFileBusy && !w->FormLoadPT; }
    TSttnBuilderFrm *openEditor(TMainFrm &frm, int32_t station)
    {
        frm.mimic->pollMs = 20;
        frm.ClockImgDblClick();
        if (!frm.ToolBtn_Builder->isVisible())
            return nullptr;
        frm.ToolBtn_Builder->trigger();
        TSttnBuilderFrm *editor = frm.builderWindow();
        if (!editor)
            return nullptr;
        for (QAction *item : editor->SttnPopupMenu->actions())
            if (item->data().toInt() == station)
                item->trigger();
        return editor;
    }
    // The editor on the station's diagram, once the diagram's objects are there; null otherwise.
    TSttnBuilderFrm *openLoadedEditor(TMainFrm &frm, int32_t station)
    {
        TSttnBuilderFrm *editor = openEditor(frm, station);
        if (!editor || !pump([&] { return loaded(editor) && !editor->ControlListPT.empty(); }, 20000))
            return nullptr;
        return editor;
    }
    // The place in the simulator's record of the first request with the code from `from` on; a
    // file request (30) only for the file named.
    std::optional<std::size_t> requestAt(std::size_t from, int32_t code, const QString &file = QString()) const
    {
        const auto all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == code && (code != 30 || all[i].text(12, 80) == file))
                return i;
        return std::nullopt;
    }
    static QString saveQuestion()
    {
        return QStringLiteral("Вы изменили отображение по выбранной ЗС.\rСохранить изменения?");
    }
    // A point of the panel's visible part that no object or handle covers.
    static std::optional<QPoint> emptyPoint(TSttnBuilderFrm *editor)
    {
        const QRect seen = QRect(editor->ClientPnl->mapFrom(editor->ScrollBox->viewport(), QPoint(0, 0)),
                                 editor->ScrollBox->viewport()->size())
                               .intersected(editor->ClientPnl->rect());
        for (int y = seen.top() + 20; y < seen.bottom() - 20; y += 10)
            for (int x = seen.left() + 20; x < seen.right() - 20; x += 10)
                if (!editor->ClientPnl->childAt(QPoint(x, y)))
                    return QPoint(x, y);
        return std::nullopt;
    }
    // The operator's click with the button on the panel's point, delivered to what lies there.
    static void clickPanel(TSttnBuilderFrm *editor, Qt::MouseButton button, const QPoint &at)
    {
        QWidget *under = editor->ClientPnl->childAt(at);
        if (!under)
            under = editor->ClientPnl;
        QTest::mouseClick(under, button, {}, under->mapFrom(editor->ClientPnl, at));
    }
    // In test mode, an item of "Масштабирование" in the menu of a right click on the empty panel.
    static void scaleItem(TSttnBuilderFrm *editor, QAction *item)
    {
        const std::optional<QPoint> free = emptyPoint(editor);
        ASSERT_TRUE(free);
        clickPanel(editor, Qt::RightButton, *free);
        QMenu *menu = editor->EquipStatusMenu;
        ASSERT_TRUE(pump([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(editor->Scale->menuAction()).center());
        ASSERT_TRUE(pump([&] { return editor->Scale->isVisible(); }));
        QTest::mouseClick(editor->Scale, Qt::LeftButton, {}, editor->Scale->actionGeometry(item).center());
        ASSERT_TRUE(pump([&] { return !menu->isVisible(); }));
    }
    static void setTestMode(TSttnBuilderFrm *editor, bool on)
    {
        if (editor->flLiveMode != on)
            QTest::mouseClick(editor->TBtn_Test, Qt::LeftButton);
        ASSERT_EQ(editor->flLiveMode, on);
    }
    // The editor smaller than the diagram, so that a fit shrinks it.
    static void narrow(TSttnBuilderFrm *editor)
    {
        const QSize view = editor->ScrollBox->viewport()->size();
        editor->resize(editor->width() - view.width() + editor->horizontalRange() * 3 / 4,
                       editor->height() - view.height() + editor->verticalRange() * 3 / 4);
        QCoreApplication::processEvents();
    }
    // The centre of a control, in the panel's coordinates.
    static QPoint centreOf(const EQUIP_CONTROL &o)
    {
        return qobject_cast<QWidget *>(o.ObjControl.data())->geometry().center();
    }
    // The diagram's n-th object (its section number in the file).
    static EQUIP_CONTROL &objectAt(TSttnBuilderFrm *editor, int n)
    {
        return *std::next(editor->ControlListPT.begin(), n - 1);
    }
    static QWidget *controlAt(TSttnBuilderFrm *editor, int n)
    {
        return qobject_cast<QWidget *>(objectAt(editor, n).ObjControl.data());
    }
    static QString sectionOf(int n) { return QStringLiteral("CONTROL_%1").arg(n, 3, 10, QLatin1Char('0')); }
    using Bounds = std::array<int, 4>;
    static Bounds boundsOf(const IniFile &ini, int n)
    {
        const QString s = sectionOf(n);
        return Bounds{ini.readInteger(s, QStringLiteral("X"), -1), ini.readInteger(s, QStringLiteral("Y"), -1),
                      ini.readInteger(s, QStringLiteral("W"), -1), ini.readInteger(s, QStringLiteral("H"), -1)};
    }
    // A diagram of rectangles in rows that a load makes in 8 batches; made gets their bounds.
    static QByteArray batchedDiagram(std::vector<Bounds> *made = nullptr)
    {
        constexpr int kObjects = 8 * TFormLoad::kBatch;
        QByteArray file =
            "[BASE]\r\nColor=16777215\r\nCount=" + QByteArray::number(kObjects) + "\r\nWidth=830\r\nHeight=620\r\n";
        for (int i = 0; i < kObjects; ++i) {
            const Bounds b{10 + 40 * (i % 20), 10 + 30 * (i / 20), 25 + i % 7, 15 + i % 5};
            if (made)
                made->push_back(b);
            file += QStringLiteral("[CONTROL_%1]\r\nType=4\r\nX=%2\r\nY=%3\r\nW=%4\r\nH=%5\r\n")
                        .arg(i + 1, 3, 10, QLatin1Char('0'))
                        .arg(b[0])
                        .arg(b[1])
                        .arg(b[2])
                        .arg(b[3])
                        .toLatin1();
        }
        return file + "[CONTROL_STOP]\r\nFINISH=*** End of file ***\r\n";
    }
    // Calls fn once a load has made its first batch and waits between two batches: the objects
    // already made are there, the others still to come.
    struct BatchWatch : QObject
    {
        TSttnBuilderFrm *editor = nullptr;
        std::function<void()> fn;
        bool called = false;
        BatchWatch(TSttnBuilderFrm *w, std::function<void()> f) : editor(w), fn(std::move(f))
        {
            editor->ClientPnl->installEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() != QEvent::ChildAdded || called || !editor->FormLoadPT ||
                int(editor->ControlListPT.size()) < TFormLoad::kBatch)
                return false;
            called = true;
            QMetaObject::invokeMethod(this, fn, Qt::QueuedConnection);
            return false;
        }
    };
    // "Сохранить", and the file the simulator then holds.
    IniFile saveDiagram(TSttnBuilderFrm *editor, const QString &name)
    {
        QTest::mouseClick(editor->TBtn_SaveToFile, Qt::LeftButton);
        EXPECT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
        return IniFile::fromBytes(network.uploadedFile(name));
    }
    // The station chosen again in the editor's station menu: its diagram loaded from the server.
    bool reloadStation(TSttnBuilderFrm *editor, int32_t station)
    {
        const QPointer<QObject> shown = editor->ControlListPT.front().ObjControl;
        for (QAction *item : editor->SttnPopupMenu->actions())
            if (item->data().toInt() == station)
                item->trigger();
        return pump([&] { return !shown && loaded(editor) && !editor->ControlListPT.empty(); }, 20000);
    }
    // "Обновить схему" from the menu of a right click on the empty panel in test mode.
    static void refreshItem(TSttnBuilderFrm *editor)
    {
        const std::optional<QPoint> free = emptyPoint(editor);
        ASSERT_TRUE(free);
        clickPanel(editor, Qt::RightButton, *free);
        QMenu *menu = editor->EquipStatusMenu;
        ASSERT_TRUE(pump([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(editor->UpdateNames).center());
        ASSERT_TRUE(pump([&] { return !menu->isVisible(); }));
    }
    // The operator's click on an object's own widget.
    static void clickObject(const EQUIP_CONTROL &o, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        auto *control = qobject_cast<QWidget *>(o.ObjControl.data());
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(control, Qt::LeftButton, modifiers, control->rect().center());
    }
    // A key as the operator's arrives: at the widget with the focus, which lies in the editor and is
    // not the window itself.
    static void pressKey(TSttnBuilderFrm *editor, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_NE(focus, editor);
        ASSERT_TRUE(editor->isAncestorOf(focus)) << qPrintable(focus->objectName());
        QTest::keyClick(focus, key, modifiers);
    }
    // An item of the editor's context menu opened by a right click at the panel's point.
    static void popupItem(TSttnBuilderFrm *editor, const QPoint &at, QAction *item)
    {
        clickPanel(editor, Qt::RightButton, at);
        QMenu *menu = editor->PopupMenu;
        ASSERT_TRUE(pump([&] { return menu->isVisible(); }));
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        ASSERT_TRUE(pump([&] { return !menu->isVisible(); }));
    }
    // A "Создать" item at a right-click point of the empty panel.
    static void createAt(TSttnBuilderFrm *editor, const QString &item, const QPoint &at)
    {
        editor->ClientPnlMouseDown(editor->ClientPnl, Qt::RightButton, Qt::NoModifier, at);
        editor->PopupMenu->hide();
        editor->findChild<QAction *>(item)->trigger();
    }
};

TEST_F(EditorE2E, CreatedObjectsAreSavedUploadedAndAskedForBeforeLoss)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    const std::size_t before = editor->ControlListPT.size();
    EXPECT_FALSE(editor->flChanged);

    createAt(editor, QStringLiteral("MN_CreateCircle"), QPoint(400, 300));
    ASSERT_EQ(editor->ControlListPT.size(), before + 1);
    const EQUIP_CONTROL &circle = editor->ControlListPT.back();
    EXPECT_EQ(circle.Type, KindCircle);
    EXPECT_EQ(int(circle.ZOrder), int(before));
    // Moved with the keys, it is saved where it is.
    ASSERT_TRUE(activate(editor));
    clickObject(circle);
    ASSERT_TRUE(editor->SelectedListPT && editor->SelectedListPT->size() == 1);
    pressKey(editor, Qt::Key_Right);
    EXPECT_TRUE(editor->flChanged);

    editor->TBtn_SaveToFile->click();
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    const QString uploaded = fromCp1251(network.uploadedFile(QStringLiteral("sttn_003.ini")));
    ASSERT_FALSE(uploaded.isEmpty());
    EXPECT_TRUE(uploaded.contains(QStringLiteral("Count=%1").arg(before + 1)));
    EXPECT_TRUE(uploaded.contains(
        QStringLiteral("[CONTROL_%1]\nType=8\nX=410\nY=300\nW=70\nH=70\n").arg(before + 1, 3, 10, QLatin1Char('0'))))
        << qPrintable(uploaded.right(400));

    // Unsaved changes: choosing another station asks first. Yes saves the station shown and stays
    // on it; No loses them and shows the other station.
    createAt(editor, QStringLiteral("MN_CreateLabel"), QPoint(10, 10));
    EXPECT_TRUE(editor->flChanged);
    const auto choose = [&](int32_t station) {
        for (QAction *item : editor->SttnPopupMenu->actions())
            if (item->data().toInt() == station)
                item->trigger();
    };
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDYES);
    choose(1);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(editor->sttnPT.lock()->Number, 3);
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    EXPECT_TRUE(fromCp1251(network.uploadedFile(QStringLiteral("sttn_003.ini")))
                    .contains(QStringLiteral("Count=%1").arg(before + 2)));
    createAt(editor, QStringLiteral("MN_CreateLabel"), QPoint(10, 40));
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    choose(1);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(editor->sttnPT.lock()->Number, 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Вы изменили отображение по выбранной ЗС.\rСохранить изменения?"));
    EXPECT_FALSE(editor->flChanged);
    ASSERT_TRUE(pump([&] { return loaded(editor); }, 20000));
}

// The arrows move and resize what the operator's clicks selected, with the focus where the click
// left it (the scroll area takes it; it must not scroll instead), and on any of the diagram's own
// widgets. At the edge a move is refused with a beep; one to the right grows the scroll range. The
// save carries what the keys made.
TEST_F(EditorE2E, ArrowKeysMoveAndResizeTheSelectionFromTheFocusWidget)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->shownScale(), 1.0);
    ASSERT_EQ(editor->horizontalRange(), 600);
    ASSERT_TRUE(activate(editor));
    int beeps = 0;
    editor->Beep = [&] { ++beeps; };
    const auto objectAt = [&](int n) -> EQUIP_CONTROL & { return *std::next(editor->ControlListPT.begin(), n - 1); };
    const auto shown = [](const EQUIP_CONTROL &o) { return qobject_cast<QWidget *>(o.ObjControl.data())->geometry(); };
    const auto scrolled = [&] {
        return QPoint(editor->ScrollBox->horizontalScrollBar()->value(),
                      editor->ScrollBox->verticalScrollBar()->value());
    };
    EQUIP_CONTROL &rect = objectAt(2);    // 40, 60, 140, 70 in the file
    EQUIP_CONTROL &ellipse = objectAt(5); // 260, 60, 120, 70
    ASSERT_EQ(shown(rect), QRect(40, 60, 140, 70));
    ASSERT_EQ(shown(ellipse), QRect(260, 60, 120, 70));

    struct Press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QMargins change; // of left, top, right and bottom edges
    };
    const Press presses[] = {
        {Qt::Key_Right, Qt::NoModifier, {10, 0, 10, 0}},
        {Qt::Key_Down, Qt::NoModifier, {0, 10, 0, 10}},
        {Qt::Key_Left, Qt::ControlModifier, {-1, 0, -1, 0}},
        {Qt::Key_Up, Qt::ControlModifier, {0, -1, 0, -1}},
        {Qt::Key_Right, Qt::ControlModifier, {1, 0, 1, 0}},
        {Qt::Key_Down, Qt::ControlModifier, {0, 1, 0, 1}},
        {Qt::Key_Left, Qt::NoModifier, {-10, 0, -10, 0}},
        {Qt::Key_Up, Qt::NoModifier, {0, -10, 0, -10}},
        {Qt::Key_Right, Qt::ShiftModifier, {0, 0, 1, 0}},
        {Qt::Key_Down, Qt::ShiftModifier, {0, 0, 0, 1}},
        {Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier, {0, 0, 1, 0}},
        {Qt::Key_Left, Qt::ShiftModifier, {0, 0, -1, 0}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, 0, 0, -1}},
        {Qt::Key_Right, Qt::NoModifier, {10, 0, 10, 0}},
    };
    // Each press on every selected object, the focus kept in the diagram and nothing scrolled.
    const auto pressAll = [&](const std::vector<EQUIP_CONTROL *> &selected) {
        for (const Press &p : presses) {
            SCOPED_TRACE(QKeySequence(p.key | p.modifiers).toString().toStdString());
            std::vector<QRect> before;
            for (EQUIP_CONTROL *o : selected)
                before.push_back(shown(*o));
            const QPoint at = scrolled();
            pressKey(editor, p.key, p.modifiers);
            for (std::size_t i = 0; i < selected.size(); ++i) {
                const QRect &b = before[i];
                EXPECT_EQ(shown(*selected[i]),
                          QRect(QPoint(b.left() + p.change.left(), b.top() + p.change.top()),
                                QPoint(b.right() + p.change.right(), b.bottom() + p.change.bottom())));
            }
            EXPECT_EQ(scrolled(), at);
        }
    };

    // One object, selected by a click on it.
    clickObject(rect);
    ASSERT_TRUE(editor->SelectedListPT && editor->SelectedListPT->size() == 1);
    ASSERT_NE(QApplication::focusWidget(), editor);
    pressAll({&rect});
    EXPECT_EQ(shown(rect), QRect(50, 60, 141, 70));
    EXPECT_EQ(shown(ellipse), QRect(260, 60, 120, 70));
    EXPECT_TRUE(editor->flChanged);

    // Two, the second added with Shift.
    clickObject(ellipse, Qt::ShiftModifier);
    ASSERT_EQ(editor->SelectedListPT->size(), 2u);
    ASSERT_NE(QApplication::focusWidget(), editor);
    pressAll({&rect, &ellipse});
    EXPECT_EQ(shown(rect), QRect(60, 60, 142, 70));
    EXPECT_EQ(shown(ellipse), QRect(270, 60, 121, 70));

    // The ellipse alone, in a rectangle drawn around it from the empty panel.
    const QRect around = shown(ellipse).adjusted(-8, -8, 8, 8); // clear of its handles
    ASSERT_EQ(editor->ClientPnl->childAt(around.topLeft()), nullptr);
    QTest::mousePress(editor->ClientPnl, Qt::LeftButton, Qt::NoModifier, around.topLeft());
    QTest::mouseMove(editor->ClientPnl, around.center());
    QTest::mouseMove(editor->ClientPnl, around.bottomRight());
    QTest::mouseRelease(editor->ClientPnl, Qt::LeftButton, Qt::NoModifier, around.bottomRight());
    ASSERT_TRUE(pump([&] { return !editor->ActiveWaitingThread; }));
    ASSERT_TRUE(editor->SelectedListPT->size() == 1 && editor->SelectedListPT->front().object == &ellipse);
    ASSERT_TRUE(activate(editor)); // after the walk's progress window
    pressAll({&ellipse});
    EXPECT_EQ(shown(ellipse), QRect(280, 60, 122, 70));
    clickObject(rect);
    clickObject(ellipse, Qt::ShiftModifier);
    ASSERT_EQ(editor->SelectedListPT->size(), 2u);

    // Whichever of the diagram's own widgets has the focus (the viewport hands it to the scroll area).
    for (QWidget *focus : {editor->ClientPnl, qobject_cast<QWidget *>(rect.ObjControl.data())}) {
        SCOPED_TRACE(qPrintable(focus->objectName()));
        const QRect was = shown(rect);
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        pressKey(editor, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(shown(rect), was.translated(0, 1));
    }
    EXPECT_EQ(beeps, 0);

    // An object at left 10: Left is refused with a beep, Ctrl+Left takes it to 9.
    createAt(editor, QStringLiteral("MN_CreateRect"), QPoint(10, 150));
    EQUIP_CONTROL &made = editor->ControlListPT.back();
    const int width = shown(made).width();
    ASSERT_EQ(shown(made).topLeft(), QPoint(10, 150));
    clickObject(made);
    ASSERT_TRUE(editor->SelectedListPT->size() == 1 && editor->SelectedListPT->front().object == &made);
    pressKey(editor, Qt::Key_Left);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shown(made).left(), 10);
    pressKey(editor, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shown(made).left(), 9);

    // Moved right until its right edge is at 890, the range following it; with the range then set
    // to 800, the next Right brings the edge to 900 and the range with it.
    while (shown(made).left() + width + 10 <= 890)
        pressKey(editor, Qt::Key_Right);
    while (shown(made).left() + width < 890)
        pressKey(editor, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(shown(made).left() + width, 890);
    EXPECT_EQ(editor->horizontalRange(), 890);
    editor->InputBox = [](const QString &, const QString &, QString &value) {
        value = QStringLiteral("800");
        return true;
    };
    editor->item(QStringLiteral("MN_ClientWChange"))->trigger();
    ASSERT_EQ(editor->horizontalRange(), 800);
    pressKey(editor, Qt::Key_Right);
    EXPECT_EQ(shown(made).left() + width, 900);
    EXPECT_EQ(editor->horizontalRange(), 900);
    EXPECT_EQ(beeps, 1);

    // The save carries the new bounds.
    const QRect rectKeyed = shown(rect), ellipseKeyed = shown(ellipse), madeKeyed = shown(made);
    const int count = int(editor->ControlListPT.size());
    QTest::mouseClick(editor->TBtn_SaveToFile, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    const IniFile saved = IniFile::fromBytes(network.uploadedFile(QStringLiteral("sttn_003.ini")));
    EXPECT_EQ(saved.readInteger(QStringLiteral("BASE"), QStringLiteral("Width"), 0), 900);
    EXPECT_EQ(saved.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0), count);
    const auto bounds = [&](int n) {
        const QString s = QStringLiteral("CONTROL_%1").arg(n, 3, 10, QLatin1Char('0'));
        return QRect(saved.readInteger(s, QStringLiteral("X"), -1), saved.readInteger(s, QStringLiteral("Y"), -1),
                     saved.readInteger(s, QStringLiteral("W"), -1), saved.readInteger(s, QStringLiteral("H"), -1));
    };
    EXPECT_EQ(bounds(2), rectKeyed);
    EXPECT_EQ(bounds(5), ellipseKeyed);
    EXPECT_EQ(bounds(count), madeKeyed);
    EXPECT_EQ(madeKeyed.topLeft(), QPoint(900 - width, 150));

    // In test mode the keys leave the diagram alone, the selection kept or not.
    ASSERT_TRUE(activate(editor)); // after the save's progress window
    setTestMode(editor, true);
    ASSERT_FALSE(editor->SelectedListPT->empty());
    pressKey(editor, Qt::Key_Left);
    pressKey(editor, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(shown(made), madeKeyed);
    EXPECT_FALSE(editor->flChanged);
    EXPECT_EQ(beeps, 1);
    setTestMode(editor, false);

    // The palette keeps its own arrows: its type list steps on, the selection stays where it is.
    auto *palette = dynamic_cast<TSttnBuilderToolsFrm *>(frm.mimic->SttnBuilderToolsFrm.data());
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(pump([&] { return palette->isVisible() && palette->tabShown(palette->TSheetControl); }));
    QComboBox *types = palette->bind[0].CBox_Type;
    ASSERT_TRUE(activate(palette));
    QTest::mouseClick(types, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return types->view()->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pump([&] { return !types->view()->isVisible(); }));
    ASSERT_EQ(QApplication::focusWidget(), types);
    const int typeAt = types->currentIndex();
    QTest::keyClick(QApplication::focusWidget(), typeAt + 1 < types->count() ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_NE(types->currentIndex(), typeAt);
    EXPECT_EQ(shown(made), madeKeyed);
}

// With unsaved edits, each way of loading the shown station again asks to save; "Да" uploads the
// edits and only then loads: the upload is in the simulator's record before any GET_FILE of the
// diagram, and the diagram loaded holds the edit. An upload refused and given up loads nothing
// and leaves the edits in the window, still marked.
TEST_F(EditorE2E, ReloadWithUnsavedEditsWaitsForTheUpload)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *live = openLive(frm, 3);
    ASSERT_NE(live, nullptr);
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    const QString diagram = QStringLiteral("sttn_003.ini");
    const QString localFile = QDir(frm.mimic->equipmentFolder()).filePath(diagram);
    editor->OpenDialog = [&] { return localFile; };
    const auto chooseShown = [&] {
        for (QAction *item : editor->SttnPopupMenu->actions())
            if (item->data().toInt() == 3)
                item->trigger();
    };
    struct Reload
    {
        const char *way;
        std::function<void()> ask;
        bool fetches; // the load asks the server for the diagram
    };
    const std::vector<Reload> ways = {
        {"the station menu", chooseShown, true},
        {"the load button", [&] { editor->TBtn_LoadFromFile->click(); }, false},
        {"the live window's builder item", [&] { live->MN_SttnBuilder->trigger(); }, true},
    };
    int y = 10;
    for (const Reload &way : ways) {
        SCOPED_TRACE(way.way);
        const std::size_t mark = sim.requests().size();
        createAt(editor, QStringLiteral("MN_CreateLabel"), QPoint(10, y += 30));
        ASSERT_TRUE(editor->flChanged);
        const std::size_t count = editor->ControlListPT.size();
        const QPointer<QObject> shown = editor->ControlListPT.front().ObjControl;
        network.setWithhold([](const sim::ReceivedRequest &r) { return r.code == 33; });
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(IDYES);
        way.ask();
        ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
        EXPECT_EQ(MessageBoxSeam::shown()[0].text, saveQuestion());

        // The upload is out and not answered yet: nothing is loaded meanwhile.
        std::optional<std::size_t> upload;
        ASSERT_TRUE(pump([&] { return (upload = requestAt(mark, 33)).has_value(); }, 20000));
        EXPECT_FALSE(editor->FormLoadPT);
        EXPECT_TRUE(editor->flFileBusy);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(requestAt(mark, 30, diagram));
        const sim::ReceivedRequest held = sim.requests()[*upload];
        network.setWithhold(nullptr);
        ASSERT_TRUE(sim.send(network.putFile(held.id, held.record)));

        // Answered: the load follows and builds the objects anew from the diagram with the edit.
        ASSERT_TRUE(pump([&] { return !shown && loaded(editor) && !editor->FormSavePT; }, 20000));
        EXPECT_EQ(editor->ControlListPT.size(), count);
        EXPECT_FALSE(editor->flChanged);
        EXPECT_TRUE(fromCp1251(network.uploadedFile(diagram)).contains(QStringLiteral("Count=%1").arg(count)));
        const std::optional<std::size_t> fetch = requestAt(mark, 30, diagram);
        EXPECT_EQ(fetch.has_value(), way.fetches);
        if (fetch)
            EXPECT_GT(*fetch, *upload);
    }

    // Refused, and the operator gives the upload up: no load, the edit stays and is asked for again.
    const std::size_t mark = sim.requests().size();
    createAt(editor, QStringLiteral("MN_CreateLabel"), QPoint(10, y += 30));
    const std::size_t count = editor->ControlListPT.size();
    const QPointer<QObject> edit = editor->ControlListPT.back().ObjControl;
    const QByteArray onServer = network.uploadedFile(diagram);
    network.setUploadResult(-5);
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDYES);
    MessageBoxSeam::setNextAnswer(IDCANCEL);
    chooseShown();
    ASSERT_TRUE(pump([&] { return MessageBoxSeam::shown().size() == 2 && !editor->FormSavePT; }, 20000));
    network.setUploadResult(0);
    EXPECT_TRUE(MessageBoxSeam::shown()[1].text.startsWith(QStringLiteral("Отрицательный результат")));
    EXPECT_TRUE(requestAt(mark, 33));
    EXPECT_FALSE(editor->FormLoadPT);
    EXPECT_FALSE(editor->flFileBusy);
    EXPECT_TRUE(edit);
    EXPECT_EQ(editor->ControlListPT.size(), count);
    EXPECT_TRUE(editor->flChanged);
    EXPECT_FALSE(requestAt(mark, 30, diagram));
    EXPECT_EQ(network.uploadedFile(diagram), onServer);
    editor->flChanged = false;
}

// "Обновить схему" of the panel's menu in test mode, with a text just created: the question comes
// while the objects are still shown. "Да" uploads the diagram as shown, text and all, and loads
// only after the server took it; "Нет" loads the server's diagram without the text; "Отменить",
// or an upload refused and given up, keeps the text in the window, still unsaved, and loads nothing.
TEST_F(EditorE2E, RefreshWithUnsavedEditsAsksBeforeTheObjectsGo)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    const QString diagram = QStringLiteral("sttn_003.ini");
    const QString localFile = QDir(frm.mimic->equipmentFolder()).filePath(diagram);
    std::size_t onServer = editor->ControlListPT.size();

    struct Row
    {
        const char *name;
        int answer;       // to the save question
        int uploadResult; // the server's answer to the upload; refused ones are given up
        bool reloads;     // the diagram is fetched and built again
        bool keepsText;   // the text is in the window afterwards
    };
    const Row rows[] = {
        {"Отменить", IDCANCEL, 0, false, true},
        {"Да, upload refused", IDYES, -5, false, true},
        {"Да", IDYES, 0, true, true},
        {"Нет", IDNO, 0, true, false},
    };
    int answer = 0;
    QPointer<QObject> textAtQuestion;
    std::size_t objectsAtQuestion = 0;
    bool askedOnce = false;
    MessageBoxSeam::setHandler([&](const MsgRequest &r) -> int {
        if (r.text != saveQuestion())
            return IDCANCEL; // the refused upload: given up
        askedOnce = true;
        objectsAtQuestion = editor->ControlListPT.size();
        textAtQuestion = editor->ControlListPT.empty() ? nullptr : editor->ControlListPT.back().ObjControl;
        return answer;
    });
    const auto unsetHandler = qScopeGuard([] { MessageBoxSeam::setHandler(nullptr); });

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The text, made with its tool on the panel in editing mode.
        if (editor->flLiveMode)
            QTest::mouseClick(editor->TBtn_Test, Qt::LeftButton);
        ASSERT_FALSE(editor->flLiveMode);
        const std::optional<QPoint> at = emptyPoint(editor);
        ASSERT_TRUE(at);
        QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
        clickPanel(editor, Qt::LeftButton, *at);
        ASSERT_EQ(editor->ControlListPT.back().Type, KindLabel);
        const ControlProps made = editor->ControlListPT.back().props;
        const QPointer<QObject> text = editor->ControlListPT.back().ObjControl;
        const std::size_t count = editor->ControlListPT.size();
        ASSERT_TRUE(editor->flChanged);
        const auto textIn = [&](const QString &file) {
            const QString head = QStringLiteral("\nType=1\nX=%1\nY=%2\n").arg(made.X).arg(made.Y);
            return file.contains(QStringLiteral("[CONTROL_%1]").arg(count, 3, 10, QLatin1Char('0')) + head) &&
                   file.contains(QStringLiteral("Count=%1\n").arg(count));
        };
        const auto textShown = [&] {
            for (const EQUIP_CONTROL &o : editor->ControlListPT)
                if (o.Type == KindLabel && o.props.X == made.X && o.props.Y == made.Y && o.ObjControl)
                    return true;
            return false;
        };

        // "Тест", a right click on the empty panel, "Обновить схему" in the menu it opens.
        QTest::mouseClick(editor->TBtn_Test, Qt::LeftButton);
        ASSERT_TRUE(editor->flLiveMode);
        const std::optional<QPoint> free = emptyPoint(editor);
        ASSERT_TRUE(free);
        const std::size_t mark = sim.requests().size();
        const QByteArray serverCopy = network.uploadedFile(diagram);
        network.setUploadResult(row.uploadResult);
        network.setWithhold([](const sim::ReceivedRequest &r) { return r.code == 33; });
        MessageBoxSeam::reset();
        answer = row.answer;
        askedOnce = false;
        clickPanel(editor, Qt::RightButton, *free);
        QMenu *menu = editor->EquipStatusMenu;
        ASSERT_TRUE(pump([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(editor->UpdateNames).center());

        // Asked once, with the objects and the new text still there.
        ASSERT_TRUE(askedOnce);
        EXPECT_EQ(MessageBoxSeam::shown()[0].text, saveQuestion());
        EXPECT_EQ(MessageBoxSeam::shown()[0].buttons, MB_YESNOCANCEL);
        EXPECT_EQ(objectsAtQuestion, count);
        EXPECT_EQ(textAtQuestion, text);
        if (row.answer == IDYES) {
            // The upload is out and not answered yet: nothing is loaded meanwhile.
            std::optional<std::size_t> upload;
            ASSERT_TRUE(pump([&] { return (upload = requestAt(mark, 33)).has_value(); }, 20000));
            EXPECT_TRUE(text);
            EXPECT_FALSE(editor->FormLoadPT);
            EXPECT_FALSE(requestAt(mark, 30, diagram));
            const sim::ReceivedRequest held = sim.requests()[*upload];
            network.setWithhold(nullptr);
            ASSERT_TRUE(sim.send(network.putFile(held.id, held.record)));
            if (row.reloads) {
                ASSERT_TRUE(pump([&] { return !text && loaded(editor) && !editor->FormSavePT; }, 20000));
                const std::optional<std::size_t> fetch = requestAt(mark, 30, diagram);
                ASSERT_TRUE(fetch);
                EXPECT_GT(*fetch, *upload);
                EXPECT_TRUE(textIn(fromCp1251(network.uploadedFile(diagram))));
                onServer = count;
            } else {
                ASSERT_TRUE(pump([&] { return !editor->FormSavePT && !editor->flFileBusy; }, 20000));
                EXPECT_TRUE(MessageBoxSeam::shown().last().text.startsWith(QStringLiteral("Отрицательный")));
            }
            // Written here as shown, whatever the server did with it.
            QFile local(localFile);
            ASSERT_TRUE(local.open(QIODevice::ReadOnly));
            EXPECT_TRUE(textIn(fromCp1251(local.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
        } else if (row.reloads) {
            ASSERT_TRUE(pump([&] { return !text && loaded(editor); }, 20000));
            EXPECT_FALSE(requestAt(mark, 33));
            EXPECT_TRUE(requestAt(mark, 30, diagram));
        } else {
            pump([] { return false; }, 200);
            EXPECT_FALSE(requestAt(mark, 33));
        }
        network.setWithhold(nullptr);
        network.setUploadResult(0);

        if (row.keepsText && !row.reloads) {
            // Nothing loaded: the same objects, the text among them, still unsaved.
            EXPECT_TRUE(text);
            EXPECT_EQ(editor->ControlListPT.size(), count);
            EXPECT_TRUE(editor->flChanged);
            EXPECT_FALSE(editor->FormLoadPT);
            EXPECT_FALSE(requestAt(mark, 30, diagram));
            if (row.uploadResult != 0)
                EXPECT_EQ(network.uploadedFile(diagram), serverCopy);
        } else {
            // Loaded again from the server: the text there exactly when it was uploaded.
            EXPECT_FALSE(editor->flChanged);
            EXPECT_EQ(editor->ControlListPT.size(), onServer);
            EXPECT_EQ(textShown(), row.keepsText);
        }
    }
}

// Closing the program with unsaved edits in the editor: "Да" saves, and the close waits for the
// upload, with the waiting window up, and the upload reaches the simulator before the logout. An
// upload refused and given up is said plainly to have been saved on this workstation only.
TEST_F(EditorE2E, ProgramCloseWithUnsavedEditsUploadsThemBeforeTheLogout)
{
    struct Close
    {
        const char *name;
        int32_t uploadResult;
        QList<int> answers; // the close, the save question, the refusal's question
        bool reachesServer;
        bool held; // the server answers the upload only once the waiting window was seen
    };
    const Close closes[] = {
        {"upload taken", 0, {IDYES, IDYES}, true, true},
        {"upload refused and given up", -5, {IDYES, IDYES, IDCANCEL}, false, false},
    };
    const QString diagram = QStringLiteral("sttn_003.ini");
    for (const Close &c : closes) {
        SCOPED_TRACE(c.name);
        sim.stop();
        QString error;
        ASSERT_TRUE(sim.start(0, &error)) << qPrintable(error);
        network.setUploadResult(c.uploadResult);
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        frm.show();
        TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
        ASSERT_NE(editor, nullptr);
        createAt(editor, QStringLiteral("MN_CreateLabel"), QPoint(10, 10));
        ASSERT_TRUE(editor->flChanged);
        const QString edited = QStringLiteral("Count=%1").arg(editor->ControlListPT.size());
        const QByteArray onServer = network.uploadedFile(diagram);
        const std::size_t mark = sim.requests().size();
        MessageBoxSeam::reset();
        for (int answer : c.answers)
            MessageBoxSeam::setNextAnswer(answer);
        // While the close waits for the held answer: the waiting window shows the upload.
        QString waitingTitle;
        QTimer watch;
        if (c.held) {
            network.setWithhold([](const sim::ReceivedRequest &r) { return r.code == 33; });
            watch.setInterval(20);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                const std::optional<std::size_t> upload = requestAt(mark, 33);
                if (!upload)
                    return;
                watch.stop();
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("WaitFrm") && w->isVisible())
                        waitingTitle = w->windowTitle();
                const sim::ReceivedRequest held = sim.requests()[*upload];
                network.setWithhold(nullptr);
                sim.send(network.putFile(held.id, held.record));
            });
            watch.start();
        }
        EXPECT_TRUE(frm.close());
        network.setWithhold(nullptr);
        network.setUploadResult(0);
        if (c.held)
            EXPECT_EQ(waitingTitle, QStringLiteral("Сохранение данных: ") + diagram);

        const QList<MsgRequest> boxes = MessageBoxSeam::shown();
        ASSERT_GE(boxes.size(), 2);
        EXPECT_EQ(boxes[0].text, kAppClose);
        EXPECT_EQ(boxes[1].text, saveQuestion());
        const QString local = QDir(frm.mimic->equipmentFolder()).filePath(diagram);
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(fromCp1251(file.readAll()).contains(edited));
        ASSERT_TRUE(sim.waitForCode(3, 5000, mark));
        const std::optional<std::size_t> upload = requestAt(mark, 33);
        const std::optional<std::size_t> logout = requestAt(mark, 3);
        ASSERT_TRUE(upload && logout);
        EXPECT_LT(*upload, *logout);
        if (c.reachesServer) {
            EXPECT_EQ(boxes.size(), 2);
            EXPECT_TRUE(fromCp1251(network.uploadedFile(diagram)).contains(edited));
        } else {
            ASSERT_EQ(boxes.size(), 4);
            EXPECT_EQ(boxes[3].text, QStringLiteral("Схема ЗС сохранена только на этом рабочем месте:\r") + local +
                                         QStringLiteral("\rНа сервер она не передана."));
            EXPECT_EQ(network.uploadedFile(diagram), onServer);
        }
    }
}

// Closing the program with unsaved edits after the server has gone: "Да" writes the diagram here
// and says so at once (no upload is tried, no time-out is waited for: the clock stands still), and
// the file holds the edit. The same when a save begun before the close still waits to upload, and
// when the server took the connection back but never answered the registration.
TEST_F(EditorE2E, ProgramCloseWithoutServerWritesTheEditsHereAndSaysSoAtOnce)
{
    struct Close
    {
        const char *name;
        bool savedBefore; // "Сохранить" was clicked after the server went
        bool halfOpen;    // the reconnection is accepted and its registration never answered
    };
    for (const Close c : {Close{"edits unsaved", false, false}, Close{"a save waiting to upload", true, false},
                          Close{"registration unanswered", false, true}}) {
        SCOPED_TRACE(c.name);
        sim.stop();
        QString error;
        ASSERT_TRUE(sim.start(0, &error)) << qPrintable(error);
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        frm.show();
        TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
        ASSERT_NE(editor, nullptr);
        const std::optional<QPoint> at = emptyPoint(editor);
        ASSERT_TRUE(at);
        QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
        clickPanel(editor, Qt::LeftButton, *at);
        ASSERT_EQ(editor->ControlListPT.back().Type, KindLabel);
        ASSERT_TRUE(editor->flChanged);
        const QString edited = QStringLiteral("[CONTROL_%1]\nType=1\nX=%2\nY=%3\n")
                                   .arg(editor->ControlListPT.size(), 3, 10, QLatin1Char('0'))
                                   .arg(editor->ControlListPT.back().props.X)
                                   .arg(editor->ControlListPT.back().props.Y);
        const QString local = QDir(frm.mimic->equipmentFolder()).filePath(QStringLiteral("sttn_003.ini"));
        const auto localHoldsEdit = [&] {
            QFile file(local);
            return file.open(QIODevice::ReadOnly) &&
                   fromCp1251(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).contains(edited);
        };

        const std::size_t mark = sim.requests().size();
        if (c.halfOpen) {
            sim.setHandler(2, [](const sim::ReceivedRequest &) { return QList<QByteArray>{}; });
            ASSERT_TRUE(session.dropConnection());
            ASSERT_TRUE(pump([&] { return !state.flRegistered.load(); }));
            // The poll's tick finds the connection down and reconnects.
            ASSERT_TRUE(pump([&] {
                frm.equipCheck->EquipCheckTmrTimer(&frm.EquipCheckTmr);
                return sim.waitForCode(2, 200, mark);
            }));
            ASSERT_TRUE(pump([&] { return frm.mimic->connected(); }));
            ASSERT_FALSE(state.flRegistered.load());
        } else {
            sim.stop();
            ASSERT_TRUE(
                pump([&] { return frm.Session->ServerDisconnect && frm.Session->ServerDisconnect->isVisible(); }));
            ASSERT_FALSE(frm.mimic->connected());
        }
        ScopedManualClock clock;
        if (c.savedBefore) {
            QTest::mouseClick(editor->TBtn_SaveToFile, Qt::LeftButton);
            ASSERT_TRUE(pump([&] { return localHoldsEdit(); }));
            ASSERT_TRUE(editor->FormSavePT);
        }

        bool gaveUp = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            gaveUp = true;
            if (TSttnBuilderFrm *e = frm.builderWindow())
                e->stopThreads();
        });
        guard.start(20000);
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(IDYES); // close
        MessageBoxSeam::setNextAnswer(IDYES); // save
        EXPECT_TRUE(frm.close());
        guard.stop();
        EXPECT_FALSE(gaveUp);

        QStringList texts;
        for (const MsgRequest &r : MessageBoxSeam::shown())
            texts << r.text;
        EXPECT_EQ(texts, (QStringList{kAppClose, saveQuestion(),
                                      QStringLiteral("Схема ЗС сохранена только на этом рабочем месте:\r") + local +
                                          QStringLiteral("\rНа сервер она не передана.")}));
        EXPECT_TRUE(localHoldsEdit());
        // No upload was even queued.
        EXPECT_FALSE(requestAt(mark, 33));
        std::lock_guard<std::mutex> lock(state.csToWrite);
        for (const Control &r : state.AwaitList)
            EXPECT_NE(r.code(), 33);
    }
}

// A circle drawn with the tool, bound in the palette to a modem's mode with a colour per value,
// saved; the upload holds the binding, and the station's live window, after "Обновить схему",
// shows the circle in the colour of the modem's current mode.
TEST_F(EditorE2E, CircleBoundInThePaletteIsSavedAndFollowsTheModeLive)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    pinMode(frm, 1, 1, 0);
    TSttnBuilderFrm *live = openLive(frm, 1);
    ASSERT_NE(live, nullptr);
    const std::size_t before = live->ControlListPT.size();
    const auto circleOf = [](TSttnBuilderFrm *w) -> TMyShape * {
        for (const EQUIP_CONTROL &o : w->ControlListPT)
            if (o.Type == KindCircle && o.props.X == 300 && o.props.Y == 370)
                return dynamic_cast<TMyShape *>(o.ObjControl.data());
        return nullptr;
    };
    EXPECT_EQ(circleOf(live), nullptr);

    TSttnBuilderFrm *editor = openEditor(frm, 1);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(editor) && editor->ControlListPT.size() == before; }, 20000));
    auto *palette = dynamic_cast<TSttnBuilderToolsFrm *>(frm.mimic->SttnBuilderToolsFrm.data());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Tag, 1);

    // The circle tool from the shape tool's drop-down; the press lands on the station's frame.
    editor->MN_ShapeCircle->trigger();
    editor->TBtn_Rect->click();
    const QPoint at(300, 370);
    QWidget *under = editor->ClientPnl->childAt(at);
    ASSERT_NE(under, nullptr);
    ASSERT_NE(under, editor->ClientPnl);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(editor->ClientPnl, at));
    ASSERT_EQ(editor->ControlListPT.size(), before + 1);
    EQUIP_CONTROL &circle = editor->ControlListPT.back();
    EXPECT_EQ(circle.Type, KindCircle);
    EXPECT_EQ(circle.props.X, 300);
    EXPECT_EQ(circle.props.Y, 370);
    // The new circle is selected and the palette offers its binding.
    ASSERT_TRUE(pump([&] { return editor->SelectedListPT && editor->SelectedListPT->size() == 1; }));
    EXPECT_EQ(editor->SelectedListPT->front().object, &circle);
    ASSERT_TRUE(pump([&] { return palette->tabShown(palette->TSheetControl); }));

    // Bound in the palette: the modem type, modem 1, its "Mode", a colour for each of its two values.
    TSttnBuilderToolsFrm::Binding &b = palette->bind[0];
    ASSERT_TRUE(choose(b.CBox_Type, 1));
    ASSERT_TRUE(choose(b.CBox_Num, 1));
    ASSERT_TRUE(choose(b.CBox_Param, QStringLiteral("Mode")));
    EXPECT_EQ(circle.equPT_1.lock(), frm.model.FindType(1)->findObject(1, 1));
    ASSERT_TRUE(circle.clr_1);
    ASSERT_EQ(b.CBox_Value->count(), 2);
    const uint32_t colours[2] = {0x0080FF, 0xFF8000};
    for (int32_t v = 0; v < 2; ++v) {
        ASSERT_TRUE(choose(b.CBox_Value, v));
        palette->ColorDialog = [&colours, v](uint32_t &c) { return c = colours[v], true; };
        ASSERT_TRUE(b.Btn_Clr->isVisibleTo(palette));
        b.Btn_Clr->click();
    }
    EXPECT_TRUE(editor->flChanged);
    shoot(editor, QStringLiteral("editor_circle"));
    shoot(palette, QStringLiteral("editor_palette"));
    if (!qEnvironmentVariable("DUVE_SHOT_DIR").isEmpty()) {
        auto *shape = qobject_cast<QWidget *>(circle.ObjControl.data());
        editor->ClientPnlMouseDown(shape, Qt::RightButton, Qt::NoModifier, QPoint(35, 35));
        shoot(editor->PopupMenu, QStringLiteral("editor_menu"));
        editor->PopupMenu->hide();
        const QSize size = editor->size();
        editor->resize(1400, 700);
        shoot(editor, QStringLiteral("editor_wide"));
        editor->resize(size);
        palette->PageControl1->setCurrentWidget(palette->TSheetEquip);
        shoot(palette, QStringLiteral("editor_palette_tree"));
        palette->PageControl1->setCurrentWidget(palette->TSheetControl);
    }

    editor->TBtn_SaveToFile->click();
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    EXPECT_FALSE(editor->flChanged);
    const QString uploaded = fromCp1251(network.uploadedFile(QStringLiteral("sttn_001.ini")));
    const QString section = QStringLiteral("[CONTROL_%1]\n").arg(before + 1, 3, 10, QLatin1Char('0'));
    const qsizetype from = uploaded.indexOf(section);
    ASSERT_GE(from, 0) << qPrintable(uploaded.right(600));
    const QString circleKeys = uploaded.mid(from, uploaded.indexOf(QStringLiteral("\n["), from + 1) - from);
    EXPECT_TRUE(circleKeys.startsWith(section + QStringLiteral("Type=8\nX=300\nY=370\nW=70\nH=70\n")))
        << qPrintable(circleKeys);
    EXPECT_TRUE(circleKeys.contains(QStringLiteral("\nEqType_1=1\nEqNum_1=1\nParam_1=Mode\nParamCnt_1=2\n"
                                                   "ParamVal_1_0=%1\nParamVal_1_1=%2\n")
                                        .arg(colours[0])
                                        .arg(colours[1])))
        << qPrintable(circleKeys);
    EXPECT_FALSE(circleKeys.contains(QStringLiteral("EqType_2")));

    // "Обновить схему" in the live window shows the saved circle in the colour of the current mode.
    live->UpdateNames->trigger();
    ASSERT_TRUE(pump([&] { return loaded(live) && circleOf(live); }, 20000));
    TMyShape *shown = circleOf(live);
    ASSERT_NE(shown, nullptr);
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    for (int32_t mode : {0, 1, 0}) {
        pinMode(frm, 1, 1, mode);
        ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
        ASSERT_TRUE(pump([&] { return shown->brush().color() == QColor(rgbFromColorRef(colours[mode])); }))
            << "mode " << mode << ", brush " << qPrintable(shown->brush().color().name());
        EXPECT_EQ(modem->PrmValues->at(2).current->i, mode);
        shoot(live, QStringLiteral("live_circle_%1").arg(mode));
    }
    // A press on the circle chooses its modem in the network tree.
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(35, 35));
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    EXPECT_EQ(frm.TreeFrm->NetworkTree->currentIndex(), tree.indexOf(tree.nodeOf(modem.get())));

    // A save that cannot store its file leaves the edits marked unsaved, so closing still asks.
    createAt(editor, QStringLiteral("MN_CreateLabel"), QPoint(600, 10));
    ASSERT_TRUE(editor->flChanged);
    const QDir local(frm.mimic->equipmentFolder());
    ASSERT_TRUE(QFile::remove(local.filePath(QStringLiteral("sttn_001.ini"))));
    ASSERT_TRUE(local.mkdir(QStringLiteral("sttn_001.ini")));
    MessageBoxSeam::reset();
    editor->TBtn_SaveToFile->click();
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Error of INI-file")));
    EXPECT_TRUE(editor->flChanged);
}

// A diagram fitted into a smaller window and edited there is saved at its natural size, whichever
// way it was fitted: what a save at the natural size wrote stays as it was for every untouched
// object and for "BASE"; the object moved with the keys, the text made with its tool and the font
// chosen in the dialog are stored at their shown bounds and size divided by the factor, the moved
// objects only in the coordinates the move changed. The fit stays after test mode is left.
TEST_F(EditorE2E, DiagramFittedIntoTheWindowIsSavedAtItsNaturalSize)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    narrow(editor);
    ASSERT_TRUE(activate(editor));
    const QString diagram = QStringLiteral("sttn_003.ini");
    const auto save = [&] {
        QTest::mouseClick(editor->TBtn_SaveToFile, Qt::LeftButton);
        EXPECT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
        return IniFile::fromBytes(network.uploadedFile(diagram));
    };
    const auto section = [](int n) { return QStringLiteral("CONTROL_%1").arg(n, 3, 10, QLatin1Char('0')); };
    using Bounds = std::array<int, 4>;
    const auto bounds = [](const IniFile &ini, const QString &s) {
        return Bounds{ini.readInteger(s, QStringLiteral("X"), -1), ini.readInteger(s, QStringLiteral("Y"), -1),
                      ini.readInteger(s, QStringLiteral("W"), -1), ini.readInteger(s, QStringLiteral("H"), -1)};
    };
    const auto loadInTestMode = [&] {
        // Automatic scaling kept from an earlier session; "Обновить схему" loads the diagram.
        frm.shell.settings.MainWin.MnemonicScale = true;
        setTestMode(editor, true);
        const QPointer<QObject> first = editor->ControlListPT.front().ObjControl;
        const std::optional<QPoint> free = emptyPoint(editor);
        ASSERT_TRUE(free);
        clickPanel(editor, Qt::RightButton, *free);
        QMenu *menu = editor->EquipStatusMenu;
        ASSERT_TRUE(pump([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(editor->UpdateNames).center());
        ASSERT_TRUE(pump([&] { return !first && loaded(editor) && !editor->ControlListPT.empty(); }, 20000));
    };
    struct Fit
    {
        const char *way;
        std::function<void()> fit;
    };
    const Fit fits[] = {
        {"Ручное, chosen already",
         [&] {
             setTestMode(editor, true);
             scaleItem(editor, editor->Scale_Manual);
         }},
        {"Автоматическое",
         [&] {
             setTestMode(editor, true);
             scaleItem(editor, editor->Scale_Automatic);
             EXPECT_TRUE(frm.shell.settings.MainWin.MnemonicScale);
         }},
        {"a load in test mode", loadInTestMode},
    };
    bool first = true;
    // The text the last fitted save wrote for the text made with its tool: loaded at the natural
    // size, it is saved as it was stored.
    std::optional<std::pair<int, Bounds>> madeBefore;
    for (const Fit &way : fits) {
        SCOPED_TRACE(way.way);
        // Loaded again in editing mode, at its natural size.
        setTestMode(editor, false);
        frm.shell.settings.MainWin.MnemonicScale = false;
        const QPointer<QObject> shown = editor->ControlListPT.front().ObjControl;
        for (QAction *item : editor->SttnPopupMenu->actions())
            if (item->data().toInt() == 3)
                item->trigger();
        ASSERT_TRUE(pump([&] { return !shown && loaded(editor) && !editor->ControlListPT.empty(); }, 20000));
        ASSERT_EQ(editor->shownScale(), 1.0);
        const IniFile natural = save();
        EXPECT_EQ(natural.readInteger(QStringLiteral("BASE"), QStringLiteral("Width"), 0), 600);
        EXPECT_EQ(natural.readInteger(QStringLiteral("BASE"), QStringLiteral("Height"), 0), 300);
        const int count = natural.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0);
        ASSERT_EQ(count, int(editor->ControlListPT.size()));
        if (first) {
            // As the demo's file has them.
            EXPECT_EQ(bounds(natural, section(2)), (Bounds{40, 60, 140, 70}));
            EXPECT_EQ(natural.readInteger(section(3), QStringLiteral("FnSize"), 0), 9);
            first = false;
        }
        if (madeBefore)
            EXPECT_EQ(bounds(natural, section(madeBefore->first)), madeBefore->second);

        way.fit();
        const double k = editor->shownScale();
        ASSERT_LT(k, 0.9);
        setTestMode(editor, false);
        EXPECT_EQ(editor->shownScale(), k);
        // Back in the editor after the menus.
        ASSERT_TRUE(activate(editor));

        auto objectAt = [&](int n) -> EQUIP_CONTROL & { return *std::next(editor->ControlListPT.begin(), n - 1); };
        // A font for the framed text.
        EQUIP_CONTROL &text = objectAt(3);
        ASSERT_EQ(text.Type, KindStaticText);
        clickPanel(editor, Qt::LeftButton, centreOf(text));
        ASSERT_TRUE(editor->SelectedListPT && editor->SelectedListPT->size() == 1);
        editor->FontDialog = [](QFont &f) {
            f.setPointSize(12);
            return true;
        };
        editor->item(QStringLiteral("MN_Font"))->trigger();
        // The rectangle moved with the keys: ten pixels right, one down.
        EQUIP_CONTROL &moved = objectAt(2);
        clickPanel(editor, Qt::LeftButton, centreOf(moved));
        ASSERT_EQ(editor->SelectedListPT->front().object, &moved);
        pressKey(editor, Qt::Key_Right);
        pressKey(editor, Qt::Key_Down, Qt::ControlModifier);
        const QRect movedShown = qobject_cast<QWidget *>(moved.ObjControl.data())->geometry();
        // A text made with its tool.
        const std::optional<QPoint> at = emptyPoint(editor);
        ASSERT_TRUE(at);
        QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
        clickPanel(editor, Qt::LeftButton, *at);
        ASSERT_EQ(int(editor->ControlListPT.size()), count + 1);
        ASSERT_EQ(editor->ControlListPT.back().Type, KindLabel);
        const QRect madeShown = qobject_cast<QWidget *>(editor->ControlListPT.back().ObjControl.data())->geometry();
        // The picture sized to itself moved with the keys: its place is the operator's, its size
        // the picture's.
        EQUIP_CONTROL &picture = objectAt(8);
        ASSERT_TRUE(picture.props.Autosize);
        clickPanel(editor, Qt::LeftButton, centreOf(picture));
        ASSERT_EQ(editor->SelectedListPT->front().object, &picture);
        const QRect pictureWas = qobject_cast<QWidget *>(picture.ObjControl.data())->geometry();
        pressKey(editor, Qt::Key_Right);
        const QRect pictureShown = qobject_cast<QWidget *>(picture.ObjControl.data())->geometry();
        ASSERT_NE(pictureShown.topLeft(), pictureWas.topLeft());
        // The title sized to its text gets a longer one, as a live value gives a text in test mode:
        // it grows by itself and stays untouched.
        auto *title = qobject_cast<TDiagramLabel *>(objectAt(1).ObjControl.data());
        ASSERT_TRUE(title && objectAt(1).props.Autosize);
        const QRect titleShown = title->geometry();
        title->setText(title->text() + QStringLiteral(": Включено"));
        title->adjustSize();
        ASSERT_NE(title->geometry(), titleShown);
        ASSERT_EQ(title->geometry().topLeft(), titleShown.topLeft());
        ASSERT_TRUE(editor->flChanged);

        const auto divided = [k](const QRect &r) {
            return Bounds{qRound(r.x() / k), qRound(r.y() / k), qRound(r.width() / k), qRound(r.height() / k)};
        };
        const IniFile fitted = save();
        EXPECT_EQ(fitted.readInteger(QStringLiteral("BASE"), QStringLiteral("Width"), 0), 600);
        EXPECT_EQ(fitted.readInteger(QStringLiteral("BASE"), QStringLiteral("Height"), 0), 300);
        EXPECT_EQ(fitted.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0), count + 1);
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(n);
            if (n == 2) {
                // Moved, not resized: its size stays as stored.
                const Bounds was = bounds(natural, section(n));
                EXPECT_EQ(bounds(fitted, section(n)),
                          (Bounds{qRound(movedShown.x() / k), qRound(movedShown.y() / k), was[2], was[3]}));
            } else if (n == 8) {
                // Moved to the right only.
                const Bounds was = bounds(natural, section(n));
                EXPECT_EQ(bounds(fitted, section(n)), (Bounds{qRound(pictureShown.x() / k), was[1], was[2], was[3]}));
            } else if (n == 3) {
                EXPECT_EQ(fitted.readInteger(section(n), QStringLiteral("FnSize"), 0), qRound(12 / k));
                EXPECT_EQ(bounds(fitted, section(n)), bounds(natural, section(n)));
            } else {
                EXPECT_EQ(fitted.rawLines(section(n)), natural.rawLines(section(n)));
            }
        }
        // Made at its natural size and shown at the scale: its place is the click's, its size the
        // text's at the natural font (the next natural save reads it back).
        const Bounds made = bounds(fitted, section(count + 1));
        EXPECT_EQ(made[0], divided(madeShown)[0]);
        EXPECT_EQ(made[1], divided(madeShown)[1]);
        EXPECT_EQ(fitted.readInteger(section(count + 1), QStringLiteral("FnSize"), 0), 8);
        EXPECT_DOUBLE_EQ(qobject_cast<QWidget *>(editor->ControlListPT.back().ObjControl.data())->font().pointSizeF(),
                         8 * k);
        madeBefore.emplace(count + 1, made);

        // Saved again unchanged at the same scale, nothing drifts.
        const IniFile again = save();
        for (int n = 1; n <= count + 1; ++n)
            EXPECT_EQ(again.rawLines(section(n)), fitted.rawLines(section(n))) << n;
        EXPECT_EQ(again.rawLines(QStringLiteral("BASE")), fitted.rawLines(QStringLiteral("BASE")));
    }
}

// "Масштабирование" > "Ручное" on a fitted diagram with unsaved edits asks first. "Отменить" leaves
// the choice, the setting and the fit as they were, so the next "Ручное" asks again; "Да" and
// "Нет" choose manual scaling and show the diagram at its natural size, "Да" once the upload was
// taken, with the edit (the choice itself is made then).
TEST_F(EditorE2E, ManualScalingWithUnsavedEditsAsksFirst)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    narrow(editor);
    struct Row
    {
        const char *name;
        int answer;
        bool chosen;    // manual scaling is chosen and the diagram back at its natural size
        bool keepsEdit; // the text made is in the window afterwards
    };
    const Row rows[] = {
        {"Отменить", IDCANCEL, false, true},
        {"Да", IDYES, true, true},
        {"Нет", IDNO, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setTestMode(editor, true);
        scaleItem(editor, editor->Scale_Automatic);
        const double k = editor->shownScale();
        ASSERT_LT(k, 0.9);
        ASSERT_TRUE(frm.shell.settings.MainWin.MnemonicScale);
        setTestMode(editor, false);
        const std::optional<QPoint> at = emptyPoint(editor);
        ASSERT_TRUE(at);
        QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
        clickPanel(editor, Qt::LeftButton, *at);
        ASSERT_TRUE(editor->flChanged);
        const QPointer<QObject> made = editor->ControlListPT.back().ObjControl;
        const std::size_t count = editor->ControlListPT.size();
        setTestMode(editor, true);

        const std::size_t mark = sim.requests().size();
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(row.answer);
        scaleItem(editor, editor->Scale_Manual);
        ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
        EXPECT_EQ(MessageBoxSeam::shown()[0].text, saveQuestion());
        EXPECT_EQ(MessageBoxSeam::shown()[0].buttons, MB_YESNOCANCEL);
        if (!row.chosen) {
            EXPECT_FALSE(editor->Scale_Manual->isChecked());
            EXPECT_TRUE(editor->Scale_Automatic->isChecked());
            EXPECT_TRUE(frm.shell.settings.MainWin.MnemonicScale);
            pump([] { return false; }, 200);
            EXPECT_EQ(editor->shownScale(), k);
            EXPECT_TRUE(made);
            EXPECT_TRUE(editor->flChanged);
            EXPECT_EQ(editor->ControlListPT.size(), count);
            EXPECT_FALSE(editor->FormLoadPT);
            EXPECT_FALSE(requestAt(mark, 33));
            continue;
        }
        ASSERT_TRUE(pump([&] { return !made && loaded(editor) && !editor->FormSavePT; }, 20000));
        EXPECT_TRUE(editor->Scale_Manual->isChecked());
        EXPECT_FALSE(editor->Scale_Automatic->isChecked());
        EXPECT_FALSE(frm.shell.settings.MainWin.MnemonicScale);
        EXPECT_EQ(editor->shownScale(), 1.0);
        EXPECT_EQ(editor->horizontalRange(), 600);
        EXPECT_EQ(editor->verticalRange(), 300);
        EXPECT_FALSE(editor->flChanged);
        EXPECT_EQ(editor->ControlListPT.size(), row.keepsEdit ? count : count - 1);
        EXPECT_EQ(requestAt(mark, 33).has_value(), row.answer == IDYES);
        EXPECT_EQ(MessageBoxSeam::shown().size(), 1);
    }
}

// Objects of the demo's station 1 by their place in its file.
constexpr int kEditorEbNo = 9;
constexpr int kEditorYellowSquare = 19;
constexpr int kEditorEllipse = 20;

// A diagram shown in test mode takes live values into its texts, is fitted, fitted again after a
// resize, and saved; reloaded from the server, the same again, three times. No object was touched:
// each save writes every object as the save at the natural size did, the labels that grew with
// their live values too.
TEST_F(EditorE2E, UntouchedObjectsKeepTheirNumbersThroughLiveValuesFitsAndReloads)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 1);
    ASSERT_NE(editor, nullptr);
    const QString diagram = QStringLiteral("sttn_001.ini");
    // Saved at the natural size and loaded again: the object without a control of its own is not
    // written, so the objects keep these places from now on.
    saveDiagram(editor, diagram);
    ASSERT_TRUE(reloadStation(editor, 1));
    const IniFile natural = saveDiagram(editor, diagram);
    const int count = natural.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0);
    ASSERT_EQ(count, int(editor->ControlListPT.size()));
    const Bounds ebNo = boundsOf(natural, kEditorEbNo);
    ASSERT_EQ(ebNo[0], 355);
    ASSERT_EQ(ebNo[1], 145);
    narrow(editor);
    // The modem's measured values are in.
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    const ParameterPtr ebNoValue = findParameter(*frm.model.FindType(1)->Params, QStringLiteral("EbNo"));
    ASSERT_TRUE(modem && ebNoValue);
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
    ASSERT_TRUE(pump([&] { return boundValue(*modem, *ebNoValue) != nullptr; }));

    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        if (cycle > 1)
            ASSERT_TRUE(reloadStation(editor, 1));
        // The live value shows before the fit: the centred label sized to its text grows.
        auto *label = qobject_cast<TDiagramLabel *>(controlAt(editor, kEditorEbNo));
        ASSERT_NE(label, nullptr);
        const int narrowWidth = label->width();
        setTestMode(editor, true);
        ASSERT_TRUE(label->text().endsWith(QStringLiteral(" дБ")));
        EXPECT_GT(label->width(), narrowWidth);
        scaleItem(editor, editor->Scale_Automatic);
        const double fitted = editor->shownScale();
        ASSERT_LT(fitted, 0.9);
        // A smaller window: the automatic scaling fits again once the window keeps its size.
        editor->resize(editor->width() - 30 - 10 * cycle, editor->height() - 20);
        ASSERT_TRUE(pump([&] { return editor->shownScale() < fitted; }, 5000));
        setTestMode(editor, false);

        const IniFile saved = saveDiagram(editor, diagram);
        EXPECT_EQ(saved.rawLines(QStringLiteral("BASE")), natural.rawLines(QStringLiteral("BASE")));
        for (int n = 1; n <= count; ++n)
            EXPECT_EQ(saved.rawLines(sectionOf(n)), natural.rawLines(sectionOf(n))) << n;
    }
}

// On a fitted diagram the operator moves one object with the keys, drags another straight down and
// widens a third with a handle: each is stored with the fields it changed taken from the shown
// control, the others as they were. Then each "Выровнять" item on four objects: the aligned edges
// are stored equal, at the edge of the stored numbers, and nothing else changes.
TEST_F(EditorE2E, MovesAndAlignmentOnAFittedDiagramStoreOnlyWhatChanged)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 1);
    ASSERT_NE(editor, nullptr);
    const QString diagram = QStringLiteral("sttn_001.ini");
    const IniFile natural = saveDiagram(editor, diagram);
    const int count = natural.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0);
    ASSERT_EQ(boundsOf(natural, kEditorYellowSquare), (Bounds{520, 300, 50, 50}));
    ASSERT_EQ(boundsOf(natural, kEditorEllipse), (Bounds{590, 300, 110, 50}));
    narrow(editor);
    setTestMode(editor, true);
    scaleItem(editor, editor->Scale_Automatic);
    setTestMode(editor, false);
    const double k = editor->shownScale();
    ASSERT_LT(k, 0.9);
    ASSERT_TRUE(activate(editor));

    // The yellow square, selected by a click on it, ten pixels right and one down with the keys.
    QWidget *square = controlAt(editor, kEditorYellowSquare);
    clickObject(objectAt(editor, kEditorYellowSquare));
    ASSERT_TRUE(editor->SelectedListPT && editor->SelectedListPT->size() == 1);
    const QRect squareWas = square->geometry();
    pressKey(editor, Qt::Key_Right);
    pressKey(editor, Qt::Key_Down, Qt::ControlModifier);
    const QRect squareShown = square->geometry();
    ASSERT_EQ(squareShown, squareWas.translated(10, 1));
    // The ellipse dragged straight down by 30 pixels.
    QWidget *ellipse = controlAt(editor, kEditorEllipse);
    const QRect ellipseWas = ellipse->geometry();
    const QPoint grab = ellipseWas.center();
    const auto at = [&](const QPoint &panel) { return ellipse->mapFrom(editor->ClientPnl, panel); };
    QTest::mousePress(ellipse, Qt::LeftButton, {}, at(grab));
    for (int dy = 5; dy <= 30; dy += 5)
        QTest::mouseMove(ellipse, at(grab + QPoint(0, dy)));
    QTest::mouseRelease(ellipse, Qt::LeftButton, {}, at(grab + QPoint(0, 30)));
    const QRect ellipseShown = ellipse->geometry();
    ASSERT_EQ(ellipseShown, ellipseWas.translated(0, 30));
    // The rectangle widened by 20 pixels with its right-middle handle.
    constexpr int kRectangle = 8;
    QWidget *rectangle = controlAt(editor, kRectangle);
    clickObject(objectAt(editor, kRectangle));
    ASSERT_TRUE(editor->SelectedListPT->size() == 1 && editor->SelectedListPT->front().handles.size() == 8);
    QWidget *handle = editor->SelectedListPT->front().handles[3];
    ASSERT_TRUE(handle && handle->isVisible());
    const QRect rectangleWas = rectangle->geometry();
    const QPoint held = handle->geometry().center();
    const auto onHandle = [&](const QPoint &panel) { return handle->mapFrom(editor->ClientPnl, panel); };
    QTest::mousePress(handle, Qt::LeftButton, {}, onHandle(held));
    for (int dx = 5; dx <= 20; dx += 5)
        QTest::mouseMove(handle, onHandle(held + QPoint(dx, 0)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, onHandle(held + QPoint(20, 0)));
    const QRect rectangleShown = rectangle->geometry();
    ASSERT_EQ(rectangleShown.topLeft(), rectangleWas.topLeft());
    ASSERT_EQ(rectangleShown.height(), rectangleWas.height());
    ASSERT_GT(rectangleShown.width(), rectangleWas.width() + 10);

    IniFile before = saveDiagram(editor, diagram);
    EXPECT_EQ(boundsOf(before, kEditorYellowSquare),
              (Bounds{qRound(squareShown.x() / k), qRound(squareShown.y() / k), 50, 50}));
    EXPECT_EQ(boundsOf(before, kEditorEllipse), (Bounds{590, qRound(ellipseShown.y() / k), 110, 50}));
    EXPECT_EQ(boundsOf(before, kRectangle), (Bounds{350, 80, qRound(rectangleShown.width() / k), 60}));
    for (int n = 1; n <= count; ++n)
        if (n != kEditorYellowSquare && n != kEditorEllipse && n != kRectangle)
            EXPECT_EQ(before.rawLines(sectionOf(n)), natural.rawLines(sectionOf(n))) << n;

    // The rectangle, the rounded rectangle, the circle and the moved ellipse.
    const int aligned[] = {kRectangle, 10, 13, kEditorEllipse};
    struct Row
    {
        const char *item;
        int field;    // of X, Y, W, H that the item sets
        bool largest; // the reference is the largest edge, else the smallest
        int (*edge)(const Bounds &);
    };
    const Row rows[] = {
        {"MN_AlignToLeft", 0, false, [](const Bounds &b) { return b[0]; }},
        {"MN_AlignToRight", 0, true, [](const Bounds &b) { return b[0] + b[2]; }},
        {"MN_AlignToTop", 1, false, [](const Bounds &b) { return b[1]; }},
        {"MN_AlignToBottom", 1, true, [](const Bounds &b) { return b[1] + b[3]; }},
        {"MN_AlignToWidth", 2, true, [](const Bounds &b) { return b[2]; }},
        {"MN_AlignToHeight", 3, true, [](const Bounds &b) { return b[3]; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        // A click on the empty panel lets go of the last selection.
        const std::optional<QPoint> free = emptyPoint(editor);
        ASSERT_TRUE(free);
        clickPanel(editor, Qt::LeftButton, *free);
        ASSERT_TRUE(pump([&] { return editor->SelectedListPT->empty(); }));
        bool first = true;
        for (int n : aligned) {
            clickObject(objectAt(editor, n), first ? Qt::NoModifier : Qt::ShiftModifier);
            first = false;
        }
        ASSERT_EQ(editor->SelectedListPT->size(), std::size(aligned));
        int ref = row.edge(boundsOf(before, aligned[0]));
        for (int n : aligned)
            ref = row.largest ? std::max(ref, row.edge(boundsOf(before, n)))
                              : std::min(ref, row.edge(boundsOf(before, n)));
        // "Выровнять" in the menu of a right click on one of them.
        QWidget *pressed = controlAt(editor, aligned[0]);
        QTest::mouseClick(pressed, Qt::RightButton, {}, pressed->rect().center());
        QMenu *menu = editor->PopupMenu;
        ASSERT_TRUE(pump([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(editor->MN_Align).center());
        QMenu *align = editor->MN_Align->menu();
        ASSERT_TRUE(pump([&] { return align->isVisible(); }));
        QAction *entry = editor->findChild<QAction *>(QString::fromLatin1(row.item));
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(align, Qt::LeftButton, {}, align->actionGeometry(entry).center());
        ASSERT_TRUE(pump([&] { return !menu->isVisible(); }));
        // Shown lined up too.
        QSet<int> shownEdges;
        for (int n : aligned) {
            const QRect g = controlAt(editor, n)->geometry();
            shownEdges.insert(row.edge(Bounds{g.x(), g.y(), g.width(), g.height()}));
        }
        EXPECT_EQ(shownEdges.size(), 1);

        const IniFile after = saveDiagram(editor, diagram);
        for (int n : aligned) {
            SCOPED_TRACE(n);
            const Bounds was = boundsOf(before, n);
            const Bounds now = boundsOf(after, n);
            EXPECT_EQ(row.edge(now), ref);
            for (int f = 0; f < 4; ++f)
                if (f != row.field)
                    EXPECT_EQ(now[f], was[f]) << f;
        }
        for (int n = 1; n <= count; ++n)
            if (std::find(std::begin(aligned), std::end(aligned), n) == std::end(aligned))
                EXPECT_EQ(after.rawLines(sectionOf(n)), before.rawLines(sectionOf(n))) << n;
        before = after;
    }
}

// On a fitted diagram the operator copies a picture sized to itself, a framed text and a rounded
// rectangle, inserts them with "Вставить", and makes a rectangle with its tool. Each is shown at its
// stored size times the scale shown, as the fit shows the objects loaded with the diagram (the
// picture drawn stretched, the text at the scaled font), and saved with the numbers the copied
// object was saved with; only the place is new. The tool's rectangle is stored at the tool's size.
TEST_F(EditorE2E, ObjectsInsertedOrMadeOnAFittedDiagramAreShownScaledAndStoredAtTheirSize)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    const QString diagram = QStringLiteral("sttn_003.ini");
    const IniFile natural = saveDiagram(editor, diagram);
    const int count = natural.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0);
    ASSERT_EQ(count, int(editor->ControlListPT.size()));
    constexpr int kRoundRect = 2, kFramedText = 3, kPicture = 7;
    ASSERT_EQ(objectAt(editor, kRoundRect).Type, KindRoundRect);
    ASSERT_EQ(objectAt(editor, kFramedText).Type, KindStaticText);
    ASSERT_EQ(objectAt(editor, kPicture).Type, KindEquipImage);
    ASSERT_EQ(natural.readInteger(sectionOf(kPicture), QStringLiteral("AutoSize"), 0), 1);
    narrow(editor);
    setTestMode(editor, true);
    scaleItem(editor, editor->Scale_Automatic);
    setTestMode(editor, false);
    const double k = editor->shownScale();
    ASSERT_LT(k, 0.9);
    ASSERT_TRUE(activate(editor));

    const int copied[] = {kRoundRect, kFramedText, kPicture};
    bool first = true;
    for (int n : copied) {
        clickObject(objectAt(editor, n), first ? Qt::NoModifier : Qt::ShiftModifier);
        first = false;
    }
    ASSERT_EQ(editor->SelectedListPT->size(), std::size(copied));
    popupItem(editor, centreOf(objectAt(editor, kPicture)), editor->MN_Copy);
    const std::optional<QPoint> at = emptyPoint(editor);
    ASSERT_TRUE(at);
    popupItem(editor, *at, editor->MN_Insert);
    ASSERT_EQ(int(editor->ControlListPT.size()), count + 3);
    // The rectangle tool, clicked at another free place.
    const std::optional<QPoint> made = emptyPoint(editor);
    ASSERT_TRUE(made);
    QTest::mouseClick(editor->TBtn_Rect, Qt::LeftButton);
    clickPanel(editor, Qt::LeftButton, *made);
    ASSERT_EQ(int(editor->ControlListPT.size()), count + 4);
    ASSERT_EQ(objectAt(editor, count + 4).Type, KindRect);

    QPoint topLeft(INT_MAX, INT_MAX);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(copied[i]);
        QWidget *original = controlAt(editor, copied[i]);
        QWidget *inserted = controlAt(editor, count + 1 + i);
        ASSERT_EQ(objectAt(editor, count + 1 + i).Type, objectAt(editor, copied[i]).Type);
        const Bounds stored = boundsOf(natural, copied[i]);
        EXPECT_EQ(inserted->size(), QSize(int(stored[2] * k), int(stored[3] * k)));
        EXPECT_EQ(inserted->size(), original->size());
        EXPECT_EQ(inserted->font(), original->font());
        if (auto *picture = qobject_cast<TDiagramLabel *>(inserted); picture && i == 2)
            EXPECT_TRUE(picture->hasScaledContents());
        topLeft = QPoint(std::min(topLeft.x(), inserted->x()), std::min(topLeft.y(), inserted->y()));
    }
    // The group's top left where the menu was opened.
    EXPECT_EQ(topLeft, *at);
    QWidget *rectangle = controlAt(editor, count + 4);
    EXPECT_EQ(rectangle->geometry(), QRect(*made, QSize(int(100 * k), int(50 * k))));

    const IniFile saved = saveDiagram(editor, diagram);
    ASSERT_EQ(saved.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0), count + 4);
    const auto withoutPlace = [](QStringList lines) {
        lines.removeIf(
            [](const QString &l) { return l.startsWith(QLatin1String("X=")) || l.startsWith(QLatin1String("Y=")); });
        return lines;
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(copied[i]);
        const QPoint shown = controlAt(editor, count + 1 + i)->pos();
        const Bounds now = boundsOf(saved, count + 1 + i);
        EXPECT_EQ(now[0], qRound(shown.x() / k));
        EXPECT_EQ(now[1], qRound(shown.y() / k));
        EXPECT_EQ(withoutPlace(saved.rawLines(sectionOf(count + 1 + i))),
                  withoutPlace(natural.rawLines(sectionOf(copied[i]))));
    }
    EXPECT_EQ(boundsOf(saved, count + 4), (Bounds{qRound(made->x() / k), qRound(made->y() / k), 100, 50}));
    for (int n = 1; n <= count; ++n)
        EXPECT_EQ(saved.rawLines(sectionOf(n)), natural.rawLines(sectionOf(n))) << n;
}

// "Масштабирование" chosen while a test-mode load is still making the objects of a diagram of
// several batches: the fit waits for the load's end and takes all objects at once, so every object
// is saved with the numbers of its file.
TEST_F(EditorE2E, FitChosenWhileTheDiagramLoadsWaitsForTheLoad)
{
    constexpr int kObjects = 8 * TFormLoad::kBatch;
    std::vector<Bounds> made;
    const QString diagram = QStringLiteral("sttn_003.ini");
    network.setTypeFile(diagram, batchedDiagram(&made));

    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(int(editor->ControlListPT.size()), kObjects);
    narrow(editor);
    struct Way
    {
        const char *name;
        QAction *TSttnBuilderFrm::*item;
    };
    // Manual scaling is chosen as the editor opens (the setting is off).
    const Way ways[] = {
        {"Ручное, chosen already", &TSttnBuilderFrm::Scale_Manual},
        {"Автоматическое", &TSttnBuilderFrm::Scale_Automatic},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        setTestMode(editor, true);
        // The choice arrives while the load has made its first batches, between two of them.
        QAction *item = editor->*way.item;
        BatchWatch watch(editor, [item] { item->trigger(); });
        const QPointer<QObject> first = editor->ControlListPT.front().ObjControl;
        refreshItem(editor);
        ASSERT_TRUE(
            pump([&] { return !first && loaded(editor) && int(editor->ControlListPT.size()) == kObjects; }, 20000));
        editor->ClientPnl->removeEventFilter(&watch);
        ASSERT_TRUE(watch.called);
        EXPECT_LT(editor->shownScale(), 0.9);
        // All fitted alike: the last object made lies where the first one's factor puts it.
        const QRect last = controlAt(editor, kObjects)->geometry();
        EXPECT_LE(last.right(), editor->horizontalRange());
        EXPECT_LE(last.bottom(), editor->verticalRange());
        setTestMode(editor, false);
        const IniFile saved = saveDiagram(editor, diagram);
        ASSERT_EQ(saved.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0), kObjects);
        int changed = 0;
        for (int n = 1; n <= kObjects; ++n)
            changed += boundsOf(saved, n) != made[n - 1];
        EXPECT_EQ(changed, 0);
    }
}

// "Ручное" on a fitted diagram with an unsaved edit, "Да", and the server does not keep the save:
// it refuses the upload and the operator answers "Отменить", or it does not answer and the operator
// answers the time-out with "Нет". Automatic scaling stays chosen, in the menu and in the program's
// setting, the diagram stays fitted with its edit, and the next "Ручное" asks again.
TEST_F(EditorE2E, ManualScalingWhoseSaveTheServerDoesNotKeepChangesNothing)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    narrow(editor);
    setTestMode(editor, true);
    scaleItem(editor, editor->Scale_Automatic);
    const double k = editor->shownScale();
    ASSERT_LT(k, 0.9);
    struct Row
    {
        const char *name;
        bool answered; // the upload is refused, else left without an answer
        int answer;    // to the refusal or the time-out
    };
    const Row rows[] = {
        {"refused, Отменить", true, IDCANCEL},
        {"no answer, Нет", false, IDNO},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setTestMode(editor, false);
        const std::optional<QPoint> at = emptyPoint(editor);
        ASSERT_TRUE(at);
        QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
        clickPanel(editor, Qt::LeftButton, *at);
        ASSERT_TRUE(editor->flChanged);
        const QPointer<QObject> made = editor->ControlListPT.back().ObjControl;
        setTestMode(editor, true);

        if (row.answered)
            network.setUploadResult(-1);
        else
            network.setWithhold([](const sim::ReceivedRequest &r) { return r.code == 33; });
        const std::size_t mark = sim.requests().size();
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(IDYES);
        for (int i = 0; i < 3; ++i)
            MessageBoxSeam::setNextAnswer(row.answer);
        scaleItem(editor, editor->Scale_Manual);
        ASSERT_TRUE(pump([&] { return requestAt(mark, 33).has_value(); }));
        if (!row.answered) {
            // Each file's wait runs out, the diagram's and then its picture's; "Нет" goes on to the
            // next.
            for (std::size_t from = mark; editor->FormSavePT;) {
                std::optional<std::size_t> sent;
                ASSERT_TRUE(pump([&] { return (sent = requestAt(from, 33)).has_value() || !editor->FormSavePT; }));
                if (!sent)
                    break;
                from = *sent + 1;
                const std::size_t boxes = MessageBoxSeam::shown().size();
                clock.clock().advanceSeconds(TFormSave::kAnswerTimeoutS + 1);
                ASSERT_TRUE(pump([&] { return MessageBoxSeam::shown().size() > boxes; }));
            }
        }
        ASSERT_TRUE(pump([&] { return !editor->FormSavePT; }, 20000));
        ASSERT_EQ(MessageBoxSeam::shown().size(), row.answered ? 2u : 3u);
        EXPECT_EQ(MessageBoxSeam::shown()[0].text, saveQuestion());
        for (std::size_t i = 1; i < MessageBoxSeam::shown().size(); ++i)
            EXPECT_TRUE(MessageBoxSeam::shown()[i].text.startsWith(
                row.answered ? QStringLiteral("Отрицательный результат") : QStringLiteral("Таймаут")));
        network.setUploadResult(0);
        network.setWithhold(nullptr);
        pump([] { return false; }, 200);
        EXPECT_FALSE(editor->Scale_Manual->isChecked());
        EXPECT_TRUE(editor->Scale_Automatic->isChecked());
        EXPECT_TRUE(frm.shell.settings.MainWin.MnemonicScale);
        EXPECT_EQ(editor->shownScale(), k);
        EXPECT_TRUE(made);
        EXPECT_TRUE(editor->flChanged);
        EXPECT_FALSE(editor->FormLoadPT);

        // Asked again; "Отменить" keeps it all.
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(IDCANCEL);
        scaleItem(editor, editor->Scale_Manual);
        ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
        EXPECT_EQ(MessageBoxSeam::shown()[0].text, saveQuestion());
        EXPECT_EQ(editor->shownScale(), k);
        EXPECT_TRUE(editor->Scale_Automatic->isChecked());
    }
}

// Station 1's picture from a file, sized to its picture (48 x 64).
constexpr int kEditorPictureFile = 21;

// A text or picture sized to itself stops doing so ("Авто" off on a text, "Авто рис." off or
// "Растянуть" on on a picture, from the tool bar) after the operator changed what it sizes itself
// to: a caption typed after a double click on it, a picture file chosen by one. The size it then
// shows is saved, divided by the scale when fitted, and shown again by the next load. One that no
// edit changed keeps its stored size however it is shown: fitted, and grown with a live value.
TEST_F(EditorE2E, SizeAnEditGaveIsKeptWhenTheObjectStopsSizingItself)
{
    QFile demo(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment/sttn_001.ini"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray original = demo.readAll();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QSize pictureSize(30, 20);
    const QString picture = folder.filePath(QStringLiteral("chosen.png"));
    QImage image(pictureSize, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));

    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 1);
    ASSERT_NE(editor, nullptr);
    const QString diagram = QStringLiteral("sttn_001.ini");
    const IniFile natural = saveDiagram(editor, diagram);
    const int count = natural.readInteger(QStringLiteral("BASE"), QStringLiteral("Count"), 0);
    ASSERT_EQ(boundsOf(natural, kEditorPictureFile), (Bounds{40, 300, 48, 64}));
    narrow(editor);
    // The modem's measured values are in: in test mode the Eb/No text grows with its value.
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    const ParameterPtr ebNoValue = findParameter(*frm.model.FindType(1)->Params, QStringLiteral("EbNo"));
    ASSERT_TRUE(modem && ebNoValue);
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
    ASSERT_TRUE(pump([&] { return boundValue(*modem, *ebNoValue) != nullptr; }));
    const QString caption = QStringLiteral("Eb/No на входе демодулятора основного канала: —");
    editor->InputBox = [&](const QString &, const QString &, QString &value) {
        value = caption;
        return true;
    };
    editor->OpenPictureDialog = [&](const QString &, const QString &) { return picture; };

    enum Edit { Untouched, Caption, PictureFile };
    struct Row
    {
        const char *name;
        bool fitted;
        int object;
        Edit edit;
        QToolButton *TSttnBuilderFrm::*button;
        bool autoSize, stretch; // as saved
    };
    const Row rows[] = {
        {"caption, Авто off", false, kEditorEbNo, Caption, &TSttnBuilderFrm::TBtn_TextAutoSize, false, false},
        {"fitted, caption, Авто off", true, kEditorEbNo, Caption, &TSttnBuilderFrm::TBtn_TextAutoSize, false, false},
        {"fitted, live value, Авто off", true, kEditorEbNo, Untouched, &TSttnBuilderFrm::TBtn_TextAutoSize, false,
         false},
        {"picture file, Авто рис. off", false, kEditorPictureFile, PictureFile, &TSttnBuilderFrm::TBtn_BmpAutoSize,
         false, false},
        {"fitted, picture file, Растянуть on", true, kEditorPictureFile, PictureFile, &TSttnBuilderFrm::TBtn_BmpStretch,
         true, true},
        {"fitted, picture, Авто рис. off", true, kEditorPictureFile, Untouched, &TSttnBuilderFrm::TBtn_BmpAutoSize,
         false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The demo's diagram again, loaded at its natural size.
        network.setTypeFile(diagram, original);
        ASSERT_TRUE(reloadStation(editor, 1));
        ASSERT_EQ(editor->shownScale(), 1.0);
        double k = 1.0;
        if (row.fitted) {
            setTestMode(editor, true);
            scaleItem(editor, editor->Scale_Automatic);
            setTestMode(editor, false);
            k = editor->shownScale();
            ASSERT_LT(k, 0.9);
        }
        ASSERT_TRUE(activate(editor));
        QWidget *control = controlAt(editor, row.object);
        clickObject(objectAt(editor, row.object));
        ASSERT_TRUE(editor->SelectedListPT && editor->SelectedListPT->size() == 1);
        const QSize before = control->size();
        if (row.edit != Untouched) {
            QTest::mouseDClick(control, Qt::LeftButton, {}, control->rect().center());
            ASSERT_NE(control->size(), before);
        }
        QToolButton *button = editor->*row.button;
        const bool was = button->isChecked();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_NE(button->isChecked(), was);
        const QSize shown = control->size();
        if (row.edit == PictureFile)
            EXPECT_EQ(shown, QSize(qRound(pictureSize.width() * k), qRound(pictureSize.height() * k)));

        const IniFile saved = saveDiagram(editor, diagram);
        Bounds want = boundsOf(natural, row.object);
        if (row.edit != Untouched) {
            want[2] = qRound(shown.width() / k);
            want[3] = qRound(shown.height() / k);
        }
        EXPECT_EQ(boundsOf(saved, row.object), want);
        const QString section = sectionOf(row.object);
        EXPECT_EQ(saved.readInteger(section, QStringLiteral("AutoSize"), -1), int(row.autoSize));
        EXPECT_EQ(saved.readInteger(section, QStringLiteral("Stretch"), 0), int(row.stretch));
        for (int n = 1; n <= count; ++n)
            if (n != row.object)
                EXPECT_EQ(saved.rawLines(sectionOf(n)), natural.rawLines(sectionOf(n))) << n;

        // Loaded again, it is shown at that size; the text typed at the natural size is not cut.
        ASSERT_TRUE(reloadStation(editor, 1));
        QWidget *again = controlAt(editor, row.object);
        EXPECT_EQ(again->size(), QSize(want[2], want[3]));
        if (row.edit == Caption && !row.fitted) {
            auto *label = qobject_cast<TDiagramLabel *>(again);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), caption);
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
    }
}

// A fit lets go of the selection, whose handles would stay where the objects were shown: the fit
// of "Масштабирование" ("Ручное" chosen again, "Автоматическое"), the refit once the window keeps
// a new size, and a fit chosen while a load makes the objects, which runs at the load's end after
// the operator selected one of the objects made so far.
TEST_F(EditorE2E, FitsLetGoOfTheSelectionAndItsHandles)
{
    network.setTypeFile(QStringLiteral("sttn_003.ini"), batchedDiagram());
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->Scale_Manual->isChecked());
    narrow(editor);
    // The refit follows three ticks of its timer after the last change of size; shortened here.
    editor->TimerResize.setInterval(1);
    std::vector<QPointer<TMyShape>> handles;
    // The object clicked in the editing mode is selected with its eight handles.
    const auto select = [&](const EQUIP_CONTROL &o) {
        clickObject(o);
        ASSERT_TRUE(editor->SelectedListPT && editor->SelectedListPT->size() == 1);
        handles.assign(editor->SelectedListPT->front().handles.begin(), editor->SelectedListPT->front().handles.end());
        ASSERT_EQ(handles.size(), 8u);
    };
    const auto letGo = [&] {
        EXPECT_TRUE(editor->SelectedListPT->empty());
        for (const QPointer<TMyShape> &h : handles)
            EXPECT_FALSE(h);
    };
    struct Way
    {
        const char *name;
        std::function<void()> fit;
    };
    const Way ways[] = {
        {"Ручное, chosen again", [&] { scaleItem(editor, editor->Scale_Manual); }},
        {"Автоматическое", [&] { scaleItem(editor, editor->Scale_Automatic); }},
        {"the window's new size",
         [&] {
             const double k = editor->shownScale();
             editor->resize(editor->width() - 40, editor->height() - 30);
             ASSERT_TRUE(pump([&] { return editor->shownScale() < k; }));
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        setTestMode(editor, false);
        // A smaller window, so that each fit shrinks the diagram again.
        editor->resize(editor->width() - 20, editor->height() - 15);
        ASSERT_TRUE(activate(editor));
        select(objectAt(editor, 1));
        // The test mode keeps it.
        setTestMode(editor, true);
        ASSERT_EQ(editor->SelectedListPT->size(), 1u);
        const double k = editor->shownScale();
        way.fit();
        ASSERT_LT(editor->shownScale(), k);
        letGo();
    }

    // "Обновить схему"; with the first batch made, "Автоматическое" (the fit waits for the load),
    // the test mode off and a click on the first object.
    SCOPED_TRACE("a fit waiting for the load");
    ASSERT_TRUE(editor->SelectedListPT->empty());
    BatchWatch watch(editor, [&] {
        editor->Scale_Automatic->trigger();
        setTestMode(editor, false);
        select(editor->ControlListPT.front());
    });
    const QPointer<QObject> first = editor->ControlListPT.front().ObjControl;
    refreshItem(editor);
    ASSERT_TRUE(pump([&] { return !first && loaded(editor) && editor->ControlListPT.size() == 8u * TFormLoad::kBatch; },
                     20000));
    ASSERT_TRUE(watch.called);
    EXPECT_LT(editor->shownScale(), 0.9);
    letGo();
}

// "Ручное" chosen while automatic scaling has a fit waiting (for a load whose file the server has
// not sent yet, or for the window to keep its new size): the diagram is loaded again at its natural
// size and stays so, with "Ручное" ticked. Chosen once more, "Ручное" fits it.
TEST_F(EditorE2E, ManualChosenWhileAFitWaitsShowsTheNaturalSize)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openLoadedEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    narrow(editor);
    setTestMode(editor, true);
    struct Way
    {
        const char *name;
        std::function<void()> wait;
    };
    const Way ways[] = {
        {"a load",
         [&] {
             network.setWithhold([](const sim::ReceivedRequest &r) { return r.code == 30; });
             const std::size_t mark = sim.requests().size();
             refreshItem(editor);
             ASSERT_TRUE(pump([&] { return requestAt(mark, 30, QStringLiteral("sttn_003.ini")).has_value(); }));
             scaleItem(editor, editor->Scale_Automatic);
             ASSERT_TRUE(editor->FormLoadPT);
             ASSERT_TRUE(editor->ControlListPT.empty());
         }},
        {"a new size",
         [&] {
             scaleItem(editor, editor->Scale_Automatic);
             ASSERT_LT(editor->shownScale(), 0.9);
             editor->resize(editor->width() - 40, editor->height() - 30);
             ASSERT_TRUE(editor->TimerResize.isActive());
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        way.wait();
        ASSERT_TRUE(editor->Scale_Automatic->isChecked());
        ASSERT_TRUE(frm.shell.settings.MainWin.MnemonicScale);
        QPointer<QObject> shown;
        if (!editor->ControlListPT.empty())
            shown = editor->ControlListPT.front().ObjControl;
        scaleItem(editor, editor->Scale_Manual);
        ASSERT_TRUE(pump([&] { return !shown && loaded(editor) && !editor->ControlListPT.empty(); }, 20000));
        network.setWithhold(nullptr);
        EXPECT_FALSE(editor->TimerResize.isActive());
        EXPECT_EQ(editor->shownScale(), 1.0);
        EXPECT_EQ(editor->horizontalRange(), 600);
        EXPECT_EQ(editor->verticalRange(), 300);
        EXPECT_TRUE(editor->Scale_Manual->isChecked());
        EXPECT_FALSE(editor->Scale_Automatic->isChecked());
        EXPECT_FALSE(frm.shell.settings.MainWin.MnemonicScale);
    }
    scaleItem(editor, editor->Scale_Manual);
    EXPECT_LT(editor->shownScale(), 0.9);
    EXPECT_TRUE(editor->Scale_Manual->isChecked());
}

} // namespace
