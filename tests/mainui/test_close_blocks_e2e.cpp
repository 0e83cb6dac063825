// Closing the workstation with device blocks in hand, through the real main window against the
// simulator: the blocks this session was granted go back in the client thread's last write, right
// before the one logout; nothing goes out at the close for a block still asked for or a release of
// unknown outcome; without a connection no window asks about its device, and one line says why.

#include "alarms/ui/alarm.h"
#include "control/controlreplies.h"
#include "main/main_frm.h"
#include "model/nettree.h"
#include "model/ui/tree.h"
#include "platform/clock.h"
#include "support/controlstation.h"
#include "transport/log.h"

#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <sys/socket.h>
#include <thread>

using namespace duve;

namespace {

class CloseBlocksE2E : public test::ControlE2E
{
protected:
    // The close as the running program has it: inside the message loop, which the confirmed close
    // ends, closing the parameter windows on its way.
    static void closeInLoop(TMainFrm &frm, const std::function<void()> &close)
    {
        MessageBoxSeam::setNextAnswer(IDYES);
        QTimer::singleShot(0, &frm, close);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(15000);
        EXPECT_EQ(QApplication::exec(), 0);
        guard.stop();
    }
    // Shows the device in the shared window by a click on its tree node, and waits for its values.
    TParamtr_Frm *openByClick(TMainFrm &frm, const EquipObjectPtr &device)
    {
        QTreeView *view = frm.TreeFrm->NetworkTree;
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        const QModelIndex node = tree.indexOf(tree.nodeOf(device.get()));
        view->scrollTo(node);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(node).center());
        TParamtr_Frm *w = frm.Paramtr_Frm;
        EXPECT_TRUE(w && w->shownObject() == device);
        if (!w)
            return nullptr;
        grid = w->findChild<QTableView *>(QStringLiteral("Param_Grid"));
        EXPECT_TRUE(pump([&] { return !grid->model()->index(txLevel, 1).data().toString().isEmpty(); }));
        // The state asked for on opening has come.
        EXPECT_TRUE(pump([&] { return !w->ProgressTmr.isEnabled(); }));
        return w;
    }
    // Pins the window to its device, as the operator does with the title's pin.
    static void pin(TParamtr_Frm *w)
    {
        QTest::mouseClick(w->SetWindowImg, Qt::LeftButton);
        ASSERT_TRUE(w->flBound);
    }
    // Edit mode, one typed value; the block request is out.
    void editValue(TParamtr_Frm *w, const QString &value)
    {
        QTest::mouseClick(w->Edit_Btn, Qt::LeftButton);
        ASSERT_TRUE(w->isEditing());
        type(txLevel, value);
        ASSERT_TRUE(pump([&] { return w->CommandList.size() == 1; }));
    }
    // The block, release, control and logout requests from `from` on, as (code, device number).
    std::vector<std::pair<int32_t, int32_t>> sent(std::size_t from) const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        const auto all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i) {
            const int32_t code = all[i].code;
            if (code != BLOCK_EQ && code != UNBLOCK_EQ && code != CONTROL_EQ && code != 3)
                continue;
            const auto *p = reinterpret_cast<const uint8_t *>(all[i].record.constData());
            out.emplace_back(code, code == BLOCK_EQ || code == UNBLOCK_EQ ? getI32(p + 44 + 8) : 0);
        }
        return out;
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const MsgRequest &b : MessageBoxSeam::shown())
            out << b.text;
        return out;
    }
    // The server stops taking its input while a large upload is being written: the client thread
    // sits in that write until the server reads again or the stream's time-out ends it.
    void stallTheServer(TMainFrm &frm, TransportState &state)
    {
        sim.pauseReading(true);
        const int small = 4096;
        ::setsockopt(frm.clientSocket.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        {
            std::lock_guard<std::mutex> g(state.csToWriteBulk);
            state.ToWriteBulkQueue.push_back(FROM_NET::fromBytes(QByteArray(2 << 20, '\0')));
        }
        state.requestQueued();
        ASSERT_TRUE(pump([&] {
            std::lock_guard<std::mutex> g(state.csToWriteBulk);
            return state.ToWriteBulkQueue.empty();
        }));
    }
    static bool queued(TransportState &state, int32_t code)
    {
        std::lock_guard<std::mutex> g(state.csToWrite);
        return std::any_of(state.ToWriteQueue.begin(), state.ToWriteQueue.end(),
                           [code](const Control &r) { return r.code() == code; });
    }
    void releaseWaitingAtTheClose(const std::function<void(TParamtr_Frm *)> &release);
    static QStringList listLines(TMainFrm &frm)
    {
        QStringList out;
        LOG_DATA line;
        while (frm.log().takeListLine(line))
            out << line.text;
        return out;
    }
};

using Sent = std::vector<std::pair<int32_t, int32_t>>;

