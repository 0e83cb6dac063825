// Station diagrams through the real main window against the simulator: a station's diagram and its
// pictures fetched and built, the local file used instead, the editor behind the builder button with
// its user menu, the save with its backup, upload and questions, and a diagram read from a file.

#include "alarms/ui/alarm.h"
#include "main/main_frm.h"
#include "mimic/frm_load.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "model/treeselect.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "support/workstation.h"
#include "transport/lzw.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace duve;

namespace {

constexpr int kMimicKind = 92;
constexpr int kMimicDatum = 96;

QByteArray mimicReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A diagram whose saved text does not depend on fonts: no self-sizing texts, pictures of known size.
const char kFixedDiagram[] = "[BASE]\n"
                             "Color=12632256\n"
                             "Count=4\n"
                             "Width=500\n"
                             "Height=300\n"
                             "[CONTROL_001]\n"
                             "Type=4\n"
                             "X=10\n"
                             "Y=20\n"
                             "W=100\n"
                             "H=50\n"
                             "Cursor=0\n"
                             "Active=1\n"
                             "EqType_1=1\n"
                             "EqNum_1=1\n"
                             "Param_1=Mode\n"
                             "ParamCnt_1=2\n"
                             "ParamVal_1_0=255\n"
                             "ParamVal_1_1=65280\n"
                             "3D_ON=0\n"
                             "3D_Width=2\n"
                             "BkClr=16777215\n"
                             "BkStyle=0\n"
                             "PnClr=0\n"
                             "PnStyle=0\n"
                             "PnWidth=1\n"
                             "[CONTROL_002]\n"
                             "Type=2\n"
                             "X=10\n"
                             "Y=80\n"
                             "W=100\n"
                             "H=20\n"
                             "Cursor=0\n"
                             "BkClr=16777215\n"
                             "TxClr=0\n"
                             "TxStyle=0\n"
                             "TxName=Модем\n"
                             "Alignment=2\n"
                             "Autosize=0\n"
                             "FnName=Arial\n"
                             "FnSize=9\n"
                             "[CONTROL_004]\n"
                             "Type=23\n"
                             "X=200\n"
                             "Y=20\n"
                             "W=48\n"
                             "H=64\n"
                             "Cursor=0\n"
                             "Transparent=1\n"
                             "AutoSize=1\n"
                             "Stretch=0\n"
                             "ExtImg=Equipment\\img_001.png\n"
                             "[CONTROL_STOP]\n"
                             "FINISH=*** End of file ***\n";

QByteArray fixedDiagram()
{
    return QByteArray(kFixedDiagram).replace("Модем", toCp1251(QStringLiteral("Модем")));
}

// A diagram of small rectangles, each in its own place.
QByteArray crowdedDiagram(int count)
{
    QByteArray text = "[BASE]\nCount=" + QByteArray::number(count) + "\nWidth=2000\nHeight=2000\n";
    for (int i = 1; i <= count; ++i)
        text += "[CONTROL_" + QByteArray::number(i).rightJustified(3, '0') +
                "]\nType=4\nX=" + QByteArray::number(i % 200 * 10) + "\nY=" + QByteArray::number(i / 200 * 10) +
                "\nW=8\nH=8\n";
    return text;
}

class MimicE2E : public test::WorkstationE2E
{
protected:
    void SetUp() override
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
        WorkstationE2E::SetUp();
    }
    void TearDown() override
    {
        // The main window takes every diagram window with it.
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_EQ(dynamic_cast<TSttnBuilderFrm *>(w), nullptr);
        Clock::install(nullptr);
        WorkstationE2E::TearDown();
    }

