/*
 * Wires the dispatcher's routes for the session, control and alarm event answers, and supplies
 * defaults for hooks that other subsystems have not replaced. install registers each code with a
 * handler, a minimum length and a name. The handlers read the dispatcher's shared state and mostly
 * forward to hooks, skipping any hook that is unset. A registration answer runs ReceiveRegUserMsg
 * and then, when a session and object types exist, GetAlarmTable. The default GetAlarmTable queues
 * its request onto the write and await lists only while registered and connected.
 */
#include "main/replies.h"

#include "main/register.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

namespace duve {

namespace {

// Minimum lengths of the answers these handlers read.
constexpr int kControlAnswerSize = 24; // result, station, object type, object number
// Worked: ADD_EVENT's record starts 4 bytes into the message, and its text is read from record
// offset 36 for 64 bytes, ending at message byte 4 + 36 + 64 = 104.
constexpr int kAddEventSize = 104;     // the whole alarm entry with its description
// DEL_EVENT's last field read sits at record offset 20, which is message bytes 24 to 27, hence 28.
constexpr int kDelEventSize = 28;      // up to the event number

} // namespace

SessionReplies::SessionReplies(ReplyDispatcher &dispatcher, QPointer<QObject> mainWindow)
    : m_dispatcher(dispatcher), m_mainWindow(std::move(mainWindow))
{
    // By default GetAlarmTable queues the request, and AddAlarm and DelAlarm only log the event;
    // any of them may be overwritten after construction.
    GetAlarmTable = [this] { defaultGetAlarmTable(); };
    // Logs the 32-bit fields at record offsets 12, 16, 20 and 28, followed by the 64-byte fixed
    // text at offset 36.
    AddAlarm = [this](const uint8_t *record, int32_t) {
        m_dispatcher.log().line(LOG_ALARM, QStringLiteral("Добавление события ЗС=%1 ТипОб=%2 НомерОб=%3 Событие=%4 ")
                                                   .arg(getI32(record + 12))
                                                   .arg(getI32(record + 16))
                                                   .arg(getI32(record + 20))
                                                   .arg(getI32(record + 28)) +
                                               getFixedField(record + 36, 64));
    };
    DelAlarm = [this](const uint8_t *record, int32_t) {
        QString text = QStringLiteral("Снятие события ЗС:%1 ТипОб:%2 НомерОб:%3 Критичность:%4")
                           .arg(getI32(record + 8))
                           .arg(getI32(record + 12))
                           .arg(getI32(record + 16))
                           .arg(getI32(record + 20));
        // A nonzero first field adds a note that the alarm was removed for lack of
        // acknowledgement.
        if (getI32(record) != 0)
            text += QStringLiteral(" тревога снята по непотверждению.");
        m_dispatcher.log().line(LOG_ALARM, text);
    };
}

void SessionReplies::install()
{
    using Route = ReplyDispatcher::Route;
    // Each Route gives the handler, the minimum message length, a flag and a name; routes 1 and 3
    // need only the header.
    m_dispatcher.setRoute(
        1, Route{[this](Reply &r) { connectTest(r); }, NetMessageHeader::kSize, false, QStringLiteral("CONNECT_TEST")});
    // The registration answer's fields past the head are the registration handler's to check:
    // a refused login must still reach it.
    m_dispatcher.setRoute(2, Route{[this](Reply &r) { userRegister(r); }, NetMessageHeader::kSize, true,
                                   QStringLiteral("USER_REGISTER")});
    // A close answer only clears flRegistered; the session id and the connection flag stay as they
    // are.
    m_dispatcher.setRoute(3, Route{[this](Reply &) { m_dispatcher.state().flRegistered = false; },
                                   NetMessageHeader::kSize, false, QStringLiteral("CONNECT_CLOSE")});
    m_dispatcher.setRoute(4, Route{[this](Reply &r) {
                                       if (ReceiveBlockEqMsg)
                                           ReceiveBlockEqMsg(r, r.pendingRecord());
                                   },
                                   kControlAnswerSize, true, QStringLiteral("BLOCK_EQ")});
    m_dispatcher.setRoute(5, Route{[this](Reply &r) {
                                       if (ReceiveUnBlockEqMsg)
                                           ReceiveUnBlockEqMsg(r, r.pendingRecord());
                                   },
                                   kControlAnswerSize, true, QStringLiteral("UNBLOCK_EQ")});
    // One handler serves codes 7, 54 and 55; only the route's name differs by code.
    for (int code : {7, 54, 55}) {
        m_dispatcher.setRoute(code, Route{[this](Reply &r) {
                                              if (ReceiveControlEqMsg)
                                                  ReceiveControlEqMsg(r);
                                          },
                                          kControlAnswerSize, true,
                                          code == 7    ? QStringLiteral("CONTROL_EQ")
                                          : code == 54 ? QStringLiteral("TBL_ROW_ADD")
                                                       : QStringLiteral("TBL_ROW_DEL")});
    }
    m_dispatcher.setRoute(17, Route{[this](Reply &r) {
                                        // Events before the alarm table would be lost in its merge.
                                        if (m_dispatcher.state().flAlarmTable.load() && AddAlarm)
                                            AddAlarm(r.data + 4, r.size - 4);
                                    },
                                    kAddEventSize, true, QStringLiteral("ADD_EVENT")});
    // Unlike additions, deletions are forwarded whether or not the alarm table has arrived.
    m_dispatcher.setRoute(18, Route{[this](Reply &r) {
                                        if (DelAlarm)
                                            DelAlarm(r.data + 4, r.size - 4);
                                    },
                                    kDelEventSize, true, QStringLiteral("DEL_EVENT")});
}

// Returns true when the post succeeds. On failure it logs the poster, the message name and the
// last error unless closing, then clears the error either way.
bool SessionReplies::post(const char *poster, const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam)
{
    if (PostMessage(target, msg, wParam, lParam))
        return true;
    if (!m_dispatcher.state().flClosing.load())
        m_dispatcher.log().line(LOG_ERROR, QString::fromLatin1(poster) + QStringLiteral(" >> PostMessage ") +
                                               windowMessageName(msg) + QStringLiteral(", LastError: ") +
                                               QString::number(GetLastError()));
    SetLastError(0);
    return false;
}

void SessionReplies::connectTest(Reply &reply)
{
    TransportState &state = m_dispatcher.state();
    const int result = reply.head.result;
    // An invalid session asks the main window to re-register and sets endTick; the check time and
    // the indicators are left untouched.
    if (result == INVALID_SESSION) {
        post("TMainFrm::ReadTimerTimer", m_mainWindow, WM_USER_REGISTERTN, 0, 0);
        reply.endTick = true;
        return;
    }
    // Any other answer, success or error, resets the check time; the indicator is reset only on
    // result 0.
    state.ServerCheckTime = 0;
    if (result == 0 && resetServerIndicator)
        resetServerIndicator();
    // Clears only bit 0 of StatusBlink.
    state.StatusBlink.fetch_and(~1);
    if (result != 0 || state.flClosing.load())
        return;
    const QString text = QStringLiteral("Проверка соединения с сервером выполнена успешно ");
    const QDateTime now = Clock::current()->now();
    m_dispatcher.log().line(LOG_ANSWER, text);
    // The caption reads day.month.year hour:minute:second, with every part but the year padded to
    // two digits, so day 5 shows as 05.
    if (addCheckRow)
        addCheckRow(QStringLiteral("%1.%2.%3 %4:%5:%6")
                        .arg(now.date().day(), 2, 10, QLatin1Char('0'))
                        .arg(now.date().month(), 2, 10, QLatin1Char('0'))
                        .arg(now.date().year())
                        .arg(now.time().hour(), 2, 10, QLatin1Char('0'))
                        .arg(now.time().minute(), 2, 10, QLatin1Char('0'))
                        .arg(now.time().second(), 2, 10, QLatin1Char('0')),
                    text);
}

void SessionReplies::userRegister(Reply &reply)
{
    reply.eraseMatch();
    reply.pending.reset();
    if (ReceiveRegUserMsg)
        ReceiveRegUserMsg(reply);
    if (showMsgName)
        showMsgName(QString());
    const TransportState &state = m_dispatcher.state();
    // Runs after the handler so the SessionID it stored is seen. A success with a nonzero session
    // and a non-empty type list then asks for the alarm table.
    if (state.SessionID.load() != 0 && objectTypeCount && objectTypeCount() > 0 && GetAlarmTable)
        GetAlarmTable();
}

void SessionReplies::defaultGetAlarmTable()
{
    TransportState &state = m_dispatcher.state();
    if (!state.flRegistered.load())
        return;
    // When the connection is down, an unset or failing reconnect drops the request.
    if (!state.flConnected.load() && (!reconnect || !reconnect()))
        return;
    // The session is read after any reconnect, so the request carries the current one.
    Control request = Control::make(kAlarmTableCode, state.nextRequestId(), state.SessionID.load());
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        state.ToWriteQueue.push_back(request);
        state.AwaitList.push_back(request);
    }
    m_dispatcher.log().line(LOG_COMMAND, msgText(MsgId::sGetAlrmTbl) +
                                             QStringLiteral(" [%1 : %2].").arg(request.id()).arg(request.code()));
}

} // namespace duve
