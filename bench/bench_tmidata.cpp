// Telemetry reception of one frame of 200 values (integers with decimals, floats and doubles), all
// of them charted on the object's live chart and its satellite-link chart: the work one dispatcher
// tick does for a frame. The goal is well under the 20 ms tick: 50 us a frame.

#include "../tests/support/memchart.h"
#include "../tests/support/tmimodel.h"
#include "main/main_frm.h"
#include "telemetry/tmidata.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QDateTime>
#include <QDir>
#include <benchmark/benchmark.h>

using namespace duve;
using namespace duve::test;

namespace {

constexpr int kValues = 200;

void BM_ReceiveTmiFrame200(benchmark::State &st)
{
    TransportState state;
    state.flLoaded = true;
    Log log(state, QDir::tempPath());
    TmiPacketList packets(log, state);
    NetworkModel model;
    ShellState shell;
    TmiReceiver rx(state, log, packets, model, shell, nullptr);
    bool gmt = true;
    rx.GmtTime = &gmt;

    std::vector<TmiParamSpec> specs;
    QStringList titles;
    Bytes body(kValues * 8);
    int offset = 0;
    for (int n = 0; n < kValues; ++n) {
        const char letter = "IFD"[n % 3];
        TmiParamSpec s{QStringLiteral("P%1").arg(n, 3, 10, QLatin1Char('0')), letter, offset};
        s.decimals = letter == 'I' ? 2 : 0;
        s.unit = QStringLiteral("дБ");
        specs.push_back(s);
        titles << s.key + QStringLiteral(" (дБ)");
        if (letter == 'I')
            body.i32(offset, 1000 + n);
        else if (letter == 'F')
            body.f32(offset, 1.5f * float(n));
        else
            body.f64(offset, 2.25 * n);
        offset += letter == 'D' ? 8 : 4;
    }
    ObjectTypePtr type = addTmiType(model, 9, specs);
    addTmiObject(model, *type, 1, 1);
    MemoryChart live(titles), link(titles);
    MemoryLabel label(QStringLiteral(" P000 (дБ) "));
    rx.hooks.liveChart = [&](const EquipObject &) -> TmiChart * { return &live; };
    rx.hooks.channelChart = [&](const EquipObject &) { return ChannelChart{&link, &label}; };
    rx.hooks.showMsgName = [](const QString &) {};
    rx.hooks.showDataLabel = [](const QString &, const QString &) {};

    const int32_t start = int32_t(QDateTime(QDate(2026, 3, 10), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
    shell.CurrentDate = QDate(2026, 3, 10);
    QByteArray frame = tmiFrame(1, 0, 0, 1, 9, 1, start, body.data().left(offset));
    auto *data = reinterpret_cast<uint8_t *>(frame.data());
    int32_t second = 0;
    for (auto _ : st) {
        // A frame a second, within one day.
        putI32(data + 24, start + (second++ % 86000));
        rx.ReceiveTmiData(data, int32_t(frame.size()));
        if (live.series[0].points.size() > 1000) {
            live.clearSeries();
            link.clearSeries();
        }
        LOG_DATA d;
        while (log.takeListLine(d)) {
        }
    }
    st.SetItemsProcessed(st.iterations() * kValues);
}
BENCHMARK(BM_ReceiveTmiFrame200)->Unit(benchmark::kMicrosecond);

} // namespace
