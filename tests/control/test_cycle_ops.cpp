// Mode change, synchronisation and summary request of one window against a fake window: the
// block, the one control request with its bytes, and the unblock, driven by the answers; what a
// refusal, another client's block, the rights or this session's own edits change.

#include "control/controlreplies.h"
#include "control/controlreq.h"
#include "control/cycle.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class OpsView : public ControlView
{
public:
    QObject object;
    bool blockLabel = false;
    int blockedShown = 0;
    int released = 0;
    int summaries = 0;
    QStringList statuses;

    QPointer<QObject> window() override { return &object; }
    void showBlockLabel(const QString &) override { blockLabel = true; }
    void hideBlockLabel() override { blockLabel = false; }
    void resetProgress() override {}
    void setCommandWait(bool) override {}
    void setBlockWait(bool) override {}
    void showStatus(const QString &line) override { statuses << line; }
    void showWait(const Control &, const QString &, int) override {}
    bool confirm(const QString &) override { return true; }
    void beep() override {}
    void commandListChanged() override {}
    void showValues() override {}
    void showBlocked() override { ++blockedShown; }
    void blockReleased() override { ++released; }
    void record(const QString &) override {}
    void summaryRequested() override { ++summaries; }
};

class CycleOpsTest : public ::testing::Test
{
protected:
    CycleOpsTest()
        : log(state, dir.path()), replies(model, state, log, nullptr), cycle(state, log, shared, replies, view, list)
    {
        MessageBoxSeam::reset();
        state.SessionID = 777;
        state.flConnected = true;
        state.flRegistered = true;
        state.setLogin(QStringLiteral("oper"), QStringLiteral("secret"));
        ObjectType st;
        st.TypeNum = 0;
        stationType = model.addType(std::move(st));
        EquipObject s;
        s.Number = 3;
        s.Station = 3;
        s.Name = QStringLiteral("Восток");
        s.Access = 10;
        station = model.addObject(*stationType, std::move(s));
        ObjectType t;
        t.TypeNum = 2;
        t.Name = QStringLiteral("Усилитель");
        type = model.addType(std::move(t));
        type->Params = ParameterList{};
        type->SummaryDiag = IntegerList{5, 7, 9};
        EquipObject o;
        o.Station = 3;
        o.TypeEQ = 2;
        o.Number = 1;
        o.Mode = 1;
        o.Name = QStringLiteral("Усилитель");
        device = model.addObject(*type, std::move(o));
        device->myType = type;
        device->sttnPT = station;
        device->PrmValues = PrmValueList{};
        cycle.setObject(device);
    }
    ~CycleOpsTest() override { MessageBoxSeam::reset(); }

    std::vector<Control> sent()
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        std::vector<Control> out(state.ToWriteQueue.begin(), state.ToWriteQueue.end());
        state.ToWriteQueue.clear();
        state.AwaitList.clear();
        return out;
    }
    static std::vector<int32_t> codes(const std::vector<Control> &list)
    {
        std::vector<int32_t> out;
        for (const Control &c : list)
            out.push_back(c.code());
        return out;
    }
    void grant()
    {
        device->Block.SessionID = 777;
        replies.blockAnswered(3, 2, 1);
        cycle.WmBlockReceive(BLOCK_EQ, 0);
    }
    void release()
    {
        device->Block.SessionID = 0;
        replies.clearBlockRequests();
        cycle.WmBlockReceive(UNBLOCK_EQ, 0);
    }
    // Runs one operation to its end: block, grant, the control request (returned), its answer and
    // the unblock.
    Control runCycle(const std::function<void()> &start, int32_t answer = 0)
    {
        start();
        EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
        grant();
        const std::vector<Control> control = sent();
        EXPECT_EQ(codes(control), std::vector<int32_t>{CONTROL_EQ});
        cycle.WmConrolEqReceive(answer, control.empty() ? 0 : control[0].id());
        EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
        EXPECT_EQ(cycle.PendingOp, 0);
        release();
        return control.empty() ? Control{} : control[0];
    }
    // The 108 bytes a control request of this Part carries: the head, the device, then the fields.
    Control expectedControl(const Control &sentOne, int32_t command, int32_t value, int32_t table)
    {
        Control c = Control::make(CONTROL_EQ, sentOne.id(), 777);
        c.setI32At(12, 3);
        c.setI32At(16, 2);
        c.setI32At(20, 1);
        c.setI32At(24, command);
        c.setI32At(28, value);
        c.setI32At(60, table);
        return c;
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    NetworkModel model;
    ControlShared shared;
    ControlReplies replies;
    OpsView view;
    std::vector<CommandEntry> list;
    ControlCycle cycle;
    ObjectTypePtr stationType, type;
    EquipObjectPtr station, device;
};

