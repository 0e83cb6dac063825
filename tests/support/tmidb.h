#pragma once
// Daily telemetry tables in the private MariaDB for the loader's tests and benchmark: a connection
// to the data source "SQLtmi" with the test operator's login, and fixture tables dropped at the end.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <functional>

namespace duve::test {

inline QString dbEnvOr(const char *name, const char *fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

// The private database is there (scripts/test starts it and sets these).
inline bool haveTestDb()
{
    return !qEnvironmentVariableIsEmpty("DUVE_DB_PORT");
}

inline QString testDbUser()
{
    return dbEnvOr("DUVE_DB_OPERATOR", "opuser");
}
inline QString testDbPassword()
{
    return dbEnvOr("DUVE_DB_OPERATOR_PASSWORD", "op-test");
}

// A station number no other test process uses at the same time, so that fixture tables of tests
// running side by side do not meet.
inline int32_t fixtureStation()
{
    return 1000 + int32_t(QCoreApplication::applicationPid() % 900000);
}

class TmiDb
{
public:
    explicit TmiDb(const QString &connection = QStringLiteral("tmi-fixture")) : m_name(connection)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        m_db.setDatabaseName(QStringLiteral("SQLtmi"));
        m_db.open(testDbUser(), testDbPassword());
    }
    ~TmiDb()
    {
        for (const QString &t : m_tables)
            QSqlQuery(m_db).exec(QStringLiteral("drop table if exists ") + t);
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    TmiDb(const TmiDb &) = delete;
    TmiDb &operator=(const TmiDb &) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    QString error() const { return m_db.lastError().text(); }
    QSqlDatabase &db() { return m_db; }

    bool exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (q.exec(sql))
            return true;
        m_lastError = q.lastError().text() + QStringLiteral(" in ") + sql;
        return false;
    }
    QString lastError() const { return m_lastError; }

    // A day table with the key columns and the given parameter columns ("EbNo double, Power int").
    bool createDay(const QString &table, const QString &columns)
    {
        m_tables << table;
        return exec(QStringLiteral("drop table if exists ") + table) &&
               exec(QStringLiteral("create table ") + table +
                    QStringLiteral(" (number int not null, numzs int not null, time int not null, ") + columns +
                    QStringLiteral(", key (number, numzs, time))"));
    }
    // Rows given as their value lists ("1, 5, 3600, 12.5, 1234"), inserted in batches.
    bool insertRows(const QString &table, const QString &columns, const QStringList &rows)
    {
        for (int i = 0; i < rows.size(); i += 1000) {
            QString sql = QStringLiteral("insert into ") + table + QStringLiteral(" (number, numzs, time, ") + columns +
                          QStringLiteral(") values ");
            const int end = std::min<int>(int(rows.size()), i + 1000);
            for (int j = i; j < end; ++j) {
                if (j > i)
                    sql += QLatin1Char(',');
                sql += QLatin1Char('(') + rows[j] + QLatin1Char(')');
            }
            if (!exec(sql))
                return false;
        }
        return true;
    }
    void dropLater(const QString &table) { m_tables << table; }

private:
    QString m_name;
    QSqlDatabase m_db;
    QStringList m_tables;
    QString m_lastError;
};

} // namespace duve::test
