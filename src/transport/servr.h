#pragma once
// Losing and regaining the server connection: the socket's connect, disconnect and error events,
// the main window's handling of WM_SOCK_ERROR and the reconnect that request builders call when
// they find the connection down. The echo and the connect block for seconds, so they run on a
// thread of their own while the main thread keeps serving its windows.

#include "platform/sockstream.h"
#include "transport/state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace duve {

class Log;
class TClientTCPThread;

// The texts of the socket's error event kinds (0 general ... 5 accept, anything else undefined).
QString socketErrorEventText(int kind);
// The status texts of the reconnect's own echo.
QString serverPingStatusText(int status);
// "Тест соединения (ping): статус <status> - " + the status text.
QString serverPingLine(int status);

// True on the application's GUI thread (also true when there is no application).
bool onGuiThread();
// Runs work on a thread of its own and returns when it has ended. On the GUI thread the wait is a
// local event loop, so windows keep painting and timers keep running; elsewhere work is just called.
void runOffGuiThread(const std::function<void()> &work);

// What the connection handling needs of the main window and its neighbours. Every hook may be unset.
struct ServerLinkHooks
{
    std::function<QString()> serverIp;
    std::function<int()> serverPort;
    std::function<int()> tmiTimeout;
    // The login window exists and its Tag is set: a re-login of the running program is under way.
    std::function<bool()> loginTagSet;
    // The login window goes back to its login panel (the box is shown here).
    std::function<void()> resetLoginWindow;
    std::function<void(const QString &)> showMsgName; // MsgNamePnl
    std::function<void()> resetServerIndicator;       // StatusServerPnl takes StatusPnl's colour
    std::function<void(const QString &caption, const QString &text)> addLoginRow; // top of LoginList
    std::function<void()> forgetPropLoadThread;                                   // PropLoadThread := null
    std::function<void()> stopLoadTimer;                                          // LoadTimer: Tag 0 and disabled
    std::function<void()> stopNameThread;                                         // GetNameThread's stop flag
    std::function<bool()> suspendNameThread; // false: the thread could not be suspended
    std::function<void()> resumeNameThread;
    std::function<void()> enableEquipPoll;              // EquipCheckTmr on, Request_On checked
    std::function<void()> showServerDisconnect;         // created when missing, shown
    std::function<void()> showServerDisconnectIfHidden; // only when it exists and is hidden
    // The client thread's owner (the main window). Unset: this object keeps the thread itself.
    std::function<void(std::unique_ptr<TClientTCPThread>)> setClientThread;
    std::function<void()> stopClientThread; // run flag cleared, waited for, forgotten
    std::function<bool()> hasClientThread;
};

class ServerLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEchoTimeoutMs = 5000;
    static constexpr int kConnectTimeoutMs = 6000;
    static constexpr int kReopenWaitMs = 1000;

    ServerLink(TransportState &state, Log &log, ClientSocket &socket, QPointer<QObject> mainWindow,
               QObject *parent = nullptr);
    ~ServerLink() override;

    ServerLinkHooks hooks;

    // -1 while the login window's test runs, 0 no echo, 1 echo answered.
    std::atomic<int32_t> PingState{0};

    // TMainFrm::ReconnectToServer: true when the socket is active afterwards. From a worker thread
    // it only asks the main thread to reconnect and returns false.
    bool ReconnectToServer();
    bool reconnecting() const { return m_reconnecting; }

    // PingServer: count echoes of the server address; blocks, so callers keep it off the GUI thread.
    void PingServer(int count);

    // TMainFrm::ClientSocketConnect: the registration is queued and a new client thread started.
    bool ClientSocketConnect();
    // TMainFrm::ClientSocketDisconnect.
    void ClientSocketDisconnect();
    // TMainFrm::ClientSocketError: logs the kind's text and clears the error code.
    void ClientSocketError(int kind, int &errorCode);
    // TMainFrm::ReceiveSocketError, the handler of WM_SOCK_ERROR.
    void ReceiveSocketError(qintptr wParam, qintptr lParam);

    // Opens the socket on a thread of its own and calls done on this object's thread. The caller
    // runs the connect event on success. A newer openAsync or cancelOpen() discards the result.
    void openAsync(const QString &host, quint16 port, std::function<void(bool ok, const QString &error)> done);
    void cancelOpen() { ++m_openGeneration; }

    // Closes the socket after stopping the client thread that uses it.
    void closeSocket();
    bool hasClientThread() const;
    void stopClientThread();
    TClientTCPThread *ownClientThread() const { return m_ownThread.get(); }

    QString serverIp() const;
    quint16 serverPort() const;
    ClientSocket &socket() { return m_socket; }
    TransportState &state() { return m_state; }
    Log &log() { return m_log; }
    QPointer<QObject> mainWindow() const { return m_mainWindow; }

private:
    bool openInto(const QString &host, quint16 port, int waitFirstMs);
    void showDisconnectIfHidden();
    void logError(const QString &text);

    TransportState &m_state;
    Log &m_log;
    ClientSocket &m_socket;
    QPointer<QObject> m_mainWindow;
    std::unique_ptr<TClientTCPThread> m_ownThread;
    bool m_reconnecting = false;
    std::atomic<int> m_openGeneration{0};
};

// "dd.mm.yyyy hh:mm:ss" of a local time, the caption of LoginList rows.
QString loginRowCaption(const QDateTime &when);

} // namespace duve
