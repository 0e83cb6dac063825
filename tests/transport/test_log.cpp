/*
 * Tests for the transport log: how a line is routed to the on-screen message list and to the file
 * queue, and how the background writer turns that queue into a cp1251 file. The routing depends on
 * the category bits in LogData, the on flag, the file-open flag and the closing flag in
 * TransportState. A line is also made single-line and cut to a fixed length before either copy is
 * kept. Writer tests start it, feed it lines, then stop it and wait before reading the file. A
 * manual clock fixes every time stamp, so whole files and list entries can be compared exactly.
 */
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace duve;

namespace {

// Polls pred every 2 ms on the calling thread until it holds or ms have passed, and returns false
// on timeout. It sleeps rather than running the event loop, so it only suits conditions that the
// writer thread sets on its own.
template <typename Pred> bool waitFor(Pred pred, int ms = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Each test gets a fresh temporary folder, a manual clock and a Log whose file is proto.txt in
// that folder. m_log is declared last because its initializer uses m_state and m_dir, and members
// are built in declaration order.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Boxes are recorded globally, so they are cleared on both sides of a test; otherwise
        // shown() would count another test's boxes.
        MessageBoxSeam::reset();
        ASSERT_TRUE(m_dir.isValid());
        m_log.setFileName(m_dir.filePath("proto.txt"));
    }
    void TearDown() override { MessageBoxSeam::reset(); }

    // Switches file logging on and waits until the writer holds the file open.
    void startLogging(int categories)
    {
        // Categories and on are set before the writer starts. Waiting for fileOpen matters
        // because, as the first test's table shows, nothing is queued before the file is open.
        m_log.LogData.categories = categories;
        m_log.LogData.on = 1;
        m_log.startWriter();
        ASSERT_TRUE(waitFor([&] { return m_log.LogData.fileOpen.load(); }));
    }

    void stopAndWait()
    {
        // The file is only complete once the writer has ended, so callers read it after this
        // returns.
        m_log.stopWriter();
        m_log.waitWriterEnded();
    }

    QString fileText(const QString &name = {}) const
    {
        // An empty name means the log's current file name, which can differ from the one set in
        // SetUp after a fallback.
        QFile f(name.isEmpty() ? m_log.fileName() : name);
        if (!f.open(QIODevice::ReadOnly)) {
            return QString();
        }
        return fromCp1251(f.readAll());
    }

    // The dated lines of the file without their date prefix.
    QStringList bodyLines(const QString &text) const
    {
        QStringList out;
        for (const QString &l : text.split(QStringLiteral("\r\n"))) {
            // A dated line is "dd.mm.yyyy hh:mm:ss.cc text": a '.' at index 2, a space at index
            // 22, and the text from index 23 on. For example, "01.01.2026 12:00:01.23 второй"
            // yields "второй". Stop and close lines fail the index-2 check, and the start line is
            // dropped by its word.
            if (l.size() > 23 && l.at(2) == u'.' && l.at(22) == u' ' && !l.contains(QStringLiteral("Старт"))) {
                out << l.mid(23);
            }
        }
        return out;
    }

    // A manual clock that only moves when a test advances it; the expected texts show the fixed
    // start of the day it reads.
    ScopedManualClock m_clock;
    TransportState m_state;
    QTemporaryDir m_dir;
    Log m_log{m_state, m_dir.path()};
};

} // namespace

