/*
 * Runs the ticket database work on worker threads and reports back to a TicketSink on its
 * context's thread. The TicketWorker base holds the stop flag, a mutex and condition variable used
 * for interruptible pauses and waits, and post(), which queues a call to the sink. Each subclass's
 * run opens its own TMyData::Session, calls the tickets_db functions and ends with a posted
 * result. The loader also waits, between days, for an answer given through answer() from another
 * thread. The begin-time worker drains a queue filled by QueueAlarm under the same mutex, and
 * walks back through day tables to find where an alarm carried over midnight began.
 */
#include "alarms/tickets_threads.h"

#include "platform/msgbox.h"

#include <QDateTime>
#include <QTimeZone>
#include <chrono>

namespace duve {

namespace {

// Joins a message's headline to the server's error text.
const QString kCR = QStringLiteral("\r");

// C++ % keeps the sign of the dividend, so a negative time gives a negative remainder. Adding
// 86400 maps -10 to 86390.
int secondsOfDay(int64_t time)
{
    const int64_t s = time % 86400;
    return int(s < 0 ? s + 86400 : s);
}

QDate utcDate(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(time, Qt::UTC).date();
}

QString shortDate(const QDate &day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Day start is 00:00:01 UTC and day end is 23:59:59. LookupBeginTime treats parts at these bounds
// as carried over across midnight.
bool isDayStart(int64_t time)
{
    return secondsOfDay(time) == 1;
}

bool isDayEnd(int64_t time)
{
    return secondsOfDay(time) == 86399;
}

// ---- TicketWorker ----

TicketWorker::TicketWorker(TMyData &data, TicketSink &sink, TicketLogFn log, const TicketTimings &timings)
    : m_data(data), m_sink(sink), m_log(std::move(log)), m_timings(timings)
{}

// Stops and waits for run to return before the members it uses are destroyed.
TicketWorker::~TicketWorker()
{
    requestStop();
    wait();
}

// The flag is set before wake, so a woken waiter's predicate sees it.
void TicketWorker::requestStop()
{
    m_stop = true;
    wake();
}

// Taking and releasing the mutex ensures that a waiter which has tested its predicate but not yet
// slept cannot miss this notify.
void TicketWorker::wake()
{
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
    }
    m_waitCv.notify_all();
}

// Returns false when a stop was requested before or during the wait, and true when the time ran
// out. A negative or zero ms only checks the flag.
bool TicketWorker::pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_waitLock);
    m_waitCv.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)), [this] { return m_stop.load(); });
    return !m_stop.load();
}

// The queued call captures the sink, not the worker, and runs on the sink context's thread, so the
// sink must outlive every queued call.
void TicketWorker::post(std::function<void(TicketSink &)> fn)
{
    TicketSink *sink = &m_sink;
    QMetaObject::invokeMethod(
        m_sink.context(), [sink, fn = std::move(fn)] { fn(*sink); }, Qt::QueuedConnection);
}

// A worker built without a log function logs nothing.
void TicketWorker::log(const QString &text) const
{
    if (m_log)
        m_log(text);
}

// ---- TTroubleTicketInfo ----

TTroubleTicketInfo::TTroubleTicketInfo(TMyData &data, TicketSink &sink, TicketLogFn log, const TicketTimings &timings,
                                       int pageSize)
    : TicketWorker(data, sink, std::move(log), timings), m_pageSize(pageSize > 0 ? pageSize : 100)
{}

