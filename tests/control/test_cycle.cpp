// The control command cycle of one window against a fake window: which requests go out, in which
// order and with which bytes, and what the window is told, for answers, refusals and failures.

#include "control/controlreplies.h"
#include "control/controlreq.h"
#include "control/cycle.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class FakeView : public ControlView
{
public:
    QObject object;
    bool blockLabel = false;
    bool commandWait = false;
    bool blockWait = false;
    int beeps = 0;
    int blockedShown = 0;
    int released = 0;
    QStringList confirmations;
    QList<bool> confirmAnswers; // empty: yes
    QStringList statuses;
    std::function<void()> duringConfirm;

    QPointer<QObject> window() override { return &object; }
    void showBlockLabel(const QString &) override { blockLabel = true; }
    void hideBlockLabel() override { blockLabel = false; }
    void resetProgress() override {}
    void setCommandWait(bool on) override { commandWait = on; }
    void setBlockWait(bool on) override { blockWait = on; }
    void showStatus(const QString &line) override { statuses << line; }
    void showWait(const Control &, const QString &, int) override {}
    bool confirm(const QString &text) override
    {
        confirmations << text;
        if (duringConfirm)
            std::exchange(duringConfirm, nullptr)();
        return confirmAnswers.isEmpty() ? true : confirmAnswers.takeFirst();
    }
    void beep() override { ++beeps; }
    void commandListChanged() override {}
    void showValues() override {}
    void showBlocked() override { ++blockedShown; }
    void blockReleased() override { ++released; }
    void record(const QString &) override {}
    void summaryRequested() override {}
};

class CycleTest : public ::testing::Test
{
protected:
    CycleTest()
        : log(state, dir.path()), replies(model, state, log, nullptr), cycle(state, log, shared, replies, view, list)
    {
        MessageBoxSeam::reset();
        state.SessionID = 777;
        state.flConnected = true;
        state.setLogin(QStringLiteral("oper"), QStringLiteral("secret"));
        ObjectType t;
        t.TypeNum = 2;
        t.Name = QStringLiteral("Усилитель");
        type = model.addType(std::move(t));
        type->Params = ParameterList{};
        EquipObject o;
        o.Station = 1;
        o.TypeEQ = 2;
        o.Number = 1;
        device = model.addObject(*type, std::move(o));
        device->myType = type;
        device->PrmValues = PrmValueList{};
        for (const auto &[key, id, letter] : {std::tuple{"Gain", 21, 'I'}, {"Mute", 22, 'C'}, {"Freq", 23, 'D'}}) {
            auto p = std::make_shared<TParameter>();
            p->key = QString::fromLatin1(key);
            p->displayName = p->key;
            p->valueType = letter;
            p->controlId = id;
            p->editFlags = TYPE_LNEDIT;
            type->Params->push_back(p);
            PrmValue v;
            v.param = p;
            v.edited = std::make_unique<PrmBuffer>(letter);
            v.current = std::make_unique<PrmBuffer>(letter);
            v.received = 1;
            device->PrmValues->push_back(std::move(v));
        }
        cycle.setObject(device);
    }
    ~CycleTest() override { MessageBoxSeam::reset(); }

    void edit(const QString &key, const QString &text)
    {
        PrmValue *slot = cycle.findSlot(key);
        ASSERT_NE(slot, nullptr);
        cycle.commit(key, ConvertEditedValue(*slot, text, nullptr, EditContext{}));
    }
    std::vector<Control> sent()
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        std::vector<Control> out(state.ToWriteQueue.begin(), state.ToWriteQueue.end());
        state.ToWriteQueue.clear();
        state.AwaitList.clear();
        return out;
    }
    std::vector<int32_t> codes(const std::vector<Control> &list)
    {
        std::vector<int32_t> out;
        for (const Control &c : list)
            out.push_back(c.code());
        return out;
    }
    // The server's answer as the main window posts it.
    void grant()
    {
        device->Block.SessionID = 777;
        replies.blockAnswered(1, 2, 1);
        cycle.WmBlockReceive(4, 0);
    }
    void refuse(int result)
    {
        replies.blockAnswered(1, 2, 1);
        cycle.WmBlockReceive(4, result);
    }
    void answer(const Control &request, int result) { cycle.WmConrolEqReceive(result, request.id()); }
    // The release answered: the device is free and no release waits any more.
    void released()
    {
        device->Block.SessionID = 0;
        replies.clearBlockRequests();
        cycle.WmBlockReceive(5, 0);
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    NetworkModel model;
    ControlShared shared;
    ControlReplies replies;
    FakeView view;
    std::vector<CommandEntry> list;
    ControlCycle cycle;
    ObjectTypePtr type;
    EquipObjectPtr device;
};

