// The settings dialog's core: the wait indicator's ticks, queue-and-await, the station trees with
// their selection rule, the log page's apply and the palette's save.

#include "main/links.h"
#include "main/users.h"
#include "platform/settings.h"
#include "settings/config.h"
#include "settings/logpage.h"
#include "settings/palette.h"
#include "settings/stationtree.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Exercises the settings dialog's core pieces through gtest fixtures that fake everything outside
// them. The WaitIndicator tests drive tick() with a pending Control and count ticks until it
// reports a time-out. Await fakes the queue's connection, reconnection, client thread and wait
// window as lambdas on an AwaitLink, then inspects TransportState's write queue and await list.
// Trees builds a NetworkModel of three stations, fills StationTreeModel and StationCombo with
// UpdateAlarmTree, then marks nodes and reads filters back. LogPage and PaletteSave point
// SettingsStore at a temporary folder in SetUp and reset it in TearDown, so their registry reads
// and writes stay inside that folder.
Control pendingOf(int32_t code)
{
    return Control::make(code, 5, 7);
}

// start() puts the indicator on frame 1 and each tick advances it by one, wrapping from 8 back to
// 1. So nine ticks from frame 1 read 2, 3, 4, 5, 6, 7, 8, 1, 2, and the last frame, 2, is named
// WAIT_2.
TEST(WaitIndicator, FramesRunOneToEightAndBack)
{
    WaitIndicator w;
    w.start();
    EXPECT_EQ(w.frame(), 1);
    std::vector<int> frames;
    for (int i = 0; i < 9; ++i) {
        // An empty Control stands for no pending request, and the frame still advances on every
        // tick.
        w.tick(Control{});
        frames.push_back(w.frame());
    }
    EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 1, 2}));
    EXPECT_EQ(waitFrameName(w.frame()), QStringLiteral("WAIT_2"));
}

// Returns the tick (1-based) at which the wait reported a time-out, 0 when it never did.
int timeoutTick(WaitIndicator &w, const Control &pending, int ticks)
{
    // Ticks are counted from 1, so a wait that times out on its 300th tick returns 300. The loop
    // returns at the first nonzero tick() result and takes no later ticks.
    for (int i = 1; i <= ticks; ++i)
        if (w.tick(pending) != 0)
            return i;
    return 0;
}

