#pragma once
// The trouble-ticket workers. Each is a thread that opens its own database connection on its own
// thread (the data module's session, with the operator's login) and reaches the ticket page only
// by posting copies of what it found to a TicketSink, which runs them on the GUI thread. A worker
// never reads a window: whatever it needs (the note text, user, host, date, stations) is handed
// to it when it is created.
//
// Whoever starts workers keeps them and, before the sink goes, stops and waits for them. A stop
// wakes a worker that waits (a pause, an empty queue, an open question).

#include "alarms/alarmlist.h"
#include "alarms/tickets_db.h"
#include "main/my_data.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace duve {

class TTroubleTicketLoad;

// The waits of the workers; tests shorten them.
struct TicketTimings
{
    int readerStartMs = 2000;  // the numbers reader before its first page
    int readerPageMs = 1000;   // between full pages
    int readerRetryMs = 2000;  // after a failed page, doubled for each further failure
    int readerTries = 3;       // failed selects of one page before the reader gives up
    int lookupStartMs = 20000; // the begin-time lookup before its first alarm
    int lookupPauseMs = 1000;  // after each alarm
    int lookupRetryMs = 3000;  // after a failed connect
};

// What the numbers reader ends with.
struct TicketNumbersResult
{
    QList<ALARM_DATA> numbers;
    int rowsRead = 0;
    bool published = false; // false: it could not connect; the list is not to be replaced
    QString message;        // shown once when not empty
};

// What one note job ends with.
struct TicketNoteResult
{
    enum Outcome { Nothing, Shown, NoNotes, Added, Removed, NotFound, Failed };
    Outcome outcome = Nothing;
    int operation = 0;
    int position = 0; // the note shown (1-based)
    int count = 0;
    TicketNote note;
    QString message; // shown when not empty
};

// The ticket page as the workers see it. Every call arrives on the thread of context().
class TicketSink
{
public:
    virtual ~TicketSink() = default;
    virtual QObject *context() = 0;

    virtual void numbersDone(const TicketNumbersResult &result) = 0;
    virtual void numberSaved(int status, const QString &message) = 0;
    virtual void noteDone(const TicketNoteResult &result) = 0;

    virtual void dayLoadHint(const QString &text) = 0;
    virtual void dayRows(const QList<ALARM_DATA> &rows) = 0;
    // The day is read: ask whether to go on with the previous one and give the answer to the
    // loader (TTroubleTicketLoad::answer), which waits for it.
    virtual void dayAsk(const QPointer<TTroubleTicketLoad> &loader, const QString &question) = 0;
    // loader: which load ended (compared, never followed).
    virtual void dayLoadEnded(const TTroubleTicketLoad *loader, const QString &message) = 0;

    virtual void beginTimeFound(int64_t ticketId, int32_t begin) = 0;
    virtual void beginTimeDone(int64_t ticketId) = 0;
    virtual void lookupEnded(const QString &message) = 0;
};

class TicketWorker : public QThread
{
public:
    TicketWorker(TMyData &data, TicketSink &sink, TicketLogFn log, const TicketTimings &timings);
    ~TicketWorker() override;

    // Asks the worker to end at its next check and wakes it when it waits.
    virtual void requestStop();
    bool stopRequested() const { return m_stop.load(); }

protected:
    // Waits; false when a stop came meanwhile.
    bool pause(int ms);
    // Runs fn on the sink's thread.
    void post(std::function<void(TicketSink &)> fn);
    void log(const QString &text) const;
    void wake();

    TMyData &m_data;
    TicketSink &m_sink;
    TicketLogFn m_log;
    TicketTimings m_timings;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_waitLock;
    std::condition_variable m_waitCv;
};

// TTroubleTicketInfo: makes sure tticket exists and reads its ticket numbers page by page.
class TTroubleTicketInfo : public TicketWorker
{
public:
    TTroubleTicketInfo(TMyData &data, TicketSink &sink, TicketLogFn log, const TicketTimings &timings, int pageSize);

protected:
    void run() override;

private:
    int m_pageSize;
};

// TTroubleTicketSaveNumber: writes an alarm's new ticket number into its rows, or a first row.
class TTroubleTicketSaveNumber : public TicketWorker
{
public:
    TTroubleTicketSaveNumber(TMyData &data, TicketSink &sink, TicketLogFn log, const ALARM_DATA *alarm,
                             const TicketAuthor &author);
    // The final text of a status (the outcome codes of the saver).
    static QString statusText(int status, const QString &message);

protected:
    void run() override;

private:
    std::optional<ALARM_DATA> m_alarm;
    TicketAuthor m_author;
};

// TTroubleTicketNote: one note operation on an alarm: 0 shows the note at a position (0: the
// last), 1 adds a note, 2 deletes the note with an id.
class TTroubleTicketNote : public TicketWorker
{
public:
    enum Operation { Load = 0, Add = 1, Delete = 2 };
    TTroubleTicketNote(TMyData &data, TicketSink &sink, TicketLogFn log, const ALARM_DATA &alarm, int operation,
                       int positionOrId, const QString &noteText, const TicketAuthor &author);

protected:
    void run() override;

private:
    ALARM_DATA m_alarm;
    int m_operation;
    int m_position;
    QString m_noteText;
    TicketAuthor m_author;
};

// TTroubleTicketLoad: reads the alarms at or above the ticket level of a day from every station's
// day table, then, as the operator answers, of the days before. Runs while the running flag is set.
class TTroubleTicketLoad : public TicketWorker
{
public:
    TTroubleTicketLoad(TMyData &data, TicketSink &sink, TicketLogFn log, const TicketTimings &timings,
                       std::atomic<int> &running, const QDate &day, const QList<int32_t> &stations, int32_t level,
                       int pageSize);
    // The operator's answer to the question of dayAsk (IDYES or IDNO).
    void answer(int answer);
    // The question after a day.
    static QString questionText(const QDate &day);

protected:
    void run() override;

private:
    bool running() const { return !stopRequested() && m_running.load() != 0; }
    void loadDay(QSqlDatabase &db);

    std::atomic<int> &m_running;
    QDate m_day;
    QList<int32_t> m_stations;
    int32_t m_level;
    int m_pageSize;
    std::optional<int> m_answer;
};

// TTroubleTicketTime: walks the day tables back from an alarm re-reported at 00:00:01 UTC to the
// day it began. One long-lived instance serves a queue.
class TTroubleTicketTime : public TicketWorker
{
public:
    TTroubleTicketTime(TMyData &data, TicketSink &sink, TicketLogFn log, const TicketTimings &timings);
    // Queues a copy of an event (its TicketId identifies it in the answers).
    void QueueAlarm(const ALARM_DATA &alarm);
    std::size_t queued() const;

protected:
    void run() override;

private:
    void LookupBeginTime(ALARM_DATA &current);
    bool connect();

    std::deque<ALARM_DATA> m_queue; // guarded by m_waitLock
    std::unique_ptr<TMyData::Session> m_session;
    QString m_message;
};

// 00:00:01 and 23:59:59 UTC of a time's day: where the server cuts an alarm at midnight.
bool isDayStart(int64_t time);
bool isDayEnd(int64_t time);

} // namespace duve
