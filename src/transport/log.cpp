/*
 * Produces the program's log lines. They go to two places: a bounded in-memory list that the GUI
 * drains with takeListLine, and a queue that one TPutInReport thread writes to a cp1251 file. The
 * caller threads and the writer share m_queue, m_closeFileRequested and m_queueExists under
 * m_queueLock, and the writer sleeps on m_queueChanged. The LogData flags (on, fileOpen,
 * categories) decide whether a line is stamped and queued at all. startWriter and stopWriter start
 * and stop the thread. TmiPacketList keeps a separate capped table of received texts, newest
 * first.
 */
#include "transport/log.h"

#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <thread>

namespace duve {

namespace {

// Indexed by category bit. openFile joins the enabled names with nothing between them, so the
// leading colons separate them, for example "Тип Принятого Пакета:Прием ТМИ" for mask 3.
const char16_t *const kCategoryNames[LOG_CATEGORY_COUNT] = {
    u"Тип Принятого Пакета",
    u":Прием ТМИ",
    u":Прием Алармов",
    u":Завершение Обработки Пакета",
    u":Ошибки Размера Пакета",
    u":Выдача Команд",
    u":Ответ на Команду",
    u":Загрузка Приложения",
    u":Завершение Приложения",
    u":Ошибка Приложения",
    u":Стек",
};

int maskOf(int categoryBit)
{
    // A bit outside 0..30 gives -1 instead of a shifted value.
    if (categoryBit < 0 || categoryBit > 30) {
        return -1;
    }
    return 1 << categoryBit;
}

LOG_DATA now(const QString &text)
{
    return LOG_DATA::make(Clock::current()->now(), text);
}

bool isLogControl(char16_t c)
{
    return c < 0x20 || c == 0x7f;
}

bool isLineBreak(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == u'\t';
}

// logLineText() of at most `limit` characters (negative: no limit), cut before an escape or a
// surrogate pair that would not fit whole; *cut tells whether anything was left out.
QString logOneLine(const QString &text, qsizetype limit, bool *cut)
{
    *cut = false;
    // The fast path returns the text untouched when it holds no control character and fits the
    // limit.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isLogControl(c.unicode()); });
    if (plain && (limit < 0 || text.size() <= limit))
        return text;
    QString out;
    out.reserve(limit < 0 ? text.size() + 16 : std::min(text.size() + 16, limit));
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        char16_t piece[4];
        qsizetype n = 0;
        if (isLineBreak(c)) {
            // A run of breaks and tabs reads as the gap between words it stands for.
            while (i + 1 < text.size() && isLineBreak(text.at(i + 1).unicode()))
                ++i;
            piece[n++] = u' ';
        } else if (isLogControl(c)) {
            // A control character becomes four characters; for 0x1b the high nibble 1 and low
            // nibble 11 give "\x1b".
            piece[n++] = u'\\';
            piece[n++] = u'x';
            piece[n++] = kHex[c >> 4];
            piece[n++] = kHex[c & 0xf];
        } else {
            piece[n++] = c;
            // Both halves of a surrogate pair go into one piece, so the limit check never splits a
            // character.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                piece[n++] = text.at(++i).unicode();
        }
        // A piece that does not fit whole ends the output. With limit 5, "abcd" followed by 0x01
        // stops at "abcd", because "\x01" would need four more characters.
        if (limit >= 0 && out.size() + n > limit) {
            *cut = true;
            break;
        }
        out.append(reinterpret_cast<const QChar *>(piece), n);
    }
    return out;
}

} // namespace

QString logLineText(const QString &text)
{
    bool cut = false;
    return logOneLine(text, -1, &cut);
}

QString logCategoryName(int categoryBit)
{
    if (categoryBit < 0 || categoryBit >= LOG_CATEGORY_COUNT) {
        return QString();
    }
    return QString::fromUtf16(kCategoryNames[categoryBit]);
}

