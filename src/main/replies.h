#pragma once
// The session, control and event answers of the reply dispatcher: keepalive (1), registration (2),
// logout (3), block and unblock (4, 5), control and table rows (7, 54, 55) and the server's alarm
// events (17, 18). What they call in other subsystems comes in through the hooks below; until a
// subsystem installs its own, the defaults do the least its callers rely on.

#include "main/dispatch.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace duve {

class SessionReplies
{
public:
    SessionReplies(ReplyDispatcher &dispatcher, QPointer<QObject> mainWindow);
    SessionReplies(const SessionReplies &) = delete;
    SessionReplies &operator=(const SessionReplies &) = delete;

    // Fills the dispatcher's routes of codes 1, 2, 3, 4, 5, 7, 17, 18, 54 and 55. This object must
    // outlive the dispatcher's use of them.
    void install();

    // TMainFrm::ReceiveRegUserMsg: the registration answer (the main window core installs it).
    std::function<void(const Reply &)> ReceiveRegUserMsg;
    // TMainFrm::GetAlarmTable: queues the alarm table request (default below).
    std::function<void()> GetAlarmTable;
    // TMainFrm::ReceiveBlockEqMsg, TMainFrm::ReceiveUnBlockEqMsg and TMainFrm::ReceiveControlEqMsg
    // (the control subsystem installs them). An answer that is not the one its request waits for
    // sets the reply's endTick, and the request stays pending.
    std::function<void(Reply &, const Control *pending)> ReceiveBlockEqMsg;
    std::function<void(Reply &, const Control *pending)> ReceiveUnBlockEqMsg;
    std::function<void(Reply &)> ReceiveControlEqMsg;
    // TMainFrm::AddAlarm and TMainFrm::DelAlarm, given the message from offset 4 on and the
    // number of bytes from there (the alarm subsystem installs them; the defaults log the event).
    std::function<void(const uint8_t *record, int32_t size)> AddAlarm;
    std::function<void(const uint8_t *record, int32_t size)> DelAlarm;
    // The number of types in ObjectTypeList.
    std::function<int()> objectTypeCount;
    // The reconnect before a request when the connection is down; false gives the request up.
    std::function<bool()> reconnect;

    // Main window and alarm window pieces.
    std::function<void()> resetServerIndicator;                                   // StatusServerPnl
    std::function<void(const QString &caption, const QString &text)> addCheckRow; // top of CheckList
    std::function<void(const QString &)> showMsgName;                             // MsgNamePnl

    // The default handlings, callable by the hooks that replace them.
    void defaultGetAlarmTable();

private:
    void connectTest(Reply &reply);
    void userRegister(Reply &reply);
    bool post(const char *poster, const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam);

    ReplyDispatcher &m_dispatcher;
    QPointer<QObject> m_mainWindow;
};

} // namespace duve
