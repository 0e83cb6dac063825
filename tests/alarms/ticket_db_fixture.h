/*
 * Provides the shared setup for the ticket database tests. RecordingSink implements every sink
 * callback by appending to public containers that tests inspect afterwards, and it answers
 * day-load questions from a queue the test fills. TicketDbTest opens an operator session in SetUp
 * and drops tticket before and after each test. It also drops the day tables that makeDayTable
 * records and zeroes the worker delays. Helpers run SQL, flatten select results into strings,
 * start a worker thread and pump events until it ends, and collect log lines behind a mutex,
 * because workers log from their own threads.
 */
#pragma once
// The private MariaDB of scripts/test for the ticket tests: skipped without one. The ticket tests
// share the table tticket and the day tables, so they take a file lock while they run (ctest runs
// tests in parallel).

#include "alarms/tickets_threads.h"
#include "main/my_data.h"
#include "support/tmidb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace duve::test {

// Runs the event loop until the condition holds or five seconds have passed.
template <typename Cond> bool waitUntil(Cond cond, int ms = 5000)
{
    // Polls the condition, pumping events for up to 10 ms and sleeping 2 ms between checks so that
    // posted results reach the sink; it gives up once ms milliseconds have passed.
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A sink that records what the workers post.
class RecordingSink : public QObject, public TicketSink
{
public:
    QObject *context() override { return this; }
    void numbersDone(const TicketNumbersResult &r) override { numbers.push_back(r); }
    void numberSaved(int status, const QString &message) override { saved.push_back({status, message}); }
    void noteDone(const TicketNoteResult &r) override { notes.push_back(r); }
    void dayLoadHint(const QString &text) override { hints << text; }
    void dayRows(const QList<ALARM_DATA> &r) override { rows << r; }
    void dayAsk(const QPointer<TTroubleTicketLoad> &loader, const QString &question) override
    {
        questions << question;
        // Answers come from the queue the test fills; when it is empty the fallback 7 is sent, and
        // a loader that is already gone gets no answer.
        const int a = answers.isEmpty() ? 7 : answers.takeFirst();
        if (loader)
            loader->answer(a);
    }
    void dayLoadEnded(const TTroubleTicketLoad *, const QString &message) override { loadEnded << message; }
    void beginTimeFound(int64_t id, int32_t begin) override { found.push_back({id, begin}); }
    void beginTimeDone(int64_t id) override { done.push_back(id); }
    void lookupEnded(const QString &message) override { lookupEnd << message; }

    std::vector<TicketNumbersResult> numbers;
    std::vector<std::pair<int, QString>> saved;
    std::vector<TicketNoteResult> notes;
    QStringList hints;
    QList<ALARM_DATA> rows;
    QStringList questions;
    QList<int> answers;
    QStringList loadEnded;
    std::vector<std::pair<int64_t, int32_t>> found;
    std::vector<int64_t> done;
    QStringList lookupEnd;
};

class TicketDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipped, not failed, when no private server is configured.
        if (qEnvironmentVariableIsEmpty("DUVE_DB_PORT"))
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        // One lock file per port, so runs against different servers do not wait on each other.
        m_lock = std::make_unique<QLockFile>(QDir::tempPath() + "/duve-tickets-" +
                                             qEnvironmentVariable("DUVE_DB_PORT") + ".lock");
        // A stale time of 0 means the lock is never treated as stale and taken over; tryLock waits
        // up to 100 seconds.
        m_lock->setStaleLockTime(0);
        ASSERT_TRUE(m_lock->tryLock(100000));
        // Login from the environment, or the defaults when those variables are unset.
        data.setLogin(dbEnvOr("DUVE_DB_OPERATOR", "opuser"), dbEnvOr("DUVE_DB_OPERATOR_PASSWORD", "op-test"));
        session = std::make_unique<TMyData::Session>(data);
        ASSERT_TRUE(session->isOpen()) << session->errorText().toStdString();
        // Every test starts without tticket, so ensureTicketTable reports Created.
        exec("DROP TABLE IF EXISTS tticket");
        // Zero start and page delays and 1 ms retries keep worker runs short.
        timings.readerStartMs = 0;
        timings.readerPageMs = 0;
        timings.readerRetryMs = 1;
        timings.lookupStartMs = 0;
        timings.lookupPauseMs = 0;
        timings.lookupRetryMs = 1;
    }
    void TearDown() override
    {
        // Removes every day table that makeDayTable created during the test.
        for (const QString &t : m_dayTables)
            exec("DROP TABLE IF EXISTS " + t);
        // Some tests leave a table the program cannot use; the next test through the main window
        // must find none and make its own.
        if (session && session->isOpen())
            exec("DROP TABLE IF EXISTS tticket");
        session.reset();
    }

    // Valid only after SetUp has opened the session.
    QSqlDatabase &db() { return session->db(); }
    void exec(const QString &sql)
    {
        QSqlQuery q(db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Rows of a select, each as its columns joined by '|'.
    QStringList select(const QString &sql)
    {
        QSqlQuery q(db());
        QStringList out;
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return out;
        }
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << TMyData::textFromDb(q.value(i));
            out << cols.join('|');
        }
        return out;
    }
    // A server day table, dropped again after the test.
    void makeDayTable(const QString &table)
    {
        // Dropped first so that a table left by an interrupted run cannot fail the create; the
        // name is remembered for TearDown.
        exec("DROP TABLE IF EXISTS " + table);
        exec("CREATE TABLE " + table +
             " (id int NOT NULL auto_increment, numzs smallint NOT NULL default 0, typeeq smallint NOT NULL default 0,"
             " numeq smallint NOT NULL default 0, seta int NOT NULL default 0, b_utime int NOT NULL default 0,"
             " e_utime int NOT NULL default 0, type smallint NOT NULL default 0, alarmdesc varchar(64) NOT NULL"
             " default '', PRIMARY KEY (id))");
        m_dayTables << table;
    }
    void addDayRow(const QString &table, int station, int type, int number, int event, int seta, int begin, int end,
                   const QString &desc = QStringLiteral("Нет сигнала"))
    {
        QSqlQuery q(db());
        ASSERT_TRUE(
            q.prepare("INSERT INTO " + table +
                      " (numzs, typeeq, numeq, type, seta, b_utime, e_utime, alarmdesc) VALUES (?,?,?,?,?,?,?,?)"));
        for (int v : {station, type, number, event, seta, begin, end})
            q.addBindValue(v);
        // The description goes through TMyData::dbText, while the numbers are bound as they are.
        q.addBindValue(TMyData::dbText(desc));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // Starts a worker and waits for it to end.
    void runToEnd(QThread &worker)
    {
        worker.start();
        // Allows 20 seconds for the worker, then pumps events so that what it posted before ending
        // reaches the sink.
        ASSERT_TRUE(waitUntil([&] { return worker.isFinished(); }, 20000));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    TicketLogFn logFn()
    {
        // Workers call this from their own threads, hence the mutex; logLines returns a copy taken
        // under the same lock.
        return [this](const QString &text) {
            std::lock_guard<std::mutex> g(m_logLock);
            logged << text;
        };
    }
    QStringList logLines()
    {
        std::lock_guard<std::mutex> g(m_logLock);
        return logged;
    }

    TMyData data;
    std::unique_ptr<TMyData::Session> session;
    RecordingSink sink;
    TicketTimings timings;
    QStringList logged;

private:
    std::unique_ptr<QLockFile> m_lock;
    QStringList m_dayTables;
    std::mutex m_logLock;
};

} // namespace duve::test
