// A burst of 10,000 answers through the real dispatcher, driven by a 20 ms timer as the main
// window's ReadTimer drives it: the time until the queue is drained, and the longest stall of the
// event loop (the longest tick, and the longest gap seen by a 1 ms heartbeat timer).
//
// Each answer matches one of 10,000 pending requests and is listed among the received packets,
// as the name answers of a large network are.

#include "main/dispatch.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace duve;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kAnswers = 10000;
    constexpr int kCode = 37; // GET_NAME

    QTemporaryDir dir;
    TransportState state;
    Log log(state, dir.path());
    TmiPacketList packets(log, state);
    packets.viewExists = true;
    state.flLoaded = true;
    ReplyDispatcher dispatcher(state, log, packets);
    int handled = 0;
    dispatcher.setRoute(kCode, {[&](Reply &r) {
                                    // A name answer: read the object's keys and its name.
                                    const QString name = r.text(24, 50);
                                    if (r.i32(12) >= 0 && !name.isEmpty())
                                        ++handled;
                                },
                                24, true, QStringLiteral("GET_NAME")});

    for (int i = 1; i <= kAnswers; ++i)
        state.AwaitList.push_back(Control::make(kCode, i, 1));
    for (int i = 1; i <= kAnswers; ++i) {
        constexpr int size = 80;
        auto buffer = std::make_unique<uint8_t[]>(size);
        std::memset(buffer.get(), 0, size);
        putI32(buffer.get(), kCode);
        putI32(buffer.get() + 4, i);
        putI32(buffer.get() + 12, i % 500);
        std::memcpy(buffer.get() + 24, "Station object", 14);
        state.ToReadQueue.emplace_back(size, std::move(buffer));
    }

    QElapsedTimer wall, sinceBeat;
    qint64 longestTick = 0, longestGap = 0;
    int ticks = 0;
    QTimer readTimer, heartbeat;
    readTimer.setInterval(20);
    heartbeat.setInterval(1);
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&readTimer, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        dispatcher.ReadTimerTimer();
        longestTick = std::max(longestTick, t.nsecsElapsed());
        ++ticks;
        std::lock_guard<std::mutex> lock(state.csToRead);
        if (state.ToReadQueue.empty())
            app.quit();
    });
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceBeat.nsecsElapsed());
        sinceBeat.restart();
    });
    wall.start();
    sinceBeat.start();
    readTimer.start();
    heartbeat.start();
    app.exec();
    const double drain = double(wall.nsecsElapsed()) / 1e9;

    std::printf("bench_burst: %d answers drained in %.2f s over %d ticks of 20 ms (%d handled, %zu pending left)\n",
                kAnswers, drain, ticks, handled, state.AwaitList.size());
    std::printf("bench_burst: longest tick %.1f ms, longest event-loop gap %.1f ms (budget %d ms per tick)\n",
                double(longestTick) / 1e6, double(longestGap) / 1e6, dispatcher.readBudgetMs);
    return handled == kAnswers && state.AwaitList.empty() ? 0 : 1;
}
