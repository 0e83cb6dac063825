/*
 * Checks how equipment and station names, sort indexes and coordinates are read from and written
 * to a profile's settings file. It also checks how they appear as nodes of a NetworkTreeModel, how
 * renames are cut and sent, how a rights request is queued, and how the TGetObjectName requester
 * walks the model. Most tests build a DemoNet, whose settings live in a temporary folder, and pass
 * storeOf(net), so every read and write goes to its profile. The requester is checked once against
 * nothing but the send queue and once end to end against the simulator. In the end-to-end run,
 * replies reach the model through ReplyDispatcher and NameReplies. waitUntil keeps Qt events
 * flowing while a test waits on another thread.
 */
#include "main/dispatch.h"
#include "main/getname.h"
#include "main/users.h"
#include "main/views.h"
#include "model/objnames.h"
#include "model/rights.h"
#include "model/test_names_fixture.h"
#include "platform/cp1251.h"
#include "platform/settings.h"
#include "sim/sim_names.h"
#include "sim/simulator.h"
#include "transport/log.h"
#include "transport/queue.h"
#include "transport/tcpthread.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace duve;
using duve::test::DemoNet;

namespace {

// Polls pred, giving Qt up to 5 ms of event processing and then sleeping 2 ms each round, and
// returns false once more than timeoutMs has passed. With a predicate that is always false it
// serves as a timed wait that still delivers events.
template <class Pred> bool waitUntil(Pred pred, int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// With numbers false the tree node shows the name alone, without the " #<number>" suffix.
NameStore storeOf(const DemoNet &net, bool numbers = true)
{
    NameStore s;
    s.profileKey = net.profileKey;
    s.showNumbers = numbers;
    return s;
}

// Copies and empties the write queue under csToWrite, so each call sees only what was queued since
// the previous one.
std::vector<Control> takeWritten(TransportState &st)
{
    std::lock_guard<std::mutex> g(st.csToWrite);
    std::vector<Control> out(st.ToWriteQueue.begin(), st.ToWriteQueue.end());
    st.ToWriteQueue.clear();
    return out;
}

} // namespace

// A profile edited by hand keeps its own spelling of sections and keys: the stored name and index
// are found under any case, and a missing index leaves the default order.
TEST(ObjNames, StoredNamesAreFoundUnderTheFilesOwnSpelling)
{
    DemoNet net;
    // DemoNet points the settings root at its temporary folder, so this path lies inside it, and
    // its folder may not exist yet.
    const QString file = SettingsStore::filePathFor(net.profileKey);
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile f(file);
        // Section and keys are written in three different spellings of case.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[station_001]\nsub1_001_002_name=Резерв левый\nSub1_001_002=7\nSUB1_001_001_NAME=Осн\n")
                    .toUtf8());
    }
    struct Case
    {
        int32_t number;
        QString name;
        int32_t index;
        bool stored;
    };
    for (const Case &c : {Case{2, QStringLiteral("Резерв левый"), 7, true}, Case{1, QStringLiteral("Осн"), 0, false}}) {
        EquipObjectPtr o = net.modem->findObject(1, c.number);
        ASSERT_TRUE(o);
        SCOPED_TRACE(c.number);
        // Object 2, with an index stored, reports true; object 1 gets its name from the file, yet
        // the call reports false and its index stays 0.
        EXPECT_EQ(ReadObjectRegName(storeOf(net), o.get(), *net.modem), c.stored);
        EXPECT_EQ(o->Name, c.name);
        EXPECT_EQ(o->OrderIndex, c.index);
    }
}

