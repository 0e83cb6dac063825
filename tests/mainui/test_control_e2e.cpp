// Changing a device's values through the real main window against the simulator: edit mode, values
// typed and picked, one block, a confirmed control request per value one answer at a time, and the
// release of the block; and what an error answer and a refused block leave.

#include "control/controlreq.h"
#include "control/ui/confirm_dlg.h"
#include "control/ui/param_frm.h"
#include "sim/sim_tmi.h"
#include "support/workstation.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstring>

using namespace duve;

namespace {

class ControlE2E : public test::WorkstationE2E
{
protected:
    void installServer() override
    {
        telemetry.load(network.typesWithObjects());
        telemetry.install();
    }

    // Opens the modem 1/1/1 in the shared parameter window and waits for its values.
    TParamtr_Frm *openModem(TMainFrm &frm)
    {
        modem = frm.model.FindType(1)->findObject(1, 1);
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(modem.get())));
        TParamtr_Frm *w = frm.Paramtr_Frm;
        grid = w->findChild<QTableView *>(QStringLiteral("Param_Grid"));
        txLevel = rowOf(QStringLiteral("Уровень передачи"));
        mode = rowOf(QStringLiteral("Режим работы"));
        EXPECT_TRUE(pump([&] { return !grid->model()->index(txLevel, 1).data().toString().isEmpty(); }));
        return w;
    }
    int rowOf(const QString &name) const
    {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == name)
                return r;
        return -1;
    }
    // Types a value into the row's cell and presses Enter.
    void type(int row, const QString &text)
    {
        grid->setCurrentIndex(grid->model()->index(row, 1));
        grid->edit(grid->currentIndex());
        auto *editor = grid->findChild<QLineEdit *>(QStringLiteral("Param_GridEditor"));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Opens the row's pick list with its drop-down button and clicks the name.
    void pick(TParamtr_Frm *w, int row, const QString &name)
    {
        grid->setCurrentIndex(grid->model()->index(row, 1));
        const QRect button = grid->visualRect(grid->model()->index(row, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, button.center());
        ASSERT_TRUE(w->EditList->isVisible());
        const QList<QListWidgetItem *> items = w->EditList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        const QRect at = w->EditList->visualItemRect(items[0]);
        QTest::mouseClick(w->EditList->viewport(), Qt::LeftButton, {}, at.center());
    }
    // Answers every confirmation dialog the window opens with the button given, noting its text.
    void answerConfirmations(TParamtr_Frm *w, bool yes)
    {
        auto *timer = new QTimer(w);
        QObject::connect(timer, &QTimer::timeout, w, [this, w, yes] {
            if (w->ConfirmDlg && w->ConfirmDlg->isVisible()) {
                confirmations << w->ConfirmDlg->Message_Lbl->text();
                (yes ? w->ConfirmDlg->Yes_Btn : w->ConfirmDlg->No_Btn)->click();
            }
        });
        timer->start(10);
    }
    std::vector<sim::ReceivedRequest> requestsOf(int32_t code, std::size_t from) const
    {
        std::vector<sim::ReceivedRequest> out;
        const auto all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == code)
                out.push_back(all[i]);
        return out;
    }

    sim::TelemetryScript telemetry{sim};
    EquipObjectPtr modem;
    QTableView *grid = nullptr;
    int txLevel = -1, mode = -1;
    QStringList confirmations;
};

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
    EXPECT_FALSE(w->BlockLbl->isVisible());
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

} // namespace
