/*
 * Drives the workstation's start-up against the in-process simulator serving a copy of the demo
 * network, and separately checks how GET_FILE answers are stored. StartupNet wires one
 * TransportState through Log, ReplyDispatcher, Startup, NetworkReplies, FileReplies and
 * ClientWire, so requests leave through the wire and answers come back into ToReadQueue. pump
 * moves everything on by hand: it drains the read queue through the dispatcher and, if asked,
 * ticks the start-up timer, so each test decides whether timing or answers alone push the
 * sequence. FileAnswers skips the network entirely: it puts a pending request into AwaitList and a
 * crafted answer into ToReadQueue, then one ReadTimerTimer call dispatches it.
 */
#include "main/dispatch.h"
#include "main/filereplies.h"
#include "main/netreplies.h"
#include "main/startup.h"
#include "model/typefile.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "sim/sim_network.h"
#include "sim/sim_wire.h"
#include "transport/log.h"
#include "transport/lzw.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace duve;
using namespace duve::sim;

namespace {

// Records each progress row's text and counts ended steps, so a test can check the order of the
// login window's rows.
class Rows : public LoadingSteps
{
public:
    QStringList added;
    int ended = 0;
    void AddLoadingStep(const QString &text, int) override { added << text; }
    void UpdateLoadingStep(int) override {}
    void EndLoadingStep(int) override { ++ended; }
};

// A file that cannot be opened reads as "<missing>", so it never compares equal to real contents,
// or to empty contents.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates the file, so what was there before is fully replaced.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Turns each LF into CR LF. A CR LF already present would become CR CR LF.
QByteArray withCrLf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

// The workstation's start-up against the simulator serving a copy of the demo network.
class StartupNet : public ::testing::Test
{
protected:
    // MessageBoxSeam is reset so that answers and recorded boxes from an earlier test do not carry
    // over. The project folder gets copies of the demo users, network and Equipment files. The
    // work folder gets an empty Equipment folder, and downloaded files land there through
    // model.equipmentDir.
    void SetUp() override
    {
        MessageBoxSeam::reset();
        ASSERT_TRUE(work.isValid() && project.isValid());
        ASSERT_TRUE(QDir(work.path()).mkpath("Equipment"));
        const QDir demo(DUVE_SOURCE_DIR "/demo");
        ASSERT_TRUE(QDir(project.path()).mkpath("Equipment"));
        for (const QString &f : {QStringLiteral("users.txt"), QStringLiteral("network.txt")})
            ASSERT_TRUE(QFile::copy(demo.filePath(f), QDir(project.path()).filePath(f)));
        for (const QString &f : QDir(demo.filePath("Equipment")).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(demo.filePath("Equipment/" + f), QDir(project.path()).filePath("Equipment/" + f)));

        model.equipmentDir = QDir(work.path()).filePath("Equipment");
        // The tests call LoadTimerTimer themselves from pump. The short loader poll keeps file
        // waits quick.
        startup.setDriveTimer(false);
        startup.setLoaderPollMs(5);
        startup.steps = &rows;
        // Closing the application is counted rather than carried out, so each test can check that
        // it never happened.
        startup.hooks.closeApplication = [this] { ++closed; };
        network.install();
        network.hooks.stationRemoving = [this](EquipObject &s) { removedStations << s.Number; };
        network.hooks.objectRemoving = [this](EquipObject &o) {
            removedObjects << QPair<int, int>(o.Station, o.TypeEQ);
        };
        network.hooks.closeApplication = [this] { ++closed; };
        // The result of each type file answer is passed on to the start-up's loader.
        files.requesters.typeLoader = [this](int32_t s) { startup.setLoaderAnswer(s); };
        files.install();
        // Handles the registration answer: it takes the session number from word 12, marks the
        // state as registered, and lets the start-up begin with registrationAccepted.
        dispatcher.setRoute(2, ReplyDispatcher::Route{[this](Reply &r) {
                                                          r.eraseMatch();
                                                          st.SessionID = r.i32(12);
                                                          st.flRegistered = true;
                                                          startup.registrationAccepted();
                                                      },
                                                      20, false, "USER_REGISTER"});
    }
    void TearDown() override
    {
        // The wire is stopped before the simulator it is connected to.
        wire.stop();
        sim.stop();
        MessageBoxSeam::reset();
    }

