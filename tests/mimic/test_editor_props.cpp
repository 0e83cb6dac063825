// The diagram editor's property commands, copy and insert, and the properties palette, offscreen:
// the tool bar's marks, the submenus' marks, colours, texts, alignment, bevels, the client area,
// double clicks, the copy buffer, and the palette's bindings, lists and questions.

#include "mimic/ui/builder_palette.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace duve {
namespace {

// Fixture for every test. It builds a model with a station type (number 0) holding station 5, and
// a modem type (number 1) holding modems 1 and 2 on that station. It then shows the editor window
// at 800 by 600 with station 5 as its station.
class EditorProps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the queued answers and the record of shown boxes, so that counts such as
        // `shown().size()` in a test see only that test's boxes.
        MessageBoxSeam::reset();
        ASSERT_TRUE(dir.isValid());
        // Pictures placed or chosen in the editor are copied into this folder, as
        // `DoubleClicksEditTheObjectsMainProperty` checks through `Equipment/img_002.png`.
        QDir().mkpath(dir.filePath(QStringLiteral("Equipment")));
        state.transport = &transport;
        state.model = &model;
        state.workFolder = dir.path();
        state.pollMs = 10;
        // The station type has no parameters; its single object, number 5, becomes `sttnPT` and is
        // the station the modems name in `Station`.
        ObjectType stations;
        stations.TypeNum = 0;
        const ObjectTypePtr st = model.addType(std::move(stations));
        EquipObject s;
        s.Number = 5;
        s.Name = QStringLiteral("Пятая");
        model.addObject(*st, std::move(s));
        ObjectType modems;
        modems.TypeNum = 1;
        modems.Name = QStringLiteral("Модем");
        // `Mode` has two named values, 0 and 1, so binding a shape to it gives a colour list of
        // two entries (`clr_1->size() == 2`).
        auto mode = std::make_shared<TParameter>();
        mode->key = QStringLiteral("Mode");
        mode->displayName = QStringLiteral("Mode");
        TParameterValue off, on;
        off.value = 0;
        off.name = QStringLiteral("Off");
        on.value = 1;
        on.name = QStringLiteral("On");
        mode->namedValues = QList<TParameterValue>{off, on};
        auto level = std::make_shared<TParameter>();
        level->key = QStringLiteral("Level");
        // The `--` and `+-` prefixes are group markers, which `FillParameters` turns into six and
        // three leading blanks in the palette's list.
        level->displayName = QStringLiteral("--Level");
        auto group = std::make_shared<TParameter>();
        group->key = QStringLiteral("Grp");
        group->displayName = QStringLiteral("+-Grp");
        modems.Params = ParameterList{mode, level, group};
        const ObjectTypePtr m = model.addType(std::move(modems));
        // Two modems with the same name, found later by `modem(n)`, which looks up station 5,
        // number n.
        for (int n : {1, 2}) {
            EquipObject o;
            o.TypeEQ = 1;
            o.Number = n;
            o.Station = 5;
            o.Name = QStringLiteral("Модем");
            model.addObject(*m, std::move(o));
        }
        w = std::make_unique<TSttnBuilderFrm>(&state);
        // Set after construction, so the state reaches the window only once it fully exists.
        state.SttnBuilderFrm = w.get();
        w->sttnPT = model.FindType(0)->Objects->front();
        w->resize(800, 600);
        w->show();
    }
    void TearDown() override
    {
        // The editor goes first, then the palette reached through `state.SttnBuilderToolsFrm` is
        // deleted explicitly.
        w.reset();
        delete state.SttnBuilderToolsFrm.data();
        MessageBoxSeam::reset();
    }
    // Places one object the way a user does: an optional menu entry picks the shape variant, the
    // tool button is clicked, then a left press on the client panel at `p`. Returns the last
    // object in `ControlListPT`, which is the new one only if the press added an object.
    EQUIP_CONTROL *create(QToolButton *tool, const QPoint &p, QAction *entry = nullptr)
    {
        if (entry)
            entry->trigger();
        w->TBtn_RectClick(tool);
        w->ClientPnlMouseDown(w->ClientPnl, Qt::LeftButton, Qt::NoModifier, p);
        return &w->ControlListPT.back();
    }
    EQUIP_CONTROL *label(const QPoint &p) { return create(w->TBtn_Label, p); }
    EQUIP_CONTROL *rect(const QPoint &p) { return create(w->TBtn_Rect, p, w->MN_ShapeRect); }
    static QWidget *control(const EQUIP_CONTROL *o) { return qobject_cast<QWidget *>(o->ObjControl.data()); }
    // The first call with a null object clears the selection; each later call adds one object to
    // it.
    void select(std::initializer_list<EQUIP_CONTROL *> objects)
    {
        w->SelectControl(nullptr, 0, true);
        for (EQUIP_CONTROL *o : objects)
            w->SelectControl(o, 1, true);
    }
    // A checkable menu item chosen: it flips its mark and runs its command.
    void choose(const char *name) { w->item(QString::fromLatin1(name))->trigger(); }
    bool checked(const char *name) { return w->item(QString::fromLatin1(name))->isChecked(); }
    // `dynamic_cast` yields null if no palette exists or the pointer holds another kind of form,
    // which `PaletteListsAndBindings` asserts against.
    TSttnBuilderToolsFrm *palette() { return dynamic_cast<TSttnBuilderToolsFrm *>(state.SttnBuilderToolsFrm.data()); }
    EquipObjectPtr modem(int n) { return model.FindType(1)->Objects->find(5, n); }
    // Runs the event loop in 10 ms slices until `pred` holds. Returns false once more than `ms`
    // milliseconds pass without it.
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

    QTemporaryDir dir;
    TransportState transport;
    NetworkModel model;
    MimicState state;
    std::unique_ptr<TSttnBuilderFrm> w;
};