TEST(ObjNames, StoredNamesAndSortIndexes)
{
    DemoNet net;
    {
        // Here the keys come in yet another case; object 2 gets a name and index 5, object 1 gets
        // neither, and station 3 gets a name.
        RegistryIniFile ini(net.profileKey);
        ini.writeString("STATION_001", "SUB1_001_002_Name", "Резервный");
        ini.writeInteger("STATION_001", "SUB1_001_002", 5);
        ini.writeString("Stations_coord", "Station_003_Name", "Хабаровск");
    }
    struct Case
    {
        int32_t station, number;
        QString name;
        int32_t index;
        bool stored;
    };
    // Object 1 has no stored entry, so it keeps the name DemoNet gave it and index 0.
    for (const Case &c : {Case{1, 2, "Резервный", 5, true}, Case{1, 1, "Модем", 0, false}}) {
        EquipObjectPtr o = net.modem->findObject(c.station, c.number);
        EXPECT_EQ(ReadObjectRegName(storeOf(net), o.get(), *net.modem), c.stored);
        EXPECT_EQ(o->Name, c.name);
        EXPECT_EQ(o->OrderIndex, c.index);
    }
    EquipObject four;
    four.Number = 4;
    // An object with no stored entry reports false; for number 4 the order index comes out as 30.
    EXPECT_FALSE(ReadObjectRegName(storeOf(net), &four, *net.modem));
    EXPECT_EQ(four.OrderIndex, 30);

    NetworkTreeModel tree;
    // Fatal mode stops the test at the first inconsistency the tester sees while AddNode inserts
    // rows.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int root = AddNode(storeOf(net), &tree, net.net->findObject(0, 1), -1);
    EXPECT_EQ(tree.node(root)->text, "Сеть"); // no number for the network or groups
    net.station(3)->Access = 0;               // a station without rights still gets its node
    // The station's text comes from its name in Stations_coord plus " #3", and its image from the
    // station type's ImageIndex, 10 in DemoNet.
    const int st3 = AddNode(storeOf(net), &tree, net.station(3), root);
    EXPECT_EQ(tree.node(st3)->text, "Хабаровск #3");
    EXPECT_EQ(tree.node(st3)->image, 10);
    // Adding the same object a second time gives -1 instead of a second node.
    const int again = AddNode(storeOf(net), &tree, net.station(3), root);
    EXPECT_EQ(again, -1);
    EquipObjectPtr amp = net.amp->findObject(3, 1);
    amp->Access = 0; // equipment without rights gets none
    // Unlike a station, equipment with Access 0 gets no node.
    EXPECT_EQ(AddNode(storeOf(net), &tree, amp, st3), -1);
    EXPECT_EQ(tree.node(AddNode(storeOf(net, false), &tree, net.modem->findObject(3, 1), st3))->text, "Модем");
}