LOG_DATA LOG_DATA::make(const QDateTime &when, const QString &text)
{
    LOG_DATA d;
    const QDate date = when.date();
    const QTime time = when.time();
    d.year = date.year();
    d.day = static_cast<uint8_t>(date.day());
    d.month = static_cast<uint8_t>(date.month());
    d.hours = static_cast<uint8_t>(time.hour());
    d.minutes = static_cast<uint8_t>(time.minute());
    d.seconds = static_cast<uint8_t>(time.second());
    // Milliseconds are truncated to hundredths: 987 ms gives 98.
    d.hundredths = static_cast<uint8_t>(time.msec() / 10);
    d.text = entryText(text);
    return d;
}

QString LOG_DATA::entryText(const QString &text)
{
    // A line quoting what the server sent may be anything in length and hold anything: the lists
    // and the file take its start, marked as cut, on one line.
    bool cut = false;
    // The cut mark is added after the limit, so a cut entry is up to kCutMark's length longer than
    // kMaxText.
    QString out = logOneLine(text, kMaxText, &cut);
    if (cut)
        out += kCutMark;
    return out;
}

QString LOG_DATA::fileLine() const
{
    // Gives "dd.mm.yyyy hh:mm:ss.cc text" with CR LF; the year is not zero-padded.
    return QString::asprintf("%02d.%02d.%d %02d:%02d:%02d.%02d ", day, month, year, hours, minutes, seconds,
                             hundredths) +
           text + QStringLiteral("\r\n");
}

// ---------------------------------------------------------------------------------------------

Log::Log(TransportState &state, const QString &workFolder) : m_state(state), m_workFolder(workFolder)
{
    LogData.fileName = defaultFileName();
}

Log::~Log()
{
    // The writer is moved out under m_writerLock and destroyed after the lock is released, so
    // other callers of m_writerLock are not blocked while its thread is joined.
    std::unique_ptr<TPutInReport> writer;
    {
        std::lock_guard<std::mutex> guard(m_writerLock);
        writer = std::move(m_writer);
    }
    writer.reset(); // terminates and joins
}

bool Log::closing() const
{
    return m_state.flClosing.load();
}

void Log::appendToList(const LOG_DATA &line, bool bounded)
{
    std::lock_guard<std::mutex> guard(m_listLock);
    // The unbounded form, used by PutMsgInList, can grow the list past ListLimit.
    if (!bounded || m_list.size() < static_cast<size_t>(ListLimit)) {
        m_list.push_back(line);
    }
}

void Log::appendToQueue(int mask, const LOG_DATA &line)
{
    // The flags are checked again here because they may have changed since the caller's own check.
    if (LogData.on.load() == 0 || !LogData.fileOpen.load() || (LogData.categories.load() & mask) == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        // After the writer has cleared the queue at closing, m_queueExists is false and lines are
        // dropped instead of piling up with no reader.
        if (!m_queueExists) {
            return;
        }
        m_queue.push_back(line);
    }
    // Notifying after the lock is released lets the writer take the lock at once when it wakes.
    m_queueChanged.notify_all();
}

bool Log::fileWants(int mask) const
{
    return LogData.on.load() != 0 && LogData.fileOpen.load() && (LogData.categories.load() & mask) != 0;
}

bool Log::listHasRoom() const
{
    std::lock_guard<std::mutex> guard(m_listLock);
    return m_list.size() < static_cast<size_t>(ListLimit);
}

void Log::line(int categoryBit, const QString &text)
{
    if (closing()) {
        return;
    }
    // The time stamp is the costly part: it is only taken for a line that goes somewhere.
    const int mask = maskOf(categoryBit);
    // Both targets are checked before the time stamp is taken. appendToList checks the bound again
    // under its lock, because the list may fill up in between.
    const bool toList = listHasRoom();
    const bool toFile = fileWants(mask);
    if (!toList && !toFile) {
        return;
    }
    const LOG_DATA d = now(text);
    if (toList) {
        appendToList(d, true);
    }
    if (toFile) {
        appendToQueue(mask, d);
    }
}

void Log::fileOnly(int categoryBit, const QString &text)
{
    // PutMsgInReport expects a mask, so the category bit is converted here.
    PutMsgInReport(maskOf(categoryBit), text);
}

void Log::listOnly(const QString &text)
{
    if (closing())
        return;
    appendToList(now(text), true);
}

void Log::PutMsgInList(const QString &text)
{
    if (closing()) {
        return;
    }
    appendToList(now(text), false);
}