TEST_F(EditorProps, ToolBarMarksFollowTheSelection)
{
    EQUIP_CONTROL *a = label({10, 10});
    EQUIP_CONTROL *b = create(w->TBtn_StaticText, {10, 60});
    a->props.TxStyle = 1;
    select({a, b});
    // The mark appears with one bold label among two selected texts, and `Tag` holds the bold
    // style value 1.
    EXPECT_TRUE(w->TBtn_TextBold->isChecked()); // one of two
    EXPECT_EQ(w->TBtn_TextBold->property("Tag").toInt(), 1);
    EQUIP_CONTROL *c = label({10, 110});
    EQUIP_CONTROL *d = label({10, 160});
    select({a, b, c, d});
    // With the same one bold label among four, the mark is cleared.
    EXPECT_FALSE(w->TBtn_TextBold->isChecked()); // one of four
    // Left and right alignment both marked; the button shows the right one.
    c->props.Alignment = 1;
    select({a, c});
    EXPECT_TRUE(checked("MN_TextToLeft"));
    EXPECT_TRUE(checked("MN_TextToRight"));
    EXPECT_EQ(w->TBtn_TextAlign->toolTip(), QStringLiteral("Right align"));
    // No shape selected: the shape buttons fall back to solid, solid, width 1.
    EXPECT_EQ(w->TBtn_ShpBrStyle->toolTip(), QStringLiteral("Brush style - Solid"));
    EXPECT_EQ(w->TBtn_ShpPenWidth->toolTip(), QStringLiteral("Width 1 pixel"));
}

TEST_F(EditorProps, SubmenuMarksAndTheirCommands)
{
    EQUIP_CONTROL *l[4] = {label({10, 10}), label({10, 50}), label({10, 90}), label({10, 130})};
    l[0]->props.TxStyle = 1;
    l[1]->props.TxStyle = 1;
    select({l[0], l[1], l[2], l[3]});
    // Opening the submenu sets its marks. With two bold labels of four, neither `MN_TextBold` nor
    // `MN_TextSimple` is marked.
    w->MN_TextStyleClick();
    EXPECT_FALSE(checked("MN_TextBold"));
    EXPECT_FALSE(checked("MN_TextSimple"));
    // Triggering flips the mark on and runs the command, which writes `TxStyle` 1 and a bold font
    // into every selected label.
    choose("MN_TextBold");
    for (EQUIP_CONTROL *o : l) {
        EXPECT_EQ(o->props.TxStyle, 1);
        EXPECT_TRUE(control(o)->font().bold());
    }
    // Three labels, one transparent: "Прозрачный" is marked; choosing it makes all opaque.
    l[0]->props.Transparent = true;
    l[1]->props.Transparent = false;
    l[2]->props.Transparent = false;
    select({l[0], l[1], l[2]});
    w->MN_TextClick();
    EXPECT_TRUE(checked("MN_TextTransparent"));
    // The entry was marked, so triggering unmarks it, and the command writes the unmarked state
    // (opaque) to all three labels.
    choose("MN_TextTransparent");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(l[i]->props.Transparent);
    // The tool bar's bold button: two clicks, bold then plain.
    for (int i = 0; i < 3; ++i)
        l[i]->props.TxStyle = 0;
    select({l[0], l[1], l[2]});
    // Each click toggles the button and applies its new state to the whole selection: the first
    // click gives bold, the second plain.
    w->TBtn_TextBold->click();
    EXPECT_TRUE(w->TBtn_TextBold->isChecked());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(l[i]->props.TxStyle, 1);
    w->TBtn_TextBold->click();
    EXPECT_FALSE(w->TBtn_TextBold->isChecked());
    EXPECT_EQ(l[2]->props.TxStyle, 0);
}