TEST(ObjNames, StationCoordinatesInEitherDecimalSpelling)
{
    DemoNet net;
    const QLocale saved;
    struct Case
    {
        QLocale locale;
        QString lon, lat;
        double wantLon, wantLat;
    };
    const QLocale point(QLocale::English), comma(QLocale::Russian);
    // Each case sets the default locale, then writes at least one value in the other decimal
    // spelling, and both spellings are read. In the third case the latitude is no number, which
    // sends both coordinates to their defaults even though the longitude parses.
    for (const Case &c : {Case{point, "82,92043", "55.03020", 82.92043, 55.0302},
                          Case{comma, "82.92043", "55,03020", 82.92043, 55.0302},
                          Case{point, "82.92043", "север", kDefaultLongitude, kDefaultLatitude}}) {
        QLocale::setDefault(c.locale);
        {
            RegistryIniFile ini(net.profileKey);
            ini.writeString("Stations_coord", "Station_200_Lon", c.lon);
            ini.writeString("Stations_coord", "Station_200_Lat", c.lat);
        }
        EquipObjectPtr st = net.station(200);
        QString section = "MainWin";
        // With a station count of 4 the section passed in is left as it is.
        LoadStationCoord(storeOf(net), st.get(), 4, StationCoordLink{&section, {}, {}});
        EXPECT_NEAR(st->Longitude, c.wantLon, 1e-9) << qPrintable(c.lon);
        EXPECT_NEAR(st->Latitude, c.wantLat, 1e-9) << qPrintable(c.lat);
        // Station 200 has no stored name in this test, so loading replaces its name with this
        // text.
        EXPECT_EQ(st->Name, "Неопределено");
        EXPECT_EQ(section, "MainWin");
    }
    // The default is set to a point, so the saved longitude checked below is expected with a
    // decimal point.
    QLocale::setDefault(point);

    // A single station moves the layout into its own section, even before that exists; the name
    // still goes to "Stations_coord", and nothing is written for a station without its marker.
    EquipObjectPtr st = net.station(7);
    QString section = "MainWin";
    // A count of 1 switches the section to the station's own, named from its three-digit number.
    LoadStationCoord(storeOf(net), st.get(), 1, StationCoordLink{&section, {}, {}});
    EXPECT_EQ(section, "Station_007_Alone");
    st->Name = "Калининград";
    // Without a map marker in slot 4 the save writes nothing, not even the name.
    SaveStationCoord(storeOf(net), st.get(), nullptr, 1, section);
    EXPECT_FALSE(RegistryIniFile(net.profileKey).valueExists("Stations_coord", "Station_007_Name"));
    QObject marker;
    marker.setProperty("pos", QPoint(120, 45));
    // The save takes the X value from the marker's "pos" property and stores Lon in the station's
    // section rather than in Stations_coord.
    st->MapMarkers[4] = &marker;
    st->Longitude = 20.51095;
    SaveStationCoord(storeOf(net), st.get(), nullptr, 1, section);
    RegistryIniFile ini(net.profileKey);
    EXPECT_EQ(ini.readString("Stations_coord", "Station_007_Name", ""), "Калининград");
    EXPECT_EQ(ini.readInteger(section, "Station_007_X", 0), 120);
    EXPECT_EQ(ini.readString(section, "Station_007_Lon", ""), "20.51095");
    EXPECT_FALSE(ini.valueExists("Stations_coord", "Station_007_Lon"));
    QLocale::setDefault(saved);
}

TEST(ObjNames, RenamesNormaliseAndCutToTheServersLength)
{
    DemoNet net;
    NetworkTreeModel tree;
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    StartupViews v{net.model};
    v.tree = &tree;
    v.store = storeOf(net);
    buildStartupViews(v);

    struct Case
    {
        int32_t number;
        QString typed, name;
    };
    // The suffix "#<number>" typed back goes with the character before it; "#3" alone stays.
    EquipObjectPtr m1 = net.modem->findObject(1, 1);
    // Typed text and the expected stored name: " #1" is removed with the space before it, and so
    // is " #12"; "Модем#1" also loses the letter before the "#"; "#1" alone is kept; an empty text
    // gives "Модем". The node always shows the stored name plus " #1".
    for (const Case &c : {Case{1, "Резерв #1", "Резерв"}, Case{1, "Канал #12", "Канал"}, Case{1, "Модем#1", "Моде"},
                          Case{1, "#1", "#1"}, Case{1, "", "Модем"}}) {
        applyObjectName(storeOf(net), &tree, *m1, c.typed, false);
        EXPECT_EQ(m1->Name, c.name) << qPrintable(c.typed);
        EXPECT_EQ(tree.node(tree.nodeOf(m1.get()))->text, c.name + " #1");
    }

    // Fifty characters: the operator's rename keeps 39 cp1251 bytes in the object and the registry,
    // while the node shows what was typed; a name from the server is taken whole.
    const QString fifty = QString(25, QChar(u'Ж')) + QString(25, QLatin1Char('z'));
    EquipObjectPtr m2 = net.modem->findObject(1, 2);
    // The last argument true marks the operator's rename; Ж is one byte in cp1251, so 39
    // characters are 39 bytes.
    const RenameResult r = applyObjectName(storeOf(net), &tree, *m2, fifty, true);
    EXPECT_TRUE(r.sendToServer);
    EXPECT_EQ(m2->Name, fifty.left(39));
    EXPECT_EQ(toCp1251(m2->Name).size(), 39);
    EXPECT_EQ(tree.node(tree.nodeOf(m2.get()))->text, fifty + " #2");
    // storeObjectName writes the cut name, not the typed one.
    storeObjectName(storeOf(net), *m2);
    EXPECT_EQ(RegistryIniFile(net.profileKey).readString("STATION_001", "SUB1_001_002_Name", ""), fifty.left(39));
    // The emoji has no cp1251 form and becomes a single "?", which fills the 39th byte, so "b" is
    // cut off.
    EXPECT_EQ(cutObjectName(QString(38, 'a') + QStringLiteral("😀b")), QString(38, 'a') + "?");

    EquipObjectPtr amp = net.amp->findObject(1, 1);
    // Passed false, the name is taken whole, and it is still stored under the amplifier's key.
    applyObjectName(storeOf(net), &tree, *amp, fifty, false);
    EXPECT_EQ(amp->Name, fifty);
    EXPECT_EQ(RegistryIniFile(net.profileKey).readString("STATION_001", "SUB2_002_001_Name", ""), fifty);

    // Without the right the operator's name stays local: nothing for the server, nothing stored.
    net.station(3)->Access = 0;
    EquipObjectPtr m3 = net.modem->findObject(3, 1);
    // Station 3 lost its right, so the rename is neither sent nor written, even though sending was
    // asked for.
    EXPECT_FALSE(applyObjectName(storeOf(net), &tree, *m3, "Чужой", true).sendToServer);
    EXPECT_FALSE(RegistryIniFile(net.profileKey).valueExists("STATION_003", "SUB1_001_001_Name"));
}

