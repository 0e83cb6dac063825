// The block, unblock and control answers: who is told, what the device's block holder becomes and
// the answer line, through the dispatcher as the server's answers arrive.

#include "control/controlreplies.h"
#include "main/replies.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

using Msg = std::tuple<int, qintptr, qintptr>;

// Stands in for a window: it records each WindowMessageEvent posted to it as (message, wParam,
// lParam) and consumes it, so the tests can compare exact message lists, and it passes every other
// event to QObject.
class Window : public QObject
{
public:
    QList<Msg> received;

protected:
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<WindowMessageEvent *>(e)) {
            received.append({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

class ControlRepliesTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, not in the order of this list, so dir exists before
    // log takes its path and mainWindow exists before replies and control take its address.
    ControlRepliesTest()
        : log(state, dir.path()), packets(log, state), dispatcher(state, log, packets),
          replies(dispatcher, &mainWindow), control(model, state, log, &mainWindow)
    {
        // Once installed, the three reply hooks are routed to ControlReplies, so an answer from
        // the dispatcher goes through SessionReplies to the handler under test.
        replies.install();
        replies.ReceiveBlockEqMsg = [this](Reply &r, const Control *p) { control.ReceiveBlockEqMsg(r, p); };
        replies.ReceiveUnBlockEqMsg = [this](Reply &r, const Control *p) { control.ReceiveUnBlockEqMsg(r, p); };
        replies.ReceiveControlEqMsg = [this](Reply &r) { control.ReceiveControlEqMsg(r); };
        // Only station 3, type 20, number 5 has open parameter windows (param and bound). Any
        // other device gets an empty list, so only the last shown window (clientFrm) can be told.
        control.windows.paramWindows = [this](int s, int t, int n) {
            return s == 3 && t == 20 && n == 5 ? QList<QPointer<QObject>>{&param, &bound} : QList<QPointer<QObject>>{};
        };
        control.windows.builderWindow = [this] { return QPointer<QObject>(&builder); };
        // 777 is this session's id. It is also the session in each queued request and the holder
        // value that a granted block is expected to leave on the device.
        state.flLoaded = true;
        state.SessionID = 777;

        // The station (type 0, number 3) is linked through sttnPT, with stationMimic as its
        // window, so block messages can reach the station's mimic as well as the device's windows.
        ObjectType stations;
        stations.TypeNum = 0;
        ObjectTypePtr st = model.addType(std::move(stations));
        EquipObject s;
        s.Number = 3;
        s.Name = QStringLiteral("Восток");
        station = model.addObject(*st, std::move(s));
        station->clientFrm = &stationMimic;
        ObjectType t;
        t.TypeNum = 20;
        t.Name = QStringLiteral("Модем");
        type = model.addType(std::move(t));
        EquipObject o;
        o.Station = 3;
        o.TypeEQ = 20;
        o.Number = 5;
        device = model.addObject(*type, std::move(o));
        device->sttnPT = station;
        device->myType = type;
        device->clientFrm = &param;
    }

    // Answer of a code for station, type, number; the pending request names the device at `at`.
    void answer(int code, int id, int result, int s = 3, int t = 20, int n = 5, bool withPending = true,
                std::array<int, 3> requested = {3, 20, 5})
    {
        // The pending request names its device at byte 44 for codes 4 and 5 and at byte 12 for the
        // others. For example, code 7 writes 3, 20, 5 at 12, 16 and 20. `requested` lets a test
        // name a device other than the one in the answer.
        if (withPending) {
            Control c = Control::make(code, id, 777);
            const int at = code == 4 || code == 5 ? 44 : 12;
            c.setI32At(at, requested[0]);
            c.setI32At(at + 4, requested[1]);
            c.setI32At(at + 8, requested[2]);
            std::lock_guard<std::mutex> lock(state.csToWrite);
            state.AwaitList.push_back(c);
        }
        // The answer is six 32-bit fields: code, id, result, station, type, number. The buffer is
        // zeroed first, so no byte is left unset.
        const int length = 24;
        auto buffer = std::make_unique<uint8_t[]>(length);
        std::memset(buffer.get(), 0, length);
        putI32(buffer.get(), code);
        putI32(buffer.get() + 4, id);
        putI32(buffer.get() + 8, result);
        putI32(buffer.get() + 12, s);
        putI32(buffer.get() + 16, t);
        putI32(buffer.get() + 20, n);
        {
            // The answer is queued under csToRead, as the reader would queue it. ReadTimerTimer
            // then drains the queue, and processEvents delivers the window messages that the
            // handlers posted.
            std::lock_guard<std::mutex> lock(state.csToRead);
            state.ToReadQueue.emplace_back(length, std::move(buffer));
        }
        dispatcher.ReadTimerTimer();
        QCoreApplication::processEvents();
    }
    // Drains every log line written so far, which also leaves the log empty for the next check.
    QStringList lines()
    {
        QStringList out;
        LOG_DATA d;
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }
    // Clears the message lists of all six windows and discards pending log lines, so each case
    // sees only what its own answer produced.
    void clearAll()
    {
        for (Window *w : {&param, &bound, &builder, &stationMimic, &mainWindow, &other})
            w->received.clear();
        lines();
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    TmiPacketList packets;
    ReplyDispatcher dispatcher;
    Window mainWindow, param, bound, builder, stationMimic, other;
    SessionReplies replies;
    NetworkModel model;
    ControlReplies control;
    EquipObjectPtr station, device;
    ObjectTypePtr type;
};

// Station in the high 16 bits and number in the low 16, so (3 << 16) | 5 = 196613. This is the
// lParam that the builder and station windows expect with type 20 as wParam.
const qintptr kWhere = (3 << 16) | 5;

TEST_F(ControlRepliesTest, AnswersTellTheWindowsAndKeepTheHolderByResult)
{
    // Each case gives an answer code and result, the holder before the answer, the messages each
    // window must get, the holder after it and the log line.
    struct Case
    {
        int code;
        int result;
        int32_t holderBefore;
        QList<Msg> param, builder, stationMimic, main;
        int32_t holderAfter;
        QString line;
    };
    // An empty expectation: that window must get no message.
    const QList<Msg> none;
    const Case cases[] = {
        {4,
         0,
         0,
         {{WM_BLOCK_RECEIVE, 4, 0}},
         {{WM_BLOCK_RECEIVE, 20, kWhere}},
         {{WM_BLOCK_RECEIVE, 20, kWhere}},
         none,
         777,
         QStringLiteral("Ответ на запрос БЛОКИРОВКА оборудования Код возврата Успешное выполнение[0]")},
        {4,
         -102,
         0,
         {{WM_BLOCK_RECEIVE, 4, -102}},
         none,
         none,
         {{WM_CNTRLEQ_RECEIVE, 0, -102}},
         0,
         QStringLiteral("Ответ на запрос БЛОКИРОВКА оборудования Код возврата INVALID_BLOCKING[-102]")},
        {4,
         -103,
         0,
         {{WM_BLOCK_RECEIVE, 4, -103}},
         none,
         none,
         {{WM_USER_REGISTERTN, 0, 0}},
         0,
         QStringLiteral("Ответ на запрос БЛОКИРОВКА оборудования Код возврата Некорректная сессия[-103]")},
        {4,
         -105,
         0,
         {{WM_BLOCK_RECEIVE, 4, -105}},
         none,
         none,
         {{WM_CNTRLEQ_RECEIVE, 0, -105}},
         0,
         QStringLiteral("Ответ на запрос БЛОКИРОВКА оборудования Код возврата DEFAULT[-105]")},
        {5,
         0,
         777,
         {{WM_BLOCK_RECEIVE, 5, 0}},
         {{WM_ALARM_STATUS, 20, kWhere}},
         {{WM_ALARM_STATUS, 20, kWhere}},
         none,
         0,
         QStringLiteral("Ответ на запрос UNBLOCK_EQКод возврата Успешное выполнение[0]")},
        // A refused unblock keeps the block, and the windows hear that it is still held.
        {5,
         -104,
         777,
         {{WM_BLOCK_RECEIVE, 5, -104}},
         none,
         none,
         {{WM_CNTRLEQ_RECEIVE, 0, -104}},
         777,
         QStringLiteral("Ответ на запрос UNBLOCK_EQКод возврата PERMISSION_DENIED[-104]")},
        {5,
         -101,
         777,
         {{WM_BLOCK_RECEIVE, 5, -101}},
         none,
         none,
         {{WM_USER_REGISTERTN, 0, 0}, {WM_CNTRLEQ_RECEIVE, 0, -101}},
         777,
         QStringLiteral("Ответ на запрос UNBLOCK_EQКод возврата Некорректное имя/пароль[-101]")},
        {7,
         0,
         777,
         {{WM_CNTRLEQ_RECEIVE, 0, 48}},
         none,
         none,
         none,
         777,
         QStringLiteral(
             "Ответ на запрос УПРАВЛЕНИЕ ОБЪЕКТОМ Код возврата Успешное выполнение[0] ID:%1]  Eq#5 Type:20")},
        {7,
         -108,
         777,
         {{WM_CNTRLEQ_RECEIVE, -108, 49}},
         none,
         none,
         {{WM_CNTRLEQ_RECEIVE, 20, -108}},
         777,
         QStringLiteral("Ответ на запрос УПРАВЛЕНИЕ ОБЪЕКТОМ Код возврата INVALID_COMMAND[-108] ID:%1]  Eq#5 Type:20")},
        {55,
         -103,
         777,
         {{WM_CNTRLEQ_RECEIVE, -103, 50}},
         none,
         none,
         {{WM_CNTRLEQ_RECEIVE, 20, -103}, {WM_USER_REGISTERTN, 0, 0}},
         777,
         QStringLiteral(
             "Ответ на запрос УПРАВЛЕНИЕ ОБЪЕКТОМ Код возврата Некорректная сессия[-103] ID:%1]  Eq#5 Type:20")},
    };
    // Each case uses ++id, so case n answers with id 41 + n. The three code 7 and 55 cases get 48,
    // 49 and 50, which match the lParam in their expected param messages and the %1 in their
    // lines.
    int id = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " / " << c.result);
        clearAll();
        device->Block.SessionID = c.holderBefore;
        // Only a block answer is preceded by blockSent. Its id + 1 equals the id that ++id gives
        // the answer, so the noted request is the one answered.
        if (c.code == 4)
            control.blockSent(3, 20, 5, id + 1);
        answer(c.code, ++id, c.result);
        // Block answers go to every window showing the device; a control answer only to the one
        // that showed it last.
        EXPECT_EQ(param.received, c.param);
        // The second parameter window (bound) gets the same block messages as param, but never a
        // control answer.
        EXPECT_EQ(bound.received, c.code == 4 || c.code == 5 ? c.param : none);
        EXPECT_EQ(builder.received, c.builder);
        EXPECT_EQ(stationMimic.received, c.stationMimic);
        EXPECT_EQ(mainWindow.received, c.main);
        EXPECT_EQ(device->Block.SessionID, c.holderAfter);
        // After any answer, matched or refused, no block request stays marked for the device.
        EXPECT_FALSE(control.blockRequested(3, 20, 5));
        // Lines with %1 carry the request id, so it is filled in before the search.
        EXPECT_TRUE(lines().contains(c.line.contains(QLatin1String("%1")) ? c.line.arg(id) : c.line));
    }
}

TEST_F(ControlRepliesTest, AnswerForAnotherDeviceThanRequestedIsLoggedAndIgnored)
{
    // The request names number 6 while the answer names number 5. The mismatch is expected to be
    // logged, to tell no window, to keep the holder at 0 and to keep the block request marked.
    for (int code : {4, 5, 7}) {
        SCOPED_TRACE(code);
        clearAll();
        device->Block.SessionID = 0;
        control.blockSent(3, 20, 5, 60 + code);
        answer(code, 60 + code, 0, 3, 20, 5, true, {3, 20, 6});
        EXPECT_TRUE(param.received.isEmpty());
        EXPECT_TRUE(mainWindow.received.isEmpty());
        EXPECT_EQ(device->Block.SessionID, 0);
        EXPECT_TRUE(control.blockRequested(3, 20, 5));
        EXPECT_FALSE(lines().filter(QStringLiteral("не соответствует запросу")).isEmpty());
        // The request still waits for its own answer, which then counts.
        {
            std::lock_guard<std::mutex> lock(state.csToWrite);
            ASSERT_EQ(state.AwaitList.size(), 1u);
            EXPECT_EQ(state.AwaitList.front().id(), 60 + code);
        }
        // No new request is queued here. The answer for number 6 must match the request still
        // waiting from the first call and remove it from AwaitList.
        answer(code, 60 + code, 0, 3, 20, 6, false, {3, 20, 6});
        {
            std::lock_guard<std::mutex> lock(state.csToWrite);
            EXPECT_TRUE(state.AwaitList.empty());
        }
        // Resets the await list and the block marks so the next code starts clean.
        state.AwaitList.clear();
        control.clearBlockRequests();
    }
}

TEST_F(ControlRepliesTest, ControlAnswerReachesTheWindowThatSentIt)
{
    // With id 90 noted as sent from `other`, the answer goes there with the result as wParam and
    // the id as lParam. The main window gets the type (20) and the result.
    control.noteSender(90, &other);
    answer(7, 90, -7);
    EXPECT_EQ(other.received, (QList<Msg>{{WM_CNTRLEQ_RECEIVE, -7, 90}}));
    EXPECT_TRUE(param.received.isEmpty());
    EXPECT_EQ(mainWindow.received, (QList<Msg>{{WM_CNTRLEQ_RECEIVE, 20, -7}}));

    // Without a noted sender the window that showed the device last is told; with none, nobody.
    clearAll();
    // With no noted sender and no last shown window, a successful control answer reaches no window
    // at all, not even the main one.
    device->clientFrm = nullptr;
    answer(7, 91, 0);
    EXPECT_TRUE(other.received.isEmpty());
    EXPECT_TRUE(param.received.isEmpty());
    EXPECT_TRUE(mainWindow.received.isEmpty());
}

TEST_F(ControlRepliesTest, UnknownTypeOrDeviceIsLoggedAndChangesNothing)
{
    // Type 99 is unknown. A refused block is still expected to reach the main window with wParam
    // 0.
    answer(4, 70, -102, 3, 99, 5, true, {3, 99, 5});
    EXPECT_TRUE(lines().contains(QStringLiteral("Тип оборудования не найден Sttn:3 Type:99 #5")));
    EXPECT_EQ(mainWindow.received, (QList<Msg>{{WM_CNTRLEQ_RECEIVE, 0, -102}}));

    clearAll();
    // Type 20 is known but device 8 is not. The main window still gets the type and the result.
    answer(7, 71, -4, 3, 20, 8, true, {3, 20, 8});
    EXPECT_EQ(mainWindow.received, (QList<Msg>{{WM_CNTRLEQ_RECEIVE, 20, -4}}));
    EXPECT_TRUE(lines().contains(QStringLiteral("ИД:71 Оборудование не найдено ЗС:3 Тип:20 Номер:8")));

    clearAll();
    // With both type and device unknown, the main window is expected to get no message, and only
    // the log records the answer.
    answer(7, 72, -4, 3, 99, 8, true, {3, 99, 8});
    EXPECT_TRUE(mainWindow.received.isEmpty());
    EXPECT_TRUE(lines().contains(QStringLiteral("ИД:72 Типовое оборудование не найдено ЗС:3 Тип:99 Номер:8")));
    EXPECT_TRUE(param.received.isEmpty());
}

} // namespace
