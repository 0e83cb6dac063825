/*
 * Moves requests and answers between the shared TransportState and the server socket on a
 * std::thread of its own. Execute opens a SocketStream and then loops: keepalive queues a periodic
 * check, Writing sends one queued request and one upload, and input read into the FrameCutter is
 * cut into messages. acceptMessage puts those messages into ToReadQueue and wakes the answer
 * waiter registered for that state. A lost connection sets ConnectErrorText and then posts
 * WM_SOCK_ERROR to the main window. start registers the writer wake before the thread runs, stop
 * clears and raises it, and at a close the thread writes the logout last.
 */
#include "transport/tcpthread.h"

#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>

namespace duve {

namespace {
constexpr std::size_t kReadQueueLimit = 100;
constexpr int32_t kCodeLimit = 100;
constexpr int32_t kAlarmTableFrame = 103; // the alarm table travels above the telemetry codes
} // namespace

// Only the low 16 bits are the code and the high 16 the frame number: w = 0x00020065 gives code
// 101, telemetry; code 103 or any code below 100 is not.
bool isTelemetryFrame(int32_t w)
{
    const int32_t code = w & 0xFFFF;
    return code >= kCodeLimit && code != kAlarmTableFrame;
}

namespace {

struct AnswerWake
{
    const void *owner = nullptr;
    std::function<void()> wake;
};
std::mutex g_answerWakeLock;
// A function-local static map holding one wake per TransportState address, guarded by
// g_answerWakeLock, so each state instance has its own answer waiter.
std::map<const TransportState *, AnswerWake> &answerWakes()
{
    static std::map<const TransportState *, AnswerWake> wakes;
    return wakes;
}

} // namespace

void wakeForAnswer(const TransportState &state)
{
    std::lock_guard<std::mutex> guard(g_answerWakeLock);
    const auto it = answerWakes().find(&state);
    // The wake runs under the global lock, so clearAnswerWake cannot return while it runs; a state
    // with no entry is skipped.
    if (it != answerWakes().end() && it->second.wake)
        it->second.wake();
}

void setAnswerWake(const TransportState &state, const void *owner, std::function<void()> wake)
{
    std::lock_guard<std::mutex> guard(g_answerWakeLock);
    // Replaces any earlier registration for that state, whatever its owner.
    answerWakes()[&state] = AnswerWake{owner, std::move(wake)};
}

void clearAnswerWake(const TransportState &state, const void *owner)
{
    std::lock_guard<std::mutex> guard(g_answerWakeLock);
    const auto it = answerWakes().find(&state);
    // Erases only the caller's own registration, so an object clearing late does not remove its
    // successor's.
    if (it != answerWakes().end() && it->second.owner == owner)
        answerWakes().erase(it);
}

Acceptance acceptMessage(TransportState &state, Log *log, FROM_NET &&message)
{
    const uint8_t *p = message.buffer.get();
    // A null buffer, or fewer bytes than the header, cannot hold the code word read below, so the
    // message is dropped before getI32 touches it.
    if (!p || message.size < NetMessageHeader::kSize) {
        if (log)
            log->line(
                LOG_SIZE_ERROR,
                QStringLiteral("TClientTCPThread::MakeNetMessage SHORT MESSAGE DROPPED total=%1").arg(message.size));
        return Acceptance::DroppedShort;
    }
    const int32_t w = getI32(p);
    const int32_t total = message.size;
    // Until the start-up is done, alarm events, the alarm table and telemetry have nowhere to go.
    if (!state.flLoaded && (w == 17 || w == 18 || w == 103 || w >= kCodeLimit)) {
        if (log)
            log->fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::MakeNetMessage DROPPED BEFORE LOADING "
                                                    "code=%1 frame=%2 total=%3")
                                         .arg(w & 0xFFFF)
                                         .arg(uint32_t(w) >> 16)
                                         .arg(total));
        return Acceptance::DroppedLoading;
    }

    QString fileLine;
    // GET_FILE answers (code 30) get an extra log line: a nonzero result word at offset 8 is
    // logged as an error number, otherwise the text field from offset 12 to the end. The line is
    // built before csToRead is taken and written only if the message is queued.
    if (w == 30 && log) {
        fileLine = QStringLiteral("TClientTCPThread::MakeNetMessage PUT IN QUEUE GET_FILE=");
        const int32_t result = getI32(p + 8);
        if (result != 0)
            fileLine += QStringLiteral("ERROR: ") + QString::number(result);
        else
            fileLine += getFixedField(p + 12, static_cast<std::size_t>(total - 12));
    }

    bool queued = false;
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> guard(state.csToRead);
        // waiting is kept for the drop line below, which reports the queue length as seen under
        // the lock.
        waiting = state.ToReadQueue.size();
        // A flood of telemetry must not starve answers and events. Only telemetry frames give way:
        // the next frame brings the values again, while a lost alarm table or event is lost for good.
        if (waiting < kReadQueueLimit || w <= kCodeLimit || !isTelemetryFrame(w)) {
            // Worked case: with 100 waiting, code 101 of frame 4 is dropped, while the alarm table
            // (103) or an event with code 17 is still queued past the limit.
            state.ToReadQueue.push_back(std::move(message));
            queued = true;
        }
    }
    // The waiter is woken after csToRead is released, so it can take the queue lock at once.
    if (queued)
        wakeForAnswer(state);
    if (log) {
        if (queued) {
            if (!fileLine.isEmpty())
                log->line(-1, fileLine); // whatever categories are chosen
            log->fileOnly(LOG_ERROR,
                          QStringLiteral("TClientTCPThread::MakeNetMessage PUT IN QUEUE total=%1").arg(total));
        } else {
            log->fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::MakeNetMessage DROPPED (read queue %1) "
                                                    "code=%2 frame=%3 total=%4")
                                         .arg(waiting)
                                         .arg(w & 0xFFFF)
                                         .arg(uint32_t(w) >> 16)
                                         .arg(total));
        }
    }
    // The cutter's message hook in the constructor ignores this result; it serves the log and
    // other callers.
    return queued ? Acceptance::Queued : Acceptance::DroppedFull;
}

