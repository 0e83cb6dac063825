// The rights tables on the private MariaDB: the user's number, the three loads, the three saves
// in one transaction each, and a deleted user's rows. Names travel as bound values, so a quote in
// a name is only a character.

#include "settings/userrights_db.h"
#include "support/tmidb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TmiDb;

namespace {

// Creates the admin rights tables if they are missing, and works only on user ids from base to
// base + 9. TearDown can therefore delete every row it made without touching other users.
class RightsDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the private database every test here is skipped, not failed.
        if (!duve::test::haveTestDb())
            GTEST_SKIP() << "no private database";
        ASSERT_TRUE(db.isOpen()) << qPrintable(db.error());
        const QString tables[] = {
            QStringLiteral("create table if not exists admin.user (id int primary key, name varchar(64))"),
            QStringLiteral(
                "create table if not exists admin.grantzs (numzs int not null, user int not null, "
                "getright int not null default 1, setright int not null default 0, key (user)) engine=InnoDB"),
            QStringLiteral("create table if not exists admin.granteq (numzs int not null, user int not null, "
                           "eqtype int not null, eqnum int not null, key (user)) engine=InnoDB"),
            QStringLiteral("create table if not exists admin.grantpm (user int not null, eqtype int not null, "
                           "eqprm varchar(64) not null, key (user)) engine=InnoDB"),
            QStringLiteral("create table if not exists admin.grantal (user int not null, eqtype int not null, "
                           "eqalrm int not null, key (user)) engine=InnoDB"),
        };
        for (const QString &t : tables)
            ASSERT_TRUE(db.exec(t)) << qPrintable(db.lastError());
        // Numbers and names of this process alone: tests run side by side on one server.
        base = duve::test::fixtureStation() * 10;
        plain = QStringLiteral("usr%1").arg(base);
        // The second name holds an apostrophe, so any query that pasted names into SQL text would
        // break on it.
        quoted = QStringLiteral("o'neil%1").arg(base);
        ASSERT_TRUE(addUser(base + 1, plain));
        ASSERT_TRUE(addUser(base + 2, quoted));
    }
    // Deletes this process's rows in all four grant tables and its users, and drops the trigger
    // the refusal test may have left. Nothing is done when the database never opened.
    void TearDown() override
    {
        if (!db.isOpen())
            return;
        for (const char *t : {"grantzs", "granteq", "grantpm", "grantal"})
            db.exec(QStringLiteral("delete from admin.%1 where user between %2 and %3")
                        .arg(QLatin1String(t))
                        .arg(base)
                        .arg(base + 9));
        db.exec(QStringLiteral("delete from admin.user where id between %1 and %2").arg(base).arg(base + 9));
        db.exec(QStringLiteral("drop trigger if exists admin.refuse%1").arg(base));
    }
    // replace into overwrites a user row left over from an earlier run with the same id. The name
    // is bound as Latin-1 bytes, not pasted into the text.
    bool addUser(int id, const QString &name)
    {
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("replace into admin.user (id, name) values (?, ?)"));
        q.addBindValue(id);
        q.addBindValue(name.toLatin1());
        return q.exec();
    }
    // The rows of a table for one user, as "a,b,c" lines in the database's order.
    QStringList rows(const char *table, const char *columns, int user)
    {
        QSqlQuery q(db.db());
        // Only the column list, the table and the numeric user id are pasted into the query, and
        // all three come from the test itself.
        q.exec(QStringLiteral("select %1 from admin.%2 where user=%3 order by %1")
                   .arg(QLatin1String(columns), QLatin1String(table))
                   .arg(user));
        QStringList out;
        while (q.next()) {
            QStringList f;
            for (int i = 0; i < q.record().count(); ++i)
                f << q.value(i).toString();
            out << f.join(QLatin1Char(','));
        }
        return out;
    }

    // The connection name given here identifies this fixture's connection.
    TmiDb db{QStringLiteral("rights-fixture")};
    int base = 0;
    QString plain;
    QString quoted;
};