    QList<sim::ReceivedRequest> requestsOf(int32_t code, std::size_t from = 0) const
    {
        QList<sim::ReceivedRequest> out;
        const std::vector<sim::ReceivedRequest> all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == code)
                out << all[i];
        return out;
    }
    QStringList fileRequests(std::size_t from = 0) const
    {
        QStringList out;
        for (const sim::ReceivedRequest &r : requestsOf(30, from))
            if (r.text(12, 80).startsWith(QLatin1String("sttn_")) || r.text(12, 80).startsWith(QLatin1String("img_")))
                out << r.text(12, 80);
        return out;
    }
    static int32_t i32(const sim::ReceivedRequest &r, int offset)
    {
        return getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + offset);
    }
    static QString equipment(TMainFrm &frm, const QString &name)
    {
        return QDir(frm.shell.WorkFolder).filePath(QStringLiteral("Equipment/") + name);
    }
    // Opens the station's node in the network tree: its live diagram window.
    TSttnBuilderFrm *openStation(TMainFrm &frm, int32_t number)
    {
        frm.mimic->pollMs = 20;
        const EquipObjectPtr station = findStation(frm.model, number);
        if (!station || !pump([&] { return station->Access != 0; }))
            return nullptr;
        QCoreApplication::processEvents();
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(station.get())));
        return dynamic_cast<TSttnBuilderFrm *>(station->clientFrm.data());
    }
    static bool loaded(const TSttnBuilderFrm *w) { return w && !w->flFileBusy && !w->FormLoadPT; }
    static const EQUIP_CONTROL *object(const TSttnBuilderFrm *w, int32_t zOrder)
    {
        for (const EQUIP_CONTROL &o : w->ControlListPT)
            if (o.ZOrder == zOrder)
                return &o;
        return nullptr;
    }
    static QWidget *control(const EQUIP_CONTROL *o)
    {
        return o ? qobject_cast<QWidget *>(o->ObjControl.data()) : nullptr;
    }
    // The lines of the alarm window's message list.
    static QStringList messages(TMainFrm &frm)
    {
        QStringList out;
        const QAbstractItemModel *m = frm.AlarmFrm->MsgListView->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString();
        return out;
    }
    static bool hasObjectControls(const TSttnBuilderFrm *w)
    {
        for (const QObject *child : w->ClientPnl->children())
            if (child->objectName().startsWith(QLatin1String("Obj_")))
                return true;
        return false;
    }
    // The editor's label tool, then a click on the panel: a new object, an unsaved change.
    static void createLabel(TSttnBuilderFrm *editor)
    {
        QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
        QTest::mouseClick(editor->ClientPnl, Qt::LeftButton, {}, QPoint(40, 40));
    }
    // The editor behind the builder button, on the station.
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
};

TEST_F(MimicE2E, StationDiagramAndPicturesAreFetchedOnceAndBuilt)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const std::size_t start = sim.requests().size();

    TSttnBuilderFrm *w = openStation(frm, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->flLiveMode);
    EXPECT_FALSE(w->ControlBar1->isVisible());
    EXPECT_FALSE(w->PropertyBar->isVisible());
    ASSERT_TRUE(pump([&] { return loaded(w) && !w->ControlListPT.empty(); }, 20000));

    // The station's file (kind 6, the station at 96), then each picture once.
    EXPECT_EQ(fileRequests(start), (QStringList{"sttn_001.ini", "img_001.png", "img_002.png"}));
    const sim::ReceivedRequest first = requestsOf(30, start).front();
    EXPECT_EQ(i32(first, kMimicKind), 6);
    EXPECT_EQ(i32(first, kMimicDatum), 1);
    EXPECT_EQ(frm.mimic->MaxImg, 2);

    // Every section is a record; the multiline has no control.
    EXPECT_EQ(w->ControlListPT.size(), 25u);
    int controls = 0;
    for (const EQUIP_CONTROL &o : w->ControlListPT)
        controls += o.ObjControl ? 1 : 0;
    EXPECT_EQ(controls, 24);
    // The modem's rectangle, bound to the station's modem 1 and its mode.
    const EQUIP_CONTROL *modem = object(w, 7);
    ASSERT_NE(control(modem), nullptr);
    EXPECT_EQ(control(modem)->geometry(), QRect(350, 80, 120, 60));
    const EquipObjectPtr device = modem->equPT_1.lock();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Station, 1);
    ASSERT_TRUE(modem->clr_1);
    EXPECT_EQ(modem->clr_1->size(), 2u);
    // The fetched picture sizes itself; the program's pictures are there.
    auto *picture = qobject_cast<TDiagramLabel *>(control(object(w, 20)));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(48, 64));
    auto *antenna = qobject_cast<TDiagramLabel *>(control(object(w, 2)));
    ASSERT_NE(antenna, nullptr);
    EXPECT_EQ(antenna->size(), QSize(40, 48));

    // Opening the station again keeps the diagram and asks nothing.
    const std::size_t again = sim.requests().size();
    EXPECT_EQ(openStation(frm, 200) != nullptr, true);
    ASSERT_TRUE(pump(
        [&] { return loaded(dynamic_cast<TSttnBuilderFrm *>(findStation(frm.model, 200)->clientFrm.data())); }, 20000));
    EXPECT_EQ(openStation(frm, 1), w);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fileRequests(again).contains(QStringLiteral("sttn_001.ini")));
    EXPECT_EQ(w->ControlListPT.size(), 25u);
}

