// The live station diagram without the main window: status rows, value texts and numbers, the
// objects following telemetry, alarms and blocks, the status reset, the state requests by the
// clock seam, and the fitting into the window.

#include "alarms/alarmlist.h"
#include "main/my_data.h"
#include "mimic/livestate.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace duve {
namespace {

struct RowCase
{
    int32_t level, mode, holder, session, row, reset;
};

TEST(LiveState, StatusRowsByHolderLevelAndMode)
{
    const RowCase cases[] = {
        {0, 1, 0, 7, 0, 0},   {1, 1, 0, 7, 1, 0}, {2, 1, 0, 7, 2, 0}, {3, 1, 0, 7, 3, 0},
        {4, 1, 0, 7, 4, 0},   {7, 1, 0, 7, 1, 0}, {0, 0, 0, 7, 5, 5}, {0, 2, 0, 7, 5, 5},
        {3, 0, 0, 7, 3, 5},   {3, 1, 7, 7, 6, 6}, {0, 0, 7, 7, 6, 6}, {3, 1, 100, 7, 3, 0},
        {0, 2, 100, 7, 5, 5}, {0, 1, 0, 0, 0, 0}, {2, 1, 0, 0, 2, 0}, {0, 0, 0, 0, 5, 5},
    };
    for (const RowCase &c : cases) {
        EquipObject e;
        e.AlarmLevel = c.level;
        e.Mode = c.mode;
        e.Block.SessionID = c.holder;
        SCOPED_TRACE(testing::Message() << "level " << c.level << " mode " << c.mode << " holder " << c.holder
                                        << " session " << c.session);
        EXPECT_EQ(statusRow(e, c.session), c.row);
        EXPECT_EQ(resetStatusRow(e, c.session), c.reset);
    }
}

ParameterPtr liveParam(char letter, const QString &key, int decimals = 0, const QString &unit = QString(),
                       QList<TParameterValue> named = {}, uint64_t mask = 0)
{
    auto p = std::make_shared<TParameter>();
    p->valueType = letter;
    p->key = key;
    p->decimals = decimals;
    p->unit = unit;
    p->bitMask = mask;
    if (!named.isEmpty())
        p->namedValues = named;
    return p;
}

TParameterValue liveNamed(int32_t value, const QString &name)
{
    TParameterValue v;
    v.value = value;
    v.name = name;
    return v;
}

TEST(LiveState, ValueTextsAndNumbers)
{
    const QList<TParameterValue> onOff{liveNamed(0, QStringLiteral("Выкл")), liveNamed(1, QStringLiteral("Вкл"))};
    PrmBuffer i('I');
    i.i = 1234;
    PrmBuffer k('K');
    k.k = 1234;
    PrmBuffer d('D');
    d.d = -2.75;
    PrmBuffer c('C');
    c.c = int8_t(-3);
    PrmBuffer s('S');
    s.s = QStringLiteral("10.0.0.1");
    PrmBuffer one('I');
    one.i = 1;
    PrmBuffer six('I');
    six.i = 6;

    EXPECT_EQ(valueText(*liveParam('I', "a", 2, "В"), i), QStringLiteral("12.34 В"));
    EXPECT_EQ(valueText(*liveParam('K', "a", 2, "В"), k), QStringLiteral("1234 В"));
    EXPECT_EQ(valueText(*liveParam('I', "a"), i), QStringLiteral("1234 "));
    EXPECT_EQ(valueText(*liveParam('D', "a", 1, "дБ"), d), QString::asprintf("%.1f", -2.75) + QStringLiteral(" дБ"));
    EXPECT_EQ(valueText(*liveParam('D', "a"), d), QString::asprintf("%.0f", -2.75) + QStringLiteral(" "));
    EXPECT_EQ(valueText(*liveParam('C', "a"), c), QStringLiteral("-3 "));
    EXPECT_EQ(valueText(*liveParam('S', "a"), s), QStringLiteral("10.0.0.1 "));
    EXPECT_EQ(valueText(*liveParam('I', "a", 0, "", onOff), one), QStringLiteral("Вкл "));
    // The second binding puts a blank before a name: two after the caption's colon.
    EXPECT_EQ(valueText(*liveParam('I', "a", 0, "", onOff), one, true), QStringLiteral(" Вкл "));
    EXPECT_EQ(valueText(*liveParam('I', "a", 2, "", onOff), six), QStringLiteral("6 "));

    EXPECT_EQ(valueNumber(*liveParam('D', "a"), d), -2);
    EXPECT_EQ(valueNumber(*liveParam('C', "a"), c), -3);
    EXPECT_EQ(valueNumber(*liveParam('S', "a"), s), std::nullopt);
    // A bit mask gives 0 or 1 only.
    EXPECT_EQ(valueNumber(*liveParam('I', "a", 0, "", {}, 4), six), 1);
    EXPECT_EQ(valueNumber(*liveParam('I', "a", 0, "", {}, 8), six), 0);

    EXPECT_EQ(captionHead(QStringLiteral("Напряжение: 12 В")), QStringLiteral("Напряжение: "));
    EXPECT_EQ(captionHead(QStringLiteral(":12")), QString());
    EXPECT_EQ(captionHead(QStringLiteral("Напряжение")), QString());
    EXPECT_EQ(namedHint(QStringLiteral("Излучение: Выкл"), QStringLiteral("Вкл")), QStringLiteral("Излучение: Вкл"));
    EXPECT_EQ(namedHint(QStringLiteral("Излучение"), QStringLiteral("Вкл")), QStringLiteral("Излучение: Вкл"));
}

TEST(LiveState, ValuePicturesAreFoundWhateverTheCaseAndByContent)
{
    QTemporaryDir dir;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("img_007")), "PNG"));
    QFile bad(dir.filePath(QStringLiteral("IMG_008")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    EXPECT_EQ(valuePicturePath(dir.path(), 7), dir.filePath(QStringLiteral("img_007")));
    EXPECT_TRUE(valuePicturePath(dir.path(), 8).isEmpty());
    EXPECT_TRUE(valuePicturePath(dir.path(), 9).isEmpty());
}

// A live window of station 5 with a modem type and two devices: 1 working, 2 not installed.
class LiveWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageBoxSeam::reset();
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("Equipment")));
        transport.SessionID = 7;
        state.transport = &transport;
        state.model = &model;
        state.settings = &settings;
        settings.OwnerDraw = false;
        state.workFolder = dir.path();
        state.pollMs = 10;
        state.alarms = &alarms;
        state.log = [this](int, const QString &text) { logs << text; };
        state.queue.connected = [] { return true; };
        state.showMsgName = [this](const QString &t) { msgName = t; };
        ObjectType stations;
        stations.TypeNum = 0;
        const ObjectTypePtr st = model.addType(std::move(stations));
        EquipObject s;
        s.Number = 5;
        s.Station = 5;
        s.Name = QStringLiteral("Пятая");
        station = model.addObject(*st, std::move(s));
        ObjectType modems;
        modems.TypeNum = 1;
        modems.Params.emplace();
        val = liveParam('I', "Val", 0, "В");
        mode =
            liveParam('I', "Mode", 0, "", {liveNamed(0, QStringLiteral("Выкл")), liveNamed(1, QStringLiteral("Вкл"))});
        modems.Params->push_back(val);
        modems.Params->push_back(mode);
        const ObjectTypePtr m = model.addType(std::move(modems));
        for (int n : {1, 2, 3}) {
            EquipObject o;
            o.TypeEQ = 1;
            o.Number = n;
            o.Station = 5;
            o.Mode = n == 2 ? 0 : 1;
            o.Name = QStringLiteral("Модем");
            EquipObjectPtr e = model.addObject(*m, std::move(o));
            e->PrmValues.emplace();
            for (const ParameterPtr &p : {val, mode}) {
                PrmValue v;
                v.param = p;
                v.current = std::make_unique<PrmBuffer>('I');
                e->PrmValues->push_back(std::move(v));
            }
            devices.push_back(e);
        }
    }
    void TearDown() override
    {
        MessageBoxSeam::reset();
        Clock::install(nullptr);
    }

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
    void setValue(int device, int slot, int32_t value)
    {
        PrmValue &v = (*devices[device - 1]->PrmValues)[slot];
        v.current->i = value;
        v.received = 1;
    }
    void load(TSttnBuilderFrm &w, const QString &text)
    {
        const QString path = dir.filePath(QStringLiteral("Equipment/live.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(toCp1251(text));
        f.close();
        w.SetLiveMode(true);
        w.sttnPT = station;
        w.StartLoad(path);
        ASSERT_TRUE(pump([&] { return !w.flFileBusy && !w.FormLoadPT; }));
    }
    static QWidget *control(TSttnBuilderFrm &w, int index)
    {
        return qobject_cast<QWidget *>(std::next(w.ControlListPT.begin(), index)->ObjControl.data());
    }
    static qintptr key(int station, int number) { return qintptr((station << 16) | number); }
    QColor statusBack(int row) const { return QColor(rgbFromColorRef(settings.StatusColors[row])); }

    QTemporaryDir dir;
    TransportState transport;
    NetworkModel model;
    MainSettings settings;
    AlarmDataList alarms;
    MimicState state;
    QStringList logs;
    QString msgName;
    EquipObjectPtr station;
    ParameterPtr val, mode;
    std::vector<EquipObjectPtr> devices;
};

const char kLiveDiagram[] =
    "[BASE]\r\nCount=8\r\nWidth=400\r\nHeight=200\r\n"
    // 0: a label showing the value in its caption.
    "[CONTROL_001]\r\nType=1\r\nX=10\r\nY=10\r\nW=100\r\nH=16\r\nAutosize=0\r\nTxName=Напряжение: старое\r\n"
    "Active=1\r\nEqType_1=1\r\nEqNum_1=1\r\nParam_1=Val\r\n"
    // 1: a shape by the mode: 0 blue, 1 transparent, its own fill green.
    "[CONTROL_002]\r\nType=4\r\nX=10\r\nY=40\r\nW=50\r\nH=30\r\nBkClr=65280\r\nEqType_1=1\r\nEqNum_1=1\r\n"
    "Param_1=Mode\r\nParamVal_1_0=16711680\r\nParamVal_1_1=-1\r\n"
    // 2: a framed text coloured by device 1's state, its second binding naming the mode.
    "[CONTROL_003]\r\nType=2\r\nX=100\r\nY=40\r\nW=100\r\nH=20\r\nAutosize=0\r\nTxName=Режим\r\nActive=1\r\n"
    "EqType_1=1\r\nEqNum_1=1\r\nEqType_2=1\r\nEqNum_2=3\r\nParam_2=Mode\r\n"
    // 3: a switch picture by its second binding.
    "[CONTROL_004]\r\nType=21\r\nX=220\r\nY=40\r\nTypeImg=0\r\nEqType_2=1\r\nEqNum_2=3\r\nParam_2=Mode\r\n"
    "ParamVal_2_0=2\r\nParamVal_2_1=3\r\n"
    // 4: a text by the second binding of the not-installed device 2.
    "[CONTROL_005]\r\nType=2\r\nX=10\r\nY=100\r\nW=100\r\nH=20\r\nAutosize=0\r\nTxName=Второй: нет\r\n"
    "Active=1\r\nEqType_2=1\r\nEqNum_2=2\r\nParam_2=Val\r\n"
    // 5: later, a label of device 2 by its first binding.
    "[CONTROL_006]\r\nType=1\r\nX=10\r\nY=130\r\nW=100\r\nH=16\r\nAutosize=0\r\nTxName=Уровень: нет\r\n"
    "Active=1\r\nEqType_1=1\r\nEqNum_1=2\r\nParam_1=Val\r\n"
    // 6: a plain square bound to device 1: alarm colours.
    "[CONTROL_007]\r\nType=6\r\nX=300\r\nY=100\r\nW=40\r\nH=40\r\nEqType_1=1\r\nEqNum_1=1\r\n"
    // 7: a label with the colouring off: its value goes to the hint.
    "[CONTROL_008]\r\nType=1\r\nX=10\r\nY=160\r\nW=100\r\nH=16\r\nAutosize=0\r\nTxName=Нет\r\nActive=0\r\n"
    "EqType_1=1\r\nEqNum_1=1\r\nParam_1=Val\r\n"
    "[CONTROL_STOP]\r\nFINISH=*** End of file ***\r\n";

TEST_F(LiveWindow, ObjectsFollowValuesAlarmsAndBlocks)
{
    TSttnBuilderFrm w(&state);
    w.resize(600, 400);
    load(w, QString::fromUtf8(kLiveDiagram));
    ASSERT_EQ(w.ControlListPT.size(), 8u);
    auto *label = qobject_cast<TDiagramLabel *>(control(w, 0));
    auto *shape = dynamic_cast<TMyShape *>(control(w, 1));
    auto *text = qobject_cast<TDiagramLabel *>(control(w, 2));
    auto *sw = qobject_cast<TDiagramLabel *>(control(w, 3));
    auto *second = qobject_cast<TDiagramLabel *>(control(w, 4));
    auto *later = qobject_cast<TDiagramLabel *>(control(w, 5));
    auto *square = dynamic_cast<TMyShape *>(control(w, 6));
    auto *hinted = qobject_cast<TDiagramLabel *>(control(w, 7));
    ASSERT_TRUE(label && shape && text && sw && second && later && square && hinted);
    // Nothing received yet: the objects keep their look.
    EXPECT_EQ(label->text(), QStringLiteral("Напряжение: старое"));
    // The square takes the working device's row at once.
    EXPECT_EQ(square->brush().color(), statusBack(0));

    setValue(1, 0, 230);
    setValue(1, 1, 0);
    w.WmTmiReceive(1, key(5, 1));
    EXPECT_EQ(label->text(), QStringLiteral("Напряжение: 230 В"));
    EXPECT_EQ(hinted->text(), QStringLiteral("Нет"));
    EXPECT_EQ(hinted->toolTip(), QStringLiteral("230 В"));
    EXPECT_EQ(shape->brush().color(), QColor(0, 0, 255));
    EXPECT_EQ(shape->toolTip().section(QLatin1Char(':'), 1), QStringLiteral(" Выкл"));
    // Colour -1: transparent; a value with a colour makes it solid again; no entry: its own fill.
    setValue(1, 1, 1);
    w.WmTmiReceive(1, key(5, 1));
    EXPECT_EQ(shape->brush().style(), Qt::NoBrush);
    setValue(1, 1, 0);
    w.WmTmiReceive(1, key(5, 1));
    EXPECT_EQ(shape->brush().style(), Qt::SolidPattern);
    EXPECT_EQ(shape->brush().color(), QColor(0, 0, 255));
    setValue(1, 1, 9);
    w.WmTmiReceive(1, key(5, 1));
    EXPECT_EQ(shape->brush().color(), QColor(0, 255, 0));
    // Another station's message changes nothing.
    setValue(1, 0, 1);
    w.WmTmiReceive(1, key(6, 1));
    EXPECT_EQ(label->text(), QStringLiteral("Напряжение: 230 В"));

    // The second binding: a name with two blanks; the switch reloads only for a new value.
    setValue(3, 1, 1);
    w.WmTmiReceive(1, key(5, 3));
    // No colon in the caption: just the value.
    EXPECT_EQ(text->text(), QStringLiteral(" Вкл "));
    text->setText(QStringLiteral("Режим: ?"));
    w.WmTmiReceive(1, key(5, 3));
    EXPECT_EQ(text->text(), QStringLiteral("Режим:  Вкл "));
    const qint64 picture = sw->pixmap().cacheKey();
    EXPECT_NE(picture, QPixmap(QStringLiteral(":/mimic/IMG_SW0")).cacheKey());
    w.WmTmiReceive(1, key(5, 3));
    EXPECT_EQ(sw->pixmap().cacheKey(), picture);
    setValue(3, 1, 0);
    w.WmTmiReceive(1, key(5, 3));
    EXPECT_NE(sw->pixmap().cacheKey(), picture);

    // Device 2 is not installed: its second binding shows nothing, its later label still updates.
    setValue(2, 0, 48);
    w.WmTmiReceive(1, key(5, 2));
    EXPECT_EQ(second->text(), QStringLiteral("Второй: нет"));
    EXPECT_EQ(later->text(), QStringLiteral("Уровень: 48 В"));

    // An alarm recolours the texts and the plain square, not the shape bound to a value.
    devices[0]->AlarmLevel = 4;
    w.WmAlarmStatus(1, key(5, 1));
    EXPECT_EQ(square->brush().color(), statusBack(4));
    EXPECT_EQ(label->palette().color(QPalette::Window), statusBack(4));
    EXPECT_EQ(text->palette().color(QPalette::Window), statusBack(4));
    EXPECT_EQ(shape->brush().color(), QColor(0, 255, 0));
    // A granted block paints row 6; the reset knows no alarm and keeps the block.
    w.WmEquipBlockReceive(1, key(5, 1));
    EXPECT_EQ(square->brush().color(), statusBack(6));
    devices[0]->Block.SessionID = 7;
    w.ClierObjectsStatus();
    EXPECT_EQ(square->brush().color(), statusBack(6));
    // The unblock: the row again; a free device is never ours, also without a session.
    devices[0]->Block.SessionID = 0;
    transport.SessionID = 0;
    w.WmAlarmStatus(1, key(5, 1));
    EXPECT_EQ(square->brush().color(), statusBack(4));
    w.ClierObjectsStatus();
    EXPECT_EQ(square->brush().color(), statusBack(0));
    EXPECT_EQ(label->palette().color(QPalette::Window), statusBack(0));
}

TEST_F(LiveWindow, TestModeAndLoadingGateTheUpdates)
{
    TSttnBuilderFrm w(&state);
    setValue(1, 0, 5);
    // The editor: nothing live until the test button.
    w.sttnPT = station;
    const QString path = dir.filePath(QStringLiteral("Equipment/e.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toCp1251(QString::fromUtf8(kLiveDiagram)));
    f.close();
    const std::size_t queued = transport.ToWriteQueue.size();
    w.StartLoad(path);
    ASSERT_TRUE(pump([&] { return !w.flFileBusy && !w.FormLoadPT; }));
    auto *label = qobject_cast<TDiagramLabel *>(control(w, 0));
    EXPECT_EQ(label->text(), QStringLiteral("Напряжение: старое"));
    EXPECT_FALSE(w.FormRequestPT);
    EXPECT_EQ(transport.ToWriteQueue.size(), queued);
    w.TBtn_Test->click();
    EXPECT_TRUE(w.flLiveMode);
    EXPECT_TRUE(w.TBtn_Test->isChecked());
    EXPECT_EQ(label->text(), QStringLiteral("Напряжение: 5 В"));
    // Off again: the objects keep their live look.
    w.TBtn_Test->click();
    EXPECT_FALSE(w.flLiveMode);
    EXPECT_EQ(label->text(), QStringLiteral("Напряжение: 5 В"));
    // During a load the queued telemetry changes nothing.
    w.TBtn_Test->click();
    w.flFileBusy = true;
    setValue(1, 0, 6);
    w.WmTmiReceive(1, key(5, 1));
    EXPECT_EQ(label->text(), QStringLiteral("Напряжение: 5 В"));
    w.flFileBusy = false;
}

TEST_F(LiveWindow, StateRequestsEveryThreeSecondsByTheClock)
{
    ScopedManualClock clock;
    const auto codes = [this] {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const Control &c : transport.ToWriteQueue)
            if (c.code() == 100)
                out.emplace_back(c.i32At(16), c.i32At(20));
        return out;
    };
    // Device 2 does not answer: skipped without a pause.
    ALARM_DATA noAnswer;
    noAnswer.Alarm.numzs = 5;
    noAnswer.Alarm.typeeq = 1;
    noAnswer.Alarm.numeq = 2;
    noAnswer.Alarm.type = 99;
    alarms.add(noAnswer);
    TFormRequest r(state, 5);
    r.Resume();
    EXPECT_EQ(codes(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(msgName, QStringLiteral(" Мнемосхема ЗС: Запрос состояния объекта"));
    r.step();
    clock.clock().advanceMs(2999);
    r.step();
    EXPECT_EQ(codes().size(), 1u);
    clock.clock().advanceMs(1);
    r.step();
    EXPECT_EQ(codes(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 3}}));
    clock.clock().advanceMs(3000);
    r.step();
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(codes().size(), 2u);
    // The frame number and the station travel with each request.
    EXPECT_EQ(transport.ToWriteQueue.back().i32At(12), 5);
    EXPECT_EQ(transport.ToWriteQueue.back().i32At(24), 0);
    EXPECT_EQ(transport.ToWriteQueue.size(), transport.AwaitList.size());

    // The station in alarm: no request at all.
    ALARM_DATA stationAlarm;
    stationAlarm.Alarm.numzs = 5;
    stationAlarm.Alarm.typeeq = 0;
    stationAlarm.Alarm.numeq = 5;
    stationAlarm.Alarm.type = 0;
    alarms.add(stationAlarm);
    TFormRequest none(state, 5);
    none.Resume();
    EXPECT_TRUE(none.finished());
    EXPECT_EQ(codes().size(), 2u);
}

TEST_F(LiveWindow, FitUsesTheSmallerFactorAndNarrowWindowsKeepFivePixels)
{
    TSttnBuilderFrm w(&state);
    load(w, QStringLiteral("[BASE]\r\nCount=2\r\nWidth=400\r\nHeight=200\r\n"
                           "[CONTROL_001]\r\nType=4\r\nX=100\r\nY=50\r\nW=100\r\nH=40\r\n"
                           "[CONTROL_002]\r\nType=12\r\nX=100\r\nY=150\r\nW=200\r\nH=1\r\n"
                           "[CONTROL_STOP]\r\n"));
    ASSERT_EQ(w.ControlListPT.size(), 2u);
    ASSERT_TRUE(control(w, 0) && control(w, 1));
    // A window narrower than the diagram: 5-pixel spacers.
    w.resize(200, 150);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Panel_Left->width(), 5);
    EXPECT_EQ(w.Panel_Top->height(), 5);

    // As wide as the diagram and twice as high: kx 1, ky 2, the width's factor.
    const QSize viewport = w.ScrollBox->viewport()->size();
    w.ApplyDiagramSize(viewport.width(), viewport.height() / 2);
    const int hRange = w.horizontalRange();
    const int vRange = w.verticalRange();
    w.ScaleClick();
    EXPECT_EQ(w.ScaleTag, 1);
    EXPECT_EQ(w.horizontalRange(), viewport.width());
    EXPECT_EQ(w.verticalRange(), vRange);
    EXPECT_EQ(hRange, viewport.width());
    EXPECT_EQ(control(w, 0)->geometry(), QRect(100, 50, 100, 40));

    // Half the size: everything by 0.5, a line keeps a pixel.
    w.ApplyDiagramSize(viewport.width() * 2, viewport.height() * 2);
    w.ScaleClick();
    EXPECT_EQ(control(w, 0)->geometry(), QRect(50, 25, 50, 20));
    EXPECT_EQ(control(w, 1)->height(), 1);
    EXPECT_EQ(w.horizontalRange(), viewport.width());
}

} // namespace
} // namespace duve
