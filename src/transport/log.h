#pragma once
// The message list, the log-file queue and the log writer thread, and the received-packet list.
//
// Category bits (bit number, as callers pass them to line()/fileOnly()):
//   0 received packet type, 1 telemetry, 2 alarms, 3 end of packet handling, 4 packet size errors,
//   5 requests sent, 6 command answers, 7 start-up loading, 8 closing, 9 errors and traces, 10 stack.
//
// Nothing here takes a raw request record: callers log their own text, so a password never
// reaches the list or the file.

#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace duve {

struct TransportState;

enum LogCategory : int {
    LOG_PACKET = 0,
    LOG_TMI = 1,
    LOG_ALARM = 2,
    LOG_PACKET_END = 3,
    LOG_SIZE_ERROR = 4,
    LOG_COMMAND = 5,
    LOG_ANSWER = 6,
    LOG_LOADING = 7,
    LOG_CLOSING = 8,
    LOG_ERROR = 9,
    LOG_STACK = 10,
};
constexpr int LOG_CATEGORY_COUNT = 11;

// The category's name as the start line of the log file shows it ("" outside 0..10).
QString logCategoryName(int categoryBit);

// The text as one log line: each run of CR, LF and tab becomes one space, the other control
// characters (below 0x20, and DEL) \xNN in lower-case hex; everything else stays as it is. The
// program's own texts of several lines (socket errors, queries) read as one, and texts from outside
// (the server's notes and names, file names) can neither start lines of their own in the log file
// nor drive the terminal it is read in.
QString logLineText(const QString &text);

struct LOG_DATA
{
    int32_t year = 0;
    uint8_t day = 0;
    uint8_t month = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;
    uint8_t hundredths = 0;
    uint8_t seconds = 0;
    QString text;

    // Longest text a line keeps (characters as logLineText() shows them); a longer one is cut and
    // ends in kCutMark.
    static constexpr qsizetype kMaxText = 4096;
    static inline const QString kCutMark = QStringLiteral("...[обрезано]");

    // The text is kept as entryText() shows it, so that the list and the file show the same line.
    static LOG_DATA make(const QDateTime &when, const QString &text);
    // logLineText() of at most kMaxText characters, cut before an escape that would not fit whole.
    static QString entryText(const QString &text);
    // "dd.mm.yyyy hh:mm:ss.hh " + text + "\r\n": the line as the log file holds it.
    QString fileLine() const;
};

// The log file's name, read by the writer thread while the settings code may set it.
class LogFileName
{
public:
    LogFileName &operator=(const QString &name)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_name = name;
        return *this;
    }
    operator QString() const { return value(); }
    QString value() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_name;
    }
    friend bool operator==(const LogFileName &a, const LogFileName &b) { return a.value() == b.value(); }
    friend bool operator==(const LogFileName &a, const QString &b) { return a.value() == b; }

private:
    mutable std::mutex m_lock;
    QString m_name;
};

// The log-file settings.
struct TLogData
{
    std::atomic<int32_t> on{0};
    std::atomic<int32_t> categories{0};
    std::atomic<int64_t> sizeLimit{2000000};
    // Set by the writer while it holds the file open (the design's "handle > 0").
    std::atomic<bool> fileOpen{false};
    // Set it through Log::setFileName while the writer runs, so that the open file is changed too.
    LogFileName fileName;
};

class TPutInReport;

class Log
{
public:
    static constexpr int ListLimit = 200;

    // workFolder: where "log.txt" goes when no name is set or the set one cannot be created.
    Log(TransportState &state, const QString &workFolder);
    ~Log(); // stops the writer without waiting for the queue
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    TLogData LogData;

