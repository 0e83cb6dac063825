#pragma once
// The main window's handlers of the answers that change a device: block (4), unblock (5), control
// (7) and table rows (54, 55). They keep the device's block holder in step with the server, tell
// the windows that show the device and write the answer line. A control answer reaches its window
// as WM_CNTRLEQ_RECEIVE (result, request number), so the window can tell it from a late answer.

#include "control/cycle.h"
#include "main/dispatch.h"
#include "model/objtypes.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <map>
#include <set>
#include <tuple>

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
};

class ControlReplies
{
public:
    ControlReplies(NetworkModel &model, TransportState &state, Log &log, QPointer<QObject> mainWindow);

    void ReceiveBlockEqMsg(const Reply &reply, const Control *pending);
    void ReceiveUnBlockEqMsg(const Reply &reply, const Control *pending);
    void ReceiveControlEqMsg(const Reply &reply);

    // The window that sent a control request gets its answer, whichever window showed the device last.
    void noteSender(int32_t requestId, QPointer<QObject> window);
    void forgetSender(int32_t requestId);

    // A block request of this session waits for its answer: no second one is sent meanwhile. Any
    // answer to it, a failed send or a new registration ends the wait.
    bool blockRequested(int station, int type, int number) const;
    void setBlockRequested(int station, int type, int number, bool requested);
    void clearBlockRequests() { m_blockRequests.clear(); }

    // The result word of the answer line.
    static QString resultWord(int result, bool control);

    ControlWindows windows;
    // What the program's parameter windows share.
    ControlShared shared;

private:
    EquipObjectPtr findDevice(int station, int type, int number, bool *typeFound) const;
    bool matchesPending(const char *handler, const Reply &reply, const Control *pending, int objectAt);
    bool post(const char *poster, const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam);
    QList<QPointer<QObject>> paramWindows(int station, int type, int number) const;
    void answerLine(const QString &requestName, const Reply &reply, bool control);

    NetworkModel &m_model;
    TransportState &m_state;
    Log &m_log;
    QPointer<QObject> m_mainWindow;
    std::map<int32_t, QPointer<QObject>> m_senders;
    std::set<std::tuple<int, int, int>> m_blockRequests;
};

} // namespace duve
