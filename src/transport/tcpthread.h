#pragma once
// The client thread: the only code that reads from and writes to the server connection. It writes
// the keepalive, at most one queued request and one upload per pass, waits up to a second for input,
// cuts what arrives into messages for ToReadQueue and posts WM_SOCK_ERROR when the connection breaks.

#include "platform/sockstream.h"
#include "transport/framecutter.h"
#include "transport/state.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <thread>

namespace duve {

class Log;

// What the accept and drop rules did with a complete message.
enum class Acceptance { Queued, DroppedShort, DroppedLoading, DroppedFull };

// Whether the first word of a message (code + 65536 * frame) is a telemetry data frame: code 100
// and above except the alarm table (103).
bool isTelemetryFrame(int32_t w);

// The accept and drop rules of a received payload: appends it to ToReadQueue or frees it.
// Messages shorter than their 12-byte head are dropped before any field is read. With 100 or
// more messages waiting only telemetry frames (above w = 100) are dropped; every drop is logged.
Acceptance acceptMessage(TransportState &state, Log *log, FROM_NET &&message);

// Called for each message queued into ToReadQueue (on the client thread, or on the thread of
// whoever else queues one), so that the main window's dispatcher, which sleeps while nothing
// waits, takes it; while the start-up runs the answer is read at once, so that the start-up goes
// at the server's pace. One wake per state; clearing takes only the owner's own registration away.
void setAnswerWake(const TransportState &state, const void *owner, std::function<void()> wake);
void clearAnswerWake(const TransportState &state, const void *owner);
// Calls the state's wake, if one is set. Whoever queues a message calls it after queueing.
void wakeForAnswer(const TransportState &state);

class TClientTCPThread : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStreamTimeoutMs = 6000;
    static constexpr int kStreamRetryMs = 1000;
    static constexpr int kKeepaliveSeconds = 20;
    static constexpr int kInputWaitMs = 1000;

    // Empties ToReadQueue: receive state is never carried over from an earlier connection.
    TClientTCPThread(TransportState &state, Log &log, ClientSocket &socket, QPointer<QObject> mainWindow,
                     QObject *parent = nullptr);
    ~TClientTCPThread() override; // stop() and join()

    // The write time-out of the stream; tests shorten it. Set before start().
    void setStreamTimeoutMs(int ms) { m_streamTimeoutMs = ms; }

    void start();
    // Clears the run flag and wakes the wait for input; the body ends within its current pass.
    void stop();
    void join();
    bool runFlag() const { return m_run.load(); }
    bool finished() const { return m_finished.load(); }

signals:
    // Keepalive seconds for the alarm window's CheckLbl.
    void ShowCheckSeconds(int seconds);
    // A keepalive line for the alarm window's CheckList.
    void AddCheckLine(const QDateTime &when, const QString &text, int seconds);
    void BlinkReadImage();
    void BlinkWriteImage();
    void ResetActivityImages();

private:
    void Execute();
    bool Writing(SocketStream &stream, bool finishing);
    void writeFrame(SocketStream &stream, const Control &record);
    // The logout, with the close's releases (ClosingReleases) in front of it, in one write; the
    // releases leave ClosingReleases once written.
    void writeLogout(SocketStream &stream, const Control &logout);
    // The logout of a confirmed close is out: flClosing, run flag off, the application tag set.
    void endedByLogout();
    void keepalive();
    void CloseSocket(int wParam = 0, int lParam = 0);
    void lostConnection(const QString &message);

    TransportState &m_state;
    Log &m_log;
    ClientSocket &m_socket;
    QPointer<QObject> m_mainWindow;
    FrameCutter m_cutter;
    WakeSignal m_wake;
    std::thread m_thread;
    std::atomic<bool> m_run{true};
    std::atomic<bool> m_finished{false};
    int m_streamTimeoutMs = kStreamTimeoutMs;
    // The logout of a confirmed close was taken from the queue: a logout written later is the close's.
    bool m_closeLogout = false;
    // A logout's write failed: the close's releases it carried are not written again.
    bool m_logoutLost = false;
    int m_checkSeconds = 0;
    int64_t m_checkStamp = 0;
};

} // namespace duve
