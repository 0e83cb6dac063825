/*
 * Tests two parts of the transport layer: the frame cutter, which rebuilds payloads from a byte
 * stream, and acceptMessage, which decides whether a received message joins the read queue or is
 * dropped. As the cases build them, a frame is a start mark, a four-byte length, the payload and
 * an end mark. Collector routes the cutter's message and badLength hooks into vectors, so each
 * test compares what was delivered and what was skipped. The acceptance tests fill a
 * TransportState by hand, count wake-ups through a registered callback, and read results back from
 * the log file or the log's line list.
 */
#include "transport/framecutter.h"
#include "transport/log.h"
#include "transport/tcpthread.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace duve;

namespace {

QByteArray bytes(std::initializer_list<uint8_t> b)
{
    // std::data on an initializer_list points at its contiguous backing array, so the listed bytes
    // are copied in one go.
    return QByteArray(reinterpret_cast<const char *>(std::data(b)), static_cast<qsizetype>(b.size()));
}
// Each mark is the other one reversed, so a stream can hold an end mark immediately followed by a
// start mark.
const QByteArray kStart = bytes({0xFC, 0xFD, 0xFE, 0xFF});
const QByteArray kEnd = bytes({0xFF, 0xFE, 0xFD, 0xFC});

// Uses putU32, the same encoder as the code under test, so hand-built length fields are encoded
// the way the cutter expects.
QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    putU32(reinterpret_cast<uint8_t *>(b.data()), v);
    return b;
}

// Collects what the cutter delivers and how often it skipped a length.
struct Collector
{
    std::vector<QByteArray> messages;
    std::vector<uint32_t> skipped;
    FrameCutter cutter;

    // The hooks capture this, so a Collector has to stay where it was built.
    Collector()
    {
        FrameCutter::Hooks h;
        h.message = [this](FROM_NET &&m) { messages.push_back(m.toByteArray()); };
        // Records each length the cutter rejects, so tests can check it is reported exactly once,
        // or never for well-formed input.
        h.badLength = [this](uint32_t l) { skipped.push_back(l); };
        cutter.setHooks(std::move(h));
    }
};

// Payloads that carry both marks inside them, one byte long, and longer than one read.
std::vector<QByteArray> trickyPayloads()
{
    // At 1500 bytes this payload cannot arrive in one small feed, so its frame is always assembled
    // across several calls.
    QByteArray big(1500, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    // Plants a start mark followed by a plausible length of 20, then a lone end mark, then end and
    // start back to back. A cutter that searched inside a payload it was already reading would cut
    // at one of them.
    big.replace(100, 4, kStart);
    big.replace(104, 4, le32(20));
    big.replace(1020, 4, kEnd);
    big.replace(1030, 8, kEnd + kStart);
    // The first payload starts with four bytes that could pass for a length, then holds a complete
    // fake frame around "abc"; the last payload is nothing but marks.
    return {
        QByteArray("\x19\x00\x00\x00", 4) + kStart + le32(3) + kEnd + QByteArray("abc"),
        QByteArray("Z"),
        big,
        kEnd + kEnd + kStart,
    };
}

} // namespace

TEST(FrameCutter, EveryWayOfSplittingDeliversEachFrameOnceIntact)
{
    const std::vector<QByteArray> payloads = trickyPayloads();
    QByteArray stream;
    for (const QByteArray &p : payloads)
        stream += framePayload(p);

    {
        // After feeds of one byte each, assembling() is false, so the last frame left no partial
        // state behind.
        SCOPED_TRACE("one byte at a time");
        Collector c;
        for (char b : stream)
            c.cutter.feed(QByteArray(1, b));
        EXPECT_EQ(c.messages, payloads);
        EXPECT_FALSE(c.cutter.assembling());
    }
    // split runs from 0 to size inclusive, so both an empty first feed and an empty second feed
    // are tried. ASSERT stops at the first bad split.
    for (qsizetype split = 0; split <= stream.size(); ++split) {
        Collector c;
        c.cutter.feed(stream.left(split));
        c.cutter.feed(stream.mid(split));
        ASSERT_EQ(c.messages, payloads) << "split at " << split;
        ASSERT_TRUE(c.skipped.empty()) << "split at " << split;
    }
}

TEST(FrameCutter, TwoFramesInOneReadAreBothDeliveredInOrder)
{
    Collector c;
    const QByteArray two = framePayload("first-payload") + framePayload("second");
    // Skips feed(): the bytes go straight into the buffer readPointer exposes, and parse gets
    // their count and returns how many messages it delivered.
    std::memcpy(c.cutter.readPointer(), two.constData(), two.size());
    EXPECT_EQ(c.cutter.parse(static_cast<int>(two.size())), 2);
    EXPECT_EQ(c.messages, (std::vector<QByteArray>{"first-payload", "second"}));
}

