/*
 * Sends one echo to an IPv4 address and turns the outcome into an IP_* status. open chooses the
 * method once per object: a datagram ICMP socket, else a raw ICMP socket, else a TCP connect to
 * the given port. sendEcho parses the address and dispatches. icmpEcho builds the request, sends
 * it and polls until the timeout; it reads the error queue for datagram sockets and checks every
 * received packet with echoReplyStatus. create returns an object from the factory set by
 * setFactory, if any, else a SystemIcmpEcho; sequence numbers are shared by all instances.
 */
#include "platform/icmp.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace duve {

namespace {

std::mutex g_factoryLock;
IcmpEcho::Factory g_factory;

// A single atomic counter for every instance and thread; the first echo uses 1 and it wraps after
// 65535.
std::atomic<quint16> g_sequence{0};

constexpr int kIcmpHeader = 8;
constexpr quint8 kEchoReply = 0;
constexpr quint8 kDestUnreachable = 3;
constexpr quint8 kSourceQuench = 4;
constexpr quint8 kEchoRequest = 8;
constexpr quint8 kTimeExceeded = 11;
constexpr quint8 kParamProblem = 12;

// The Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with a
// zero low byte, carries are folded back in and the result is inverted. For example, bytes 08 00
// 00 00 sum to 0x0800, giving 0xF7FF.
quint16 checksum(const quint8 *data, std::size_t size)
{
    quint32 sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (size & 1)
        sum += quint32(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// The status an ICMP error message stands for.
int statusOfIcmpError(int type, int code)
{
    switch (type) {
    case kDestUnreachable:
        switch (code) {
        // Codes 0 and 6 both count as net unreachable; code 1 and any code not listed count as
        // host unreachable.
        case 0:
        case 6:
            return IP_DEST_NET_UNREACHABLE;
        case 2:
            return IP_DEST_PROT_UNREACHABLE;
        case 3:
            return IP_DEST_PORT_UNREACHABLE;
        case 4:
            return IP_PACKET_TOO_BIG;
        case 5:
            return IP_BAD_ROUTE;
        default:
            return IP_DEST_HOST_UNREACHABLE;
        }
    case kTimeExceeded:
        // Code 1 is reassembly time exceeded; every other code counts as expiry in transit.
        return code == 1 ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    case kParamProblem:
        return IP_PARAM_PROBLEM;
    case kSourceQuench:
        return IP_SOURCE_QUENCH;
    default:
        return IP_GENERAL_FAILURE;
    }
}

// The status a socket error number stands for.
int statusOfErrno(int error)
{
    switch (error) {
    case ENETUNREACH:
    case ENETDOWN:
        return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return IP_DEST_HOST_UNREACHABLE;
    case ECONNREFUSED:
        return IP_DEST_PORT_UNREACHABLE;
    case EMSGSIZE:
        return IP_PACKET_TOO_BIG;
    case ENOBUFS:
    case ENOMEM:
        return IP_NO_RESOURCES;
    case ETIMEDOUT:
        return IP_REQ_TIMED_OUT;
    case EACCES:
    case EADDRNOTAVAIL:
        return IP_BAD_DESTINATION;
    default:
        return IP_GENERAL_FAILURE;
    }
}

int remainingMs(const QElapsedTimer &timer, int timeoutMs)
{
    // Never negative, e.g. a 1000 ms timeout after 1200 ms gives 0.
    const qint64 left = timeoutMs - timer.elapsed();
    return left > 0 ? int(left) : 0;
}

// inet_addr's view of the address: a dotted IPv4 text, else none.
bool parseIpv4(const QString &text, quint32 &out)
{
    QHostAddress address;
    if (!address.setAddress(text.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // QHostAddress returns host byte order; sin_addr needs network order, hence htonl.
    out = htonl(address.toIPv4Address());
    return true;
}

} // namespace

std::unique_ptr<IcmpEcho> IcmpEcho::create()
{
    // The factory is copied under the lock and called outside it, so the factory itself can call
    // setFactory without deadlocking.
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return std::make_unique<SystemIcmpEcho>();
}

void IcmpEcho::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

SystemIcmpEcho::SystemIcmpEcho(bool allowIcmp) : m_allowIcmp(allowIcmp)
{}

SystemIcmpEcho::~SystemIcmpEcho()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SystemIcmpEcho::open()
{
    // The method is chosen only once; once TCP is chosen, later calls never try ICMP again.
    if (m_method != Method::None)
        return true;
    // With ICMP not allowed, the TCP connect method is always used.
    if (m_allowIcmp) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_fd >= 0) {
            // ICMP errors about our echoes come back on the socket's error queue.
            const int on = 1;
            ::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
            m_method = Method::Datagram;
            return true;
        }
        m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_fd >= 0) {
            m_method = Method::Raw;
            return true;
        }
    }
    m_method = Method::TcpConnect;
    return true;
}

int SystemIcmpEcho::sendEcho(const QString &address, quint16 port, const QByteArray &data, int timeoutMs)
{
    if (m_method == Method::None && !open())
        return IP_GENERAL_FAILURE;
    quint32 destination = 0;
    if (!parseIpv4(address, destination))
        return IP_BAD_DESTINATION;
    if (m_method == Method::TcpConnect)
        return tcpEcho(destination, port, timeoutMs);
    return icmpEcho(destination, data, timeoutMs);
}

int SystemIcmpEcho::icmpEcho(quint32 destination, const QByteArray &data, int timeoutMs)
{
    const bool raw = m_method == Method::Raw;
    // Raw sockets send this identifier as is, while on a datagram socket the kernel replaces it.
    const quint16 id = quint16(::getpid() ^ 0x5a5a);
    const quint16 sequence = ++g_sequence;

    // The code and checksum bytes stay zero while the checksum is computed over the header and
    // payload, then the checksum is written into bytes 2 and 3.
    QByteArray packet(kIcmpHeader + data.size(), '\0');
    auto *p = reinterpret_cast<quint8 *>(packet.data());
    p[0] = kEchoRequest;
    p[4] = quint8(id >> 8);
    p[5] = quint8(id);
    p[6] = quint8(sequence >> 8);
    p[7] = quint8(sequence);
    std::memcpy(p + kIcmpHeader, data.constData(), std::size_t(data.size()));
    const quint16 sum = checksum(p, std::size_t(packet.size()));
    p[2] = quint8(sum >> 8);
    p[3] = quint8(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    if (::sendto(m_fd, p, std::size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
        return statusOfErrno(errno);

    QElapsedTimer timer;
    timer.start();
    // Replies longer than 1500 bytes are cut by recvfrom to the buffer size.
    quint8 buffer[1500];
    for (;;) {
        // The timeout runs from after the send and is recomputed on each pass, so stray packets
        // and signals cannot stretch the total wait.
        const int wait = remainingMs(timer, timeoutMs);
        if (wait <= 0)
            return IP_REQ_TIMED_OUT;
        pollfd pfd{m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return IP_GENERAL_FAILURE;
        }
        if (ready == 0)
            return IP_REQ_TIMED_OUT;

        // Only datagram sockets have the error queue enabled by open; raw sockets instead see ICMP
        // errors as ordinary packets, which echoReplyStatus decodes.
        if (!raw && (pfd.revents & POLLERR)) {
            // An ICMP error (or a local one) reported against our echo.
            char control[512];
            sockaddr_in from{};
            iovec iov{buffer, sizeof buffer};
            msghdr msg{};
            msg.msg_name = &from;
            msg.msg_namelen = sizeof from;
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            // A failed error-queue read only sends the loop back to polling.
            if (::recvmsg(m_fd, &msg, MSG_ERRQUEUE) < 0)
                continue;
            for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                    continue;
                sock_extended_err err;
                std::memcpy(&err, CMSG_DATA(c), sizeof err);
                // The first IP_RECVERR message decides: an ICMP origin maps its type and code, and
                // any other origin maps its error number.
                if (err.ee_origin == SO_EE_ORIGIN_ICMP)
                    return statusOfIcmpError(err.ee_type, err.ee_code);
                return statusOfErrno(int(err.ee_errno));
            }
            // An error with no IP_RECVERR message does not end the wait.
            continue;
        }
        if (!(pfd.revents & POLLIN))
            continue;

        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (got < 0)
            continue;
        const int status =
            echoReplyStatus(buffer, std::size_t(got), raw, from.sin_addr.s_addr, destination, id, sequence);
        // Packets that are not our reply are dropped, and the loop waits for the remaining time.
        if (status != kNotOurEcho)
            return status;
    }
}

// Returns kNotOurEcho for any packet too short or not matching this request's sequence, source
// and, on raw sockets, identifier; callers keep waiting on that value.
int echoReplyStatus(const quint8 *buffer, std::size_t size, bool raw, quint32 from, quint32 destination, quint16 id,
                    quint16 sequence)
{
    const quint8 *icmp = buffer;
    std::size_t length = size;
    if (raw) {
        // Raw sockets see the IP header and every ICMP message of the host.
        if (length < 20)
            return kNotOurEcho;
        // The low nibble of the first byte is the header length in 32-bit words, e.g. 0x45 gives
        // 20 bytes.
        const std::size_t ipHeader = std::size_t(buffer[0] & 0x0F) * 4;
        if (length < ipHeader + kIcmpHeader)
            return kNotOurEcho;
        icmp = buffer + ipHeader;
        length -= ipHeader;
    } else if (length < std::size_t(kIcmpHeader)) {
        return kNotOurEcho;
    }
    const quint8 type = icmp[0];
    const quint16 gotSequence = quint16(icmp[6] << 8 | icmp[7]);
    if (type == kEchoReply) {
        // The kernel owns the identifier of a datagram ICMP socket and filters by it.
        const quint16 gotId = quint16(icmp[4] << 8 | icmp[5]);
        // The reply must come from the address the request went to. The identifier is compared
        // only on raw sockets.
        if (gotSequence == sequence && from == destination && (!raw || gotId == id))
            return IP_SUCCESS;
        return kNotOurEcho;
    }
    if (raw && (type == kDestUnreachable || type == kTimeExceeded || type == kParamProblem || type == kSourceQuench)) {
        // The error quotes our request: its IP header and the first 8 bytes of the echo.
        const quint8 *inner = icmp + kIcmpHeader;
        // The checks above ensured at least an ICMP header, so this subtraction does not wrap.
        const std::size_t innerLength = length - kIcmpHeader;
        if (innerLength < 20)
            return kNotOurEcho;
        const std::size_t innerHeader = std::size_t(inner[0] & 0x0F) * 4;
        // Byte 9 of the quoted IP header is the protocol, which must be ICMP for the quote to be
        // an echo.
        if (innerLength < innerHeader + kIcmpHeader || inner[9] != IPPROTO_ICMP)
            return kNotOurEcho;
        const quint8 *echo = inner + innerHeader;
        // Only an error quoting this request's own identifier and sequence is reported; errors
        // about other hosts' traffic are ignored.
        if (echo[0] == kEchoRequest && quint16(echo[4] << 8 | echo[5]) == id &&
            quint16(echo[6] << 8 | echo[7]) == sequence)
            return statusOfIcmpError(type, icmp[1]);
    }
    return kNotOurEcho;
}

int SystemIcmpEcho::tcpEcho(quint32 destination, quint16 port, int timeoutMs)
{
    // Non-blocking, so connect returns at once and poll bounds the wait by the timeout.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return IP_NO_RESOURCES;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = destination;
    int status = IP_SUCCESS;
    // A connect that succeeds at once leaves IP_SUCCESS.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
        if (errno != EINPROGRESS) {
            status = statusOfErrno(errno);
        } else {
            QElapsedTimer timer;
            timer.start();
            for (;;) {
                pollfd pfd{fd, POLLOUT, 0};
                // Once no time is left, poll returns immediately with 0 and the result is a
                // time-out.
                const int ready = ::poll(&pfd, 1, remainingMs(timer, timeoutMs));
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready <= 0) {
                    status = ready == 0 ? IP_REQ_TIMED_OUT : IP_GENERAL_FAILURE;
                    break;
                }
                int error = 0;
                socklen_t len = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
                // SO_ERROR holds the connect's outcome once the socket is writable; a refused
                // connection maps to IP_DEST_PORT_UNREACHABLE.
                status = error == 0 ? IP_SUCCESS : statusOfErrno(error);
                break;
            }
        }
    }
    ::close(fd);
    // The socket is closed on every path before the status is returned.
    return status;
}

} // namespace duve
