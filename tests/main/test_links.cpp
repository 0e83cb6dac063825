/*
 * Tests how LinkReplies handles link tables, script lists and link answers, using replies built by
 * the simulator and passed through a real ReplyDispatcher. Each fixture answer puts the pending
 * request on the await list and the reply on the read queue, each under its own lock. It then runs
 * one dispatcher tick and pumps Qt events, so replies go through the dispatcher's own read path.
 * The fixture owns a small model of type-1 modems at stations 1 to 3 plus an empty type 4. It
 * records hook calls, freed presentations and log list lines, so each test can check what a merge
 * did.
 */
#include "main/links.h"

#include "platform/winmsg.h"
#include "sim/sim_poll.h"
#include "sim/simulator.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/recorder.h"

using namespace duve;

namespace {

using test::Msg;
using Window = test::MessageRecorder;

// Builds a wire entry by copying each part of both keys; the note comes back as CHANNEL::Note,
// which is what notes() compares.
ChannelWireEntry entry(ModemKey master, ModemKey slave, const QString &note)
{
    ChannelWireEntry e;
    e.masterStation = master.station;
    e.masterType = master.type;
    e.masterNumber = master.number;
    e.slaveStation = slave.station;
    e.slaveType = slave.type;
    e.slaveNumber = slave.number;
    e.note = note;
    return e;
}

// Modems of type 1: numbers 1 and 2 at stations 1, 2 and 3.
const ModemKey M11{1, 1, 1}, M12{1, 1, 2}, M21{2, 1, 1}, M22{2, 1, 2}, M31{3, 1, 1}, M32{3, 1, 2};

class LinksTest : public ::testing::Test
{
protected:
    // Registers type 1 with numbers 1 and 2 at each of stations 1 to 3, giving the six keys M11 to
    // M32. Also registers type 4 with no objects, which the "master type without objects" case
    // needs. install() runs before the hooks are set. LoadState points at the fixture's atomic so
    // tests can read what a table does to it.
    LinksTest()
        : log(state, dir.path()), packets(log, state), dispatcher(state, log, packets), links(dispatcher, model, &main)
    {
        ObjectType modems;
        modems.TypeNum = 1;
        ObjectTypePtr type = model.addType(modems);
        for (int station : {1, 2, 3})
            for (int number : {1, 2}) {
                EquipObject o;
                o.Station = station;
                o.Number = number;
                o.TypeEQ = 1;
                model.addObject(*type, std::move(o));
            }
        ObjectType empty;
        empty.TypeNum = 4;
        model.addType(empty);
        links.install();
        links.LoadState = &loadState;
        // Each freed presentation is recorded by its note; MergeCases compares this list with
        // Case::deleted.
        links.hooks.DeleteChannelView = [this](CHANNEL &c) { deleted << c.Note; };
        links.hooks.FillLinkCombos = [this] { ++combos; };
        links.hooks.enterFinalPhase = [this] { ++finalPhase; };
        state.flLoaded = true;
    }

    // Queues an answer with its pending request and runs one dispatcher tick.
    void answer(const QByteArray &message, const Control &request)
    {
        {
            // The request goes on AwaitList first, so the dispatcher finds it pending when it
            // reads the reply with the same id.
            std::lock_guard<std::mutex> lock(state.csToWrite);
            state.AwaitList.push_back(request);
        }
        {
            std::lock_guard<std::mutex> lock(state.csToRead);
            state.ToReadQueue.push_back(FROM_NET::fromBytes(message));
        }
        // One tick handles the queued reply; processEvents then lets queued Qt events run before
        // the test checks the recorders.
        dispatcher.ReadTimerTimer();
        QCoreApplication::processEvents();
    }
    // Sends a link-table answer under a fresh id. The simulator builds the message, then the
    // 32-bit field at byte 8 is overwritten with result. So a nonzero value turns the same table
    // into a failed answer; for example, -103 asks for registration in EmptyShortAndFailedTables.
    void table(const std::vector<ChannelWireEntry> &entries, int result = 0)
    {
        const int id = ++lastId;
        QByteArray m = sim::linkTable(id, entries);
        putI32(reinterpret_cast<uint8_t *>(m.data()) + 8, result);
        answer(m, Control::make(GET_LINES_TABLE, id, 0));
    }
    // Notes of the current list in list order, the form every merge check compares.
    QStringList notes() const
    {
        QStringList out;
        for (const CHANNEL &c : links.ChannelListPT.items)
            out << c.Note;
        return out;
    }
    // Drains the log's list lines. Calling it before an answer discards older lines, so the next
    // call sees only that answer's lines.
    QStringList listLines()
    {
        QStringList out;
        LOG_DATA d;
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }
    // True when some line starts with prefix and also contains the given text.
    static bool anyStartsWith(const QStringList &lines, const QString &prefix, const QString &contains = {})
    {
        for (const QString &l : lines)
            if (l.startsWith(prefix) && l.contains(contains))
                return true;
        return false;
    }

