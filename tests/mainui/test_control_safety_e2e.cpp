// What reaches a device through the real main window against the simulator, on the paths where an
// operator's word and the device's block are easily lost: a value rounded as it is shown, a window
// that leaves its device or is unbound, an undo before the block's answer, a keyboard choice, a
// block answer that never comes, names another device or comes after the window gave up, and a
// dropped connection.

#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "app/statusbar.h"
#include "mimic/livestate.h"
#include "model/nettree.h"
#include "model/ui/tree.h"
#include "platform/clock.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "support/controlstation.h"
#include "transport/log.h"
#include "views/ui/wait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QWheelEvent>

using namespace duve;

namespace {

class ControlSafetyE2E : public test::ControlE2E
{
protected:
    std::vector<sim::ReceivedRequest> deviceRequests(int32_t code, std::size_t from, int32_t number) const
    {
        std::vector<sim::ReceivedRequest> out;
        const int at = code == BLOCK_EQ || code == UNBLOCK_EQ ? 44 : 12;
        for (const sim::ReceivedRequest &r : requestsOf(code, from))
            if (getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + at + 8) == number)
                out.push_back(r);
        return out;
    }
    // A request of the code still waits for its answer.
    static bool awaiting(TransportState &state, int32_t code)
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        return std::any_of(state.AwaitList.begin(), state.AwaitList.end(),
                           [code](const Control &c) { return c.code() == code; });
    }
    // Lets the event loop run a while so that anything wrongly sent would have arrived.
    void settle()
    {
        pump([] { return false; }, 300);
    }
    QString status(TMainFrm &frm) const { return frm.StatusPnl->MsgNamePnl->text(); }
    // The block, unblock and control requests recorded from `from` on, by code.
    std::vector<int32_t> kinds(std::size_t from) const
    {
        std::vector<int32_t> out;
        const auto all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == BLOCK_EQ || all[i].code == UNBLOCK_EQ || all[i].code == CONTROL_EQ)
                out.push_back(all[i].code);
        return out;
    }
    static void clickButton(QToolButton *b)
    {
        ASSERT_TRUE(b->isEnabled()) << qPrintable(b->toolTip());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // The operator's click brings the window to the front and gives it the keyboard.
    void clickCell(int row, int column = 1)
    {
        ASSERT_TRUE(activate(grid->window()));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, column)).center());
    }
    // Opens the row's pick list with its drop-down button (a list left open by the last pick closes
    // first) and clicks the name. A telemetry frame that redraws the grid may close the list before
    // the click: then the operator opens it again.
    void pickByMouse(TParamtr_Frm *w, int row, const QString &name)
    {
        const auto picked = [&] {
            return std::any_of(w->CommandList.begin(), w->CommandList.end(),
                               [&](const CommandEntry &e) { return e.newText.startsWith(name); });
        };
        for (int attempt = 0; attempt < 3 && !picked(); ++attempt) {
            clickCell(row);
            if (w->EditList->isVisible())
                clickCell(row, 2);
            clickCell(row, 2);
            ASSERT_TRUE(w->EditList->isVisible());
            const QList<QListWidgetItem *> items = w->EditList->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            QTest::mouseClick(w->EditList->viewport(), Qt::LeftButton, {},
                              w->EditList->visualItemRect(items[0]).center());
            pump(picked, 1000);
        }
        ASSERT_TRUE(picked());
    }
    // A line with the text reached the message list. The status panel is overwritten by every
    // telemetry frame, the list keeps them all: the alarm window's timer that moves them on is
    // stopped (watchList), and the lines are gathered here.
    void watchList(TMainFrm &frm) { frm.AlarmFrm->MsgListTmr->stop(); }
    bool listed(TMainFrm &frm, const QString &part)
    {
        LOG_DATA line;
        while (frm.log().takeListLine(line))
            listLines << line.text;
        return std::any_of(listLines.begin(), listLines.end(), [&](const QString &l) { return l.contains(part); });
    }
    QStringList listLines;

    static QModelIndex nodeOf(TMainFrm &frm, const EquipObjectPtr &o)
    {
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        return tree.indexOf(tree.nodeOf(o.get()));
    }
    // A click on the node's row in the network tree, as the operator makes it.
    static void clickNode(TMainFrm &frm, const QModelIndex &node)
    {
        NetTreeView *view = frm.TreeFrm->NetworkTree;
        ASSERT_TRUE(node.isValid());
        view->scrollTo(node);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(node).center());
    }
};

// Every value goes out as the number the cell and the confirmation show: rounded to the
// parameter's decimals when committed, and checked against the limits as rounded.
TEST_F(ControlSafetyE2E, TheNumberSentIsTheNumberShownAndConfirmed)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const QChar sep = w->cycle->separator;
    const auto text = [sep](const char *s) { return QString::fromLatin1(s).replace(QLatin1Char('.'), sep); };
    ParameterPtr level = modem->PrmValues->at(1).param.lock();
    ASSERT_EQ(level->key, QStringLiteral("TxLevel"));
    struct Case
    {
        int decimals;
        const char *typed;
        const char *shown;
        float sent;
        bool outOfRange; // the limits are -40 and 0
    };
    // Each value differs from the one before, which the device then holds.
    const Case cases[] = {
        {1, "-12,56", "-12.6", -12.6f, false}, {1, "0,04", "0.0", 0.0f, false},
        {1, "-40,04", "-40.0", -40.0f, false}, {1, "-0,04", "0.0", 0.0f, false},
        {1, "-40,06", "-40.1", -40.1f, true},  {1, "0,06", "0.1", 0.1f, true},
        {2, "-7,125", "-7.13", -7.13f, false}, {0, "-12,5", "-13", -13.0f, false},
    };
    answerConfirmations(w, true);
    w->Edit_Btn->click();
    ASSERT_TRUE(w->isEditing());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        level->decimals = c.decimals;
        MessageBoxSeam::reset();
        confirmations.clear();
        const std::size_t before = sim.requests().size();
        type(txLevel, QString::fromLatin1(c.typed));
        ASSERT_TRUE(pump([&] { return w->CommandList.size() == 1; }));
        EXPECT_EQ(grid->model()->index(txLevel, 1).data().toString(), text(c.shown) + QStringLiteral(" дБм"));
        ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); }));
        w->Save_Btn->click();
        ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty() && modem->Block.SessionID == 0; }));
        // The release asks for the device's state; its answer refreshes the cells, so the next
        // value is typed after it.
        ASSERT_TRUE(pump([&] { return !requestsOf(100, before).empty() && !w->ProgressTmr.isEnabled(); }));
        const auto controls = requestsOf(CONTROL_EQ, before);
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(sentLevel(controls[0]), c.sent);
        ASSERT_EQ(confirmations.size(), 1);
        EXPECT_EQ(w->ConfirmDlg->windowTitle(), QStringLiteral("Внимание"));
        EXPECT_FALSE(w->ConfirmDlg->Confirm_Img->pixmap().isNull());
        EXPECT_TRUE(confirmations[0].endsWith(QStringLiteral("Уровень передачи=") + text(c.shown)))
            << qPrintable(confirmations[0]);
        EXPECT_EQ(boxShown(QStringLiteral("является некорректным")), c.outOfRange);
        if (c.outOfRange)
            EXPECT_TRUE(boxShown(QStringLiteral("\r\rУровень передачи=") + text(c.shown) + QStringLiteral(" дБм")));
    }
}

// A grant that comes after the operator left the device in the alarm window's way: released at
// once, once, and nothing is sent under it.
TEST_F(ControlSafetyE2E, AGrantForADeviceTheWindowLeftIsReleasedOnce)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const EquipObjectPtr other = frm.model.FindType(1)->findObject(1, 2);
    const std::size_t before = sim.requests().size();
    session.holdAnswers(BLOCK_EQ, true);
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-21"));
    ASSERT_TRUE(pump([&] { return requestsOf(BLOCK_EQ, before).size() == 1 && session.heldAnswerCount() == 1; }));
    ASSERT_TRUE(w->BlockLbl->isVisible());

    // The alarm window shows another modem: "Да" undoes the edit, the window moves.
    MessageBoxSeam::setNextAnswer(IDYES);
    ASSERT_EQ(frm.ShowParamWindow(other, ParamCaller::Alarm), w);
    ASSERT_EQ(w->shownObject(), other);
    EXPECT_FALSE(w->BlockLbl->isVisible());
    EXPECT_EQ(w->cycle->PendingOp, 0);
    settle();
    EXPECT_TRUE(requestsOf(UNBLOCK_EQ, before).empty()) << "nothing to release before the grant";

    session.holdAnswers(BLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty() && modem->Block.SessionID == 0; }));
    settle();
    EXPECT_EQ(deviceRequests(UNBLOCK_EQ, before, 1).size(), 1u);
    EXPECT_EQ(requestsOf(UNBLOCK_EQ, before).size(), 1u);
    EXPECT_TRUE(requestsOf(CONTROL_EQ, before).empty());
    EXPECT_EQ(session.blockHolder(1, 1, 1), 0);
    EXPECT_EQ(other->Block.SessionID, 0);
    EXPECT_FALSE(w->BlockLbl->isVisible());
}