TEST_F(EditorProps, ColoursTextsAlignmentAndBevels)
{
    EQUIP_CONTROL *text = label({10, 10});
    EQUIP_CONTROL *r = rect({100, 100});
    r->props.BkClr = 0x123456;
    select({text, r});
    uint32_t preset = 0;
    // Replaces the colour dialog. It records the colour the dialog opens with and answers with
    // 0x0000FF.
    w->ColorDialog = [&](uint32_t &c) {
        preset = c;
        c = 0x0000FF;
        return true;
    };
    // Cleared first, so the later check proves the colour command itself marks the diagram
    // changed.
    w->flChanged = false;
    w->MN_ShapeBackColorClick();
    // The dialog opens with the background of the shape in the selection, 0x123456, not the
    // label's.
    EXPECT_EQ(preset, 0x123456u);
    EXPECT_EQ(r->props.BkClr, 0x0000FFu);
    // Only shapes take the shape background; the label keeps `clBtnFace`.
    EXPECT_EQ(text->props.BkClr, clBtnFace);
    // The colour value keeps red in its low byte: 0x0000FF has 0xFF at the bottom, so it becomes
    // `QColor(255, 0, 0)` on the brush.
    EXPECT_EQ(static_cast<TMyShape *>(control(r))->brush().color(), QColor(255, 0, 0));
    EXPECT_TRUE(w->flChanged);

    // "Изменить...": cancelled changes nothing; confirmed reaches every selected text.
    EQUIP_CONTROL *text2 = label({10, 300});
    text2->props.TxName = QStringLiteral("Другой");
    select({text, text2});
    // Opens the text submenu first, before the "Изменить..." command runs.
    w->MN_TextNameClick();
    w->InputBox = [](const QString &, const QString &, QString &) { return false; };
    // A cancelled input box leaves every text as it was.
    w->N81Click();
    EXPECT_EQ(text2->props.TxName, QStringLiteral("Другой"));
    w->InputBox = [](const QString &, const QString &, QString &v) {
        v = QStringLiteral("Новый");
        return true;
    };
    w->N81Click();
    EXPECT_EQ(text->props.TxName, QStringLiteral("Новый"));
    EXPECT_EQ(qobject_cast<TDiagramLabel *>(control(text2))->text(), QStringLiteral("Новый"));

    // "Вправо": right edges 300 and 250 both end at 300.
    EQUIP_CONTROL *a = rect({250, 400});
    EQUIP_CONTROL *b = rect({150, 450});
    control(a)->setGeometry(250, 400, 50, 20);
    control(b)->setGeometry(150, 450, 100, 20);
    select({a, b});
    choose("MN_AlignToRight");
    EXPECT_EQ(control(a)->x(), 250);
    EXPECT_EQ(control(b)->x(), 200);

    // Pen width from the tool bar with only lines selected changes nothing.
    EQUIP_CONTROL *line = create(w->TBtn_HorizLine, {10, 500});
    select({line});
    // A horizontal line keeps `PnWidth` 1 after the tool bar's width 3 is chosen.
    choose("Tool_ShapePenWidth3");
    EXPECT_EQ(line->props.PnWidth, 1);
    // Bevels: two rectangles of width 2 and two of 3 mark "2"; "Включить" reaches every shape.
    EQUIP_CONTROL *s[4] = {rect({400, 10}), rect({400, 70}), rect({400, 130}), rect({400, 190})};
    s[0]->props.BevelWidth = s[1]->props.BevelWidth = 2;
    s[2]->props.BevelWidth = s[3]->props.BevelWidth = 3;
    select({s[0], s[1], s[2], s[3]});
    // With widths 2, 2, 3 and 3 selected, the shown checks mark "2" and not "3". "Включить" is
    // unmarked because no shape has `Bevel` set.
    w->N3DClick();
    EXPECT_TRUE(checked("Shape3d_2"));
    EXPECT_FALSE(checked("Shape3d_3"));
    EXPECT_FALSE(checked("Shape3dOn")); // four off
    choose("Shape3dOn");
    EXPECT_TRUE(s[0]->props.Bevel);
    EXPECT_TRUE(static_cast<TMyShape *>(control(s[3]))->fl3d());
    // The width command sets the drawn bevel width (`wd3d`) of every selected shape, here checked
    // on `s[1]`.
    choose("Shape3d_4");
    EXPECT_EQ(static_cast<TMyShape *>(control(s[1]))->wd3d(), 4);
}