    // Members are built in declaration order. dir must come before log, which writes under
    // dir.path(), and the transport pieces must come before links, which takes the dispatcher,
    // model and main window.
    QTemporaryDir dir;
    TransportState state;
    Log log;
    TmiPacketList packets;
    ReplyDispatcher dispatcher;
    NetworkModel model;
    Window main;
    LinkReplies links;
    // Starts at 31. EmptyShortAndFailedTables expects 63 after a successful table and the
    // unchanged value after a failed one.
    std::atomic<int32_t> loadState{31};
    QStringList deleted;
    // Counts FillLinkCombos calls; finalPhase counts enterFinalPhase calls.
    int combos = 0;
    int finalPhase = 0;
    // Last request id used, so each answer gets a new one.
    int lastId = 0;
};

TEST_F(LinksTest, MergeCases)
{
    struct Case
    {
        const char *name;
        std::vector<ChannelWireEntry> before; // a first table that sets the list up
        std::vector<ChannelWireEntry> table;
        QStringList links;   // notes after the merge, in order
        QStringList deleted; // presentations freed
        QString logPrefix;   // a line the merge must write ("" none looked for)
        QString logNames;    // ... naming this
    };
    // In "slave moved to a new link" both links go. A is absent from the new table, so its
    // presentation is freed. B is refused because M21 is still A's slave when B is checked. In
    // "listed link confirmed", A is kept and not freed, yet the repeated entry still writes the
    // master-modem drop line naming 'A'. "One master serves two links" keeps both, since only a
    // reused slave is refused.
    const std::vector<Case> cases = {
        {"duplicate in one table",
         {},
         {entry(M11, M21, "A"), entry(M11, M21, "A2")},
         {"A"},
         {},
         QStringLiteral("Канал отброшен - мастер-модем мЗС=1"),
         QStringLiteral("уже используется в канале 'A'")},
        {"listed link confirmed",
         {entry(M11, M21, "A")},
         {entry(M11, M21, "A")},
         {"A"},
         {},
         QStringLiteral("Канал отброшен - мастер-модем"),
         QStringLiteral("'A'")},
        {"one master serves two links",
         {},
         {entry(M11, M21, "A"), entry(M11, M31, "B")},
         {"A", "B"},
         {},
         QStringLiteral("Добавлен канал мЗС=1 мТип=1 мНомер=1 сЗС=3 сТип=1 сНомер=1 примечание='B'"),
         {}},
        {"slave reused as a slave",
         {},
         {entry(M11, M21, "A"), entry(M12, M21, "B")},
         {"A"},
         {},
         QStringLiteral("Канал отброшен - вторичный модем мЗС=1"),
         QStringLiteral("уже используется в канале 'A'")},
        {"slave reused as a master",
         {},
         {entry(M11, M21, "A"), entry(M31, M11, "B")},
         {"A"},
         {},
         QStringLiteral("Канал отброшен - вторичный модем"),
         QStringLiteral("'A'")},
        {"slave moved to a new link",
         {entry(M11, M21, "A")},
         {entry(M12, M21, "B")},
         {},
         {"A"},
         QStringLiteral("Канал отброшен - вторичный модем"),
         QStringLiteral("'A'")},
        {"link gone", {entry(M11, M21, "A"), entry(M12, M22, "B")}, {entry(M12, M22, "B")}, {"B"}, {"A"}, {}, {}},
        {"unknown master type",
         {},
         {entry({1, 9, 1}, M21, "X")},
         {},
         {},
         QStringLiteral("Канал отброшен - тип мастер-модема неизвестен мЗС=1 mType=9"),
         {}},
        {"master type without objects",
         {},
         {entry({1, 4, 1}, M21, "X")},
         {},
         {},
         QStringLiteral("Канал отброшен - номер ЗС мастер-модема неизвестен"),
         {}},
        {"master object missing", {}, {entry({1, 1, 7}, M21, "X"), entry(M11, {2, 1, 7}, "Y")}, {}, {}, {}, {}},
        {"unknown slave type",
         {},
         {entry(M11, {2, 9, 1}, "X")},
         {},
         {},
         QStringLiteral("Канал отброшен - тип вторичного"),
         {}},
    };
    // Each case starts from an empty list and may load before. It then clears deleted and drains
    // the log, so only the table under test is checked.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list is emptied directly between cases. deleted is cleared only after the before
        // table, so that table's removals are not counted.
        links.ChannelListPT.items.clear();
        if (!c.before.empty())
            table(c.before);
        deleted.clear();
        listLines();
        table(c.table);
        EXPECT_EQ(notes(), c.links);
        EXPECT_EQ(deleted, c.deleted);
        const QStringList lines = listLines();
        if (!c.logPrefix.isEmpty())
            EXPECT_TRUE(anyStartsWith(lines, c.logPrefix, c.logNames)) << qPrintable(lines.join('\n'));
        // This case has no expected line. Instead it checks that entries whose object is missing
        // from a known type are dropped without any drop line.
        if (QString(c.name) == "master object missing")
            EXPECT_FALSE(anyStartsWith(lines, QStringLiteral("Канал отброшен"))) << "dropped without a line";
        // Every kept link, old or new, ends confirmed with a chart count of 2.
        for (const CHANNEL &link : links.ChannelListPT.items) {
            EXPECT_EQ(link.Confirmed, 1);
            EXPECT_EQ(link.ChartCount, 2);
        }
    }
}

