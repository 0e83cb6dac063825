/*
 * Implements a blocking TCP client over POSIX sockets, with poll() putting a limit on each wait.
 * ClientSocket::open resolves the host and tries each address in turn with a connect bounded by
 * poll. It hands the first descriptor that connects to adopt, which marks the socket connected.
 * SocketStream reads and writes through that descriptor, and a failed read or send marks the
 * socket disconnected before throwing SocketError. WakeSignal wraps a nonblocking eventfd that
 * waitForData polls next to the socket, so a raise() from another thread ends the wait early.
 */
#include "platform/sockstream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace duve {

SocketError::SocketError(const QString &message) : std::runtime_error(message.toStdString())
{}

QString socketErrorText(int error)
{
    return QStringLiteral("Socket Error # %1: %2").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
}

ClientSocket::~ClientSocket()
{
    // Releases the descriptor, so an open socket is never leaked when the owner goes away.
    close();
}

namespace {
// Switches the descriptor to nonblocking mode so the connect can be bounded by poll, and reports
// the failure's errno value through error. On failure the flags are left nonblocking, since the
// only caller then closes the descriptor.
bool connectWithin(int fd, const sockaddr *addr, socklen_t len, int timeoutMs, int &error)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, addr, len);
    // EINPROGRESS means the connect is still under way. An immediate success (rc 0) skips the
    // wait.
    if (rc != 0 && errno != EINPROGRESS) {
        error = errno;
        return false;
    }
    if (rc != 0) {
        pollfd p{fd, POLLOUT, 0};
        do {
            // An interrupted poll restarts with the full timeoutMs.
            rc = ::poll(&p, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0) {
            // A poll that times out returns 0, which is reported as ETIMEDOUT. A negative result
            // keeps the poll's own errno.
            error = rc == 0 ? ETIMEDOUT : errno;
            return false;
        }
        socklen_t sl = sizeof(error);
        // Becoming writable only means the attempt ended. SO_ERROR holds its outcome, and 0 means
        // the connect succeeded.
        error = 0;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &sl);
        if (error != 0)
            return false;
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}
} // namespace

// Closes any earlier connection first. AF_UNSPEC lets both IPv4 and IPv6 addresses come back, and
// each one gets its own full timeout. lastError keeps the last failure for the message, and it
// stays ECONNREFUSED only if no address was tried.
bool ClientSocket::open(const QString &host, quint16 port, int timeoutMs, QString *error)
{
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray h = host.toUtf8();
    const QByteArray p = QByteArray::number(port);
    // The port goes in as a decimal service string, so 5000 becomes "5000".
    const int gai = ::getaddrinfo(h.constData(), p.constData(), &hints, &list);
    if (gai != 0) {
        // getaddrinfo errors are not errno values, so their text comes from gai_strerror instead
        // of socketErrorText.
        if (error)
            *error = QStringLiteral("%1: %2").arg(host, QString::fromLocal8Bit(::gai_strerror(gai)));
        return false;
    }
    int lastError = ECONNREFUSED;
    for (addrinfo *a = list; a; a = a->ai_next) {
        // SOCK_CLOEXEC keeps the descriptor out of any child process started later.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (connectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutMs, lastError)) {
            ::freeaddrinfo(list);
            adopt(fd);
            return true;
        }
        ::close(fd);
    }
    ::freeaddrinfo(list);
    if (error)
        *error = socketErrorText(lastError);
    return false;
}

// Any descriptor held before is closed first. TCP_NODELAY sends small writes at once instead of
// holding them back to merge. Passing -1 leaves the socket unconnected, and the setsockopt result
// is not checked.
void ClientSocket::adopt(int fd)
{
    close();
    m_fd = fd;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    m_connected = fd >= 0;
}