TEST_F(MimicE2E, LocalFileIsReadWithoutRequests)
{
    beforeLogin = [](TMainFrm &frm) {
        QDir().mkpath(QDir(frm.shell.WorkFolder).filePath(QStringLiteral("Equipment")));
        QFile::copy(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment/sttn_003.ini"),
                    QDir(frm.shell.WorkFolder).filePath(QStringLiteral("Equipment/sttn_003.ini")));
    };
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const std::size_t start = sim.requests().size();
    TSttnBuilderFrm *w = openStation(frm, 3);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(w) && !w->ControlListPT.empty(); }, 20000));
    EXPECT_TRUE(fileRequests(start).isEmpty());
    EXPECT_EQ(w->ControlListPT.size(), 8u);
    // Not fetched: the picture shows the placeholder, centred in the bounds the file gives.
    auto *picture = qobject_cast<TDiagramLabel *>(control(object(w, 7)));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->geometry(), QRect(40, 200, 40, 40));
    EXPECT_EQ(picture->pixmap().cacheKey(), w->Img_Unknown.cacheKey());
}

TEST_F(MimicE2E, EditorSavesWithBackupUploadsAndGetsItBack)
{
    network.setTypeFile(QStringLiteral("sttn_003.ini"), fixedDiagram());
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();

    // The builder button comes with the administrator's double click on the clock.
    EXPECT_FALSE(frm.ToolBtn_Builder->isVisible());
    const std::size_t start = sim.requests().size();
    TSttnBuilderFrm *editor = openEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(frm.ToolBtn_Builder->isVisible());
    EXPECT_FALSE(editor->flLiveMode);
    ASSERT_TRUE(pump([&] { return loaded(editor) && editor->ControlListPT.size() == 3; }, 20000));
    EXPECT_EQ(fileRequests(start), (QStringList{"sttn_003.ini", "img_001.png"}));

    // The user list arrives and fills the user menu.
    ASSERT_FALSE(requestsOf(14, start).isEmpty());
    ASSERT_TRUE(pump([&] { return editor->UserListMenu->actions().size() == 2 + sim.users().size(); }));

    // Save: the old file stays as "~", the new one is the diagram as shown, uploaded with LF ends.
    const QString file = equipment(frm, QStringLiteral("sttn_003.ini"));
    const QByteArray before = mimicReadAll(file);
    const std::size_t saveStart = sim.requests().size();
    editor->TBtn_SaveToFile->click();
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    EXPECT_EQ(mimicReadAll(file + QLatin1Char('~')), before);
    const QByteArray golden = fixedDiagram().replace("\n", "\r\n");
    // The saved file numbers the sections by position: the third object is section 3.
    QByteArray expected = golden;
    expected.replace("Count=4", "Count=3").replace("[CONTROL_004]", "[CONTROL_003]");
    EXPECT_EQ(mimicReadAll(file), expected);

    const QList<sim::ReceivedRequest> uploads = requestsOf(33, saveStart);
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].text(12, 80), QStringLiteral("sttn_003.ini"));
    EXPECT_EQ(i32(uploads[0], kMimicKind), 6);
    EXPECT_EQ(i32(uploads[0], kMimicDatum), 3);
    const int32_t length = i32(uploads[0], 100);
    ASSERT_EQ(uploads[0].record.size(), 108 + length);
    QByteArray unpacked;
    ASSERT_TRUE(lzwUnpack(uploads[0].record.mid(104, length), unpacked));
    EXPECT_EQ(unpacked, QByteArray(expected).replace("\r\n", "\n"));
    EXPECT_EQ(uploads[1].text(12, 80), QStringLiteral("img_001.png"));
    EXPECT_EQ(network.uploadedFile(QStringLiteral("img_001.png")),
              mimicReadAll(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment/img_001.png")));

    // Served back: the next load gets the uploaded text.
    QFile::remove(file);
    const std::size_t reload = sim.requests().size();
    editor->StartLoad(QString());
    ASSERT_TRUE(pump([&] { return loaded(editor) && editor->ControlListPT.size() == 3; }, 20000));
    EXPECT_TRUE(fileRequests(reload).contains(QStringLiteral("sttn_003.ini")));
    EXPECT_EQ(mimicReadAll(file), expected);

    // The user menu's choice: that user's own file is loaded and saved.
    QAction *oper = nullptr;
    for (QAction *a : editor->UserListMenu->actions())
        if (a->text() == QStringLiteral("operator"))
            oper = a;
    ASSERT_NE(oper, nullptr);
    oper->trigger();
    EXPECT_EQ(editor->UserListBtn->defaultAction(), oper);
    const std::size_t userLoad = sim.requests().size();
    editor->StartLoad(QString());
    ASSERT_TRUE(pump([&] { return loaded(editor); }, 20000));
    EXPECT_EQ(fileRequests(userLoad).value(0), QStringLiteral("sttn_003_operator.ini"));
}

TEST_F(MimicE2E, UploadQuestionsOnErrorAndTimeout)
{
    network.setTypeFile(QStringLiteral("sttn_003.ini"), fixedDiagram());
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *editor = openEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(editor) && editor->ControlListPT.size() == 3; }, 20000));

    // A refused upload asks; No goes on to the picture, Cancel ends.
    network.setUploadResult(-5);
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    MessageBoxSeam::setNextAnswer(IDCANCEL);
    const std::size_t start = sim.requests().size();
    editor->TBtn_SaveToFile->click();
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    QStringList questions;
    for (const MsgRequest &r : MessageBoxSeam::shown())
        if (r.text.startsWith(QStringLiteral("Отрицательный результат выполнения запроса.\r")))
            questions << r.text.section(QLatin1Char('\r'), 1, 1);
    EXPECT_EQ(questions, (QStringList{"sttn_003.ini", "img_001.png"}));
    EXPECT_EQ(requestsOf(33, start).size(), 2);

    // No answer: after 60 s the time-out question; Yes sends it again as a new request.
    network.setUploadResult(0);
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    network.setWithhold([](const sim::ReceivedRequest &r) { return r.code == 33; });
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDYES);
    MessageBoxSeam::setNextAnswer(IDCANCEL);
    const std::size_t timed = sim.requests().size();
    editor->TBtn_SaveToFile->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(33, timed).isEmpty(); }, 10000));
    clock->advanceSeconds(61);
    ASSERT_TRUE(pump([&] { return requestsOf(33, timed).size() == 2; }, 10000));
    const QList<sim::ReceivedRequest> sent = requestsOf(33, timed);
    EXPECT_NE(sent[0].id, sent[1].id);
    EXPECT_EQ(sent[1].text(12, 80), QStringLiteral("sttn_003.ini"));
    clock->advanceSeconds(61);
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 10000));
    ASSERT_GE(MessageBoxSeam::shown().size(), 2);
    EXPECT_TRUE(
        MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Таймаут выполнения запроса  'sttn_003.ini'")));
    EXPECT_EQ(MessageBoxSeam::shown()[0].buttons, MB_YESNOCANCEL);
}

