/*
 * These tests drive TmiReceiver::ReceiveTmiData and check the decoded parameter values, log and
 * message lines, posted window messages, tree images, dates and charts that each frame leaves
 * behind. TmiTest wires the transport state, log, packet list, model, shell and a message recorder
 * into the receiver. Its hook lambdas write into fixture fields, so a test inspects those fields
 * after receive(). Each derived fixture defines an object type and its frame layout in its own
 * constructor. That constructor runs after TmiTest's, so the hooks are already installed before
 * any frame is received.
 */
#include "telemetry/tmidata.h"

#include "main/main_frm.h"
#include "model/nettree.h"
#include "platform/cp1251.h"
#include "support/memchart.h"
#include "support/recorder.h"
#include "support/tmimodel.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace duve;
using namespace duve::test;

namespace {

// Frames are built with these same type, station and number values, so every tmiFrame addresses
// the object that the fixture added.
constexpr int32_t kType = 5;
constexpr int32_t kStation = 3;
constexpr int32_t kNumber = 2;

// Converts a UTC calendar time to epoch seconds narrowed to int32; the hour defaults to noon, so a
// bare date lands mid-day, and utc(2026, 3, 10, 8, 5, 9) is 08:05:09 UTC.
int32_t utc(int y, int m, int d, int hh = 12, int mm = 0, int ss = 0)
{
    return int32_t(QDateTime(QDate(y, m, d), QTime(hh, mm, ss), QTimeZone::utc()).toSecsSinceEpoch());
}

// Formats whichever union member the cell's letter selects; every letter other than the six
// numeric ones falls back to the string member, which is how 'S' cells compare.
QString cellText(const PrmBuffer &b)
{
    switch (b.letter()) {
    case 'C':
        return QString::number(b.c);
    case 'J':
        return QString::number(b.j);
    case 'I':
        return QString::number(b.i);
    case 'K':
        return QString::number(b.k);
    case 'F':
        return QString::number(double(b.f));
    case 'D':
        return QString::number(b.d);
    default:
        return b.s;
    }
}

class TmiTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, not in this list's order: log needs dir and state,
    // packets needs log, and rx needs all of them.
    TmiTest() : log(state, dir.path()), packets(log, state), rx(state, log, packets, model, shell, &mainWindow)
    {
        state.flLoaded = true;
        packets.viewExists = true;
        log.LogData.on = 0;
        // The receiver reads the GMT flag and the timeout through pointers to fixture fields, so a
        // test can change gmt after construction and the next frame sees it.
        rx.GmtTime = &gmt;
        rx.feed.TmiTimeout = &timeout;
        rx.hooks.showMsgName = [this](const QString &t) { msgName = t; };
        rx.hooks.showDataLabel = [this](const QString &t, const QString &h) {
            dataLabel = t;
            dataHint = h;
        };
        rx.hooks.resetTmiIndicator = [this] { ++indicatorResets; };
        // The chart hooks return whatever live, channel and label point to; they are null unless a
        // fixture such as DateTest sets them.
        rx.hooks.liveChart = [this](const EquipObject &) -> TmiChart * { return live; };
        rx.hooks.channelChart = [this](const EquipObject &) { return ChannelChart{channel, label}; };
        rx.hooks.SeriesAfterAdd = [this](TmiChart *c, int s) { afterAdd.push_back({c, s}); };
        // Only TheWindowsShowingTheObjectAreTold clears diagramLive, and with it cleared the
        // station's diagram window receives one message per frame instead of two.
        rx.hooks.CanUpdateStatus = [this](QObject *) { return diagramLive; };
        rx.hooks.paramWindowsShowing = [this](int, int, int) { return paramWindows; };
        // This matches the date most frames carry via utc(2026, 3, 10), so those frames fall on
        // the workstation's current day.
        shell.CurrentDate = QDate(2026, 3, 10);
    }