TEST_F(RightsDb, LookupTakesTheNameAsAValue)
{
    // Both the plain name and the name with an apostrophe resolve to their ids.
    EXPECT_EQ(lookupUserId(db.db(), plain), base + 1);
    EXPECT_EQ(lookupUserId(db.db(), quoted), base + 2);
    QString error;
    // An unknown name gives no id, and the error stays empty: not finding a user is not a database
    // error.
    EXPECT_EQ(lookupUserId(db.db(), QStringLiteral("nobody%1").arg(base), &error), std::nullopt);
    EXPECT_TRUE(error.isEmpty());
    // A name made to widen the condition finds nobody.
    EXPECT_EQ(lookupUserId(db.db(), QStringLiteral("x' or '1'='1")), std::nullopt);
}

// Each load must return only the rows of the named user, and the parameter and alarm loads only
// those of the given equipment type.
TEST_F(RightsDb, LoadsReadOnlyTheUsersRowsOfTheType)
{
    const int id = base + 2;
    // Rows for base + 1 are put next to the named user's rows, so a load that ignored the user
    // would return too much.
    ASSERT_TRUE(db.exec(
        QStringLiteral("insert into admin.granteq values (1,%1,1,2),(7,%1,3,1),(1,%2,1,1)").arg(id).arg(base + 1)));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantpm values (%1,1,'TxLevel'),(%1,2,'Power'),(%2,1,'EbNo')")
                            .arg(id)
                            .arg(base + 1)));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantal values (%1,1,2),(%1,1,4),(%1,3,1)").arg(id)));
    std::vector<EquipmentDenial> eq;
    ASSERT_TRUE(loadEquipmentDenials(db.db(), quoted, eq));
    ASSERT_EQ(eq.size(), 2u);
    // The load promises no order, so either order of the two denials passes.
    EXPECT_TRUE((eq[0] == EquipmentDenial{1, 1, 2} && eq[1] == EquipmentDenial{7, 3, 1}) ||
                (eq[1] == EquipmentDenial{1, 1, 2} && eq[0] == EquipmentDenial{7, 3, 1}));
    QStringList params;
    // Type 1 is asked for, so Power (type 2) and the other user's EbNo are left out.
    ASSERT_TRUE(loadParameterDenials(db.db(), quoted, 1, params));
    EXPECT_EQ(params, QStringList{QStringLiteral("TxLevel")});
    std::vector<int32_t> alarms;
    ASSERT_TRUE(loadAlarmDenials(db.db(), quoted, 1, alarms));
    // Alarms are sorted before the compare because the load gives no order.
    std::sort(alarms.begin(), alarms.end());
    EXPECT_EQ(alarms, (std::vector<int32_t>{2, 4}));
}

TEST_F(RightsDb, SavesRewriteTheUsersRowsAndNothingElse)
{
    const int id = base + 1;
    const int other = base + 2;
    // Rows for another user with the same station 9 show that the save deletes by user and not by
    // station.
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantzs values (9,%1,1,1),(9,%2,1,1)").arg(id).arg(other)));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantpm values (%1,1,'Old'),(%1,2,'Power')").arg(id)));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantal values (%1,1,9),(%1,3,1)").arg(id)));

    // Stations at "no access" get no row; write comes with read.
    RightsDbResult r = saveStationGrants(db.db(), plain, {{1, true}, {3, false}}, {{1, 1, 2}});
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    // {1, true} becomes read 1, write 1; {3, false} becomes read 1, write 0; the old station 9 row
    // of this user is gone.
    EXPECT_EQ(rows("grantzs", "numzs,getright,setright", id), (QStringList{"1,1,1", "3,1,0"}));
    EXPECT_EQ(rows("granteq", "numzs,eqtype,eqnum", id), QStringList{"1,1,2"});
    // The other user's station 9 row is still there.
    EXPECT_EQ(rows("grantzs", "numzs", other), QStringList{"9"});

    // Only the listed type's parameter and alarm rows change; a quote in a key is a character.
    r = saveParameterGrants(db.db(), plain, 1, {QStringLiteral("Tx'Level"), QStringLiteral("EbNo")});
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    // Old was replaced by the two listed keys, while the type 2 Power row was left alone.
    EXPECT_EQ(rows("grantpm", "eqtype,eqprm", id), (QStringList{"1,EbNo", "1,Tx'Level", "2,Power"}));
    r = saveAlarmGrants(db.db(), plain, 1, {{1, 2}});
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    // Alarm 9 of type 1 was replaced by alarm 2, and the type 3 row was kept.
    EXPECT_EQ(rows("grantal", "eqtype,eqalrm", id), (QStringList{"1,2", "3,1"}));

    // Every station at "no access" and no equipment denied: no rows at all.
    r = saveStationGrants(db.db(), plain, {}, {});
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    EXPECT_TRUE(rows("grantzs", "numzs", id).isEmpty());
    EXPECT_TRUE(rows("granteq", "numzs", id).isEmpty());
}