TEST(Rights, RequestCarriesTheUserNameAndNeedsASession)
{
    QTemporaryDir dir;
    TransportState st;
    Log log(st, dir.path());
    st.flConnected = true;
    st.flRegistered = true;
    st.SessionID = 77;
    // Connected, registered and with session 77, one control with code 13 is queued; it carries
    // the session and "operator" as read back by text(12, 16), and one entry is added to
    // AwaitList.
    auto sent = RequestUserGrantTable(st, log, GrantRequestLink{}, "operator");
    ASSERT_TRUE(sent);
    std::vector<Control> written = takeWritten(st);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].code(), 13);
    EXPECT_EQ(written[0].sessionId(), 77);
    EXPECT_EQ(written[0].text(12, 16), "operator");
    EXPECT_EQ(st.AwaitList.size(), 1u);

    // Unregistered: the reconnect comes first; when it fails nothing is queued.
    st.flRegistered = false;
    int reconnects = 0;
    GrantRequestLink link;
    // The first reconnect fails; the second sets session 91 and succeeds, so the queued request
    // must carry the new session.
    link.queue.reconnect = [&] { return ++reconnects > 1 && (st.SessionID = 91, true); };
    EXPECT_FALSE(RequestUserGrantTable(st, log, link, "operator"));
    EXPECT_TRUE(takeWritten(st).empty());
    ASSERT_TRUE(RequestUserGrantTable(st, log, link, "operator"));
    EXPECT_EQ(takeWritten(st).at(0).sessionId(), 91);

    struct Row
    {
        GrantList grants;
        int32_t level;
    };
    // Expected levels for type 5: the grant {5, 1, 1} gives 11, {5, 0, 1} gives 10, the pair {5,
    // 1, 0} and {5, 1, 1} gives 1, and no grant at all gives 0.
    for (const Row &r : {Row{{{5, 1, 1}}, 11}, Row{{{5, 0, 1}}, 10}, Row{{{5, 1, 0}, {5, 1, 1}}, 1}, Row{{}, 0}})
        EXPECT_EQ(accessLevel(r.grants, 5), r.level);
}

namespace {

// The name requester against nothing but the send queue.
struct QueueOnly
{
    DemoNet net;
    QTemporaryDir dir;
    TransportState st;
    Log log{st, dir.path()};
    QObject context;
    // Read through the link's lambdas, so a test can set them before starting the thread.
    bool reachable = true;
    bool up = true;
    std::unique_ptr<TGetObjectName> thread;

