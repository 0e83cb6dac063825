// Changing a device's values through the real main window against the simulator: edit mode, values
// typed and picked, one block, a confirmed control request per value one answer at a time, and the
// release of the block; and what an error answer and a refused block leave.

#include "platform/clock.h"
#include "support/controlstation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstring>

using namespace duve;

namespace {

using test::ControlE2E;

TEST_F(ControlE2E, ValuesGoOutUnderOneBlockOneConfirmedRequestAtATime)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    ASSERT_GE(txLevel, 0);
    ASSERT_GE(mode, 0);
    const std::size_t before = sim.requests().size();

    w->Edit_Btn->click();
    ASSERT_TRUE(w->isEditing());
    const int32_t oldMode = modem->PrmValues->at(2).current->i;
    const QString newMode = oldMode == 0 ? QStringLiteral("Включен") : QStringLiteral("Выключен");
    type(txLevel, QStringLiteral("-12,5"));
    pick(w, mode, newMode);
    ASSERT_EQ(w->CommandList.size(), 2u);
    EXPECT_EQ(w->ListViewCommand->model()->index(0, 1).data().toString(),
              QStringLiteral("-12") + w->cycle->separator + QStringLiteral("5 дБм"));

    // One block for the first value, with its exact bytes.
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); }));
    const auto blocks = requestsOf(BLOCK_EQ, before);
    ASSERT_EQ(blocks.size(), 1u);
    const Control expected = makeBlockRequest(4, blocks[0].id, state.SessionID.load(), QStringLiteral("operator"),
                                              QStringLiteral("demo-oper"), *modem);
    EXPECT_EQ(blocks[0].record.toHex(), QByteArray(reinterpret_cast<const char *>(expected.bytes.data()), 108).toHex());

    // Save: each value is confirmed, sent and answered before the next; then the block goes.
    answerConfirmations(w, true);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty(); }));
    const auto controls = requestsOf(CONTROL_EQ, before);
    ASSERT_EQ(controls.size(), 2u);
    ASSERT_EQ(confirmations.size(), 2);
    EXPECT_TRUE(confirmations[0].startsWith(QStringLiteral("Вы хотите установить новое значение параметра:")));
    const auto *first = reinterpret_cast<const uint8_t *>(controls[0].record.constData());
    float sent = 0;
    std::memcpy(&sent, first + 28, 4);
    EXPECT_EQ(sent, -12.5f);
    EXPECT_EQ(getI32(first + 12), 1);
    EXPECT_EQ(getI32(first + 16), 1);
    EXPECT_EQ(getI32(first + 20), 1);
    EXPECT_EQ(getI32(first + 60), 1);
    const auto *second = reinterpret_cast<const uint8_t *>(controls[1].record.constData());
    EXPECT_EQ(getI32(second + 28), oldMode == 0 ? 1 : 0);
    // Every request went out only after the answer to the one before it.
    const auto all = sim.requests();
    std::vector<int32_t> order;
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].code == 4 || all[i].code == 5 || all[i].code == 7)
            order.push_back(all[i].code);
    EXPECT_EQ(order, (std::vector<int32_t>{4, 7, 7, 5}));
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0; }));
    EXPECT_TRUE(w->CommandList.empty());
    // The release's answer reaches the window after the device's block is cleared.
    EXPECT_TRUE(pump([&] { return !w->BlockLbl->isVisible(); }));
}