// A typed value in a pinned window and one in the shared window, each under its granted block, and
// the workstation closed either way the operator closes it: both releases and then the one logout,
// in one write; the windows that close behind it send nothing more and ask nothing; the server has
// let go of both devices, and the farewell notice of an unorderly end is not due.
TEST_F(CloseBlocksE2E, GrantedBlocksAreReleasedRightBeforeTheLogout)
{
    struct Way
    {
        const char *name;
        std::function<void(TMainFrm &)> close;
    };
    const Way ways[] = {
        {"the window's close", [](TMainFrm &frm) { frm.close(); }},
        {"Выйти", [](TMainFrm &frm) { frm.Menu_Quit->trigger(); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        MessageBoxSeam::reset();
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        const EquipObjectPtr first = frm.model.FindType(1)->findObject(1, 1);
        const EquipObjectPtr second = frm.model.FindType(1)->findObject(1, 2);
        TParamtr_Frm *pinned = openModem(frm);
        editValue(pinned, QStringLiteral("-21"));
        ASSERT_TRUE(pump([&] { return first->Block.SessionID == state.SessionID.load(); }));
        pin(pinned);
        TParamtr_Frm *shared = openByClick(frm, second);
        ASSERT_NE(shared, pinned);
        editValue(shared, QStringLiteral("-22"));
        ASSERT_TRUE(pump([&] { return second->Block.SessionID == state.SessionID.load(); }));
        ASSERT_EQ(session.blockHolder(1, 1, 1), state.SessionID.load());
        ASSERT_EQ(session.blockHolder(1, 1, 2), state.SessionID.load());
        const std::size_t before = sim.requests().size();
        MessageBoxSeam::reset();

        closeInLoop(frm, [&] { way.close(frm); });
        ASSERT_TRUE(sim.waitForCode(3, 10000, before));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        EXPECT_EQ(sent(before), (Sent{{UNBLOCK_EQ, 1}, {UNBLOCK_EQ, 2}, {3, 0}}));
        const auto all = sim.requests();
        for (std::size_t i = before; i < all.size(); ++i)
            if (all[i].code == UNBLOCK_EQ)
                EXPECT_EQ(all[i].session, state.SessionID.load());
        EXPECT_EQ(boxTexts(), QStringList{kAppClose});
        EXPECT_EQ(state.AppTag.load(), 1);
        // The windows went with the program, their edits undone, without a release of their own.
        EXPECT_FALSE(frm.Paramtr_Frm);
        EXPECT_TRUE(frm.TreeFrm->ParamtrFrmList.empty());
        EXPECT_EQ(first->Block.SessionID, 0);
        EXPECT_EQ(second->Block.SessionID, 0);
        EXPECT_EQ(session.blockHolder(1, 1, 1), 0);
        EXPECT_EQ(session.blockHolder(1, 1, 2), 0);
    }
}

// A block request whose answer has not come (its grant ends with the session) and a release whose
// answer never came (the device is not known to be held, and no new block is asked for only to
// release it): the close writes the logout alone, and no window asks anything.
TEST_F(CloseBlocksE2E, ABlockStillAskedForAndAReleaseOfUnknownOutcomeSendNothingAtTheClose)
{
    ScopedManualClock clock;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const EquipObjectPtr first = frm.model.FindType(1)->findObject(1, 1);
    const EquipObjectPtr second = frm.model.FindType(1)->findObject(1, 2);

    // The second modem: its release is never answered, and the wait for it ends.
    openModem(frm);
    TParamtr_Frm *unknown = openByClick(frm, second);
    editValue(unknown, QStringLiteral("-23"));
    ASSERT_TRUE(pump([&] { return second->Block.SessionID == state.SessionID.load(); }));
    session.setSilent(UNBLOCK_EQ, true);
    QTest::mouseClick(unknown->Undo_Btn, Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return unknown->cycle->releasing(); }));
    clock.clock().advanceSeconds(180);
    ASSERT_TRUE(pump([&] { return !unknown->cycle->releasing(); }));
    ASSERT_TRUE(frm.controlReplies->reclaimDue(1, 1, 2));
    ASSERT_EQ(session.blockHolder(1, 1, 2), state.SessionID.load());
    pin(unknown);

    // The first modem, in the shared window: its block request is never answered.
    session.setSilent(BLOCK_EQ, true);
    TParamtr_Frm *asking = openByClick(frm, first);
    const std::size_t asked = sim.requests().size();
    editValue(asking, QStringLiteral("-24"));
    ASSERT_TRUE(pump([&] { return sent(asked) == Sent{{BLOCK_EQ, 1}}; }));
    ASSERT_TRUE(asking->cycle->blockRequested());
    const std::size_t before = sim.requests().size();
    MessageBoxSeam::reset();

    closeInLoop(frm, [&] { frm.close(); });
    ASSERT_TRUE(sim.waitForCode(3, 10000, before));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_EQ(sent(before), (Sent{{3, 0}}));
    EXPECT_EQ(boxTexts(), QStringList{kAppClose});
    EXPECT_EQ(state.AppTag.load(), 1);
    EXPECT_FALSE(frm.Paramtr_Frm);
    EXPECT_TRUE(frm.TreeFrm->ParamtrFrmList.empty());
    // The server ended the session with its logout, and the block it still kept with it.
    EXPECT_EQ(session.blockHolder(1, 1, 2), 0);
}

