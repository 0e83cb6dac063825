#pragma once
// The session: the registration answer, the re-registration after an invalid session and the
// request for the operator's rights. The windows it updates are reached through the hooks, which
// the main window fills; every hook may be unset.

#include "main/dispatch.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>

namespace duve {

class Log;
struct TransportState;
struct QueueLink;

constexpr int INVALID_NAME_PASSWORD = -101;
constexpr int INVALID_SESSION = -103;

// The registration answer's data after the head.
struct RegistrationAnswer
{
    int32_t result = 0;
    int32_t session = 0;
    int32_t role = 0;
    int32_t id = 0;
    // Reads the answer; the fields past the head are 0 when the message is shorter.
    static RegistrationAnswer read(const uint8_t *data, int32_t size);
};

// The application and main window title after a registration.
QString sessionTitle(const QString &serverAddress, const QString &user, int32_t role);
// The box text of the third rejected login.
QString thirdRejectionText();

struct RegistrationHooks
{
    // Login window.
    std::function<bool()> loginExists;
    std::function<bool()> loginVisible;
    std::function<void()> loginRejected; // ProgressBar hidden and reset, ApplyBtn "Применить", focus PswdEdt
    std::function<void()> loginAccepted; // PrmLoadCmBx disabled; shown on its progress panel while loading
    std::function<void()> showLoginProgress;   // shown on its progress panel, in front
    std::function<void()> hideLogin;           // hidden, its ProgressBar hidden and reset
    std::function<void()> dataReceived;        // TIdentifyFrm::DataReceived
    std::function<void()> setupOdbcDataSource; // TIdentifyFrm::SetupOdbcDataSource
    std::function<int()> attemptCount;
    std::function<void(int)> setAttemptCount;
    std::function<int()> loginTag;
    std::function<void(int)> setLoginTag;
    std::function<void(int)> setLoadingMode;
    std::function<QString()> profileName; // PrmLoadCmBx text
    std::function<bool()> saveIni;        // SaveIni

    // Main window.
    std::function<QString()> serverAddress;
    std::function<void(int32_t role, const QString &title)> applyRole; // admin controls and title
    std::function<void()> clearArchiveLists;                           // the alarm window's archive lists
    std::function<bool()> alarmDataEmpty;
    std::function<bool()> alarmWindowExists;
    std::function<void()> refreshAlarmWindow; // TAlarmFrm::QueryBtnClick
    std::function<void()> clearAlarmData;
    std::function<void(const QString &text, const QString &hint)> showDataLabel; // DataLbl
    std::function<void(int64_t serverTime)> setCurrentDate;
    std::function<void(const QString &user, const QString &password)> setDatabaseLogin;
    std::function<void()> freeBlockedDevices;
    std::function<void()> hideServerDisconnect; // hidden, destroyed and forgotten
    std::function<void(const QString &caption, const QString &text)> addLoginRow;
    std::function<void()> restartLoadingWindows; // ToolBar_Diag hidden, bound parameter windows destroyed
    std::function<bool()> typeLoaderExists;
    std::function<bool()> startTypeLoader; // false when it cannot be created
    std::function<bool()> loadTimerRunning;
    std::function<void()> postPropLoadEnd;     // WM_PROPLOAD_END (0, 0) to the main window
    std::function<void()> startFinalPhase;     // LoadTimer's Tag -1 and on
    std::function<void()> stopClientThreadRun; // the client thread's run flag cleared
    std::function<void()> terminateApplication;
    std::function<void(int length)> showQueueLength; // ToWritePnl
    // The session's server time as text (MakeTimeText); false when it cannot be rendered.
    std::function<bool(int64_t serverTime, QString &text)> makeTimeText;
};

class UserRegistration
{
public:
    UserRegistration(TransportState &state, Log &log, QPointer<QObject> mainWindow);

    RegistrationHooks hooks;
    // TMainFrm::ReconnectToServer for the rights request.
    std::function<bool()> reconnect;
    // The client socket is active and connected and a client thread exists.
    std::function<bool()> connected;
    // A client thread exists and has not ended.
    std::function<bool()> clientThreadRunning;

    // Start-up state the answer continues or restarts; they point at the shell's once it exists.
    std::atomic<int32_t> *LoadState = &m_loadState;
    std::atomic<int32_t> *LoadWaitCount = &m_loadWaitCount;
    std::atomic<bool> *flSoundAlarm = &m_soundAlarm;
    QDateTime RegisterTime;

    // TMainFrm::ReceiveRegUserMsg.
    void ReceiveRegUserMsg(const Reply &reply);
    // TMainFrm::InvalidUserName, the handler of WM_USER_REGISTERTN.
    void InvalidUserName();
    // TMainFrm::GetUserGrantTable.
    void GetUserGrantTable();

    // Installs the answer handler into the session replies.
    template <class Replies> void install(Replies &replies)
    {
        replies.ReceiveRegUserMsg = [this](const Reply &r) { ReceiveRegUserMsg(r); };
    }

private:
    void accepted(const RegistrationAnswer &answer, QString &line);
    void rejected(QString &line);
    void saveLogin();
    bool closing() const;

    TransportState &m_state;
    Log &m_log;
    QPointer<QObject> m_mainWindow;
    std::atomic<int32_t> m_loadState{0};
    std::atomic<int32_t> m_loadWaitCount{0};
    std::atomic<bool> m_soundAlarm{false};
};

} // namespace duve