TEST_F(LogTest, LogQueueFollowsMaskCategoriesAndState)
{
    // categories is the log's bit set, mask is the report's bits, and queued is the expected
    // result. For example, {32|64, 64} is queued because they share bit 64, while {512, 32} is
    // not. A mask of -1 matches any nonzero categories but nothing when categories is 0.
    struct Case
    {
        int categories;
        int mask;
        int on;
        bool fileOpen;
        bool closing;
        bool queued;
    };
    const Case cases[] = {
        {512, 512, 1, true, false, true},  {512, 32, 1, true, false, false},   {32 | 64, 64, 1, true, false, true},
        {1, -1, 1, true, false, true},     {0, -1, 1, true, false, false},     {-1, 1024, 1, true, false, true},
        {512, 512, 0, true, false, false}, {512, 512, 1, false, false, false}, // nothing before the file is open
        {512, 512, 1, true, true, false},
    };
    for (const Case &c : cases) {
        // A fresh state and log for each case, so queue sizes from earlier cases do not add up.
        TransportState state;
        Log log(state, m_dir.path());
        log.LogData.categories = c.categories;
        log.LogData.on = c.on;
        log.LogData.fileOpen = c.fileOpen;
        state.flClosing = c.closing;
        log.PutMsgInReport(c.mask, QStringLiteral("x"));
        EXPECT_EQ(log.queueSize(), c.queued ? 1 : 0)
            << "categories " << c.categories << " mask " << c.mask << " on " << c.on << " open " << c.fileOpen;
        EXPECT_EQ(log.listSize(), 0); // the report goes to the file only
    }
}

TEST_F(LogTest, LogLineGoesToListAndToFileQueueByBit)
{
    // Only the error bit is on. So line(ERROR) goes to both the list and the queue, line(COMMAND)
    // goes to the list only, and fileOnly(ERROR) goes to the queue only: two of each.
    m_log.LogData.categories = 1 << LOG_ERROR;
    m_log.LogData.on = 1;
    m_log.LogData.fileOpen = true;

    m_log.line(LOG_ERROR, QStringLiteral("ошибка"));
    m_log.line(LOG_COMMAND, QStringLiteral("команда"));
    m_log.fileOnly(LOG_ERROR, QStringLiteral("только файл"));
    EXPECT_EQ(m_log.listSize(), 2);
    EXPECT_EQ(m_log.queueSize(), 2);

    // Moving the clock 61.47 s makes the late line's stamp show minutes, seconds and hundredths as
    // 12:01:01.47.
    m_clock.clock().advanceMs(61 * 1000 + 470);
    m_log.PutMsgInList(QStringLiteral("поздняя"));
    LOG_DATA d;
    ASSERT_TRUE(m_log.takeListLine(d));
    EXPECT_EQ(d.text, QStringLiteral("ошибка")); // oldest first
    // Skips the command line, which is second in the list.
    m_log.takeListLine(d);
    ASSERT_TRUE(m_log.takeListLine(d));
    EXPECT_EQ(d.fileLine(), QStringLiteral("01.01.2026 12:01:01.47 поздняя\r\n"));
    EXPECT_FALSE(m_log.takeListLine(d));

    // While closing, both list paths refuse the line. The queue still holds the earlier two
    // because the closing line was not added.
    m_state.flClosing = true;
    m_log.line(LOG_ERROR, QStringLiteral("при закрытии"));
    m_log.PutMsgInList(QStringLiteral("при закрытии"));
    EXPECT_EQ(m_log.listSize(), 0);
    EXPECT_EQ(m_log.queueSize(), 2);
}

TEST_F(LogTest, LogListCapAppliesToCommonRuleOnly)
{
    // line() stops adding at ListLimit, but PutMsgInList ignores the cap. A later line() is still
    // dropped because the list is at or over the limit.
    for (int i = 0; i < 250; ++i) {
        m_log.line(LOG_ERROR, QString::number(i));
    }
    EXPECT_EQ(m_log.listSize(), Log::ListLimit);
    m_log.PutMsgInList(QStringLiteral("a"));
    m_log.PutMsgInList(QStringLiteral("b"));
    EXPECT_EQ(m_log.listSize(), Log::ListLimit + 2);
    m_log.line(LOG_ERROR, QStringLiteral("dropped"));
    EXPECT_EQ(m_log.listSize(), Log::ListLimit + 2);
}