TEST_F(CycleOpsTest, ModeSynchronisationAndSummaryEachRunBlockControlUnblockWithTheirBytes)
{
    cycle.chosenMode = 2;
    const Control mode = runCycle([&] { cycle.Work_BtnClick(); });
    EXPECT_EQ(mode.bytes, expectedControl(mode, 4, 2, 0).bytes);
    EXPECT_TRUE(view.statuses.contains(
        QStringLiteral("Запрос [7] ID[%1] управления объектом #1 type[2 : Усилитель] Sttn[3 : Восток] "
                       "[2:технологический]")
            .arg(mode.id())));

    const Control sync = runCycle([&] { cycle.SaveInBase_BtnClick(); });
    EXPECT_EQ(sync.bytes, expectedControl(sync, 6, 0, 1).bytes);
    EXPECT_TRUE(view.statuses.contains(
        QStringLiteral("Запрос  [7] ID[%1] синхронизации параметров объекта #1 type[2 : Усилитель] Sttn[3 : Восток]")
            .arg(sync.id())));

    const Control summary = runCycle([&] { cycle.SendSummaryControl(0); });
    EXPECT_EQ(summary.bytes, expectedControl(summary, 5, 0, 0).bytes);
    EXPECT_EQ(view.summaries, 1);
    EXPECT_TRUE(view.statuses.contains(QStringLiteral(
        "The Request of Objects Summary Status - ES Восток [#3] type Усилитель [#2] #1 Усилитель command:5")));
    EXPECT_EQ(view.blockedShown, 3);
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
}

TEST_F(CycleOpsTest, AnErrorAnswerStillReleasesTheBlockAndARefusedBlockEndsTheOperation)
{
    cycle.chosenMode = 0;
    runCycle([&] { cycle.Work_BtnClick(); }, -108);

    cycle.SaveInBase_BtnClick();
    EXPECT_EQ(cycle.PendingOp, 40);
    replies.blockAnswered(3, 2, 1);
    cycle.WmBlockReceive(BLOCK_EQ, -102);
    EXPECT_EQ(cycle.PendingOp, 0);
    EXPECT_FALSE(view.blockLabel);
    sent();
    // Nothing waits any more: the next answer of any kind sends nothing.
    cycle.WmConrolEqReceive(0, 0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(CycleOpsTest, WhoHoldsTheBlockDecidesWhatAClickSends)
{
    // Another client: the operator is told, nothing goes out.
    device->Block.SessionID = 4242;
    cycle.chosenMode = 0;
    cycle.Work_BtnClick();
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().back().text, QStringLiteral("Данное оборудование уже заблокировано"));

    // This session holds it for edits still waiting: the click leaves it alone ...
    device->Block.SessionID = 777;
    list.push_back(CommandEntry{QStringLiteral("Gain")});
    cycle.Work_BtnClick();
    EXPECT_TRUE(sent().empty());
    // ... and with no edits left releases it.
    list.clear();
    cycle.Work_BtnClick();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});

    // A step before any choice: the grant finds nothing to set and gives the block back.
    release();
    cycle.chosenMode = -1;
    cycle.Work_BtnClick();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    grant();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
    EXPECT_EQ(cycle.PendingOp, 0);
}