// finish copies result into the posted call at the moment it runs, so the sink gets everything
// collected so far. published stays false only when the worker was stopped before starting or
// could not connect.
void TTroubleTicketInfo::run()
{
    TicketNumbersResult result;
    const auto finish = [&] { post([result](TicketSink &s) { s.numbersDone(result); }); };
    if (!pause(m_timings.readerStartMs)) {
        // Stopped before it began: it still ends, so that the running bit is cleared.
        finish();
        return;
    }
    TMyData::Session session(m_data);
    if (!session.isOpen()) {
        result.message =
            QStringLiteral("Trouble Ticket Number - Database connection error") + kCR + session.errorText();
        log(result.message);
        finish();
        return;
    }
    QSqlDatabase &db = session.db();
    QString error;
    // Ensures tticket exists before the first select, so a fresh database does not count as a read
    // failure. A table failure skips reading but still publishes.
    const TicketTableState table = ensureTicketTable(db, &error);
    if (table == TicketTableState::CheckFailed) {
        result.message = QStringLiteral("Trouble Ticket Event - show tables error") + kCR + error;
        log(result.message);
    } else if (table == TicketTableState::CreateFailed) {
        result.message = QStringLiteral("Trouble Ticket Number - Create Table error") + kCR + error;
        log(result.message);
    } else {
        int offset = 0;
        int failures = 0;
        while (!stopRequested()) {
            const std::optional<QList<ALARM_DATA>> page = readTicketNumbers(db, offset, m_pageSize, &error);
            if (!page) {
                // A select that keeps failing is given up after a few tries; the operator is told
                // once, at the end.
                result.message = QStringLiteral("Trouble Ticket Number - Select Query activation error") + kCR + error;
                log(result.message);
                // Backoff doubles per failure. With readerRetryMs 500 and readerTries 4, the waits
                // are 500, 1000 and 2000 ms, and the fourth failure ends the loop.
                if (++failures >= m_timings.readerTries)
                    break;
                if (!pause(m_timings.readerRetryMs << (failures - 1)))
                    break;
                continue;
            }
            failures = 0;
            for (const ALARM_DATA &r : *page) {
                result.numbers.append(r);
                ++result.rowsRead;
            }
            // A short page ends the loop. With page size 100, pages of 100 and 37 rows give offset
            // 137 and stop, and an empty page stops at once.
            offset += int(page->size());
            if (page->size() < m_pageSize)
                break;
            if (!pause(m_timings.readerPageMs))
                break;
        }
    }
    result.published = true;
    finish();
}

// ---- TTroubleTicketSaveNumber ----

TTroubleTicketSaveNumber::TTroubleTicketSaveNumber(TMyData &data, TicketSink &sink, TicketLogFn log,
                                                   const ALARM_DATA *alarm, const TicketAuthor &author)
    : TicketWorker(data, sink, std::move(log), TicketTimings()), m_author(author)
{
    if (alarm)
        m_alarm = *alarm;
}

// 0 means no alarm was given, 40 and 50 mean success, and 6 and 7 (a failed insert or update, plus
// 2) fall through to message like 2 does. An empty message gives the unknown-status text.
QString TTroubleTicketSaveNumber::statusText(int status, const QString &message)
{
    switch (status) {
    case 0:
        return QStringLiteral("Trouble Ticket Number - Cannot start Thread for updating");
    case 1:
        return QStringLiteral("Trouble Ticket Number - Cannot create Query for updating");
    case 3:
        return QStringLiteral("Trouble Ticket Number - Cannot activate query");
    case 4:
        return QStringLiteral("Trouble Ticket Number - Cannot insert new Truble Ticket Number");
    case 5:
        return QStringLiteral("Trouble Ticket Number - Cannot update Truble Ticket Information");
    case 40:
        return QStringLiteral("Trouble Ticket Number - New Ticket Number successfully created");
    case 50:
        return QStringLiteral("Trouble Ticket Number - New Ticket Number successfully updated");
    default:
        break;
    }
    if (!message.isEmpty())
        return message;
    return QStringLiteral("Trouble Ticket Number - Unknown process status - %1").arg(status);
}

void TTroubleTicketSaveNumber::run()
{
    int status = 0;
    QString message;
    const auto finish = [&] {
        const QString text = statusText(status, message);
        post([status, text](TicketSink &s) { s.numberSaved(status, text); });
    };
    // Without an alarm the status stays 0 and is reported as "Cannot start Thread".
    if (!m_alarm) {
        finish();
        return;
    }
    status = 2;
    TMyData::Session session(m_data);
    if (!session.isOpen()) {
        message = QStringLiteral("Trouble Ticket Number - Database connection error") + kCR + session.errorText();
        log(message);
        finish();
        return;
    }
    status = 3;
    QString error;
    const std::optional<bool> hasRows = ticketOccurrenceHasRows(session.db(), *m_alarm, &error);
    if (!hasRows) {
        message = QStringLiteral("Trouble Ticket Number - Query Activation Error") + kCR + error;
        log(message);
        finish();
        return;
    }
    bool ok;
    // A new occurrence gets its first row, carrying kTicketCreatedNote. An existing one has all
    // its rows in saverRange renumbered.
    if (!*hasRows) {
        status = 4;
        ok = insertTicketRow(session.db(), *m_alarm, m_author, kTicketCreatedNote, m_log, &error);
    } else {
        status = 5;
        // An update that changes no rows still counts as success.
        ok = updateTicketNumber(session.db(), *m_alarm, m_log, &error) >= 0;
    }
    if (ok) {
        // A success turns 4 into 40 and 5 into 50. A failure turns them into 6 and 7.
        status *= 10;
    } else {
        // Both a failed insert and a failed update show what failed, with the server's reason.
        message = QStringLiteral("Trouble Ticket Number - ExecSQL error") + kCR + error;
        log(message);
        status += 2;
    }
    finish();
}