// A line that neither the list nor the file takes reads no time: the dispatcher's traces cost
// nothing while file logging is off.
TEST(LogCost, LineThatGoesNowhereTakesNoTimeStamp)
{
    // Counts the reads of now(). The counter is mutable because now() is const.
    class CountingClock : public ManualClock
    {
    public:
        QDateTime now() const override
        {
            ++reads;
            return ManualClock::now();
        }
        mutable int reads = 0;
    };
    auto clock = std::make_shared<CountingClock>();
    Clock::install(clock);
    QTemporaryDir dir;
    TransportState state;
    Log log(state, dir.path());
    TmiPacketList packets(log, state);
    packets.viewExists = true;

    struct Case
    {
        const char *what;
        std::function<void()> call;
        int reads;
    };
    // Traces and reports stamp nothing while the file is off. A packet row reads once for its own
    // time column, and a line that fits the list reads once for the list entry.
    const Case off[] = {
        {"trace, file off", [&] { log.fileOnly(LOG_STACK, QStringLiteral("GO INTO")); }, 0},
        {"report, file off", [&] { log.PutMsgInReport(-1, QStringLiteral("x")); }, 0},
        {"packet row, file off", [&] { packets.PutTmiInTable(QStringLiteral("row")); }, 1}, // the row's own time
        {"line, list has room", [&] { log.line(LOG_ERROR, QStringLiteral("to the list")); }, 1},
    };
    for (const Case &c : off) {
        clock->reads = 0;
        c.call();
        EXPECT_EQ(clock->reads, c.reads) << c.what;
    }
    // Fills the list to its limit, so the next line() has neither the list nor the file to go to.
    for (int i = 0; i < Log::ListLimit; ++i)
        log.line(LOG_ERROR, QStringLiteral("fill"));
    clock->reads = 0;
    log.line(LOG_ERROR, QStringLiteral("list full, file off"));
    EXPECT_EQ(clock->reads, 0);

    // With the file taking the category the line is stamped once, for the file.
    log.LogData.categories = 1 << LOG_ERROR;
    log.LogData.on = 1;
    log.LogData.fileOpen = true;
    clock->reads = 0;
    log.line(LOG_ERROR, QStringLiteral("list full, file on"));
    log.fileOnly(LOG_STACK, QStringLiteral("category off"));
    // The one read is the error line, stamped for the file. The stack trace reads nothing because
    // its bit is off, and the list stays at its limit.
    EXPECT_EQ(clock->reads, 1);
    EXPECT_EQ(log.queueSize(), 1);
    EXPECT_EQ(log.listSize(), Log::ListLimit);
    Clock::install(nullptr);
}

TEST_F(LogTest, LogWriterWritesStartLinesStopAndClose)
{
    // Existing content must survive: the expected file starts with "old", then a blank line before
    // the start line.
    QFile old(m_log.fileName());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old\r\n");
    old.close();

    // The start line shows the mask as a number, 32 + 512 = 544, followed by the names of the set
    // categories.
    startLogging((1 << LOG_COMMAND) | (1 << LOG_ERROR));
    m_log.fileOnly(LOG_COMMAND, QStringLiteral("Запрос регистрации пользователя"));
    m_clock.clock().advanceMs(1234);
    m_log.line(LOG_ERROR, QStringLiteral("второй"));
    // LOG_TMI's bit is not in the mask, so this line never reaches the file.
    m_log.fileOnly(LOG_TMI, QStringLiteral("не тот тип"));

    // Switched off with lines possibly still queued: they are written before the stop line.
    m_log.LogData.on = 0;
    // The writer is woken so it sees the switch-off. waitWriterEnded then blocks until it has
    // written the stop lines and closed the file.
    m_log.wake();
    m_log.waitWriterEnded();

    // The second line was stamped 1234 ms later and shows .23, so hundredths are cut rather than
    // rounded. The start line carries no hundredths.
    const QString expected = QStringLiteral("old\r\n"
                                            "\r\n01.01.2026 12:00:00 Старт протокола ТИП[544::Выдача Команд:Ошибка "
                                            "Приложения]...\r\n"
                                            "01.01.2026 12:00:00.00 Запрос регистрации пользователя\r\n"
                                            "01.01.2026 12:00:01.23 второй\r\n"
                                            "Стоп протокола, очередь сообщений пуста.\r\n"
                                            "Протокол закрыт [0]\r\n\r\n");
    EXPECT_EQ(fileText(), expected);
    QFile raw(m_log.fileName());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The raw bytes are compared as well, so the test checks the file's encoding and not just the
    // decoded text.
    EXPECT_EQ(raw.readAll(), toCp1251(expected)); // the file is cp1251
    EXPECT_FALSE(m_log.LogData.fileOpen.load());
    EXPECT_FALSE(m_log.writerRunning());
}

