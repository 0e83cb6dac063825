#pragma once
// A chart window's own database session: a connection name unique in the process and the
// operator's login as it was when the window was made. The window's archive loader opens the
// connection on its own thread, reads through it and closes it; loaders of different windows
// never share a connection.

#include <QSqlDatabase>
#include <QString>
#include <atomic>

namespace duve {

class TmiSession
{
public:
    // The session takes the next number of the process ("TmiSession1", "TmiSession2" ...).
    TmiSession(const QString &userName, const QString &password);
    ~TmiSession();
    TmiSession(const TmiSession &) = delete;
    TmiSession &operator=(const TmiSession &) = delete;

    static inline const QString kAlias = QStringLiteral("SQLtmi");            // the ODBC data source
    static inline const QString kDatabaseName = QStringLiteral("SQLtmiload"); // the window's database

    QString sessionName() const { return m_name; }
    QString userName() const { return m_user; }
    // For the loader's own connection, opened on its thread; never logged or shown.
    QString password() const { return m_password; }
    // Active from open() to close(); a new loader waits while the previous one keeps it active.
    bool active() const { return m_active.load(); }

    // On the loader's thread: adds the connection under the session's name and opens it with the
    // login (never written into the data source). False with the driver's text on failure.
    bool open(QString *error = nullptr);
    QSqlDatabase database() const;
    // On the same thread: closes and removes the connection.
    void close();

private:
    QString m_name;
    QString m_user;
    QString m_password;
    std::atomic<bool> m_active{false};
};

} // namespace duve