void Log::PutMsgInReport(int mask, const QString &text)
{
    if (closing() || !fileWants(mask)) {
        return;
    }
    appendToQueue(mask, now(text));
}

bool Log::takeListLine(LOG_DATA &out)
{
    std::lock_guard<std::mutex> guard(m_listLock);
    if (m_list.empty()) {
        return false;
    }
    out = std::move(m_list.front());
    m_list.pop_front();
    return true;
}

int Log::listSize() const
{
    std::lock_guard<std::mutex> guard(m_listLock);
    return static_cast<int>(m_list.size());
}

void Log::clearList()
{
    std::lock_guard<std::mutex> guard(m_listLock);
    m_list.clear();
}

int Log::queueSize() const
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return static_cast<int>(m_queue.size());
}

bool Log::queueExists() const
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_queueExists;
}

QString Log::fileName() const
{
    return LogData.fileName.value();
}

void Log::setFileName(const QString &name)
{
    if (LogData.fileName.value() == name) {
        return;
    }
    // The writer closes the old file on its next turn and then opens the new name.
    LogData.fileName = name;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_closeFileRequested = true;
    }
    m_queueChanged.notify_all();
}

QString Log::defaultFileName() const
{
    return QDir(m_workFolder).filePath(QStringLiteral("log.txt"));
}

void Log::startWriter()
{
    std::unique_ptr<TPutInReport> ended; // joined outside the lock
    {
        std::lock_guard<std::mutex> guard(m_writerLock);
        // A missing or finished writer is replaced. The old one sits in ended and is joined when
        // ended goes out of scope, after the guard is released.
        if (!m_writer || m_writer->ended()) {
            ended = std::move(m_writer);
            m_writer = std::make_unique<TPutInReport>(*this);
            return;
        }
        // One writer per file: a second one would interleave with it and race on the position.
        m_writer->running = 1;
    }
    wake();
}

void Log::stopWriter()
{
    {
        std::lock_guard<std::mutex> guard(m_writerLock);
        if (m_writer) {
            // A running of 0 lets the writer drain the queue and write its stop line before it
            // ends.
            m_writer->running = 0;
        }
    }
    wake();
}

bool Log::writerRunning() const
{
    std::lock_guard<std::mutex> guard(m_writerLock);
    return m_writer && !m_writer->ended();
}

void Log::waitWriterEnded()
{
    std::lock_guard<std::mutex> guard(m_writerLock);
    if (m_writer) {
        m_writer->join();
    }
}

void Log::wake()
{
    {
        // Taking and releasing m_queueLock before notifying means a writer that has just checked
        // its wait condition is already waiting, so the notify cannot fall between its check and
        // its sleep.
        std::lock_guard<std::mutex> guard(m_queueLock);
    }
    m_queueChanged.notify_all();
}

void Log::setFreeSpaceProbe(FreeSpaceProbe probe)
{
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_freeSpace = std::move(probe);
}

// ---------------------------------------------------------------------------------------------

struct TPutInReport::Impl
{
    QFile file;
    std::thread thread;
};

TPutInReport::TPutInReport(Log &log) : m_log(log), m_impl(std::make_unique<Impl>())
{
    // The thread starts inside the constructor, after m_impl exists, because Execute uses
    // m_impl->file.
    m_impl->thread = std::thread([this] { Execute(); });
}

TPutInReport::~TPutInReport()
{
    // terminate() wakes the thread so that join() does not wait for the next queued line.
    terminate();
    join();
}

void TPutInReport::terminate()
{
    m_terminated = true;
    m_log.wake();
}

void TPutInReport::join()
{
    if (m_impl->thread.joinable()) {
        m_impl->thread.join();
    }
}

void TPutInReport::write(const QString &text)
{
    m_impl->file.write(toCp1251(text));
    // Each write is flushed at once, so the file holds every line written even if the program
    // stops abruptly.
    m_impl->file.flush();
}

void TPutInReport::ShowCreateError(const QString &name)
{
    MsgRequest box;
    box.text = QStringLiteral("Файл протокола: '") + name + QStringLiteral("' ошибка создания...");
    box.caption = QStringLiteral("Ошибка протоколирования");
    box.icon = MsgIcon::Information;
    box.topMost = true;
    // Never waits: the GUI thread may be joining this thread at the program's end.
    MessageBoxSeam::showDetached(box);
}

