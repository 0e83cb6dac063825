/*
 * Tests OperatorMessages, which handles the operator messages the server sends without a request.
 * Each good message is added as a row to the server list. Unless the server tab is shown, it also
 * posts a notice to the main window and queues its text for takeNotice. The fixture replaces the
 * hooks with recorders, a time formatter giving "t<time>", and switches for whether the alarm
 * window takes rows and whether the server tab is shown. The last test drives showNotices through
 * MessageBoxSeam and checks that only one box is open at a time.
 */
#include "main/opermsg.h"

#include "main/resultbox.h"
#include "platform/cp1251.h"
#include "platform/winmsg.h"
#include "sim/simulator.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/recorder.h"

using namespace duve;

namespace {

using test::i32s;
using test::Msg;

class OperatorMessagesTest : public ::testing::Test
{
protected:
    OperatorMessagesTest()
        : log(state, dir.path()), packets(log, state), dispatcher(state, log, packets), messages(dispatcher, &main)
    {
        messages.install();
        // Returns false when there is no alarm window; the tests use this to suppress both the row
        // and the notice.
        messages.hooks.addServerMessage = [this](const QString &time, const QString &text) {
            if (!alarmWindow)
                return false;
            rows.append({time, text});
            return true;
        };
        messages.hooks.serverTabShown = [this] { return serverTab; };
        messages.hooks.makeTimeText = [](int64_t time, QString &text) {
            text = QStringLiteral("t%1").arg(time);
            return true;
        };
    }

    // The server sends it on its own: no request of code 19 is pending.
    void receive(const QByteArray &payload)
    {
        {
            std::lock_guard<std::mutex> lock(state.csToRead);
            state.ToReadQueue.push_back(FROM_NET::fromBytes(payload));
        }
        dispatcher.ReadTimerTimer();
        QCoreApplication::processEvents();
    }
    // Builds the payload as a 32-bit time followed by the raw text bytes, with request id 0.
    static QByteArray message(int result, int32_t time, const QByteArray &text)
    {
        return sim::Simulator::message(OPERATOR_MESSAGE, 0, result, i32s({time}) + text);
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    TmiPacketList packets;
    ReplyDispatcher dispatcher;
    test::MessageRecorder main;
    OperatorMessages messages;
    QList<std::pair<QString, QString>> rows;
    bool alarmWindow = true;
    bool serverTab = false;
};

TEST_F(OperatorMessagesTest, UnrequestedMessageGoesToTheServerListAndTheMainWindow)
{
    // The text is sent in cp1251 with a terminating zero. The row gets it decoded, and the
    // notice's text can be taken only once.
    receive(message(0, 1700000000, toCp1251(QStringLiteral("Плановые работы на ЗС 3")) + '\0'));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].first, QStringLiteral("t1700000000"));
    EXPECT_EQ(rows[0].second, QStringLiteral("Плановые работы на ЗС 3"));
    EXPECT_EQ(main.received, (QList<Msg>{{WM_CNTRLEQ_RECEIVE, kOperatorMessageNotice, 0}}));
    EXPECT_EQ(messages.takeNotice(), QStringLiteral("Плановые работы на ЗС 3"));
    EXPECT_EQ(messages.takeNotice(), std::nullopt);
}

TEST_F(OperatorMessagesTest, TextEndsAtItsZeroOrAtTheMessagesEnd)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QString expected;
    };
    // Text stops at the first zero. With no zero it runs to the message's end, and anything longer
    // is cut at kOperatorTextBytes characters.
    const Case cases[] = {
        {"terminated", QByteArray("abc\0", 4), QStringLiteral("abc")},
        {"no terminator", QByteArray("abc"), QStringLiteral("abc")},
        {"text after the zero", QByteArray("abc\0def", 7), QStringLiteral("abc")},
        {"empty", QByteArray(), QString()},
        {"cut at the bound", QByteArray(kOperatorTextBytes + 500, 'x'), QString(kOperatorTextBytes, u'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rows.clear();
        receive(message(0, 1, c.text));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].second, c.expected);
    }
}

