// Cutting throughput of the receive path: many frames of mixed sizes read 1024 bytes at a time.

#include "transport/framecutter.h"

#include <benchmark/benchmark.h>
#include <cstring>

using namespace duve;

namespace {

// Builds one stream of count framed payloads: every 50th (i = 0, 50, …) is 20000 bytes, the rest
// 40 + (i*37) % 900, so 40 to 939 bytes (i = 1 gives 77), each starting with byte 100.
QByteArray manyFrames(int count)
{
    QByteArray stream;
    for (int i = 0; i < count; ++i) {
        // Telemetry-sized payloads with an occasional large file answer.
        const int size = (i % 50 == 0) ? 20000 : 40 + (i * 37) % 900;
        QByteArray payload(size, char(i));
        payload[0] = char(100);
        stream += framePayload(payload);
    }
    return stream;
}

void BM_FrameCutting(benchmark::State &state)
{
    // Built once before the timed loop, so only the cutting is measured.
    const QByteArray stream = manyFrames(int(state.range(0)));
    std::size_t delivered = 0;
    FrameCutter::Hooks hooks;
    hooks.message = [&delivered](FROM_NET &&m) { delivered += std::size_t(m.size); };
    FrameCutter cutter(std::move(hooks));
    for (auto _ : state) {
        const char *p = stream.constData();
        qsizetype left = stream.size();
        while (left > 0) {
            // Slices of kReadSize bytes; the stream's last slice may be shorter.
            const int chunk = int(std::min<qsizetype>(left, FrameCutter::kReadSize));
            // The bytes go into the cutter's own buffer first, then parse() is told how many
            // arrived.
            std::memcpy(cutter.readPointer(), p, std::size_t(chunk));
            cutter.parse(chunk);
            p += chunk;
            left -= chunk;
        }
    }
    // Keeps the delivered byte total alive so the message hook is not optimized away.
    benchmark::DoNotOptimize(delivered);
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}

} // namespace

BENCHMARK(BM_FrameCutting)->Arg(1000)->Arg(10000);