    // Serves the project folder as it stands now.
    void serve()
    {
        // Loads the project folder only now, so a test may rewrite network.txt before it calls
        // serve. The wire connects to whatever port sim.port() reports after start.
        QString error;
        ASSERT_TRUE(demoNet.load(project.path(), &error)) << qPrintable(error);
        demoNet.install(sim);
        ASSERT_TRUE(sim.start(0, &error)) << qPrintable(error);
        ASSERT_TRUE(wire.open(sim.port(), &error)) << qPrintable(error);
    }

    void login()
    {
        // The registration is queued for sending and also put in AwaitList, both under csToWrite,
        // so its answer can be matched to it.
        st.setLogin("operator", "demo-oper");
        const Control reg = makeRegistration("operator", "demo-oper", 0);
        std::lock_guard<std::mutex> guard(st.csToWrite);
        st.ToWriteQueue.push_back(reg);
        st.AwaitList.push_back(reg);
    }

    // Runs the dispatcher and, every 10 ms unless ticks is false, the start-up timer until pred
    // holds. Without ticks only the answers move the start-up on.
    template <class Pred> bool pump(Pred pred, int timeoutMs = 15000, bool ticks = true)
    {
        // t bounds the whole wait, and tick spaces timer calls at least 10 ms apart.
        QElapsedTimer t, tick;
        t.start();
        tick.start();
        while (!pred()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            // Dispatches until the read queue is empty. csToRead is held only to test for
            // emptiness and is released before each ReadTimerTimer call.
            for (;;) {
                {
                    std::lock_guard<std::mutex> guard(st.csToRead);
                    if (st.ToReadQueue.empty())
                        break;
                }
                dispatcher.ReadTimerTimer();
            }
            if (ticks && startup.timerOn() && tick.elapsed() >= 10) {
                tick.restart();
                startup.LoadTimerTimer();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool startUp()
    {
        // Waits until the whole network is loaded, with the timer ticking.
        return pump([this] { return st.flLoaded.load(); });
    }

    // Requests of a code as (id, first parameter word).
    QList<int32_t> codes() const
    {
        // Every request the simulator received, in the order it received them.
        QList<int32_t> out;
        for (const ReceivedRequest &r : sim.requests())
            out << r.code;
        return out;
    }
    QList<int32_t> paramsOf(int32_t code) const
    {
        QList<int32_t> out;
        for (const ReceivedRequest &r : sim.requests())
            if (r.code == code)
                out << getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 12);
        return out;
    }
    QStringList fileRequests() const
    {
        QStringList out;
        for (const ReceivedRequest &r : sim.requests())
            if (r.code == 30)
                out << r.text(12, 80);
        return out;
    }
    int stationCount() const
    {
        // Objects of type 0 are the stations.
        const ObjectTypePtr t = model.FindType(0);
        return t && t->Objects ? int(t->Objects->size()) : 0;
    }
    int objectsAt(int32_t station) const
    {
        int n = 0;
        // Counts objects of types 1 up to TYPE_NETWORK - 1 at the given station, so station
        // entries of type 0 are never included.
        for (const ObjectTypePtr &t : model.ObjectTypeList)
            if (t->TypeNum > 0 && t->TypeNum < TYPE_NETWORK && t->Objects)
                for (const EquipObjectPtr &o : *t->Objects)
                    n += o->Station == station;
        return n;
    }

    // Members are built in declaration order, and each one here uses those declared above it (sim
    // uses project, log uses st and work, startup uses model and LoadState). Moving a member above
    // one it depends on would hand it an unbuilt object.
    ScopedManualClock clock;
    QTemporaryDir work, project;
    Simulator sim{project.path()};
    DemoNetwork demoNet;
    TransportState st;
    Log log{st, work.path()};
    TmiPacketList packets{log, st};
    ReplyDispatcher dispatcher{st, log, packets};
    NetworkModel model;
    // The start-up writes its progress here, and 31 marks a completed load in these tests.
    std::atomic<int32_t> LoadState{0};
    Startup startup{st, log, model, LoadState};
    NetworkReplies network{dispatcher, model, startup};
    FileReplies files{dispatcher, nullptr, work.path()};
    ClientWire wire{st, log};
    Rows rows;
    int closed = 0;
    QList<int> removedStations;
    QList<QPair<int, int>> removedObjects;
};

TEST_F(StartupNet, FullStartUpLoadsTheDemoNetwork)
{
    serve();
    login();
    ASSERT_TRUE(startUp());

    // Registration, the list, each station in list order, one file per type with objects, then
    // the rights and the alarm table.
    const QList<int32_t> stations = demoNet.stations();
    ASSERT_TRUE(stations.contains(1) && stations.contains(200));
    // For example, two stations and three types with objects give the sequence 2, 25, 26, 26, 30,
    // 30, 30, 13, 103.
    QList<int32_t> expected{2, 25};
    for (int i = 0; i < stations.size(); ++i)
        expected << 26;
    for (int i = 0; i < demoNet.typesWithObjects().size(); ++i)
        expected << 30;
    expected << 13 << 103;
    // Requests can still be arriving after flLoaded is set, so the test waits until enough have
    // been counted.
    ASSERT_TRUE(pump([&] { return codes().size() >= expected.size(); }, 3000));
    EXPECT_EQ(codes(), expected);
    // Stations are asked for in list order.
    EXPECT_EQ(paramsOf(26), stations);
    QStringList wantFiles;
    for (int32_t t : demoNet.typesWithObjects())
        wantFiles << typeFileName(t);
    EXPECT_EQ(fileRequests(), wantFiles);
    EXPECT_EQ(sim.requests().back().code, 103);

    EXPECT_TRUE(st.flLoaded.load());
    EXPECT_EQ(LoadState.load(), 31);
    EXPECT_EQ(startup.PropLoadThread(), nullptr);
    EXPECT_FALSE(startup.timerOn());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());

    // Progress rows of the login window, in order.
    const QStringList wantRows{QStringLiteral("Загрузка списка типов..."),
                               QStringLiteral("Запрос списка ЗС [ID:1]..."),
                               QStringLiteral("Запрос состава ЗС 1 Неопределено [ID:2]..."),
                               QStringLiteral("Загрузка объектов [1]"),
                               QStringLiteral("Дозагрузка описаний"),
                               QStringLiteral("Запрос файла T001.equipment"),
                               QStringLiteral("Типовое описание [1:T001]...")};
    qsizetype at = 0;
    // Each row must be found at or after the position of the one before it. Other rows may lie
    // between them.
    for (const QString &row : wantRows) {
        at = rows.added.indexOf(row, at);
        EXPECT_GE(at, 0) << qPrintable(row);
    }

    // Every file as the server holds it, with CR LF line ends.
    for (const QString &name : wantFiles)
        EXPECT_EQ(readFile(QDir(model.equipmentDir).filePath(name)),
                  withCrLf(readFile(QDir(project.path()).filePath("Equipment/" + name))))
            << qPrintable(name);

    // The model: stations, objects, names from the type files, value cells.
    EXPECT_EQ(stationCount(), stations.size());
    const QList<NetworkObject> objects = demoNet.objects();
    for (int32_t s : stations)
        EXPECT_EQ(objectsAt(s), int(std::count_if(objects.begin(), objects.end(),
                                                  [s](const NetworkObject &o) { return o.station == s; })));
    const ObjectTypePtr modem = model.FindType(1);
    ASSERT_TRUE(modem);
    EXPECT_EQ(modem->Name, QStringLiteral("Модем спутниковый"));
    ASSERT_TRUE(modem->Params);
    EXPECT_FALSE(modem->Params->empty());
    ASSERT_TRUE(modem->hasObjects());
    EXPECT_EQ(modem->Objects->front()->Name, QStringLiteral("Модем спутниковый"));
    EXPECT_TRUE(modem->Objects->front()->PrmValues.has_value());
    EXPECT_EQ(modem->Objects->front()->Access, 11);
    EXPECT_EQ(modem->Objects->front()->Mode, 1);
    // The converter sits under the station type and, at station 200, under the amplifier.
    const ObjectTypePtr converter = model.FindType(3);
    ASSERT_TRUE(converter && converter->Parents);
    QList<int32_t> parents;
    for (const ParentType &p : *converter->Parents)
        parents << p.parentType;
    EXPECT_TRUE(parents.contains(0) && parents.contains(2));
    const EquipObjectPtr under = converter->findObject(200, 1);
    ASSERT_TRUE(under);
    // parentPT is a weak pointer. It must lead to the very object of type 2 at station 200, number
    // 1, that the model holds.
    EXPECT_EQ(under->parentPT.lock(), model.FindType(2)->findObject(200, 1));
}

TEST_F(StartupNet, AnswersAloneCarryTheStartUpInTheSameOrder)
{
    // No tick of the start-up timer and a loader that would look at its file answer only once an
    // hour: each step must follow from the answer before it.
    startup.setLoaderPollMs(3600 * 1000);
    serve();
    login();
    ASSERT_TRUE(pump([this] { return st.flLoaded.load(); }, 15000, false));

    QList<int32_t> expected{2, 25};
    for (int i = 0; i < demoNet.stations().size(); ++i)
        expected << 26;
    for (int i = 0; i < demoNet.typesWithObjects().size(); ++i)
        expected << 30;
    expected << 13 << 103;
    ASSERT_TRUE(pump([&] { return codes().size() >= expected.size(); }, 3000, false));
    EXPECT_EQ(codes(), expected);
    EXPECT_EQ(paramsOf(26), demoNet.stations());
    EXPECT_EQ(LoadState.load(), 31);
    // No waiting tick was ever counted.
    EXPECT_EQ(startup.LoadWaitCount.load(), 0);
    EXPECT_EQ(startup.PropLoadThread(), nullptr);
    EXPECT_FALSE(startup.timerOn());
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
}

TEST_F(StartupNet, SecondStartUpDropsAVanishedStationAndKeepsTheRest)
{
    serve();
    login();
    ASSERT_TRUE(startUp());
    const EquipObjectPtr keptModem = model.FindType(1)->findObject(1, 1);
    ASSERT_TRUE(keptModem);
    ASSERT_GT(objectsAt(3), 0);
    const int droppedObjects = objectsAt(3);

    // Station 3 leaves the network; a registration with the model built starts the list over.
    demoNet.removeStation(3);
    st.flLoaded = false;
    LoadState = 7;
    startup.registrationAccepted();
    ASSERT_TRUE(startUp());

    // The removal hooks fire for station 3 and for each of its objects, and for nothing else.
    EXPECT_EQ(removedStations, QList<int>{3});
    EXPECT_EQ(removedObjects.size(), droppedObjects);
    EXPECT_EQ(objectsAt(3), 0);
    EXPECT_EQ(stationCount(), demoNet.stations().size());
    // The same pointer shows that objects still in the network are kept rather than built again.
    EXPECT_EQ(model.FindType(1)->findObject(1, 1), keptModem);
    EXPECT_EQ(LoadState.load(), 31);
}

TEST_F(StartupNet, StationNumbersOfAnyLowWordLoad)
{
    // Low words 0, 0xFFFE and 0xFFFF once packed the step into the timer's tag.
    writeFile(QDir(project.path()).filePath("network.txt"), "station 65536\nstation 65534\nstation 131071\n"
                                                            "object 65536 1 1 0 0\nobject 65534 2 1 0 0\n"
                                                            "object 131071 1 1 0 0\n");
    serve();
    login();
    ASSERT_TRUE(startUp());
    EXPECT_EQ(paramsOf(26), (QList<int32_t>{65536, 65534, 131071}));
    EXPECT_EQ(objectsAt(65536), 1);
    EXPECT_EQ(objectsAt(65534), 1);
    EXPECT_EQ(objectsAt(131071), 1);
    // One file per type with objects, T001 and then T002.
    EXPECT_EQ(fileRequests(), (QStringList{"T001.equipment", "T002.equipment"}));
}

TEST_F(StartupNet, UnknownTypeWithoutFileIsNamedAndSkippedOnNo)
{
    // Type 9 is in the configuration but the server has no file for it.
    writeFile(QDir(project.path()).filePath("network.txt"),
              "station 1\nstation 200\nobject 1 9 1 0 0\nobject 1 1 1 0 0\nobject 200 2 1 0 0\n");
    MessageBoxSeam::setNextAnswer(IDNO);
    serve();
    login();
    ASSERT_TRUE(startUp());

    const ObjectTypePtr unknown = model.FindType(9);
    ASSERT_TRUE(unknown);
    // The unknown type gets a name built from its number and image 42, and is placed under the
    // station type.
    EXPECT_EQ(unknown->Name, "T009");
    EXPECT_EQ(unknown->ImageIndex, 42);
    ASSERT_TRUE(unknown->Parents && !unknown->Parents->empty());
    EXPECT_EQ(unknown->Parents->front().parentType, 0);
    EXPECT_GE(unknown->Parents->front().node, 0);
    EXPECT_TRUE(unknown->findObject(1, 1));

    // One question, asked after the error answer; No went on with the next type.
    const QList<MsgRequest> shown = MessageBoxSeam::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.startsWith(
        QStringLiteral("Ошибка выполнения запроса файла описания T009.equipment\r\rПовторить запрос файла?")))
        << qPrintable(shown[0].text);
    EXPECT_EQ(shown[0].buttons, MB_YESNOCANCEL);
    EXPECT_EQ(fileRequests(), (QStringList{"T009.equipment", "T001.equipment", "T002.equipment"}));
    // A failed request leaves no file behind.
    EXPECT_FALSE(QFile::exists(QDir(model.equipmentDir).filePath("T009.equipment")));
}

TEST_F(StartupNet, WithheldConfigurationAsksAfterSixtyTicksAndYesResends)
{
    std::atomic<int> withheld{0};
    demoNet.setWithhold([&](const ReceivedRequest &r) {
        // True only for the first code-26 request for station 200, so the resend is answered.
        return r.code == 26 && getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 12) == 200 &&
               withheld++ == 0;
    });
    serve();
    login();
    // The answers alone bring the start-up to station 200 (no tick at all): every tick is counted
    // here, and the steps the answers ran counted none.
    ASSERT_TRUE(pump([&] { return startup.awaiting() && startup.currentStation() == 200; }, 15000, false));
    ASSERT_EQ(startup.LoadWaitCount.load(), 0);
    // The held request must have reached the simulator before ticks are counted against it.
    ASSERT_TRUE(sim.waitForRequest(
        [](const ReceivedRequest &r) {
            return r.code == 26 && getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 12) == 200;
        },
        15000));
    const int32_t firstId = startup.stationConfigRequest().id();

    // Fifty-nine ticks must not ask anything yet. The sixtieth shows the question, and Yes is
    // answered ahead of it.
    for (int i = 0; i < 59; ++i)
        startup.LoadTimerTimer();
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    MessageBoxSeam::setNextAnswer(IDYES);
    startup.LoadTimerTimer();
    const QList<MsgRequest> shown = MessageBoxSeam::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("Таймаут выполнения запроса \rЗапрос состава ЗС 200 Неопределено [ID:%1]...\r"
                             "Повторить запрос еще раз?\rНет - приложение будет закрыто.\r"
                             "Отмена - подождем еще.")
                  .arg(firstId));
    EXPECT_EQ(shown[0].caption, "Внимание");
    EXPECT_EQ(shown[0].buttons, MB_YESNOCANCEL);
    EXPECT_TRUE(shown[0].topMost);
    // Yes sends the request again under a new, higher number.
    EXPECT_GT(startup.stationConfigRequest().id(), firstId);

    ASSERT_TRUE(startUp());
    // Station 200 is asked for twice: the held request and the resend.
    EXPECT_EQ(paramsOf(26).count(200), 2);
    EXPECT_EQ(closed, 0);
}

