// Telemetry reception of one frame of 200 values (integers with decimals, floats and doubles), all
// of them charted on the object's live chart and its satellite-link chart: the work one dispatcher
// tick does for a frame. The charts are the program's own strips (TDiagChart with its line graphs,
// series titled and coloured as the chart window titles them) and the link's value label is the
// program's own label, so each point goes into the strip's graph as it does on screen. Drawing is
// not in the figure: a strip redraws at most every 250 ms whatever the frames
// (bench_chartlive and bench_chartredraw time it). The goal is well under the 20 ms tick: 50 us a frame.
// The anchor is the same frame decoded only: the same receiver with no chart showing the object,
// so every value is read, stored and scaled and goes nowhere; the difference is the strips' share.

#include "../tests/support/tmimodel.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "telemetry/chartfeed.h"
#include "telemetry/tmidata.h"
#include "telemetry/ui/diag_chart.h"
#include "telemetry/ui/diag_valuelabel.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace duve;
using namespace duve::test;

namespace {

constexpr int kValues = 200;

// A strip with one series per parameter of the type, as the chart window builds it.
void addStripSeries(TDiagChart &chart, const ObjectType &type)
{
    bool left = true;
    for (const ParameterPtr &p : *type.Params) {
        chart.addSeries(SeriesTitle(*p), QColor(rgbFromColorRef(uint32_t(p->chartColour))), !left);
        left = !left;
    }
    chart.resize(1200, 300);
}

// The receiver and the frame; charted: the object's two strips and the link label take the values.
struct FrameRun
{
    TransportState state;
    Log log{state, QDir::tempPath()};
    TmiPacketList packets{log, state};
    NetworkModel model;
    ShellState shell;
    TmiReceiver rx{state, log, packets, model, shell, nullptr};
    bool gmt = true;
    ObjectTypePtr type;
    TDiagChart live, link;
    std::unique_ptr<TChannelValueLabel> label;
    QByteArray frame;
    int32_t start = 0;
    int32_t second = 0;

    explicit FrameRun(bool charted)
    {
        state.flLoaded = true;
        rx.GmtTime = &gmt;
        std::vector<TmiParamSpec> specs;
        Bytes body(kValues * 8);
        int offset = 0;
        for (int n = 0; n < kValues; ++n) {
            const char letter = "IFD"[n % 3];
            TmiParamSpec s{QStringLiteral("P%1").arg(n, 3, 10, QLatin1Char('0')), letter, offset};
            s.decimals = letter == 'I' ? 2 : 0;
            s.unit = QStringLiteral("дБ");
            specs.push_back(s);
            if (letter == 'I')
                body.i32(offset, 1000 + n);
            else if (letter == 'F')
                body.f32(offset, 1.5f * float(n));
            else
                body.f64(offset, 2.25 * n);
            offset += letter == 'D' ? 8 : 4;
        }
        type = addTmiType(model, 9, specs);
        addTmiObject(model, *type, 1, 1);
        addStripSeries(live, *type);
        addStripSeries(link, *type);
        live.setTag(ChartReady);
        link.setTag(ChartReady);
        label = std::make_unique<TChannelValueLabel>(QStringLiteral(" ") + SeriesTitle(*type->Params->front()) +
                                                     QStringLiteral(" "));
        if (charted) {
            rx.hooks.liveChart = [this](const EquipObject &) -> TmiChart * { return &live; };
            rx.hooks.channelChart = [this](const EquipObject &) { return ChannelChart{&link, label.get()}; };
        } else {
            rx.hooks.liveChart = [](const EquipObject &) -> TmiChart * { return nullptr; };
            rx.hooks.channelChart = [](const EquipObject &) { return ChannelChart{}; };
        }
        rx.hooks.showMsgName = [](const QString &) {};
        rx.hooks.showDataLabel = [](const QString &, const QString &) {};

        start = int32_t(QDateTime(QDate(2026, 3, 10), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
        shell.CurrentDate = QDate(2026, 3, 10);
        frame = tmiFrame(1, 0, 0, 1, 9, 1, start, body.data().left(offset));
    }

    // One frame, a second after the last, within one day.
    void receive()
    {
        auto *data = reinterpret_cast<uint8_t *>(frame.data());
        putI32(data + 24, start + (second++ % 86000));
        rx.ReceiveTmiData(data, int32_t(frame.size()));
    }
    void drainLog()
    {
        LOG_DATA d;
        while (log.takeListLine(d)) {
        }
    }
};

void BM_DecodeTmiFrame200(benchmark::State &st)
{
    FrameRun run(false);
    for (auto _ : st) {
        run.receive();
        run.drainLog();
    }
    st.SetItemsProcessed(st.iterations() * kValues);
    st.counters["points_per_frame"] = double(run.live.pointCount(0) + run.link.pointCount(0));
}
BENCHMARK(BM_DecodeTmiFrame200)->Unit(benchmark::kMicrosecond);

void BM_ReceiveTmiFrame200(benchmark::State &st)
{
    FrameRun run(true);
    int64_t charted = 0;
    for (auto _ : st) {
        run.receive();
        if (run.live.pointCount(0) > 1000) {
            st.PauseTiming();
            for (int i = 0; i < run.live.seriesCount(); ++i)
                charted += run.live.pointCount(i) + run.link.pointCount(i);
            run.live.clearSeries();
            run.link.clearSeries();
            st.ResumeTiming();
        }
        run.drainLog();
    }
    for (int i = 0; i < run.live.seriesCount(); ++i)
        charted += run.live.pointCount(i) + run.link.pointCount(i);
    st.SetItemsProcessed(st.iterations() * kValues);
    // Every value reached both strips.
    st.counters["points_per_frame"] = double(charted) / double(st.iterations());
}
BENCHMARK(BM_ReceiveTmiFrame200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_tmidata: one frame of %d values into the program's own strips (the live chart and the "
                "satellite-link chart, TDiagChart line graphs) and the link's value label (goal under 50 us), beside "
                "the same frame decoded only, no strips (BM_DecodeTmiFrame200, the anchor); drawing not included\n",
                kValues);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
