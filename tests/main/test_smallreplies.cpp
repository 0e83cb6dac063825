/*
 * Tests that small server answers (a station's phone, its name, its coordinates) reach the network
 * model, the log's list lines and the main window. The fixture wires a transport state, a log, a
 * packet list and a reply dispatcher to a model with one station type holding stations 1 and 2,
 * and installs the reply and name handlers. Each answer registers an awaited request and queues a
 * simulated reply, then runs the dispatcher's read timer once and processes posted events. The
 * tests then read station fields, drained log lines and the messages the recorder window received.
 */
#include "main/smallreplies.h"

#include "main/getname.h"
#include "platform/cp1251.h"
#include "platform/winmsg.h"
#include "sim/sim_poll.h"
#include "sim/simulator.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/recorder.h"

using namespace duve;

namespace {

using test::Msg;
using Window = test::MessageRecorder;

using test::i32s;

class SmallRepliesTest : public ::testing::Test
{
protected:
    SmallRepliesTest()
        : log(state, dir.path()), packets(log, state), dispatcher(state, log, packets),
          replies(dispatcher, model, &main), names(dispatcher, model, &main)
    {
        // Type 0 holds the stations; each station object gets equal Number and Station, which is
        // why station(n) looks an object up by (n, n).
        ObjectType stations;
        stations.TypeNum = 0;
        ObjectTypePtr type = model.addType(stations);
        for (int n : {1, 2}) {
            EquipObject o;
            o.Number = n;
            o.Station = n;
            o.Name = QStringLiteral("ЗС %1").arg(n);
            model.addObject(*type, std::move(o));
        }
        replies.install();
        names.install();
        state.flLoaded = true;
    }