// The connection is gone at the close before the main window heard of it: the release has nothing
// to go out on; no window asks about its device, and one line names the devices the server frees
// with the session.
TEST_F(CloseBlocksE2E, WithoutAConnectionTheCloseAsksNothingAndLogsOneLine)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.AlarmFrm->MsgListTmr->stop();
    TParamtr_Frm *w = openModem(frm);
    editAndBlock(state, w, QStringLiteral("-25"));
    const std::size_t before = sim.requests().size();
    listLines(frm);
    MessageBoxSeam::reset();

    closeInLoop(frm, [&] {
        ASSERT_TRUE(session.dropConnection());
        // The client thread has seen the end; its message to the main window waits behind the close.
        for (int i = 0; i < 1000 && state.flRegistered.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(state.flRegistered.load());
        frm.close();
    });

    EXPECT_EQ(sent(before), Sent{});
    EXPECT_EQ(boxTexts(), QStringList{kAppClose});
    EXPECT_EQ(state.AppTag.load(), 0); // no logout went out: the farewell box is due
    EXPECT_TRUE(frm.farewellDue());
    const QStringList lines = listLines(frm);
    const QStringList released = lines.filter(kReleasesNotSent);
    ASSERT_EQ(released.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(released[0].contains(modem->Name + QStringLiteral(" #1"))) << qPrintable(released[0]);
    EXPECT_TRUE(lines.filter(QStringLiteral("заблокированным")).isEmpty()) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_FALSE(frm.Paramtr_Frm);
    EXPECT_EQ(modem->Block.SessionID, 0);
}

// The operator gives the block back while the client thread is still busy with an upload the
// server is slow to take, and the close comes before that release was written: the release goes
// out in the logout's write, right before it, once.
void CloseBlocksE2E::releaseWaitingAtTheClose(const std::function<void(TParamtr_Frm *)> &release)
{
    TransportState state;
    state.streamTimeoutMs = 15000;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TParamtr_Frm *w = openModem(frm);
    editAndBlock(state, w, QStringLiteral("-26"));
    ASSERT_EQ(session.blockHolder(1, 1, 1), state.SessionID.load());
    const std::size_t before = sim.requests().size();
    stallTheServer(frm, state);

    release(w);
    ASSERT_TRUE(queued(state, UNBLOCK_EQ));
    MessageBoxSeam::reset();
    // The server reads again once the close has queued its logout.
    std::thread reader([&] {
        for (int i = 0; i < 2000 && !queued(state, 3); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sim.pauseReading(false);
    });
    closeInLoop(frm, [&] { frm.close(); });
    reader.join();
    ASSERT_TRUE(sim.waitForCode(3, 10000, before));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_EQ(sent(before), (Sent{{UNBLOCK_EQ, 1}, {3, 0}}));
    EXPECT_EQ(boxTexts(), QStringList{kAppClose});
    EXPECT_EQ(state.AppTag.load(), 1);
    EXPECT_FALSE(frm.farewellDue());
    EXPECT_EQ(session.blockHolder(1, 1, 1), 0);
}

TEST_F(CloseBlocksE2E, AReleaseOfUndoStillWaitingToBeWrittenGoesOutBeforeTheLogout)
{
    releaseWaitingAtTheClose([](TParamtr_Frm *w) { QTest::mouseClick(w->Undo_Btn, Qt::LeftButton); });
}

TEST_F(CloseBlocksE2E, AReleaseOfTheWindowsCloseStillWaitingToBeWrittenGoesOutBeforeTheLogout)
{
    releaseWaitingAtTheClose([](TParamtr_Frm *w) { w->close(); });
}

// The server takes nothing more at the close: the logout's write, with the release of the block
// the operator holds, ends in the stream's time-out, and so does the one written last. The log
// names the device whose release did not go out and says that the logout did not, and the farewell
// box tells the operator the program ends without it.
TEST_F(CloseBlocksE2E, ALogoutWriteTheServerDoesNotTakeIsLoggedWithItsReleases)
{
    TransportState state;
    state.streamTimeoutMs = 300;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.AlarmFrm->MsgListTmr->stop();
    TParamtr_Frm *w = openModem(frm);
    editAndBlock(state, w, QStringLiteral("-27"));
    const std::size_t before = sim.requests().size();
    stallTheServer(frm, state);
    listLines(frm);
    MessageBoxSeam::reset();

    closeInLoop(frm, [&] { frm.close(); });
    sim.pauseReading(false);

    EXPECT_EQ(boxTexts(), QStringList{kAppClose});
    EXPECT_EQ(state.AppTag.load(), 0);
    EXPECT_TRUE(frm.farewellDue());
    const QStringList lines = listLines(frm);
    const QStringList released = lines.filter(kReleasesNotSent);
    ASSERT_EQ(released.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(released[0].contains(modem->Name + QStringLiteral(" #1"))) << qPrintable(released[0]);
    EXPECT_EQ(lines.filter(kLogoutNotSent).size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_FALSE(frm.Paramtr_Frm);
    EXPECT_EQ(modem->Block.SessionID, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto &[code, number] : sent(before))
        EXPECT_NE(code, UNBLOCK_EQ) << "a release the server may not have taken is not written again";
}

} // namespace
