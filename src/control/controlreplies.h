#pragma once
// The main window's handlers of the answers that change a device: block (4), unblock (5), control
// (7) and table rows (54, 55). They keep the device's block holder in step with the server, tell
// the windows that show the device and write the answer line. A control answer reaches its window
// as WM_CNTRLEQ_RECEIVE (result, request number), so the window can tell it from a late answer.

#include "control/cycle.h"
#include "control/seamtimer.h"
#include "main/dispatch.h"
#include "model/objtypes.h"
#include "transport/queue.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace duve {

class Log;
struct TransportState;

// The windows the handlers tell; the control and mimic subsystems install them.
struct ControlWindows
{
    // The parameter windows that show the device: Paramtr_Frm first when it shows it, then the bound
    // windows in list order.
    std::function<QList<QPointer<QObject>>(int station, int type, int number)> paramWindows;
    // SttnBuilderFrm while it can update its state, else null.
    std::function<QPointer<QObject>()> builderWindow;
    // MsgNamePnl of the main window: the release of a block nobody wants any more.
    std::function<void(const QString &text)> showStatus;
    // WaitingFrm is hidden: its request will get no answer on a lost connection.
    std::function<void()> hideWaiting;
};

class ControlReplies
{
public:
    ControlReplies(NetworkModel &model, TransportState &state, Log &log, QPointer<QObject> mainWindow);

    // An answer that names another device than its request leaves the request pending (the
    // reply's endTick) for the right answer; the request's wait still ends it when none comes.
    void ReceiveBlockEqMsg(Reply &reply, const Control *pending);
    void ReceiveUnBlockEqMsg(Reply &reply, const Control *pending);
    void ReceiveControlEqMsg(Reply &reply);

    // The window that sent a control request gets its answer, whichever window showed the device last.
    void noteSender(int32_t requestId, QPointer<QObject> window);
    void forgetSender(int32_t requestId);

    // The block requests of this session, per device. One request is live: its answer runs the
    // operation that asked for it. A request the window gave up on (it left the device, undid its
    // edits, or waited in vain) is abandoned: a grant for it is released at once and acted on by
    // nobody. While a live request waits no second one is sent.
    bool blockRequested(int station, int type, int number) const;
    void blockSent(int station, int type, int number, int32_t requestId);
    // The live request was answered (the answer handler says so; tests stand in for it).
    void blockAnswered(int station, int type, int number);
    // The live request is given up; false when none was waiting.
    bool abandonBlockRequest(int station, int type, int number);
    // An UNBLOCK_EQ of this session for the device waits for its answer: no second one is sent.
    // It waits as long as a block request does; then the operator is told that its outcome is
    // unknown. From then on the device is not known to be held: the next control asks for the
    // block again, and the answer to the old release, should it still come, frees the device only
    // while no block has been asked for since.
    bool releaseRequested(int station, int type, int number) const;
    // A release of this session for the device ended without an answer, nothing has told since
    // whether the server still keeps the device for this session, and no request of this session
    // for the device is awaited: the window that lets the device go asks for the block, and the
    // grant is released at once. A block request already given up does the same when its grant
    // comes, so none is asked for beside it while its answer is still awaited; once its wait is
    // over it stops nobody (its grant, should it still come, is released all the same).
    bool reclaimDue(int station, int type, int number) const;
    void releaseSent(int station, int type, int number, int32_t requestId);
    // The release out for the device is that of a grant no window waited for any more.
    bool releasingUnwanted(int station, int type, int number) const;
    static constexpr int kAnswerWaitMs = 180000;
    // Looks at the deadlines of the releases and of the given-up block requests on the clock seam
    // while any waits.
    SeamTimer ReleaseWaitTmr{1000};
    void ReleaseWaitTmrTimer();
    // Nothing of the old session is awaited any more (a new registration).
    void clearBlockRequests() { m_blocks.clear(); }

    // The connection is lost: the server drops the session with its blocks, and no answer to a
    // request of the old session will come. Every device this session held or asked for is freed,
    // every window with a pending operation or control request stops waiting, and the operator is
    // told which devices' requests have an unknown outcome.
    void connectionLost();

    // A confirmed close: the releases of the blocks this session was granted and still holds, for
    // the client thread to write with the logout, after the releases still waiting in the send
    // queue, which are taken out of it. None for a block request still out (its grant ends with the
    // session) nor for a release already written or of unknown outcome. The holders are cleared at
    // once, as a sent release clears them, so no window releases a device again.
    struct CloseReleases
    {
        std::vector<Control> requests;
        QStringList devices; // "name #number (ЗС station)", in the requests' order
    };
    CloseReleases closeReleases();

    // The control cycles of the open parameter windows.
    void attach(ControlCycle *cycle);
    void detach(ControlCycle *cycle);

    // The result word of the answer line.
    static QString resultWord(int result, bool control);

    ControlWindows windows;
    // What the program's parameter windows share.
    ControlShared shared;
    // The reconnect and the queue panel for the releases sent here.
    QueueLink link;

private:
    EquipObjectPtr findDevice(int station, int type, int number, bool *typeFound) const;
    bool matchesPending(const char *handler, const Reply &reply, const Control *pending, int objectAt);
    bool post(const char *poster, const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam);
    // The device's station diagram and the editor show its changed block.
    void redrawDiagrams(const char *poster, const EquipObject &device);
    QList<QPointer<QObject>> paramWindows(int station, int type, int number) const;
    void answerLine(const QString &requestName, const Reply &reply, bool control);
    // A grant that no operation waits for any more: released at once, once.
    void releaseUnwanted(EquipObject &device, int32_t grantId);

    using DeviceKey = std::tuple<int, int, int>;
    struct DeviceBlocks
    {
        int32_t liveId = 0;  // BLOCK_EQ whose answer the windows act on
        int64_t liveDue = 0; // when the wait for its answer ends (clock ticks)
        // Given up: a grant is released. The value is when the wait for its answer ends, 0 once
        // that wait is over and has been reported.
        std::map<int32_t, int64_t> abandoned;
        std::set<int32_t> absorbed;      // an earlier grant served it: its answer changes nothing
        int32_t releaseId = 0;           // UNBLOCK_EQ out
        int64_t releaseDue = 0;          // when the wait for its answer ends (clock ticks)
        bool releaseUnwanted = false;    // the release out is that of a grant nobody waited for
        std::set<int32_t> lateReleases;  // waited for in vain: a late answer still tells the outcome
        std::set<int32_t> staleReleases; // waited for in vain, and a block asked for since: answers change nothing
        bool releaseUnknown = false;
        bool empty() const
        {
            return !liveId && abandoned.empty() && absorbed.empty() && !releaseId && lateReleases.empty() &&
                   staleReleases.empty() && !releaseUnknown;
        }
    };
    void tidy(const DeviceKey &key);

    NetworkModel &m_model;
    TransportState &m_state;
    Log &m_log;
    QPointer<QObject> m_mainWindow;
    std::map<int32_t, QPointer<QObject>> m_senders;
    std::map<DeviceKey, DeviceBlocks> m_blocks;
    std::vector<ControlCycle *> m_cycles;
};

} // namespace duve
