// Operations on a whole device through the real main window against the simulator: the mode menu,
// the synchronisation button and the summary request of the telemetry time label, each one block,
// one control request and one unblock; and the device's web page from the connection tool.

#include "control/controlreq.h"
#include "control/ui/param_frm.h"
#include "platform/launch.h"
#include "sim/sim_tmi.h"
#include "support/workstation.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace duve;

namespace {

class ModeE2E : public test::WorkstationE2E
{
protected:
    void installServer() override
    {
        telemetry.load(network.typesWithObjects());
        telemetry.modeOf = [this](int32_t station, int32_t type, int32_t number) {
            return session.modeOf(station, type, number);
        };
        telemetry.install();
        LaunchSeam::setStarter([this](const LaunchRequest &r) {
            started.push_back(r);
            return true;
        });
        LaunchSeam::setFinder([this](const QString &name) { return programs.value(name); });
    }
    void TearDown() override
    {
        LaunchSeam::reset();
        WorkstationE2E::TearDown();
    }

    // Opens the amplifier 1/2/1 in the shared parameter window and waits for its values.
    TParamtr_Frm *openAmplifier(TMainFrm &frm)
    {
        amplifier = frm.model.FindType(2)->findObject(1, 1);
        // The tool bar shows once the operator's rights at the station are known.
        EXPECT_TRUE(pump([&] { return amplifier->sttnPT.lock() && amplifier->sttnPT.lock()->Access > 10; }));
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(amplifier.get())));
        TParamtr_Frm *w = frm.Paramtr_Frm;
        EXPECT_TRUE(pump([&] {
            return amplifier->PrmValues && !amplifier->PrmValues->empty() && amplifier->PrmValues->back().received;
        }));
        return w;
    }
    std::vector<sim::ReceivedRequest> since(std::size_t from) const
    {
        std::vector<sim::ReceivedRequest> out;
        const auto all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == BLOCK_EQ || all[i].code == UNBLOCK_EQ || all[i].code == CONTROL_EQ)
                out.push_back(all[i]);
        return out;
    }
    // Waits for one whole cycle from `from` on and returns its control request.
    sim::ReceivedRequest cycle(std::size_t from)
    {
        EXPECT_TRUE(pump([&] { return since(from).size() == 3 && amplifier->Block.SessionID == 0; }));
        const auto out = since(from);
        std::vector<int32_t> order;
        for (const auto &r : out)
            order.push_back(r.code);
        EXPECT_EQ(order, (std::vector<int32_t>{BLOCK_EQ, CONTROL_EQ, UNBLOCK_EQ}));
        return out.size() == 3 ? out[1] : sim::ReceivedRequest{};
    }
    // Every byte of a control request on the amplifier: the command at 24, the value at 28 and the
    // table at 60.
    static QByteArray controlBytes(const sim::ReceivedRequest &r, int32_t session, int32_t command, int32_t value,
                                   int32_t table)
    {
        QByteArray b(108, '\0');
        auto *p = reinterpret_cast<uint8_t *>(b.data());
        putI32(p, CONTROL_EQ);
        putI32(p + 4, r.id);
        putI32(p + 8, session);
        putI32(p + 12, 1);
        putI32(p + 16, 2);
        putI32(p + 20, 1);
        putI32(p + 24, command);
        putI32(p + 28, value);
        putI32(p + 60, table);
        return b;
    }
    void clickTimeLabel(TParamtr_Frm *w)
    {
        QTest::mouseClick(w->TmiTime_Lbl, Qt::LeftButton, {}, w->TmiTime_Lbl->rect().center());
    }

    sim::TelemetryScript telemetry{sim};
    EquipObjectPtr amplifier;
    std::vector<LaunchRequest> started;
    QHash<QString, QString> programs;
};

