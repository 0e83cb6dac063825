#pragma once
// The archive readers' test ends: an alarm window stand-in that keeps what the readers hand it,
// and the day tables of the command journal and of the alarm events in the private MariaDB.

#include "archive/arhread.h"
#include "support/tmidb.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <vector>

namespace duve::test {

// The alarm window as the readers see it.
class ArchiveViewStub : public QObject, public ArchiveListView
{
public:
    QObject *archiveContext() override { return this; }
    void beginCommandLoad(const QString &label) override
    {
        commands.clear();
        commandLabel = label;
    }
    void beginEventLoad(const QString &label) override
    {
        events.clear();
        eventLabel = label;
    }
    void ShowCommands(std::vector<COMMND_ARH> page) override
    {
        commandPages.push_back(int(page.size()));
        for (COMMND_ARH &c : page)
            commands.push_back(std::move(c));
        if (onPage)
            onPage();
    }
    void AddArchiveRows(std::vector<ALARM_DATA> page) override
    {
        eventPages.push_back(int(page.size()));
        for (ALARM_DATA &a : page)
            events.push_back(std::move(a));
        if (onPage)
            onPage();
    }
    int commandRowCount() const override { return int(commands.size()); }
    int archiveRowCount() const override { return int(events.size()); }
    void showCommandSummary(const QString &text) override { commandSummaries << text; }
    void showEventSummary(const QString &text) override { eventSummaries << text; }

    std::vector<COMMND_ARH> commands;
    std::vector<ALARM_DATA> events;
    std::vector<int> commandPages, eventPages;
    QStringList commandSummaries, eventSummaries;
    QString commandLabel, eventLabel;
    std::function<void()> onPage;
};

// Runs the event loop until the reader has ended (its steps run on this thread).
inline bool waitReader(const ArchiveReader &r, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!r.ended() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        r.waitEnded(5);
    }
    QCoreApplication::processEvents();
    return r.ended();
}

// The first of ten days no other test process uses for its command tables (before 2038: the
// tables' times are 32-bit seconds).
inline QDate fixtureDay()
{
    return QDate(2031, 1, 1).addDays(10 * (QCoreApplication::applicationPid() % 250));
}

// The journal's user table and the day tables of the journal and of the alarms.
class ArchiveDb : public TmiDb
{
public:
    ArchiveDb() : TmiDb(QStringLiteral("archive-fixture")) {}

    // The users a journal row names by id.
    bool addUser(int32_t id, const QString &name)
    {
        return exec(QStringLiteral("create table if not exists admin.user (id int primary key, name varchar(64))")) &&
               exec(QStringLiteral("replace into admin.user (id, name) values (%1, '%2')").arg(id).arg(name));
    }
    // commnd: "varchar(32)" or "int".
    bool createCommandDay(const QString &table, const QString &commnd = QStringLiteral("varchar(32)"))
    {
        dropLater(table);
        return exec(QStringLiteral("drop table if exists ") + table) &&
               exec(QStringLiteral("create table ") + table +
                    QStringLiteral(" (time int, user int, host varchar(32), numzs int, typeeq int, numeq int, "
                                   "commnd ") +
                    commnd + QStringLiteral(", value varchar(32), result int)"));
    }
    bool createAlarmDay(const QString &table)
    {
        dropLater(table);
        return exec(QStringLiteral("drop table if exists ") + table) &&
               exec(QStringLiteral("create table ") + table +
                    QStringLiteral(" (numzs int, typeeq int, numeq int, b_utime int, type int, seta int, "
                                   "alarmdesc varchar(128), e_utime int)"));
    }
    bool insert(const QString &table, const QString &columns, const QStringList &rows)
    {
        for (int i = 0; i < rows.size(); i += 1000) {
            QString sql =
                QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns + QStringLiteral(") values ");
            const int end = std::min<int>(int(rows.size()), i + 1000);
            for (int j = i; j < end; ++j)
                sql += (j > i ? QStringLiteral(",(") : QStringLiteral("(")) + rows[j] + QLatin1Char(')');
            if (!exec(sql))
                return false;
        }
        return true;
    }
};

} // namespace duve::test