TEST_F(LogTest, LogStartLineNamesEveryCategoryForAllBits)
{
    // With -1 every bit is set, and the start line spells out the -1 and every category name.
    startLogging(-1);
    stopAndWait();
    EXPECT_TRUE(fileText().contains(
        QStringLiteral("ТИП[-1:Тип Принятого Пакета:Прием ТМИ:Прием Алармов:Завершение Обработки Пакета:Ошибки "
                       "Размера Пакета:Выдача Команд:Ответ на Команду:Загрузка Приложения:Завершение "
                       "Приложения:Ошибка Приложения:Стек]...\r\n")));
}

TEST_F(LogTest, LogWrapOverwritesFromTheStartAndKeepsTheRest)
{
    // Past the limit the next line goes to offset 0 over the oldest bytes; nothing is cut away, so
    // the lines behind the write position are still there.
    constexpr int limit = 200;
    // The limit is set before the writer starts, so it applies from the first line.
    m_log.LogData.sizeLimit = limit;
    startLogging(1 << LOG_ERROR);
    QStringList texts;
    for (int i = 0; i < 14; ++i) {
        texts << QStringLiteral("line %1 ....").arg(i, 3, 10, QLatin1Char('0'));
        m_log.fileOnly(LOG_ERROR, texts.last());
    }
    // Waits until all 14 lines are written before the stop, so the stop lines come after them.
    ASSERT_TRUE(waitFor([&] { return m_log.queueSize() == 0; }));
    stopAndWait();

    // The file as the writer must leave it, written byte by byte at a moving position.
    QByteArray model;
    // Rebuilds the writer's output: put overwrites or extends at pos. The wrap check runs before
    // each line only, so a line that crosses the limit is written whole and the next one starts at
    // 0. Each line is 23 + 13 + 2 = 38 bytes. The stop lines follow without a check.
    qsizetype pos = 0;
    const auto put = [&](const QString &text) {
        const QByteArray bytes = toCp1251(text);
        if (model.size() < pos + bytes.size())
            model.resize(pos + bytes.size());
        std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
        pos += bytes.size();
    };
    // The clock never moves in this test, so every line carries the same stamp.
    const LOG_DATA start = LOG_DATA::make(Clock::current()->now(), QString());
    put(QString::asprintf("\r\n%02d.%02d.%d %02d:%02d:%02d ", start.day, start.month, start.year, start.hours,
                          start.minutes, start.seconds) +
        QStringLiteral("Старт протокола ТИП[512::Ошибка Приложения]...\r\n"));
    int wraps = 0;
    for (const QString &t : texts) {
        if (pos > limit) {
            pos = 0;
            ++wraps;
        }
        put(LOG_DATA::make(Clock::current()->now(), t).fileLine());
    }
    put(QStringLiteral("Стоп протокола, очередь сообщений пуста.\r\nПротокол закрыт [0]\r\n\r\n"));
    // Makes sure the run really wrapped more than once; otherwise the comparison would not test
    // wrapping.
    ASSERT_GE(wraps, 2);

    QFile f(m_log.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    EXPECT_EQ(file, model);
    // The first lap ran past the limit, and the file is never cut back.
    EXPECT_GT(file.size(), limit); // the length of the first lap is kept
}

TEST_F(LogTest, LogCutsOverlongLinesInListAndFile)
{
    startLogging(-1);
    // Both copies are cut to kMaxText plus the cut mark. Only line() also reaches the file, since
    // PutMsgInList feeds the list alone.
    const QString huge(975 * 1024, QLatin1Char('x'));
    m_log.line(LOG_ERROR, QStringLiteral("Имя '") + huge);
    m_log.PutMsgInList(huge);
    stopAndWait();

    // The cut counts the prefix "Имя '" as part of the text.
    const QString cut = (QStringLiteral("Имя '") + huge).left(LOG_DATA::kMaxText) + LOG_DATA::kCutMark;
    LOG_DATA first, second;
    ASSERT_TRUE(m_log.takeListLine(first));
    ASSERT_TRUE(m_log.takeListLine(second));
    EXPECT_EQ(first.text, cut);
    EXPECT_EQ(second.text, huge.left(LOG_DATA::kMaxText) + LOG_DATA::kCutMark);
    EXPECT_EQ(bodyLines(fileText()), QStringList{cut});
}

// A run of line breaks and tabs reads as one space, the other control characters show escaped;
// ordinary text, backslashes and spaces included, is kept.
TEST(LogLineText, JoinsLinesAndEscapesControlCharacters)
{
    struct Case
    {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Москва - Хабаровск  (резерв)"), QStringLiteral("Москва - Хабаровск  (резерв)")},
        {QStringLiteral("\x01\x02\r\n\x1b[31m\x7f"), QStringLiteral("\\x01\\x02 \\x1b[31m\\x7f")},
        {QStringLiteral("a\tb\x0b"
                        "c\x0c"
                        "d\x1f"),
         QStringLiteral("a b\\x0bc\\x0cd\\x1f")},
        {QStringLiteral("select * from\nalarm_7_2026_12_16\nwhere\n\tnumzs=?\r\n\r\n\t\torder by b_utime"),
         QStringLiteral("select * from alarm_7_2026_12_16 where numzs=? order by b_utime")},
        {QStringLiteral("the client socket can’t\rlocate the server"),
         QStringLiteral("the client socket can’t locate the server")},
        // A name can never pass for an entry of its own.
        {QStringLiteral("Модем\r\n16.12.2026 00:00:00.00 Соединение"),
         QStringLiteral("Модем 16.12.2026 00:00:00.00 Соединение")},
        // An escape ends a run; the spaces beside a run stay; a break at either end is a space too.
        {QStringLiteral("\r\x01\n"), QStringLiteral(" \\x01 ")},
        {QStringLiteral("a \r\n b"), QStringLiteral("a   b")},
        {QStringLiteral("\n\nконец\r\n"), QStringLiteral(" конец ")},
        {QString(QChar(0)) + QStringLiteral("конец"), QStringLiteral("\\x00конец")},
        {QStringLiteral("C:\\DUVE\\log.txt ~ \\n"), QStringLiteral("C:\\DUVE\\log.txt ~ \\n")},
        {QStringLiteral("Ёё № \u00a0\u0080\u00ff \U0001F4E1"), QStringLiteral("Ёё № \u00a0\u0080\u00ff \U0001F4E1")},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logLineText(c.text), c.shown) << c.text.toStdString();
}

// The list and the file show the same line, and a cut never splits an escape; the length is that
// of the line as shown.
TEST_F(LogTest, LogLinesFromOutsideStayOneLineInListAndFile)
{
    startLogging(-1);
    // x is two characters short of kMaxText, so each case ends at the cut point. "\x1b" would need
    // four characters, so the escape is dropped whole; "y " fits exactly with no mark; "yz" fills
    // the limit, and the trailing space goes past it and brings the mark.
    const QString x(LOG_DATA::kMaxText - 2, QLatin1Char('x'));
    struct Case
    {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("примечание='\x01\x02\r\n\x1b[31m\x7f'"),
         QStringLiteral("примечание='\\x01\\x02 \\x1b[31m\\x7f'")},
        {x + QStringLiteral("\x1b[0m"), x + LOG_DATA::kCutMark},
        {x + QStringLiteral("y\r\n\r\n\t"), x + QStringLiteral("y ")},
        {x + QStringLiteral("y\r\nz"), x + QStringLiteral("y ") + LOG_DATA::kCutMark},
        {x + QStringLiteral("yz\r\n"), x + QStringLiteral("yz") + LOG_DATA::kCutMark},
    };
    for (const Case &c : cases)
        m_log.line(LOG_ERROR, c.text);
    // The writer has ended, so the file holds every line before the list is drained and compared
    // with it.
    stopAndWait();

    QStringList shown;
    for (const Case &c : cases) {
        LOG_DATA line;
        ASSERT_TRUE(m_log.takeListLine(line));
        EXPECT_EQ(line.text, c.shown) << c.text.left(40).toStdString();
        shown << c.shown;
    }
    const QString file = fileText();
    EXPECT_EQ(bodyLines(file), shown);
    // Nothing of the texts' own reached the file: every CR is the writer's, before its LF.
    EXPECT_EQ(file.count(QLatin1Char('\r')), file.count(QStringLiteral("\r\n")));
    EXPECT_EQ(file.count(QLatin1Char('\n')), file.count(QStringLiteral("\r\n")));
    EXPECT_FALSE(file.contains(QChar(0x1b)));
}