TEST_F(CycleTest, ThreeValuesOneBlockThreeConfirmedControlsOneUnblock)
{
    cycle.findSlot("Freq")->param.lock()->decimals = 1;
    edit("Gain", "-5");
    edit("Mute", "1");
    edit("Freq", "2.5");
    std::vector<Control> out = sent();
    ASSERT_EQ(codes(out), std::vector<int32_t>{BLOCK_EQ}) << "one block for the first committed value";
    EXPECT_EQ(out[0].bytes, makeBlockRequest(4, out[0].id(), 777, "oper", "secret", *device).bytes);
    EXPECT_TRUE(view.blockLabel);
    EXPECT_TRUE(cycle.blockRequested());

    grant();
    EXPECT_TRUE(sent().empty()) << "the block answer alone sends nothing while no send was asked";
    cycle.Save_BtnClick();
    const std::vector<std::pair<int32_t, std::vector<uint8_t>>> expected = {
        {21, {0xFB, 0xFF, 0xFF, 0xFF}}, {22, {1}}, {23, {0, 0, 0, 0, 0, 0, 4, 0x40}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        out = sent();
        ASSERT_EQ(codes(out), std::vector<int32_t>{CONTROL_EQ});
        EXPECT_EQ(out[0].i32At(24), expected[i].first);
        EXPECT_EQ(
            std::vector<uint8_t>(out[0].bytes.begin() + 28, out[0].bytes.begin() + 28 + expected[i].second.size()),
            expected[i].second);
        EXPECT_EQ(view.confirmations.size(), int(i + 1));
        EXPECT_TRUE(view.commandWait);
        EXPECT_EQ(cycle.CommandList.size(), 3 - i);
        answer(out[0], 0);
    }
    out = sent();
    ASSERT_EQ(codes(out), std::vector<int32_t>{UNBLOCK_EQ});
    EXPECT_TRUE(cycle.CommandList.empty());
    EXPECT_EQ(cycle.findSlot("Gain")->current->i, -5) << "the sent value shows until telemetry comes";
    EXPECT_EQ(cycle.findSlot("Gain")->changed, 0);
}

TEST_F(CycleTest, ErrorAnswerStopsWithABeepAndKeepsTheBlock)
{
    edit("Gain", "1");
    edit("Mute", "1");
    edit("Freq", "1");
    sent();
    grant();
    cycle.Save_BtnClick();
    answer(sent().at(0), 0);
    const Control second = sent().at(0);
    answer(second, -108);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cycle.CommandList.size(), 2u);
    EXPECT_EQ(cycle.CommandList.front().key, QStringLiteral("Mute"));
    EXPECT_EQ(cycle.CommandList.front().flWait, 0);
    EXPECT_TRUE(cycle.holdsBlock());
    // The next click asks to confirm the same value again.
    cycle.Save_BtnClick();
    const std::vector<Control> again = sent();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].i32At(24), 22);
}

TEST_F(CycleTest, RefusedBlockLeavesTheEditsAndAllowsAnotherTry)
{
    edit("Gain", "3");
    sent();
    refuse(-102);
    EXPECT_FALSE(view.blockLabel);
    EXPECT_EQ(cycle.PendingOp, 0);
    EXPECT_EQ(cycle.CommandList.size(), 1u);
    cycle.Save_BtnClick();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    // While that request waits, another click sends nothing more.
    cycle.Save_BtnClick();
    EXPECT_TRUE(sent().empty());
}