TEST_F(MimicE2E, OwnDiagramFlagReadsAndWritesTheOperatorsFile)
{
    network.setTypeFile(QStringLiteral("sttn_003_admin.ini"), fixedDiagram());
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    // Nothing in the program sets it yet; the loader's rule stands.
    EXPECT_EQ(frm.mimic->flUserDiagram.load(), 0);
    frm.mimic->flUserDiagram = 1;
    const std::size_t start = sim.requests().size();
    TSttnBuilderFrm *editor = openEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(editor) && editor->ControlListPT.size() == 3; }, 20000));
    EXPECT_EQ(fileRequests(start).value(0), QStringLiteral("sttn_003_admin.ini"));

    // The editor shows "Administrator", yet the save writes the file that was read, not the common one.
    const std::size_t saveStart = sim.requests().size();
    editor->TBtn_SaveToFile->click();
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    EXPECT_EQ(requestsOf(33, saveStart).value(0).text(12, 80), QStringLiteral("sttn_003_admin.ini"));
    EXPECT_FALSE(QFile::exists(equipment(frm, QStringLiteral("sttn_003.ini"))));
    EXPECT_TRUE(QFile::exists(equipment(frm, QStringLiteral("sttn_003_admin.ini~"))));
}

TEST_F(MimicE2E, LoadTimeoutAsksAndAChosenFileLoadsWithoutRequests)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    network.setWithhold([](const sim::ReceivedRequest &r) { return r.code == 30; });
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDCANCEL);
    const std::size_t start = sim.requests().size();
    TSttnBuilderFrm *w = openStation(frm, 7);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return !requestsOf(30, start).isEmpty(); }, 10000));
    clock->advanceSeconds(121);
    ASSERT_TRUE(pump([&] { return loaded(w); }, 10000));
    ASSERT_FALSE(MessageBoxSeam::shown().isEmpty());
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Таймаут загрузки файла 'sttn_007.ini'\r"
                                                                          "Запросить повторно?")));
    // Cancel: no more requests; without a local copy there is nothing to build.
    EXPECT_TRUE(w->ControlListPT.empty());
    Clock::install(nullptr);
    network.setWithhold(nullptr);

    // The editor's load button reads the chosen file as the shown station's diagram.
    TSttnBuilderFrm *editor = openEditor(frm, 7);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(editor); }, 20000));
    const std::size_t chosen = sim.requests().size();
    editor->OpenDialog = [] { return QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment/sttn_200.ini"); };
    editor->TBtn_LoadFromFile->click();
    ASSERT_TRUE(pump([&] { return loaded(editor) && editor->ControlListPT.size() == 12; }, 20000));
    EXPECT_TRUE(fileRequests(chosen).isEmpty());
    // Cancelled: the diagram stays.
    editor->OpenDialog = [] { return QString(); };
    editor->TBtn_LoadFromFile->click();
    EXPECT_EQ(editor->ControlListPT.size(), 12u);
}