// Unbinding a window whose device this session holds: the edits are undone with one release.
TEST_F(ControlSafetyE2E, UnbindingAWindowThatHoldsItsDeviceReleasesItOnce)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    editAndBlock(state, w, QStringLiteral("-11"));
    w->SetWindowImgClick();
    ASSERT_TRUE(w->flBound);

    QPointer<TParamtr_Frm> window(w);
    MessageBoxSeam::setNextAnswer(IDYES);
    w->SetWindowImgClick();
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0 && session.blockHolder(1, 1, 1) == 0; }));
    settle();
    EXPECT_EQ(requestsOf(UNBLOCK_EQ, before).size(), 1u);
    EXPECT_TRUE(requestsOf(CONTROL_EQ, before).empty());
    EXPECT_TRUE(pump([&] { return window.isNull(); })) << "the unbound window closes";
    EXPECT_FALSE(boxShown(QStringLiteral("Отрицательный результат")));
}

// Undo before the block's answer, while another client holds the device: no release follows the
// block request, and the operator, who withdrew it, gets no error box for its refusal.
TEST_F(ControlSafetyE2E, UndoBeforeTheAnswerSendsNoReleaseForABlockNeverGranted)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    session.holdBlock(1, 1, 1, 4242);
    session.holdAnswers(BLOCK_EQ, true);
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-22"));
    ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));

    w->Undo_Btn->click();
    EXPECT_TRUE(w->CommandList.empty());
    EXPECT_FALSE(w->BlockLbl->isVisible());
    session.holdAnswers(BLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] { return !awaiting(state, BLOCK_EQ); })) << "the refusal arrived";
    settle();
    EXPECT_TRUE(requestsOf(UNBLOCK_EQ, before).empty());
    // The refusal answers a request the operator withdrew: no error box for it, and none for a
    // release that was never sent.
    EXPECT_FALSE(boxShown(QStringLiteral("Отрицательный результат")));
    EXPECT_EQ(session.blockHolder(1, 1, 1), 4242);
    EXPECT_EQ(modem->Block.SessionID, 0);

    // Undo before the grant of a free device: the grant is released, once.
    session.holdBlock(1, 1, 1, 0);
    session.holdAnswers(BLOCK_EQ, true);
    const std::size_t again = sim.requests().size();
    type(txLevel, QStringLiteral("-23"));
    ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));
    w->Undo_Btn->click();
    session.holdAnswers(BLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, again).empty() && modem->Block.SessionID == 0; }));
    settle();
    EXPECT_EQ(requestsOf(UNBLOCK_EQ, again).size(), 1u);
    EXPECT_EQ(session.blockHolder(1, 1, 1), 0);
}

// "Нет" to undoing the edits when the alarm window asks for another device (the block was refused,
// so nothing holds the window): it keeps its device, and the edit goes to that device only.
TEST_F(ControlSafetyE2E, KeptEditsKeepTheWindowOnTheirDevice)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const EquipObjectPtr other = frm.model.FindType(1)->findObject(1, 2);
    const std::size_t before = sim.requests().size();
    session.holdBlock(1, 1, 1, 4242);
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-17"));
    ASSERT_TRUE(pump([&] { return !requestsOf(BLOCK_EQ, before).empty() && !w->BlockLbl->isVisible(); }));
    ASSERT_EQ(modem->Block.SessionID, 0);

    MessageBoxSeam::setNextAnswer(IDNO);
    frm.ShowParamWindow(other, ParamCaller::Alarm);
    EXPECT_TRUE(boxShown(QStringLiteral("Отменить все изменения?")));
    EXPECT_EQ(w->shownObject(), modem);
    ASSERT_EQ(w->CommandList.size(), 1u);
    EXPECT_TRUE(w->isEditing());
    EXPECT_EQ(other->clientFrm, nullptr);

    // The other client lets go; the edit goes out to its own device.
    session.holdBlock(1, 1, 1, 0);
    answerConfirmations(w, true);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty() && modem->Block.SessionID == 0; }));
    const auto controls = requestsOf(CONTROL_EQ, before);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(deviceRequests(CONTROL_EQ, before, 1).size(), 1u);
    EXPECT_EQ(sentLevel(controls[0]), -17.0f);
}

// The pick list takes a keyboard choice at once; refused input does not stay in the cell; a value
// edited again while its control is out is refused and the cell keeps what was sent.
TEST_F(ControlSafetyE2E, KeyboardChoicesCommitAndRefusedInputLeavesTheCell)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    w->Edit_Btn->click();

    // A typed text that is no number: the cell shows the device's value again. The station's
    // diagram asks for its devices' state meanwhile, so the value itself may have moved.
    type(txLevel, QStringLiteral("-"));
    settle();
    EXPECT_TRUE(w->CommandList.empty());
    const PrmValue &level = modem->PrmValues->at(1);
    ASSERT_TRUE(level.param.lock() && level.current);
    EXPECT_EQ(grid->model()->index(txLevel, 1).data().toString(), valueText(*level.param.lock(), *level.current));

    // The pick list opened with Enter, an item chosen with the arrow key.
    clickCell(mode);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    press(Qt::Key_Return);
    ASSERT_TRUE(w->EditList->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), w->EditList);
    const int from = w->EditList->currentRow();
    press(from <= 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(w->CommandList.size(), 1u);
    const int32_t picked = modem->PrmValues->at(2).edited->i;
    EXPECT_NE(picked, modem->PrmValues->at(2).current->i);
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); }));
    EXPECT_EQ(requestsOf(BLOCK_EQ, before).size(), 1u);

    // Its control goes out and waits; a second choice meanwhile is refused.
    session.setSilent(CONTROL_EQ, true);
    answerConfirmations(w, true);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return requestsOf(CONTROL_EQ, before).size() == 1; }));
    const QString sentText = grid->model()->index(mode, 1).data().toString();
    if (!w->EditList->isVisible()) {
        clickCell(mode);
        ASSERT_EQ(QApplication::focusWidget(), grid);
        press(Qt::Key_Return);
    }
    ASSERT_TRUE(w->EditList->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), w->EditList);
    press(from <= 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(modem->PrmValues->at(2).edited->i, picked);
    EXPECT_EQ(grid->model()->index(mode, 1).data().toString(), sentText);
    EXPECT_TRUE(status(frm).contains(QStringLiteral("еще не получен ответ на команду управления")));
    session.setSilent(CONTROL_EQ, false);
}

// No answer to a block request: after the wait (moved by the test clock) the window gives the
// request up and says so, and the operator can ask again; the grant that then comes late is
// released and never acted on.
TEST_F(ControlSafetyE2E, ALostBlockAnswerTimesOutAndALateGrantIsReleased)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    session.holdAnswers(BLOCK_EQ, true);
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-9"));
    ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));
    answerConfirmations(w, true);
    w->Save_Btn->click();
    EXPECT_EQ(w->cycle->PendingOp, 20);

    clock.clock().advanceSeconds(179);
    w->BlockWaitTmr.poll();
    EXPECT_TRUE(w->BlockLbl->isVisible()) << "not before its time";
    clock.clock().advanceSeconds(1);
    w->BlockWaitTmr.poll();
    EXPECT_FALSE(w->BlockLbl->isVisible());
    EXPECT_EQ(w->cycle->PendingOp, 0);
    EXPECT_TRUE(status(frm).contains(QStringLiteral("Ответ на запрос блокировки объекта")));
    ASSERT_EQ(w->CommandList.size(), 1u) << "the edit waits for another try";

    // The grant comes after the window gave up: released, nothing sent under it.
    session.holdAnswers(BLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty() && modem->Block.SessionID == 0; }));
    settle();
    EXPECT_EQ(requestsOf(UNBLOCK_EQ, before).size(), 1u);
    EXPECT_TRUE(requestsOf(CONTROL_EQ, before).empty());
    EXPECT_TRUE(confirmations.isEmpty());

    // The operator tries again: block, the confirmed value, release.
    const std::size_t again = sim.requests().size();
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, again).empty() && modem->Block.SessionID == 0; }));
    EXPECT_EQ(requestsOf(BLOCK_EQ, again).size(), 1u);
    const auto controls = requestsOf(CONTROL_EQ, again);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(sentLevel(controls[0]), -9.0f);
}