TEST_F(ModeE2E, AChosenModeGoesOutUnderItsOwnBlockAndComesBackFromTheDevice)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openAmplifier(frm);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(amplifier->Mode, 1);
    EXPECT_EQ(w->Work_Btn->text(), QStringLiteral("Рабочий"));
    EXPECT_TRUE(w->Work_Menu->isChecked());

    if (!qEnvironmentVariableIsEmpty("DUVE_SHOT_DIR")) {
        // The window with its mode menu open, as the operator sees it.
        w->resize(450, 450);
        pump([] { return false; }, 200);
        const QPoint at = w->Work_Btn->mapTo(w, QPoint(0, w->Work_Btn->height()));
        w->Work_PpMenu->popup(w->mapToGlobal(at));
        pump([] { return false; }, 200);
        QPixmap shot = w->grab();
        QPainter painter(&shot);
        painter.drawPixmap(at, w->Work_PpMenu->grab());
        painter.end();
        shot.save(qEnvironmentVariable("DUVE_SHOT_DIR") + QStringLiteral("/param_mode_menu.png"));
        w->Work_PpMenu->hide();
    }

    // Choosing the device's own mode sends nothing.
    std::size_t before = sim.requests().size();
    w->Work_Menu->trigger();
    pump([] { return false; }, 100);
    EXPECT_TRUE(since(before).empty());

    // Another mode shows on the button at once and goes out as block, control, unblock.
    w->Standby_Menu->trigger();
    EXPECT_EQ(w->Work_Btn->text(), QStringLiteral("Технологический"));
    const sim::ReceivedRequest control = cycle(before);
    EXPECT_EQ(control.record.toHex(), controlBytes(control, state.SessionID.load(), 4, 2, 0).toHex());
    EXPECT_EQ(session.modeOf(1, 2, 1), 2);

    // The release asks for the device's state, which reports the new mode.
    ASSERT_TRUE(pump([&] { return amplifier->Mode == 2 && w->Work_Btn->text() == QStringLiteral("Технологический"); }));
    EXPECT_TRUE(w->Standby_Menu->isChecked());
    EXPECT_FALSE(w->Work_Menu->isChecked());
    EXPECT_TRUE(pump([&] { return !w->BlockLbl->isVisible(); }));
    EXPECT_EQ(w->cycle->PendingOp, 0);
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty()) << qPrintable(MessageBoxSeam::shown().front().text);
}

// The face of the mode button never sends: it opens the menu, after a change of mode as after a
// move to another device; a mode chosen for one device is not sent to the next one, and the grant
// that comes for the device the window left is released at once.
TEST_F(ModeE2E, TheButtonsFaceOpensTheMenuAndAChosenModeStaysWithItsDevice)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openAmplifier(frm);
    ASSERT_NE(w, nullptr);
    QList<QMenu *> opened;
    w->popupMenu = [&opened](QMenu *menu, const QPoint &) { opened << menu; };

    std::size_t before = sim.requests().size();
    w->Standby_Menu->trigger();
    cycle(before);
    ASSERT_TRUE(pump([&] { return amplifier->Mode == 2 && w->Work_Btn->text() == QStringLiteral("Технологический"); }));

    // After the change the face shows the new mode, and pressing it only opens the menu.
    before = sim.requests().size();
    w->Work_Btn->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], w->Work_PpMenu);
    pump([] { return false; }, 300);
    EXPECT_TRUE(since(before).empty());
    EXPECT_EQ(session.modeOf(1, 2, 1), 2);

    // A choice whose block answer is late; the operator picks the other amplifier meanwhile.
    session.holdAnswers(BLOCK_EQ, true);
    w->Work_Menu->trigger();
    ASSERT_TRUE(pump([&] { return session.heldAnswerCount() == 1; }));
    const EquipObjectPtr other = frm.model.FindType(2)->findObject(3, 1);
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(other.get())));
    ASSERT_EQ(w->shownObject(), other);
    EXPECT_FALSE(w->BlockLbl->isVisible());
    EXPECT_EQ(w->cycle->PendingOp, 0);
    EXPECT_NE(w->Work_Btn->text(), QStringLiteral("Заблокирован"));

    session.holdAnswers(BLOCK_EQ, false);
    ASSERT_EQ(session.sendHeldAnswers(), 1);
    ASSERT_TRUE(pump([&] {
        return amplifier->Block.SessionID == 0 && session.blockHolder(1, 2, 1) == 0 && since(before).size() == 2;
    }));
    pump([] { return false; }, 300);
    std::vector<int32_t> order;
    for (const auto &r : since(before))
        order.push_back(r.code);
    EXPECT_EQ(order, (std::vector<int32_t>{BLOCK_EQ, UNBLOCK_EQ})) << "the grant released, no mode sent";
    EXPECT_EQ(session.modeOf(1, 2, 1), 2);

    // On the other amplifier the face opens the menu and sends nothing.
    before = sim.requests().size();
    w->Work_Btn->click();
    EXPECT_EQ(opened.size(), 2);
    pump([] { return false; }, 300);
    EXPECT_TRUE(since(before).empty());
    EXPECT_EQ(session.modeOf(3, 2, 1), 1);
    EXPECT_EQ(w->cycle->chosenMode, -1);
}

