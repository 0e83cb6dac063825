#include "transport/lzw.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace duve;

namespace {

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// A small fixed generator so that the golden digests below do not depend on the library.
struct Lcg
{
    uint32_t s;
    uint32_t next()
    {
        s = s * 1103515245u + 12345u;
        return s >> 16;
    }
};

QByteArray textLike(int n, uint32_t seed = 1)
{
    static const char *const words[] = {"station", "telemetry", "alarm", "carrier", "uplink", "downlink", "modem",
                                        "antenna", "power",     "level", "status",  "normal", "warning",  "critical",
                                        "blocked", "0",         "1",     "25",      "-12.5",  "dBm",      "MHz",
                                        "LNB",     "BUC",       "=",     ";"};
    Lcg g{seed};
    QByteArray out;
    while (out.size() < n) {
        out += words[g.next() % std::size(words)];
        out += g.next() % 8 == 0 ? '\n' : ' ';
    }
    out.truncate(n);
    return out;
}

QByteArray randomBytes(int n, uint32_t seed = 2)
{
    Lcg g{seed};
    QByteArray out(n, '\0');
    for (char &c : out)
        c = char(g.next() & 0xFF);
    return out;
}

QByteArray pack(const QByteArray &data)
{
    QByteArray packed;
    EXPECT_TRUE(lzwPack(data, packed));
    return packed;
}

// Builds a stream from a length and a list of codes, packed as the format packs them.
QByteArray stream(uint32_t n, std::initializer_list<int> codes)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((n >> (8 * i)) & 0xFF);
    int half = -1;
    for (int code : codes) {
        if (half < 0) {
            out += char(code >> 4);
            half = code & 0xF;
        } else {
            out += char((half << 4) | (code >> 8));
            out += char(code & 0xFF);
            half = -1;
        }
    }
    return out;
}

} // namespace

TEST(Lzw, GoldenVectors)
{
    auto coder = std::make_unique<pack_buffer_buffer>();
    const uint8_t abc[] = {'a', 'b', 'c'};
    const std::vector<uint8_t> packed = coder->pack(abc, 3);
    EXPECT_EQ(coder->oneByteCode('a'), 2192);
    EXPECT_EQ(coder->oneByteCode('b'), 312);
    EXPECT_EQ(coder->oneByteCode('c'), 2326);

    const QByteArray abcPacked = hex("03000000"
                                     "89013891680006"
                                     "59DF5C14AE319CA15C");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(packed.data()), qsizetype(packed.size())), abcPacked);
    QByteArray out;
    ASSERT_TRUE(lzwUnpack(abcPacked, out));
    EXPECT_EQ(out, QByteArray("abc"));

    // Empty data: the length 0 and the codes of the padding; it unpacks to an empty file.
    const QByteArray emptyPacked = pack(QByteArray());
    EXPECT_EQ(emptyPacked, hex("00000000"
                               "8000659df5c14ae319ca15c1"));
    out = "junk";
    ASSERT_TRUE(lzwUnpack(emptyPacked, out));
    EXPECT_TRUE(out.isEmpty());
    ASSERT_TRUE(lzwUnpack(QByteArray(), out));
    EXPECT_TRUE(out.isEmpty());

    // Larger streams that fill and freeze the table, against digests of an independent packer.
    EXPECT_EQ(QCryptographicHash::hash(pack(textLike(300000)), QCryptographicHash::Sha1).toHex(),
              "a82433c34c92a7c669996415c88f9c8be1f7a077");
    EXPECT_EQ(QCryptographicHash::hash(pack(randomBytes(300000)), QCryptographicHash::Sha1).toHex(),
              "7984be5c75c71fd480d46d3bbf327415c81aadb5");
}

TEST(Lzw, RoundTrips)
{
    QByteArray zeroTail = textLike(20000);
    zeroTail += QByteArray(5000, '\0');
    QByteArray zeroRuns;
    for (int i = 0; i < 200; ++i)
        zeroRuns += "x" + QByteArray(i * 7, '\0');
    zeroRuns += QByteArray(4000, '\0');

    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"one byte", QByteArray("z")},
        {"one zero", QByteArray(1, '\0')},
        {"repeated byte", QByteArray(1000, 'a')}, // codes written right after being added
        {"text", textLike(400000)},
        {"random", randomBytes(400000)},
        {"zeros filling the table", QByteArray(8 * 1024 * 1024, '\0')},
        {"text then zeros", zeroTail},
        {"growing zero runs", zeroRuns},
        {"zero tail after freeze", randomBytes(300000) + QByteArray(70000, '\0')},
        // Strings copied from earlier output within the last 16 bytes, where short copies may
        // not spill past the end.
        {"short text", textLike(23)},
        {"text ending in a repeat", textLike(5000) + textLike(5000).right(9)},
        {"random ending in zeros", randomBytes(5000) + QByteArray(11, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray packed = pack(c.data);
        QByteArray out;
        QString error;
        ASSERT_TRUE(lzwUnpack(packed, out, &error)) << error.toStdString();
        EXPECT_TRUE(out == c.data);
    }
}