TClientTCPThread::TClientTCPThread(TransportState &state, Log &log, ClientSocket &socket, QPointer<QObject> mainWindow,
                                   QObject *parent)
    : QObject(parent), m_state(state), m_log(log), m_socket(socket), m_mainWindow(std::move(mainWindow))
{
    // A new thread object starts with no error text and an empty read queue, so nothing left from
    // an earlier connection is taken as an answer on this one.
    m_state.setConnectErrorText(QString());
    {
        std::lock_guard<std::mutex> guard(m_state.csToRead);
        m_state.ToReadQueue.clear();
    }
    FrameCutter::Hooks hooks;
    hooks.message = [this](FROM_NET &&m) { acceptMessage(m_state, &m_log, std::move(m)); };
    // A frame with an impossible length is only counted, and the cutter carries on.
    hooks.badLength = [this](uint32_t) { ++m_state.FrameSkipCount; };
    hooks.allocFailed = [this](uint32_t length, const QString &error) {
        const int skipped = ++m_state.FrameSkipCount;
        const QString text = QStringLiteral("TClientTCPThread::FindHeader error memory alloc %1").arg(length);
        m_state.setConnectErrorText(text);
        if (!m_state.flClosing)
            m_log.line(LOG_ERROR, error.isEmpty() ? text : text + QStringLiteral(" ERR: ") + error);
        // Posts WM_SOCK_ERROR with wParam 1 and the running skip count as lParam. ConnectErrorText
        // is set before the post, so the main window finds the text when the message arrives.
        CloseSocket(1, skipped);
        if (error.isEmpty())
            m_log.fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::FindHeader Total=%1 ERROR...").arg(length));
    };
    hooks.trace = [this](const QString &text) { m_log.fileOnly(LOG_ERROR, text); };
    m_cutter.setHooks(std::move(hooks));
    m_log.fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::TClientTCPThread GO INTO..."));
}

TClientTCPThread::~TClientTCPThread()
{
    // stop comes before join: without it Execute could sit out its input wait or keep looping, and
    // join would wait for it.
    stop();
    join();
}

void TClientTCPThread::start()
{
    // While the thread object is still joinable, even after Execute has ended, a second start does
    // nothing. The wake is registered before the thread starts, so a request queued at once
    // already reaches it.
    if (!m_thread.joinable()) {
        m_state.setWriterWake(this, [this] { m_wake.raise(); });
        m_thread = std::thread([this] { Execute(); });
    }
}

void TClientTCPThread::stop()
{
    m_run = false;
    // Nobody may raise the wake of a thread object that is about to go.
    m_state.clearWriterWake(this);
    // Raising the wake ends a waitForData or the stream-retry poll at once, so the thread sees
    // m_run false without waiting out kInputWaitMs.
    m_wake.raise();
}