TEST_F(CycleOpsTest, ASecondOperationUnderTheSameBlockGoesOutAtOnce)
{
    cycle.chosenMode = 0;
    cycle.Work_BtnClick();
    sent();
    grant();
    ASSERT_EQ(codes(sent()), std::vector<int32_t>{CONTROL_EQ});
    // The mode's answer has not come: the synchronisation is sent under the same block.
    cycle.SaveInBase_BtnClick();
    const std::vector<Control> sync = sent();
    ASSERT_EQ(codes(sync), std::vector<int32_t>{CONTROL_EQ});
    EXPECT_EQ(sync[0].i32At(24), 6);
    EXPECT_EQ(cycle.PendingOp, 30);
}

TEST_F(CycleOpsTest, WithoutRightsAtTheStationNoChangeIsAsked)
{
    station->Access = 9;
    EXPECT_FALSE(cycle.mayChange());
    cycle.SaveInBase_BtnClick();
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(MessageBoxSeam::shown().size(), 2);
    EXPECT_EQ(MessageBoxSeam::shown().back().text,
              QStringLiteral("Пользователь oper не имеет прав изменения настроек оборудования данной ЗС Восток #3."));
    // The mode button itself asks no rights: the server decides.
    cycle.chosenMode = 0;
    cycle.Work_BtnClick();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
}

// The mode chosen for a cycle is spent when its block is released: the button shows the device's
// mode, and nothing chosen earlier is sent by a later step.
TEST_F(CycleOpsTest, TheReleaseForgetsTheChosenModeAndAskNothing)
{
    cycle.chosenMode = 2;
    device->Mode = 0;
    device->Block.SessionID = 777;
    release();
    EXPECT_EQ(cycle.chosenMode, -1);
    EXPECT_EQ(view.released, 1);
    // A step of the mode cycle after that has no mode to send: the block it took goes back.
    cycle.Work_BtnClick();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    grant();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
    EXPECT_EQ(cycle.PendingOp, 0);
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
}

TEST_F(CycleOpsTest, SummaryUnderABlockThisSessionHoldsAsksForNoSecondBlock)
{
    device->Block.SessionID = 777;
    list.push_back(CommandEntry{QStringLiteral("Gain")});
    cycle.SendSummaryControl(0);
    std::vector<Control> out = sent();
    ASSERT_EQ(codes(out), std::vector<int32_t>{CONTROL_EQ});
    EXPECT_EQ(out[0].i32At(24), 5);
    // The edits still wait: the answer keeps the block for them.
    cycle.WmConrolEqReceive(0, out[0].id());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(device->Block.SessionID, 777);

    // Another client's block is asked for all the same; the server refuses it.
    list.clear();
    device->Block.SessionID = 4242;
    cycle.SendSummaryControl(0);
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
}

TEST_F(CycleOpsTest, SummaryCommandsFollowTheTypesList)
{
    struct Case
    {
        IntegerList list;
        int32_t last;
        int32_t next;
    };
    const Case cases[] = {
        {{5, 7, 9}, 0, 5},
        {{5, 7, 9}, 5, 7},
        {{5, 7, 9}, 7, 9},
        {{5, 7, 9}, 9, 5},
        {{4}, 4, 4},
        {{4}, 0, 4},
        // A number of another type's list starts this list again.
        {{5, 7, 9}, 8, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ControlCycle::nextSummaryCommand(c.list, c.last), c.next) << c.last;

    // No list, no request.
    type->SummaryDiag->clear();
    cycle.SendSummaryControl(0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(CycleOpsTest, ARequestThatCannotGoOutLeavesNothingWaiting)
{
    cycle.link.connected = [] { return false; };
    cycle.link.reconnect = [] { return false; };
    cycle.chosenMode = 0;
    cycle.Work_BtnClick();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cycle.PendingOp, 0);
    EXPECT_FALSE(view.blockLabel);
    EXPECT_FALSE(cycle.blockRequested());
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().back().text, QStringLiteral("Запрос не отправлен: нет связи с сервером."));
}

} // namespace
