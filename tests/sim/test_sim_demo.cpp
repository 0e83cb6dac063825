// The demo folder's own data, as a new user first sees it: every demo alarm description reads the way
// the workstation reads its event (values where the event carries values, plain text elsewhere), in
// the simulator's alarms and in the archived alarm days the demo writes into the database; the
// stations the demo database grants each user are the ones the simulator grants; an archived
// parameter with named values holds only those values, as the simulator's live frames do.

#include "alarms/alarmnote.h"
#include "model/typefile.h"
#include "sim/sim_alarms.h"
#include "sim/sim_names.h"
#include "sim/sim_users.h"
#include "transport/messages.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace duve;
using namespace duve::sim;

namespace {

const QString kDemo = QStringLiteral(DUVE_SOURCE_DIR "/demo");

// The standard output of one of the demo's scripts.
QString scriptOutput(const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral(DUVE_SOURCE_DIR "/scripts/") + script} + args);
    EXPECT_TRUE(p.waitForFinished(60000)) << qPrintable(script);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a quoted SQL value as the scripts write it ('' for ', \\ for \).
QString sqlUnquoted(QString text)
{
    return text.replace(QStringLiteral("''"), QStringLiteral("'"))
        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

// The types the demo workstation knows: the station type it brings along and the server's types.
std::map<int32_t, ObjectTypePtr> demoTypes()
{
    std::map<int32_t, ObjectTypePtr> types;
    const auto read = [&types](const QString &folder, int32_t number) {
        NetworkModel model;
        model.equipmentDir = folder;
        auto type = std::make_shared<ObjectType>();
        type->TypeNum = number;
        ReadTypeFile(model, *type);
        types[number] = type;
    };
    read(QStringLiteral(DUVE_SOURCE_DIR "/data"), 0);
    static const QRegularExpression typeFile(QStringLiteral("^T(\\d{3})\\.equipment$"));
    for (const QString &name : QDir(kDemo + QStringLiteral("/Equipment")).entryList(QDir::Files))
        if (const QRegularExpressionMatch m = typeFile.match(name); m.hasMatch())
            read(kDemo + QStringLiteral("/Equipment"), m.captured(1).toInt());
    return types;
}

struct DemoDescription
{
    QString source;
    int32_t type;
    int32_t event;
    QString text;
};

TEST(SimDemoData, EveryAlarmDescriptionReadsAsItsEventsNoteReadsIt)
{
    std::vector<DemoDescription> all;
    std::vector<DemoAlarm> served;
    QString error;
    ASSERT_TRUE(loadDemoAlarms(kDemo, served, &error)) << qPrintable(error);
    for (const DemoAlarm &a : served)
        all.push_back({QStringLiteral("alarms.txt"), a.entry.typeeq, a.entry.type, a.entry.alarmdesc});
    // The archived days, whole (a given day is written up to its end).
    const QString days = scriptOutput(QStringLiteral("demo_alarm_days.py"), {kDemo, QStringLiteral("2026-03-02")});
    static const QRegularExpression row(
        QStringLiteral("VALUES \\((\\d+), (\\d+), (\\d+), (\\d+), (\\d+), (\\d+), (\\d+), '((?:[^']|'')*)'\\);"));
    std::size_t archived = 0;
    for (auto it = row.globalMatch(days); it.hasNext(); ++archived) {
        const QRegularExpressionMatch m = it.next();
        all.push_back(
            {QStringLiteral("alarm days"), m.captured(2).toInt(), m.captured(7).toInt(), sqlUnquoted(m.captured(8))});
    }
    ASSERT_GT(archived, served.size());

    const std::map<int32_t, ObjectTypePtr> types = demoTypes();
    ASSERT_EQ(types.count(0), 1u);
    int named = 0;
    int valued = 0;
    int templated = 0;
    for (const DemoDescription &d : all) {
        SCOPED_TRACE((d.source + QStringLiteral(": type %1 event %2 \"%3\"").arg(d.type).arg(d.event).arg(d.text))
                         .toStdString());
        ALARM_DATA alarm;
        alarm.Alarm.typeeq = d.type;
        alarm.Alarm.type = d.event;
        alarm.Alarm.alarmdesc = d.text;
        if (const auto t = types.find(d.type); t != types.end()) {
            alarm.typePT = t->second;
            alarm.Flags |= AF_TYPE;
            if (t->second->findAlarm(d.event))
                alarm.Flags |= AF_EVENT;
        }
        QString note;
        const bool made = MakeAlarmNote(&alarm, note);
        const TypeAlarm *event = alarm.eventPT();
        const QStringList words = d.text.split(u' ', Qt::SkipEmptyParts);
        const ParameterPtr param = event ? event->param.lock() : nullptr;
        if (!event) {
            // The rows the workstation cannot place show their description as received.
            EXPECT_FALSE(made) << qPrintable(note);
        } else if (param && param->namedValues && !param->namedValues->isEmpty()) {
            // New and previous value, each one the parameter names.
            EXPECT_TRUE(made);
            EXPECT_EQ(words.size(), 2);
            EXPECT_FALSE(note.contains(QStringLiteral("undef."))) << qPrintable(note);
            ++named;
        } else if (!event->note.isEmpty()) {
            // One word for each mark of the note: nothing is glued onto its end.
            EXPECT_TRUE(made);
            EXPECT_EQ(words.size(), event->note.count(QStringLiteral("%s"))) << qPrintable(note);
            ++templated;
        } else if (event->noteFlag != 0) {
            // New, previous, minimum and maximum value.
            EXPECT_TRUE(made);
            ASSERT_EQ(words.size(), 4);
            for (const QString &w : words) {
                bool number = false;
                QLocale::c().toDouble(QString(w).replace(u',', u'.'), &number);
                EXPECT_TRUE(number) << qPrintable(w);
            }
            EXPECT_TRUE(note.startsWith(msgText(MsgId::sAlertNoteNew))) << qPrintable(note);
            EXPECT_TRUE(note.contains(QStringLiteral(" Max: "))) << qPrintable(note);
            if (param)
                EXPECT_TRUE(note.contains(u' ' + param->unit + QStringLiteral(" Было: "))) << qPrintable(note);
            ++valued;
        } else {
            // Plain text: the note must not take its words for values.
            EXPECT_FALSE(made) << qPrintable(note);
        }
    }
    // The demo shows each form of the note.
    EXPECT_GE(named, 1);
    EXPECT_GE(valued, 2);
    EXPECT_GE(templated, 1);
}

TEST(SimDemoData, DatabaseGrantsEachDemoUserTheSimulatorsStations)
{
    Simulator sim(kDemo);
    const std::shared_ptr<StationPlaces> places = installNameHandlers(sim);
    ASSERT_TRUE(places && places->rights);
    QList<DemoUser> users;
    ASSERT_TRUE(loadUsers(kDemo, users));
    ASSERT_FALSE(users.isEmpty());

    // What scripts/run writes into the database.
    const QString sql = scriptOutput(QStringLiteral("demo_rights.py"), {kDemo});
    static const QRegularExpression cleared(QStringLiteral(
        "DELETE FROM admin\\.grantzs WHERE user IN \\(SELECT id FROM admin\\.user WHERE name='([^']*)'\\);"));
    static const QRegularExpression inserted(
        QStringLiteral("INSERT INTO admin\\.grantzs \\(numzs, user, getright, setright\\) SELECT (\\d+), id, (\\d+), "
                       "(\\d+) FROM admin\\.user WHERE name='([^']*)';"));
    std::set<QString> clearedUsers;
    for (auto it = cleared.globalMatch(sql); it.hasNext();)
        clearedUsers.insert(it.next().captured(1));
    // user: station -> read, write
    std::map<QString, std::map<int32_t, std::pair<int32_t, int32_t>>> written;
    for (auto it = inserted.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool fresh = written[m.captured(4)]
                               .emplace(m.captured(1).toInt(), std::pair{m.captured(2).toInt(), m.captured(3).toInt()})
                               .second;
        EXPECT_TRUE(fresh) << "station " << m.captured(1).toInt() << " twice";
    }

    bool someDiffer = false;
    for (const DemoUser &u : users) {
        SCOPED_TRACE(u.name.toStdString());
        // A run starts from the file again, whatever the users page saved last time.
        EXPECT_EQ(clearedUsers.count(u.name), 1u);
        // A station the server does not let the user read has no row; the database keeps none for it.
        std::map<int32_t, std::pair<int32_t, int32_t>> granted;
        for (const auto &[station, read, write] : places->rights->of(u.name))
            if (read != 0 || write != 0)
                granted[station] = {1, write != 0 ? 1 : 0};
        EXPECT_EQ(written[u.name], granted);
        someDiffer = someDiffer || granted != written[users.front().name];
    }
    EXPECT_TRUE(someDiffer) << "the demo users' rights differ from one another";
}

// A parameter with named values (an amplifier's "Излучение": off or on) is archived with those values
// only, and with more than one of them, as its live frames show it; a chart of the archive then
// reads "Включено" where the live window does, not a temperature's 30 to 45.
TEST(SimDemoData, ArchivedNamedValueParametersHoldOnlyTheirNamedValues)
{
    const std::map<int32_t, ObjectTypePtr> types = demoTypes();
    // Two days: the day before is written whole whatever the hour of the run.
    const QString sql =
        scriptOutput(QStringLiteral("demo_tmi.py"), {kDemo, QStringLiteral("--days"), QStringLiteral("2"),
                                                     QStringLiteral("--step"), QStringLiteral("60")});
    static const QRegularExpression insert(QStringLiteral(
        "INSERT INTO T(\\d{3})_\\d+_\\d{4}_\\d{2}_\\d{2} \\(number, numzs, time, ([^)]*)\\) VALUES ([^;]*);"));
    static const QRegularExpression row(QStringLiteral("\\(([^()]*)\\)"));
    // type, key -> the values archived
    std::map<std::pair<int32_t, QString>, std::set<double>> archived;
    std::set<int32_t> typesSeen;
    for (auto it = insert.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int32_t type = m.captured(1).toInt();
        typesSeen.insert(type);
        const QStringList keys = m.captured(2).remove(u'`').split(QStringLiteral(", "));
        for (auto r = row.globalMatch(m.capturedView(3)); r.hasNext();) {
            const QStringList values = r.next().captured(1).split(u',');
            ASSERT_EQ(values.size(), keys.size() + 3) << qPrintable(m.captured(2));
            for (qsizetype k = 0; k < keys.size(); ++k)
                archived[{type, keys[k]}].insert(values[k + 3].trimmed().toDouble());
        }
    }
    ASSERT_FALSE(typesSeen.empty());

    int named = 0;
    for (const int32_t type : typesSeen) {
        const auto t = types.find(type);
        ASSERT_NE(t, types.end()) << type;
        ASSERT_TRUE(t->second->Params) << type;
        for (const ParameterPtr &p : *t->second->Params) {
            if (!p->namedValues || p->namedValues->isEmpty())
                continue;
            const auto column = archived.find({type, p->key});
            if (column == archived.end())
                continue; // kept out of the archive
            SCOPED_TRACE(QStringLiteral("type %1 %2").arg(type).arg(p->key).toStdString());
            std::set<double> names;
            for (const TParameterValue &v : *p->namedValues)
                names.insert(v.value);
            for (const double v : column->second)
                EXPECT_EQ(names.count(v), 1u) << v;
            EXPECT_GE(column->second.size(), 2u);
            ++named;
        }
    }
    // The amplifier's transmission and the converter's lock.
    EXPECT_GE(named, 2);
}

} // namespace
