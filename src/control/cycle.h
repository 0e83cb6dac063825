#pragma once
// The control command cycle of one parameter window: the list of edited values, the device's
// control block taken for them, one control request per value sent after the operator confirms it,
// each after the previous answer, and the block released when none is left. The window shows what
// the cycle tells it through ControlView.

#include "control/editvalue.h"
#include "model/objtypes.h"
#include "model/typecontrols.h"
#include "transport/queue.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace duve {

class ControlReplies;
class Log;

struct TransportState;

// State shared by every parameter window of the program.
struct ControlShared
{
    bool flSaveDialog = false;     // a window's question or confirmation is open
    bool rangeWarningOpen = false; // an out-of-range warning is open
};

// What the cycle needs of its window.
class ControlView
{
public:
    virtual ~ControlView() = default;
    virtual QPointer<QObject> window() = 0;
    virtual void showBlockLabel(const QString &text) = 0; // BlockLbl shown, ProgressTmr on
    virtual void hideBlockLabel() = 0;                    // BlockLbl hidden, ProgressTmr off, ProgressBar 0
    virtual void resetProgress() = 0;                     // ProgressBar 0
    virtual void setCommandWait(bool on) = 0;             // CommandWaitTmr (180 s): a control answer's wait
    virtual void setBlockWait(bool on) = 0;               // BlockWaitTmr (180 s): the block answer's wait
    virtual void showStatus(const QString &line) = 0;     // MsgNamePnl of the main window
    virtual void showWait(const Control &request, const QString &text, int progress) = 0; // wait window
    virtual bool confirm(const QString &text) = 0;                                        // ConfirmDlg: true for "Да"
    virtual void beep() = 0;
    virtual void commandListChanged() = 0;        // ListViewCommand and the buttons
    virtual void showValues() = 0;                // ShowParametr(0)
    virtual void showBlocked() = 0;               // Work_Btn shows Blocked_Menu
    virtual void blockReleased() = 0;             // the device's mode shown, its state asked for
    virtual void record(const QString &text) = 0; // the device recording, when it is on
    virtual void summaryRequested() = 0;          // a summary command went out: its telemetry is awaited
};

// One entry of CommandList. It names its value slot by the parameter's key, so an entry never
// refers to a slot that a type re-read has freed.
struct CommandEntry
{
    QString key;
    uint8_t flWait = 0;    // its control request is out
    bool timedOut = false; // no answer came in time: sending again needs the operator's word
    int32_t requestId = 0; // the request last sent for it
    QString caption;       // "Параметр"
    QString newText;       // "Новое значение"
    QString oldText;       // "Старое значение"
    // The value that request carried: the answer makes it the device's value, and a value edited
    // again since then waits for a request of its own.
    std::optional<PrmBuffer> sent;
};

class ControlCycle
{
public:
    // list: the window's CommandList, which the cycle fills and sends.
    ControlCycle(TransportState &state, Log &log, ControlShared &shared, ControlReplies &replies, ControlView &view,
                 std::vector<CommandEntry> &list);
    ~ControlCycle();
    ControlCycle(const ControlCycle &) = delete;
    ControlCycle &operator=(const ControlCycle &) = delete;

    QueueLink link; // reconnect and queue panel of the main window
    // The control sections of a type's parameters; none without it.
    std::function<std::shared_ptr<const TypeControls>(const ObjectType &type)> typeControls;
    QChar separator = QLatin1Char('.'); // the decimal separator shown

    // A window that shows another device leaves the one it showed: its pending operation ends, a
    // block request still out is given up (a late grant is released), a block that only that
    // operation held is released, and a block whose release got no answer is asked for and released
    // at once.
    void setObject(const EquipObjectPtr &object);
    // The same for a window put away while it still shows its device.
    void leave();
    EquipObjectPtr object() const { return m_object.lock(); }
    // No edit waits in the window, and the device's block is held only until the release the
    // program sent for a grant no operation waited for is answered: nothing of the operator's holds
    // the device, whichever window shows it now and however it came to show it.
    bool heldOnlyForRelease() const;

    // The operation whose answer the cycle waits for.
    static constexpr int OP_NONE = 0;
    static constexpr int OP_APPLY = 10;
    static constexpr int OP_SEND = 20;
    static constexpr int OP_MODE = 30;
    static constexpr int OP_SYNC = 40;
    static constexpr int OP_SUMMARY = 50;
    int PendingOp = OP_NONE;
    std::vector<CommandEntry> &CommandList;