// A link confirmed again keeps its record in place: same address, panel, node and chart flag, with
// no presentation freed.
TEST_F(LinksTest, ConfirmedLinkKeepsItsRecordAndPresentation)
{
    table({entry(M11, M21, "A")});
    // The address is kept so the test can check that the record is not rebuilt while B is added.
    CHANNEL *listed = &links.ChannelListPT.items.front();
    QObject panel;
    listed->GroupPnl = &panel;
    listed->LinkNode = 7;
    listed->ChartsMade = 1;
    // B is appended after A even though the table lists B first.
    table({entry(M12, M22, "B"), entry(M11, M21, "A")});
    ASSERT_EQ(notes(), (QStringList{"A", "B"}));
    EXPECT_EQ(&links.ChannelListPT.items.front(), listed);
    EXPECT_EQ(listed->GroupPnl.data(), &panel);
    EXPECT_EQ(listed->LinkNode, 7);
    EXPECT_EQ(listed->ChartsMade, 1);
    EXPECT_TRUE(deleted.isEmpty());
}

TEST_F(LinksTest, TheTableRemovesOnlyTheServersLinksAndIdentitiesAreNeverReused)
{
    // A link the satellite-link window defined is not the server's to confirm.
    CHANNEL own;
    own.Note = QStringLiteral("Своя");
    // Added straight to the list, not through a table, so no table answer removes it.
    const int32_t ownId = links.ChannelListPT.add(own).Id;
    table({entry(M11, M21, "A"), entry(M12, M22, "B")});
    ASSERT_EQ(notes(), (QStringList{"Своя", "A", "B"}));
    const CHANNEL &a = *std::next(links.ChannelListPT.items.begin());
    EXPECT_EQ(a.FromServer, 1);
    EXPECT_EQ(a.KeyDevice, (ModemKey{1, 1, 1}));
    const int32_t aId = a.Id;
    EXPECT_NE(aId, ownId);
    // A, missing from this table, is removed and its presentation freed; Своя stays.
    table({entry(M12, M22, "B")});
    EXPECT_EQ(notes(), (QStringList{"Своя", "B"}));
    EXPECT_EQ(deleted, QStringList{"A"});
    // A comes back as a new record. Its Id is above the old one and the old Id finds nothing, so
    // Ids are not reused.
    table({entry(M11, M21, "A"), entry(M12, M22, "B")});
    EXPECT_GT(links.ChannelListPT.items.back().Id, aId);
    EXPECT_EQ(links.ChannelListPT.byId(aId), nullptr);
}