// A diagram of more objects than a window can paint is refused as soon as its count is read, on
// every way in: the server's file in the editor, a chosen file, the local copy in the live view.
// No object is made, and what the editor then holds for the station is not saved in place of the
// diagram, neither by "Сохранить" nor at the program's close.
TEST_F(MimicE2E, DiagramTooBigToPaintIsRefusedOnEveryWayInAndNothingReplacesIt)
{
    const int over = TFormLoad::kMaxObjects + 1;
    network.setTypeFile(QStringLiteral("sttn_003.ini"), crowdedDiagram(over));
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    frm.AlarmFrm->MsgListTmr->setInterval(5);
    const QString local = equipment(frm, QStringLiteral("sttn_003.ini"));
    const auto refusal = [&](const QString &path) {
        return QStringLiteral("В схеме ЗС слишком много объектов: %1 (допустимо не более %2).\rСхема не загружена:\r")
                   .arg(over)
                   .arg(TFormLoad::kMaxObjects) +
               path;
    };
    const auto refusalLine = [&](const QString &path) {
        return QStringLiteral("TFormLoad::Execute refused diagram %1: %2 objects, at most %3")
            .arg(path)
            .arg(over)
            .arg(TFormLoad::kMaxObjects);
    };
    const QString saveRefusal =
        QStringLiteral("Схема этой ЗС не загружена: в ней слишком много объектов.\rСохранение отменено.");
    const QString saveQuestion = QStringLiteral("Вы изменили отображение по выбранной ЗС.\rСохранить изменения?");
    const auto texts = [] {
        QStringList out;
        for (const MsgRequest &box : MessageBoxSeam::shown())
            out << box.text;
        return out;
    };

    // The server's file, in the editor: refused before any object is made.
    MessageBoxSeam::reset();
    const std::size_t start = sim.requests().size();
    TSttnBuilderFrm *editor = openEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(editor) && !MessageBoxSeam::shown().isEmpty(); }, 20000));
    EXPECT_EQ(texts(), QStringList{refusal(local)});
    EXPECT_TRUE(editor->ControlListPT.empty());
    EXPECT_FALSE(hasObjectControls(editor));
    EXPECT_EQ(fileRequests(start), QStringList{QStringLiteral("sttn_003.ini")});
    EXPECT_TRUE(pump([&] { return messages(frm).contains(refusalLine(local)); }));
    const QByteArray fetched = mimicReadAll(local);
    ASSERT_FALSE(fetched.isEmpty());

    // An object made on the empty panel is not saved in place of the station's diagram.
    editor->activateWindow();
    createLabel(editor);
    ASSERT_EQ(editor->ControlListPT.size(), 1u);
    ASSERT_TRUE(editor->flChanged);
    MessageBoxSeam::reset();
    QTest::mouseClick(editor->TBtn_SaveToFile, Qt::LeftButton);
    EXPECT_EQ(texts(), QStringList{saveRefusal});
    EXPECT_FALSE(editor->FormSavePT);
    EXPECT_TRUE(pump([&] {
        return messages(frm).contains(
            QStringLiteral("TSttnBuilderFrm::StartSave refused for station 3: its diagram was not loaded"));
    }));
    EXPECT_EQ(mimicReadAll(local), fetched);

    // A chosen file: the question for the unsaved object ("Нет"), then the refusal.
    const QString chosen = dir.filePath(QStringLiteral("crowded.ini"));
    {
        QFile f(chosen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(crowdedDiagram(over));
    }
    editor->OpenDialog = [chosen] { return chosen; };
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    const std::size_t choosing = sim.requests().size();
    QTest::mouseClick(editor->TBtn_LoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return loaded(editor) && MessageBoxSeam::shown().size() == 2; }, 20000));
    EXPECT_EQ(texts(), (QStringList{saveQuestion, refusal(chosen)}));
    EXPECT_TRUE(editor->ControlListPT.empty());
    EXPECT_FALSE(hasObjectControls(editor));
    EXPECT_TRUE(pump([&] { return messages(frm).contains(refusalLine(chosen)); }));

    // The local copy, read by the station's live window without asking the server.
    MessageBoxSeam::reset();
    TSttnBuilderFrm *live = openStation(frm, 3);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(live) && !MessageBoxSeam::shown().isEmpty(); }, 20000));
    EXPECT_EQ(texts(), QStringList{refusal(local)});
    EXPECT_TRUE(live->ControlListPT.empty());
    EXPECT_FALSE(hasObjectControls(live));
    EXPECT_TRUE(fileRequests(choosing).isEmpty());

    // The close asks for the unsaved object; "Да" saves nothing of the station either.
    editor->activateWindow();
    createLabel(editor);
    ASSERT_TRUE(editor->flChanged);
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDYES);
    MessageBoxSeam::setNextAnswer(IDYES);
    const std::size_t closing = sim.requests().size();
    EXPECT_TRUE(frm.close());
    EXPECT_EQ(texts(), (QStringList{kAppClose, saveQuestion, saveRefusal}));
    ASSERT_TRUE(sim.waitForCode(3, 5000, closing));
    EXPECT_TRUE(requestsOf(33, start).isEmpty());
    EXPECT_TRUE(network.uploadedFile(QStringLiteral("sttn_003.ini")).isEmpty());
    EXPECT_EQ(mimicReadAll(local), fetched);
    EXPECT_FALSE(QFileInfo::exists(local + QLatin1Char('~')));
}

