// What reaches a device through the real main window against the simulator, on the paths where an
// operator's word and the device's block are easily lost: a value rounded as it is shown, a window
// that leaves its device or is unbound, an undo before the block's answer, a keyboard choice, a
// block answer that never comes, names another device or comes after the window gave up, and a
// dropped connection.

#include "alarms/ui/alarm.h"
#include "app/statusbar.h"
#include "mimic/livestate.h"
#include "platform/clock.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "support/controlstation.h"
#include "transport/log.h"
#include "views/ui/wait.h"

#include <QHeaderView>
#include <QLabel>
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
    grid->setCurrentIndex(grid->model()->index(mode, 1));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(w->EditList->isVisible());
    const int from = w->EditList->currentRow();
    QTest::keyClick(w->EditList, from <= 0 ? Qt::Key_Down : Qt::Key_Up);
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
        grid->setCurrentIndex(grid->model()->index(mode, 1));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
    }
    ASSERT_TRUE(w->EditList->isVisible());
    QTest::keyClick(w->EditList, from <= 0 ? Qt::Key_Up : Qt::Key_Down);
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