// A window link matches a server link when its ChosenMaster equals the server link's KeyDevice,
// here {1, 1, 2}. The check is one-way.
TEST(SameChannelModem, AWindowLinkSharesTheServerLinksDevice)
{
    CHANNEL server;
    server.FromServer = 1;
    server.MasterSttn = 1, server.MasterTypeEQ = 1, server.MasterNumEQ = 2;
    server.KeyDevice = server.masterKey();
    CHANNEL window;
    window.ChosenMaster = {1, 1, 2};
    CHANNEL other;
    other.ChosenMaster = {1, 1, 3};
    EXPECT_TRUE(SameChannelModem(window, server));
    EXPECT_FALSE(SameChannelModem(other, server));
    EXPECT_FALSE(SameChannelModem(server, window)); // a window link has no key device
}

TEST_F(LinksTest, EmptyShortAndFailedTables)
{
    int views = 0;
    links.hooks.UpdateChannelsView = [&] { ++views; };
    // After the first good table the counters stand at one final-phase call, one combo fill and
    // one view update.
    table({entry(M11, M21, "A"), entry(M12, M22, "B")});
    EXPECT_EQ(loadState.load(), 63);
    EXPECT_EQ(finalPhase, 1);
    EXPECT_EQ(combos, 1);
    EXPECT_EQ(views, 1);

    // Count 0: nothing merged or removed, the rest still runs.
    loadState = 31;
    table({});
    EXPECT_EQ(notes(), (QStringList{"A", "B"}));
    EXPECT_EQ(loadState.load(), 63);
    EXPECT_EQ(finalPhase, 2);
    EXPECT_EQ(combos, 2);
    EXPECT_EQ(views, 2);

    // A count larger than the entries: only the whole entries are read; the cut one is not.
    QByteArray m = sim::linkTable(++lastId, {entry(M11, M21, "A"), entry(M31, M32, "C")});
    putI32(reinterpret_cast<uint8_t *>(m.data()) + 12, 5);
    m.chop(10);
    answer(m, Control::make(GET_LINES_TABLE, lastId, 0));
    EXPECT_EQ(notes(), QStringList{"A"});
    EXPECT_EQ(deleted, QStringList{"B"});

    // A session error asks for the registration once and changes nothing.
    loadState = 31;
    // -103 and -101 each post one registration request to the main window.
    for (int result : {-103, -101}) {
        main.received.clear();
        table({entry(M31, M32, "C")}, result);
        EXPECT_EQ(main.received, QList<Msg>{Msg(WM_USER_REGISTERTN, 0, 0)});
    }
    // -5 also leaves the list and loadState as they were. combos stays at 3, the value after the
    // short table.
    table({}, -5);
    EXPECT_EQ(notes(), QStringList{"A"});
    EXPECT_EQ(loadState.load(), 31);
    EXPECT_EQ(combos, 3);
}

// Links resolve their modems by key. MasterMdm and SlaveMdm look up the model on each call, so
// they follow objects leaving and returning.
TEST_F(LinksTest, ModemsResolveByKeySoARemovedModemLeavesNoDanglingReference)
{
    table({entry(M11, M21, "A")});
    const CHANNEL &link = links.ChannelListPT.items.front();
    EXPECT_EQ(link.MasterMdm(model), model.FindType(1)->findObject(1, 1));
    EXPECT_EQ(link.SlaveMdm(model), model.FindType(1)->findObject(2, 1));

    // The slave modem leaves the model (a new configuration of station 2).
    auto &objects = *model.FindType(1)->Objects;
    // Removing the slave object makes SlaveMdm return null, and VerifyChannelList logs exactly one
    // line naming link A.
    ASSERT_TRUE(objects.remove(objects.find(2, 1)));
    EXPECT_EQ(link.SlaveMdm(model), nullptr);
    listLines();
    links.VerifyChannelList();
    EXPECT_EQ(listLines(), QStringList{QStringLiteral("VerifyChannelList ERR: BAD READ PTR chnnIT->SlaveMdm A")});

    // A new object under the same key is the link's modem again.
    EquipObject back;
    back.Station = 2;
    back.Number = 1;
    back.TypeEQ = 1;
    const EquipObjectPtr added = model.addObject(*model.FindType(1), std::move(back));
    EXPECT_EQ(link.SlaveMdm(model), added);
}