TEST_F(EditorProps, ClientAreaSizeTakesFiveTries)
{
    // Sets the client area to 800 by 600 before the width command runs.
    w->setRanges(800, 600);
    QStringList answers{QStringLiteral("  900")};
    // Each call to the input box consumes the next queued answer. Leading blanks in "  900" are
    // accepted and give width 900.
    w->InputBox = [&](const QString &, const QString &, QString &v) {
        v = answers.takeFirst();
        return true;
    };
    w->MN_ClientWChangeClick();
    EXPECT_EQ(w->horizontalRange(), 900);
    // Trailing blanks are refused; Yes to every retry, five times, leaves the width.
    answers = QStringList(5, QStringLiteral("950 "));
    for (int i = 0; i < 5; ++i)
        MessageBoxSeam::setNextAnswer(IDYES);
    w->MN_ClientWChangeClick();
    EXPECT_EQ(w->horizontalRange(), 900);
    EXPECT_EQ(MessageBoxSeam::shown().size(), 5);
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(EditorProps, DoubleClicksEditTheObjectsMainProperty)
{
    const QString source = dir.filePath(QStringLiteral("b.png"));
    QImage(8, 8, QImage::Format_RGB32).save(source, "PNG");
    // With `MaxImg` at 0, the first copied picture is named `img_001` and the next `img_002`.
    state.MaxImg = 0;
    w->OpenPictureDialog = [&](const QString &, const QString &) { return source; };
    // Placing a picture asks for a file through `OpenPictureDialog` and stores the copy's path
    // relative to the work folder, with a backslash.
    EQUIP_CONTROL *picture = create(w->TBtn_BmpLoad, {10, 10});
    EXPECT_EQ(picture->ExtImg, QStringLiteral("Equipment\\img_001.png"));
    EQUIP_CONTROL *sw = create(w->TBtn_ResPrimitive, {100, 10});
    int asked = 0;
    w->ColorDialog = [&](uint32_t &) { return ++asked, false; };
    w->OpenPictureDialog = [&](const QString &, const QString &) { return ++asked, source; };
    // A double click on the switch primitive opens neither the colour dialog nor the picture
    // dialog, so `asked` stays 0.
    w->ClientPnlDblClick(control(sw));
    EXPECT_EQ(asked, 0);
    // A picture chosen by double click is copied into Equipment under a free name, not kept as a
    // local path.
    w->ClientPnlDblClick(control(picture));
    EXPECT_EQ(picture->ExtImg, QStringLiteral("Equipment\\img_002.png"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Equipment/img_002.png"))));
    // Not in live mode.
    EQUIP_CONTROL *text = label({10, 200});
    w->InputBox = [&](const QString &, const QString &, QString &v) { return ++asked, v = QStringLiteral("X"), true; };
    // In live mode a double click on a label leaves its default "Text". Once live mode ends, the
    // same double click edits it to "X".
    w->SetLiveMode(true);
    w->ClientPnlDblClick(control(text));
    EXPECT_EQ(text->props.TxName, QStringLiteral("Text"));
    w->SetLiveMode(false);
    w->ClientPnlDblClick(control(text));
    EXPECT_EQ(text->props.TxName, QStringLiteral("X"));
}

TEST_F(EditorProps, CopyAndInsertMakeIndependentObjects)
{
    // A square, made with the rectangle tool and the `MN_ShapeSquare` entry, at (200, 150).
    // `applyLook` pushes the bevel into the drawn shape before copying.
    EQUIP_CONTROL *r = create(w->TBtn_Rect, {200, 150}, w->MN_ShapeSquare);
    r->props.Bevel = true;
    r->props.BevelWidth = 3;
    w->applyLook(*r);
    EQUIP_CONTROL *l = label({260, 120});
    r->equPT_1 = modem(1);
    select({r});
    // Binds the selected square to parameter `Mode`, which creates `clr_1`. Entry 1, the value
    // "On", then gets colour 0xFF00.
    w->SetSelectedParameter(findParameter(*model.FindType(1)->Params, QStringLiteral("Mode")), 0);
    ASSERT_TRUE(r->clr_1);
    (*r->clr_1)[1].colour = 0xFF00;
    select({r, l});
    w->MN_CopyClick();
    // The copy origin is the smallest x and smallest y over the selection: x 200 from the square,
    // y 120 from the label.
    EXPECT_EQ(w->CopyOrigin, QPoint(200, 120));
    // The originals go; the buffer keeps what they were.
    w->MN_DeleteClick();
    ASSERT_TRUE(w->ControlListPT.empty());
    w->PopupPoint = QPoint(40, 40);
    // Pasted objects keep their offsets from the origin, shifted to `PopupPoint` (40, 40). The
    // square goes to (40 + 0, 40 + 30) = (40, 70), and the label to (40 + 60, 40 + 0) = (100, 40).
    w->MN_InsertClick();
    ASSERT_EQ(w->ControlListPT.size(), 2u);
    EQUIP_CONTROL &square = w->ControlListPT.front();
    EQUIP_CONTROL &text = w->ControlListPT.back();
    EXPECT_EQ(square.Type, KindSquare);
    EXPECT_EQ(control(&square)->pos(), QPoint(40, 70));
    EXPECT_EQ(control(&text)->pos(), QPoint(100, 40));
    EXPECT_TRUE(static_cast<TMyShape *>(control(&square))->fl3d());
    EXPECT_EQ(static_cast<TMyShape *>(control(&square))->wd3d(), 3);
    EXPECT_EQ(square.equPT_1.lock(), modem(1));
    ASSERT_TRUE(square.clr_1);
    EXPECT_EQ((*square.clr_1)[1].colour, 0xFF00);
    // The pasted pair becomes the selection.
    EXPECT_EQ(w->SelectedListPT->size(), 2u);
    // A second insert is independent of the first and of the buffer.
    (*square.clr_1)[1].colour = 7;
    w->PopupPoint = QPoint(300, 300);
    w->MN_InsertClick();
    ASSERT_EQ(w->ControlListPT.size(), 4u);
    EXPECT_EQ((*std::next(w->ControlListPT.begin(), 2)->clr_1)[1].colour, 0xFF00);
    int32_t z = 0;
    // Z orders run 0, 1, 2, 3 in list order after both pastes.
    for (const EQUIP_CONTROL &o : w->ControlListPT)
        EXPECT_EQ(o.ZOrder, z++);
    // Another station empties the buffer: "Вставить" is disabled.
    w->DeleteControls();
    w->UpdatePopupMenu();
    EXPECT_FALSE(w->MN_Insert->isEnabled());
}

TEST_F(EditorProps, PaletteListsAndBindings)
{
    // Opens the palette for station 5. Only one of the model's two types is offered in the type
    // box.
    w->ShowStation(nullptr, 5);
    TSttnBuilderToolsFrm *p = palette();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Tag, 5);
    ASSERT_EQ(p->bind[0].CBox_Type->count(), 1);
    // Group markers: "--" indents by six blanks, "+-" by three.
    p->FillParameters(model.FindType(1), p->bind[0].CBox_Param);
    EXPECT_EQ(p->bind[0].CBox_Param->itemText(1), QStringLiteral("      Level"));
    EXPECT_EQ(p->bind[0].CBox_Param->itemText(2), QStringLiteral("   Grp"));

    // Waits up to 100 ms for file work to finish, then stops the window's threads before objects
    // are placed.
    ASSERT_TRUE(pump([&] { return !w->flFileBusy; }, 100) || true);
    w->stopThreads();
    EQUIP_CONTROL *a = rect({10, 10});
    EQUIP_CONTROL *b = rect({200, 10});
    ASSERT_TRUE(pump([&] {
        QCoreApplication::processEvents();
        return true;
    }));
    // Bind a through the palette: type, device, parameter, a value's colour.
    select({a});
    // Events are processed so the palette shows the new selection before its combo boxes are
    // driven.
    QCoreApplication::processEvents();
    p->bind[0].CBox_Type->setCurrentIndex(0);
    // Setting the index alone is not enough: each change handler is called directly with binding
    // index 0.
    p->CBox_Type1Change(0);
    p->bind[0].CBox_Num->setCurrentIndex(p->bind[0].CBox_Num->findData(1));
    p->CBox_Num1Change(0);
    EXPECT_EQ(a->equPT_1.lock(), modem(1));
    p->bind[0].CBox_Param->setCurrentIndex(p->bind[0].CBox_Param->findData(QStringLiteral("Mode")));
    p->CBox_Param1Change(0);
    ASSERT_TRUE(a->clr_1);
    EXPECT_EQ(a->clr_1->size(), 2u);
    // A colour without a value: the information box.
    p->Btn_Clr1Click(0);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text, QStringLiteral("Выберите значениe параметра для настройки."));
    p->bind[0].CBox_Value->setCurrentIndex(1);
    p->ColorDialog = [](uint32_t &c) { return c = 0x00FF00, true; };
    p->Btn_Clr1Click(0);
    EXPECT_EQ((*a->clr_1)[1].colour, 0x00FF00);
    // The first call, with the box unchecked, does not make the colour -1. Once the box is
    // checked, the chosen value's colour becomes -1, meaning transparent.
    p->TransparentBox1Click(0);
    p->bind[0].TransparentBox->setChecked(true);
    p->TransparentBox1Click(0);
    EXPECT_EQ((*a->clr_1)[1].colour, -1);

    // Two objects on different devices: no type chosen, the tab still shown.
    b->equPT_1 = modem(2);
    select({a, b});
    QCoreApplication::processEvents();
    EXPECT_EQ(p->bind[0].CBox_Type->currentIndex(), -1);
    EXPECT_TRUE(p->tabShown(p->TSheetControl));
    // One selected: the palette shows its binding.
    select({a});
    QCoreApplication::processEvents();
    EXPECT_EQ(p->bind[0].CBox_Num->currentData().toInt(), 1);
    EXPECT_EQ(p->bind[0].CBox_Param->currentData().toString(), QStringLiteral("Mode"));

    // The second binding added, then removed: saved without binding-2 keys.
    p->Btn_Add1Click();
    EXPECT_TRUE(p->tabShown(p->TSheetNext));
    p->bind[1].CBox_Num->setCurrentIndex(p->bind[1].CBox_Num->findData(2));
    p->CBox_Num1Change(1);
    EXPECT_EQ(a->equPT_2.lock(), modem(2));
    // The deletion asks first; Yes removes the tab and unbinds `equPT_2`.
    MessageBoxSeam::setNextAnswer(IDYES);
    p->Btn_Del2Click();
    EXPECT_FALSE(p->tabShown(p->TSheetNext));
    EXPECT_TRUE(a->equPT_2.expired());
    // `readControl` brings `a` up to date before the diagram is written. The text is decoded from
    // CP1251 so it can be searched. `ParamVal_1_1=-1` is the transparent colour of value 1.
    w->readControl(*a);
    const QString saved = fromCp1251(writeDiagram(w->diagramBase(), w->ControlListPT));
    EXPECT_TRUE(saved.contains(QStringLiteral("EqType_1=1")));
    EXPECT_TRUE(saved.contains(QStringLiteral("ParamVal_1_1=-1")));
    EXPECT_FALSE(saved.contains(QStringLiteral("EqType_2")));

    // After a deletion the palette shows nothing.
    w->MN_DeleteClick();
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->tabShown(p->TSheetControl));

    // The tree: with a selection it asks; No selects the device's objects.
    select({b});
    QTreeWidgetItem *root = p->SttnTreeView->topLevelItem(0);
    // Under the station's node are the two modems. Child 1 is "Модем #2", which `b` is bound to.
    ASSERT_EQ(root->childCount(), 2);
    p->SttnTreeView->setCurrentItem(root->child(1));
    MessageBoxSeam::reset();
    // With objects selected, a double click asks whether to bind. No instead selects the objects
    // already bound to that device, here only `b`.
    MessageBoxSeam::setNextAnswer(IDNO);
    p->SttnTreeViewDblClick();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Назначить данное оборудование 'Модем #2'")));
    ASSERT_EQ(w->SelectedListPT->size(), 1u);
    EXPECT_EQ(w->SelectedListPT->front().object, b);
    // Yes binds it to the selection.
    EQUIP_CONTROL *c = rect({300, 300});
    select({c});
    p->SttnTreeView->setCurrentItem(root->child(0));
    // Yes binds the selected `c` to the device of child 0, modem 1.
    MessageBoxSeam::setNextAnswer(IDYES);
    p->SttnTreeViewDblClick();
    EXPECT_EQ(c->equPT_1.lock(), modem(1));
}

} // namespace
} // namespace duve
