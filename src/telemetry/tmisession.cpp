/*
 * Keeps one named Qt SQL connection. open() adds the connection under the session's name and opens
 * it; close() closes and removes it. m_active is true from open() until close() and is checked on
 * both ends.
 */
#include "telemetry/tmisession.h"

#include <QSqlError>

namespace duve {

namespace {
// Shared by every session in the process, so each session gets a distinct connection name.
std::atomic<int> g_tmiSessionCounter{0};
}

TmiSession::TmiSession(const QString &userName, const QString &password)
    : m_name(QStringLiteral("TmiSession%1").arg(++g_tmiSessionCounter)), m_user(userName), m_password(password)
{}

TmiSession::~TmiSession()
{
    if (m_active.load())
        close();
}

bool TmiSession::open(QString *error)
{
    if (m_active.load())
        close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        db.setDatabaseName(kAlias);
        // Set before opening, so a failed open still reaches close() below and the added
        // connection is removed.
        m_active = true;
        if (db.open(m_user, m_password))
            return true;
        if (error)
            *error = db.lastError().text();
    }
    // Reached only on failure, after the scope above has ended, so no handle from that scope is
    // alive when removeDatabase runs.
    close();
    return false;
}

QSqlDatabase TmiSession::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void TmiSession::close()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    m_active = false;
}

} // namespace duve