    // Each call takes a fresh id. The awaited entry is pushed under csToWrite before the reply is
    // queued under csToRead, so when ReadTimerTimer runs, the reply's code and id have a request
    // to match. processEvents then hands any posted window messages to the recorder in main.
    void answer(int code, int result, const QByteArray &data)
    {
        const int id = ++lastId;
        {
            std::lock_guard<std::mutex> lock(state.csToWrite);
            state.AwaitList.push_back(Control::make(code, id, 0));
        }
        {
            std::lock_guard<std::mutex> lock(state.csToRead);
            state.ToReadQueue.push_back(FROM_NET::fromBytes(sim::Simulator::message(uint16_t(code), id, result, data)));
        }
        dispatcher.ReadTimerTimer();
        QCoreApplication::processEvents();
    }
    EquipObjectPtr station(int n) const { return model.FindType(0)->findObject(n, n); }
    // Drains the log's list lines, so a call also throws away everything logged before it; tests
    // use this to look at a single answer's lines.
    QStringList listLines()
    {
        QStringList out;
        LOG_DATA d;
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    TmiPacketList packets;
    ReplyDispatcher dispatcher;
    NetworkModel model;
    Window main;
    SmallReplies replies;
    NameReplies names;
    int lastId = 0;
};

TEST_F(SmallRepliesTest, PhoneGoesToTheTreeMenuOfItsStationOrElseToTheMainWindow)
{
    std::optional<int32_t> menuStation = 1;
    QStringList captions;
    replies.hooks.phoneMenuStation = [&] { return menuStation; };
    replies.hooks.setPhoneCaption = [&](const QString &c) { captions << c; };
    // Phone payload: a 32-bit station number, the cp1251 text, then a zero byte; phone(1, "111")
    // is 4 + 3 + 1 = 8 bytes.
    const auto phone = [](int station, const QString &text) { return i32s({station}) + toCp1251(text) + '\0'; };

    answer(GET_PHONE, 0, phone(1, QStringLiteral("+7 495 000-00-01")));
    EXPECT_EQ(station(1)->Phone, QStringLiteral("+7 495 000-00-01"));
    EXPECT_EQ(captions, QStringList{QStringLiteral("Телефон: +7 495 000-00-01")});
    EXPECT_TRUE(main.received.isEmpty());

    // Another station, or no tree window: the main window hears of the station by its number.
    answer(GET_PHONE, 0, phone(2, QStringLiteral("222")));
    // With no menu station the hook yields nothing, so even station 1's answer goes to the main
    // window.
    menuStation.reset();
    answer(GET_PHONE, 0, phone(1, QStringLiteral("111")));
    EXPECT_EQ(station(2)->Phone, QStringLiteral("222"));
    EXPECT_EQ(station(1)->Phone, QStringLiteral("111"));
    // Only the first answer set a caption, because only there did the menu station match the
    // answer's station.
    EXPECT_EQ(captions.size(), 1);
    EXPECT_EQ(main.received,
              (QList<Msg>{{WM_CNTRLEQ_RECEIVE, kPhoneNotice, 2}, {WM_CNTRLEQ_RECEIVE, kPhoneNotice, 1}}));

    // Session errors re-register; other errors and unknown stations change nothing.
    main.received.clear();
    // Of the three errors, -103 and -101 each post one WM_USER_REGISTERTN and -107 posts nothing;
    // station 9 has no object in the model, so its answer changes no phone.
    answer(GET_PHONE, -103, {});
    answer(GET_PHONE, -101, {});
    answer(GET_PHONE, -107, {});
    answer(GET_PHONE, 0, phone(9, QStringLiteral("999")));
    EXPECT_EQ(main.received, (QList<Msg>{{WM_USER_REGISTERTN, 0, 0}, {WM_USER_REGISTERTN, 0, 0}}));
    EXPECT_EQ(station(1)->Phone, QStringLiteral("111"));
}

TEST_F(SmallRepliesTest, TextsRunningToTheEndOfAnAnswerAreBounded)
{
    // Fields without a width of their own: the server decides their length, the program keeps 255 bytes.
    const QString huge = QString(64 * 1024, QChar(u'ж'));
    // In cp1251 'ж' is one byte, so the first kServerTextBytes characters are exactly the bytes
    // kept.
    const QString kept = huge.left(kServerTextBytes);
    answer(GET_NAME, 0, i32s({1, 0, 0}) + toCp1251(huge) + '\0');
    EXPECT_EQ(station(1)->Name, kept);
    // With no zero byte the text runs to the end of the answer and is still cut to the same
    // length.
    answer(GET_PHONE, 0, i32s({2}) + toCp1251(huge)); // no terminating zero either
    EXPECT_EQ(station(2)->Phone, kept);
    // Log lines built from the long text are cut to kMaxText characters plus the cut mark.
    for (const QString &line : listLines())
        EXPECT_LE(line.size(), LOG_DATA::kMaxText + LOG_DATA::kCutMark.size());
}

TEST_F(SmallRepliesTest, CoordinatesWithAZeroOrAStationBelowOneAreDiscardedWithTheirLine)
{
    struct Case
    {
        int station, lon, lat;
        bool applied;
    };
    // Coordinates come in hundred-thousandths of a degree: 3761556 becomes 37.61556. A zero
    // longitude, a zero latitude or station 0 discards the line.
    const std::vector<Case> cases = {
        {1, 3761556, 5575222, true},
        {2, 0, 5500000, false},
        {2, 3700000, 0, false},
        {0, 3700000, 5500000, false},
    };
    for (const Case &c : cases) {
        // Trace key: station * 1000 + lon; for the first case 1000 + 3761556 = 3762556.
        SCOPED_TRACE(c.station * 1000 + c.lon);
        // Station 0 has no object, so there is nothing to compare afterwards and 0 is only a
        // placeholder.
        const double lonBefore = c.station >= 1 ? station(c.station)->Longitude : 0;
        listLines();
        // Code 71 is sent by number. The "received" line is logged in every case, including those
        // whose coordinates are then discarded.
        answer(71, 0, i32s({c.station, c.lon, c.lat}));
        const QStringList lines = listLines();
        EXPECT_TRUE(lines.contains(
            QStringLiteral("Для ЗС #%1 получены координаты Х=%2 Y=%3").arg(c.station).arg(c.lon).arg(c.lat)));
        const bool discarded =
            lines.contains(QStringLiteral("Для ЗС #%1 полученные координаты отброшены").arg(c.station));
        EXPECT_EQ(discarded, !c.applied);
        if (c.applied) {
            EXPECT_DOUBLE_EQ(station(c.station)->Longitude, 37.61556);
            EXPECT_DOUBLE_EQ(station(c.station)->Latitude, 55.75222);
        } else if (c.station >= 1) {
            EXPECT_EQ(station(c.station)->Longitude, lonBefore);
        }
    }
}

TEST_F(SmallRepliesTest, SimulatorAnswersPhonesFromTheDemo)
{
    sim::PollData data;
    QString error;
    ASSERT_TRUE(sim::loadPollData(DUVE_SOURCE_DIR "/demo", data, &error)) << qPrintable(error);
    ASSERT_TRUE(data.phones.count(1));
    for (int n : {1, 2}) {
        // Builds a phone reply from the demo data for station n under a new id, which is then
        // awaited exactly as answer() does.
        const QByteArray m = sim::phoneAnswer(++lastId, n, data);
        {
            std::lock_guard<std::mutex> lock(state.csToWrite);
            state.AwaitList.push_back(Control::make(GET_PHONE, lastId, 0));
        }
        std::lock_guard<std::mutex> lock(state.csToRead);
        state.ToReadQueue.push_back(FROM_NET::fromBytes(m));
    }
    // Two replies are queued, and the timer is run once for each of them.
    dispatcher.ReadTimerTimer();
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(station(1)->Phone, data.phones[1]);
    EXPECT_TRUE(station(2)->Phone.isEmpty()) << "the demo gives station 2 no phone";

    // Malformed demo lines are reported with file and line.
    QTemporaryDir project;
    QFile f(project.filePath("phones.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# ok\n1 123\nx 5\n");
    f.close();
    sim::PollData bad;
    EXPECT_FALSE(sim::loadPollData(project.path(), bad, &error));
    EXPECT_TRUE(error.endsWith("phones.txt:3: malformed line")) << qPrintable(error);
}

} // namespace