    // The common rule: the list while it holds fewer than 200 lines, the file queue in the bit's category.
    // A negative bit stands for every category.
    void line(int categoryBit, const QString &text);
    // The file queue alone, in the bit's category.
    void fileOnly(int categoryBit, const QString &text);
    // The list alone, while it holds fewer than 200 lines (a line whose file form says more).
    void listOnly(const QString &text);
    // TMainFrm::PutMsgInList: the list without the size test.
    void PutMsgInList(const QString &text);
    // TMainFrm::PutMsgInReport: the file queue when the mask shares a bit with the chosen categories.
    void PutMsgInReport(int mask, const QString &text);

    // The message list, for the alarm window's message tab: the oldest line is taken out.
    bool takeListLine(LOG_DATA &out);
    int listSize() const;
    void clearList();

    int queueSize() const; // 0 when the queue no longer exists
    bool queueExists() const;

    QString fileName() const;
    // A new name closes the open file; the writer opens the new one at its next pass.
    void setFileName(const QString &name);
    QString defaultFileName() const;

    // Starts the writer (TPutInReport). A writer that is still running is kept and told to go on.
    void startWriter();
    // Clears the running flag: the writer drains the queue, writes the stop and close lines and ends.
    void stopWriter();
    bool writerRunning() const;
    // Blocks until an asked-to-stop writer has ended (tests and program end).
    void waitWriterEnded();
    // Settings (on, categories) changed: let a waiting writer look again.
    void wake();

    // Free bytes at a path, -1 when unknown; tests replace it to simulate a full disk.
    using FreeSpaceProbe = std::function<int64_t(const QString &path)>;
    void setFreeSpaceProbe(FreeSpaceProbe probe);

    // The file takes lines of the mask's categories now (logging on, file open, a bit in common).
    bool fileWants(int mask) const;

private:
    friend class TPutInReport;
    bool closing() const;
    bool listHasRoom() const;
    void appendToList(const LOG_DATA &line, bool bounded);
    void appendToQueue(int mask, const LOG_DATA &line);

    TransportState &m_state;
    QString m_workFolder;

    mutable std::mutex m_listLock; // LogList
    std::deque<LOG_DATA> m_list;

    mutable std::mutex m_queueLock; // LogFileQueue and what the writer waits on
    std::condition_variable m_queueChanged;
    std::deque<LOG_DATA> m_queue;
    bool m_queueExists = true;
    bool m_closeFileRequested = false;

    mutable std::mutex m_settingsLock;
    FreeSpaceProbe m_freeSpace;

    mutable std::mutex m_writerLock;
    std::unique_ptr<TPutInReport> m_writer;
};

// The log writer thread: takes lines out of the queue and writes them to the log file.
class TPutInReport
{
public:
    explicit TPutInReport(Log &log);
    ~TPutInReport(); // asks the thread to end and joins it
    TPutInReport(const TPutInReport &) = delete;
    TPutInReport &operator=(const TPutInReport &) = delete;

    std::atomic<int32_t> running{1};
    bool ended() const { return m_ended; }
    void terminate();
    void join();

private:
    void Execute();
    bool openFile();
    void closeFile();
    void write(const QString &text);
    void ShowCreateError(const QString &name);
    void ClearQueue();

    Log &m_log;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_ended{false};
};

// The newest received-packet lines for the top of the alarm window's telemetry list.
struct TmiRow
{
    QString time; // "hh:mm:ss.hh"
    QString text;
};

class TmiPacketList
{
public:
    static constexpr int MaxRows = 40;

    TmiPacketList(Log &log, const TransportState &state);

    // TMainFrm::PutTmiInTable: newest row first, at most 40 rows. Nothing while the alarm window
    // is missing or the operator paused the list.
    void PutTmiInTable(const QString &text);
    QList<TmiRow> rows() const;

    std::atomic<bool> viewExists{false}; // the alarm window exists
    std::atomic<int32_t> pauseTag{0};    // TmiListView's Tag: non-zero while paused

private:
    Log &m_log;
    const TransportState &m_state;
    mutable std::mutex csTmiTable;
    std::deque<TmiRow> m_rows;
};

} // namespace duve