TEST_F(StartupNet, StationListQuestionIsAskedOnceAndYesResends)
{
    // Every station list is answered by hand below: a resend still on its way to the simulator
    // must not be answered behind the test's back.
    demoNet.setWithhold([](const ReceivedRequest &r) { return r.code == 25; });
    serve();
    login();
    // pump ticks the timer until one list request has gone out and its wait has begun to count.
    // Ticks after that are given by hand, one at a time.
    ASSERT_TRUE(pump([&] { return paramsOf(25).size() == 1 && startup.LoadWaitCount.load() > 0; }));
    startup.setDriveTimer(false);
    while (startup.LoadWaitCount.load() < 60)
        startup.LoadTimerTimer();
    const int32_t firstId = startup.stationListRequestId();
    MessageBoxSeam::setNextAnswer(IDYES);
    startup.LoadTimerTimer();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(
        QStringLiteral("Таймаут выполнения запроса \rЗапрос списка ЗС\r [ID:")));
    // The answer Yes only prepares the resend. This tick sends it.
    startup.LoadTimerTimer(); // the list goes out again
    ASSERT_TRUE(pump([&] { return paramsOf(25).size() == 2; }, 3000));
    // Only the new request waits for its answer.
    QList<int32_t> pendingLists;
    {
        std::lock_guard<std::mutex> guard(st.csToWrite);
        for (const Control &c : st.AwaitList)
            if (c.code() == 25)
                pendingLists << c.id();
    }
    // The first request is no longer in AwaitList.
    EXPECT_EQ(pendingLists, QList<int32_t>{startup.stationListRequestId()});
    EXPECT_NE(startup.stationListRequestId(), firstId);

    // After 130 more ticks, the wait count is past the point of a second question, but none is
    // asked.
    for (int i = 0; i < 130; ++i)
        startup.LoadTimerTimer();
    EXPECT_EQ(MessageBoxSeam::shown().size(), 1); // once per run
    EXPECT_GE(startup.LoadWaitCount.load(), 120);

    // A late answer to the first request is dropped: the sequence runs once, on the second.
    sim.send(demoNet.stationTable(firstId));
    // Given the chance, a matched late answer would start asking for the stations.
    EXPECT_FALSE(pump([&] { return !paramsOf(26).isEmpty(); }, 300));
    sim.send(demoNet.stationTable(startup.stationListRequestId()));
    ASSERT_TRUE(startUp());
    const QList<int32_t> configs = paramsOf(26);
    // Each station is asked for once, which shows the sequence ran only once.
    EXPECT_EQ(configs.size(), QSet<int32_t>(configs.begin(), configs.end()).size()) << "stations asked twice";
}

