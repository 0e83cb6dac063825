/*
 * Reads and rewrites the users' rights per object in the admin tables through a connection the
 * caller opens. Every statement goes through rightsQuery, which prepares it, binds the values in
 * placeholder order and throws RightsStatementError with the driver's text. Each public function
 * catches that error and reports it through a bool, an optional, an error pointer or a
 * RightsDbResult. The saves run inside rightsTransaction: it looks up the user's id by name, runs
 * a body that deletes that user's rows and inserts the new ones, then commits. deleteUserRows
 * works by id, outside any transaction.
 */
#include "settings/userrights_db.h"

#include "main/my_data.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace duve {

namespace {

// The failure signal of rightsQuery; every public function here catches it, so it never leaves
// this file.
struct RightsStatementError
{
    QString text;
};

// Forward-only because each result is read once, in order. Values bind positionally to the '?'
// placeholders, so the list's order must match the SQL.
QSqlQuery rightsQuery(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw RightsStatementError{q.lastError().text()};
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw RightsStatementError{q.lastError().text()};
    return q;
}

// Runs the user's lookup and the body in one transaction; any failure rolls all of it back.
RightsDbResult rightsTransaction(QSqlDatabase &db, const QString &name, const std::function<void(int32_t id)> &body)
{
    RightsDbResult r;
    // If the transaction cannot start, the result is Failed and no statement runs.
    if (!db.transaction()) {
        r.status = RightsDbResult::Failed;
        r.error = db.lastError().text();
        return r;
    }
    try {
        QSqlQuery q = rightsQuery(db,
                                  QStringLiteral("select admin.user.id as id from admin.user\n"
                                                 "where admin.user.name=?"),
                                  {TMyData::dbText(name)});
        // NoUser leaves error empty. If several rows share the name, only the first row's id is
        // used.
        if (!q.next()) {
            // Without the user's number nothing is written: id 0 would be somebody else's rows.
            db.rollback();
            r.status = RightsDbResult::NoUser;
            return r;
        }
        const int32_t id = q.value(0).toInt();
        // Releases the lookup's result before the body runs its statements on the same connection.
        q.finish();
        body(id);
        // A failed commit goes through the same catch, so it is rolled back and reported as
        // Failed.
        if (!db.commit())
            throw RightsStatementError{db.lastError().text()};
    } catch (const RightsStatementError &e) {
        db.rollback();
        r.status = RightsDbResult::Failed;
        r.error = e.text;
    }
    return r;
}

} // namespace

// An empty result and a failed query both give nullopt. error is written only on a failure, so the
// caller tells the two apart by it.
std::optional<int32_t> lookupUserId(QSqlDatabase &db, const QString &name, QString *error)
{
    try {
        QSqlQuery q = rightsQuery(db,
                                  QStringLiteral("select admin.user.id as id from admin.user\n"
                                                 "where admin.user.name=?"),
                                  {TMyData::dbText(name)});
        if (q.next())
            return q.value(0).toInt();
    } catch (const RightsStatementError &e) {
        if (error)
            *error = e.text;
    }
    return std::nullopt;
}

// Appends to out without clearing it. The columns map in select order to station, type and number.
bool loadEquipmentDenials(QSqlDatabase &db, const QString &name, std::vector<EquipmentDenial> &out, QString *error)
{
    try {
        QSqlQuery q = rightsQuery(db,
                                  QStringLiteral("select admin.granteq.numzs as zs, admin.granteq.eqtype as type, "
                                                 "admin.granteq.eqnum as num\n"
                                                 "from admin.granteq, admin.user\n"
                                                 "where admin.user.name=? and admin.user.id=admin.granteq.user"),
                                  {TMyData::dbText(name)});
        while (q.next())
            out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()});
        return true;
    } catch (const RightsStatementError &e) {
        if (error)
            *error = e.text;
        return false;
    }
}

// Only the rows of the given equipment type. Each name is converted back with textFromDb, just as
// the save writes it with dbText.
bool loadParameterDenials(QSqlDatabase &db, const QString &name, int32_t type, QStringList &out, QString *error)
{
    try {
        QSqlQuery q = rightsQuery(db,
                                  QStringLiteral("select admin.grantpm.eqprm as param\n"
                                                 "from admin.grantpm, admin.user\n"
                                                 "where admin.user.name=? and admin.user.id=admin.grantpm.user\n"
                                                 "and admin.grantpm.eqtype=?"),
                                  {TMyData::dbText(name), type});
        while (q.next())
            out << TMyData::textFromDb(q.value(0));
        return true;
    } catch (const RightsStatementError &e) {
        if (error)
            *error = e.text;
        return false;
    }
}