TEST_F(CycleTest, RefusedConfirmationAndAnswerDuringTheDialog)
{
    edit("Gain", "3");
    edit("Mute", "2");
    sent();
    grant();
    view.confirmAnswers = {false};
    cycle.Save_BtnClick();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cycle.CommandList.front().flWait, 0);

    // A block lost while the dialog is open (a new registration) sends nothing.
    view.duringConfirm = [&] { device->Block.SessionID = 0; };
    cycle.Save_BtnClick();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cycle.CommandList.size(), 2u);
}

TEST_F(CycleTest, QuestionWhileWaitingAndTheTimeOutAskBeforeSendingAgain)
{
    edit("Gain", "3");
    sent();
    grant();
    cycle.Save_BtnClick();
    const Control first = sent().at(0);

    // Still waiting: the question; Yes only clears the waiting mark.
    MessageBoxSeam::setNextAnswer(IDYES);
    cycle.Save_BtnClick();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown().back().text.startsWith(QStringLiteral("Еще не получен ответ")));
    EXPECT_TRUE(sent().empty());
    cycle.Save_BtnClick();
    const Control resent = sent().at(0);
    EXPECT_EQ(resent.i32At(24), 21);

    // No answer in time: sending again asks first, naming the risk; No sends nothing.
    cycle.CommandWaitTmrTimer();
    EXPECT_FALSE(view.commandWait);
    MessageBoxSeam::setNextAnswer(IDNO);
    cycle.Save_BtnClick();
    EXPECT_TRUE(MessageBoxSeam::shown().back().text.contains(QStringLiteral("могла быть уже выполнена")));
    EXPECT_TRUE(sent().empty());
    MessageBoxSeam::setNextAnswer(IDYES);
    cycle.Save_BtnClick();
    const Control third = sent().at(0);

    // A late answer to an earlier request does not take the entry away.
    answer(first, 0);
    EXPECT_EQ(cycle.CommandList.size(), 1u);
    answer(third, 0);
    EXPECT_TRUE(cycle.CommandList.empty());
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
}

TEST_F(CycleTest, FailedSendRollsTheWindowBackAndTellsTheOperator)
{
    cycle.link.connected = [] { return false; };
    cycle.link.reconnect = [] { return false; };
    edit("Gain", "3");
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(view.blockLabel);
    EXPECT_FALSE(cycle.blockRequested());
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().back().text, QStringLiteral("Запрос не отправлен: нет связи с сервером."));

    // With the connection back the next click asks for the block.
    cycle.link.connected = [] { return true; };
    cycle.Save_BtnClick();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    // The grant runs the send, which fails: the value stays unsent and nothing waits for it.
    cycle.link.connected = [] { return false; };
    grant();
    EXPECT_EQ(view.confirmations.size(), 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(view.commandWait);
    EXPECT_EQ(cycle.CommandList.front().flWait, 0);
    EXPECT_EQ(cycle.PendingOp, 0);
}

TEST_F(CycleTest, OutOfRangeValueIsShownBeforeItIsSentAndNeverSkipped)
{
    auto gain = cycle.findSlot("Gain")->param.lock();
    gain->minimum = 0;
    gain->maximum = 10;
    edit("Gain", "11");
    sent();
    grant();
    // Another window's warning is open: this value waits and is not sent unwarned.
    shared.rangeWarningOpen = true;
    cycle.Save_BtnClick();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(view.confirmations.isEmpty());
    shared.rangeWarningOpen = false;
    cycle.Save_BtnClick();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown().back().text.contains(QStringLiteral("является некорректным")));
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{CONTROL_EQ});
}