    void receive(const QByteArray &m)
    {
        rx.ReceiveTmiData(reinterpret_cast<const uint8_t *>(m.constData()), int32_t(m.size()));
    }

    // Finds the value by its parameter's key and throws on a missing key, so a misspelt key fails
    // the test instead of reading a wrong cell.
    PrmValue &value(const QString &key)
    {
        for (PrmValue &v : *object->PrmValues)
            if (v.param.lock()->key == key)
                return v;
        throw std::runtime_error("no value");
    }
    // Each call drains the log's list lines, so a later call sees only lines added since the
    // previous one.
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
    NetworkModel model;
    ShellState shell;
    MessageRecorder mainWindow;
    TmiReceiver rx;
    bool gmt = true;
    int32_t timeout = 350;
    // Set by the derived fixtures' constructors, which run after this fixture's constructor.
    ObjectTypePtr type;
    EquipObjectPtr object;

    QString msgName, dataLabel, dataHint;
    int indicatorResets = 0;
    TmiChart *live = nullptr;
    TmiChart *channel = nullptr;
    TmiValueLabel *label = nullptr;
    std::vector<std::pair<TmiChart *, int>> afterAdd;
    bool diagramLive = true;
    QList<QPointer<QObject>> paramWindows;
};

// Frame 1 of every letter; "past" is a double whose last byte lies one byte past the message and
// comes before the others in the frame's order.
class DecodeTest : public TmiTest
{
protected:
    // Offsets with sizes: c 0+1, j 1+2, i 3+4, k 7+4, f 11+4, d 15+8, hex 23+2, txt 25+6 ending at
    // 31, and past 33+8 ending at 41, one past the 40-byte body.
    DecodeTest()
    {
        type = addTmiType(model, kType,
                          {
                              {"c", 'C', 0},
                              {"past", 'D', 33},
                              {"j", 'J', 1},
                              {"i", 'I', 3, 2},
                              {"k", 'K', 7},
                              {"f", 'F', 11},
                              {"d", 'D', 15},
                              {"hex", 'S', 23, 0, 2, 4},
                              {"txt", 'S', 25, 0, 6},
                          });
        object = addTmiObject(model, *type, kStation, kNumber);
    }
    static QByteArray body()
    {
        // Writes each value at its parameter's offset; "Привет" is six CP1251 bytes filling 25 to
        // 30.
        return Bytes(40)
            .i8(0, -5)
            .i16(1, -300)
            .i32(3, 1234)
            .i32(7, -70000)
            .f32(11, 2.5f)
            .f64(15, -1.25)
            .raw(23, QByteArray("\x0A\xFF", 2))
            .raw(25, toCp1251(QStringLiteral("Привет")));
    }
};