// A block answer that names another device leaves the request waiting for its own answer, which
// then runs the operation.
TEST_F(ControlSafetyE2E, ABlockAnswerForAnotherDeviceLeavesTheRequestWaiting)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    session.misnameNextAnswer(BLOCK_EQ, 1, 1, 2);
    session.holdAnswers(BLOCK_EQ, true);
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-13"));
    ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));
    answerConfirmations(w, true);
    w->Save_Btn->click();
    settle();
    EXPECT_TRUE(w->BlockLbl->isVisible());
    EXPECT_EQ(w->cycle->PendingOp, 20);
    EXPECT_EQ(modem->Block.SessionID, 0);

    session.holdAnswers(BLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty() && modem->Block.SessionID == 0; }));
    const auto controls = requestsOf(CONTROL_EQ, before);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(sentLevel(controls[0]), -13.0f);
    EXPECT_EQ(requestsOf(BLOCK_EQ, before).size(), 1u);
}

// The connection drops with the block held and a control out: the operator learns that its outcome
// is unknown, the block is forgotten, the wait window closes, and after the new registration the
// command goes again only after the question about doing it twice.
TEST_F(ControlSafetyE2E, ADroppedConnectionEndsWhatWaitedWithAMessage)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    editAndBlock(state, w, QStringLiteral("-19"));
    session.setSilent(CONTROL_EQ, true);
    answerConfirmations(w, true);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return requestsOf(CONTROL_EQ, before).size() == 1; }));
    ASSERT_TRUE(frm.WaitingFrm->isVisible());

    const std::size_t registrations = requestsOf(2, 0).size();
    ASSERT_TRUE(session.dropConnection());
    ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("Результат запросов неизвестен")); }));
    EXPECT_TRUE(boxShown(QStringLiteral("Команда управления объектом ") + modem->Name + QStringLiteral(" #1")));
    EXPECT_EQ(modem->Block.SessionID, 0);
    EXPECT_FALSE(frm.WaitingFrm->isVisible());
    ASSERT_EQ(w->CommandList.size(), 1u);
    EXPECT_EQ(w->CommandList.front().flWait, 0);
    EXPECT_FALSE(w->CommandWaitTmr.isEnabled());

    // Back with a new session: the same command goes out only after the operator's "Да".
    session.setSilent(CONTROL_EQ, false);
    frm.Session->ReconnectToServer();
    ASSERT_TRUE(pump([&] { return requestsOf(2, 0).size() > registrations && state.flRegistered.load(); }));
    EXPECT_FALSE(frm.WaitingFrm->isVisible());
    const std::size_t again = sim.requests().size();
    MessageBoxSeam::setNextAnswer(IDYES);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, again).empty(); }));
    EXPECT_TRUE(boxShown(QStringLiteral("Команда могла быть уже выполнена оборудованием.")));
    EXPECT_FALSE(boxShown(QStringLiteral("Данное оборудование уже заблокировано")));
    const auto controls = requestsOf(CONTROL_EQ, again);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(sentLevel(controls[0]), -19.0f);
}

// No answer to a release: after the same wait as a block request's (moved by the test clock) the
// operator is told that its outcome is unknown and how to ask for it again, and the device is no
// longer counted as held. Whether the server carried the release out or not, a new value asks for
// the block again and goes out only under its grant; the answer to the old release, coming late,
// changes nothing the new cycle holds; closing the window releases the device once more.
TEST_F(ControlSafetyE2E, AfterAReleaseOfUnknownOutcomeTheNextControlAsksForTheBlockAgain)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    watchList(frm);
    struct Case
    {
        const char *name;
        bool carriedOut; // the server released the device and its answer is late, else it stayed silent
        bool close;      // the window is closed after the wait, else a new value is typed and sent
        const char *first, *second;
    };
    // Each case starts from another value than the device holds.
    const Case cases[] = {
        {"silent server, a new value", false, false, "-14", "-15"},
        {"release carried out, its answer late, a new value", true, false, "-24", "-25"},
        {"silent server, the window closed", false, true, "-34", "-35"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxSeam::reset();
        TParamtr_Frm *w = openModem(frm);
        const std::size_t before = sim.requests().size();
        clickButton(w->Edit_Btn);
        ASSERT_TRUE(w->isEditing());
        type(txLevel, QString::fromLatin1(c.first));
        // The grant has reached the window too.
        ASSERT_TRUE(pump([&] {
            return w->CommandList.size() == 1 && modem->Block.SessionID == state.SessionID.load() &&
                   !w->BlockLbl->isVisible();
        }));
        if (c.carriedOut)
            session.holdAnswers(UNBLOCK_EQ, true);
        else
            session.setSilent(UNBLOCK_EQ, true);
        clickButton(w->Undo_Btn);
        ASSERT_TRUE(pump([&] { return requestsOf(UNBLOCK_EQ, before).size() == 1; }));
        EXPECT_TRUE(w->BlockLbl->isVisible());

        clock.clock().advanceSeconds(179);
        settle();
        EXPECT_FALSE(boxShown(QStringLiteral("Ответ на запрос разблокировки объекта"))) << "not before its time";
        clock.clock().advanceSeconds(1);
        ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("Ответ на запрос разблокировки объекта")); }));
        EXPECT_TRUE(boxShown(QStringLiteral("Результат запроса неизвестен: объект может оставаться заблокированным, "
                                            "запрос разблокировки можно повторить.\rЧтобы повторить его, закройте окно "
                                            "параметров этого объекта")));
        EXPECT_TRUE(listed(frm, QStringLiteral("Ответ на запрос разблокировки объекта")));
        EXPECT_FALSE(w->BlockLbl->isVisible());
        EXPECT_FALSE(w->cycle->releasing());
        EXPECT_EQ(modem->Block.SessionID, 0) << "not known to be held";
        EXPECT_EQ(session.blockHolder(1, 1, 1), c.carriedOut ? 0 : state.SessionID.load());
        session.setSilent(UNBLOCK_EQ, false);
        session.holdAnswers(UNBLOCK_EQ, false);

        const std::size_t again = sim.requests().size();
        if (c.close) {
            w->close();
            ASSERT_TRUE(pump([&] { return requestsOf(UNBLOCK_EQ, again).size() == 1 && modem->Block.SessionID == 0; }));
            settle();
            EXPECT_EQ(kinds(again), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
            EXPECT_EQ(session.blockHolder(1, 1, 1), 0);
            continue;
        }
        // The new value asks for the block at once, as for a free device.
        answerConfirmations(w, true);
        confirmations.clear();
        type(txLevel, QString::fromLatin1(c.second));
        ASSERT_TRUE(pump([&] { return w->CommandList.size() == 1; }));
        ASSERT_TRUE(
            pump([&] { return modem->Block.SessionID == state.SessionID.load() && !w->BlockLbl->isVisible(); }));
        EXPECT_EQ(kinds(again), (std::vector<int32_t>{BLOCK_EQ}));
        if (c.carriedOut) {
            // The old release's answer: it was carried out before the new block was granted.
            ASSERT_EQ(session.sendHeldAnswers(), 1);
            ASSERT_TRUE(pump([&] { return listed(frm, QStringLiteral("ответ ничего не меняет")); }));
            settle();
            EXPECT_EQ(modem->Block.SessionID, state.SessionID.load());
            EXPECT_TRUE(w->cycle->holdsBlock());
            EXPECT_FALSE(boxShown(QStringLiteral("Отрицательный результат")));
        }
        clickButton(w->Save_Btn);
        ASSERT_TRUE(pump([&] { return requestsOf(UNBLOCK_EQ, again).size() == 1 && modem->Block.SessionID == 0; }));
        settle();
        EXPECT_EQ(kinds(again), (std::vector<int32_t>{BLOCK_EQ, CONTROL_EQ, UNBLOCK_EQ}));
        ASSERT_EQ(confirmations.size(), 1);
        const auto controls = requestsOf(CONTROL_EQ, again);
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(sentLevel(controls[0]), QString::fromLatin1(c.second).toFloat());
        EXPECT_EQ(session.blockHolder(1, 1, 1), 0);
        clickButton(w->Edit_Btn);
        ASSERT_FALSE(w->isEditing());
    }
}