TEST_F(CycleTest, UndoAndLeavingReleaseOnlyAHeldBlockAndOnlyOnce)
{
    // Undo of the only entry while the block is still asked for sends no release behind the
    // request: the request is given up, and its grant will be released.
    edit("Gain", "3");
    ASSERT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    EXPECT_TRUE(view.blockWait);
    cycle.Undo_BtnClick();
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(cycle.blockRequested());
    EXPECT_FALSE(view.blockLabel);
    EXPECT_FALSE(view.blockWait);
    EXPECT_EQ(cycle.findSlot("Gain")->changed, 0);
    EXPECT_EQ(cycle.findSlot("Gain")->edited->i, 0);
    cycle.Undo_BtnClick();
    EXPECT_TRUE(sent().empty());

    // A free device: nothing to release when leaving.
    cycle.releaseOnLeave();
    EXPECT_TRUE(sent().empty());
    // Held by this session with an empty list: leaving releases it, once, however often asked.
    device->Block.SessionID = 777;
    cycle.releaseOnLeave();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
    EXPECT_TRUE(cycle.releasing());
    cycle.Undo_BtnClick();
    cycle.releaseOnLeave();
    EXPECT_TRUE(sent().empty()) << "the release is on its way";
    released();

    // Editing back to the device value removes the entry and releases the held block.
    device->Block.SessionID = 777;
    edit("Mute", "4");
    EXPECT_TRUE(sent().empty()) << "held already: no second block";
    edit("Mute", "0");
    EXPECT_TRUE(cycle.CommandList.empty());
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
}

// The window leaves a device: what it had started there ends, a block request still out is given
// up and a block held only for a whole-device operation is released.
TEST_F(CycleTest, LeavingADeviceEndsItsOperationAndGivesItsBlockBack)
{
    auto otherType = type;
    EquipObject o;
    o.Station = 1;
    o.TypeEQ = 2;
    o.Number = 2;
    EquipObjectPtr other = model.addObject(*otherType, std::move(o));
    other->myType = type;

    cycle.chosenMode = 2;
    cycle.Work_BtnClick();
    ASSERT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    cycle.setObject(other);
    EXPECT_EQ(cycle.PendingOp, 0);
    EXPECT_EQ(cycle.chosenMode, -1);
    EXPECT_FALSE(replies.blockRequested(1, 2, 1));
    EXPECT_TRUE(sent().empty()) << "nothing to release before the grant";

    // Back on the first device, which this session holds for a mode whose answer is out.
    cycle.setObject(device);
    device->Block.SessionID = 777;
    cycle.chosenMode = 0;
    cycle.PendingOp = 30;
    cycle.Work_BtnClick();
    ASSERT_EQ(codes(sent()), std::vector<int32_t>{CONTROL_EQ});
    EXPECT_TRUE(cycle.awaitsControlAnswer());
    cycle.setObject(other);
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
    EXPECT_FALSE(cycle.awaitsControlAnswer());
}

// No block answer within the wait: the request is given up, the operator told, and a new click
// asks again.
TEST_F(CycleTest, ABlockRequestWithoutAnswerIsGivenUpAndCanBeAskedAgain)
{
    edit("Gain", "3");
    sent();
    cycle.Save_BtnClick();
    EXPECT_EQ(cycle.PendingOp, 20) << "the grant will send";
    EXPECT_TRUE(sent().empty());
    cycle.BlockWaitTmrTimer();
    EXPECT_EQ(cycle.PendingOp, 0);
    EXPECT_FALSE(view.blockLabel);
    EXPECT_FALSE(cycle.blockRequested());
    ASSERT_FALSE(view.statuses.isEmpty());
    EXPECT_TRUE(view.statuses.back().startsWith(QStringLiteral("Ответ на запрос блокировки объекта")));
    cycle.Save_BtnClick();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    EXPECT_EQ(cycle.PendingOp, 20);
}

TEST_F(CycleTest, RefusedInputBeepsAndKeepsTheList)
{
    edit("Gain", "abc");
    EXPECT_EQ(view.beeps, 1);
    EXPECT_TRUE(cycle.CommandList.empty());
    EXPECT_TRUE(sent().empty());
}