TEST_F(StartupNet, DisconnectStopsTheLoader)
{
    // Every file request is held, so the loader stays waiting on its first file.
    demoNet.setWithhold([](const ReceivedRequest &r) { return r.code == 30; });
    serve();
    login();
    ASSERT_TRUE(pump([&] { return !fileRequests().isEmpty(); }));
    ASSERT_TRUE(startup.PropLoadThread());
    EXPECT_FALSE(startup.PropLoadThread()->finished());

    wire.stop();
    // Stopping the wire must let the loader finish, even with its answer still outstanding.
    ASSERT_TRUE(pump([&] { return startup.PropLoadThread()->finished(); }, 3000));
    startup.connectionLost();
    EXPECT_EQ(startup.PropLoadThread(), nullptr);
    EXPECT_FALSE(startup.timerOn());
    // After connectionLost, the loader is cleared, the timer is off, and the start-up is back at
    // the station list.
    EXPECT_EQ(startup.phase(), Startup::Phase::StationList);
    EXPECT_FALSE(st.flLoaded.load());
}

TEST_F(StartupNet, LoaderTimesOutAfterFortySecondsOfClock)
{
    std::atomic<int> held{0};
    // Only the first file request is held. The resend is answered.
    demoNet.setWithhold([&](const ReceivedRequest &r) { return r.code == 30 && held++ == 0; });
    serve();
    login();
    ASSERT_TRUE(pump([&] { return fileRequests().size() == 1; }));
    // Gives the loader time to poll, so the check below shows that real time alone asks nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    MessageBoxSeam::setNextAnswer(IDYES);
    // The manual clock jumps 41 seconds, past the loader's 40-second limit.
    clock.clock().advanceSeconds(41);
    ASSERT_TRUE(startUp());
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(
        QStringLiteral("Таймаут выполнения запроса  файла описания T001.equipment")));
    // After Yes, T001 is requested twice.
    EXPECT_EQ(fileRequests().count("T001.equipment"), 2);
}

