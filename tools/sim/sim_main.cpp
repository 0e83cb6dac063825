// duve-sim: the server simulator with a project folder, for the demo and manual tests.

#include "sim/sim_names.h"
#include "sim/sim_network.h"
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
    QCommandLineOption pushOption(QStringLiteral("tmi-push"),
                                  QStringLiteral("Send unrequested telemetry every so many seconds, with a late, a "
                                                 "cut-short and a failed frame every fifth time (default 0: never)."),
                                  QStringLiteral("seconds"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.addOption(projectOption);
    parser.addOption(pushOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "duve-sim: bad port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    const QString project = QDir(parser.value(projectOption)).absolutePath();

    // Signals are taken by sigwait below; the simulator's threads inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // SIGUSR1 drops the workstation's connection, SIGUSR2 refuses its next keepalive as an invalid session.
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    duve::sim::Simulator sim(project);
    duve::sim::installNameHandlers(sim);
    duve::sim::installPollHandlers(sim);
    duve::sim::installTreeHandlers(sim);
    duve::sim::SessionScript session(sim);
    session.install();
    sim.setTrace([](const QString &line) {
        std::printf("duve-sim: %s\n", qPrintable(line));
        std::fflush(stdout);
    });
    QString error;
    duve::sim::DemoNetwork network;
    duve::sim::TelemetryScript telemetry(sim);
    if (network.load(project, &error)) {
        network.install(sim);
        telemetry.load(network.typesWithObjects());
        telemetry.install();
    } else {
        std::fprintf(stderr, "duve-sim: no network: %s\n", qPrintable(error));
    }
    if (!sim.start(static_cast<quint16>(port), &error)) {
        std::fprintf(stderr, "duve-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("duve-sim: listening on 127.0.0.1:%u, project %s, %lld users\n", unsigned(sim.port()),
                qPrintable(project), static_cast<long long>(sim.users().size()));
    std::fflush(stdout);

    QList<std::array<int32_t, 3>> pushed;
    for (const duve::sim::NetworkObject &o : network.objects())
        pushed.append({o.station, o.type, o.number});
    telemetry.startPush(parser.value(pushOption).toInt(), pushed);

    int signal = 0;
    for (;;) {
        sigwait(&stopSignals, &signal);
        if (signal == SIGUSR1)
            std::printf("duve-sim: drop connection: %s\n", session.dropConnection() ? "done" : "none open");
        else if (signal == SIGUSR2)
            session.invalidateNextKeepalive();
        else
            break;
        std::fflush(stdout);
    }
    telemetry.stopPush();
    sim.stop();
    std::printf("duve-sim: stopped\n");
    return 0;
}