// While the release of a device waits for its answer, every command that would send the device a
// control refuses alike, before any question or confirmation, and nothing goes out behind the release.
TEST_F(ControlSafetyE2E, EveryControlCommandIsRefusedWhileTheDevicesReleaseWaits)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The amplifier: its type has summary commands as well as a parameter to set.
    const EquipObjectPtr amplifier = frm.model.FindType(2)->findObject(1, 1);
    ASSERT_TRUE(pump([&] {
        const EquipObjectPtr sttn = amplifier->sttnPT.lock();
        return sttn && sttn->Access > 10;
    }));
    QTreeView *treeView = frm.TreeFrm->NetworkTree;
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    const QModelIndex node = tree.indexOf(tree.nodeOf(amplifier.get()));
    treeView->scrollTo(node);
    QTest::mouseClick(treeView->viewport(), Qt::LeftButton, {}, treeView->visualRect(node).center());
    TParamtr_Frm *w = frm.Paramtr_Frm;
    ASSERT_TRUE(w && w->shownObject() == amplifier);
    grid = w->findChild<QTableView *>(QStringLiteral("Param_Grid"));
    const int mute = rowOf(QStringLiteral("Излучение"));
    ASSERT_GE(mute, 0);
    ASSERT_TRUE(pump([&] { return amplifier->PrmValues && amplifier->PrmValues->back().received; }));
    // The state asked for on opening has come.
    ASSERT_TRUE(pump([&] { return !w->ProgressTmr.isEnabled(); }));
    const auto otherMute = [&] {
        return grid->model()->index(mute, 1).data().toString() == QStringLiteral("Включено")
                   ? QStringLiteral("Выключено")
                   : QStringLiteral("Включено");
    };
    const QString refusal = QStringLiteral("Ожидается ответ на запрос разблокировки объекта ") + amplifier->Name +
                            QStringLiteral(" #1: команда не выдана.");

    struct Command
    {
        const char *name;
        std::function<void()> run;
    };
    const Command commands[] = {
        {"Подтвердить текущее значение",
         [&] {
             clickCell(mute);
             clickButton(w->Apply_Btn);
         }},
        {"Выдать команду управления",
         [&] {
             pickByMouse(w, mute, otherMute());
             ASSERT_TRUE(pump([&] { return w->CommandList.size() == 1; }));
             clickButton(w->Save_Btn);
         }},
        {"полная диагностика",
         [&] {
             MessageBoxSeam::setNextAnswer(IDYES);
             QTest::mouseClick(w->TmiTime_Lbl, Qt::LeftButton, {}, w->TmiTime_Lbl->rect().center());
         }},
        {"режим работы",
         [&] {
             w->popupMenu = [w](QMenu *, const QPoint &) { w->Standby_Menu->trigger(); };
             clickButton(w->Work_Btn);
         }},
        {"синхронизация", [&] { clickButton(w->SaveInBase_Btn); }},
    };
    answerConfirmations(w, true);
    clickButton(w->Edit_Btn);
    ASSERT_TRUE(w->isEditing());
    for (const Command &c : commands) {
        SCOPED_TRACE(c.name);
        MessageBoxSeam::reset();
        confirmations.clear();
        const std::size_t before = sim.requests().size();
        // An edit takes the block; its undo sends the release, whose answer is kept back.
        pickByMouse(w, mute, otherMute());
        ASSERT_TRUE(
            pump([&] { return amplifier->Block.SessionID == state.SessionID.load() && !w->BlockLbl->isVisible(); }));
        session.holdAnswers(UNBLOCK_EQ, true);
        clickButton(w->Undo_Btn);
        ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));
        ASSERT_EQ(kinds(before), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
        const std::size_t out = sim.requests().size();

        c.run();
        ASSERT_TRUE(pump([&] { return boxShown(refusal); }));
        settle();
        EXPECT_TRUE(kinds(out).empty()) << "nothing behind the release";
        EXPECT_TRUE(confirmations.isEmpty()) << "refused before the confirmation";
        EXPECT_EQ(w->cycle->PendingOp, 0);
        EXPECT_TRUE(w->BlockLbl->isVisible()) << "the release is still shown as out";

        // The release's answer frees the device; nothing else went out.
        session.holdAnswers(UNBLOCK_EQ, false);
        ASSERT_EQ(session.sendHeldAnswers(), 1);
        ASSERT_TRUE(pump([&] { return amplifier->Block.SessionID == 0 && !w->BlockLbl->isVisible(); }));
        if (!w->CommandList.empty())
            clickButton(w->Undo_Btn);
        settle();
        EXPECT_EQ(kinds(before), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
        EXPECT_EQ(session.blockHolder(1, 2, 1), 0);
    }
}

// An answer that names another device ends nothing, and then no answer comes: the block request,
// the release and the control request each end with their wait and a status text, and an answer
// that comes later still frees the device, once.
TEST_F(ControlSafetyE2E, EveryRequestEndsWithItsWaitWhateverAnswersCameBetween)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    struct Case
    {
        int32_t code;
        bool mode;         // a mode chosen from the mode button rather than a value edited
        const char *text;  // the status text of the wait's end
        std::size_t units; // CONTROL_EQ sent in all
    };
    const Case cases[] = {
        {BLOCK_EQ, false, "Ответ на запрос блокировки объекта", 0},
        {UNBLOCK_EQ, false, "Ответ на запрос разблокировки объекта", 0},
        {CONTROL_EQ, false, "Ответ на команду управления объектом", 1},
        {CONTROL_EQ, true, "Ответ на команду управления объектом", 1},
    };
    watchList(frm);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        MessageBoxSeam::reset();
        TParamtr_Frm *w = openModem(frm);
        answerConfirmations(w, true);
        const std::size_t before = sim.requests().size();
        listed(frm, QString());
        listLines.clear();
        session.misnameNextAnswer(c.code, 1, 1, 2);
        session.holdAnswers(c.code, true);
        if (c.mode) {
            w->Standby_Menu->trigger();
        } else {
            w->Edit_Btn->click();
            type(txLevel, QStringLiteral("-16"));
            if (c.code != BLOCK_EQ)
                ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); }));
            if (c.code == UNBLOCK_EQ)
                w->Undo_Btn->click();
            else
                w->Save_Btn->click();
        }
        ASSERT_TRUE(pump([&] { return requestsOf(c.code, before).size() == 1 && session.heldAnswerCount() == 1; }));
        settle();
        ASSERT_TRUE(awaiting(state, c.code)) << "the answer for the other device ended nothing";

        clock.clock().advanceSeconds(180);
        ASSERT_TRUE(pump([&] { return listed(frm, QString::fromUtf8(c.text)); }));
        // Nothing waits any more; the block a mode took goes back as the answer would have sent it.
        EXPECT_TRUE(pump([&] { return !w->BlockLbl->isVisible() && !w->cycle->releasing(); }));
        EXPECT_FALSE(w->cycle->blockRequested());
        EXPECT_FALSE(w->cycle->awaitsControlAnswer());
        EXPECT_EQ(w->cycle->PendingOp, c.code == CONTROL_EQ && !c.mode ? 20 : 0);
        EXPECT_FALSE(w->BlockWaitTmr.isEnabled());
        EXPECT_FALSE(w->CommandWaitTmr.isEnabled());

        // The right answer, late: the device ends free, released once, and nothing else goes out.
        const std::size_t late = sim.requests().size();
        session.holdAnswers(c.code, false);
        ASSERT_EQ(session.sendHeldAnswers(), 1);
        if (c.code == CONTROL_EQ)
            ASSERT_TRUE(pump([&] { return w->CommandList.empty(); }));
        ASSERT_TRUE(pump([&] { return !awaiting(state, c.code) && modem->Block.SessionID == 0; }));
        settle();
        EXPECT_EQ(session.blockHolder(1, 1, 1), 0);
        EXPECT_EQ(requestsOf(UNBLOCK_EQ, before).size(), 1u);
        EXPECT_EQ(requestsOf(CONTROL_EQ, before).size(), c.units);
        EXPECT_TRUE(requestsOf(BLOCK_EQ, late).empty());
        if (w->isEditing())
            w->Edit_Btn->click();
    }
}