TEST_F(LogTest, LogAppendsFromManyThreadsLoseNothing)
{
    startLogging(-1);
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread numbers its own lines, so the file can be checked per thread.
        workers.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i) {
                m_log.line(LOG_ERROR, QStringLiteral("t%1 %2").arg(t).arg(i));
            }
        });
    }
    for (auto &w : workers) {
        w.join();
    }
    stopAndWait();

    const QStringList lines = bodyLines(fileText());
    // All 2000 lines reach the file, while the list keeps only ListLimit of them.
    ASSERT_EQ(lines.size(), threads * perThread);
    std::vector<int> next(threads, 0);
    for (const QString &l : lines) {
        // The thread number is the single digit after 't', which holds while there are fewer than
        // ten threads.
        const int t = l.mid(1, 1).toInt();
        EXPECT_EQ(l, QStringLiteral("t%1 %2").arg(t).arg(next[t])); // each thread's lines in order
        ++next[t];
    }
    EXPECT_EQ(m_log.listSize(), Log::ListLimit);
}

TEST_F(LogTest, LogFullDiskWritesNoticeShowsBoxAndSwitchesOff)
{
    // A probe that always reports 100 bytes free. With it, the first line is not written: the
    // notice goes to the file, logging switches off and one box is shown.
    m_log.setFreeSpaceProbe([](const QString &) { return int64_t(100); });
    startLogging(-1);
    m_log.fileOnly(LOG_ERROR, QStringLiteral("первая строка"));
    // No stopWriter here: the writer ends by itself after the full-disk notice.
    m_log.waitWriterEnded();

    const QString notice =
        QStringLiteral("Текущий диск переполнен [св. 100байт], закрытие файла протокола ") + m_log.fileName();
    const QString text = fileText();
    EXPECT_TRUE(text.contains(notice + QStringLiteral("\r\nСтоп протокола")));
    EXPECT_FALSE(text.contains(QStringLiteral("первая строка")));
    EXPECT_EQ(m_log.LogData.on.load(), 0);
    const auto boxes = MessageBoxSeam::shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, notice);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
}