// GET_FILE answers fed straight to the dispatcher.
class FileAnswers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(work.path()).mkpath("Equipment"));
        // The type loader records each file result. The diagram loader records
        // "station:received:result".
        files.requesters.typeLoader = [this](int32_t s) { told << s; };
        files.requesters.diagramLoader = [this](int32_t station, bool received, int32_t result) {
            diagram << QString("%1:%2:%3").arg(station).arg(received).arg(result);
        };
        files.install();
    }

    // A pending GET_FILE and its answer, dispatched in one tick.
    void answer(const QString &name, const QByteArray &file, int32_t kind = 1, bool empty = false, int32_t datum = 0)
    {
        // The request carries the name at offset 12 (80 bytes), the kind at 92 and the datum at
        // 96. The answer names the file "server/" plus that name, followed by a NUL and the packed
        // bytes. With empty set, the answer has a header only. Because the request is put in
        // AwaitList before the answer is queued, one dispatch matches the two.
        Control request = Control::make(30, ++id, 0);
        request.setText(12, 80, name);
        request.setI32At(92, kind);
        request.setI32At(96, datum);
        QByteArray packed;
        ASSERT_TRUE(lzwPack(file, packed));
        const QByteArray msg =
            empty ? Simulator::message(30, id, 0)
                  : Simulator::message(30, id, 0, QByteArray("server/").append(name.toLatin1()) + '\0' + packed);
        {
            std::lock_guard<std::mutex> g(st.csToWrite);
            st.AwaitList.push_back(request);
        }
        {
            std::lock_guard<std::mutex> g(st.csToRead);
            st.ToReadQueue.push_back(FROM_NET::fromBytes(msg));
        }
        dispatcher.ReadTimerTimer();
    }
    QString path(const QString &name) const { return QDir(work.path()).filePath("Equipment/" + name); }

    QTemporaryDir work;
    TransportState st;
    Log log{st, work.path()};
    TmiPacketList packets{log, st};
    ReplyDispatcher dispatcher{st, log, packets};
    FileReplies files{dispatcher, nullptr, work.path()};
    int32_t id = 0;
    QList<int32_t> told;
    QStringList diagram;
};