// ---- TTroubleTicketNote ----

TTroubleTicketNote::TTroubleTicketNote(TMyData &data, TicketSink &sink, TicketLogFn log, const ALARM_DATA &alarm,
                                       int operation, int positionOrId, const QString &noteText,
                                       const TicketAuthor &author)
    : TicketWorker(data, sink, std::move(log), TicketTimings()), m_alarm(alarm), m_operation(operation),
      m_position(positionOrId), m_noteText(noteText), m_author(author)
{}

void TTroubleTicketNote::run()
{
    TicketNoteResult result;
    result.operation = m_operation;
    const auto finish = [&] { post([result](TicketSink &s) { s.noteDone(result); }); };
    TMyData::Session session(m_data);
    if (!session.isOpen()) {
        result.outcome = TicketNoteResult::Failed;
        result.message = QStringLiteral("Trouble Ticket Note - Database connection error") + kCR + session.errorText();
        log(result.message);
        finish();
        return;
    }
    QString error;
    switch (m_operation) {
    case Load: {
        const std::optional<QList<TicketNote>> notes = readTicketNotes(session.db(), m_alarm, &error);
        if (!notes) {
            result.outcome = TicketNoteResult::Failed;
            result.message = QStringLiteral("Trouble Ticket Note - Query Activation Error") + kCR + error;
            log(result.message);
            break;
        }
        result.count = int(notes->size());
        if (notes->isEmpty()) {
            result.outcome = TicketNoteResult::NoNotes;
            break;
        }
        // Position 0 asks for the latest note. With 3 notes, 0 selects position 3 (index 2).
        // Position 5 breaks out with only the count set.
        const int position = m_position == 0 ? result.count : m_position;
        if (position < 1 || position > result.count)
            break; // removed meanwhile: nothing to show
        result.outcome = TicketNoteResult::Shown;
        result.position = position;
        result.note = notes->at(position - 1);
        break;
    }
    case Add:
        // The note and ticket text are bound, so they are stored as typed, apostrophes included.
        if (insertTicketRow(session.db(), m_alarm, m_author, m_noteText, m_log, &error)) {
            result.outcome = TicketNoteResult::Added;
            result.message = QStringLiteral(
                "Trouble Ticket Note - New Note was successfully saved.\rYou can press (?)-button for update.");
        } else {
            result.outcome = TicketNoteResult::Failed;
            result.message = QStringLiteral("Trouble Ticket Note - Exec SQL Error") + kCR + error;
            log(result.message);
        }
        break;
    case Delete: {
        // For Delete the constructor's positionOrId carries the note's id.
        const int removed = deleteTicketNote(session.db(), m_position, m_alarm, &error);
        if (removed < 0) {
            result.outcome = TicketNoteResult::Failed;
            result.message = QStringLiteral("Trouble Ticket Note - Exec SQL Error") + kCR + error;
            log(result.message);
        } else if (removed == 0) {
            result.outcome = TicketNoteResult::NotFound;
            result.message =
                QStringLiteral("Trouble Ticket Note - Note was not removed: no Note with ID %1 for this event")
                    .arg(m_position);
        } else {
            result.outcome = TicketNoteResult::Removed;
            result.message = QStringLiteral("Trouble Ticket Note - Note was successfully removed");
        }
        break;
    }
    default:
        result.outcome = TicketNoteResult::Failed;
        result.message = QStringLiteral("Trouble Ticket Note - unknown operation %1").arg(m_operation);
        break;
    }
    finish();
}

// ---- TTroubleTicketLoad ----

TTroubleTicketLoad::TTroubleTicketLoad(TMyData &data, TicketSink &sink, TicketLogFn log, const TicketTimings &timings,
                                       std::atomic<int> &running, const QDate &day, const QList<int32_t> &stations,
                                       int32_t level, int pageSize)
    : TicketWorker(data, sink, std::move(log), timings), m_running(running), m_day(day), m_stations(stations),
      m_level(level), m_pageSize(pageSize > 0 ? pageSize : 100)
{}