bool loadAlarmDenials(QSqlDatabase &db, const QString &name, int32_t type, std::vector<int32_t> &out, QString *error)
{
    try {
        QSqlQuery q = rightsQuery(db,
                                  QStringLiteral("select admin.grantal.eqalrm as alarm\n"
                                                 "from admin.grantal, admin.user\n"
                                                 "where admin.user.name=? and admin.user.id=admin.grantal.user\n"
                                                 "and admin.grantal.eqtype=?"),
                                  {TMyData::dbText(name), type});
        while (q.next())
            out.push_back(q.value(0).toInt());
        return true;
    } catch (const RightsStatementError &e) {
        if (error)
            *error = e.text;
        return false;
    }
}

// Deletes all of the user's grantzs rows, then inserts one per station with getright always 1 and
// setright from write. The same is then done for granteq. Empty vectors leave the user with no
// rows in either table. Duplicate entries are inserted as given.
RightsDbResult saveStationGrants(QSqlDatabase &db, const QString &name, const std::vector<StationRight> &stations,
                                 const std::vector<EquipmentDenial> &denied)
{
    return rightsTransaction(db, name, [&](int32_t id) {
        rightsQuery(db, QStringLiteral("delete from admin.grantzs\nwhere admin.grantzs.user=?"), {id});
        for (const StationRight &s : stations)
            rightsQuery(db,
                        QStringLiteral("insert into admin.grantzs (numzs,user,getright,setright) values\n(?,?,?,?)"),
                        {s.station, id, 1, s.write ? 1 : 0});
        rightsQuery(db, QStringLiteral("delete from admin.granteq\nwhere admin.granteq.user=?"), {id});
        for (const EquipmentDenial &e : denied)
            rightsQuery(db, QStringLiteral("insert into admin.granteq (numzs,user,eqtype,eqnum) values\n(?,?,?,?)"),
                        {e.station, id, e.type, e.number});
    });
}

// Only the rows of type are replaced; the user's parameter denials of other types stay.
RightsDbResult saveParameterGrants(QSqlDatabase &db, const QString &name, int32_t type, const QStringList &denied)
{
    return rightsTransaction(db, name, [&](int32_t id) {
        rightsQuery(db,
                    QStringLiteral("delete from admin.grantpm\nwhere admin.grantpm.user=?\nand admin.grantpm.eqtype=?"),
                    {id, type});
        for (const QString &p : denied)
            rightsQuery(db, QStringLiteral("insert into admin.grantpm (user,eqtype,eqprm) values\n(?,?,?)"),
                        {id, type, TMyData::dbText(p)});
    });
}

// Removes the user's grantal rows of type, then inserts each denial with its own type and alarm.
RightsDbResult saveAlarmGrants(QSqlDatabase &db, const QString &name, int32_t type,
                               const std::vector<AlarmDenial> &denied)
{
    return rightsTransaction(db, name, [&](int32_t id) {
        rightsQuery(db,
                    QStringLiteral("delete from admin.grantal\nwhere admin.grantal.user=?\nand admin.grantal.eqtype=?"),
                    {id, type});
        for (const AlarmDenial &a : denied)
            rightsQuery(db, QStringLiteral("insert into admin.grantal (user,eqtype,eqalrm) values\n(?,?,?)"),
                        {id, a.type, a.alarm});
    });
}

// Each delete runs by itself with no transaction, so a failing table does not stop the others. An
// empty list means all three succeeded. The table names come from the fixed list, and only the id
// is bound.
QStringList deleteUserRows(QSqlDatabase &db, int32_t id)
{
    QStringList failures;
    for (const char *table : {"granteq", "grantal", "grantpm"}) {
        const QString t = QLatin1String(table);
        try {
            rightsQuery(db,
                        QStringLiteral("delete from admin.") + t + QStringLiteral("\nwhere admin.") + t +
                            QStringLiteral(".user=?"),
                        {id});
        } catch (const RightsStatementError &e) {
            failures << e.text;
        }
    }
    return failures;
}

} // namespace duve