// The operator sees the value arrive: the device's next frame carries the granted value, and the grid shows it.
TEST_F(ControlE2E, AGrantedValueArrivesInTheNextFrameAndTheGrid)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    ASSERT_GE(txLevel, 0);
    // Every editing button shows its picture, not only under the pointer.
    for (QToolButton *b : {w->Work_Btn, w->Edit_Btn, w->Save_Btn, w->Apply_Btn, w->Undo_Btn})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    const std::size_t before = sim.requests().size();
    editAndBlock(state, w, QStringLiteral("-17,5"));
    answerConfirmations(w, true);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty(); }));
    ASSERT_EQ(requestsOf(CONTROL_EQ, before).size(), 1u);
    ASSERT_TRUE(pump([&] { return w->CommandList.empty(); }));

    // Twice: the value stays where the operator put it rather than moving on with the others.
    for (int round = 0; round < 2; ++round) {
        const QList<QByteArray> next = telemetry.frames(0, 1, 1, 1, 0);
        ASSERT_GE(next.size(), 2);
        const ObjectTypePtr type = frm.model.FindType(1);
        bool found = false;
        const auto kadr =
            std::find_if(type->Kadrs->begin(), type->Kadrs->end(), [](const KadrTMI &k) { return k.number == 1; });
        ASSERT_NE(kadr, type->Kadrs->end());
        for (const KadrItem &item : kadr->items) {
            const ParameterPtr p = item.param.lock();
            if (p && p->key == QLatin1String("TxLevel")) {
                float v = 0;
                std::memcpy(&v, next[1].constData() + 28 + item.offset, 4);
                EXPECT_EQ(v, -17.5f);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
    const QString shown = QStringLiteral("-17") + w->cycle->separator + QStringLiteral("5");
    EXPECT_TRUE(pump([&] { return grid->model()->index(txLevel, 1).data().toString().startsWith(shown); }))
        << grid->model()->index(txLevel, 1).data().toString().toStdString();
}

TEST_F(ControlE2E, AnErrorAnswerKeepsTheBlockAndTheRestAndARefusedBlockOnlyEndsTheWait)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-20"));
    const int32_t oldMode = modem->PrmValues->at(2).current->i;
    pick(w, mode, oldMode == 0 ? QStringLiteral("Включен") : QStringLiteral("Выключен"));
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load(); }));

    // The second value is refused by the device.
    session.queueResult(7, 0);
    session.queueResult(7, -108);
    answerConfirmations(w, true);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] {
        return requestsOf(CONTROL_EQ, before).size() == 2 && w->CommandList.size() == 1 &&
               w->CommandList.front().flWait == 0;
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(requestsOf(UNBLOCK_EQ, before).empty());
    EXPECT_EQ(modem->Block.SessionID, state.SessionID.load());
    // The main window names the failure through the message box.
    ASSERT_TRUE(pump([] {
        for (const MsgRequest &b : MessageBoxSeam::shown())
            if (b.text.contains(QStringLiteral("Отрицательный результат")))
                return true;
        return false;
    }));

    // Leaving edit mode with the operator's consent undoes the rest and releases the block once.
    MessageBoxSeam::setNextAnswer(IDYES);
    w->Edit_Btn->click();
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0; }));
    EXPECT_EQ(requestsOf(UNBLOCK_EQ, before).size(), 1u);
    EXPECT_FALSE(w->isEditing());

    // Another client holds the device: the block is refused and the edit stays for another try.
    session.holdBlock(1, 1, 1, 4242);
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-30"));
    ASSERT_TRUE(pump([&] { return requestsOf(BLOCK_EQ, before).size() == 2 && !w->BlockLbl->isVisible(); }));
    EXPECT_EQ(modem->Block.SessionID, 0);
    EXPECT_EQ(w->CommandList.size(), 1u);
    EXPECT_EQ(w->cycle->PendingOp, 0);
}

// An invalid session in the answer to the block or to a control: the main window registers anew,
// which frees every device this session held; the value stays in the list, and the next send takes
// the block again and sends it.
TEST_F(ControlE2E, AnInvalidSessionDuringTheCycleRegistersAnewAndTheValueCanBeSentAgain)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();

    // The block answer.
    session.queueResult(BLOCK_EQ, -103);
    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-15"));
    ASSERT_TRUE(pump([&] { return !requestsOf(2, before).empty(); })) << "a new registration";
    ASSERT_TRUE(pump([&] { return !w->BlockLbl->isVisible() && w->cycle->PendingOp == 0; }));
    EXPECT_EQ(modem->Block.SessionID, 0);
    EXPECT_EQ(w->CommandList.size(), 1u);
    EXPECT_FALSE(boxShown(QStringLiteral("Отрицательный результат"))) << "a registration, not a result box";
    ASSERT_TRUE(pump([&] { return state.flRegistered.load(); }));

    // A control answer: the result box, a beep, the registration; the block is gone with it.
    answerConfirmations(w, true);
    session.queueResult(CONTROL_EQ, -103);
    const std::size_t beforeControl = sim.requests().size();
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return requestsOf(CONTROL_EQ, before).size() == 1; }));
    ASSERT_TRUE(pump([&] { return !requestsOf(2, beforeControl).empty(); }));
    ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("Отрицательный результат")); }));
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0 && w->CommandList.front().flWait == 0; }));
    EXPECT_EQ(w->CommandList.size(), 1u);
    EXPECT_EQ(w->cycle->PendingOp, 0);

    // The operator sends again: block, the same value, release. (The server dropped the invalid
    // session with its block.)
    session.holdBlock(1, 1, 1, 0);
    ASSERT_TRUE(pump([&] { return state.flRegistered.load(); }));
    const std::size_t again = sim.requests().size();
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, again).empty(); }));
    EXPECT_EQ(requestsOf(BLOCK_EQ, again).size(), 1u);
    const auto controls = requestsOf(CONTROL_EQ, again);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(sentLevel(controls[0]), -15.0f);
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0 && w->CommandList.empty(); }));
}