QString TTroubleTicketLoad::questionText(const QDate &day)
{
    return QStringLiteral("Trouble Events for ") + shortDate(day) +
           QStringLiteral(" loaded.\rDo you want to load data for the previous day ") + shortDate(day.addDays(-1)) +
           QStringLiteral(" ?");
}

// Called from another thread. The answer is stored under the wait's lock before the notify, so
// run's predicate sees it.
void TTroubleTicketLoad::answer(int answer)
{
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_answer = answer;
    }
    m_waitCv.notify_all();
}

// finish posts a raw pointer to this worker with the final message. The sink gets it on every
// path, including an immediate return.
void TTroubleTicketLoad::run()
{
    QString message;
    const auto finish = [&] {
        // A load stopped from outside leaves the flag to whoever stopped it: a new load may run.
        if (!stopRequested())
            m_running = 0;
        const TTroubleTicketLoad *self = this;
        post([self, message](TicketSink &s) { s.dayLoadEnded(self, message); });
    };
    // When the shared flag was already cleared, the load ends without opening a session.
    if (!running()) {
        finish();
        return;
    }
    TMyData::Session session(m_data);
    if (!session.isOpen()) {
        message = QStringLiteral("Trouble Ticket Event - Database connection error") + kCR + session.errorText();
        log(message);
        finish();
        return;
    }
    if (m_stations.isEmpty()) {
        message =
            QStringLiteral("Trouble Events Thread - Can not start because Earth Stations List not found or empty");
        log(message);
        finish();
        return;
    }
    while (running()) {
        loadDay(session.db());
        if (!running())
            break;
        const QString question = questionText(m_day);
        {
            std::lock_guard<std::mutex> guard(m_waitLock);
            // The old answer is cleared before the question is posted, so it cannot be taken as
            // the answer to this one.
            m_answer.reset();
        }
        // The QPointer becomes null if this worker is destroyed before the sink answers.
        post([question, self = QPointer<TTroubleTicketLoad>(this)](TicketSink &s) { s.dayAsk(self, question); });
        // A wake with no answer, caused by the running flag clearing, counts as No.
        int answer = IDNO;
        {
            // The Stop button clears the running flag and wakes this wait.
            std::unique_lock<std::mutex> lock(m_waitLock);
            m_waitCv.wait(lock, [this] { return m_answer.has_value() || !running(); });
            if (m_answer)
                answer = *m_answer;
        }
        if (!running())
            break;
        // Any answer other than IDYES, including IDNO from the default, ends the load.
        if (answer != IDYES) {
            log(QStringLiteral("Trouble Ticket Load: User cancel the download of data"));
            break;
        }
        // Loads the previous day next, asking again after each day.
        m_day = m_day.addDays(-1);
    }
    finish();
}

// A station whose table is missing, or whose existence check fails, is skipped silently. Only a
// failed select is logged. The check repeats before every page.
void TTroubleTicketLoad::loadDay(QSqlDatabase &db)
{
    for (int32_t station : std::as_const(m_stations)) {
        if (!running())
            return;
        const QString table = ticketDayTable(station, m_day);
        int offset = 0;
        int pageSize = m_pageSize;
        // Setting pageSize to 0 marks the end after a short page. With 100, pages of 100, 100 and
        // 40 rows mean three selects.
        while (running() && pageSize > 0) {
            QString error;
            const std::optional<bool> exists = ticketTableExists(db, table, &error);
            if (!exists || !*exists)
                break;
            const QString loading = QStringLiteral("Loading from ") + table;
            post([loading](TicketSink &s) { s.dayLoadHint(loading); });
            const std::optional<QList<ALARM_DATA>> page = readDayPage(db, table, m_level, offset, pageSize, &error);
            if (!page) {
                log(QStringLiteral("Trouble Ticket Event - Select Query activation error") + kCR + error);
                break;
            }
            offset += int(page->size());
            if (page->size() < pageSize)
                pageSize = 0;
            if (!page->isEmpty() && running()) {
                const QList<ALARM_DATA> rows = *page;
                post([rows](TicketSink &s) { s.dayRows(rows); });
            }
            const QString loaded = QStringLiteral("Loaded from ") + table;
            post([loaded](TicketSink &s) { s.dayLoadHint(loaded); });
        }
    }
}