bool TPutInReport::openFile()
{
    QFile &file = m_impl->file;
    const LOG_DATA start = LOG_DATA::make(Clock::current()->now(), QString());
    QString name = m_log.fileName();
    bool ok = false;
    if (QFileInfo::exists(name)) {
        file.setFileName(name);
        // An existing file is opened ReadWrite without truncation and written from its end. If it
        // fails to open there is no fallback to the default name.
        ok = file.open(QIODevice::ReadWrite);
    } else {
        file.setFileName(name);
        ok = file.open(QIODevice::ReadWrite);
        if (!ok) {
            // A new name that cannot be created falls back to log.txt in the work folder, and
            // LogData keeps that name from then on.
            name = m_log.defaultFileName();
            m_log.LogData.fileName = name;
            file.setFileName(name);
            ok = file.open(QIODevice::ReadWrite);
            if (!ok) {
                ShowCreateError(name);
            }
        }
    }
    if (!ok) {
        // With both opens failed, file logging is turned off, which makes the Execute loop stop
        // once the queue is empty.
        m_log.LogData.on = 0;
        return false;
    }
    file.seek(file.size());

    const int categories = m_log.LogData.categories.load();
    QString names;
    for (int bit = 0; bit < LOG_CATEGORY_COUNT; ++bit) {
        if (categories & (1 << bit)) {
            names += logCategoryName(bit);
        }
    }
    // The start line has no hundredths. With categories 3 it reads "Старт протокола ТИП[3:Тип
    // Принятого Пакета:Прием ТМИ]...".
    write(QString::asprintf("\r\n%02d.%02d.%d %02d:%02d:%02d ", start.day, start.month, start.year, start.hours,
                            start.minutes, start.seconds) +
          QStringLiteral("Старт протокола ТИП[%1:%2]...\r\n").arg(categories).arg(names));
    m_log.LogData.fileOpen = true;
    return true;
}

void TPutInReport::closeFile()
{
    if (m_impl->file.isOpen()) {
        // fileOpen is cleared before the close so that producers stop queueing lines the writer
        // could not write.
        m_log.LogData.fileOpen = false;
        m_impl->file.close();
    }
}

void TPutInReport::ClearQueue()
{
    std::lock_guard<std::mutex> guard(m_log.m_queueLock);
    m_log.m_queue.clear();
    if (m_log.closing()) {
        // Only at closing does the queue stop existing. After that appendToQueue drops lines and
        // any later writer leaves its loop at once.
        m_log.m_queueExists = false;
    }
}

