#pragma once
// The blocking client socket and its stream: what the client thread needs of a TCP connection.
// Waits use poll(), so a wait for input returns within its limit and a write gives up after the
// stream's time-out instead of blocking forever on a dead peer.

#include <QString>
#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace duve {

// A failure of the connection itself (reset, refused, timed out, closed by the peer).
class SocketError : public std::runtime_error
{
public:
    explicit SocketError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A write that found no room within the stream's time-out: the peer is slow or stalled, but the
// connection itself has not failed.
class SocketTimeout : public SocketError
{
public:
    using SocketError::SocketError;
};

// One blocking TCP client connection. The owner opens and closes it; the client thread only
// uses it through a SocketStream. Stop and join the thread before close(): shutdown() is the call
// that may come from another thread while the stream is in use.
class ClientSocket
{
public:
    ClientSocket() = default;
    ~ClientSocket();
    ClientSocket(const ClientSocket &) = delete;
    ClientSocket &operator=(const ClientSocket &) = delete;

    // Connects within timeoutMs; false with the reason in *error.
    bool open(const QString &host, quint16 port, int timeoutMs = 6000, QString *error = nullptr);
    // Takes an already connected descriptor (tests, the simulator).
    void adopt(int fd);
    void shutdown();
    void close();

    bool active() const { return m_fd >= 0; }
    // False once the peer closed the connection or it failed.
    bool connected() const { return m_fd >= 0 && m_connected.load(); }
    void markDisconnected() { m_connected = false; }
    int fd() const { return m_fd; }
    // The workstation's own address on this connection; empty when it is not open.
    QString localAddress() const;

private:
    int m_fd = -1;
    std::atomic<bool> m_connected{false};
};

// An eventfd that interrupts SocketStream::waitForData from another thread.
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal &) = delete;
    WakeSignal &operator=(const WakeSignal &) = delete;
    void raise();
    void clear();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

class SocketStream
{
public:
    // Throws SocketError when the socket is not open.
    SocketStream(ClientSocket &socket, int timeoutMs);

    // True when input is waiting; false after timeoutMs or when wake was raised. Throws on failure.
    bool waitForData(int timeoutMs, const WakeSignal *wake = nullptr);
    // Bytes read (up to size); 0 means the peer closed the connection. Throws on failure.
    int read(void *buffer, int size);
    // Writes every byte, waiting at most the stream time-out for room each time. Throws SocketTimeout
    // when that wait runs out, SocketError on any other failure.
    void write(const void *buffer, int size);

private:
    ClientSocket &m_socket;
    int m_timeoutMs;
};

// The text of a socket failure from its errno value.
QString socketErrorText(int error);

} // namespace duve