    // This session holds the device's block, and no release of it is on its way.
    bool holdsBlock() const;
    // A block request of this session for the device waits for its answer.
    bool blockRequested() const;
    // An UNBLOCK_EQ of this session for the device waits for its answer.
    bool releasing() const;
    // The entry of that parameter has its control request out.
    bool awaitsAnswer(const QString &key) const;
    // A control request of this window waits for its answer.
    bool awaitsControlAnswer() const;

    // The slot of the parameter with that key in the device's value list.
    PrmValue *findSlot(const QString &key) const;

    // The end of EditListClick: the converted value goes into CommandList; the first entry asks
    // for the block, the last one gone releases it.
    void commit(const QString &key, const EditResult &result);
    // False when a release of the block was due and could not be sent.
    bool Undo_BtnClick();
    // Leaving edit mode after the list was emptied: a block this session still holds is released.
    bool releaseOnLeave();

    void Save_BtnClick();
    // fromClick: the operator pressed Apply_Btn on the slot with that key (the cycle repeats it
    // with the key it remembered).
    void Apply_BtnClick(bool fromClick, const QString &key = QString());
    void WmBlockReceive(qintptr wParam, qintptr lParam);
    void WmConrolEqReceive(qintptr wParam, qintptr lParam);
    void CommandWaitTmrTimer();
    // No block answer within 180 s: the request is given up, so the operator can ask again.
    void BlockWaitTmrTimer();
    // No answer to the release of this window's device in time: the window stops waiting for it.
    void releaseTimedOut();
    // The connection is lost: nothing this window sent will be answered.
    void connectionLost();

    // Display name without group markers, with the enclosing group's name in front.
    QString captionOf(const TParameter &param) const;

    // The control section of the parameter's command, none when it has none.
    std::optional<ParamControl> controlOf(const TParameter &param) const;
    // Why the parameter's command cannot go out as one request, empty when it can. A command that
    // sets several parameters would carry only the last value at the one value offset, so it is
    // refused until the devices' layout of several values is known.
    QString refusalOf(const TParameter &param) const;

    // Operations on the whole device, each under its own block (cycle_ops.cpp).
    // The mode the operator chose last (0, 1 or 2); -1 before the first choice.
    int chosenMode = -1;
    // The summary command sent last; 0 before the first.
    int32_t summaryTag = 0;
    // False, after telling the operator, when the user may not change equipment at the station.
    bool mayChange();
    // One step of the mode change, the synchronisation and the summary request: block, the
    // control request once the block is granted, unblock once it has been answered.
    void Work_BtnClick();
    void SaveInBase_BtnClick();
    void SendSummaryControl(int step);
    // The summary command after `last` in the type's list (the first one after the last, or when
    // last is 0); last itself when it is not in the list.
    static int32_t nextSummaryCommand(const IntegerList &list, int32_t last);

private:
    enum class SendOutcome {
        Sent,
        Refused, // the operator has been told why
        NotSent, // no connection: notSent() tells the operator
    };
    // Every request of the window goes out here. A control, or a block asked for one, is refused
    // while a release of the device waits for its answer.
    SendOutcome send(Control &request, const QString &statusLine, const QString &waitText, int progress,
                     bool needsSession = false);
    // Asks for the block of a device whose release ended without an answer and gives the request up
    // at once: its grant is released by the answer handler, so the device ends free either way.
    bool reclaimForRelease();
    bool sendBlockRequest(int32_t code);
    // statusLine builds the line from the request, whose number is known only when it is made.
    bool sendBlockRequest(int32_t code, const std::function<QString(const Control &)> &statusLine,
                          const QString &waitText, int progress);
    // The block and unblock steps of the whole-device operations.
    void deviceStep(int op);
    void leaveDevice(const EquipObjectPtr &o);
    // The block request still out is given up: its grant will be released at once.
    void abandonBlock();
    // The status lines of the edits' block and release.
    QString editBlockLine(const Control &request) const;
    QString editReleaseLine(const Control &request) const;
    void notSent(int32_t code);
    Control newControl(const EquipObject &device, const TParameter &param);
    QString controlLine(const Control &request, const QString &middle) const;
    // False when the value was edited again after its request went out: the entry stays.
    bool valueAnswered(CommandEntry &entry);
    void refuse(const QString &text);
    void revert(PrmValue &slot);

    TransportState &m_state;
    Log &m_log;
    ControlShared &m_shared;
    ControlReplies &m_replies;
    ControlView &m_view;
    std::weak_ptr<EquipObject> m_object;
    QString m_applyKey;
    int32_t m_deviceControlId = 0; // the control request of Apply, the mode, synchronisation or summary out
};

} // namespace duve
