// The read queue's accept and drop rules with a long queue: whatever the server sends while many
// messages wait, alarm tables and events are never dropped once the start-up is done, only
// telemetry frames are, and the queue holds exactly what was accepted.
//
// Input: byte 0 = bit 0 start-up done; bytes 1-2 the messages already waiting (little-endian,
// up to 4095); then messages, each: a 4-byte first word, a byte of extra length, that many bytes.

#include "transport/log.h"
#include "transport/records.h"
#include "transport/state.h"
#include "transport/tcpthread.h"

#include <QTemporaryDir>
#include <cstdlib>

using namespace duve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    static QTemporaryDir dir;
    TransportState state;
    Log log(state, dir.path());
    state.flLoaded = (data[0] & 1) != 0;
    const std::size_t waiting = (std::size_t(data[1]) | (std::size_t(data[2]) << 8)) & 0x0FFF;
    for (std::size_t i = 0; i < waiting; ++i)
        state.ToReadQueue.push_back(FROM_NET::fromBytes(QByteArray(12, '\0')));

    std::size_t at = 3;
    while (at + 5 <= size) {
        const int32_t w = getI32(data + at);
        const std::size_t extra = data[at + 4];
        at += 5;
        const std::size_t n = std::min(extra, size - at);
        QByteArray bytes(reinterpret_cast<const char *>(data + at - 5), 4);
        bytes += QByteArray(8, '\0');
        bytes += QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(n));
        at += n;
        // Some messages shorter than the head, the rest whole.
        if (extra == 255)
            bytes.truncate(bytes.size() % 12);
        const bool whole = bytes.size() >= NetMessageHeader::kSize;
        const std::size_t before = state.ToReadQueue.size();
        const Acceptance a = acceptMessage(state, &log, FROM_NET::fromBytes(bytes));
        const std::size_t after = state.ToReadQueue.size();
        if ((a == Acceptance::Queued) != (after == before + 1) || (a != Acceptance::Queued && after != before))
            std::abort();
        const int32_t code = w & 0xFFFF;
        const bool alarmOrEvent = code == 103 || w == 17 || w == 18;
        if (whole && state.flLoaded && alarmOrEvent && a != Acceptance::Queued)
            std::abort();
        if (a == Acceptance::DroppedFull && !isTelemetryFrame(w))
            std::abort();
    }
    return 0;
}