// No answer to a control within 180 seconds (the clock moved): the operator is asked before the
// same command goes out again, with the risk of doing it twice named; "Нет" sends nothing.
TEST_F(ControlE2E, AfterTheWaitRunsOutTheSameCommandGoesAgainOnlyAfterAQuestion)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    editAndBlock(state, w, QStringLiteral("-7"));

    session.setSilent(CONTROL_EQ, true);
    answerConfirmations(w, true);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return requestsOf(CONTROL_EQ, before).size() == 1; }));
    EXPECT_EQ(w->CommandList.front().flWait, 1);
    EXPECT_TRUE(w->CommandWaitTmr.isEnabled());

    // While it waits, a click only asks whether to stop waiting.
    MessageBoxSeam::setNextAnswer(IDNO);
    w->Save_Btn->click();
    EXPECT_TRUE(boxShown(QStringLiteral("Еще не получен ответ на предыдущую команду управления:")));
    EXPECT_EQ(requestsOf(CONTROL_EQ, before).size(), 1u);

    clock.clock().advanceSeconds(179);
    w->CommandWaitTmr.poll();
    EXPECT_EQ(w->CommandList.front().flWait, 1) << "not before its time";
    clock.clock().advanceSeconds(1);
    ASSERT_TRUE(pump([&] { return w->CommandList.front().flWait == 0; }));
    EXPECT_FALSE(w->CommandWaitTmr.isEnabled());
    EXPECT_EQ(modem->Block.SessionID, state.SessionID.load()) << "the block stays";

    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    w->Save_Btn->click();
    ASSERT_TRUE(boxShown(QStringLiteral("Команда могла быть уже выполнена оборудованием.")));
    EXPECT_EQ(requestsOf(CONTROL_EQ, before).size(), 1u);
    EXPECT_EQ(confirmations.size(), 1) << "no confirmation after Нет";

    session.setSilent(CONTROL_EQ, false);
    MessageBoxSeam::setNextAnswer(IDYES);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, before).empty(); }));
    const auto controls = requestsOf(CONTROL_EQ, before);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[1].record.mid(24), controls[0].record.mid(24)) << "the same command";
    EXPECT_EQ(sentLevel(controls[1]), -7.0f);
    EXPECT_EQ(confirmations.size(), 2);
}

// The server is gone when the value is sent: the operator is told, the window does not wait for
// an answer, and once the server is back the value goes out.
TEST_F(ControlE2E, AFailedSendIsReportedAndLeavesNothingWaiting)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    const std::size_t before = sim.requests().size();
    editAndBlock(state, w, QStringLiteral("-9"));

    session.goDown();
    ASSERT_TRUE(pump([&] { return !state.flConnected.load(); }));
    answerConfirmations(w, true);
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("Запрос не отправлен: нет связи с сервером.")); }));
    EXPECT_EQ(requestsOf(CONTROL_EQ, before).size(), 0u);
    ASSERT_EQ(w->CommandList.size(), 1u);
    EXPECT_EQ(w->CommandList.front().flWait, 0);
    EXPECT_FALSE(w->CommandWaitTmr.isEnabled());
    EXPECT_EQ(w->cycle->PendingOp, 0);

    // The server comes back without the blocks of before.
    QString error;
    session.holdBlock(1, 1, 1, 0);
    ASSERT_TRUE(session.comeBack(&error)) << qPrintable(error);
    const std::size_t back = sim.requests().size();
    frm.Session->ReconnectToServer();
    ASSERT_TRUE(pump([&] { return !requestsOf(2, back).empty(); }));
    ASSERT_TRUE(pump([&] { return state.flRegistered.load() && modem->Block.SessionID == 0; }));
    const std::size_t again = sim.requests().size();
    w->Save_Btn->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(UNBLOCK_EQ, again).empty(); }, 20000));
    const auto controls = requestsOf(CONTROL_EQ, again);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(sentLevel(controls[0]), -9.0f);
}