// A diagram of as many objects as a window can paint loads, and a load read whole lets the
// station's saves go out again. Nothing the editor makes takes it past the bound: a tool's click,
// a "Создать" item, the picture tool and "Вставить" each make nothing and say why, and the save
// uploads a diagram the loader takes again. An object made while that load runs still gets in; the
// save is then refused as a load would be, by "Сохранить" and at the program's close.
TEST_F(MimicE2E, DiagramAtTheObjectBoundLoadsAndNothingTakesItPast)
{
    network.setTypeFile(QStringLiteral("sttn_003.ini"), crowdedDiagram(TFormLoad::kMaxObjects + 1));
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    frm.AlarmFrm->MsgListTmr->setInterval(5);
    MessageBoxSeam::reset();
    TSttnBuilderFrm *editor = openEditor(frm, 3);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(pump([&] { return loaded(editor) && !MessageBoxSeam::shown().isEmpty(); }, 20000));
    ASSERT_TRUE(editor->ControlListPT.empty());

    // The server's diagram is within the bound now; the station chosen again loads it whole.
    network.setTypeFile(QStringLiteral("sttn_003.ini"), crowdedDiagram(TFormLoad::kMaxObjects));
    MessageBoxSeam::reset();
    for (QAction *item : editor->SttnPopupMenu->actions())
        if (item->data().toInt() == 3)
            item->trigger();
    ASSERT_TRUE(pump([&] { return loaded(editor); }, 60000));
    EXPECT_EQ(editor->ControlListPT.size(), std::size_t(TFormLoad::kMaxObjects));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());

    const auto texts = [] {
        QStringList out;
        for (const MsgRequest &box : MessageBoxSeam::shown())
            out << box.text;
        return out;
    };
    const auto tooMany = [](int count) {
        return QStringLiteral("В схеме ЗС слишком много объектов: %1 (допустимо не более %2).")
            .arg(count)
            .arg(TFormLoad::kMaxObjects);
    };
    // The objects lie in a grid of 10 pixels, 8 wide: a free point of the panel in view.
    const auto freePoint = [&] {
        for (int y = 14; y < 200; y += 10)
            for (int x = 19; x < 400; x += 10)
                if (!editor->ClientPnl->childAt(QPoint(x, y)))
                    return QPoint(x, y);
        return QPoint();
    };
    const auto click = [&](Qt::MouseButton button, const QPoint &at) {
        QWidget *under = editor->ClientPnl->childAt(at);
        if (!under)
            under = editor->ClientPnl;
        QTest::mouseClick(under, button, {}, under->mapFrom(editor->ClientPnl, at));
    };
    // An item of the context menu opened by a right click on the free point, through its submenus.
    const auto popupItem = [&](const QList<QAction *> &path) {
        click(Qt::RightButton, freePoint());
        QMenu *menu = editor->PopupMenu;
        for (QAction *item : path) {
            ASSERT_TRUE(pump([&] { return menu->isVisible(); }));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            menu = item->menu();
        }
        ASSERT_TRUE(pump([&] { return !editor->PopupMenu->isVisible(); }));
    };
    ASSERT_TRUE(activate(editor));

    // The first object, selected and copied.
    const QPointer<QWidget> first = control(object(editor, 0));
    ASSERT_TRUE(first);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    ASSERT_EQ(editor->SelectedListPT->size(), 1u);
    popupItem({editor->MN_Copy});
    ASSERT_EQ(editor->CopyListPT->size(), 1u);
    // A picture file outside "Equipment", which the picture tool would copy there.
    const QString picture = dir.filePath(QStringLiteral("new.png"));
    QImage(12, 12, QImage::Format_RGB32).save(picture);
    editor->OpenPictureDialog = [picture](const QString &, const QString &) { return picture; };
    const QDir equipmentDir(QFileInfo(equipment(frm, QStringLiteral("x"))).absolutePath());
    const QStringList pictures = equipmentDir.entryList({QStringLiteral("img_*")}, QDir::Files);

    struct Way
    {
        const char *name;
        std::function<void()> act;
        QString tail;
        QString line;
    };
    const QString created = QStringLiteral("\rОбъект не создан.");
    const QString createdLine =
        QStringLiteral("TSttnBuilderFrm::ClientPnlMouseDown refused 1 object: the diagram would have %1 objects, "
                       "at most %2")
            .arg(TFormLoad::kMaxObjects + 1)
            .arg(TFormLoad::kMaxObjects);
    const Way ways[] = {
        {"the text tool's click",
         [&] {
             QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
             click(Qt::LeftButton, freePoint());
         },
         created, createdLine},
        {"Создать > Текст > Обычный",
         [&] {
             popupItem({editor->MN_Create, editor->findChild<QMenu *>(QStringLiteral("MN_CreateText"))->menuAction(),
                        editor->findChild<QAction *>(QStringLiteral("MN_CreateLabel"))});
         },
         created, createdLine},
        {"the picture tool's click",
         [&] {
             QTest::mouseClick(editor->TBtn_BmpLoad, Qt::LeftButton);
             click(Qt::LeftButton, freePoint());
         },
         created, createdLine},
        {"Вставить", [&] { popupItem({editor->MN_Insert}); }, QStringLiteral("\rОбъекты не вставлены."),
         QStringLiteral("TSttnBuilderFrm::MN_InsertClick refused 1 objects: the diagram would have %1 objects, "
                        "at most %2")
             .arg(TFormLoad::kMaxObjects + 1)
             .arg(TFormLoad::kMaxObjects)},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        MessageBoxSeam::reset();
        const int lines = int(messages(frm).count(way.line));
        way.act();
        EXPECT_EQ(texts(), QStringList{tooMany(TFormLoad::kMaxObjects + 1) + way.tail});
        EXPECT_EQ(editor->ControlListPT.size(), std::size_t(TFormLoad::kMaxObjects));
        EXPECT_EQ(editor->SelectedListPT->size(), 1u);
        EXPECT_EQ(editor->SelectedListPT->front().object->ObjControl, first.data());
        EXPECT_FALSE(editor->flChanged);
        EXPECT_TRUE(pump([&] { return messages(frm).count(way.line) == lines + 1; }));
    }
    EXPECT_EQ(equipmentDir.entryList({QStringLiteral("img_*")}, QDir::Files), pictures);

    // The save uploads the diagram at the bound.
    MessageBoxSeam::reset();
    const std::size_t saving = sim.requests().size();
    QTest::mouseClick(editor->TBtn_SaveToFile, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    EXPECT_EQ(requestsOf(33, saving).size(), 1);
    EXPECT_TRUE(fromCp1251(network.uploadedFile(QStringLiteral("sttn_003.ini")))
                    .contains(QStringLiteral("Count=%1\n").arg(TFormLoad::kMaxObjects)));

    // The loader takes it again from the server. While it makes the objects, the operator's text
    // tool makes one more: below the bound then, past it once the load has made the rest.
    struct Watch : QObject
    {
        std::function<void()> onChild;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::ChildAdded)
                onChild();
            return false;
        }
    };
    bool made = false;
    Watch watch;
    watch.onChild = [&] {
        if (made || !editor->FormLoadPT || int(editor->ControlListPT.size()) < TFormLoad::kBatch)
            return;
        made = true;
        QMetaObject::invokeMethod(
            editor,
            [&] {
                QTest::mouseClick(editor->TBtn_Label, Qt::LeftButton);
                click(Qt::LeftButton, freePoint());
            },
            Qt::QueuedConnection);
    };
    editor->ClientPnl->installEventFilter(&watch);
    MessageBoxSeam::reset();
    const std::size_t reloading = sim.requests().size();
    for (QAction *item : editor->SttnPopupMenu->actions())
        if (item->data().toInt() == 3)
            item->trigger();
    ASSERT_TRUE(pump([&] { return made && loaded(editor); }, 60000));
    editor->ClientPnl->removeEventFilter(&watch);
    EXPECT_EQ(fileRequests(reloading), QStringList{QStringLiteral("sttn_003.ini")});
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    ASSERT_EQ(editor->ControlListPT.size(), std::size_t(TFormLoad::kMaxObjects + 1));
    ASSERT_TRUE(editor->flChanged);

    // Neither "Сохранить" nor the close's save writes or uploads it.
    const QString local = equipment(frm, QStringLiteral("sttn_003.ini"));
    const QByteArray kept = mimicReadAll(local);
    const QString saveRefusal = tooMany(TFormLoad::kMaxObjects + 1) + QStringLiteral("\rСхема не сохранена:\r") + local;
    const QString refusalLine = QStringLiteral("TFormSave::Execute refused diagram %1: %2 objects, at most %3")
                                    .arg(local)
                                    .arg(TFormLoad::kMaxObjects + 1)
                                    .arg(TFormLoad::kMaxObjects);
    const std::size_t refused = sim.requests().size();
    QTest::mouseClick(editor->TBtn_SaveToFile, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return !editor->flFileBusy && !editor->FormSavePT; }, 20000));
    EXPECT_EQ(texts(), QStringList{saveRefusal});
    EXPECT_TRUE(editor->flChanged);
    EXPECT_TRUE(pump([&] { return messages(frm).count(refusalLine) == 1; }));

    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDYES);
    MessageBoxSeam::setNextAnswer(IDYES);
    EXPECT_TRUE(frm.close());
    EXPECT_EQ(texts(), (QStringList{kAppClose,
                                    QStringLiteral("Вы изменили отображение по выбранной ЗС.\rСохранить "
                                                   "изменения?"),
                                    saveRefusal}));
    ASSERT_TRUE(sim.waitForCode(3, 5000, refused));
    EXPECT_TRUE(requestsOf(33, refused).isEmpty());
    EXPECT_EQ(mimicReadAll(local), kept);
}

} // namespace