    QueueOnly()
    {
        st.flConnected = true;
        StartupViews v{net.model};
        linkObjects(net.model, {});
        NameThreadLink link;
        link.queue.connected = [this] { return up; };
        // Reconnect always fails, so with up false nothing can be sent.
        link.queue.reconnect = [] { return false; };
        link.serverReachable = [this] { return reachable; };
        thread = std::make_unique<TGetObjectName>(st, log, net.model, &context, link);
        // A 5 ms step keeps the waits below short.
        thread->setStep(std::chrono::milliseconds(5));
    }
    // Counts queued controls under the queue's mutex, as the requester writes from its own thread.
    int written()
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        return int(st.ToWriteQueue.size());
    }
};

} // namespace

TEST(ObjNames, NameRequesterPausesStopsAndSkipsWhatItCannotSend)
{
    {
        // No answers: the first station's two requests, then the wait; a pause holds it there.
        QueueOnly q;
        q.thread->start();
        // The first station's name request and then its coordinate request; after these the
        // requester waits for answers that never come.
        ASSERT_TRUE(waitUntil([&] { return q.written() == 2; }));
        q.thread->Suspend();
        // The 300 ms wait is far more than 21 steps of 5 ms, so a request the pause failed to hold
        // back would show in the count.
        waitUntil([] { return false; }, 300); // longer than 21 steps
        EXPECT_EQ(q.written(), 2);
        q.thread->Resume();
        ASSERT_TRUE(waitUntil([&] { return q.written() == 4; }));
        std::vector<Control> w = takeWritten(q.st);
        EXPECT_EQ(w[0].code(), GET_NAME);
        EXPECT_EQ(w[1].code(), GET_COORD);
        // The third request names station 200, the second station in DemoNet's order.
        EXPECT_EQ(w[2].i32At(12), 200);
        // stop must end the thread within 2 s even while it is waiting.
        q.thread->stop();
        ASSERT_TRUE(waitUntil([&] { return q.thread->finished(); }, 2000));
    }
    {
        // The socket down and the reconnect failing: every object passed, nothing sent.
        QueueOnly q;
        q.up = false;
        q.thread->start();
        // With the socket down and reconnect failing, the walk passes every object and finishes
        // without queuing anything.
        ASSERT_TRUE(waitUntil([&] { return q.thread->finished(); }));
        EXPECT_EQ(q.written(), 0);
    }
    {
        // The server unreachable: the walk stays put without spinning, and still stops.
        QueueOnly q;
        q.reachable = false;
        q.thread->start();
        // After 100 ms the requester has neither finished nor sent anything.
        waitUntil([] { return false; }, 100);
        EXPECT_FALSE(q.thread->finished());
        EXPECT_EQ(q.written(), 0);
        q.thread.reset(); // stops and joins
    }
}

