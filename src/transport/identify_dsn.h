#pragma once
// The ODBC data source "SQLtmi" of the current user: a section of the user's ODBC ini ($ODBCINI when
// set, else ~/.odbc.ini) naming the installed MariaDB driver, the server of the login and the database
// "tmi". Login names and passwords are never written here: they are passed when a connection opens.

#include <QString>
#include <QStringList>
#include <optional>

namespace duve {

inline const QString kOdbcDsnName = QStringLiteral("SQLtmi");

struct OdbcDriver
{
    QString name;        // the section name in odbcinst.ini, e.g. "MariaDB Unicode"
    QString library;     // its "Driver" value as written there
    QString libraryPath; // where that library was found; empty when it was not
    QStringList triedPaths;
};

struct OdbcSetupResult
{
    QString iniPath;
    bool changed = false; // the ini file was rewritten
    bool writeFailed = false;
    std::optional<OdbcDriver> driver;
    QString problem; // the operator's text about a missing driver; empty when the driver is in place
};

class OdbcDataSource
{
public:
    // The user's ODBC ini.
    static QString userIniPath();
    // The driver lists unixODBC reads: $ODBCINSTINI, $ODBCSYSINI/odbcinst.ini or /etc/odbcinst.ini,
    // then ~/.odbcinst.ini.
    static QStringList driverIniPaths();
    // The MariaDB driver registered in those lists ("MariaDB Unicode" first), falling back to MySQL.
    static std::optional<OdbcDriver> findDriver(const QStringList &driverInis = driverIniPaths());
};

// TIdentifyFrm::SetupOdbcDataSource: makes the data source point at the database "tmi" on the server.
// Values that already match are not rewritten, and every other line of the file is kept. Never throws.
OdbcSetupResult SetupOdbcDataSource(const QString &serverAddress,
                                    const QString &iniPath = OdbcDataSource::userIniPath(),
                                    const QStringList &driverInis = OdbcDataSource::driverIniPaths());

} // namespace duve