TEST_F(CycleTest, ApplySendsTheDeviceValueInsideItsOwnBlock)
{
    cycle.findSlot("Gain")->current->i = 42;
    cycle.Apply_BtnClick(true, QStringLiteral("Gain"));
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    EXPECT_EQ(cycle.PendingOp, 10);
    grant();
    std::vector<Control> out = sent();
    ASSERT_EQ(codes(out), std::vector<int32_t>{CONTROL_EQ});
    EXPECT_EQ(out[0].i32At(28), 42);
    EXPECT_TRUE(view.confirmations.isEmpty());
    answer(out[0], 0);
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});

    // An edited value not yet sent is not confirmed.
    device->Block.SessionID = 0;
    edit("Mute", "5");
    sent();
    cycle.Apply_BtnClick(true, QStringLiteral("Mute"));
    EXPECT_TRUE(sent().empty());
}

// Commands that their control sections describe. One naming two parameters would carry only the
// last value at the single value offset: it is refused before anything is blocked or sent, and the
// device's value comes back. One naming a single parameter sends that parameter's edited value.
TEST_F(CycleTest, ACommandOfSeveralValuesIsRefusedAndOneOfASingleValueSendsItsMember)
{
    auto controls = std::make_shared<TypeControls>();
    controls->byKey.insert(
        QStringLiteral("Gain"),
        ParamControl{5, QStringLiteral("Сменить режим"), {QStringLiteral("Gain"), QStringLiteral("Mute")}});
    controls->byKey.insert(QStringLiteral("Freq"),
                           ParamControl{6, QStringLiteral("Частота"), {QStringLiteral("Freq")}});
    cycle.typeControls = [controls](const ObjectType &) { return controls; };
    cycle.findSlot("Gain")->current->i = 3;

    edit("Gain", "-5");
    EXPECT_TRUE(sent().empty()) << "no block for a command that cannot go out";
    EXPECT_TRUE(cycle.CommandList.empty());
    EXPECT_EQ(cycle.findSlot("Gain")->changed, 0);
    EXPECT_EQ(cycle.findSlot("Gain")->edited->i, 3) << "the device's value returns";
    EXPECT_EQ(view.beeps, 1);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    const QString box = MessageBoxSeam::shown().front().text;
    EXPECT_TRUE(box.contains(QStringLiteral("Сменить режим"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Gain, Mute"))) << box.toStdString();

    // Apply (the device's own value sent back) is refused the same way.
    cycle.Apply_BtnClick(true, QStringLiteral("Gain"));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(MessageBoxSeam::shown().size(), 2);

    edit("Freq", "3");
    ASSERT_EQ(codes(sent()), std::vector<int32_t>{BLOCK_EQ});
    grant();
    cycle.Save_BtnClick();
    const std::vector<Control> out = sent();
    ASSERT_EQ(codes(out), std::vector<int32_t>{CONTROL_EQ});
    EXPECT_EQ(out[0].i32At(24), 23);
    double value = 0;
    std::memcpy(&value, out[0].bytes.data() + 28, 8);
    EXPECT_EQ(value, 3.0);
    ASSERT_EQ(view.confirmations.size(), 1);
    EXPECT_TRUE(view.confirmations[0].endsWith(QStringLiteral("Вы хотите выполнить команду:\rЧастота\r\rFreq = 3")))
        << view.confirmations[0].toStdString();

    // A type read again with several values for a command already waiting: refused at sending, and
    // the cycle goes on with what is left (here the release of the block).
    answer(out[0], 0);
    ASSERT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
    released();
    controls->byKey.remove(QStringLiteral("Freq"));
    edit("Freq", "7");
    sent();
    grant();
    controls->byKey.insert(
        QStringLiteral("Freq"),
        ParamControl{6, QStringLiteral("Частота"), {QStringLiteral("Freq"), QStringLiteral("Gain")}});
    cycle.Save_BtnClick();
    EXPECT_EQ(codes(sent()), std::vector<int32_t>{UNBLOCK_EQ});
    EXPECT_TRUE(cycle.CommandList.empty());
    EXPECT_EQ(cycle.findSlot("Freq")->changed, 0);
}

} // namespace