TEST_F(FileAnswers, PathsInTheRequestedNameAreRefused)
{
    const QString outside = QDir(work.path()).filePath("x");
    for (const QString &name : {QStringLiteral("../x"), QStringLiteral("a/b"), outside, QStringLiteral("..\\x"),
                                QStringLiteral(".."), QString()}) {
        told.clear();
        answer(name, "data");
        EXPECT_EQ(told, QList<int32_t>{-1}) << qPrintable(name);
    }
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(path("a/b")));
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(path("")).entryList(QDir::Files).isEmpty());
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        // Refused answers are still taken off the pending list.
        EXPECT_TRUE(st.AwaitList.empty());
    }
}

TEST_F(FileAnswers, TextRuleFollowsTheExtension)
{
    struct Case
    {
        QString name;
        QByteArray stored;
    };
    const Case cases[] = {
        {"T005.equipment", "A\r\nB"}, {"sttn_001.ini", "A\r\nB"}, {"script.CONF", "A\r\nB"},
        {"map.png", "A\nB"},          {"notes.ini.bak", "A\nB"},  {"equipment.bin", "A\nB"},
    };
    for (const Case &c : cases) {
        answer(c.name, "A\nB", 6, false, 3);
        EXPECT_EQ(readFile(path(c.name)), c.stored) << qPrintable(c.name);
    }
    EXPECT_EQ(diagram.size(), 6);
    // Kind 6 goes to the diagram loader with the request's datum: datum 3, received, result 0
    // gives "3:1:0".
    EXPECT_EQ(diagram.front(), "3:1:0");
}