void TClientTCPThread::join()
{
    // A join from the thread itself is skipped, since std::thread::join refuses a self-join; a
    // thread that never started is not joinable.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void TClientTCPThread::CloseSocket(int wParam, int lParam)
{
    try {
        // A failed post is only logged; the last error is read and reset so it does not linger for
        // a later call. The catch keeps exceptions out of the cutter hook and the read loop that
        // call this.
        if (!PostMessage(m_mainWindow, WM_SOCK_ERROR, wParam, lParam)) {
            GetLastError();
            SetLastError(0);
            m_log.fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::CloseSocket Error PostMessage WM_SOCK_ERROR"));
        }
    } catch (...) {
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::CloseSocket Error..."));
    }
}

void TClientTCPThread::lostConnection(const QString &message)
{
    // The text is set before the post because the main window reads it on the message.
    // flRegistered false and the socket marked disconnected end the read loop and keep Execute
    // from writing a logout on a dead link.
    m_state.setConnectErrorText(message);
    m_state.flRegistered = false;
    m_socket.markDisconnected();
    CloseSocket();
    m_log.fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::Execute ESocketError: ") + message);
}

void TClientTCPThread::keepalive()
{
    const auto clock = Clock::current();
    const int64_t now = clock->unixTime();
    // These are the seconds since the last keepalive was queued, or since Execute opened the
    // stream. Below kKeepaliveSeconds, or with no session yet, the count is only shown.
    m_checkSeconds = static_cast<int>(now - m_checkStamp);
    const int32_t session = m_state.SessionID;
    if (m_checkSeconds < kKeepaliveSeconds || session == 0) {
        emit ShowCheckSeconds(m_checkSeconds);
        return;
    }
    // The stamp moves only when a keepalive is queued, so the count shown runs from one keepalive
    // to the next.
    m_checkStamp = now;
    const Control record = makeKeepalive(m_state.nextRequestId(), session);
    {
        // Not in AwaitList: its answer is handled as an unsolicited message.
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        // Pushed without requestQueued: this thread runs Writing right after keepalive, so no wake
        // is needed.
        m_state.ToWriteQueue.push_back(record);
    }
    // During a close the check line is neither logged nor emitted.
    if (!m_state.flClosing) {
        const QString text = msgText(MsgId::sSrvCheck) + QStringLiteral(" [Таймаут:%1]").arg(m_state.ServerCheckTime);
        m_log.line(LOG_COMMAND, text);
        emit AddCheckLine(clock->now(), text, m_checkSeconds);
    }
}

void TClientTCPThread::endedByLogout()
{
    // flClosing and AppTag 1 mark the end as orderly; m_run false ends the read loop after this
    // pass.
    m_state.flClosing = true;
    m_run = false;
    m_state.AppTag = 1;
}

void TClientTCPThread::writeFrame(SocketStream &stream, const Control &record)
{
    const QByteArray frame = frameRequest(record);
    // frameRequest builds the whole frame; a failed or timed-out write leaves here as the stream's
    // exception for Writing to handle.
    stream.write(frame.constData(), static_cast<int>(frame.size()));
}

void TClientTCPThread::writeLogout(SocketStream &stream, const Control &logout)
{
    // The blocks this session holds go back in the same write, right before the logout: no answer
    // is read any more, and without them the server would keep the devices for a closed session.
    // They leave ClosingReleases only once written. A write that failed may have put part of them
    // out, so a later logout goes without them; they stay for the main window's "not sent" line.
    std::vector<Control> releases;
    if (!m_logoutLost) {
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        // Copied under csToWrite and written without it, so the request queue is not held across a
        // blocking write.
        releases = m_state.ClosingReleases;
    }
    QByteArray frames;
    for (const Control &r : releases)
        frames += frameRequest(r);
    frames += frameRequest(logout);
    try {
        stream.write(frames.constData(), static_cast<int>(frames.size()));
    } catch (...) {
        // Set before rethrowing, so any later logout from this thread leaves the releases out.
        m_logoutLost = true;
        throw;
    }
    if (!releases.empty()) {
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        m_state.ClosingReleases.clear();
    }
}

bool TClientTCPThread::Writing(SocketStream &stream, bool finishing)
{
    m_log.fileOnly(LOG_STACK, QStringLiteral("TClientTCPThread::Writing GO INTO..."));
    // The finishing path runs only from the end of Execute, and only while the socket is still
    // connected; it returns true without touching the upload queue.
    if (finishing && m_socket.connected()) {
        // The logout of a confirmed close may still wait in the queue when the thread is stopped
        // before its pass came: that one goes out, so the server sees exactly one logout.
        std::optional<Control> queued;
        {
            std::lock_guard<std::mutex> guard(m_state.csToWrite);
            auto &q = m_state.ToWriteQueue;
            // Code 3 is the logout request; only the first one found is taken.
            const auto it = std::find_if(q.begin(), q.end(), [](const Control &r) { return r.code() == 3; });
            if (it != q.end()) {
                queued = *it;
                q.erase(it);
            }
        }
        if (queued)
            m_closeLogout = true;
        // With none queued, a fresh logout is built from the session and the login in use. A write
        // failure leaves as an exception, which Execute logs.
        writeLogout(stream, queued ? *queued
                                   : makeLogout(m_state.nextRequestId(), m_state.SessionID, m_state.userName(),
                                                m_state.password()));
        // Written at the close (also after the close's own logout was lost in a failed write):
        // the orderly end that spares the operator the farewell box.
        if (m_closeLogout || m_state.flClosing) {
            m_state.flRegistered = false;
            endedByLogout();
        }
        m_log.fileOnly(LOG_STACK, QStringLiteral("TClientTCPThread::Writing GO OUT..."));
        return true;
    }

    bool result = false;
    Control record;
    bool haveRecord = false;
    {
        // One request per pass; the rest waits for the next pass of Execute, whose input wait a
        // new request cuts short through the wake.
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        if (!m_state.ToWriteQueue.empty()) {
            record = m_state.ToWriteQueue.front();
            m_state.ToWriteQueue.pop_front();
            haveRecord = true;
        }
    }
    if (haveRecord) {
        try {
            // A logout goes through writeLogout so that the session's releases leave with it.
            // m_closeLogout is set before the write, so a finishing pass after a timed-out write
            // still treats the end as orderly.
            if (record.code() == 3) {
                m_closeLogout = true;
                writeLogout(stream, record);
            } else {
                writeFrame(stream, record);
            }
        } catch (const SocketTimeout &e) {
            // The server took nothing for the whole time-out: this request is lost, the connection
            // is not; the next pass goes on with the queue.
            m_log.fileOnly(LOG_ERROR,
                           QStringLiteral("TClientTCPThread::Writing Error... request code=%1 id=%2 not sent: %3")
                               .arg(record.code())
                               .arg(record.id())
                               .arg(e.message()));
            // Returning here skips the upload queue for this pass.
            return false;
        } catch (const SocketError &e) {
            // The connection is gone; say which request went with it (never its parameters).
            m_log.fileOnly(LOG_ERROR,
                           QStringLiteral("TClientTCPThread::Writing Error... request code=%1 id=%2 not sent: %3")
                               .arg(record.code())
                               .arg(record.id())
                               .arg(e.message()));
            // Rethrown to Execute, which treats it as a lost connection.
            throw;
        }
        if (record.code() == 3) {
            // A logout queued by the close confirmation: the orderly end.
            m_state.flRegistered = false;
            endedByLogout();
        }
        result = true;
        emit BlinkWriteImage();
    }

    FROM_NET item;
    bool haveItem = false;
    {
        std::lock_guard<std::mutex> guard(m_state.csToWriteBulk);
        if (!m_state.ToWriteBulkQueue.empty()) {
            item = std::move(m_state.ToWriteBulkQueue.front());
            m_state.ToWriteBulkQueue.pop_front();
            haveItem = true;
        }
    }
    if (haveItem) {
        // The buffer comes with room for the marks: the start mark at 0, the payload length (size
        // minus kFrameOverhead) at 4 and the end mark in the last 4 bytes. The whole buffer then
        // goes out as one frame.
        if (item.buffer && item.size > static_cast<int32_t>(kFrameOverhead)) {
            uint8_t *p = item.buffer.get();
            std::memcpy(p, kFrameStart.data(), 4);
            putU32(p + 4, static_cast<uint32_t>(item.size) - kFrameOverhead);
            std::memcpy(p + item.size - 4, kFrameEnd.data(), 4);
            try {
                stream.write(p, item.size);
            } catch (const SocketTimeout &e) {
                m_log.fileOnly(LOG_ERROR,
                               QStringLiteral("TClientTCPThread::Writing Error... upload of %1 bytes not sent: %2")
                                   .arg(item.size)
                                   .arg(e.message()));
                // The item is already out of the queue, so a timed-out upload is not retried.
                return result;
            } catch (const SocketError &e) {
                m_log.fileOnly(LOG_ERROR,
                               QStringLiteral("TClientTCPThread::Writing Error... upload of %1 bytes not sent: %2")
                                   .arg(item.size)
                                   .arg(e.message()));
                throw;
            }
        } else if (item.size > 0) {
            // Too small to hold the marks and a payload: writing the marks would run outside the buffer.
            m_log.fileOnly(
                LOG_ERROR,
                QStringLiteral("TClientTCPThread::Writing Error... upload of %1 bytes refused").arg(item.size));
        }
        // Refused and empty items also count as work done and blink the write image.
        result = true;
        emit BlinkWriteImage();
    }
    m_log.fileOnly(LOG_STACK, QStringLiteral("TClientTCPThread::Writing GO OUT..."));
    return result;
}

void TClientTCPThread::Execute()
{
    std::unique_ptr<SocketStream> stream;
    int failures = 0;
    // At most two tries. After the first failure the thread waits kStreamRetryMs on the wake's
    // descriptor, so stop() ends that wait early.
    while (!stream && m_run) {
        try {
            stream = std::make_unique<SocketStream>(m_socket, m_streamTimeoutMs);
        } catch (const std::exception &e) {
            m_log.fileOnly(LOG_ERROR,
                           QStringLiteral("TClientTCPThread::Execute Error... ") + QString::fromUtf8(e.what()));
            // Two failures end the thread rather than retrying forever on a socket that is gone.
            if (++failures >= 2) {
                m_run = false;
            } else {
                pollfd p{m_wake.fd(), POLLIN, 0};
                ::poll(&p, 1, kStreamRetryMs);
            }
        }
    }
    // The keepalive interval counts from here, so the first check goes out one full interval after
    // the stream opened.
    m_checkStamp = Clock::current()->unixTime();

    while (m_run && stream && m_socket.connected()) {
        try {
            keepalive();
            Writing(*stream, false);
            emit BlinkReadImage();
            // On no data within kInputWaitMs, a raised wake or a stop, the wake is cleared so the
            // next wait blocks again. The loop then rechecks m_run and the socket before the next
            // round of keepalive and Writing.
            if (!stream->waitForData(kInputWaitMs, &m_wake) || !m_run) {
                m_wake.clear();
                continue;
            }
            emit BlinkReadImage();
            // The cutter supplies the buffer, and received then tells it how many bytes arrived.
            const int n = stream->read(m_cutter.readPointer(), FrameCutter::kReadSize);
            if (n == 0) {
                // The server closed the connection: nothing more will arrive.
                lostConnection(QStringLiteral("Соединение закрыто сервером."));
                break;
            }
            if (m_run) {
                try {
                    m_cutter.received(n);
                    // Each complete message reaches acceptMessage through the cutter's hook; the
                    // loop stops once too few bytes remain or no header is found.
                    for (;;) {
                        const int r = m_cutter.MakeNetMessage();
                        if (r == FrameCutter::TOO_FEW || r == FrameCutter::NO_HEADER)
                            break;
                        emit BlinkReadImage();
                    }
                } catch (...) {
                }
            }
            emit BlinkReadImage();
            emit ResetActivityImages();
        } catch (const SocketError &e) {
            // A socket error ends the loop after lostConnection has posted WM_SOCK_ERROR; any
            // other exception is logged and the loop goes on with the same stream.
            lostConnection(e.message());
            break;
        } catch (...) {
            const QString text = QStringLiteral("TClientTCPThread::Execute Error...");
            m_state.setConnectErrorText(text);
            m_log.fileOnly(LOG_ERROR, text);
            emit ResetActivityImages();
        }
    }

    // The final logout goes out only while still registered. After lostConnection or a logout
    // already written, flRegistered is false, so the server sees at most one logout from this
    // thread.
    if (stream && m_state.flRegistered && (m_state.flClosing || !m_run)) {
        try {
            Writing(*stream, true);
        } catch (const std::exception &e) {
            m_log.fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::Execute Error... logout not written: ") +
                                          QString::fromUtf8(e.what()));
        }
    }
    emit ResetActivityImages();
    // The stream is released before m_finished is set, so it is already gone once m_finished is
    // true.
    stream.reset();
    m_finished = true;
}

} // namespace duve
