// Start-up cost of a large network: 500 stations with 40 devices each over 30 equipment types,
// served by the in-process simulator. The one-second start-up step and the loader's one-second
// poll are run as fast as the answers come, so the figures are the workstation's own work (the
// simulator shares the process and is counted in the CPU time).
//
// Prints CPU time (user + system) and peak resident memory; exits 1 when the start-up fails.

#include "main/dispatch.h"
#include "main/filereplies.h"
#include "main/netreplies.h"
#include "main/startup.h"
#include "model/typefile.h"
#include "platform/cp1251.h"
#include "sim/sim_network.h"
#include "sim/sim_wire.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

using namespace duve;
using namespace duve::sim;

namespace {

constexpr int kStations = 500;
constexpr int kDevices = 40;
constexpr int kTypes = 30;

QByteArray typeFileText(int type)
{
    QString text = QStringLiteral("[Alarm]\nAlarm_Max=3\nAlarm_0=Нет связи\nAlarm_1=Авария 1\nAlarm_2=Авария 2\n"
                                  "Alarm_3=Авария 3\n\n[BASE]\nName=Устройство %1\nStruct=0.4.4.0.0.0\n")
                       .arg(type);
    for (int i = 1; i <= 8; ++i)
        text += QStringLiteral("Param_%1=P%1\n").arg(i);
    text += QStringLiteral("TM_KADR_NUM=1\n\n[Client_View]\n");
    for (int i = 1; i <= 8; ++i)
        text += QStringLiteral("P%1=%1\n").arg(i);
    text += QStringLiteral("\n[MEASUREMENT]\nP1=дБ\n\n[TM_KADR_1]\nStruct=0.4.4.0.0.0\nBase=BASE\n");
    for (int i = 1; i <= 8; ++i)
        text += QStringLiteral("Param_%1=%1\nTitle_%1=Параметр %1\n").arg(i);
    return toCp1251(text);
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work, project;
    QDir(work.path()).mkpath(QStringLiteral("Equipment"));
    QFile users(QDir(project.path()).filePath(QStringLiteral("users.txt")));
    if (!users.open(QIODevice::WriteOnly))
        return 1;
    users.write("bench bench-pass 0\n");
    users.close();

    DemoNetwork network;
    for (int s = 1; s <= kStations; ++s) {
        network.addStation(s);
        for (int d = 0; d < kDevices; ++d)
            network.addObject(NetworkObject{s, d % kTypes + 1, d / kTypes + 1, 0, 0});
    }
    for (int t = 1; t <= kTypes; ++t)
        network.setTypeFile(typeFileName(t), typeFileText(t));
    Simulator sim(project.path());
    network.install(sim);
    if (!sim.start())
        return 1;

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    {
        TransportState st;
        Log log(st, work.path());
        TmiPacketList packets(log, st);
        ReplyDispatcher dispatcher(st, log, packets);
        NetworkModel model;
        model.equipmentDir = QDir(work.path()).filePath(QStringLiteral("Equipment"));
        std::atomic<int32_t> LoadState{0};
        Startup startup(st, log, model, LoadState);
        startup.setDriveTimer(false);
        startup.setLoaderPollMs(1);
        NetworkReplies replies(dispatcher, model, startup);
        replies.install();
        FileReplies files(dispatcher, nullptr, work.path());
        files.requesters.typeLoader = [&](int32_t s) { startup.setLoaderAnswer(s); };
        files.install();
        dispatcher.setRoute(2, ReplyDispatcher::Route{[&](Reply &r) {
                                                          r.eraseMatch();
                                                          st.SessionID = r.i32(12);
                                                          st.flRegistered = true;
                                                          startup.registrationAccepted();
                                                      },
                                                      20, false, QStringLiteral("USER_REGISTER")});
        ClientWire wire(st, log);
        if (!wire.open(sim.port()))
            return 1;
        {
            const Control reg = makeRegistration(QStringLiteral("bench"), QStringLiteral("bench-pass"), 0);
            std::lock_guard<std::mutex> guard(st.csToWrite);
            st.ToWriteQueue.push_back(reg);
            st.AwaitList.push_back(reg);
        }
        while (!st.flLoaded.load()) {
            if (wall.elapsed() > 120000) {
                std::fprintf(stderr, "bench_startup: start-up did not finish\n");
                return 1;
            }
            QCoreApplication::processEvents();
            bool busy = false;
            for (;;) {
                {
                    std::lock_guard<std::mutex> guard(st.csToRead);
                    if (st.ToReadQueue.empty())
                        break;
                }
                dispatcher.ReadTimerTimer();
                busy = true;
            }
            if (startup.timerOn())
                startup.LoadTimerTimer();
            if (!busy)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        int objects = 0;
        for (const ObjectTypePtr &t : model.ObjectTypeList)
            if (t->TypeNum > 0 && t->TypeNum < TYPE_NETWORK && t->Objects)
                objects += int(t->Objects->size());
        wire.stop();
        std::printf("bench_startup: %d stations, %d devices, %d types loaded\n", kStations, objects, kTypes);
    }
    const double cpu = cpuSeconds() - cpuBefore;
    sim.stop();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("bench_startup: wall %.2f s, CPU %.2f s, peak memory %.1f MB\n", wall.elapsed() / 1000.0, cpu,
                double(u.ru_maxrss) / 1024.0);
    return 0;
}