TEST(FrameCutter, SkipsAndResynchronises)
{
    const QByteArray good = framePayload("good-one");
    QByteArray atLimit(int(kMaxPayload), 'x');
    struct Case
    {
        const char *name;
        QByteArray stream;
        std::vector<QByteArray> delivered;
        std::vector<uint32_t> skipped;
    };
    // Each case is a faulty stream followed by a good frame, which must still come through. Only
    // bad lengths are reported: 0, 1,000,000 and 0xFFFFFFFF are, but a wrong end mark is not.
    // Because kMaxPayload bytes are accepted and 1,000,000 are refused, the limit lies below
    // 1,000,000.
    const Case cases[] = {
        {"garbage before a start mark", QByteArray("\xFC\xFD\x01garbage\xFF\xFE", 12) + good, {"good-one"}, {}},
        {"length 0", kStart + le32(0) + kEnd + good, {"good-one"}, {0}},
        {"length 1,000,000", kStart + le32(1000000) + QByteArray(16, 'q') + good, {"good-one"}, {1000000}},
        {"length 0xFFFFFFFF", kStart + le32(0xFFFFFFFFu) + good, {"good-one"}, {0xFFFFFFFFu}},
        // The search resumes four bytes behind where the end mark should have been.
        {"wrong end mark, then a good frame", kStart + le32(4) + "abcd" + "WXYZ" + good, {"good-one"}, {}},
        {"wrong end mark swallowing a frame that starts at its place",
         kStart + le32(4) + "abcd" + good + framePayload("next"),
         {"next"},
         {}},
        {"largest accepted length", framePayload(atLimit) + good, {atLimit, "good-one"}, {}},
    };
    for (const Case &k : cases) {
        Collector c;
        c.cutter.feed(k.stream);
        EXPECT_EQ(c.messages, k.delivered) << k.name;
        EXPECT_EQ(c.skipped, k.skipped) << k.name;
    }
}

namespace {
// Puts w in the first four bytes of a zeroed buffer of size bytes; when size is under 4, the
// buffer stays all zero.
FROM_NET messageWithWord(int32_t w, int size = 12)
{
    QByteArray b(size, '\0');
    if (size >= 4)
        putI32(reinterpret_cast<uint8_t *>(b.data()), w);
    return FROM_NET::fromBytes(b);
}
} // namespace

TEST(FrameAccept, DropRulesBeforeStartUpAndWhenTheQueueIsFull)
{
    constexpr int32_t kFrame1 = 65536;
    // 0x80000002 has 0x8000 (32768) in its high half and 2 in its low half. Like a plain 2, it is
    // queued even before start-up with 100 already waiting.
    const int32_t negative = int32_t(0x80000002u); // frame number 32768
    struct Case
    {
        bool loaded;
        int waiting;
        int32_t w;
        Acceptance expected;
    };
    // The low 16 bits pick the code and the high 16 bits a frame number, e.g. 100 + kFrame1 is
    // code 100 in frame 1. Before loading, codes 17, 18, 100 and 103 are dropped and 2, 25, 26 and
    // 30 are queued. After loading, 100 waiting already drops 101, 150 and a code 100 with a
    // nonzero frame, yet code 100 in frame 0 still queues.
    const Case cases[] = {
        {false, 0, 17, Acceptance::DroppedLoading},
        {false, 0, 18, Acceptance::DroppedLoading},
        {false, 0, 103, Acceptance::DroppedLoading},
        {false, 0, 100, Acceptance::DroppedLoading},
        {false, 0, 100 + kFrame1, Acceptance::DroppedLoading},
        {false, 0, 25, Acceptance::Queued},
        {false, 0, 26, Acceptance::Queued},
        {false, 0, 30, Acceptance::Queued},
        {false, 0, 2, Acceptance::Queued},
        {false, 100, negative, Acceptance::Queued},
        {true, 0, 17, Acceptance::Queued},
        {true, 99, 103, Acceptance::Queued},
        {true, 100, 100, Acceptance::Queued},
        {true, 100, 2, Acceptance::Queued},
        {true, 100, 100 + kFrame1, Acceptance::DroppedFull},
        {true, 100, 101, Acceptance::DroppedFull},
        {true, 2000, 150 + 3 * kFrame1, Acceptance::DroppedFull},
        // Only telemetry gives way to a long queue: alarm tables, events and answers never do.
        {true, 100, 103, Acceptance::Queued},
        {true, 2000, 103, Acceptance::Queued},
        {true, 100, 103 + kFrame1, Acceptance::Queued},
        {true, 2000, 17, Acceptance::Queued},
        {true, 100, 18 + kFrame1, Acceptance::Queued},
        {true, 100, 19 + 2 * kFrame1, Acceptance::Queued},
    };
    for (const Case &k : cases) {
        TransportState st;
        st.flLoaded = k.loaded;
        for (int i = 0; i < k.waiting; ++i)
            st.ToReadQueue.push_back(messageWithWord(1));
        // The dispatcher sleeps while nothing waits: every message queued wakes it, before and
        // after the start-up alike; a dropped one does not.
        struct Wakes
        {
            TransportState &state;
            int count = 0;
            explicit Wakes(TransportState &s) : state(s)
            {
                setAnswerWake(state, this, [this] { ++count; });
            }
            // Unregisters by the same key, so the state holds no callback into a Wakes that has
            // been destroyed.
            ~Wakes() { clearAnswerWake(state, this); }
        } wakes(st);
        EXPECT_EQ(acceptMessage(st, nullptr, messageWithWord(k.w)), k.expected)
            << "w=" << k.w << " loaded=" << k.loaded << " waiting=" << k.waiting;
        // A queued message adds exactly one entry; a dropped one leaves the queue as it was.
        const std::size_t expectedSize = k.waiting + (k.expected == Acceptance::Queued ? 1 : 0);
        ASSERT_EQ(st.ToReadQueue.size(), expectedSize);
        EXPECT_EQ(wakes.count, k.expected == Acceptance::Queued ? 1 : 0)
            << "w=" << k.w << " loaded=" << k.loaded << " waiting=" << k.waiting;
        if (k.expected == Acceptance::Queued)
            EXPECT_EQ(getI32(st.ToReadQueue.back().buffer.get()), k.w);
    }
}

