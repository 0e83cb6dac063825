// The trouble-ticket page fed by alarm tables: every table posts each of its ticket-level alarms,
// so a table of N such alarms is N posts. The first table adds N events; the next one re-posts
// them unchanged. Timed: the re-post with the refresh of the page's list that follows it;
// "first_post_ms" is the first table's cost, "repost_share" the re-post's share of it. The list is
// a shown view of the page, so the rows the posts add or move are laid out as they would be.

#include "alarms/tickets.h"
#include "alarms/ui/tickets_page.h"
#include "main/settings.h"
#include "model/objtypes.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace duve;

namespace {

std::vector<ALARM_DATA> ticketAlarms(int count)
{
    std::vector<ALARM_DATA> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ALARM_DATA a;
        a.Alarm.numzs = 1 + i % 50;
        a.Alarm.typeeq = 1 + i % 3;
        a.Alarm.numeq = 1 + i / 150;
        a.Alarm.type = i % 5;
        a.Alarm.seta = 3 + i % 2;
        // Begin times in no order, as a day's alarms come in a table.
        a.Alarm.b_utime = 1797120000 + int32_t((uint32_t(i) * 2654435761u) % 86400u);
        a.Alarm.alarmdesc = QStringLiteral("Авария %1").arg(i);
        a.Flags = AF_TYPE | AF_EVENT | AF_STATION | AF_EQUIP | AF_LISTED;
        out.push_back(std::move(a));
    }
    return out;
}

struct Page
{
    NetworkModel model;
    MainSettings settings;
    int32_t level = 3;
    int32_t recCount = 100;
    TroubleTickets book{nullptr, model, level, recCount};
    std::unique_ptr<TTicketPage> page;

    Page()
    {
        book.hooks.makeTimeText = [](int64_t t, QString &text) {
            text = QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
            return true;
        };
        book.hooks.gmtTime = [] { return true; };
        page = std::make_unique<TTicketPage>(book, settings, nullptr, nullptr, nullptr, nullptr);
        page->resize(1200, 500);
        page->show();
    }
    // One table: every alarm posted, then the event loop takes the list's refresh.
    void table(const std::vector<ALARM_DATA> &alarms)
    {
        for (const ALARM_DATA &a : alarms)
            book.WmTTicketCreate(a);
        QCoreApplication::sendPostedEvents(&book);
        page->TTicket_ListView->viewport()->repaint();
    }
};

void BM_TicketTableRepost(benchmark::State &state)
{
    const std::vector<ALARM_DATA> alarms = ticketAlarms(int(state.range(0)));
    double firstMs = 0;
    double repostMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>();
        QElapsedTimer first;
        first.start();
        page->table(alarms);
        firstMs += double(first.nsecsElapsed()) / 1e6;
        if (page->book.events()->rowCount() != int(alarms.size()))
            state.SkipWithError("not every alarm became a ticket row");
        QElapsedTimer again;
        state.ResumeTiming();
        again.start();
        page->table(alarms);
        repostMs += double(again.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["first_post_ms"] = firstMs / runs;
    state.counters["repost_share"] = firstMs > 0 ? repostMs / firstMs : 0;
    state.counters["alarms"] = double(alarms.size());
}
BENCHMARK(BM_TicketTableRepost)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
