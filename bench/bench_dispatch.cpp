// Cost of one dispatcher tick: a typical matched control answer, and a tick that finds the queue
// empty (the common case, 50 times a second).

#include "main/dispatch.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace duve;

namespace {

struct Fixture
{
    TransportState state;
    Log log{state, QDir::tempPath()};
    TmiPacketList packets{log, state};
    ReplyDispatcher dispatcher{state, log, packets};

    Fixture()
    {
        packets.viewExists = true;
        state.flLoaded = true;
        dispatcher.setRoute(7, {[](Reply &r) { benchmark::DoNotOptimize(r.i32(8)); }, 24, true, "CONTROL_EQ"});
        // A few older requests still pending ahead of the one answered.
        for (int i = 0; i < 8; ++i)
            state.AwaitList.push_back(Control::make(4, 1000 + i, 1));
    }
};

void BM_TickTypicalReply(benchmark::State &s)
{
    Fixture f;
    int id = 0;
    for (auto _ : s) {
        ++id;
        Control request = Control::make(7, id, 1);
        auto buffer = std::make_unique<uint8_t[]>(24);
        std::memset(buffer.get(), 0, 24);
        putI32(buffer.get(), 7);
        putI32(buffer.get() + 4, id);
        {
            std::lock_guard<std::mutex> lock(f.state.csToWrite);
            f.state.AwaitList.push_back(request);
        }
        {
            std::lock_guard<std::mutex> lock(f.state.csToRead);
            f.state.ToReadQueue.emplace_back(24, std::move(buffer));
        }
        f.dispatcher.ReadTimerTimer();
    }
    s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_TickTypicalReply);

void BM_TickEmptyQueue(benchmark::State &s)
{
    Fixture f;
    for (auto _ : s)
        f.dispatcher.ReadTimerTimer();
}
BENCHMARK(BM_TickEmptyQueue);

} // namespace