TEST(FrameAccept, DroppedMessagesAreLoggedAsDroppedNeverAsQueued)
{
    QTemporaryDir dir;
    TransportState st;
    Log log(st, dir.path());
    log.setFileName(dir.filePath(QStringLiteral("proto.txt")));
    // Only LOG_ERROR is switched on, yet all the drop and queue lines are expected in the file.
    log.LogData.categories = 1 << LOG_ERROR;
    log.LogData.on = 1;
    log.startWriter();
    for (int i = 0; i < 200 && !log.LogData.fileOpen.load(); ++i)
        QThread::msleep(10); // polls until the writer thread has opened the file
    ASSERT_TRUE(log.LogData.fileOpen.load());

    st.flLoaded = true;
    // 150 waiting is above the 100 that already causes a drop.
    for (int i = 0; i < 150; ++i)
        st.ToReadQueue.push_back(messageWithWord(17));
    // The sizes 40, 52 and 64 differ, so the total= in each log line shows which call wrote it.
    EXPECT_EQ(acceptMessage(st, &log, messageWithWord(101, 40)), Acceptance::DroppedFull);
    EXPECT_EQ(acceptMessage(st, &log, messageWithWord(103, 52)), Acceptance::Queued);
    st.flLoaded = false;
    EXPECT_EQ(acceptMessage(st, &log, messageWithWord(100, 64)), Acceptance::DroppedLoading);
    // Stopping the writer and waiting for it to end makes sure the file is complete before it is
    // read.
    log.stopWriter();
    log.waitWriterEnded();

    QFile f(log.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("DROPPED (read queue 150) code=101 frame=0 total=40")))
        << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("PUT IN QUEUE total=40"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("PUT IN QUEUE total=52"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("DROPPED BEFORE LOADING code=100 frame=0 total=64"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("PUT IN QUEUE total=64"))) << qPrintable(text);
}

TEST(FrameAccept, ShortMessagesAreDroppedWithALogLineAndFileAnswersAreNamed)
{
    QTemporaryDir dir;
    TransportState st;
    Log log(st, dir.path());
    // The writer is never started here, so lines are read back from the list with takeListLine.
    // All three sizes are below 12, the size accepted elsewhere.
    for (int size : {0, 3, 11}) {
        EXPECT_EQ(acceptMessage(st, &log, messageWithWord(2, size)), Acceptance::DroppedShort) << size;
        LOG_DATA line;
        ASSERT_TRUE(log.takeListLine(line));
        EXPECT_TRUE(line.text.contains(QStringLiteral("SHORT MESSAGE"))) << qPrintable(line.text);
    }
    EXPECT_TRUE(st.ToReadQueue.empty());

    // A file answer's name runs to the end of the message when no zero ends it.
    QByteArray named(12, '\0');
    named[0] = 30;
    // Code 30 with its name starting right after the 12-byte header.
    named += "T012.equipment";
    EXPECT_EQ(acceptMessage(st, &log, FROM_NET::fromBytes(named)), Acceptance::Queued);
    QByteArray failed(12, '\0');
    failed[0] = 30;
    // A negative word at offset 8 replaces the name with "ERROR: -5" in the log line.
    putI32(reinterpret_cast<uint8_t *>(failed.data()) + 8, -5);
    EXPECT_EQ(acceptMessage(st, &log, FROM_NET::fromBytes(failed)), Acceptance::Queued);
    QStringList lines;
    LOG_DATA line;
    while (log.takeListLine(line))
        lines << line.text;
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("TClientTCPThread::MakeNetMessage PUT IN QUEUE GET_FILE=T012.equipment"),
                           QStringLiteral("TClientTCPThread::MakeNetMessage PUT IN QUEUE GET_FILE=ERROR: -5")}));
}
