/*
 * Handles the server's answer to a user registration and the requests a session needs around it.
 * ReceiveRegUserMsg decodes the answer and branches. A success goes to accepted, which marks the
 * connection registered, applies the role, saves the login, and then continues, restarts or skips
 * the start-up loading according to LoadState. A wrong name or password goes to rejected, which
 * either closes the application once the attempt limit is reached or posts the failure to the main
 * window. InvalidUserName and GetUserGrantTable push requests onto the shared write and await
 * lists under csToWrite. Windows are reached only through the hooks, and each hook is checked
 * before it is called.
 */
#include "main/register.h"

#include "main/settings.h"
#include "model/rights.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/servr.h"
#include "transport/state.h"

#include <chrono>
#include <thread>

namespace duve {

namespace {
// The installation's designation at the head of the window title.
const QString kDesignation = QStringLiteral("АРМ оператора DUvE");
// Compared with the login window's attempt count, which this code reads but never raises; a
// rejection at 3 or more ends the application.
constexpr int kRejectedLoginLimit = 3;
// The pause taken after stopping the client thread on both paths that end the application.
constexpr int kStopWaitMs = 300;
} // namespace

// Reads a field only when the message reaches that field's end. For example, size 12 fills id
// (bytes 4 to 7) and result (bytes 8 to 11) and leaves session and role at 0. A null data gives an
// all-zero answer, which reads as result 0 with no session.
RegistrationAnswer RegistrationAnswer::read(const uint8_t *data, int32_t size)
{
    RegistrationAnswer a;
    if (!data)
        return a;
    if (size >= 8)
        a.id = getI32(data + 4);
    if (size >= 12)
        a.result = getI32(data + 8);
    if (size >= 16)
        a.session = getI32(data + 12);
    if (size >= 20)
        a.role = getI32(data + 16);
    return a;
}

// Joins the designation, server address, user and the role's text into one bracketed title;
// callers pass an empty address when the serverAddress hook is unset.
QString sessionTitle(const QString &serverAddress, const QString &user, int32_t role)
{
    return kDesignation + QStringLiteral(" [Клиент системы ОРБИЛОН: ") + serverAddress +
           QStringLiteral(" Пользователь: ") + user + QStringLiteral(" Статус: ") + roleText(role) + QLatin1Char(']');
}

QString thirdRejectionText()
{
    return QStringLiteral("Пользователь трижды ввел некорректные параметры регистрации.\r") +
           QStringLiteral("Приложение будет закрыто.");
}

UserRegistration::UserRegistration(TransportState &state, Log &log, QPointer<QObject> mainWindow)
    : m_state(state), m_log(log), m_mainWindow(std::move(mainWindow))
{}

// Read before each log write, so nothing is logged once shutdown has begun.
bool UserRegistration::closing() const
{
    return m_state.flClosing.load();
}

// Every answer is traced to the report first. The log line and the login row are written at the
// end, for success and rejection alike, unless the application is closing.
void UserRegistration::ReceiveRegUserMsg(const Reply &reply)
{
    m_log.PutMsgInReport(1 << LOG_ERROR, QStringLiteral("TMainFrm::ReceiveRegUserMsg GO INTO..."));
    try {
        const RegistrationAnswer answer = RegistrationAnswer::read(reply.data, reply.size);
        QString line = msgText(MsgId::sAnswer) + QStringLiteral("Регистрация пользователя ");
        if (answer.result == 0) {
            // Stored before the zero-session check, so a success without a session still
            // overwrites any previous SessionID, and its return below also skips the packet log
            // line and the login row.
            m_state.SessionID = answer.session;
            if (!closing()) {
                const QString text =
                    QStringLiteral("Регистрация пользователя - успешно. Сессия = %1").arg(answer.session);
                m_log.line(-1, text);
            }
            line += QStringLiteral("УСПЕШНО");
            // No session was opened: the workstation stays unregistered.
            if (answer.session == 0)
                return;
            // accepted replaces line's text; the return code and id are appended to it below.
            accepted(answer, line);
        } else if (answer.result == INVALID_NAME_PASSWORD) {
            line += QStringLiteral("Ошибка имени или пароля");
            rejected(line);
        } else {
            // Any other result code changes no state and is only logged.
            line += QStringLiteral("неизвестный код возврата");
        }
        line += msgText(MsgId::sRetCode) + QString::number(answer.result) + QStringLiteral(" ИД:") +
                QString::number(answer.id);
        if (!closing()) {
            m_log.line(LOG_PACKET, line);
            if (hooks.addLoginRow)
                hooks.addLoginRow(loginRowCaption(Clock::current()->now()), line);
        }
    } catch (const std::exception &e) {
        // A failure here ends in a top-most information box that is shown even while closing; only
        // the log line depends on closing().
        const QString what = QString::fromUtf8(e.what());
        MsgRequest box;
        box.text = QStringLiteral("Ошибка регистрации пользователя: ") + what;
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Information;
        box.topMost = true;
        MessageBoxSeam::show(box);
        if (!closing())
            m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveRegUserMsg Error: ") + what);
    }
}

// Any failure, whether thrown by the registry or from a key that is not writable, becomes one log
// line. An unset profileName hook writes an empty profile name.
void UserRegistration::saveLogin()
{
    try {
        const QString profile = hooks.profileName ? hooks.profileName() : QString();
        RegistryIniFile root(kRegistryMaker);
        if (!root.writable())
            throw std::runtime_error("registry key not writable");
        // CurrentProject is written and synced at the root before the profile's own key is opened.
        root.writeString(QString(), QStringLiteral("CurrentProject"), profile);
        root.sync();
        // The profile key path is kRegistryMaker, a backslash and the profile name.
        RegistryIniFile key(kRegistryMaker + QLatin1Char('\\') + profile);
        if (!key.writable())
            throw std::runtime_error("profile key not writable");
        // The name and the address only: the password is typed at every login.
        key.writeString(QStringLiteral("Data"), QStringLiteral("User"), m_state.userName());
        key.writeString(QStringLiteral("Data"), QStringLiteral("ServerIP"),
                        hooks.serverAddress ? hooks.serverAddress() : QString());
        key.sync();
    } catch (...) {
        m_log.line(LOG_PACKET, QStringLiteral("Ошибка сохранения имени пользователя."));
    }
}

// Runs only for result 0 with a nonzero session. The order matters because later steps read flags
// set here: flRegistered is held false around the alarm refresh, and LoadState may be reset to 7
// before the switch reads it.
void UserRegistration::accepted(const RegistrationAnswer &answer, QString &line)
{
    const QString user = m_state.userName();
    // Set first, so GetUserGrantTable on the reconnect path finds the connection up without
    // reconnecting when no connected hook is installed.
    m_state.flConnected = true;
    RegisterTime = Clock::current()->now();
    *flSoundAlarm = false;
    if (hooks.hideServerDisconnect)
        hooks.hideServerDisconnect();

    // The login is saved only when the saveIni hook exists and returns true.
    if (hooks.saveIni && hooks.saveIni())
        saveLogin();

    m_state.UserRole = answer.role;
    if (hooks.applyRole)
        hooks.applyRole(answer.role,
                        sessionTitle(hooks.serverAddress ? hooks.serverAddress() : QString(), user, answer.role));

    // A failure while clearing the archive lists is swallowed, so the registration goes on.
    try {
        if (hooks.clearArchiveLists)
            hooks.clearArchiveLists();
    } catch (...) {
    }

    m_state.flRegistered = false;
    if (hooks.alarmDataEmpty && !hooks.alarmDataEmpty() && hooks.alarmWindowExists && hooks.alarmWindowExists()) {
        // Unregistered, the refresh clears the view without asking for the table.
        if (hooks.refreshAlarmWindow)
            hooks.refreshAlarmWindow();
        if (hooks.clearAlarmData)
            hooks.clearAlarmData();
    }
    // Restored after the refresh so that the alarm table request made after this answer, which
    // returns early while unregistered, goes out.
    m_state.flRegistered = true;

    QString time;
    // An unset or failing makeTimeText shows the date-error text instead of the server time.
    if (!hooks.makeTimeText || !hooks.makeTimeText(answer.session, time))
        time = msgText(MsgId::sDateErr);
    if (hooks.showDataLabel)
        hooks.showDataLabel(time + QLatin1Char(' '), msgText(MsgId::sTmiTime));
    if (hooks.setCurrentDate)
        hooks.setCurrentDate(answer.session);

    if (hooks.setDatabaseLogin)
        hooks.setDatabaseLogin(user, m_state.password());

    if (hooks.freeBlockedDevices)
        hooks.freeBlockedDevices();

    // The tag and loading restart run only while the login window exists.
    if (hooks.loginExists && hooks.loginExists()) {
        if (hooks.loginAccepted)
            hooks.loginAccepted();
        if (hooks.setAttemptCount)
            hooks.setAttemptCount(0);
        if (hooks.setupOdbcDataSource)
            hooks.setupOdbcDataSource();
        // Worked case: LoadState 15 with tag 0 forces tag 1, then the block below clears the tag
        // and sets LoadState to 7, so the switch takes the 7 branch. LoadState 0 or 31 leaves a
        // zero tag alone, and the loading goes on from where it stands.
        const int state = *LoadState;
        int tag = hooks.loginTag ? hooks.loginTag() : 0;
        if (state > 0 && state < 31 && tag == 0) {
            tag = 1;
            if (hooks.setLoginTag)
                hooks.setLoginTag(1);
        }
        if (tag > 0) {
            // A new login after the start-up, or one in the middle of it: the loading starts again.
            if (hooks.setLoginTag)
                hooks.setLoginTag(0);
            if (hooks.setLoadingMode)
                hooks.setLoadingMode(1);
            // With flLoaded false, the code below enters the loading switch rather than the
            // reconnect branch.
            m_state.flLoaded = false;
            *LoadState = 7;
            *LoadWaitCount = 0;
            if (hooks.restartLoadingWindows)
                hooks.restartLoadingWindows();
        }
    }

    if (!m_state.flLoaded) {
        if (hooks.dataReceived)
            hooks.dataReceived();
        // States other than 0, 1, 3, 7, 15 and 31 do nothing here, not even show the progress.
        switch (*LoadState) {
        case 0:
        case 1:
        case 3:
            // An unset startTypeLoader hook counts as success; only an explicit false ends the
            // application.
            if (!(hooks.typeLoaderExists && hooks.typeLoaderExists())) {
                if (hooks.startTypeLoader && !hooks.startTypeLoader()) {
                    MsgRequest box;
                    box.text = QStringLiteral("Ошибка создания потока загрузки описаний типов.") +
                               QStringLiteral("\r") + QStringLiteral("Приложение будет закрыто.");
                    box.caption = msgText(MsgId::sAtten);
                    box.icon = MsgIcon::Warning;
                    box.topMost = true;
                    MessageBoxSeam::show(box);
                    // flClosing is set before the client thread is stopped, so later writes
                    // guarded by closing() are suppressed. The return leaves line as the caller
                    // built it.
                    m_state.flClosing = true;
                    m_state.flLoaded = false;
                    if (hooks.stopClientThreadRun)
                        hooks.stopClientThreadRun();
                    std::this_thread::sleep_for(std::chrono::milliseconds(kStopWaitMs));
                    if (hooks.terminateApplication)
                        hooks.terminateApplication();
                    return;
                }
            }
            if (hooks.showLoginProgress)
                hooks.showLoginProgress();
            break;
        case 7:
        case 15:
            // A running load timer is left to drive the loading. Otherwise the wait count restarts
            // and the end of property loading is posted.
            if (!(hooks.loadTimerRunning && hooks.loadTimerRunning())) {
                *LoadWaitCount = 0;
                if (hooks.postPropLoadEnd)
                    hooks.postPropLoadEnd();
            }
            if (hooks.showLoginProgress)
                hooks.showLoginProgress();
            break;
        case 31:
            *LoadWaitCount = 0;
            if (hooks.startFinalPhase)
                hooks.startFinalPhase();
            if (hooks.showLoginProgress)
                hooks.showLoginProgress();
            break;
        default:
            break;
        }
    } else {
        // Registered again after a reconnect: the rights and the alarm table are asked for anew.
        if (hooks.hideLogin)
            hooks.hideLogin();
        // Asks for the rights again under the new session. The refresh that follows runs with
        // flRegistered true.
        GetUserGrantTable();
        if (hooks.refreshAlarmWindow)
            hooks.refreshAlarmWindow();
    }
    // Replaces the caller's text with one naming the user; the caller still appends the return
    // code and id.
    line = QStringLiteral("Регистрация пользователя '") + user + QStringLiteral("' УСПЕШНО выполнена. ");
}

// line already carries the error text; the caller appends the return code and id after this
// returns.
void UserRegistration::rejected(QString &line)
{
    Q_UNUSED(line);
    // Without a login window the limit is not checked, and the failure is posted at once.
    if (hooks.loginExists && hooks.loginExists()) {
        if (hooks.loginVisible && hooks.loginVisible() && hooks.loginRejected)
            hooks.loginRejected();
        // Example: an attempt count of 3 closes the application; a count of 2 falls through to the
        // post below.
        if (hooks.attemptCount && hooks.attemptCount() >= kRejectedLoginLimit) {
            const QString text = thirdRejectionText();
            m_log.PutMsgInReport(1 << LOG_ERROR, text);
            if (hooks.stopClientThreadRun)
                hooks.stopClientThreadRun();
            std::this_thread::sleep_for(std::chrono::milliseconds(kStopWaitMs));
            MsgRequest box;
            box.text = text;
            box.caption = msgText(MsgId::sAtten);
            box.icon = MsgIcon::Warning;
            box.topMost = true;
            MessageBoxSeam::show(box);
            if (hooks.terminateApplication)
                hooks.terminateApplication();
            return;
        }
    }
    // The main window gets the rejection as WM_CNTRLEQ_RECEIVE with lParam INVALID_NAME_PASSWORD.
    // A failed post is logged with its error code, which is then cleared.
    if (!PostMessage(m_mainWindow, WM_CNTRLEQ_RECEIVE, 0, INVALID_NAME_PASSWORD)) {
        const int error = GetLastError();
        SetLastError(0);
        const QString text =
            QStringLiteral("TMainFrm::ReceiveRegUserMsg >> PostMessage WM_CNTRLEQ_RECEIVE INVALID_NAME_PASSWORD, "
                           "LastError: ") +
            QString::number(error);
        m_log.line(LOG_ERROR, text);
    }
}

// Queues a registration request built from the stored name and password; the header names it as
// the handler of WM_USER_REGISTERTN, which connectTest posts on an invalid session.
void UserRegistration::InvalidUserName()
{
    try {
        const QString user = m_state.userName();
        m_state.RequestCounter = 0;
        m_state.RequestCounter = 1;
        // The name as typed: only the first registration of a connection lower-cases it.
        const Control request = makeRegistration(user, m_state.password(), 1, false);
        // Nothing is queued without a running client thread.
        if (!(clientThreadRunning && clientThreadRunning()))
            return; // the next reconnect registers anew
        {
            // Both lists are filled under csToWrite, so the request is written and awaited
            // together.
            std::lock_guard<std::mutex> guard(m_state.csToWrite);
            m_state.ToWriteQueue.push_back(request);
            m_state.AwaitList.push_back(request);
        }
        if (!closing())
            m_log.line(LOG_COMMAND, msgText(MsgId::sPrmCntrl) + msgText(MsgId::sRegUser) + QStringLiteral(" [") + user +
                                        QLatin1Char(']'));
    } catch (...) {
        m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::InvalidUserName Error..."));
    }
}

// Sends request code 13 with the next request id and the current session, carrying the user name
// as a 16-wide parameter text.
void UserRegistration::GetUserGrantTable()
{
    m_log.PutMsgInReport(1 << LOG_ERROR, QStringLiteral("TMainFrm::GetUserGrantTable GO INTO..."));
    const QString user = m_state.userName();
    Control request = Control::make(13, m_state.nextRequestId(), m_state.SessionID);
    request.setText(Control::kParams, 16, user);
    // The connected hook takes precedence; without it, the flConnected flag decides.
    const bool up = connected ? connected() : m_state.flConnected.load();
    if (!up) {
        if (!reconnect || !reconnect())
            return;
        // The reconnect may have changed SessionID, so the request takes it again.
        request.setSessionId(m_state.SessionID);
    }
    int length = 0;
    {
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        m_state.ToWriteQueue.push_back(request);
        m_state.AwaitList.push_back(request);
        // Read inside the lock, so the number shown matches the queue just after this push.
        length = int(m_state.ToWriteQueue.size());
    }
    if (hooks.showQueueLength)
        hooks.showQueueLength(length);
    if (!closing())
        m_log.line(LOG_COMMAND, msgText(MsgId::sPrmCntrl) + QStringLiteral("USER_GRANT_TABLE") +
                                    msgText(MsgId::sUsers) + QStringLiteral(" [") + user + QLatin1Char(']'));
    m_log.PutMsgInReport(1 << LOG_ERROR, QStringLiteral("TMainFrm::GetUserGrantTable GO OUT..."));
}

} // namespace duve