TEST_F(LogTest, LogBoxesNeverRunOnTheWriterThread)
{
    // The program's boxes run on the GUI thread, which may be joining the writer at the end: the
    // writer hands its box over and goes on.
    QCoreApplication::processEvents(); // boxes handed over by earlier tests
    // Atomic because the handler's thread is what the test is checking.
    std::atomic<int> onWriter{0};
    std::atomic<int> onGui{0};
    MessageBoxSeam::setHandler([&](const MsgRequest &) {
        // Counts which thread ran the box.
        ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? onGui : onWriter);
        return int(IDOK);
    });
    m_log.setFreeSpaceProbe([](const QString &) { return int64_t(100); });
    startLogging(-1);
    m_log.fileOnly(LOG_ERROR, QStringLiteral("первая строка"));
    m_log.waitWriterEnded();
    EXPECT_EQ(onWriter.load(), 0);
    // The box is recorded as soon as the writer hands it over, but its handler runs only when the
    // GUI thread processes events.
    EXPECT_EQ(MessageBoxSeam::shown().size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(onGui.load(), 1);
    // Removes the handler so later tests run their boxes normally.
    MessageBoxSeam::setHandler(nullptr);
}

TEST_F(LogTest, LogCreateFailureFallsBackThenGivesUp)
{
    // An unusable name falls back to the working folder's log.txt.
    m_log.setFileName(m_dir.filePath("missing/dir/proto.txt"));
    startLogging(-1);
    // The log's file name now points at the fallback. No box appears because the fallback worked.
    EXPECT_EQ(m_log.fileName(), QDir(m_dir.path()).filePath("log.txt"));
    stopAndWait();
    EXPECT_TRUE(fileText().contains(QStringLiteral("Старт протокола")));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());

    // With the working folder unusable as well: the box, logging off, the writer ends.
    TransportState state;
    // The working folder does not exist either, so the fallback also fails and the writer ends by
    // itself.
    Log log(state, m_dir.filePath("no/work"));
    log.setFileName(m_dir.filePath("missing/dir/proto.txt"));
    log.LogData.categories = -1;
    log.LogData.on = 1;
    log.startWriter();
    log.waitWriterEnded();
    EXPECT_EQ(log.LogData.on.load(), 0);
    const auto boxes = MessageBoxSeam::shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Файл протокола: '") + m_dir.filePath("no/work/log.txt") +
                                 QStringLiteral("' ошибка создания..."));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Ошибка протоколирования"));
    EXPECT_TRUE(boxes[0].topMost);
}