// A command that sets several parameters at once is refused in the window before anything is
// blocked, and the device's value comes back into the cell.
TEST_F(ControlE2E, ACommandOfSeveralParametersIsRefusedBeforeAnythingGoesOut)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    // The modem's description as the server might send it: the level's command sets the mode too.
    QFile file(QDir(frm.model.equipmentDir).filePath(QStringLiteral("T001.equipment")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray description = file.readAll();
    file.close();
    ASSERT_TRUE(description.contains("[C_11]"));
    description.replace("[C_11]", "[C_11]\nParam_1=2\nParam_2=3");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(description);
    file.close();
    const std::size_t before = sim.requests().size();

    w->Edit_Btn->click();
    type(txLevel, QStringLiteral("-3"));
    ASSERT_TRUE(pump([&] { return !MessageBoxSeam::shown().isEmpty(); }));
    ASSERT_TRUE(boxShown(QStringLiteral("Команда \"Установить уровень передачи\" устанавливает сразу несколько "
                                        "параметров:\rУровень передачи, Режим работы.")));
    EXPECT_TRUE(w->CommandList.empty());
    EXPECT_EQ(modem->PrmValues->at(1).changed, 0);
    EXPECT_FALSE(grid->model()->index(txLevel, 1).data().toString().startsWith(QStringLiteral("-3")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(requestsOf(BLOCK_EQ, before).empty());
}

// A group of the grid opens and closes by a double click, Enter and a press on its box, the rows
// coming with their values; the pointer over a row's name shows its hint at once.
TEST_F(ControlE2E, GroupsOpenAndCloseAndTheNameShowsItsHint)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const ObjectTypePtr modemType = frm.model.FindType(1);
    for (const ParameterPtr &p : *modemType->Params) {
        if (p->key == QStringLiteral("TxLevel"))
            p->displayName = QLatin1Char('+') + p->displayName;
        else if (p->key == QStringLiteral("Mode") || p->key == QStringLiteral("Temp"))
            p->displayName = QLatin1Char('-') + p->displayName;
    }
    TParamtr_Frm *w = openModem(frm);
    QAbstractItemModel *m = grid->model();
    ASSERT_GE(txLevel, 0);
    EXPECT_EQ(rowOf(QStringLiteral("Режим работы")), -1) << "a closed group hides its members";
    const int before = m->rowCount();

    const QRect name = grid->visualRect(m->index(txLevel, 0));
    ASSERT_TRUE(activate(w));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, name.center());
    ASSERT_EQ(m->rowCount(), before + 2);
    EXPECT_EQ(rowOf(QStringLiteral("Режим работы")), txLevel + 1);
    EXPECT_EQ(rowOf(QStringLiteral("Температура")), txLevel + 2);
    EXPECT_FALSE(m->index(txLevel + 2, 1).data().toString().isEmpty()) << "the members' values are shown";
    EXPECT_EQ(grid->currentIndex(), m->index(txLevel, 1));

    // Enter on the header closes it, a press on its box opens it again.
    ASSERT_EQ(QApplication::focusWidget(), grid);
    press(Qt::Key_Return);
    EXPECT_EQ(m->rowCount(), before);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(name.left() + 8, name.center().y()));
    EXPECT_EQ(m->rowCount(), before + 2);
    // A press elsewhere on the name only selects the row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(name.left() + 40, name.center().y()));
    EXPECT_EQ(m->rowCount(), before + 2);

    // The hint: the name without its markers, that it can be changed, and its limits.
    QMouseEvent move(QEvent::MouseMove, QPointF(name.left() + 20, name.center().y()),
                     grid->viewport()->mapToGlobal(QPointF(name.left() + 20, name.center().y())), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &move);
    EXPECT_EQ(grid->viewport()->toolTip(),
              QStringLiteral("Уровень передачи\nИзменяемый параметр\nMinimum = -40 дБм\nMaximum = 0 дБм"));
}

// The window's width follows its columns once: ten edits, the block's request and its answer never
// widen it, for the operator and the administrator alike, and the value column stays whole.
class ParamWidthE2E : public ControlE2E, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        if (QLatin1String(GetParam()) == QLatin1String("admin")) {
            userName = QStringLiteral("admin");
            password = QStringLiteral("demo-admin");
        }
        ControlE2E::SetUp();
    }
};

TEST_P(ParamWidthE2E, TenEditsLeaveTheWindowsWidthAsItWas)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TParamtr_Frm *w = openModem(frm);
    ASSERT_GE(txLevel, 0);
    ASSERT_TRUE(pump([&] { return w->isVisible(); }));
    QCoreApplication::processEvents();
    const int width = w->width();
    const QRect place = w->frameGeometry();
    w->Edit_Btn->click();
    ASSERT_TRUE(w->isEditing());
    QCoreApplication::processEvents();
    EXPECT_EQ(w->width(), width) << "entering edit mode";
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const QString value = QStringLiteral("-%1").arg(10 + i);
        type(txLevel, value);
        ASSERT_TRUE(pump([&] {
            return !w->CommandList.empty() && grid->model()->index(txLevel, 1).data().toString().startsWith(value);
        })) << grid->model()->index(txLevel, 1).data().toString().toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(w->width(), width);
    }
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == state.SessionID.load() && !w->BlockLbl->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w->width(), width);
    EXPECT_EQ(w->frameGeometry(), place);
    int columns = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        columns += grid->columnWidth(c);
    EXPECT_LE(columns, grid->viewport()->width())
        << grid->columnWidth(0) << "+" << grid->columnWidth(1) << "+" << grid->columnWidth(2) << " width " << width;
    state.flClosing = true;
}

INSTANTIATE_TEST_SUITE_P(Roles, ParamWidthE2E, ::testing::Values("operator", "admin"));

} // namespace