// Loads the demo poll data from the source tree and merges its two links into the fixture's model.
TEST_F(LinksTest, DemoLinksFromTheSimulatorMerge)
{
    sim::PollData data;
    QString error;
    ASSERT_TRUE(sim::loadPollData(DUVE_SOURCE_DIR "/demo", data, &error)) << qPrintable(error);
    ASSERT_EQ(data.links.size(), 2u);
    // The demo's modems: type 1, number 1 at stations 1, 200 and 3, number 2 at station 1.
    for (int station : {200}) {
        EquipObject o;
        o.Station = station;
        o.Number = 1;
        o.TypeEQ = 1;
        model.addObject(*model.FindType(1), std::move(o));
    }
    table(data.links);
    EXPECT_EQ(links.ChannelListPT.size(), 2u);
    // One demo link is keyed by master M11 and slave {200, 1, 1}.
    EXPECT_NE(links.ChannelListPT.find(ChannelKey{M11, {200, 1, 1}}), nullptr);
}

// Script lists (35) and runs (36), link creation and removal answers (28, 29).
class LinksScriptsTest : public LinksTest
{
protected:
    // Sends a script-list answer. result overwrites the field at byte 8, and cut removes bytes
    // from the end to make a short message. The station is written at byte 12 of the request, and
    // the checks below read the scripts back under that station.
    void scripts(int station, const std::vector<std::pair<QString, int32_t>> &list, int result = 0, int cut = 0)
    {
        const int id = ++lastId;
        QByteArray m = sim::scriptList(id, list);
        putI32(reinterpret_cast<uint8_t *>(m.data()) + 8, result);
        m.chop(cut);
        Control request = Control::make(GET_SCRIPTS_LIST, id, 0);
        request.setI32At(12, station);
        answer(m, request);
    }
    // Lists a station's scripts as index:name, in the order stationScripts returns them.
    QStringList stationNames(int station) const
    {
        QStringList out;
        for (const _SCRIPT *s : links.stationScripts(station))
            out << QStringLiteral("%1:%2").arg(s->index).arg(s->name);
        return out;
    }
    // Requests still awaiting an answer, read under the same lock the fixture uses to add them.
    std::size_t pendingCount()
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        return state.AwaitList.size();
    }
    // Settings dialog recorder that receives WM_UPDATE_SCRPTS.
    Window dialog;
};

