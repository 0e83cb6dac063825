// The frame cutter and the accept rules on arbitrary bytes, read in arbitrary chunk sizes.
// Input: byte 0 low nibble = how many chunk-size bytes follow (0 means reads of 1024), bit 4 = start-up done;
// the rest is the received stream.

#include "transport/framecutter.h"
#include "transport/tcpthread.h"

#include <cstdlib>
#include <cstring>

using namespace duve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t sizeCount = std::min<std::size_t>(data[0] & 0x0F, size - 1);
    const bool loaded = (data[0] & 0x10) != 0;
    const uint8_t *sizes = data + 1;
    const uint8_t *stream = sizes + sizeCount;
    std::size_t left = size - 1 - sizeCount;

    TransportState state;
    state.flLoaded = loaded;
    FrameCutter::Hooks hooks;
    hooks.message = [&state](FROM_NET &&m) {
        if (m.size < 1 || m.size > int32_t(kMaxPayload) || !m.buffer)
            std::abort();
        acceptMessage(state, nullptr, std::move(m));
    };
    FrameCutter cutter(std::move(hooks));

    std::size_t turn = 0;
    while (left > 0) {
        std::size_t chunk = sizeCount ? std::size_t(sizes[turn++ % sizeCount]) * 8 + 1 : FrameCutter::kReadSize;
        chunk = std::min({chunk, left, std::size_t(FrameCutter::kReadSize)});
        std::memcpy(cutter.readPointer(), stream, chunk);
        cutter.parse(int(chunk));
        stream += chunk;
        left -= chunk;
    }
    // What was queued is readable to its end.
    unsigned sum = 0;
    for (const FROM_NET &m : state.ToReadQueue)
        for (int32_t i = 0; i < m.size; ++i)
            sum += m.buffer[i];
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