// Ends the connection without releasing the descriptor number. A recv or poll running on the
// stream's thread then returns end-of-stream or an error instead of touching a number the system
// may reuse.
void ClientSocket::shutdown()
{
    m_connected = false;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

// getsockname gives this end of the connection. Families other than IPv4 and IPv6, and any
// failure, give an empty string.
QString ClientSocket::localAddress() const
{
    if (m_fd < 0)
        return QString();
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0)
        return QString();
    char text[INET6_ADDRSTRLEN] = {};
    const void *addr = nullptr;
    if (ss.ss_family == AF_INET)
        addr = &reinterpret_cast<const sockaddr_in *>(&ss)->sin_addr;
    else if (ss.ss_family == AF_INET6)
        addr = &reinterpret_cast<const sockaddr_in6 *>(&ss)->sin6_addr;
    if (!addr || !::inet_ntop(ss.ss_family, addr, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

void ClientSocket::close()
{
    m_connected = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        // Resetting to -1 makes a second close, including the destructor's, do nothing.
        m_fd = -1;
    }
}

// The eventfd is a counter: raise adds 1 and clear reads it back to zero. Being nonblocking, clear
// returns at once on a zero counter. If eventfd fails, m_fd is -1 and both calls do nothing.
WakeSignal::WakeSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

WakeSignal::~WakeSignal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WakeSignal::raise()
{
    const uint64_t one = 1;
    if (m_fd >= 0)
        (void)!::write(m_fd, &one, sizeof(one));
}

void WakeSignal::clear()
{
    uint64_t v = 0;
    if (m_fd >= 0)
        (void)!::read(m_fd, &v, sizeof(v));
}

SocketStream::SocketStream(ClientSocket &socket, int timeoutMs) : m_socket(socket), m_timeoutMs(timeoutMs)
{
    if (!socket.active())
        throw SocketError(socketErrorText(EBADF));
}

// A raised wake stays readable until clear() is called, so each later wait returns false at once
// until the caller clears it. A wait with no input and no wake returns false after timeoutMs.
bool SocketStream::waitForData(int timeoutMs, const WakeSignal *wake)
{
    pollfd p[2] = {{m_socket.fd(), POLLIN, 0}, {wake ? wake->fd() : -1, POLLIN, 0}};
    int rc;
    do {
        rc = ::poll(p, wake ? 2 : 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        throw SocketError(socketErrorText(errno));
    // POLLHUP and POLLERR count as input: the read that follows reports what happened.
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int SocketStream::read(void *buffer, int size)
{
    ssize_t n;
    do {
        // A single recv may return fewer than size bytes. Without a prior waitForData it blocks
        // when the descriptor is in blocking mode, as open leaves it.
        n = ::recv(m_socket.fd(), buffer, static_cast<std::size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int e = errno;
        m_socket.markDisconnected();
        throw SocketError(socketErrorText(e));
    }
    return static_cast<int>(n);
}

// Each pass waits at most m_timeoutMs for room, so the whole write can take longer than one
// time-out. Partial sends move done forward until all size bytes are out.
void SocketStream::write(const void *buffer, int size)
{
    const auto *p = static_cast<const uint8_t *>(buffer);
    int done = 0;
    while (done < size) {
        pollfd pf{m_socket.fd(), POLLOUT, 0};
        int rc;
        do {
            rc = ::poll(&pf, 1, m_timeoutMs);
        } while (rc < 0 && errno == EINTR);
        // A timeout leaves the socket marked connected, unlike the failures below.
        if (rc == 0)
            throw SocketTimeout(socketErrorText(ETIMEDOUT));
        if (rc < 0)
            throw SocketError(socketErrorText(errno));
        // MSG_NOSIGNAL: a peer that went away must not kill the program with SIGPIPE. MSG_DONTWAIT:
        // a blocking send of more than the free room would wait for the peer without any limit.
        const ssize_t n =
            ::send(m_socket.fd(), p + done, static_cast<std::size_t>(size - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // EAGAIN means the room seen by poll is gone again, so the loop polls once more.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            const int e = errno;
            m_socket.markDisconnected();
            throw SocketError(socketErrorText(e));
        }
        done += static_cast<int>(n);
    }
}

} // namespace duve