TEST_F(FileAnswers, AnswerWithoutBytesLeavesTheFileAsItIs)
{
    // A header-only answer, and packed data whose length word says 0, both tell the requester
    // that its file arrived and change nothing on disk.
    struct Case
    {
        const char *what;
        bool headerOnly;
        int32_t kind;
        QString told;
    };
    const Case cases[] = {{"header only, type loader", true, 1, "1"},
                          {"header only, diagram loader", true, 6, "4:1:0"},
                          {"zero length word, type loader", false, 1, "1"},
                          {"zero length word, diagram loader", false, 6, "4:1:0"}};
    for (const Case &c : cases) {
        told.clear();
        diagram.clear();
        writeFile(path("T007.equipment"), "old contents");
        writeFile(path("sttn_004.ini"), "old contents");
        // Kind 1 reports to the type loader and kind 6 to the diagram loader, so each case expects
        // the matching record.
        const QString name = c.kind == 1 ? "T007.equipment" : "sttn_004.ini";
        if (c.headerOnly) {
            answer(name, {}, c.kind, true, 4);
        } else {
            Control request = Control::make(30, ++id, 0);
            request.setText(12, 80, name);
            request.setI32At(92, c.kind);
            request.setI32At(96, 4);
            {
                std::lock_guard<std::mutex> g(st.csToWrite);
                st.AwaitList.push_back(request);
            }
            {
                std::lock_guard<std::mutex> g(st.csToRead);
                st.ToReadQueue.push_back(
                    FROM_NET::fromBytes(Simulator::message(30, id, 0, name.toLatin1() + '\0' + QByteArray(4, '\0'))));
            }
            dispatcher.ReadTimerTimer();
        }
        EXPECT_EQ(readFile(path(name)), QByteArray("old contents")) << c.what;
        EXPECT_EQ(c.kind == 1 ? QString::number(told.value(0)) : diagram.value(0), c.told) << c.what;
    }
    // A header-only answer for a file that does not exist does not create it.
    answer("T009.equipment", {}, 1, true);
    EXPECT_FALSE(QFile::exists(path("T009.equipment")));
}

