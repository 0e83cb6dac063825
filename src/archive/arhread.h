#pragma once
// The frame the event and command archive readers share: a worker thread with its own database
// connection (data source "SQLtmi", the operator's login) that walks the days of a time window,
// checks each day's table by its exact name, reads the day with one forward-only statement and
// hands its rows to the GUI thread in pages of TmiRecCount. A page that fails is read again from the
// last key read, so a day yields the rows of one statement whatever fails in between.
//
// The reader reaches the alarm window only through its ArchiveLink: calls run on the GUI thread
// while the reader waits, and return at once (not run) once the window is gone or the reader is
// being destroyed. Destroying a reader therefore never waits on a queued step.

#include "alarms/alarmlist.h"
#include "platform/msgbox.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QSqlQuery;

namespace duve {

class Log;
class NetworkModel;
struct TransportState;

// The alarm window as the archive readers see it; every call comes on the GUI thread.
class ArchiveListView
{
public:
    virtual ~ArchiveListView() = default;
    // The object whose thread runs the calls; the readers are cut off when it is destroyed.
    virtual QObject *archiveContext() = 0;

    // The starter's share: the command list, its view and filter emptied, the label's loading text.
    virtual void beginCommandLoad(const QString &label) = 0;
    // The archive list and its own filter emptied, the label's loading text.
    virtual void beginEventLoad(const QString &label) = 0;

    // ShowCommands: a page appended to CommandArhList, its records filled and shown.
    virtual void ShowCommands(std::vector<COMMND_ARH> page) = 0;
    // AddArchiveRow: a page appended to AlarmArhiv, each record with its row texts.
    virtual void AddArchiveRows(std::vector<ALARM_DATA> page) = 0;
    // The rows the lists show (the summaries count them).
    virtual int commandRowCount() const = 0;
    virtual int archiveRowCount() const = 0;
    // ShowSummary: the label's text and the list's tab brought forward.
    virtual void showCommandSummary(const QString &text) = 0;
    virtual void showEventSummary(const QString &text) = 0;
};

// What every reader of the program shares: set once by the main window.
struct ArchiveReadEnv
{
    Log *log = nullptr;
    const TransportState *state = nullptr; // flClosing and the operator's login
    const NetworkModel *model = nullptr;   // resolved on the GUI thread only
    const int32_t *TmiRecCount = nullptr;  // rows a page; read anew for every page
    // Makes the data source usable before each day (the login's data-source set-up).
    std::function<void()> CheckDataSource;
    QString dataSource = QStringLiteral("SQLtmi");
    // The pause between days (ms).
    int passMs = 200;
    // Tests: true makes the page about to be read fail as a failed statement would.
    std::function<bool(int page)> failPage;
};

// A statement with its bound values, as the reader runs it.
struct ArchiveStatement
{
    QString sql;
    QVariantList values;
};

// The reader's end of its calls onto the GUI thread.
class ArchiveLink : public std::enable_shared_from_this<ArchiveLink>
{
public:
    static std::shared_ptr<ArchiveLink> make(ArchiveListView &view);
    ~ArchiveLink();

    // Runs fn on the GUI thread and waits for it; false (fn not run) once the link is cut.
    bool call(const std::function<void(ArchiveListView &)> &fn);
    // Queues fn for the GUI thread and returns once fewer than 'backlog' of its queued calls are
    // still waiting there; false (fn not queued) once the link is cut. Calls run in the order they
    // were queued or called.
    bool post(std::function<void(ArchiveListView &)> fn, int backlog);
    // Cuts the link: no call runs after it, and a reader waiting for one goes on at once. Called
    // on the GUI thread (the window's end, a reader's destruction).
    void cut();
    bool isCut() const;

private:
    explicit ArchiveLink(ArchiveListView &view);
    struct Call;
    // Hands the call to the GUI thread; the caller holds m_lock.
    void queue(const std::shared_ptr<Call> &c);
    void run(const std::shared_ptr<Call> &c);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_posted = 0; // posted calls not run yet
    ArchiveListView *m_view = nullptr;
    QPointer<QObject> m_context;
};

// The texts of a day's rows, each distinct one kept once (up to a bound), on the reader's thread:
// rows that repeat a text (the operator, the host, the command, a description) share one copy in
// the lists, and the driver's own copies are freed on the thread that made them rather than by
// the window when the list is emptied. Empty texts are given back as they are.
class ArchiveTextShare
{
public:
    QString operator()(QString text);

private:
    QSet<QString> m_texts;
};

// The broken-down UTC form of a time (the readers' BeginTm and EndTm).
QDateTime archiveTm(int32_t unixTime);

// "Ошибка обращения к архивной базе данных:\r" + message, or the text ending in "..." without one.
QString archiveReadFailureText(const QString &message);

class ArchiveReader
{
public:
    virtual ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // Starts the thread; the reader idles until flLoad is set.
    void Resume();
    // flLoad 1: a reader idling for it starts reading at once, not after its pause.
    void startLoad();
    // flLoad 0 and flStop 1: the reader ends after the current row or page.
    void stop();
    // Stops the reader and cuts it off the window at once (GUI thread): no step of it runs after.
    void detach();
    // Whether the thread body has ended; waits at most ms.
    bool waitEnded(int ms) const;
    bool ended() const;