// Each case starts a wait for one request code and ticks it up to 400 times with a pending Control
// of the same or another code. A time-out is expected only when both codes are the same link
// request, ADD_LINE or DEL_LINE, and then exactly on tick 300.
TEST(WaitIndicator, OnlyALinkRequestsOwnWaitTimesOutAfterItsOwn300Ticks)
{
    struct Case
    {
        const char *what;
        int32_t waitFor;  // the request the wait was started for
        int32_t pending;  // PendingRequest's code while it runs
        int before;       // ticks of an earlier wait
        int expectedTick; // the tick of the time-out, 0 none
    };
    // The third case checks that 200 ticks of an earlier, stopped wait do not count toward the new
    // wait's 300. The fourth starts a wait with code 0 while ADD_LINE is pending, and the fifth
    // has the pending code differ from the one waited for.
    const Case cases[] = {
        {"link creation", ADD_LINE, ADD_LINE, 0, 300},
        {"link deletion", DEL_LINE, DEL_LINE, 0, 300},
        {"after an earlier wait of 200 ticks", ADD_LINE, ADD_LINE, 200, 300},
        {"an archive load while a link request is pending", 0, ADD_LINE, 0, 0},
        {"a link wait whose request was replaced", ADD_LINE, 12, 0, 0},
        {"a users request", 9, 9, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WaitIndicator w;
        // The earlier wait is started without a code and ticked with an empty Control, so it
        // cannot time out; after 200 ticks it is stopped.
        if (c.before) {
            w.start();
            timeoutTick(w, Control{}, c.before);
            w.stop();
        }
        // Whether this wait times out depends on this code matching the pending Control's code, as
        // the fourth and fifth cases show.
        w.start(c.waitFor);
        EXPECT_EQ(timeoutTick(w, pendingOf(c.pending), 400), c.expectedTick);
    }
}

// A second start after a time-out begins a fresh count, so DEL_LINE also times out on its own
// 300th tick.
TEST(WaitIndicator, TwoWaitsOneAfterTheOtherEachTimeOutAfter300Ticks)
{
    WaitIndicator w;
    w.start(ADD_LINE);
    EXPECT_EQ(timeoutTick(w, pendingOf(ADD_LINE), 350), 300);
    w.start(DEL_LINE);
    EXPECT_EQ(timeoutTick(w, pendingOf(DEL_LINE), 350), 300);
    // A stopped wait does not tick.
    w.stop();
    EXPECT_EQ(w.tick(pendingOf(DEL_LINE)), 0);
    // After stop(), ticks() still reads the second wait's 300, so the tick on the stopped wait
    // added nothing.
    EXPECT_EQ(w.ticks(), 300);
}

// Builds an AwaitLink whose callbacks are plain lambdas. connected reports a fixed value.
// reconnect counts its calls and, on success, sets the session to 99 so a test can see the request
// re-stamped. clientThread reports whether a client thread exists, and showWaiting records the
// Control and text a wait window would show.
class Await : public ::testing::Test
{
protected:
    AwaitLink link(bool connected, bool reconnects, bool thread)
    {
        AwaitLink l;
        l.queue.connected = [connected] { return connected; };
        l.queue.reconnect = [this, reconnects] {
            ++reconnects_;
            if (reconnects)
                state.SessionID = 99;
            return reconnects;
        };
        l.clientThread = [thread] { return thread; };
        l.showWaiting = [this](const Control &r, const QString &text) {
            shown = r;
            shownText = text;
        };
        return l;
    }
    TransportState state;
    // Stays a default Control with code 0 unless showWaiting is called, which is how tests see
    // that no wait window opened.
    Control shown;
    QString shownText;
    int reconnects_ = 0;
};

// Not connected and the reconnect refuses: exactly one reconnect is tried, nothing reaches either
// list, no window is shown, and the caller's Control keeps its session 1.
TEST_F(Await, ARefusedReconnectionQueuesNothingAndShowsNoWaitWindow)
{
    Control pending = Control::make(ADD_USER, 3, 1);
    EXPECT_EQ(queueAndAwait(state, pending, link(false, false, true), QStringLiteral("x")),
              AwaitResult::NotReconnected);
    EXPECT_EQ(reconnects_, 1);
    EXPECT_TRUE(state.ToWriteQueue.empty());
    EXPECT_TRUE(state.AwaitList.empty());
    EXPECT_EQ(shown.code(), 0);
    EXPECT_EQ(pending.sessionId(), 1);
}

// After a successful reconnect the queued copy carries session 99, and the await entry holds the
// same bytes. The wait window receives the caller's Control as it stands after the call, together
// with the given text.
TEST_F(Await, AReconnectionGivesTheRequestTheNewSessionBeforeItIsQueued)
{
    Control pending = Control::make(ADD_USER, 3, 1);
    EXPECT_EQ(queueAndAwait(state, pending, link(false, true, true), QStringLiteral("Запрос")), AwaitResult::Queued);
    ASSERT_EQ(state.ToWriteQueue.size(), 1u);
    ASSERT_EQ(state.AwaitList.size(), 1u);
    EXPECT_EQ(state.ToWriteQueue.front().sessionId(), 99);
    EXPECT_EQ(state.AwaitList.front().bytes, state.ToWriteQueue.front().bytes);
    EXPECT_EQ(shown.bytes, pending.bytes);
    EXPECT_EQ(shownText, QStringLiteral("Запрос"));
}

// With connected true and no client thread the result is NoClientThread; reconnect is never called
// and nothing is queued or shown.
TEST_F(Await, WithoutAClientThreadNothingIsQueued)
{
    Control pending = Control::make(ADD_USER, 3, 1);
    EXPECT_EQ(queueAndAwait(state, pending, link(true, true, false), QString()), AwaitResult::NoClientThread);
    EXPECT_EQ(reconnects_, 0);
    EXPECT_TRUE(state.ToWriteQueue.empty());
    EXPECT_EQ(shown.code(), 0);
}

// RequestLinkTable rewrites the caller's Control in place into a GET_LINES_TABLE request under the
// current session 12. It queues exactly those bytes and adds one await entry. It logs the same
// text it hands to the wait window, and that text carries the new request's id.
TEST_F(Await, TheLinkTableRequestBecomesThePendingOneAndIsLogged)
{
    QTemporaryDir dir;
    Log log(state, dir.path());
    state.SessionID = 12;
    Control pending = Control::make(ADD_LINE, 1, 1);
    RequestLinkTable(state, log, pending, link(true, true, true));
    EXPECT_EQ(pending.code(), GET_LINES_TABLE);
    EXPECT_EQ(pending.sessionId(), 12);
    ASSERT_EQ(state.ToWriteQueue.size(), 1u);
    EXPECT_EQ(state.ToWriteQueue.front().bytes, pending.bytes);
    EXPECT_EQ(state.AwaitList.size(), 1u);
    EXPECT_EQ(shownText, QStringLiteral("Запрос списка спутниковых трактов [ID:%1]").arg(pending.id()));
    LOG_DATA line;
    // takeListLine pops the log's list queue; the first line is the request text.
    ASSERT_TRUE(log.takeListLine(line));
    EXPECT_EQ(line.text, shownText);
}

// Two stations (the second one hidden from the operator), modems at both, amplifiers only at the first.
class Trees : public ::testing::Test
{
protected:
    // Type 0 holds the stations, and types 1 and 2 get equipment. Type 60000 gets an object list
    // but no objects from this fixture. Station 2 has access 0 while stations 1 and 3 have 11.
    // Station 1 gets three modems and one amplifier; stations 2 and 3 get one modem each.
    void SetUp() override
    {
        ObjectType st;
        st.TypeNum = 0;
        stations = model.addType(st);
        ObjectType m;
        m.TypeNum = 1;
        m.Name = QStringLiteral("Модемы");
        modems = model.addType(m);
        modems->Objects.emplace();
        ObjectType a;
        a.TypeNum = 2;
        a.Name = QStringLiteral("Усилители");
        amps = model.addType(a);
        amps->Objects.emplace();
        ObjectType net;
        net.TypeNum = 60000;
        net.Name = QStringLiteral("Сеть");
        model.addType(net)->Objects.emplace();
        s1 = station(1, QStringLiteral("Альфа"), 11);
        s2 = station(2, QStringLiteral("Бета"), 0);
        s3 = station(3, QStringLiteral("Гамма"), 11);
        for (int n = 1; n <= 3; ++n)
            object(*modems, 1, n, QStringLiteral("Модем"));
        object(*modems, 2, 1, QStringLiteral("Модем"));
        object(*modems, 3, 1, QStringLiteral("Модем"));
        object(*amps, 1, 1, QStringLiteral("Усилитель"));
    }
    EquipObjectPtr station(int n, const QString &name, int access)
    {
        EquipObject o;
        o.Number = n;
        o.Name = name;
        o.Access = access;
        return model.addObject(*stations, std::move(o));
    }
    EquipObjectPtr object(ObjectType &t, int st, int n, const QString &name)
    {
        EquipObject o;
        o.TypeEQ = t.TypeNum;
        o.Station = st;
        o.Number = n;
        o.Name = name;
        return model.addObject(t, std::move(o));
    }
    // The texts of the tree below the root, indented by level.
    QStringList texts(const StationTreeModel &t) const
    {
        QStringList out;
        // Level 1 gets no leading space, level 2 one and level 3 two, which matches the expected
        // lists in the tests.
        for (int id : t.walk())
            out << QString(t.level(id) - 1, QLatin1Char(' ')) + t.node(id)->text;
        return out;
    }
    // Compares trimmed text and returns the first match in walk order, or -1 if none matches. With
    // duplicate texts, such as a second station's Модемы, the first station's node wins.
    int nodeOf(const StationTreeModel &t, const QString &text) const
    {
        for (int id : t.walk())
            if (t.node(id)->text.trimmed() == text)
                return id;
        return -1;
    }

    NetworkModel model;
    ObjectTypePtr stations, modems, amps;
    EquipObjectPtr s1, s2, s3;
};

// Mode bits TREE_TYPES | TREE_EQUIPMENT add type nodes under each station and equipment under each
// type. A type with no object at a station gives no node there. Beta, with access 0, is left out
// of the tree, yet the combo lists all three stations in name order.
TEST_F(Trees, StationsTypesAndEquipmentByModeAndAccess)
{
    StationTreeModel tree;
    // The tester checks the model's index and row consistency while it is filled, and aborts the
    // test on the first failure.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    StationCombo combo;
    UpdateAlarmTree(model, &tree, TREE_TYPES | TREE_EQUIPMENT, combo);
    // Beta is hidden from the operator; Gamma has no amplifier, so no amplifier node.
    EXPECT_EQ(texts(tree), (QStringList{"ЗС Альфа", " Модемы", "  Модем #1", "  Модем #2", "  Модем #3", " Усилители",
                                        "  Усилитель #1", "ЗС Гамма", " Модемы", "  Модем #1"}));
    // Every station is in the scripts combo, sorted, whatever the access.
    ASSERT_EQ(combo.entries.size(), 3u);
    EXPECT_EQ(combo.entries[1].text, QStringLiteral("ЗС Бета"));
    EXPECT_EQ(combo.entries[1].station.lock(), s2);

    StationTreeModel stationsOnly;
    // Mode 0 leaves only the station nodes, and refilling the same combo keeps it at three entries
    // rather than adding three more.
    UpdateAlarmTree(model, &stationsOnly, 0, combo);
    EXPECT_EQ(texts(stationsOnly), (QStringList{"ЗС Альфа", "ЗС Гамма"}));
    EXPECT_EQ(combo.entries.size(), 3u);
    // A freshly filled node starts unmarked, and the root carries its own fixed caption.
    EXPECT_EQ(tree.node(nodeOf(tree, "ЗС Альфа"))->image, IMG_UNMARKED);
    EXPECT_EQ(tree.node(tree.root())->text, QStringLiteral("Земные станции"));
}

// A model with no station type gives a tree of the root alone and an empty combo.
TEST_F(Trees, WithoutAStationTypeOnlyTheRootStays)
{
    NetworkModel empty;
    StationTreeModel tree;
    StationCombo combo;
    UpdateAlarmTree(empty, &tree, 3, combo);
    EXPECT_EQ(tree.nodeCount(), 1);
    EXPECT_TRUE(combo.entries.empty());
}

// renameTreeNodes re-reads names from the objects the nodes refer to. Station and equipment nodes
// then show the name followed by the object's number, while type nodes keep their text.
// renameComboEntries gives the combo the plain station name without the number.
TEST_F(Trees, ARenameReachesStationsAndEquipmentButNotTypes)
{
    StationTreeModel tree;
    StationCombo combo;
    UpdateAlarmTree(model, &tree, 3, combo);
    s1->Name = QStringLiteral("Омега");
    modems->Objects->find(1, 2)->Name = QStringLiteral("Резерв");
    renameTreeNodes(tree);
    renameComboEntries(combo);
    EXPECT_EQ(texts(tree).mid(0, 4), (QStringList{"ЗС Омега #1", " Модемы", "  Модем #1", "  Резерв #2"}));
    // Index 7 is Gamma's station node: Alpha, its two type nodes and its four equipment nodes come
    // first.
    EXPECT_EQ(texts(tree).at(7), QStringLiteral("ЗС Гамма #3"));
    EXPECT_EQ(combo.entries[0].text, QStringLiteral("ЗС Омега"));
    // A second fill re-texts the combo entry and says so.
    s1->Name = QStringLiteral("Альфа-2");
    // With a null tree only the combo is filled. The return value tells whether any entry text
    // changed: true after the rename, false on the identical refill.
    EXPECT_TRUE(UpdateAlarmTree(model, nullptr, 3, combo));
    EXPECT_FALSE(UpdateAlarmTree(model, nullptr, 3, combo));
}

// Each case marks nodes of Alpha's subtree by text; appendTreeSelection then turns the marks into
// ALARM_FILTR entries and returns the names of the stations it took. A marked station gives its
// own entry with type 0. A type with all its equipment marked gives one entry such as {1, 1, -1,
// -1}, and a partly marked type gives one entry per marked number. Nothing under an unmarked
// station counts.
TEST_F(Trees, TheSelectionRuleTurnsMarksIntoFilterEntries)
{
    struct Case
    {
        const char *what;
        QStringList marked;
        bool archive;
        std::vector<ALARM_FILTR> expected;
        QStringList names;
    };
    const Case cases[] = {
        {"a station alone gives its own alarms", {"ЗС Альфа"}, false, {{1, 0, -1, -1}}, {"Альфа"}},
        {"a type with all its equipment",
         {"ЗС Альфа", "Модемы", "Модем #1", "Модем #2", "Модем #3"},
         false,
         {{1, 0, -1, -1}, {1, 1, -1, -1}},
         {"Альфа"}},
        {"a type with part of its equipment",
         {"ЗС Альфа", "Модемы", "Модем #1", "Модем #3"},
         false,
         {{1, 0, -1, -1}, {1, 1, 1, -1}, {1, 1, 3, -1}},
         {"Альфа"}},
        {"equipment under an unmarked station gives nothing", {"Модемы", "Модем #1"}, false, {}, {}},
        {"nothing marked", {}, false, {}, {}},
        {"the archive page takes the station's own type", {"ЗС Альфа"}, true, {{1, 0, -1, -1}}, {"Альфа"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StationTreeModel tree;
        StationCombo combo;
        UpdateAlarmTree(model, &tree, 3, combo);
        // Marks by text within the first station.
        const int alpha = nodeOf(tree, "ЗС Альфа");
        // Limiting the marks to Alpha's subtree keeps Gamma's nodes with the same texts unmarked.
        std::vector<int> scope{alpha};
        for (int t : tree.node(alpha)->children) {
            scope.push_back(t);
            for (int e : tree.node(t)->children)
                scope.push_back(e);
        }
        for (const QString &m : c.marked)
            for (int id : scope)
                if (tree.node(id)->text == m)
                    tree.setMarked(id, true);
        std::vector<ALARM_FILTR> out;
        // The archive flag gives the same result as the other pages for a station marked alone.
        EXPECT_EQ(appendTreeSelection(tree, out, c.archive), c.names);
        EXPECT_EQ(out, c.expected);
    }
}

// MarkFilterTree and appendTreeSelection are inverses on this filter. The whole type 1 at station
// 3 comes back as one entry, and modem 2 alone at station 1 as its own entry, in the same order.
// An empty filter clears every mark.
TEST_F(Trees, TheFilterMarksTheTreeAndTheRuleGivesTheFilterBack)
{
    StationTreeModel tree;
    StationCombo combo;
    UpdateAlarmTree(model, &tree, 3, combo);
    const std::vector<ALARM_FILTR> filter = {{1, 0, -1, -1}, {1, 1, 2, -1}, {3, 0, -1, -1}, {3, 1, -1, -1}};
    MarkFilterTree(tree, filter);
    std::vector<ALARM_FILTR> back;
    appendTreeSelection(tree, back, false);
    EXPECT_EQ(back, filter);
    MarkFilterTree(tree, {});
    for (int id : tree.walk())
        EXPECT_FALSE(tree.marked(id));
}

class LogPage : public ::testing::Test
{
protected:
    // Settings storage is rooted in a config folder inside the temporary directory, so registry
    // writes never leave it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
    }
    void TearDown() override
    {
        // The writer is stopped and awaited before the directory and the Log are destroyed.
        log.stopWriter();
        log.waitWriterEnded();
        SettingsStore::setRootFolder(QString());
    }
    QTemporaryDir dir;
    TransportState state;
    // Declared after dir and state, since members are initialised in declaration order and Log is
    // built from both.
    Log log{state, dir.path()};
    const QString profile = QStringLiteral("SOFTWARE\\KESTREL\\P");
};

// The last box covers bits 512 and 1024 together, and the boxes jointly cover every one of the
// LOG_CATEGORY_COUNT bits, so OR-ing them gives the full mask.
TEST_F(LogPage, TheErrorsBoxStandsForBothItsBits)
{
    const auto &boxes = logCategoryBoxes();
    EXPECT_EQ(boxes.back().bits, 512 | 1024);
    int32_t all = 0;
    for (const auto &b : boxes)
        all |= b.bits;
    EXPECT_EQ(all, (1 << LOG_CATEGORY_COUNT) - 1);
}

// fillLogPage finds the configured file absent. It switches logging off and clears the file name
// both in the live LogData and in the copy, while the category bits 33 carry over unchanged.
TEST_F(LogPage, AMissingLogFileSwitchesLoggingOffOnEntry)
{
    log.LogData.on = 1;
    log.LogData.categories = 33;
    log.LogData.fileName = dir.filePath(QStringLiteral("gone.txt"));
    const LogPageCopy copy = fillLogPage(log);
    EXPECT_EQ(log.LogData.on.load(), 0);
    EXPECT_TRUE(log.LogData.fileName.value().isEmpty());
    EXPECT_EQ(copy.PageFlag, 0);
    EXPECT_TRUE(copy.PageText.isEmpty());
    EXPECT_EQ(copy.PageBits, 33);
}

// logPageChanges takes the previous flags and returns new ones: a differing file sets LOGPAGE_FILE
// and differing bits set LOGPAGE_CATEGORIES. In the third call the text equals the configured
// a.txt again, so only LOGPAGE_FILE is cleared and the categories flag stays.
TEST_F(LogPage, ChangesFollowTheCopyBitByBit)
{
    log.LogData.fileName = QStringLiteral("a.txt");
    log.LogData.categories = 4;
    LogPageCopy copy{QStringLiteral("a.txt"), 0, 4};
    EXPECT_EQ(logPageChanges(copy, log, 0), 0);
    copy.PageText = QStringLiteral("b.txt");
    copy.PageBits = 4 | 512 | 1024;
    EXPECT_EQ(logPageChanges(copy, log, 0), LOGPAGE_FILE | LOGPAGE_CATEGORIES);
    // Choosing the configured file again clears its bit only.
    copy.PageText = QStringLiteral("a.txt");
    EXPECT_EQ(logPageChanges(copy, log, LOGPAGE_FILE | LOGPAGE_CATEGORIES), LOGPAGE_CATEGORIES);
}

// Switching on calls showLogImg(true) once, starts the writer and takes bits 32|512 into LogData.
// It also writes FileName, ON and Type into the Log section under the profile path and logs a
// switch-on line naming the file.
TEST_F(LogPage, SwitchingOnStartsTheWriterAndStoresTheSection)
{
    const QString file = dir.filePath(QStringLiteral("app.txt"));
    std::vector<bool> shown;
    LogApplyEnv env;
    env.registryPath = profile;
    env.showLogImg = [&](bool on) { shown.push_back(on); };
    ApplyLogData(LogPageCopy{file, 1, 32 | 512}, log, env);
    EXPECT_EQ(shown, std::vector<bool>{true});
    EXPECT_TRUE(log.writerRunning());
    EXPECT_EQ(log.LogData.categories.load(), 32 | 512);
    {
        const RegistryIniFile reg(profile);
        EXPECT_EQ(reg.readString(QStringLiteral("Log"), QStringLiteral("FileName"), QString()), file);
        EXPECT_EQ(reg.readInteger(QStringLiteral("Log"), QStringLiteral("ON"), -1), 1);
        EXPECT_EQ(reg.readInteger(QStringLiteral("Log"), QStringLiteral("Type"), -1), 32 | 512);
    }
    LOG_DATA line;
    ASSERT_TRUE(log.takeListLine(line));
    EXPECT_EQ(line.text, QStringLiteral("Протоколирование включено [%1]").arg(file));

    // Applying the same again writes the section and the line, and starts no second writer.
    ApplyLogData(LogPageCopy{file, 1, 32 | 512}, log, env);
    EXPECT_EQ(shown.size(), 1u);
    ASSERT_TRUE(log.takeListLine(line));

    // Switching off reports false to showLogImg, ends the writer and logs the switch-off line.
    // Other lines may be queued ahead of it, so the whole list is searched rather than its first
    // line.
    ApplyLogData(LogPageCopy{file, 0, 32 | 512}, log, env);
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    log.waitWriterEnded();
    EXPECT_FALSE(log.writerRunning());
    QStringList lines;
    while (log.takeListLine(line))
        lines << line.text;
    EXPECT_TRUE(lines.contains(QStringLiteral("Протоколирование выключено [%1]").arg(file)))
        << lines.join('|').toStdString();
}

// Row 5 is the blocked state and maps to entry 6, while row 6 maps to entry 5, so page order and
// entry order differ for these two rows.
TEST(Palette, RowsStandInThePagesOrderWithBlockedAboveNotInstalled)
{
    const auto &rows = paletteRows();
    EXPECT_EQ(QString::fromUtf8(rows[5].caption), QStringLiteral(" Заблокирован"));
    EXPECT_EQ(rows[5].entry, 6);
    EXPECT_EQ(rows[6].entry, 5);
}

class PaletteSave : public ::testing::Test
{
protected:
    // Gives the main window a known font: Arial, size 10, bold, character set 204. The env
    // callbacks only count font applies and record which alarm images and severity icons would be
    // redone.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.path());
        s.MainWin.RegistryRoot = QStringLiteral("SOFTWARE\\KESTREL\\P");
        s.MainWin.MainFont = QStringLiteral("Arial");
        s.MainWin.MainFontSize = 10;
        s.MainWin.MainFontBold = 1;
        s.MainWin.MainFontCharSet = 204;
        env.registryPath = s.MainWin.RegistryRoot;
        env.applyMainFont = [this] { ++fonts; };
        env.recolorAlarmImages = [this](int n, uint32_t, uint32_t) { recoloured.push_back(n); };
        env.updateSeverityIcon = [this](int n) { icons.push_back(n); };
    }
    void TearDown() override { SettingsStore::setRootFolder(QString()); }

    QTemporaryDir dir;
    MainSettings s;
    PaletteSaveEnv env;
    int fonts = 0;
    std::vector<int> recoloured, icons;
};

// Changing one text colour makes PaletteChanged true. Saving stores it and writes every FNT_n for
// n from 0 to 6 but no CLR_n. It recolours no alarm image, updates no icon and applies no font.
TEST_F(PaletteSave, TextColoursAloneWriteEveryTextValueAndNoBackground)
{
    PaletteCopy page = fillPalette(s, pageFontFromSettings(s.MainWin));
    EXPECT_FALSE(PaletteChanged(page, s));
    page.text[2] = 0x123456;
    EXPECT_TRUE(PaletteChanged(page, s));
    SaveColoursAndFonts(page, s, env);
    EXPECT_EQ(s.StatusTextColors[2], 0x123456u);
    EXPECT_TRUE(recoloured.empty());
    EXPECT_TRUE(icons.empty());
    EXPECT_EQ(fonts, 0);
    const RegistryIniFile reg(s.MainWin.RegistryRoot);
    for (int n = 0; n < 7; ++n) {
        EXPECT_TRUE(reg.valueExists(QStringLiteral("MainWin"), QStringLiteral("FNT_%1").arg(n))) << n;
        EXPECT_FALSE(reg.valueExists(QStringLiteral("MainWin"), QStringLiteral("CLR_%1").arg(n))) << n;
    }
}

// presetDiffers starts true against the fixture's settings. Saving the preset recolours all seven
// alarm classes and updates icons 1 to 4. Afterwards the settings equal the preset, and CLR_3 and
// FNT_0 read back as stored preset values.
TEST_F(PaletteSave, ThePresetWritesEveryChangedBackgroundAndRecoloursTheAlarmClasses)
{
    EXPECT_TRUE(presetDiffers(s));
    PaletteCopy page = fillPalette(s, pageFontFromSettings(s.MainWin));
    page.back = kPresetStatusColors;
    page.text = kPresetStatusTextColors;
    SaveColoursAndFonts(page, s, env);
    EXPECT_EQ(recoloured, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(icons, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(presetDiffers(s));
    const RegistryIniFile reg(s.MainWin.RegistryRoot);
    EXPECT_EQ(uint32_t(reg.readInteger(QStringLiteral("MainWin"), QStringLiteral("CLR_3"), 0)), 0xFF80FFu);
    EXPECT_EQ(uint32_t(reg.readInteger(QStringLiteral("MainWin"), QStringLiteral("FNT_0"), 0)), 0xFFFFFFu);
}

// Saving the unchanged page applies no font. Once the stored character set is 0, the save takes
// 204 from the page and calls applyMainFont once. A size change to 12 is saved to both the
// settings and the MainWin section.
TEST_F(PaletteSave, TheFontIsTakenWhenItOrItsCharacterSetDiffers)
{
    PaletteCopy page = fillPalette(s, pageFontFromSettings(s.MainWin));
    SaveColoursAndFonts(page, s, env);
    EXPECT_EQ(fonts, 0);
    // Another character set stored: the first apply takes the page's (204) and re-applies the font.
    s.MainWin.MainFontCharSet = 0;
    SaveColoursAndFonts(page, s, env);
    EXPECT_EQ(fonts, 1);
    EXPECT_EQ(s.MainWin.MainFontCharSet, 204);
    // The choice compares face, size and boldness alone.
    MainFontSpec same = page.font;
    same.charSet = 0;
    EXPECT_FALSE(fontChoiceDiffers(same, s.MainWin));
    same.size = 12;
    EXPECT_TRUE(fontChoiceDiffers(same, s.MainWin));
    page.font = same;
    SaveColoursAndFonts(page, s, env);
    EXPECT_EQ(s.MainWin.MainFontSize, 12);
    EXPECT_EQ(RegistryIniFile(s.MainWin.RegistryRoot)
                  .readInteger(QStringLiteral("MainWin"), QStringLiteral("MainFontSize"), 0),
              12);
}

// Lines end in a carriage return. Each font line gives the face and size, then that font's own
// character set: 204 followed by a tab and its description, and 99 as an undefined value.
TEST(Palette, TheReportDescribesEachFontByItsOwnCharacterSet)
{
    const QString r = localeReport({QStringLiteral("Menu"), 9, 204}, {QStringLiteral("Hint"), 8, 99});
    EXPECT_TRUE(r.startsWith(QStringLiteral("Current Locale Parameters:\r")));
    EXPECT_TRUE(r.contains(QStringLiteral("Screen Menu Font: Menu'  size: 9\r204\tCyrillic characters.\r")));
    EXPECT_TRUE(r.contains(QStringLiteral("Screen Hint Font: 'Hint'  size: 8\r99 Undefined value.\r")));
}

} // namespace