// A value typed while the control of the same parameter is out never becomes the device's value
// without being sent: refused while the answer is awaited, the cell shows what was sent; typed
// after the operator stopped waiting, it stays an edit of its own and goes out only after its own
// confirmation, while the late answer makes the sent value the device's.
TEST_F(ControlSafetyE2E, AValueTypedWhileItsControlIsOutIsNeverShownAsTheDevicesValue)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const QChar sep = w->cycle->separator;
    const auto cell = [sep](const char *value) { return QString::fromLatin1(value) + sep + QStringLiteral("0 дБм"); };
    answerConfirmations(w, true);
    const PrmValue &level = modem->PrmValues->at(1);
    QStringList shown;
    bool watching = false;
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, w,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         if (watching && from.row() <= txLevel && txLevel <= to.row())
                             shown << grid->model()->index(txLevel, 1).data().toString();
                     });
    struct Case
    {
        const char *name;
        bool stopWaiting; // "Да" to the question about the missing answer before typing
        const char *sent, *typed;
    };
    for (const Case c : {Case{"refused while awaited", false, "-20", "-30"},
                         Case{"typed after the wait was given up", true, "-22", "-32"}}) {
        SCOPED_TRACE(c.name);
        const std::size_t before = sim.requests().size();
        confirmations.clear();
        if (w->isEditing())
            w->Edit_Btn->click();
        editAndBlock(state, w, QString::fromLatin1(c.sent));
        session.holdAnswers(CONTROL_EQ, true);
        w->Save_Btn->click();
        ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));
        if (c.stopWaiting) {
            MessageBoxSeam::setNextAnswer(IDYES);
            w->Save_Btn->click();
            ASSERT_TRUE(boxShown(QStringLiteral("Сбросить ожидание ответа?")));
            ASSERT_EQ(w->CommandList.front().flWait, 0);
        }
        frm.StatusPnl->showMsgName(QString());
        type(txLevel, QString::fromLatin1(c.typed));
        if (c.stopWaiting) {
            ASSERT_TRUE(pump([&] { return w->CommandList.front().newText.startsWith(QString::fromLatin1(c.typed)); }));
        } else {
            settle();
            EXPECT_EQ(grid->model()->index(txLevel, 1).data().toString(), cell(c.sent));
            EXPECT_TRUE(w->CommandList.front().newText.startsWith(QString::fromLatin1(c.sent)));
            ASSERT_TRUE(level.edited);
            EXPECT_FLOAT_EQ(level.edited->f, QString::fromLatin1(c.sent).toFloat());
        }
        shown.clear();
        watching = true;

        // The late answer to the value sent.
        session.holdAnswers(CONTROL_EQ, false);
        ASSERT_EQ(session.sendHeldAnswers(), 1);
        if (c.stopWaiting) {
            ASSERT_TRUE(pump([&] { return confirmations.size() == 2; })) << "the new value asks for its word";
            ASSERT_TRUE(pump([&] { return requestsOf(CONTROL_EQ, before).size() == 2; }));
            EXPECT_TRUE(confirmations[1].endsWith(QStringLiteral("Уровень передачи=") + QString::fromLatin1(c.typed) +
                                                  sep + QLatin1Char('0')))
                << qPrintable(confirmations[1]);
        }
        ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty() && modem->Block.SessionID == 0; }));
        ASSERT_TRUE(pump([&] { return !w->ProgressTmr.isEnabled(); }));
        settle();
        watching = false;
        const auto controls = requestsOf(CONTROL_EQ, before);
        ASSERT_EQ(controls.size(), c.stopWaiting ? 2u : 1u);
        EXPECT_EQ(sentLevel(controls[0]), QString::fromLatin1(c.sent).toFloat());
        if (c.stopWaiting) {
            EXPECT_EQ(sentLevel(controls[1]), QString::fromLatin1(c.typed).toFloat());
        } else {
            // Never shown after the answer, and the device's value is the one sent.
            for (const QString &text : shown)
                EXPECT_FALSE(text.startsWith(QString::fromLatin1(c.typed))) << qPrintable(shown.join(QLatin1Char('|')));
            EXPECT_EQ(grid->model()->index(txLevel, 1).data().toString(), cell(c.sent));
            ASSERT_TRUE(level.current);
            EXPECT_FLOAT_EQ(level.current->f, QString::fromLatin1(c.sent).toFloat());
        }
        EXPECT_TRUE(w->CommandList.empty());
    }
}

// Moving on through the network tree while the edited window waits for its block: the window
// keeping the edit stays on the screen with its device, and the grant that comes late waits
// there for the operator's word; nothing is sent under it until then, and the undo releases it once.
TEST_F(ControlSafetyE2E, AWindowKeepingAnEditStaysOnScreenWhenTheTreeMovesOn)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const EquipObjectPtr other = frm.model.FindType(1)->findObject(1, 2);
    const std::size_t before = sim.requests().size();
    session.holdAnswers(BLOCK_EQ, true);
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-21"));
    ASSERT_TRUE(pump([&] { return requestsOf(BLOCK_EQ, before).size() == 1 && session.heldAnswerCount() == 1; }));

    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(other.get())));
    ASSERT_NE(frm.Paramtr_Frm, w);
    ASSERT_TRUE(frm.Paramtr_Frm);
    EXPECT_EQ(frm.Paramtr_Frm->shownObject(), other);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->shownObject(), modem);
    EXPECT_TRUE(w->flBound);
    ASSERT_EQ(w->CommandList.size(), 1u);
    // The new window does not cover the kept one's title.
    EXPECT_GT(frm.Paramtr_Frm->geometry().top(), w->geometry().top());

    // A station picked in the tree hides the shared window, never the one that keeps an edit.
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(modem->sttnPT.lock().get())));
    EXPECT_TRUE(w->isVisible());

    session.holdAnswers(BLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); }));
    settle();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(requestsOf(UNBLOCK_EQ, before).empty());
    EXPECT_TRUE(requestsOf(CONTROL_EQ, before).empty());

    w->Undo_Btn->click();
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0 && session.blockHolder(1, 1, 1) == 0; }));
    settle();
    EXPECT_EQ(requestsOf(UNBLOCK_EQ, before).size(), 1u);
    EXPECT_TRUE(requestsOf(CONTROL_EQ, before).empty());
}

// When the shared window stays with its device after a pick in the network tree (its device is
// held, or the operator kept its edits), the tree's current node goes back to that device.
TEST_F(ControlSafetyE2E, TheTreeFollowsTheWindowThatStaysWithItsDevice)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const EquipObjectPtr other = frm.model.FindType(1)->findObject(1, 2);
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    const QModelIndex modemNode = tree.indexOf(tree.nodeOf(modem.get()));
    const QModelIndex otherNode = tree.indexOf(tree.nodeOf(other.get()));
    const std::size_t before = sim.requests().size();

    // The device is held while its release waits for an answer.
    editAndBlock(state, w, QStringLiteral("-18"));
    session.setSilent(UNBLOCK_EQ, true);
    w->Undo_Btn->click();
    ASSERT_TRUE(pump([&] { return requestsOf(UNBLOCK_EQ, before).size() == 1; }));
    frm.TreeFrm->NetworkTree->setCurrentIndex(otherNode);
    EXPECT_TRUE(boxShown(QStringLiteral("Ранее выбранный Вами объект заблокирован для управления.")));
    EXPECT_EQ(frm.Paramtr_Frm, w);
    EXPECT_EQ(w->shownObject(), modem);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(pump([&] { return frm.TreeFrm->NetworkTree->currentIndex() == modemNode; }));
    EXPECT_TRUE(frm.TreeFrm->NetworkTree->selectionModel()->isSelected(modemNode));
    EXPECT_FALSE(frm.TreeFrm->NetworkTree->selectionModel()->isSelected(otherNode));
    EXPECT_EQ(other->clientFrm, nullptr);
}

// After a release of unknown outcome, the shared window that leaves the device asks for its block
// and releases it at once, as closing the window does, whichever way the operator moves on: a
// click or a key in the network tree, onto another device (the window follows it) or onto the
// station (the window is put away), or "Параметры объекта" of the alarm window (the chart's
// "Параметры" takes the same way), in edit mode or not. The device ends free, released once, and
// the window never stays behind on it.
TEST_F(ControlSafetyE2E, AWindowLeavingADeviceOfUnknownReleaseFreesItOnce)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const EquipObjectPtr other = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(other);
    NetTreeView *view = frm.TreeFrm->NetworkTree;
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    enum class Move { Click, Key, AlarmWindow };
    struct Case
    {
        const char *name;
        Move move;
        bool toStation; // onto the device's station, else onto the other device
        bool editing;   // edit mode stays on after the undo
    };
    const Case cases[] = {
        {"click on another device", Move::Click, false, false},
        {"click on another device in edit mode", Move::Click, false, true},
        {"click on the station", Move::Click, true, false},
        {"click on the station in edit mode", Move::Click, true, true},
        {"Down onto another device", Move::Key, false, false},
        {"Up onto the station in edit mode", Move::Key, true, true},
        {"the alarm window's parameters of another device", Move::AlarmWindow, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxSeam::reset();
        TParamtr_Frm *w = openModem(frm);
        ASSERT_EQ(frm.Paramtr_Frm, w);
        const QModelIndex modemNode = tree.indexOf(tree.nodeOf(modem.get()));
        const QModelIndex target = c.toStation ? tree.indexOf(tree.nodeOf(modem->sttnPT.lock().get()))
                                               : tree.indexOf(tree.nodeOf(other.get()));
        ASSERT_TRUE(target.isValid());
        const std::size_t before = sim.requests().size();
        editAndBlock(state, w, QStringLiteral("-19"));
        session.setSilent(UNBLOCK_EQ, true);
        clickButton(w->Undo_Btn);
        ASSERT_TRUE(pump([&] { return requestsOf(UNBLOCK_EQ, before).size() == 1; }));
        if (!c.editing) {
            clickButton(w->Edit_Btn);
            ASSERT_FALSE(w->isEditing());
        }
        clock.clock().advanceSeconds(180);
        ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("Ответ на запрос разблокировки объекта")); }));
        EXPECT_EQ(modem->Block.SessionID, 0);
        EXPECT_EQ(session.blockHolder(1, 1, 1), state.SessionID.load()) << "the server kept it";
        session.setSilent(UNBLOCK_EQ, false);
        settle();
        ASSERT_EQ(kinds(before), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));

        const std::size_t again = sim.requests().size();
        if (c.move == Move::Click) {
            view->expandAll();
            view->scrollTo(target);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(target).center());
        } else if (c.move == Move::AlarmWindow) {
            ASSERT_EQ(frm.ShowParamWindow(other, ParamCaller::Alarm), w);
        } else {
            // The operator clicks the device's row and moves on by a key: the modem is its
            // station's first device, so Up goes to the station, Down to the next device.
            ASSERT_TRUE(activate(&frm));
            view->expandAll();
            view->scrollTo(modemNode);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(modemNode).center());
            ASSERT_EQ(view->currentIndex(), modemNode);
            ASSERT_EQ(QApplication::focusWidget(), view);
            ASSERT_EQ(c.toStation ? view->indexAbove(modemNode) : view->indexBelow(modemNode), target);
            press(c.toStation ? Qt::Key_Up : Qt::Key_Down);
        }
        if (c.move != Move::AlarmWindow)
            ASSERT_EQ(view->currentIndex(), target);
        ASSERT_TRUE(pump([&] {
            return requestsOf(UNBLOCK_EQ, again).size() == 1 && modem->Block.SessionID == 0 &&
                   session.blockHolder(1, 1, 1) == 0;
        }));
        settle();
        EXPECT_EQ(kinds(again), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
        EXPECT_EQ(deviceRequests(BLOCK_EQ, again, 1).size(), 1u);
        EXPECT_EQ(deviceRequests(UNBLOCK_EQ, again, 1).size(), 1u);
        EXPECT_FALSE(boxShown(QStringLiteral("Ранее выбранный Вами объект заблокирован для управления.")));
        EXPECT_EQ(frm.Paramtr_Frm, w);
        if (c.toStation) {
            EXPECT_FALSE(w->isVisible());
        } else {
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->shownObject(), other);
            EXPECT_FALSE(w->isEditing());
        }
        if (c.move != Move::AlarmWindow)
            EXPECT_EQ(view->currentIndex(), target);

        // Nothing is left to release: moving on again sends nothing.
        const QModelIndex next = c.toStation ? tree.indexOf(tree.nodeOf(other.get()))
                                             : tree.indexOf(tree.nodeOf(modem->sttnPT.lock().get()));
        view->setCurrentIndex(next);
        settle();
        EXPECT_EQ(kinds(again), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
        EXPECT_EQ(session.blockHolder(1, 1, 1), 0);
    }
}

