#pragma once
// The users' rights per object in the "admin" database: what the users page loads and saves, as
// functions of an open connection. Every value is bound; every save is one transaction, so a
// failing statement leaves the user's rows as they were.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace duve {

struct EquipmentDenial // a granteq row: no access to one equipment object
{
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    bool operator==(const EquipmentDenial &) const = default;
};

struct StationRight // a grantzs row: the station may be watched, and changed when write is set
{
    int32_t station = 0;
    bool write = false;
};

struct AlarmDenial // a grantal row
{
    int32_t type = 0;
    int32_t alarm = 0;
};

struct RightsDbResult
{
    enum Status { Done, NoUser, Failed };
    Status status = Done;
    QString error; // the database's text on a failure
    bool ok() const { return status == Done; }
};

// The user's number in admin.user (the first row); nullopt when there is none or the query
// failed (error set then).
std::optional<int32_t> lookupUserId(QSqlDatabase &db, const QString &name, QString *error = nullptr);

// The loads: the rows naming the user, in the order the database gives them. false on a failure
// (out keeps the rows read so far).
bool loadEquipmentDenials(QSqlDatabase &db, const QString &name, std::vector<EquipmentDenial> &out,
                          QString *error = nullptr);
bool loadParameterDenials(QSqlDatabase &db, const QString &name, int32_t type, QStringList &out,
                          QString *error = nullptr);
bool loadAlarmDenials(QSqlDatabase &db, const QString &name, int32_t type, std::vector<int32_t> &out,
                      QString *error = nullptr);

// The saves rewrite the user's rows: all of grantzs and granteq; grantpm and grantal of one type.
RightsDbResult saveStationGrants(QSqlDatabase &db, const QString &name, const std::vector<StationRight> &stations,
                                 const std::vector<EquipmentDenial> &denied);
RightsDbResult saveParameterGrants(QSqlDatabase &db, const QString &name, int32_t type, const QStringList &denied);
RightsDbResult saveAlarmGrants(QSqlDatabase &db, const QString &name, int32_t type,
                               const std::vector<AlarmDenial> &denied);

// A deleted user's rows of granteq, grantal and grantpm, each table by itself (grantzs stays).
// Returns the texts of the deletes that failed.
QStringList deleteUserRows(QSqlDatabase &db, int32_t id);

} // namespace duve