TEST_F(OperatorMessagesTest, NothingIsShownForFailuresShortMessagesOrWithoutTheAlarmWindow)
{
    receive(message(-103, 1, "x"));                                   // a failed message
    receive(sim::Simulator::message(OPERATOR_MESSAGE, 0, 0, "\x01")); // no whole time field
    alarmWindow = false;
    receive(message(0, 1, "x"));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_TRUE(main.received.isEmpty());
    EXPECT_EQ(messages.takeNotice(), std::nullopt);

    // The server tab in view: the row is enough.
    alarmWindow = true;
    serverTab = true;
    // With the server tab shown, the row is added but no notice is posted.
    receive(message(0, 1, "x"));
    EXPECT_EQ(rows.size(), 1);
    EXPECT_TRUE(main.received.isEmpty());
}

TEST_F(OperatorMessagesTest, EachNoticeShowsItsOwnMessage)
{
    receive(message(0, 1, "first"));
    receive(message(0, 2, "second"));
    EXPECT_EQ(main.received.size(), 2);

    ResultNoticeContext context;
    context.operatorMessage = [this] { return messages.takeNotice(); };
    for (const char *text : {"first", "second"}) {
        // Each notice takes the oldest waiting text, so the boxes follow arrival order.
        const std::optional<MsgRequest> box = resultNotice(kOperatorMessageNotice, 0, context);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ\r") + QLatin1String(text));
    }
    // A notice without a waiting message still says that one came.
    const std::optional<MsgRequest> box = resultNotice(kOperatorMessageNotice, 0, context);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ"));
}

} // namespace

// Uses its own transport objects and a message-box handler that records each box's text and how
// deeply boxes are nested.
TEST(OperatorMessageBoxes, OneBoxAtATimeTheNextCountsTheRest)
{
    TransportState state;
    QTemporaryDir dir;
    Log log(state, dir.path());
    TmiPacketList packets(log, state);
    ReplyDispatcher dispatcher(state, log, packets);
    test::MessageRecorder main;
    OperatorMessages messages(dispatcher, &main);
    messages.install();
    messages.hooks.addServerMessage = [](const QString &, const QString &) { return true; };
    const auto receive = [&](const QByteArray &text) {
        {
            std::lock_guard<std::mutex> lock(state.csToRead);
            state.ToReadQueue.push_back(
                FROM_NET::fromBytes(sim::Simulator::message(OPERATOR_MESSAGE, 0, 0, test::i32s({1}) + text)));
        }
        dispatcher.ReadTimerTimer();
    };

    MessageBoxSeam::reset();
    QStringList shown;
    int depth = 0;
    int deepest = 0;
    MessageBoxSeam::setHandler([&](const MsgRequest &r) {
        shown << r.text;
        deepest = std::max(deepest, ++depth);
        // While the first box is open more messages come, each with its own notice.
        if (shown.size() == 1) {
            for (int i = 1; i <= 4; ++i) {
                receive(QByteArray("m") + QByteArray::number(i));
                // showNotices is called while the first box is still open; it must not open a box
                // inside it.
                messages.showNotices();
            }
        }
        --depth;
        return int(IDOK);
    });
    receive("m0");
    messages.showNotices();
    messages.showNotices(); // the notices of the messages already shown find nothing
    MessageBoxSeam::setHandler(nullptr);
    MessageBoxSeam::reset();

    // A deepest value of 1 means no box opened inside another. The second box shows m1 and counts
    // the three messages after it, leaving nothing for takeNotice.
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ\rm0"),
                                  QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ\rm1\rЕщё сообщений в списке сервера: 3")}));
    EXPECT_FALSE(messages.boxOpen());
    EXPECT_EQ(messages.takeNotice(), std::nullopt);
}