// A reclaim whose own block request gets no answer: while that answer is still awaited, leaving
// the device again asks for nothing more; once its wait is over one line says that the device may
// still be blocked, and the next way of letting it go (the station node, another device, closing
// the window) asks for the block and releases it again, the server answering once more. A grant
// that comes after the wait is released at once, and nothing is left to ask for.
TEST_F(ControlSafetyE2E, AReclaimLeftUnansweredIsAskedForAgainByTheNextLeave)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    watchList(frm);
    const EquipObjectPtr other = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(other);
    const QString mayBeBlocked = QStringLiteral("не получен, а результат его разблокировки неизвестен: объект может "
                                                "оставаться заблокированным");
    const auto linesSaying = [&] {
        listed(frm, mayBeBlocked);
        return std::count_if(listLines.begin(), listLines.end(),
                             [&](const QString &l) { return l.contains(mayBeBlocked); });
    };
    enum class Next { Station, OtherDevice, LateGrant, Close };
    struct Case
    {
        const char *name;
        Next next;
    };
    // The window's close ends the case with no window: it comes last.
    const Case cases[] = {
        {"the station node", Next::Station},
        {"another device", Next::OtherDevice},
        {"the old request's grant after its wait", Next::LateGrant},
        {"the window's close", Next::Close},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxSeam::reset();
        listLines.clear();
        TParamtr_Frm *w = openModem(frm);
        const QModelIndex modemNode = nodeOf(frm, modem), otherNode = nodeOf(frm, other),
                          stationNode = nodeOf(frm, modem->sttnPT.lock());
        const std::size_t before = sim.requests().size();
        editAndBlock(state, w, QStringLiteral("-19"));
        session.setSilent(UNBLOCK_EQ, true);
        clickButton(w->Undo_Btn);
        ASSERT_TRUE(pump([&] { return requestsOf(UNBLOCK_EQ, before).size() == 1; }));
        clickButton(w->Edit_Btn);
        clock.clock().advanceSeconds(180);
        ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("Ответ на запрос разблокировки объекта")); }));
        session.setSilent(UNBLOCK_EQ, false);
        ASSERT_EQ(session.blockHolder(1, 1, 1), state.SessionID.load()) << "the server kept it";

        // The window follows another device; the block asked for to release the modem gets no answer.
        if (c.next == Next::LateGrant)
            session.holdAnswers(BLOCK_EQ, true);
        else
            session.setSilent(BLOCK_EQ, true);
        const std::size_t reclaim = sim.requests().size();
        clickNode(frm, otherNode);
        ASSERT_TRUE(pump([&] { return requestsOf(BLOCK_EQ, reclaim).size() == 1; }));
        ASSERT_EQ(w->shownObject(), other);

        // While that answer is awaited, the modem shown and left again, onto the station and onto
        // the other device, asks for nothing.
        clock.clock().advanceSeconds(179);
        clickNode(frm, modemNode);
        ASSERT_EQ(w->shownObject(), modem);
        clickNode(frm, stationNode);
        EXPECT_FALSE(w->isVisible());
        clickNode(frm, otherNode);
        ASSERT_EQ(w->shownObject(), other);
        settle();
        EXPECT_EQ(kinds(reclaim), (std::vector<int32_t>{BLOCK_EQ}));
        EXPECT_EQ(linesSaying(), 0);

        // The wait ends: one line says so. The server answers again.
        session.setSilent(BLOCK_EQ, false);
        clock.clock().advanceSeconds(1);
        ASSERT_TRUE(pump([&] { return linesSaying() > 0; }));
        // The line names the device as the program knows it (the server's names may have come by now).
        EXPECT_TRUE(listed(frm, modem->Name + QStringLiteral(" #1"))) << qPrintable(listLines.join(QLatin1Char('\n')));
        settle();
        EXPECT_EQ(linesSaying(), 1);
        EXPECT_EQ(kinds(reclaim), (std::vector<int32_t>{BLOCK_EQ}));

        if (c.next == Next::LateGrant) {
            session.holdAnswers(BLOCK_EQ, false);
            ASSERT_EQ(session.sendHeldAnswers(), 1);
            ASSERT_TRUE(pump([&] {
                return requestsOf(UNBLOCK_EQ, reclaim).size() == 1 && modem->Block.SessionID == 0 &&
                       session.blockHolder(1, 1, 1) == 0;
            }));
            // Nothing is left to release: the modem shown and left again sends nothing.
            clickNode(frm, modemNode);
            clickNode(frm, stationNode);
            settle();
            EXPECT_EQ(kinds(reclaim), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
        } else {
            // The modem shown again (the window leaves the other device), then let go.
            clickNode(frm, modemNode);
            ASSERT_EQ(w->shownObject(), modem);
            ASSERT_TRUE(w->isVisible());
            settle();
            const std::size_t again = sim.requests().size();
            EXPECT_EQ(kinds(reclaim), (std::vector<int32_t>{BLOCK_EQ}));
            if (c.next == Next::Station)
                clickNode(frm, stationNode);
            else if (c.next == Next::OtherDevice)
                clickNode(frm, otherNode);
            else
                w->close();
            ASSERT_TRUE(pump([&] {
                return requestsOf(UNBLOCK_EQ, again).size() == 1 && modem->Block.SessionID == 0 &&
                       session.blockHolder(1, 1, 1) == 0;
            }));
            settle();
            EXPECT_EQ(kinds(again), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
            EXPECT_EQ(deviceRequests(BLOCK_EQ, again, 1).size(), 1u);
            if (c.next == Next::OtherDevice)
                EXPECT_EQ(w->shownObject(), other);
        }
        EXPECT_FALSE(boxShown(QStringLiteral("Ранее выбранный Вами объект заблокирован для управления.")));
        EXPECT_FALSE(boxShown(QStringLiteral("Отрицательный результат")));
    }
}

// The control tests with the demo's alarms listed in the alarm window.
class ControlAlarmsE2E : public ControlSafetyE2E
{
protected:
    void installServer() override
    {
        ControlSafetyE2E::installServer();
        alarms.install();
    }
    sim::AlarmScript alarms{sim, test::demoAlarms()};