TEST_F(LogTest, LogReceivedPacketListKeepsNewestFortyFirst)
{
    // Without viewExists, rows are dropped.
    TmiPacketList list(m_log, m_state);
    list.PutTmiInTable(QStringLiteral("без окна"));
    EXPECT_TRUE(list.rows().isEmpty());

    list.viewExists = true;
    // 45 rows 10 ms apart, newest first and capped at MaxRows. The first row is 45, stamped 450 ms
    // in as 12:00:00.45, and the last is 45 − 40 + 1 = 6.
    for (int i = 1; i <= 45; ++i) {
        m_clock.clock().advanceMs(10);
        list.PutTmiInTable(QString::number(i));
    }
    auto rows = list.rows();
    ASSERT_EQ(rows.size(), TmiPacketList::MaxRows);
    EXPECT_EQ(rows.first().text, QStringLiteral("45"));
    EXPECT_EQ(rows.first().time, QStringLiteral("12:00:00.45"));
    EXPECT_EQ(rows.last().text, QStringLiteral("6"));

    // A nonzero pauseTag and the closing flag each leave the rows as they were.
    list.pauseTag = 1;
    list.PutTmiInTable(QStringLiteral("на паузе"));
    EXPECT_EQ(list.rows().first().text, QStringLiteral("45"));
    list.pauseTag = 0;
    m_state.flClosing = true;
    list.PutTmiInTable(QStringLiteral("при закрытии"));
    EXPECT_EQ(list.rows().first().text, QStringLiteral("45"));
}

// A row shows its text as the message list would: one line, control characters escaped, cut alike.
TEST_F(LogTest, LogReceivedPacketRowsAreOneLineAsTheMessageListShows)
{
    TmiPacketList list(m_log, m_state);
    list.viewExists = true;
    // Each text goes to both lists, and the packet row must match the message list's entry. The
    // second text is twice kMaxText long, so the cut is checked too.
    for (const QString &text : {QStringLiteral("Добавление события Модем\r\n16.12.2026 00:00:00.00 \x1b[31m"),
                                QString(2 * LOG_DATA::kMaxText, QLatin1Char('x')) + QStringLiteral("\r\n")}) {
        list.PutTmiInTable(text);
        m_log.PutMsgInList(text);
        LOG_DATA entry;
        ASSERT_TRUE(m_log.takeListLine(entry));
        EXPECT_EQ(list.rows().first().text, entry.text);
    }
    EXPECT_EQ(list.rows().last().text, QStringLiteral("Добавление события Модем 16.12.2026 00:00:00.00 \\x1b[31m"));
    EXPECT_EQ(list.rows().first().text, QString(LOG_DATA::kMaxText, QLatin1Char('x')) + LOG_DATA::kCutMark);
}