TEST(Lzw, LastCodeCoveringDataIsCompleted)
{
    // The table holds "\1" followed by many zeros, so the last string starts at the final data
    // byte: without its low half the unpacker would give a zero there.
    QByteArray data;
    for (int i = 0; i < 71; ++i)
        data += '\1' + QByteArray(41, '\0');
    data += '\1';
    const QByteArray packed = pack(data);
    EXPECT_EQ(packed.size(), 222); // one byte more than the bare format
    EXPECT_EQ((packed.size() - 4) % 3, 2);
    QByteArray out;
    ASSERT_TRUE(lzwUnpack(packed, out));
    EXPECT_TRUE(out == data);
    EXPECT_EQ(out.back(), '\1');

    // The bare stream would give a zero for the final byte: it is refused rather than taken wrong.
    QString error;
    EXPECT_FALSE(lzwUnpack(packed.left(221), out, &error));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(Lzw, SameCoderPacksTwiceIdentically)
{
    auto coder = std::make_unique<pack_buffer_buffer>();
    const QByteArray data = textLike(50000);
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    const std::vector<uint8_t> first = coder->pack(p, uint32_t(data.size()));
    const std::vector<uint8_t> second = coder->pack(p, uint32_t(data.size()));
    EXPECT_EQ(first, second);

    auto unpacker = std::make_unique<unpack_buffer_buffer>();
    QByteArray a, b;
    ASSERT_TRUE(unpacker->unpack(first.data(), uint32_t(first.size()), a));
    ASSERT_TRUE(unpacker->unpack(second.data(), uint32_t(second.size()), b));
    EXPECT_TRUE(a == data);
    EXPECT_TRUE(b == data);
}

// lzwPack and lzwUnpack keep one coder per thread. Whatever ran before on that thread (other
// files, a full table, a refused stream), each call gives the bytes of a coder made for it alone.
TEST(Lzw, KeptCodersGiveTheBytesOfFreshOnes)
{
    const QByteArray inputs[] = {textLike(60000, 3),
                                 randomBytes(200000, 4),
                                 QByteArray("abc"),
                                 QByteArray(300000, '\0'),
                                 textLike(60000, 3),
                                 QByteArray(),
                                 textLike(5000, 9) + QByteArray(3000, '\0')};
    auto freshPack = [](const QByteArray &data) {
        auto coder = std::make_unique<pack_buffer_buffer>();
        const std::vector<uint8_t> v =
            coder->pack(reinterpret_cast<const uint8_t *>(data.constData()), uint32_t(data.size()));
        return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
    };
    auto run = [&] {
        int failures = 0;
        for (const QByteArray &data : inputs) {
            QByteArray packed, out, junk;
            failures += !lzwPack(data, packed) || packed != freshPack(data);
            // A refused stream between two good ones leaves nothing behind.
            QString error;
            failures += lzwUnpack(stream(100, {2192, 312, 33, 2326}), junk, &error);
            failures += !lzwUnpack(packed, out) || out != data;
        }
        return failures;
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(run(), 0); // the same thread again, coders warm
    int other = -1;
    std::thread worker([&] { other = run(); });
    const int here = run();
    worker.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(here, 0);
}

TEST(Lzw, RefusesBadStreams)
{
    const int a = 2192;
    QByteArray overLimit = stream(64u * 1024 * 1024 + 1, {a, a});
    overLimit += QByteArray(30000, '\0');
    const QByteArray truncated = pack(randomBytes(100000)).left(30000);

    const struct
    {
        const char *name;
        QByteArray packed;
    } cases[] = {
        {"shorter than the length", hex("0300")},
        {"length over 64 MiB", overLimit},
        {"length over 2731 per packed byte", stream(2732 * 20, {a, a, a, a, a, a, a, a, a, a, a})},
        {"no code", hex("0300000089")},
        {"first code not in use", stream(3, {33, a})},
        {"unused code that was never added", stream(100, {a, 312, 33, 2326})},
        // A decoder that follows code 33 anyway builds a string whose predecessor is itself and
        // overflows its stack on the last code.
        {"self-referring string", hex("6400000089002170c021")},
        {"cut off", truncated},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out("junk");
        QString error;
        EXPECT_FALSE(lzwUnpack(c.packed, out, &error));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Lzw, ZeroLengthAndShortTails)
{
    QByteArray out("junk");
    // A length of 0 is an empty file whatever follows.
    ASSERT_TRUE(lzwUnpack(stream(0, {2192, 312}), out));
    EXPECT_TRUE(out.isEmpty());

    // Data ending in zero runs of every length around the padding: the unfinished last code may
    // cover some of the data's zeros, and the stream must still be taken.
    for (int k = 0; k <= 300; ++k) {
        SCOPED_TRACE(k);
        const QByteArray data = textLike(3000) + QByteArray(k, '\0');
        ASSERT_TRUE(lzwUnpack(pack(data), out));
        EXPECT_TRUE(out == data);
    }
    for (int k : {1000, 3000, 3841, 5000}) {
        SCOPED_TRACE(k);
        QByteArray data;
        for (int i = 0; i < 60; ++i)
            data += QByteArray(1, '\1') + QByteArray(i * 40, '\0');
        data += QByteArray(k, '\0');
        ASSERT_TRUE(lzwUnpack(pack(data), out));
        EXPECT_TRUE(out == data);
    }
}

TEST(Lzw, RefusesStreamsCutShort)
{
    QFile typeFile(QStringLiteral(DUVE_TEST_DATA "/model/T005.equipment"));
    ASSERT_TRUE(typeFile.open(QIODevice::ReadOnly));
    const QByteArray type = typeFile.readAll();
    ASSERT_GT(type.size(), 1000);
    const QByteArray zeroTail = textLike(20000) + QByteArray(5000, '\0');

    const struct
    {
        const char *name;
        QByteArray packed;
    } cases[] = {
        {"complete codes, eight bytes short", stream(10, {2192, 312})},
        {"type file less its last 40 bytes", pack(type).chopped(40)},
        {"type file cut at two thirds", pack(type).left(pack(type).size() * 2 / 3)},
        {"zero tail cut within the text", pack(zeroTail).left(2000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out("junk");
        QString error;
        EXPECT_FALSE(lzwUnpack(c.packed, out, &error));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("short"))) << qPrintable(error);
    }
}
