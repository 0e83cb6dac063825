// Packing and unpacking speed of transferred files, on 1 MiB of log-like text and 1 MiB of
// random bytes. `bench_lzw --write-inputs DIR` writes the same two files (text.bin, random.bin)
// so that scripts/bench can time other packers on them.
#include "transport/lzw.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace duve;

namespace {

constexpr int kInputSize = 1024 * 1024;

struct Lcg
{
    uint32_t s;
    uint32_t next()
    {
        s = s * 1103515245u + 12345u;
        return s >> 16;
    }
};

// Lines as a station's event log has them: time, station, device, parameter, value, state.
QByteArray textInput()
{
    static const char *const devices[] = {"modem", "LNB", "BUC", "antenna", "UPS", "router", "converter"};
    static const char *const params[] = {"level", "Eb/No", "power", "temperature", "frequency", "BER", "status"};
    static const char *const states[] = {"normal", "warning", "minor", "major", "critical", "blocked"};
    Lcg g{20240501};
    QByteArray out;
    out.reserve(kInputSize + 256);
    char line[256];
    int seconds = 0;
    while (out.size() < kInputSize) {
        seconds += int(g.next() % 30);
        const int n =
            std::snprintf(line, sizeof line, "%02d:%02d:%02d station %03u %s %u %s %d.%u %s\r\n", seconds / 3600 % 24,
                          seconds / 60 % 60, seconds % 60, g.next() % 40, devices[g.next() % std::size(devices)],
                          g.next() % 4, params[g.next() % std::size(params)], int(g.next() % 200) - 100, g.next() % 100,
                          states[g.next() % std::size(states)]);
        out.append(line, n);
    }
    out.truncate(kInputSize);
    return out;
}

QByteArray randomInput()
{
    Lcg g{7};
    QByteArray out(kInputSize, '\0');
    for (char &c : out)
        c = char(g.next() & 0xFF);
    return out;
}

void packBench(benchmark::State &state, const QByteArray &data)
{
    auto coder = std::make_unique<pack_buffer_buffer>();
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    size_t packedSize = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> packed = coder->pack(p, uint32_t(data.size()));
        packedSize = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
    state.counters["ratio"] = double(data.size()) / double(packedSize);
}

void unpackBench(benchmark::State &state, const QByteArray &data)
{
    auto packer = std::make_unique<pack_buffer_buffer>();
    const std::vector<uint8_t> packed =
        packer->pack(reinterpret_cast<const uint8_t *>(data.constData()), uint32_t(data.size()));
    auto coder = std::make_unique<unpack_buffer_buffer>();
    for (auto _ : state) {
        QByteArray out;
        if (!coder->unpack(packed.data(), uint32_t(packed.size()), out) || out.size() != data.size()) {
            state.SkipWithError("unpack failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}

bool writeInputs(const QString &dir)
{
    QDir().mkpath(dir);
    const std::pair<const char *, QByteArray> files[] = {{"text.bin", textInput()}, {"random.bin", randomInput()}};
    for (const auto &[name, data] : files) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0)
        return writeInputs(QString::fromLocal8Bit(argv[2])) ? 0 : 1;

    static const QByteArray text = textInput();
    static const QByteArray random = randomInput();
    benchmark::RegisterBenchmark("LzwPack/text", packBench, text);
    benchmark::RegisterBenchmark("LzwPack/random", packBench, random);
    benchmark::RegisterBenchmark("LzwUnpack/text", unpackBench, text);
    benchmark::RegisterBenchmark("LzwUnpack/random", unpackBench, random);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