    // Set by the starter before Resume.
    int32_t BeginTime = 0;
    int32_t EndTime = 0;
    QDateTime BeginTm; // UTC
    QDateTime EndTm;   // UTC
    std::vector<ALARM_FILTR> FiltrList;
    std::atomic<int32_t> flLoad{0};
    std::atomic<int32_t> flStop{0};

    // Page failures since the start or the operator's last Yes.
    int32_t ErrCount = 0;
    QString MsgText;
    int32_t MsgFlags = 0;
    int32_t MsgResult = 0;

    // Every statement run, in order (tests).
    std::vector<ArchiveStatement> statements() const;

protected:
    ArchiveReader(const QString &name, ArchiveReadEnv env, ArchiveListView &view);

    // The thread body of the reader.
    virtual void Execute() = 0;

    // How a day's read ended.
    enum class DayEnd {
        Read,    // every row read (or none: the table is missing)
        Stopped, // a stop request or the window is gone
        Failed,  // a read failure was shown; the walk goes on
        Quit,    // No to the question: the thread ends
    };
    struct ResumeAt
    {
        std::optional<int64_t> key; // the key of the last row read
        int32_t skip = 0;           // rows of that key already read
    };
    // What shows a page on the GUI thread.
    using PageStep = std::function<void(ArchiveListView &)>;
    // A page of rows of one statement: its columns (names and types) and the rows' values, read
    // straight from the statement with no record a row.
    struct PageRows
    {
        QSqlRecord columns;
        int width = 0;
        std::vector<QVariant> values; // row r's column c at r * width + c
        std::size_t count = 0;        // rows

        // One row's values; a column that is not there (-1) reads as no value, as in a record.
        struct Row
        {
            const QVariant *at;
            int width;
            QVariant value(int i) const { return i >= 0 && i < width ? at[i] : QVariant(); }
        };
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        Row row(std::size_t r) const { return Row{values.data() + r * std::size_t(width), width}; }
    };
    // Reads one day: its table checked, then its rows in pages. statement: the day's statement,
    // from where a failed page left off. page: makes, on this thread, the step that shows a page's
    // rows, copying what it needs (the rows' room is used again for the next page); the steps run
    // in order on the GUI thread while the next pages are read, and a page not yet shown when the
    // reader is stopped is not shown.
    DayEnd readDay(const QString &table, const QString &keyColumn, bool stopBetweenRows,
                   const std::function<ArchiveStatement(const ResumeAt &)> &statement,
                   const std::function<PageStep(const PageRows &)> &page, const QString &missingText,
                   const QString &pageFailurePrefix, const QStringList &requiredColumns = {});

    // Called by a page step on the GUI thread: a row of the day cannot be read (its message). The
    // day's later pages are not shown, its read ends there and the failure is shown as a read
    // failure; the walk goes on with the next day.
    void failDay(const QString &message);

    // ConnectDatabase and the reader's own connection; false with the driver's text.
    bool connectDatabase(QString &error);
    // AskOperator: MsgText with MsgFlags (0 OK, 4 Yes and No) as a topmost warning.
    void AskOperator();
    // Runs fn on the GUI thread; false when the window is gone.
    bool gui(const std::function<void(ArchiveListView &)> &fn);
    bool closing() const;
    void log(int category, const QString &text) const;
    // Waits ms or until stopped; forStart: also ends once flLoad is set.
    void idle(int ms, bool forStart = false);
    bool running() const { return !flStop && flLoad; }

    QString m_name; // the class name of the log lines
    ArchiveReadEnv m_env;
    std::shared_ptr<ArchiveLink> m_link;
    QString m_connection;
    QString m_user;
    QString m_password;
    bool m_terminated = false;

private:
    void body();
    void closeConnection();

    mutable std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    std::vector<ArchiveStatement> m_statements;
    std::optional<QString> m_dayFailure; // set by failDay for the day being read
    bool m_ended = false;
    bool m_started = false;
    std::thread m_thread;
};

} // namespace duve