TEST_F(ModeE2E, SynchronisationAndSummaryRequestsEachRunOneCycle)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openAmplifier(frm);
    ASSERT_NE(w, nullptr);

    std::size_t before = sim.requests().size();
    w->SaveInBase_Btn->click();
    const sim::ReceivedRequest sync = cycle(before);
    EXPECT_EQ(sync.record.toHex(), controlBytes(sync, state.SessionID.load(), 6, 0, 1).toHex());

    // Each Yes to the question asks for the next command of the type's list, round again after the last.
    QList<int32_t> commands;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(pump([&] { return w->cycle->PendingOp == 0 && !w->BlockLbl->isVisible(); }));
        before = sim.requests().size();
        MessageBoxSeam::setNextAnswer(IDYES);
        clickTimeLabel(w);
        const sim::ReceivedRequest summary = cycle(before);
        commands << getI32(reinterpret_cast<const uint8_t *>(summary.record.constData()) + 24);
        EXPECT_EQ(summary.record.toHex(), controlBytes(summary, state.SessionID.load(), commands.back(), 0, 0).toHex());
    }
    EXPECT_EQ(commands, (QList<int32_t>{5, 7, 9, 5}));
    ASSERT_FALSE(MessageBoxSeam::shown().isEmpty());
    EXPECT_EQ(MessageBoxSeam::shown().back().text,
              QStringLiteral("Запросить полную диагностическую информацию по данному оборудованию?"));

    // No asks for the ordinary state instead.
    before = sim.requests().size();
    MessageBoxSeam::setNextAnswer(IDNO);
    clickTimeLabel(w);
    ASSERT_TRUE(sim.waitForCode(100, 5000, before));
    pump([] { return false; }, 100);
    EXPECT_TRUE(since(before).empty());
}

TEST_F(ModeE2E, TheConnectionToolOpensTheDevicesPageAtItsAddress)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openAmplifier(frm);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Explorer_Btn->isVisible());
    ASSERT_TRUE(pump([&] { return w->Explorer_Btn->isEnabled(); }));

    // No browser of its own: the operator's No starts nothing, Yes hands the page to the desktop.
    MessageBoxSeam::setNextAnswer(IDNO);
    w->Explorer_Btn->click();
    EXPECT_TRUE(started.empty());
    MessageBoxSeam::setNextAnswer(IDYES);
    w->Explorer_Btn->click();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].url, QUrl(QStringLiteral("http://10.0.1.1/")));

    programs[QStringLiteral("chromium")] = QStringLiteral("/usr/bin/chromium");
    w->Explorer_Btn->click();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].program, QStringLiteral("/usr/bin/chromium"));
    EXPECT_EQ(started[1].arguments.last(), QStringLiteral("--app=http://10.0.1.1/"));
    EXPECT_TRUE(w->Explorer_Btn->isEnabled());
}

} // namespace