TEST_F(DecodeTest, EveryLetterIsStoredAndAValuePastTheEndIsLoggedOnly)
{
    // Preset to 9 so the check below shows the receiver left this cell untouched.
    value("past").current->d = 9;
    receive(tmiFrame(1, 7, 0, kStation, kType, kNumber, utc(2026, 3, 10), body()));

    const struct
    {
        const char *key;
        QString text;
    } cases[] = {
        {"c", "-5"},   {"j", "-300"},  {"i", "1234"},    {"k", "-70000"},
        {"f", "2.5"},  {"d", "-1.25"}, {"hex", "0A:FF"}, {"txt", QStringLiteral("Приве")}, // length 6 keeps 5
        {"past", "9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        PrmValue &v = value(c.key);
        EXPECT_EQ(cellText(*v.current), c.text);
        // The received counter rises to 1 for each decoded value and stays 0 for the value that
        // runs past the body.
        EXPECT_EQ(v.received, QString(c.key) == "past" ? 0 : 1);
    }
    // The hex text is the received value only.
    EXPECT_EQ(value("hex").edited->s, QString());
    EXPECT_EQ(value("txt").edited->s, QStringLiteral("Приве"));
    // The reported 68 is the 28-byte frame header plus the 40-byte body; past would end at 28 + 33
    // + 8 = 69.
    EXPECT_TRUE(listLines().contains(
        QStringLiteral("ERROR ReceiveTmiData: type[5][past] DOUBLE position+size > blocks size[68].")));
}

TEST_F(DecodeTest, AnEditedValueKeepsItsEditCellWhileTheReceivedCellFollows)
{
    PrmValue &edited = value("i");
    // With changed set, the decoder refreshes only the current cell and leaves the edited one at
    // 77.
    edited.changed = 1;
    edited.edited->i = 77;
    receive(tmiFrame(1, 7, 0, kStation, kType, kNumber, utc(2026, 3, 10), body()));
    EXPECT_EQ(value("i").current->i, 1234);
    EXPECT_EQ(value("i").edited->i, 77);
    EXPECT_EQ(value("k").edited->k, -70000); // not being edited: both cells follow
}

// Results 0 and -122 still decode the body, while -104, -117 and -5 leave it unread; each result
// adds its own bracketed text, and the time is printed both zero-padded and unpadded.
TEST_F(DecodeTest, ResultCodes)
{
    const struct
    {
        int32_t result;
        QString text;
        bool decoded;
    } cases[] = {
        {0, QStringLiteral(" [УСПЕШНО]"), true},          {-122, QStringLiteral(" [SNMP ТАБЛИЦА ПУСТА]"), true},
        {-104, QStringLiteral(" [НЕТ ПРАВ]"), false},     {-117, QStringLiteral(" [НЕВЕРНЫЙ ОБЪЕКТ]"), false},
        {-5, QStringLiteral(" [НЕОПРЕДЕЛЕННЫЙ]"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        // Cleared before each case, so a value decoded in the previous case cannot make a
        // non-decoding case pass.
        value("i").current->i = 0;
        receive(tmiFrame(1, 7, c.result, kStation, kType, kNumber, utc(2026, 3, 10, 8, 5, 9), body()));
        EXPECT_EQ(msgName, QStringLiteral("Прием ТМИ[ИД:7] Объекта[ЗС=3 : Номер=2 : Тип=5] время 08:05:09 "
                                          "результат %1 [time=8:5:9]")
                                   .arg(c.result) +
                               c.text);
        EXPECT_EQ(value("i").current->i, c.decoded ? 1234 : 0);
    }
}

TEST_F(DecodeTest, AnInvalidSessionAsksForTheRegistrationOnceUntilTheServerTakesTheSessionAgain)
{
    // Registration requests arrive as posted events, so they are delivered to the recorder before
    // they are counted.
    const auto registrations = [this] {
        QCoreApplication::sendPostedEvents(&mainWindow);
        return std::count_if(mainWindow.received.begin(), mainWindow.received.end(),
                             [](const Msg &m) { return std::get<0>(m) == WM_USER_REGISTERTN; });
    };
    // Three -103 results in a row produce one request; the successful frame after them lets the
    // next -103 request again.
    for (int n = 0; n < 3; ++n)
        receive(tmiFrame(1, 0, -103, kStation, kType, kNumber, utc(2026, 3, 10), body()));
    EXPECT_EQ(registrations(), 1);
    receive(tmiFrame(1, 0, 0, kStation, kType, kNumber, utc(2026, 3, 10), body()));
    receive(tmiFrame(1, 0, -103, kStation, kType, kNumber, utc(2026, 3, 10), body()));
    EXPECT_EQ(registrations(), 2);
}

TEST_F(DecodeTest, RequestedFramesGoToTheMessageListUnrequestedOnesToTheTelemetryTable)
{
    // Request id 9 marks the frame as requested, so its name goes to the message list; id 0 sends
    // it to the packet table instead.
    receive(tmiFrame(1, 9, 0, kStation, kType, kNumber, utc(2026, 3, 10), body()));
    EXPECT_TRUE(listLines().contains(msgName));
    EXPECT_TRUE(packets.rows().isEmpty());
    receive(tmiFrame(1, 0, 0, kStation, kType, kNumber, utc(2026, 3, 10), body()));
    EXPECT_FALSE(listLines().contains(msgName));
    ASSERT_FALSE(packets.rows().isEmpty());
    EXPECT_EQ(packets.rows().front().text, msgName);
}

TEST_F(DecodeTest, ShortOrHostileMessagesReadNothingPastTheirEnd)
{
    const QByteArray good = tmiFrame(1, 7, 0, kStation, kType, kNumber, utc(2026, 3, 10), body());
    // Sizes cover: empty, 12 and 27 inside the header, 28 header only, 29 header plus c, 40, and
    // 58, one byte short of txt's end at 28 + 25 + 6 = 59.
    for (int size : {0, 12, 27, 28, 29, 40, 58}) {
        SCOPED_TRACE(size);
        // A copy of exactly that size, so that the sanitizers see any read beyond it.
        std::vector<uint8_t> bytes(good.constData(), good.constData() + size);
        rx.ReceiveTmiData(bytes.data(), size);
    }
    EXPECT_EQ(value("c").current->c, -5); // size 29 holds the first value
    // d ends at byte 28 + 15 + 8 = 43, so it fits inside the 58-byte copy.
    EXPECT_EQ(value("d").current->d, -1.25);
    EXPECT_EQ(value("txt").current->s, QString()); // its last byte is the 59th
}

// Frame 2 carries a table of two columns in rows of 6 bytes.
class TableTest : public TmiTest
{
protected:
    TableTest()
    {
        // Table columns: num is an int32 at 0 and name is two bytes at 4, in rows of 6 bytes;
        // rows() writes one letter, so the name's second byte stays zero.
        type = addTmiType(model, kType, {{"a", 'I', 0}}, {{"num", 'I', 0}, {"name", 'S', 4, 0, 2}}, 6);
        object = addTmiObject(model, *type, kStation, kNumber);
    }
    // Sentinel meaning "announce as many rows as are written"; any other value, including a
    // negative one, is announced as given.
    static constexpr int kAsMany = std::numeric_limits<int>::min();
    // Row r holds 100 + r at 6r and the letter 'A' + r at 6r + 4, so row 1 reads num 101 and name
    // B.
    QByteArray rows(int count, int announced = kAsMany)
    {
        Bytes b(6 * count);
        for (int r = 0; r < count; ++r)
            b.i32(6 * r, 100 + r).raw(6 * r + 4, QByteArray(1, char('A' + r)));
        return tmiFrame(2, 0, 0, kStation, kType, kNumber, utc(2026, 3, 10), b,
                        announced == kAsMany ? count : announced);
    }
    QStringList table()
    {
        QStringList out;
        for (const PrmValue &v : *object->TblValues)
            out << QStringLiteral("%1:%2=%3").arg(v.param.lock()->key).arg(v.rowNumber).arg(cellText(*v.current));
        return out;
    }
};

TEST_F(TableTest, RowsFollowTheLatestFrameOfTheirTable)
{
    receive(rows(3));
    EXPECT_EQ(table(), QStringList({"num:0=100", "name:0=A", "num:1=101", "name:1=B", "num:2=102", "name:2=C"}));
    receive(rows(2));
    // The shorter frame drops row 2's cells, so the table holds only the rows of the latest frame.
    EXPECT_EQ(table(), QStringList({"num:0=100", "name:0=A", "num:1=101", "name:1=B"}));
}

TEST_F(TableTest, TheRowCountIsClampedToTheRowsTheMessageHolds)
{
    QByteArray m = rows(2, 1000000);
    m.chop(1); // the second row's text is cut off: that cell is not refreshed and goes
    receive(m);
    EXPECT_EQ(table(), QStringList({"num:0=100", "name:0=A", "num:1=101"}));
    // A negative announced count leaves no rows at all.
    receive(rows(2, -4));
    EXPECT_TRUE(table().isEmpty());
}

class StateFrameTest : public TmiTest
{
protected:
    StateFrameTest()
    {
        type = addTmiType(model, kType, {{"a", 'I', 0}});
        object = addTmiObject(model, *type, kStation, kNumber);
        // The receiver is given the tree so state frames can change this node's image.
        node = tree.addObjectNode(-1, object->Name, 0, object);
        rx.tree = &tree;
    }
    NetworkTreeModel tree;
    int node = -1;
};

TEST_F(StateFrameTest, ModeSetsTheTreeImageOfAnObjectWithoutAlarm)
{
    const struct
    {
        int32_t mode;
        int32_t alarm;
        int32_t image;
    } cases[] = {{1, 0, 50}, {2, 0, 55}, {0, 0, 55}, {2, 3, 53}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        object->AlarmLevel = c.alarm;
        tree.setImage(node, 50 + c.alarm);
        // Frame 0 carries three int32s: the mode, a zero, and a count that ends up in DiffCount.
        receive(tmiFrame(0, 0, 0, kStation, kType, kNumber, utc(2026, 3, 10), i32s({c.mode, 0, 4})));
        EXPECT_EQ(object->Mode, c.mode);
        EXPECT_EQ(object->DiffCount, 4);
        EXPECT_EQ(tree.node(node)->image, c.image);
    }
    EXPECT_TRUE(listLines().contains(QStringLiteral("ТМИ кадр[0] для типа[5:Тип 5] не найден")));
}

TEST_F(StateFrameTest, TheWindowsShowingTheObjectAreTold)
{
    auto station = std::make_shared<EquipObject>();
    MessageRecorder diagram, own, params;
    station->clientFrm = &diagram;
    object->sttnPT = station;
    object->clientFrm = &own;
    paramWindows = {&params};
    const auto told = [](MessageRecorder &w) {
        QCoreApplication::sendPostedEvents(&w);
        const auto n = w.received.size();
        for (const Msg &m : w.received)
            EXPECT_EQ(m, Msg(WM_TMI_RECEIVE, kType, (kStation << 16) | kNumber));
        w.received.clear();
        return n;
    };
    // Time 0 is before 1971.
    receive(tmiFrame(0, 0, 0, kStation, kType, kNumber, 0, i32s({1, 0, 0})));
    EXPECT_EQ(told(diagram), 2);
    EXPECT_EQ(told(own), 1);
    EXPECT_EQ(told(params), 1);
    diagramLive = false;
    receive(tmiFrame(0, 0, 0, kStation, kType, kNumber, 0, i32s({1, 0, 0})));
    EXPECT_EQ(told(diagram), 1);
}

// The workstation's date and each object's day, against frames of one integer value.
class DateTest : public TmiTest
{
protected:
    DateTest()
    {
        type = addTmiType(model, kType, {{"a", 'I', 0}});
        object = addTmiObject(model, *type, kStation, kNumber);
        // Point the chart hooks at in-memory charts so the test can count the drawn points.
        live = &liveChart;
        channel = &channelChart;
    }
    // A frame 1 with a single int32 at offset 0, the place of parameter a.
    void frame(int32_t time, int32_t v) { receive(tmiFrame(1, 0, 0, kStation, kType, kNumber, time, i32s({v}))); }
    MemoryChart liveChart{{"a"}};
    MemoryChart channelChart{{"a"}};
};

TEST_F(DateTest, TheCurrentDateMovesForwardByWholeUtcDates)
{
    const struct
    {
        QDate current;
        int32_t frame;
        QDate after;
    } cases[] = {
        {QDate(2026, 1, 31), utc(2026, 2, 15), QDate(2026, 2, 15)},    // an earlier day of a later month
        {QDate(2026, 12, 31), utc(2027, 1, 1), QDate(2027, 1, 1)},     // the new year
        {QDate(2026, 12, 31), utc(2026, 1, 1), QDate(2026, 12, 31)},   // 1 January of the same year
        {QDate(2026, 3, 15), utc(2026, 3, 10), QDate(2026, 3, 15)},    // earlier in the month
        {QDate(2026, 3, 15), utc(2026, 3, 15, 9), QDate(2026, 3, 15)}, // the same day
        {QDate(2026, 3, 15), utc(1970, 6, 1), QDate(2026, 3, 15)},     // before 1971
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.current.toString()));
        shell.CurrentDate = c.current;
        dataLabel = QStringLiteral("kept");
        value("a").current->i = 0;
        frame(c.frame, ++n);
        EXPECT_EQ(shell.CurrentDate, c.after);
        // The label changes when the frame is at or after midnight UTC of the current date; for
        // example, 15 March 09:00 moves it even though the date itself stays 15 March.
        const bool moved = c.frame >= utc(c.current.year(), c.current.month(), c.current.day(), 0);
        EXPECT_EQ(dataLabel != QStringLiteral("kept"), moved);
        if (moved)
            EXPECT_EQ(shell.CurrentTm.tm_mday, c.after.day());
        // Before 1971 the value is not stored, so the 1970 case leaves a at 0.
        EXPECT_EQ(value("a").current->i, c.frame < utc(1971, 1, 1) ? 0 : n); // decoded either way
    }
    EXPECT_EQ(dataHint, QStringLiteral("Время последней ТМИ"));
}

TEST_F(DateTest, TheLabelShowsUtcOrLocalTime)
{
    // With GMT on, the label reads dd.MM.yyyy hh:mm; with it off and a +3 zone, 22:05:09 UTC
    // becomes 01:05:09 on the 11th, shown with colons and the offset.
    frame(utc(2026, 3, 10, 7, 5, 9), 1);
    EXPECT_EQ(dataLabel, QStringLiteral(" 10.03.2026 07:05 "));
    gmt = false;
    rx.zone = QTimeZone(3 * 3600);
    frame(utc(2026, 3, 10, 22, 5, 9), 1);
    EXPECT_EQ(dataLabel, QStringLiteral(" 11:03:2026 01:05:09 (UTC+3:00) "));
    EXPECT_EQ(dataHint, QStringLiteral("Время последней ТМИ - UTC"));
    // A -5:30 zone takes 22:05:09 UTC back to 16:35:09 on the same date.
    rx.zone = QTimeZone(-(5 * 3600 + 30 * 60));
    frame(utc(2026, 3, 10, 22, 5, 9), 1);
    EXPECT_EQ(dataLabel, QStringLiteral(" 10:03:2026 16:35:09 (UTC-5:30) "));
}

TEST_F(DateTest, ALateFrameOfYesterdayNeitherDrawsNorWipesToday)
{
    // Counts the points of the live chart's first series.
    const auto points = [this] { return liveChart.series[0].points.size(); };
    shell.CurrentDate = QDate(2026, 3, 10);
    frame(utc(2026, 3, 10, 23, 0), 1);
    frame(utc(2026, 3, 11, 0, 1), 2); // a new day: emptied, then drawn
    EXPECT_EQ(points(), 1u);
    EXPECT_EQ(channelChart.series[0].points.size(), 1u);
    frame(utc(2026, 3, 11, 0, 2), 3);
    EXPECT_EQ(points(), 2u);
    frame(utc(2026, 3, 10, 23, 59), 4); // late: stored, not drawn, nothing emptied
    EXPECT_EQ(value("a").current->i, 4);
    EXPECT_EQ(points(), 2u);
    frame(utc(2026, 3, 11, 0, 3), 5);
    EXPECT_EQ(points(), 3u);
    EXPECT_EQ(object->TmiDate, QDate(2026, 3, 11));
    // Exactly one reset line, from the change of 10 to 11 March; the late frame from the 10th adds
    // none.
    const QStringList resets = listLines().filter(QStringLiteral("Сброс графиков"));
    EXPECT_EQ(resets, QStringList{QStringLiteral("Сброс графиков - новый день: было 10.03.2026 теперь 11.03.2026")});
}

} // namespace
