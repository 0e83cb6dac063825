// Arbitrary datagrams through the echo reply parser, as the raw and the datagram ICMP sockets
// receive them: anything the host's network hands over, not only answers to our echo.
//
// Input: byte 0 = bit 0 raw socket; bytes 1-4 the sender address, 5-6 the id, 7-8 the sequence;
// the rest is the datagram.

#include "platform/icmp.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace duve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9)
        return 0;
    const bool raw = (data[0] & 1) != 0;
    quint32 from = 0;
    std::memcpy(&from, data + 1, 4);
    const quint16 id = quint16(data[5] << 8 | data[6]);
    const quint16 sequence = quint16(data[7] << 8 | data[8]);
    // An exact-size copy, so that a read past the datagram is caught.
    const std::vector<quint8> datagram(data + 9, data + size);
    const int status =
        echoReplyStatus(datagram.data(), datagram.size(), raw, from, from ^ (data[0] & 2 ? 1u : 0u), id, sequence);
    if (status != kNotOurEcho && status != IP_SUCCESS && (status < IP_BUF_TOO_SMALL || status > IP_PENDING))
        std::abort();
    return 0;
}
