#pragma once
// The login window's connection test: three ICMP echoes of the server address in a thread of
// their own, the result in PingState, one report line per echo in ConnectErrorText, and message
// 1027 to the login window at the end.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>

namespace duve {

class Log;
struct TransportState;

constexpr int kPingTimeoutMs = 5000;
constexpr int kPingDataSize = 40;
// The login window takes this message as the end of the test.
constexpr int WM_PING_FINISHED = 1027;

// The echo's data: "Connection Test" followed by zero bytes, 40 bytes in all.
QByteArray connectionTestData();
// The report text of an echo status.
QString pingStatusText(int status);
// One report line of ConnectErrorText.
QString pingReportLine(int status);

class TryConnect : public QThread
{
    Q_OBJECT
public:
    // state, log and pingState must outlive the thread.
    TryConnect(TransportState &state, Log &log, std::atomic<int32_t> &pingState, const QString &serverIp,
               quint16 serverPort, QPointer<QObject> loginWindow, QObject *parent = nullptr);
    ~TryConnect() override;

    // Creates the thread running; it frees itself when its body ends. When progress is given it is
    // told to stop once the test has ended, also when no echo could be sent.
    static TryConnect *start(TransportState &state, Log &log, std::atomic<int32_t> &pingState, const QString &serverIp,
                             quint16 serverPort, QPointer<QObject> loginWindow, QThread *progress = nullptr);

    // Sends count echoes of the server address, on the calling thread.
    void Ping(int count);

    // Called on the ping thread when the connection-lost window should be shown again (the owner
    // posts it to the window; without the window it does nothing).
    std::function<void()> showServerDisconnect;

protected:
    void run() override; // Execute

private:
    void report(const QString &text);

    TransportState &m_state;
    Log &m_log;
    std::atomic<int32_t> &m_pingState;
    QString m_serverIp;
    quint16 m_serverPort;
    QPointer<QObject> m_loginWindow;
};

} // namespace duve
