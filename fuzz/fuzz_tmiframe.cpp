// Telemetry reception on arbitrary messages: a type with flat values of every letter and a table
// frame, one object of it, and the input as the received message after a fixed header prefix.
// Input: byte 0 picks the frame number (0, 1 or 2) and the result code (0 or -122); the rest is
// the message from offset 12 on (station, type and number are forced to the object's when byte 0
// bit 2 is set, so that most inputs reach the decoder).

#include "../tests/support/memchart.h"
#include "../tests/support/tmimodel.h"
#include "main/main_frm.h"
#include "telemetry/tmidata.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QDir>
#include <cstring>
#include <vector>

using namespace duve;
using namespace duve::test;

namespace {

struct World
{
    TransportState state;
    Log log{state, QDir::tempPath()};
    TmiPacketList packets{log, state};
    NetworkModel model;
    ShellState shell;
    TmiReceiver rx{state, log, packets, model, shell, nullptr};
    MemoryChart live{{QStringLiteral("c"), QStringLiteral("i (дБ)"), QStringLiteral("d")}};
    MemoryChart link{{QStringLiteral("i (дБ)")}, ChartLoading};
    MemoryLabel label{QStringLiteral(" i (дБ) ")};
    bool gmt = false;
    EquipObjectPtr object;

    World()
    {
        state.flLoaded = true;
        ObjectTypePtr type = addTmiType(model, 7,
                                        {{"c", 'C', 0},
                                         {"j", 'J', 1},
                                         {"i", 'I', 3, 2},
                                         {"k", 'K', 7},
                                         {"f", 'F', 11},
                                         {"d", 'D', 15},
                                         {"hex", 'S', 23, 0, 3, 4},
                                         {"txt", 'S', 26, 0, 8},
                                         {"none", 'S', 34, 0, 0},
                                         {"far", 'D', 1000000}},
                                        {{"n", 'I', 0}, {"s", 'S', 4, 0, 5}, {"over", 'D', 6}}, 10);
        object = addTmiObject(model, *type, 1, 1);
        rx.GmtTime = &gmt;
        rx.hooks.liveChart = [this](const EquipObject &) -> TmiChart * { return &live; };
        rx.hooks.channelChart = [this](const EquipObject &) { return ChannelChart{&link, &label}; };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static World *world = new World;
    if (size < 1 || size > 1 << 16)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> message(12 + (size - 1));
    putU16(message.data(), 100);
    putU16(message.data() + 2, uint16_t(mode % 3));
    putI32(message.data() + 8, (mode & 8) ? -122 : 0);
    std::memcpy(message.data() + 12, data + 1, size - 1);
    if ((mode & 4) && message.size() >= 24) {
        putI32(message.data() + 12, 1);
        putI32(message.data() + 16, 7);
        putI32(message.data() + 20, 1);
    }
    world->rx.ReceiveTmiData(message.data(), int32_t(message.size()));
    // Keep the charts and the queue small across runs.
    if (world->rx.feed.AddValueListPT.size() > 1000)
        world->rx.feed.AddValueListPT.clear();
    for (auto &s : world->live.series)
        if (s.points.size() > 1000)
            s.points.clear();
    LOG_DATA d;
    while (world->log.takeListLine(d)) {
    }
    return 0;
}
