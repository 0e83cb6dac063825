#pragma once
// The transport's shared state: the queues with their locks, the request counter, the session and
// the connection flags. One instance is made by the program and a fresh one by each test; threads
// and windows get it by reference.

#include "transport/records.h"

#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

namespace duve {

struct TransportState
{
    // Requests waiting to be written, and the copies waiting for their answer (both under csToWrite).
    std::mutex csToWrite;
    std::deque<Control> ToWriteQueue;
    std::list<Control> AwaitList;
    // The releases of the blocks this session holds at a confirmed close (under csToWrite): the
    // client thread writes them together with the logout, right before it, and empties the list.
    std::vector<Control> ClosingReleases;

    // Upload frame images (under csToWriteBulk) and received payloads (under csToRead).
    std::mutex csToWriteBulk;
    std::deque<FROM_NET> ToWriteBulkQueue;
    std::mutex csToRead;
    std::deque<FROM_NET> ToReadQueue;

    std::atomic<int32_t> RequestCounter{0};
    std::atomic<int32_t> SessionID{0};
    std::atomic<bool> flRegistered{false};
    std::atomic<bool> flLoaded{false};
    std::atomic<bool> flAlarmTable{false};
    std::atomic<bool> flConnected{false};
    std::atomic<bool> flClosing{false};
    std::atomic<int32_t> UserRole{0};
    // The status indicators: seconds since the last keepalive answer and since the last telemetry
    // frame, and the bits of the indicators in alarm (bit 0 server, bit 1 telemetry). The status
    // timer counts and sets, the answers and the reconnect clear; all of them use these.
    std::atomic<int32_t> ServerCheckTime{0};
    std::atomic<int32_t> TmiCheckTime{0};
    std::atomic<int32_t> StatusBlink{0};
    std::atomic<int32_t> FrameSkipCount{0};
    // The time-out of the client thread's socket stream for each connection's new thread; tests
    // shorten it so that a server that takes nothing is given up on quickly.
    int streamTimeoutMs = 6000;

    // The application's Tag: 1 marks an orderly end (a logout was written or the close was confirmed).
    std::atomic<int32_t> AppTag{0};

    // Written by the client thread before it posts the message that tells the main window to read it.
    QString connectErrorText() const;
    void setConnectErrorText(const QString &text);

    // The login in use: the name as the operator typed it, and the password.
    QString userName() const;
    QString password() const;
    void setLogin(const QString &user, const QString &password);

    int32_t nextRequestId() { return ++RequestCounter; }

    // A request was put into ToWriteQueue: the client thread, which waits up to a second for
    // input between its passes, writes it at once instead of at the end of that wait.
    void requestQueued();
    // The running client thread's wake, registered by the thread object; clearing takes only
    // the owner's own registration away.
    void setWriterWake(const void *owner, std::function<void()> wake);
    void clearWriterWake(const void *owner);

private:
    std::mutex m_wakeLock;
    std::function<void()> m_writerWake;
    const void *m_writerWakeOwner = nullptr;
    mutable std::mutex m_textLock;
    QString m_connectErrorText;
    QString m_userName;
    QString m_password;
};

} // namespace duve