// Each save looks the name up first and stops with NoUser when it is unknown, rather than writing
// under some default id.
TEST_F(RightsDb, AnUnknownNameWritesNothing)
{
    // A row under user 0 would be changed if an unknown name were saved as id 0.
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantzs values (5,0,1,1)")));
    const QString nobody = QStringLiteral("nobody%1").arg(base);
    EXPECT_EQ(saveStationGrants(db.db(), nobody, {{1, true}}, {}).status, RightsDbResult::NoUser);
    EXPECT_EQ(saveParameterGrants(db.db(), nobody, 1, {QStringLiteral("EbNo")}).status, RightsDbResult::NoUser);
    EXPECT_EQ(saveAlarmGrants(db.db(), nobody, 1, {{1, 1}}).status, RightsDbResult::NoUser);
    // User number 0's rows are somebody's too: they stay.
    EXPECT_TRUE(rows("grantzs", "numzs", 0).contains(QStringLiteral("5")));
    // The parameter save under the unknown name added no EbNo row for user 0.
    EXPECT_TRUE(rows("grantpm", "eqprm", 0).filter(QStringLiteral("EbNo")).isEmpty());
    // Removed by hand because TearDown deletes only this process's range of ids.
    db.exec(QStringLiteral("delete from admin.grantzs where user=0 and numzs=5"));
}

// A trigger makes the database refuse one station row in the middle of a save. The save must then
// report Failed with a message and leave the user's earlier rows in both tables unchanged.
TEST_F(RightsDb, ARefusedRowLeavesTheUsersRowsAsTheyWere)
{
    const int id = base + 1;
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantzs values (1,%1,1,0),(3,%1,1,1)").arg(id)));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.granteq values (1,%1,1,2)").arg(id)));
    // The refused station number is the negative of base, which none of the other rows written
    // here use.
    const int refused = -base;
    ASSERT_TRUE(db.exec(QStringLiteral("create trigger admin.refuse%1 before insert on admin.grantzs for each row "
                                       "begin if new.numzs = %2 then signal sqlstate '45000' set message_text = "
                                       "'refused'; end if; end")
                            .arg(base)
                            .arg(refused)))
        << qPrintable(db.lastError());
    // Neither the deletion of the old rows nor the row for station 7 survives the refusal, which
    // shows that the save runs as one transaction.
    const RightsDbResult r = saveStationGrants(db.db(), plain, {{7, true}, {refused, false}}, {});
    EXPECT_EQ(r.status, RightsDbResult::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(rows("grantzs", "numzs,getright,setright", id), (QStringList{"1,1,0", "3,1,1"}));
    EXPECT_EQ(rows("granteq", "numzs,eqtype,eqnum", id), QStringList{"1,1,2"});
}

// deleteUserRows takes the id rather than the name, and returns an empty string when it succeeds.
TEST_F(RightsDb, ADeletedUsersObjectRowsGoAndItsStationRowsStay)
{
    const int id = base + 1;
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantzs values (1,%1,1,0)").arg(id)));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.granteq values (1,%1,1,2)").arg(id)));
    ASSERT_TRUE(
        db.exec(QStringLiteral("insert into admin.grantpm values (%1,1,'EbNo'),(%2,1,'EbNo')").arg(id).arg(base + 2)));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantal values (%1,1,2)").arg(id)));
    EXPECT_TRUE(deleteUserRows(db.db(), id).isEmpty());
    // Station rows are kept for the deleted id, while the equipment, parameter and alarm rows go.
    EXPECT_EQ(rows("grantzs", "numzs", id), QStringList{"1"});
    EXPECT_TRUE(rows("granteq", "numzs", id).isEmpty());
    EXPECT_TRUE(rows("grantpm", "eqprm", id).isEmpty());
    EXPECT_TRUE(rows("grantal", "eqalrm", id).isEmpty());
    // Another user's identical parameter row is untouched.
    EXPECT_EQ(rows("grantpm", "eqprm", base + 2), QStringList{"EbNo"});
}

} // namespace