TEST(ObjNames, NamesAndCoordinatesArriveForEveryDemoObject)
{
    DemoNet net;
    NetworkTreeModel tree;
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    StartupViews v{net.model};
    v.tree = &tree;
    v.store = storeOf(net);
    buildStartupViews(v);
    sim::NameData demo;
    // demo holds the names and coordinates the simulator answers with, read from the same folder.
    ASSERT_TRUE(sim::loadNameData(QStringLiteral(DUVE_SOURCE_DIR "/demo"), demo));

    sim::Simulator server(QStringLiteral(DUVE_SOURCE_DIR "/demo"));
    sim::installNameHandlers(server);
    // Port 0 lets the simulator take a free port, which is read back through server.port().
    ASSERT_TRUE(server.start(0));
    QTemporaryDir dir;
    TransportState st;
    Log log(st, dir.path());
    TmiPacketList packets(log, st);
    ReplyDispatcher dispatcher(st, log, packets);
    QObject mainWindow;
    ClientSocket socket;
    st.setLogin("operator", "demo-oper");
    ASSERT_TRUE(socket.open("127.0.0.1", server.port(), 3000));
    std::unique_ptr<TClientTCPThread> client = clientSocketConnect(st, log, socket, &mainWindow);
    ASSERT_TRUE(client);
    // The first reply answers the login: its session id at offset 12 is kept and the reply
    // dropped. AwaitList is cleared, so the final wait sees only the requester's own requests.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> g(st.csToRead);
        return !st.ToReadQueue.empty();
    }));
    {
        std::lock_guard<std::mutex> g(st.csToRead);
        const FROM_NET &m = st.ToReadQueue.front();
        st.SessionID = getI32(m.buffer.get() + 12);
        st.ToReadQueue.pop_front();
        std::lock_guard<std::mutex> w(st.csToWrite);
        st.AwaitList.clear();
    }
    // Only from here on does the client count as registered.
    st.flRegistered = true;

    // The map stands in: it places the station and saves its position.
    std::vector<std::unique_ptr<QObject>> markers;
    // Each station gets a marker with a position in slot 4, since SaveStationCoord writes nothing
    // for a station without one.
    for (const EquipObjectPtr &s : *net.stations->Objects) {
        markers.push_back(std::make_unique<QObject>());
        markers.back()->setProperty("pos", QPoint(10, 20));
        s->MapMarkers[4] = markers.back().get();
    }
    NameReplies names(dispatcher, net.model, &mainWindow);
    names.store = storeOf(net);
    names.tree = &tree;
    // placeStation saves a station's layout under "MainWin" with a station count of 4.
    names.placeStation = [&](EquipObject &s) { SaveStationCoord(names.store, &s, nullptr, 4, "MainWin"); };
    std::unique_ptr<TGetObjectName> requester;
    // NameReplies reaches the requester through this callback, which gives null until requester is
    // made.
    names.nameThread = [&] { return requester.get(); };
    names.install();

    NameThreadLink link;
    link.queue.connected = [&] { return socket.connected(); };
    link.clientThreadExists = [&] { return client != nullptr; };
    requester = std::make_unique<TGetObjectName>(st, log, net.model, &mainWindow, link);
    requester->setStep(std::chrono::milliseconds(5));
    requester->start();
    // Each poll dispatches the replies that have arrived; the wait ends once the requester has
    // finished and no request still awaits an answer.
    ASSERT_TRUE(waitUntil([&] {
        dispatcher.ReadTimerTimer();
        std::lock_guard<std::mutex> g(st.csToWrite);
        return requester->finished() && st.AwaitList.empty();
    }));

    RegistryIniFile ini(net.profileKey);
    int equipment = 0;
    for (const ObjectTypePtr &t : {net.modem, net.amp, net.conv})
        for (const EquipObjectPtr &o : *t->Objects) {
            // demo.names is keyed by station, type and object number.
            const QString want = demo.names.at({o->Station, o->TypeEQ, o->Number});
            EXPECT_EQ(o->Name, want);
            EXPECT_EQ(tree.node(tree.nodeOf(o.get()))->text, want + " #" + QString::number(o->Number));
            EXPECT_EQ(ini.readString(stationSection(o->Station), objectNameKey(*t, o->Number), ""), want);
            ++equipment;
        }
    for (const EquipObjectPtr &s : *net.stations->Objects) {
        // Stations are keyed with type and number 0; demo coordinates are whole numbers in units
        // of 1e-5.
        EXPECT_EQ(s->Name, demo.names.at({s->Number, 0, 0}));
        const auto c = demo.coords.at(s->Number);
        EXPECT_NEAR(s->Longitude, c.first * 1e-5, 1e-9);
        // The latitude is written in the default locale's spelling with five decimals.
        EXPECT_EQ(ini.readString("Stations_coord", stationCoordKey(s->Number, "Lat"), ""),
                  QLocale().toString(c.second * 1e-5, 'f', 5));
    }
    const auto asked = server.requests();
    // One name request per station (four) plus one per equipment object, and one coordinate
    // request per station.
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](auto &r) { return r.code == GET_NAME; }), 4 + equipment);
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](auto &r) { return r.code == GET_COORD; }), 4);

    // The requester goes first, then the client thread, before the socket and server close.
    requester.reset();
    client.reset();
    socket.close();
    server.stop();
}