TEST_F(LinksScriptsTest, EachAnswerReplacesOnlyItsStationsScripts)
{
    links.hooks.settingsDialog = [this] { return QPointer<QObject>(&dialog); };

    // Count 0 before any script: the list is not created, the dialog still hears of it.
    scripts(2, {});
    EXPECT_FALSE(links.ScriptListPT.has_value());
    EXPECT_EQ(dialog.received, QList<Msg>{Msg(WM_UPDATE_SCRPTS, 2, 0)});

    // Indexes are positions in the answer starting at 1, not the values: b1, with value 10, is
    // index 1.
    scripts(2, {{"b1", 10}, {"b2", 11}});
    scripts(1, {{"a1", 1}, {"a2", 2}, {"a3", 3}});
    EXPECT_EQ(stationNames(1), (QStringList{"1:a1", "2:a2", "3:a3"}));
    EXPECT_EQ(stationNames(2), (QStringList{"1:b1", "2:b2"}));
    // Sorted by station, then index.
    ASSERT_EQ(links.ScriptListPT->size(), 5u);
    EXPECT_EQ(links.ScriptListPT->front().station, 1);
    EXPECT_EQ(links.ScriptListPT->back().name, "b2");
    EXPECT_EQ(links.ScriptListPT->back().value, 11);
    EXPECT_EQ(pendingCount(), 0u);

    // A new answer for station 1 leaves station 2 alone; count 0 empties station 1.
    scripts(1, {{"a9", 9}});
    EXPECT_EQ(stationNames(1), QStringList{"1:a9"});
    scripts(1, {});
    EXPECT_TRUE(stationNames(1).isEmpty());
    EXPECT_EQ(stationNames(2), (QStringList{"1:b1", "2:b2"}));
    // Five answers so far, one dialog message each, the last for station 1.
    EXPECT_EQ(dialog.received.size(), 5);
    EXPECT_EQ(dialog.received.back(), Msg(WM_UPDATE_SCRPTS, 1, 0));

    // A count beyond the message: only the whole entries.
    scripts(3, {{"c1", 1}, {"c2", 2}, {"c3", 3}}, 0, 1);
    EXPECT_EQ(stationNames(3), (QStringList{"1:c1", "2:c2"}));
}

TEST_F(LinksScriptsTest, NamesThatAreNotPlainFileNamesAreRefused)
{
    // Four names are refused, each with a log line containing "refused". The kept names keep their
    // positions in the answer as indexes 1 and 6.
    scripts(1, {{"ok_name", 1}, {"../../evil", 2}, {"dir/x", 3}, {"c:\\x", 4}, {"..", 5}, {"fine.scr", 6}});
    EXPECT_EQ(stationNames(1), (QStringList{"1:ok_name", "6:fine.scr"}));
    const QStringList lines = listLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString &l) { return l.contains("refused"); }), 4);
    for (const char *name : {"a", "restart_modem", "x.y"})
        EXPECT_TRUE(isPlainScriptName(name)) << name;
    // Refused: empty, a bare dot, either slash, a leading "..", a leading blank, and a drive-style
    // colon.
    for (const char *name : {"", ".", "a/b", "a\\b", "..x", "/abs", " lead", "d:x"})
        EXPECT_FALSE(isPlainScriptName(name)) << name;
}

TEST_F(LinksScriptsTest, ErrorsGoToTheMainWindowAndSuccessesClearThePendingRequest)
{
    // A failed list is not stored, and the main window gets WM_CNTRLEQ_RECEIVE with -1 and the
    // result.
    scripts(1, {{"a", 1}}, -104);
    EXPECT_FALSE(links.ScriptListPT.has_value());
    EXPECT_EQ(main.received, QList<Msg>{Msg(WM_CNTRLEQ_RECEIVE, -1, -104)});

    main.received.clear();
    // A successful RUN_SCRIPT posts nothing, while -108 posts as the list failure did. Both
    // answers take their requests off the await list.
    for (int result : {0, -108}) {
        const int id = ++lastId;
        answer(sim::Simulator::message(RUN_SCRIPT, id, result), Control::make(RUN_SCRIPT, id, 0));
    }
    EXPECT_EQ(main.received, QList<Msg>{Msg(WM_CNTRLEQ_RECEIVE, -1, -108)});
    EXPECT_EQ(pendingCount(), 0u);

    // Link creation and removal answers go to the settings dialog with the result.
    QList<std::tuple<bool, int, int>> calls;
    links.hooks.OnLinkCreateAnswer = [&](int32_t r, int32_t t, const Control *) { calls.append({true, r, t}); };
    links.hooks.OnLinkDeleteAnswer = [&](int32_t r, int32_t t, const Control *) { calls.append({false, r, t}); };
    // Each hook gets the answer's result and a second value, which is 0 in both answers here.
    answer(sim::Simulator::message(ADD_LINE, 50, 0), Control::make(ADD_LINE, 50, 0));
    answer(sim::Simulator::message(DEL_LINE, 51, -104), Control::make(DEL_LINE, 51, 0));
    EXPECT_EQ(calls, (QList<std::tuple<bool, int, int>>{{true, 0, 0}, {false, -104, 0}}));
}

} // namespace
