// The alarm messages through the reply dispatcher: the table sets flAlarmTable, added events wait
// for it, removed events are applied whenever they come, short messages are dropped unread.

#include "alarm_fixture.h"
#include "main/dispatch.h"
#include "main/replies.h"

using namespace duve;
using namespace duve::test;

namespace {

class AlarmRoutes : public AlarmFixture
{
protected:
    AlarmRoutes() : packets(log, state), dispatcher(state, log, packets), replies(dispatcher, nullptr)
    {
        replies.install();
        dispatcher.ReceiveAlarmTable = [this](const uint8_t *d, int32_t n) { monitor.ReceiveAlarmTable(d, n); };
        replies.AddAlarm = [this](const uint8_t *r, int32_t n) { monitor.AddAlarm(r, n); };
        replies.DelAlarm = [this](const uint8_t *r, int32_t n) { monitor.DelAlarm(r, n); };
    }
    void deliver(const QByteArray &m)
    {
        {
            std::lock_guard<std::mutex> lock(state.csToRead);
            state.ToReadQueue.push_back(FROM_NET::fromBytes(m));
        }
        dispatcher.ReadTimerTimer();
    }

    TmiPacketList packets;
    ReplyDispatcher dispatcher;
    SessionReplies replies;
};

TEST_F(AlarmRoutes, AddedEventsWaitForTheTableRemovalsDoNot)
{
    state.flAlarmTable = false;
    deliver(addEventMessage(wire(3, kModem, 2, 7, 2)));
    EXPECT_TRUE(lists.AlarmData.empty()) << "before the table an added event would be lost in its merge";

    // The table (unrequested answers of 103 are taken too) sets the flag.
    deliver(alarmTableMessage(0, {wire(3, kModem, 5, 8, 3)}));
    EXPECT_TRUE(state.flAlarmTable.load());
    deliver(addEventMessage(wire(3, kModem, 2, 7, 2)));
    EXPECT_EQ(lists.AlarmData.size(), 2u);

    // A removal is applied even with the flag down; cut short it is dropped unread.
    state.flAlarmTable = false;
    QByteArray shortDel = delEventMessage({3, kModem, 5, 8});
    shortDel.chop(1);
    deliver(shortDel);
    EXPECT_EQ(lists.AlarmData.find({3, kModem, 5, 8})->e_utime, 0);
    deliver(delEventMessage({3, kModem, 5, 8}));
    EXPECT_NE(lists.AlarmData.find({3, kModem, 5, 8})->e_utime, 0);

    // An added event cut short is dropped as well.
    state.flAlarmTable = true;
    QByteArray shortAdd = addEventMessage(wire(4, kModem, 2, 7, 2));
    shortAdd.chop(1);
    deliver(shortAdd);
    EXPECT_FALSE(lists.AlarmData.find({4, kModem, 2, 7}));
}

} // namespace
