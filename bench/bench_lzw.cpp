// Packing and unpacking speed of transferred files beside ncompress's compress -b12 and its real
// uncompress (uncompress.real; Debian's "uncompress" is gzip's shell wrapper), in one run on the
// same three 4 MiB inputs: the demo type files repeated, a generated INI text and random bytes.
// Ours is timed as the program calls it, lzwPack and lzwUnpack once per file on a fresh copy of the
// input. The tools run once per file as processes reading the file (from the page cache) and
// writing to /dev/null; their process start-up is taken off, so both sides are timed without
// process start-up and without file output. The start-up is the same tool's time on an empty input,
// run just before each run on a file, as many times as the file's runs.
// Each round times everything once; the medians of the rounds are printed, and beside them the
// best of each side: ours at its best round, the tool's least time less its least start-up.
//
//   bench_lzw [--rounds N] [--write-inputs DIR]
//
// Exits 1 when a round trip does not give the input back or a tool fails.

#include "transport/lzw.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace duve;

namespace {

constexpr int kInputSize = 4 * 1024 * 1024;

struct Lcg
{
    uint32_t s;
    uint32_t next()
    {
        s = s * 1103515245u + 12345u;
        return s >> 16;
    }
};

QByteArray typeFilesInput()
{
    QByteArray one;
    const QDir dir(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment"));
    for (const QString &name : dir.entryList({QStringLiteral("*.equipment")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            one += f.readAll();
    }
    if (one.isEmpty())
        return {};
    QByteArray out;
    out.reserve(kInputSize + one.size());
    while (out.size() < kInputSize)
        out += one;
    out.truncate(kInputSize);
    return out;
}

// A type description file as a large project would have it: many parameters, frames and names.
QByteArray iniInput()
{
    static const char *const units[] = {"dB", "dBm", "MHz", "V", "A", "C", "%", "ms"};
    static const char *const words[] = {"Level",  "Power", "Frequency", "Temperature", "Voltage",
                                        "Status", "Mode",  "Alarm",     "Carrier",     "Offset"};
    Lcg g{20240501};
    QByteArray out;
    out.reserve(kInputSize + 512);
    char line[256];
    int section = 0;
    while (out.size() < kInputSize) {
        ++section;
        int n = std::snprintf(line, sizeof line, "[TM_KADR_%d]\r\nStruct=0.%u.%u.0.0.0\r\nBase=BASE\r\n", section,
                              g.next() % 16, g.next() % 16);
        out.append(line, n);
        const int params = 8 + int(g.next() % 24);
        for (int p = 1; p <= params; ++p) {
            n = std::snprintf(line, sizeof line, "Param_%d=%u\r\nTitle_%d=%s %s %u\r\nScale_%d=%u.%02u\r\n", p,
                              g.next() % 200, p, words[g.next() % std::size(words)], words[g.next() % std::size(words)],
                              g.next() % 8, p, g.next() % 10, g.next() % 100);
            out.append(line, n);
            if (g.next() % 3 == 0) {
                n = std::snprintf(line, sizeof line, "Unit_%d=%s\r\n", p, units[g.next() % std::size(units)]);
                out.append(line, n);
            }
        }
        out.append("\r\n");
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

// Runs a program with stdin and stdout redirected to files; seconds, or -1 on failure.
double runTool(const std::vector<const char *> &argv, const QString &in, const QString &out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray inPath = QFile::encodeName(in), outPath = QFile::encodeName(out);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> args;
    for (const char *a : argv)
        args.push_back(const_cast<char *>(a));
    args.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    // compress exits 2 when the output is larger than the input; the output is still written.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2))
        return -1;
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 7;
    QString inputsDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--write-inputs") == 0)
            inputsDir = QString::fromLocal8Bit(argv[i + 1]);
    }

    struct Input
    {
        const char *name;
        QByteArray data;
        std::vector<double> pack, unpack, compress, uncompress, compressStart, uncompressStart;
        qsizetype packedSize = 0, compressedSize = 0;
    };
    std::vector<Input> inputs;
    inputs.push_back({"type files", typeFilesInput()});
    inputs.push_back({"INI text", iniInput()});
    inputs.push_back({"random", randomInput()});
    for (const Input &in : inputs)
        if (in.data.size() != kInputSize) {
            std::fprintf(stderr, "bench_lzw: input '%s' could not be made\n", in.name);
            return 1;
        }

    QTemporaryDir tmp;
    const QString dir = inputsDir.isEmpty() ? tmp.path() : inputsDir;
    QDir().mkpath(dir);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (!writeFile(QStringLiteral("%1/in%2.bin").arg(dir).arg(i), inputs[i].data))
            return 1;
    // The tools' packed files, made once; the empty input measures their start-up.
    const QString tiny = dir + QStringLiteral("/empty.bin"), tinyZ = dir + QStringLiteral("/empty.Z");
    const QString devNull = QStringLiteral("/dev/null");
    if (!writeFile(tiny, QByteArray()) || runTool({"compress", "-b12", "-c"}, tiny, tinyZ) < 0) {
        std::fprintf(stderr, "bench_lzw: compress failed (is ncompress installed?)\n");
        return 1;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (runTool({"compress", "-b12", "-c"}, QStringLiteral("%1/in%2.bin").arg(dir).arg(i),
                    QStringLiteral("%1/in%2.Z").arg(dir).arg(i)) < 0)
            return 1;

    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            Input &in = inputs[i];
            // A fresh copy, as a file read from disk would be.
            const QByteArray fresh(in.data.constData(), in.data.size());
            QByteArray packed, out;
            QElapsedTimer t;
            t.start();
            lzwPack(fresh, packed);
            in.pack.push_back(double(t.nsecsElapsed()) / 1e9);
            const QByteArray freshPacked(packed.constData(), packed.size());
            t.restart();
            const bool ok = lzwUnpack(freshPacked, out);
            in.unpack.push_back(double(t.nsecsElapsed()) / 1e9);
            if (!ok || out != in.data) {
                std::fprintf(stderr, "bench_lzw: '%s' does not round-trip\n", in.name);
                return 1;
            }
            in.packedSize = packed.size();

            const QString src = QStringLiteral("%1/in%2.bin").arg(dir).arg(i);
            const QString z = QStringLiteral("%1/in%2.Z").arg(dir).arg(i);
            // Each run beside a run of the same tool on the empty input: its start-up then.
            const double c0 = runTool({"compress", "-b12", "-c"}, tiny, devNull);
            const double c = runTool({"compress", "-b12", "-c"}, src, devNull);
            const double u0 = runTool({"uncompress.real", "-c"}, tinyZ, devNull);
            const double u = runTool({"uncompress.real", "-c"}, z, devNull);
            if (c0 < 0 || c < 0 || u0 < 0 || u < 0) {
                std::fprintf(stderr, "bench_lzw: compress or uncompress.real failed (is ncompress installed?)\n");
                return 1;
            }
            in.compress.push_back(c);
            in.compressStart.push_back(c0);
            in.uncompress.push_back(u);
            in.uncompressStart.push_back(u0);
            in.compressedSize = QFileInfo(z).size();
        }
    }

    const double mb = kInputSize / 1e6;
    std::printf("bench_lzw: in-process lzwPack / lzwUnpack beside ncompress compress -b12 / uncompress.real with\n"
                "           their process start-up taken off; %d rounds, MB/s of %.1f MB inputs; both without file\n"
                "           output (ours: one call per file, fresh input in memory; the tools: one process per file,\n"
                "           output to /dev/null, less the same tool's time on an empty input run just before it).\n"
                "           Median of the rounds, and (best): ours at its best round beside the tool's least time\n"
                "           less its least start-up\n",
                rounds, mb);
    std::printf("%-12s %9s %9s %7s %7s %9s %11s %7s %7s %8s %8s\n", "input", "pack", "compress", "ratio", "(best)",
                "unpack", "uncompress", "ratio", "(best)", "ours %", "tool %");
    const auto least = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    // The tool's time without start-up, never below a microsecond.
    const auto net = [](const std::vector<double> &runs, const std::vector<double> &starts) {
        std::vector<double> v;
        for (std::size_t k = 0; k < runs.size(); ++k)
            v.push_back(std::max(1e-6, runs[k] - starts[k]));
        return v;
    };
    for (const Input &in : inputs) {
        const double p = mb / median(in.pack), c = mb / median(net(in.compress, in.compressStart));
        const double u = mb / median(in.unpack), d = mb / median(net(in.uncompress, in.uncompressStart));
        const double pb = mb / least(in.pack), cb = mb / std::max(1e-6, least(in.compress) - least(in.compressStart));
        const double ub = mb / least(in.unpack),
                     db = mb / std::max(1e-6, least(in.uncompress) - least(in.uncompressStart));
        std::printf("%-12s %9.1f %9.1f %7.2f %7.2f %9.1f %11.1f %7.2f %7.2f %8.1f %8.1f\n", in.name, p, c, p / c,
                    pb / cb, u, d, u / d, ub / db, 100.0 * double(in.packedSize) / kInputSize,
                    100.0 * double(in.compressedSize) / kInputSize);
    }
    return 0;
}