    // "Параметры объекта" of the current alarm list's popup on the device's alarm row, as the
    // operator picks it: a click on the row, the right button there, a click on the menu item.
    void alarmParameters(TMainFrm &frm, const EquipObjectPtr &device)
    {
        TAlarmFrm *a = frm.AlarmFrm;
        a->AlarmMsgTabCntrl->setCurrentWidget(a->AlarmCurSheet);
        QTreeView *list = a->AlarmListView;
        int row = -1;
        ASSERT_TRUE(pump([&] {
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                const ALARM_DATA *record = frm.AlarmData.find(a->currentModel()->keyAt(r));
                if (record && record->equipPT.lock() == device) {
                    row = r;
                    return true;
                }
            }
            return false;
        }));
        const QModelIndex at = list->model()->index(row, 0);
        list->scrollTo(at);
        const QPoint pos = list->visualRect(at).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos);
        ASSERT_TRUE(list->selectionModel()->isRowSelected(row, {}));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list->viewport(), &menuEvent);
        ASSERT_TRUE(pump([&] { return a->MenuClearing->isVisible(); }));
        ASSERT_TRUE(a->AlrmParamShow->isVisible() && a->AlrmParamShow->isEnabled());
        QTest::mouseClick(a->MenuClearing, Qt::LeftButton, {},
                          a->MenuClearing->actionGeometry(a->AlrmParamShow).center());
        EXPECT_FALSE(a->MenuClearing->isVisible());
    }
};

// The window was put away from a device of unknown release and the program took the device's
// block again only to release it: while that release waits for its answer, nothing of the
// operator's holds the window there. A click on another device (edit mode off or on) or that
// device's "Параметры объекта" in the alarm window shows that device, with no box, and sends
// nothing for it. The operator's own release, with the window still on the device, keeps the box
// and the window.
TEST_F(ControlAlarmsE2E, WhileAReclaimsReleaseWaitsAnotherDeviceIsShown)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const EquipObjectPtr other = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(other);
    const QString blockedBox = QStringLiteral("Ранее выбранный Вами объект заблокирован для управления.");
    enum class Move { Click, AlarmWindow };
    struct Case
    {
        const char *name;
        Move move;
        bool editing;    // edit mode stays on
        bool ownRelease; // the operator's undo releases the device, the window stays on it
    };
    const Case cases[] = {
        {"click on another device", Move::Click, false, false},
        {"click on another device in edit mode", Move::Click, true, false},
        {"the alarm window's parameters of another device", Move::AlarmWindow, false, false},
        {"the alarm window's parameters in edit mode", Move::AlarmWindow, true, false},
        {"the operator's own release, then a click on another device", Move::Click, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxSeam::reset();
        TParamtr_Frm *w = openModem(frm);
        const QModelIndex modemNode = nodeOf(frm, modem), otherNode = nodeOf(frm, other);
        const std::size_t before = sim.requests().size();
        editAndBlock(state, w, QStringLiteral("-17"));
        if (!c.ownRelease) {
            session.setSilent(UNBLOCK_EQ, true);
            clickButton(w->Undo_Btn);
            ASSERT_TRUE(pump([&] { return requestsOf(UNBLOCK_EQ, before).size() == 1; }));
            clock.clock().advanceSeconds(180);
            ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("Ответ на запрос разблокировки объекта")); }));
            session.setSilent(UNBLOCK_EQ, false);
        }
        // The release to come is carried out, its answer held back.
        session.holdAnswers(UNBLOCK_EQ, true);
        const std::size_t release = sim.requests().size();
        if (c.ownRelease) {
            clickButton(w->Undo_Btn);
        } else {
            // The station node puts the window away: the block is asked for, granted and released.
            clickNode(frm, nodeOf(frm, modem->sttnPT.lock()));
            EXPECT_FALSE(w->isVisible());
        }
        ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));
        const std::vector<int32_t> released =
            c.ownRelease ? std::vector<int32_t>{UNBLOCK_EQ} : std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ};
        EXPECT_EQ(kinds(release), released);
        ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); })) << "held until answered";
        if (!c.editing) {
            clickButton(w->Edit_Btn);
            ASSERT_FALSE(w->isEditing());
        }
        ASSERT_EQ(w->isEditing(), c.editing);
        MessageBoxSeam::reset();

        const std::size_t moved = sim.requests().size();
        if (c.move == Move::Click)
            clickNode(frm, otherNode);
        else
            alarmParameters(frm, other);
        settle();
        EXPECT_EQ(frm.Paramtr_Frm, w);
        EXPECT_TRUE(w->isVisible());
        if (c.ownRelease) {
            EXPECT_TRUE(boxShown(blockedBox));
            EXPECT_EQ(w->shownObject(), modem);
            EXPECT_EQ(frm.TreeFrm->NetworkTree->currentIndex(), modemNode);
        } else {
            EXPECT_FALSE(boxShown(blockedBox));
            EXPECT_EQ(w->shownObject(), other);
            EXPECT_FALSE(w->isEditing());
            if (c.move == Move::Click)
                EXPECT_EQ(frm.TreeFrm->NetworkTree->currentIndex(), otherNode);
        }
        EXPECT_EQ(kinds(moved), std::vector<int32_t>{}) << "nothing for either device";

        // The release's answer frees the device; nothing more goes out.
        session.holdAnswers(UNBLOCK_EQ, false);
        ASSERT_EQ(session.sendHeldAnswers(), 1);
        ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0 && session.blockHolder(1, 1, 1) == 0; }));
        settle();
        EXPECT_EQ(kinds(moved), std::vector<int32_t>{});
        EXPECT_EQ(other->Block.SessionID, 0);
        EXPECT_FALSE(boxShown(QStringLiteral("Отрицательный результат")));
        if (c.ownRelease) {
            // Leave it as the next case expects to find it: not on the modem.
            clickNode(frm, otherNode);
            ASSERT_EQ(w->shownObject(), other);
        }
    }
}