void TPutInReport::Execute()
{
    TLogData &settings = m_log.LogData;
    QFile &file = m_impl->file;
    // Starting at 20 makes the first written line probe the free space; after a successful probe
    // the next one comes 21 lines later.
    int counter = 20;

    for (;;) {
        bool stop = false;
        bool closeRequested = false;
        {
            std::lock_guard<std::mutex> guard(m_log.m_queueLock);
            if (m_terminated || !m_log.m_queueExists) {
                break;
            }
            closeRequested = std::exchange(m_log.m_closeFileRequested, false);
            // The writer stops only on an empty queue, so lines queued before a stop are still
            // written.
            stop = m_log.m_queue.empty() && (running.load() == 0 || settings.on.load() == 0);
        }
        if (closeRequested) {
            closeFile(); // the file name changed; the new one is opened below
        }
        if (stop) {
            if (file.isOpen()) {
                write(QStringLiteral("Стоп протокола, очередь сообщений пуста.\r\n"));
            }
            break;
        }

        if (settings.on.load() != 0 && !file.isOpen()) {
            openFile();
        }

        LOG_DATA entry;
        bool taken = false;
        {
            std::unique_lock<std::mutex> lock(m_log.m_queueLock);
            // Sleep until there is something to do instead of polling the queue.
            m_log.m_queueChanged.wait(lock, [&] {
                return m_terminated || !m_log.m_queueExists || !m_log.m_queue.empty() || running.load() == 0 ||
                       settings.on.load() == 0 || m_log.m_closeFileRequested ||
                       (settings.on.load() != 0 && !file.isOpen());
            });
            if (!m_log.m_queue.empty() && !m_terminated) {
                entry = std::move(m_log.m_queue.front());
                m_log.m_queue.pop_front();
                taken = true;
            }
        }
        // A line taken while no file is open is dropped.
        if (!taken || !file.isOpen()) {
            continue;
        }

        // Past the limit the writing goes on from the start over the oldest lines; the lines
        // after the write position stay until they are overwritten in turn.
        if (file.pos() > settings.sizeLimit.load())
            file.seek(0);

        const QByteArray bytes = toCp1251(entry.fileLine());
        if (++counter > 20) {
            Log::FreeSpaceProbe probe;
            {
                std::lock_guard<std::mutex> guard(m_log.m_settingsLock);
                probe = m_log.m_freeSpace;
            }
            const QString name = file.fileName();
            const int64_t freeBytes =
                probe ? probe(name) : QStorageInfo(QFileInfo(name).absolutePath()).bytesAvailable();
            // A failed probe (a negative value) leaves counter unreset, so the next line probes
            // again.
            if (freeBytes >= 0) {
                counter = 0;
                // The line must fit ten times into the free space: an 80-byte line with 700 bytes
                // free (800 > 700) switches logging off. That line is not written, though lines
                // already queued still are before the loop stops.
                if (int64_t(bytes.size()) * 10 > freeBytes) {
                    settings.on = 0;
                    running = 0;
                    const QString text =
                        msg(MsgId::sLogFullHD) + QString::number(freeBytes) + msg(MsgId::sLogFullHDd) + name;
                    write(logLineText(text) + QStringLiteral("\r\n"));
                    MsgRequest box;
                    box.text = text;
                    box.caption = msg(MsgId::sAtten);
                    box.icon = MsgIcon::Warning;
                    box.topMost = true;
                    MessageBoxSeam::showDetached(box);
                    continue;
                }
            }
        }
        file.write(bytes);
        file.flush();
    }

    if (file.isOpen()) {
        int left = 0;
        {
            std::lock_guard<std::mutex> guard(m_log.m_queueLock);
            // The close line reports how many queued lines were left unwritten, for example when
            // the writer was terminated.
            left = m_log.m_queueExists ? static_cast<int>(m_log.m_queue.size()) : 0;
        }
        write(QStringLiteral("Протокол закрыт [%1]\r\n\r\n").arg(left));
        closeFile();
    }
    ClearQueue();
    // m_ended is set only after the file is closed and the queue cleared, so startWriter replaces
    // only a writer that has fully finished.
    m_ended = true;
}

// ---------------------------------------------------------------------------------------------

TmiPacketList::TmiPacketList(Log &log, const TransportState &state) : m_log(log), m_state(state)
{}

void TmiPacketList::PutTmiInTable(const QString &text)
{
    // No row is made while closing, without a view, or while pauseTag is set.
    if (m_state.flClosing.load() || !viewExists.load() || pauseTag.load() != 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(csTmiTable);
    // The traces are only made when the file takes them.
    const bool trace = m_log.fileWants(1 << LOG_ERROR);
    if (trace) {
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::PutTmiInTable GO IN..."));
    }
    const QTime t = Clock::current()->now().time();
    const QString time = QString::asprintf("%02d:%02d:%02d.%02d", t.hour(), t.minute(), t.second(), t.msec() / 10);
    // Alarm texts from the server land here too: one row shows the entry the message list would.
    m_rows.push_front(TmiRow{time, LOG_DATA::entryText(text)});
    if (trace) {
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::PutTmiInTable Add: ") + text);
    }
    while (m_rows.size() > static_cast<size_t>(MaxRows)) {
        m_rows.pop_back();
    }
    if (trace) {
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::PutTmiInTable GO OUT..."));
    }
}

QList<TmiRow> TmiPacketList::rows() const
{
    std::lock_guard<std::mutex> guard(csTmiTable);
    // The copy is made under csTmiTable, so the caller gets a consistent snapshot while other
    // threads keep adding rows.
    return QList<TmiRow>(m_rows.begin(), m_rows.end());
}

} // namespace duve