TEST_F(FileAnswers, UnwritableFileIsAFailureAndLeavesNoHalfFile)
{
    // A folder in the way: the file cannot be replaced.
    ASSERT_TRUE(QDir(path("")).mkdir("busy.ini"));
    answer("busy.ini", "text\n", 1);
    answer("busy.ini", "text\n", 6, false, 9);
    EXPECT_EQ(told, QList<int32_t>{-1});
    // The diagram loader gets received 0 and the kFileNotStored result, with the request's datum
    // 9.
    EXPECT_EQ(diagram, QStringList{QString("9:0:%1").arg(kFileNotStored)});
    EXPECT_TRUE(QFileInfo(path("busy.ini")).isDir());
    // Counting hidden files too shows that no partly written file is left behind.
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(FileAnswers, OversizedOrCutFilesAreRefusedAndTheOldFileStays)
{
    QFile typeFile(QStringLiteral(DUVE_TEST_DATA "/model/T005.equipment"));
    ASSERT_TRUE(typeFile.open(QIODevice::ReadOnly));
    QByteArray typePacked;
    ASSERT_TRUE(lzwPack(typeFile.readAll(), typePacked));
    QByteArray atLimit, overLimit, huge;
    ASSERT_TRUE(lzwPack(QByteArray(1000, 'a'), atLimit));
    ASSERT_TRUE(lzwPack(QByteArray(1001, 'a'), overLimit));
    // A 30 KB answer announcing 64 MiB.
    ASSERT_TRUE(lzwPack(QByteArray(64 * 1024 * 1024, '\n'), huge));
    // The packed size stays under 30 KB, while the unpacked size is 64 MiB.
    ASSERT_LT(huge.size(), 30 * 1024);

    const struct
    {
        const char *name;
        QByteArray packed;
        int64_t limit; // the settings' limit; a small one keeps the packing quick
        bool stored;
        const char *logged;
    } cases[] = {
        {"at the limit", atLimit, 1000, true, "сохранен"},
        {"one byte over", overLimit, 1000, false, "больше допустимого"},
        {"64 MiB announced", huge, 16 * 1024 * 1024, false, "больше допустимого"},
        {"type file less its last 40 bytes", typePacked.chopped(40), 16 * 1024 * 1024, false, "error unpack"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own size limit. A file of exactly the limit is stored, and one byte
        // more is refused.
        files.maxFileSize = [limit = c.limit] { return limit; };
        writeFile(path("T005.equipment"), "old contents");
        told.clear();
        log.clearList();
        Control request = Control::make(30, ++id, 0);
        request.setText(12, 80, QStringLiteral("T005.equipment"));
        request.setI32At(92, 1);
        {
            std::lock_guard<std::mutex> g(st.csToWrite);
            st.AwaitList.push_back(request);
        }
        {
            std::lock_guard<std::mutex> g(st.csToRead);
            st.ToReadQueue.push_back(
                FROM_NET::fromBytes(Simulator::message(30, id, 0, QByteArray("T005.equipment") + '\0' + c.packed)));
        }
        dispatcher.ReadTimerTimer();
        if (c.stored) {
            EXPECT_EQ(readFile(path("T005.equipment")).size(), 1000);
            EXPECT_EQ(told, QList<int32_t>{1});
        } else {
            // Every refused file leaves the old contents in place and reports -1.
            EXPECT_EQ(readFile(path("T005.equipment")), QByteArray("old contents"));
            EXPECT_EQ(told, QList<int32_t>{-1});
        }
        bool found = false;
        LOG_DATA line;
        while (log.takeListLine(line))
            found = found || line.text.contains(QString::fromUtf8(c.logged));
        EXPECT_TRUE(found);
    }
}

TEST_F(FileAnswers, UploadItemCarriesRecordAndPackedFile)
{
    Control request = Control::make(33, 41, 7);
    request.setText(12, 80, "sttn_005.ini");
    request.setI32At(92, 6);
    request.setI32At(96, 5);
    const QByteArray file("[Main]\nCount=1\n");
    // The upload puts one item in ToWriteBulkQueue and one pending copy in AwaitList.
    ASSERT_TRUE(QueueFileUpload(st, request, file));
    QByteArray packed;
    ASSERT_TRUE(lzwPack(file, packed));
    std::lock_guard<std::mutex> g(st.csToWriteBulk);
    ASSERT_EQ(st.ToWriteBulkQueue.size(), 1u);
    const QByteArray item = st.ToWriteBulkQueue.front().toByteArray();
    // The item is an 8-byte start, a 104-byte record, the packed file and 8 zero bytes. For
    // example, 20 packed bytes give an item of 8 + 104 + 20 + 8 = 140.
    ASSERT_EQ(item.size(), packed.size() + 108 + 12);
    // The packed length stands at record offset 100, in the item and in the pending copy.
    Control withLength = request;
    withLength.setI32At(100, int32_t(packed.size()));
    EXPECT_EQ(item.mid(8, 104), QByteArray(reinterpret_cast<const char *>(withLength.bytes.data()), 104));
    EXPECT_EQ(item.mid(112, packed.size()), packed);
    EXPECT_EQ(item.right(8), QByteArray(8, '\0'));
    std::lock_guard<std::mutex> a(st.csToWrite);
    ASSERT_EQ(st.AwaitList.size(), 1u);
    EXPECT_EQ(st.AwaitList.front().i32At(100), int32_t(packed.size()));
}

} // namespace