// A device of unknown release that the window let go (by the station node, another device or the
// window's close, in edit mode or not) is blocked again by the program only to be released; while
// that release waits for its answer, the operator shows the device again (a click, the tree's
// popup, the alarm window's "Параметры объекта", Down from the station): the device stays held for
// the program, not for the operator. A mode chosen for it is refused as behind any release, edit
// mode is not entered; another device chosen (a click, the popup, the alarm window, Down) is shown
// with no box and nothing sent; the station node puts the window away. The same holds for a grant
// the operator's undo gave up while the window stayed on the device.
TEST_F(ControlAlarmsE2E, ADeviceShownAgainWhileItsReclaimsReleaseWaitsStaysTheProgramsHold)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const EquipObjectPtr other = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(other);
    NetTreeView *view = frm.TreeFrm->NetworkTree;
    view->expandAll();
    const QString blockedBox = QStringLiteral("Ранее выбранный Вами объект заблокирован для управления.");
    enum class Leave { Station, OtherDevice, Close };
    enum class Way { Click, Popup, AlarmWindow, Key, Station };
    struct Case
    {
        const char *name;
        Leave leave;  // how the window lets the modem go
        Way show;     // how the modem is shown again
        Way move;     // how the operator moves on
        bool editing; // edit mode is on when the window lets the modem go
    };
    const Case cases[] = {
        {"station node; click; click", Leave::Station, Way::Click, Way::Click, false},
        {"another device; click; click; edit mode", Leave::OtherDevice, Way::Click, Way::Click, true},
        {"close; popup; click", Leave::Close, Way::Popup, Way::Click, false},
        {"close; popup; alarm window; edit mode", Leave::Close, Way::Popup, Way::AlarmWindow, true},
        {"station node; alarm window; alarm window", Leave::Station, Way::AlarmWindow, Way::AlarmWindow, false},
        {"another device; alarm window; popup; edit mode", Leave::OtherDevice, Way::AlarmWindow, Way::Popup, true},
        {"station node; Down; Down", Leave::Station, Way::Key, Way::Key, false},
        {"close; Down; Down; edit mode", Leave::Close, Way::Key, Way::Key, true},
        {"station node; click; station node", Leave::Station, Way::Click, Way::Station, false},
        {"another device; Down; station node; edit mode", Leave::OtherDevice, Way::Key, Way::Station, true},
    };
    // Where the operator clicks a row of the tree: on its visible part (the tree is narrower than
    // its rows).
    const auto rowPoint = [&](const QModelIndex &node) {
        view->scrollTo(node);
        return view->visualRect(node).intersected(view->viewport()->rect()).center();
    };
    // The operator's click on a row of the tree, in the main window brought to the front.
    const auto clickRow = [&](const QModelIndex &node) {
        ASSERT_TRUE(node.isValid());
        ASSERT_TRUE(activate(&frm));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowPoint(node));
    };
    // The row made the selected one by a click, unless it is already: a click on the selected row
    // would start its renaming.
    const auto selectRow = [&](const QModelIndex &node) {
        ASSERT_TRUE(activate(&frm));
        if (view->currentIndex() != node)
            clickRow(node);
        ASSERT_EQ(view->currentIndex(), node);
    };
    const EquipObjectPtr station = frm.model.FindType(1)->findObject(1, 1)->sttnPT.lock();
    // Found again at each use: the server's names re-sort the tree.
    const auto stationNode = [&] { return nodeOf(frm, station); };
    // The operator's way to the device, from wherever the window and the tree are.
    const auto choose = [&](Way way, const EquipObjectPtr &device) {
        const QModelIndex node = nodeOf(frm, device);
        switch (way) {
        case Way::Click:
            clickRow(node);
            break;
        case Way::Popup: {
            // On the selected row: a press on another row selects it first, and the window that
            // follows the selection closes the menu.
            ASSERT_EQ(view->currentIndex(), node);
            ASSERT_TRUE(activate(&frm));
            const QPoint at = rowPoint(node);
            QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
            QMenu *menu = frm.TreeFrm->PopupMenu;
            ASSERT_TRUE(pump([&] { return menu->isVisible(); }));
            ASSERT_TRUE(frm.TreeFrm->PropertyMenu->isEnabled());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(frm.TreeFrm->PropertyMenu).center());
            EXPECT_FALSE(menu->isVisible());
            break;
        }
        case Way::AlarmWindow:
            alarmParameters(frm, device);
            break;
        case Way::Key: {
            // Down from the row above: the station for the modem, the modem for the next device.
            const QModelIndex above = view->indexAbove(node);
            selectRow(above);
            ASSERT_EQ(QApplication::focusWidget(), view);
            press(Qt::Key_Down);
            ASSERT_EQ(view->currentIndex(), node);
            break;
        }
        case Way::Station:
            clickRow(stationNode());
            break;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxSeam::reset();
        selectRow(stationNode());
        TParamtr_Frm *w = openModem(frm);
        ASSERT_EQ(w->shownObject(), modem);
        ASSERT_EQ(view->indexAbove(nodeOf(frm, modem)), stationNode());
        ASSERT_EQ(view->indexBelow(nodeOf(frm, modem)), nodeOf(frm, other));
        const std::size_t before = sim.requests().size();
        editAndBlock(state, w, QStringLiteral("-17"));
        session.setSilent(UNBLOCK_EQ, true);
        clickButton(w->Undo_Btn);
        ASSERT_TRUE(pump([&] { return requestsOf(UNBLOCK_EQ, before).size() == 1; }));
        if (!c.editing)
            clickButton(w->Edit_Btn);
        ASSERT_EQ(w->isEditing(), c.editing);
        clock.clock().advanceSeconds(180);
        ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("Ответ на запрос разблокировки объекта")); }));
        session.setSilent(UNBLOCK_EQ, false);

        // Letting the modem go asks for its block, which is granted and released; the release's
        // answer is held back.
        session.holdAnswers(UNBLOCK_EQ, true);
        const std::size_t reclaim = sim.requests().size();
        if (c.leave == Leave::Station)
            clickRow(stationNode());
        else if (c.leave == Leave::OtherDevice)
            clickRow(nodeOf(frm, other));
        else
            w->close();
        ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));
        EXPECT_EQ(kinds(reclaim), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
        EXPECT_EQ(deviceRequests(BLOCK_EQ, reclaim, 1).size(), 1u);
        ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); })) << "held until answered";

        // Shown again, in the same window or a new one after the close: nothing is sent.
        MessageBoxSeam::reset();
        const std::size_t shown = sim.requests().size();
        choose(c.show, modem);
        ASSERT_FALSE(HasFatalFailure());
        w = frm.Paramtr_Frm;
        ASSERT_TRUE(w);
        ASSERT_EQ(w->shownObject(), modem);
        ASSERT_TRUE(w->isVisible());
        ASSERT_FALSE(w->isEditing());
        EXPECT_FALSE(boxShown(blockedBox));
        if (c.editing) {
            // Edit mode is not entered on a held device.
            clickButton(w->Edit_Btn);
            EXPECT_TRUE(boxShown(QStringLiteral("Данное оборудование уже заблокировано")));
            EXPECT_FALSE(w->isEditing());
        }
        // A mode chosen for it cannot go out behind the release.
        clickButton(w->Work_Btn);
        ASSERT_TRUE(pump([&] { return w->Work_PpMenu->isVisible(); }));
        QTest::mouseClick(w->Work_PpMenu, Qt::LeftButton, {}, w->Work_PpMenu->actionGeometry(w->Standby_Menu).center());
        ASSERT_TRUE(pump([&] {
            return boxShown(QStringLiteral("Ожидается ответ на запрос разблокировки объекта ") + modem->Name +
                            QStringLiteral(" #1: команда не выдана."));
        }));
        EXPECT_EQ(w->cycle->PendingOp, 0);
        settle();
        EXPECT_EQ(kinds(shown), std::vector<int32_t>{});

        const std::size_t moved = sim.requests().size();
        choose(c.move, other);
        ASSERT_FALSE(HasFatalFailure());
        settle();
        EXPECT_FALSE(boxShown(blockedBox));
        EXPECT_EQ(frm.Paramtr_Frm, w);
        if (c.move == Way::Station) {
            EXPECT_FALSE(w->isVisible());
        } else {
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->shownObject(), other);
            EXPECT_FALSE(w->isEditing());
        }
        EXPECT_EQ(kinds(moved), std::vector<int32_t>{}) << "nothing for either device";

        // The release's answer frees the modem; nothing more goes out.
        session.holdAnswers(UNBLOCK_EQ, false);
        ASSERT_EQ(session.sendHeldAnswers(), 1);
        ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0 && session.blockHolder(1, 1, 1) == 0; }));
        settle();
        EXPECT_EQ(kinds(reclaim), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
        EXPECT_EQ(other->Block.SessionID, 0);
        EXPECT_EQ(session.blockHolder(1, 1, 2), 0);
        EXPECT_FALSE(boxShown(QStringLiteral("Отрицательный результат")));
    }

    // The operator's undo gives up the block request before its grant, the window staying on the
    // modem: the grant is released by the program, and another device is shown meanwhile.
    MessageBoxSeam::reset();
    selectRow(stationNode());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    session.holdAnswers(BLOCK_EQ, true);
    clickButton(w->Edit_Btn);
    type(txLevel, QStringLiteral("-16"));
    ASSERT_TRUE(pump([&] { return requestsOf(BLOCK_EQ, before).size() == 1 && session.heldAnswerCount() == 1; }));
    clickButton(w->Undo_Btn);
    ASSERT_TRUE(w->CommandList.empty());
    session.holdAnswers(UNBLOCK_EQ, true);
    session.holdAnswers(BLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1 && requestsOf(UNBLOCK_EQ, before).size() == 1; }));
    ASSERT_EQ(modem->Block.SessionID, state.SessionID.load());
    const std::size_t moved = sim.requests().size();
    clickRow(nodeOf(frm, other));
    settle();
    EXPECT_FALSE(boxShown(blockedBox));
    EXPECT_EQ(w->shownObject(), other);
    EXPECT_EQ(kinds(moved), std::vector<int32_t>{});
    session.holdAnswers(UNBLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0 && session.blockHolder(1, 1, 1) == 0; }));
    settle();
    EXPECT_EQ(kinds(before), (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ}));
}

// The grid's smaller duties: the first drawing with current alarms lists them in the message list
// once; a column drag that leaves the name column too narrow snaps back on the release; the wheel
// turned outside the window goes to the station diagram's hook, over the window it does not.
class GridE2E : public ControlSafetyE2E
{
protected:
    void installServer() override
    {
        ControlSafetyE2E::installServer();
        alarms.install();
    }
    sim::AlarmScript alarms{sim, test::demoAlarms()};
};

TEST_F(GridE2E, AlarmsAreListedOnceTheColumnsSnapAndTheWheelGoesToTheDiagram)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    ASSERT_TRUE(pump([&] { return !frm.AlarmData.empty(); }));
    // The message list's lines, taken here rather than a line a tick by the alarm window.
    frm.AlarmFrm->MsgListTmr->stop();
    QStringList lines;
    const auto listed = [&](const QString &text) {
        LOG_DATA line;
        while (frm.log().takeListLine(line))
            lines << line.text;
        return int(lines.count(text));
    };
    listed(QString());
    w->grab();
    EXPECT_EQ(listed(QStringLiteral("2 - Перегрев модема")), 1);
    w->grab();
    EXPECT_EQ(listed(QStringLiteral("2 - Перегрев модема")), 1) << "once per run";

    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    grid->setColumnWidth(0, 3);
    QWidget *header = grid->horizontalHeader()->viewport();
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(3, header->height() / 2));
    EXPECT_EQ(grid->columnWidth(0), 2 * rowHeight);
    EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - 2 * rowHeight);

    QList<QPoint> wheeled;
    w->host->mimicWheel = [&wheeled](const QPoint &at, int delta) {
        wheeled << at;
        return delta != 0;
    };
    const auto wheel = [&](const QPoint &global) {
        QWheelEvent e(QPointF(5, 5), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
        return e.isAccepted();
    };
    EXPECT_FALSE(wheel(w->frameGeometry().center()));
    EXPECT_TRUE(wheeled.isEmpty());
    const QPoint outside = w->frameGeometry().topLeft() - QPoint(50, 50);
    EXPECT_TRUE(wheel(outside));
    EXPECT_EQ(wheeled, QList<QPoint>{outside});
}

} // namespace
