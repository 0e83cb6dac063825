#pragma once
// ICMP echo of the server address, the stand-in for the system's echo functions. The system
// implementation sends a real echo through an unprivileged ICMP socket, else a raw socket; where
// the system allows neither, a TCP connect to the server's port counts as the echo answer.
// Tests install a fake through setFactory().

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

namespace duve {

// IP status of one echo, numbered as the system's echo reply status.
enum IpStatus : int {
    IP_SUCCESS = 0,
    IP_BUF_TOO_SMALL = 11001,
    IP_DEST_NET_UNREACHABLE = 11002,
    IP_DEST_HOST_UNREACHABLE = 11003,
    IP_DEST_PROT_UNREACHABLE = 11004,
    IP_DEST_PORT_UNREACHABLE = 11005,
    IP_NO_RESOURCES = 11006,
    IP_BAD_OPTION = 11007,
    IP_HW_ERROR = 11008,
    IP_PACKET_TOO_BIG = 11009,
    IP_REQ_TIMED_OUT = 11010,
    IP_BAD_REQ = 11011,
    IP_BAD_ROUTE = 11012,
    IP_TTL_EXPIRED_TRANSIT = 11013,
    IP_TTL_EXPIRED_REASSEM = 11014,
    IP_PARAM_PROBLEM = 11015,
    IP_SOURCE_QUENCH = 11016,
    IP_OPTION_TOO_BIG = 11017,
    IP_BAD_DESTINATION = 11018,
    IP_GENERAL_FAILURE = 11050,
    IP_PENDING = 11255,
};

// What one received datagram (with its IP header when raw) says about the echo with this id and
// sequence sent to destination: IP_SUCCESS, the status of an ICMP error about it, or kNotOurEcho.
constexpr int kNotOurEcho = -1;
int echoReplyStatus(const quint8 *buffer, std::size_t size, bool raw, quint32 from, quint32 destination, quint16 id,
                    quint16 sequence);

class IcmpEcho
{
public:
    virtual ~IcmpEcho() = default;

    // Opens the echo handle; false when no echo can be sent at all.
    virtual bool open() = 0;
    // Sends one echo carrying data to an IPv4 address (dotted text) and waits at most timeoutMs
    // for its answer. Returns the IP status. The port is used only by the TCP fallback.
    virtual int sendEcho(const QString &address, quint16 port, const QByteArray &data, int timeoutMs) = 0;

    // A fresh echo object from the installed factory (the system one unless a test installed another).
    using Factory = std::function<std::unique_ptr<IcmpEcho>()>;
    static std::unique_ptr<IcmpEcho> create();
    static void setFactory(Factory factory); // nullptr restores the system echo
};

class SystemIcmpEcho : public IcmpEcho
{
public:
    enum class Method { None, Datagram, Raw, TcpConnect };

    // allowIcmp false skips both ICMP sockets and goes straight to the TCP fallback.
    explicit SystemIcmpEcho(bool allowIcmp = true);
    ~SystemIcmpEcho() override;
    SystemIcmpEcho(const SystemIcmpEcho &) = delete;
    SystemIcmpEcho &operator=(const SystemIcmpEcho &) = delete;

    bool open() override;
    int sendEcho(const QString &address, quint16 port, const QByteArray &data, int timeoutMs) override;
    Method method() const { return m_method; }

private:
    int icmpEcho(quint32 destination, const QByteArray &data, int timeoutMs);
    int tcpEcho(quint32 destination, quint16 port, int timeoutMs);

    bool m_allowIcmp;
    Method m_method = Method::None;
    int m_fd = -1;
};

} // namespace duve
