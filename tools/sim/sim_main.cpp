// duve-sim: the server simulator with a project folder, for the demo and manual tests.

#include "sim/sim_alarms.h"
#include "sim/sim_names.h"
#include "sim/sim_network.h"
#include "sim/sim_opermsg.h"
#include "sim/sim_poll.h"
#include "sim/sim_session.h"
#include "sim/sim_tmi.h"
#include "sim/sim_tree.h"
#include "sim/simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <pthread.h>

// Parses the options, builds the simulator and its scripts, starts listening, then turns signals
// into actions until SIGINT or SIGTERM ends the run. The exit code is 2 for a bad port, 1 when
// listening fails and 0 after an orderly stop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("duve-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Server simulator of the DUvE workstation"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (default 3002)."),
                                  QStringLiteral("port"), QStringLiteral("3002"));
    QCommandLineOption projectOption(QStringLiteral("project"), QStringLiteral("Project folder (default demo)."),
                                     QStringLiteral("folder"), QStringLiteral("demo"));
    QCommandLineOption alarmPeriodOption(QStringLiteral("alarm-period"),
                                         QStringLiteral("Seconds between the server's own alarm changes (default 30, "
                                                        "0 none)."),
                                         QStringLiteral("seconds"), QStringLiteral("30"));
    QCommandLineOption tableSizeOption(QStringLiteral("alarm-table-size"),
                                       QStringLiteral("Answer the alarm table with this many generated alarms "
                                                      "(at most 10416)."),
                                       QStringLiteral("count"), QStringLiteral("0"));
    QCommandLineOption burstOption(QStringLiteral("alarm-burst"),
                                   QStringLiteral("On SIGHUP send this many added and then removed alarm events at "
                                                  "this rate per second (default 1000:200)."),
                                   QStringLiteral("count:rate"), QStringLiteral("1000:200"));
    QCommandLineOption pushOption(QStringLiteral("tmi-push"),
                                  QStringLiteral("Send unrequested telemetry every so many seconds (default 0: "
                                                 "never)."),
                                  QStringLiteral("seconds"), QStringLiteral("0"));
    QCommandLineOption faultsOption(QStringLiteral("tmi-faults"),
                                    QStringLiteral("With --tmi-push: a late, a cut-short and a failed frame every "
                                                   "fifth time; some failures make the workstation register again."));
    QCommandLineOption messageOption(QStringLiteral("operator-messages"),
                                     QStringLiteral("Send an operator message every so many seconds (default 0: "
                                                    "never)."),
                                     QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.addOption(projectOption);
    parser.addOption(alarmPeriodOption);
    parser.addOption(tableSizeOption);
    parser.addOption(burstOption);
    parser.addOption(pushOption);
    parser.addOption(faultsOption);
    parser.addOption(messageOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // toUInt fails on text that is not a plain unsigned number, and values above 65535 are refused
    // too, so the cast to quint16 before start cannot truncate; "70000" parses but exits with 2.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "duve-sim: bad port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    // Made absolute once here, so the relative default "demo" resolves against the working
    // directory at start and every later read uses that same path.
    const QString project = QDir(parser.value(projectOption)).absolutePath();

    // Signals are taken by sigwait below; the simulator's threads inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // SIGUSR1 drops the workstation's connection, SIGUSR2 refuses its next keepalive as an invalid session,
    // SIGHUP sends a burst of alarm events.
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
    sigaddset(&stopSignals, SIGHUP);
    // The mask is blocked before the Simulator or any script starts a thread, because a thread
    // started earlier would keep these signals deliverable, and their default action would end the
    // process instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    duve::sim::Simulator sim(project);
    // The user handlers, among them the rights (13) from the project's grants, are installed
    // before network.install, which then leaves 13 in place instead of answering an empty table.
    duve::sim::installNameHandlers(sim);
    duve::sim::installPollHandlers(sim);
    duve::sim::installTreeHandlers(sim);
    duve::sim::SessionScript session(sim);
    session.install();
    // Each trace line is flushed at once, since stdout is fully buffered when it is a pipe or a
    // file.
    sim.setTrace([](const QString &line) {
        std::printf("duve-sim: %s\n", qPrintable(line));
        std::fflush(stdout);
    });
    QString error;
    duve::sim::DemoNetwork network;
    duve::sim::TelemetryScript telemetry(sim);
    // Telemetry, its mode lookup and the control callback are wired only when network.txt loads;
    // otherwise the simulator still runs with the other handlers.
    if (network.load(project, &error)) {
        network.install(sim);
        telemetry.load(network.typesWithObjects());
        // The lambdas capture session and telemetry by reference; both live until main returns,
        // and the pushes are stopped before that.
        telemetry.modeOf = [&session](int32_t station, int32_t type, int32_t number) {
            return session.modeOf(station, type, number);
        };
        telemetry.install();
        // What the operator sets arrives in the device's next frames.
        session.onGrantedControl = [&telemetry](int32_t station, int32_t type, int32_t number, int32_t controlId,
                                                const QByteArray &value) {
            telemetry.applyControl(station, type, number, controlId, value);
        };
    } else {
        std::fprintf(stderr, "duve-sim: no network: %s\n", qPrintable(error));
    }
    std::vector<duve::sim::DemoAlarm> demoAlarms;
    // A missing or bad alarms.txt is only reported; the AlarmScript is still built with whatever
    // demoAlarms holds.
    if (!duve::sim::loadDemoAlarms(project, demoAlarms, &error))
        std::fprintf(stderr, "duve-sim: no alarms: %s\n", qPrintable(error));
    duve::sim::AlarmScript alarms(sim, demoAlarms);
    alarms.install();
    // Events 0 and 1 of every object and station; the same list feeds the generated table and
    // every SIGHUP burst.
    const std::vector<duve::AlarmKey> targets = duve::sim::burstTargets(network, 2);
    // Text that is not a number gives 0 from toInt, which keeps the demo's own table.
    alarms.setTableSize(parser.value(tableSizeOption).toInt(), targets);
    // Likewise a period of 0 or unreadable text means the server never changes alarms on its own.
    alarms.startLife(parser.value(alarmPeriodOption).toInt());
    const QStringList burst = parser.value(burstOption).split(u':');
    // A missing part gives an empty string and toInt 0, so "500" sends 500 added and 500 removed
    // events at once.
    const int burstCount = burst.value(0).toInt();
    const int burstRate = burst.value(1).toInt();
    // Listening begins only after every handler is installed, so no request meets an unset code.
    if (!sim.start(static_cast<quint16>(port), &error)) {
        std::fprintf(stderr, "duve-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("duve-sim: listening on 127.0.0.1:%u, project %s, %lld users\n", unsigned(sim.port()),
                qPrintable(project), static_cast<long long>(sim.users().size()));
    std::fflush(stdout);

    // Every network object, as station, type and number, is offered to the telemetry push, which
    // runs only if --tmi-push is above 0.
    QList<std::array<int32_t, 3>> pushed;
    for (const duve::sim::NetworkObject &o : network.objects())
        pushed.append({o.station, o.type, o.number});
    telemetry.startPush(parser.value(pushOption).toInt(), pushed, parser.isSet(faultsOption));
    duve::sim::OperatorMessageScript operatorMessages(sim);
    operatorMessages.start(parser.value(messageOption).toInt());

    int signal = 0;
    for (;;) {
        // sigwait blocks until one of the blocked signals is pending. SIGUSR1, SIGUSR2 and SIGHUP
        // act and loop, and anything else, SIGINT or SIGTERM, leaves the loop.
        sigwait(&stopSignals, &signal);
        if (signal == SIGUSR1)
            std::printf("duve-sim: drop connection: %s\n", session.dropConnection() ? "done" : "none open");
        else if (signal == SIGUSR2)
            session.invalidateNextKeepalive();
        else if (signal == SIGHUP)
            std::printf("duve-sim: alarm burst: %d messages sent\n", alarms.sendBurst(burstCount, burstRate, targets));
        else
            break;
        std::fflush(stdout);
    }
    // The scripts stop first, so their periodic sends end before the simulator they send through
    // is stopped.
    alarms.stopLife();
    telemetry.stopPush();
    operatorMessages.stop();
    sim.stop();
    std::printf("duve-sim: stopped\n");
    return 0;
}