// ---- TTroubleTicketTime ----

TTroubleTicketTime::TTroubleTicketTime(TMyData &data, TicketSink &sink, TicketLogFn log, const TicketTimings &timings)
    : TicketWorker(data, sink, std::move(log), timings)
{}

void TTroubleTicketTime::QueueAlarm(const ALARM_DATA &alarm)
{
    {
        // The queue shares the wait's lock, so a worker between its emptiness test and its sleep
        // still wakes.
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_queue.push_back(alarm);
    }
    m_waitCv.notify_all();
}

// Counts the alarm being looked up too, because run removes it only after LookupBeginTime.
std::size_t TTroubleTicketTime::queued() const
{
    std::lock_guard<std::mutex> guard(m_waitLock);
    return m_queue.size();
}

// Keeps one session across lookups and reopens it when it is closed. A failed open stores the
// message and drops the session, so the next call tries again.
bool TTroubleTicketTime::connect()
{
    if (m_session && m_session->isOpen())
        return true;
    m_session.reset();
    m_session = std::make_unique<TMyData::Session>(m_data);
    if (m_session->isOpen())
        return true;
    m_message = QStringLiteral("Trouble Ticket Time - Database connection error") + kCR + m_session->errorText();
    log(m_message);
    m_session.reset();
    return false;
}

// Each alarm is copied from the front and popped only after its lookup, then beginTimeDone is
// posted with its TicketId. The session is released when the loop ends, and lookupEnded carries
// the last error text, or empty.
void TTroubleTicketTime::run()
{
    if (pause(m_timings.lookupStartMs)) {
        while (!stopRequested()) {
            ALARM_DATA current;
            {
                std::unique_lock<std::mutex> lock(m_waitLock);
                // Sleeps until a stop or a queued alarm. A stop wins even when alarms are still
                // waiting.
                m_waitCv.wait(lock, [this] { return m_stop.load() || !m_queue.empty(); });
                if (m_stop.load())
                    break;
                current = m_queue.front();
            }
            LookupBeginTime(current);
            {
                std::lock_guard<std::mutex> guard(m_waitLock);
                m_queue.pop_front();
            }
            const int64_t id = current.TicketId;
            post([id](TicketSink &s) { s.beginTimeDone(id); });
            if (!pause(m_timings.lookupPauseMs))
                break;
        }
    }
    m_session.reset();
    const QString message = m_message;
    post([message](TicketSink &s) { s.lookupEnded(message); });
}

// Starts at the day before the begin's UTC date. Example: an alarm beginning 00:00:01 whose
// previous-day part ran from 15:00 to 23:59:59 gets that day's 15:00 and stops, because 15:00 is
// not a day start. A begin of 0 is left as it is and posts nothing.
void TTroubleTicketTime::LookupBeginTime(ALARM_DATA &current)
{
    if (current.Alarm.b_utime == 0)
        return;
    const int64_t id = current.TicketId;
    const auto apply = [&] {
        const int32_t begin = current.Alarm.b_utime;
        post([id, begin](TicketSink &s) { s.beginTimeFound(id, begin); });
    };
    QDate day = utcDate(current.Alarm.b_utime).addDays(-1);
    const AlarmKey key = current.key();
    while (!stopRequested()) {
        const QString table = ticketDayTable(key.station, day);
        // A failed connection is retried every lookupRetryMs until stopped. A stop returns without
        // posting a begin time.
        if (!connect()) {
            if (!pause(m_timings.lookupRetryMs))
                return;
            continue;
        }
        bool found = false;
        QString error;
        const std::optional<AlarmPart> part = readLatestPart(m_session->db(), table, key, &found, &error);
        // A failed select still posts the begin time found so far.
        if (!part) {
            m_message = QStringLiteral("Trouble Ticket Time - Query Activate error") + kCR + error;
            log(m_message);
            apply();
            return;
        }
        if (!found || !isDayEnd(part->end)) {
            // That day's part ended before midnight, or there is none: the begin time stands.
            apply();
            return;
        }
        current.Alarm.b_utime = part->begin;
        // Each step posts its begin, so the sink may get several updates for one alarm before the
        // walk stops.
        apply();
        if (!isDayStart(part->begin))
            return;
        day = day.addDays(-1);
    }
}

} // namespace duve
