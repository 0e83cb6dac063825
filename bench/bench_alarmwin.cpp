// The current alarm list with 100,000 alarms: the model over the records and its owner-drawn view,
// against a QTreeWidget holding the same rows as items, used as a careful user of that widget does
// (one icon per severity image, shared by the rows). Each run builds the list from nothing, lets it
// take the rows and paints it once; "heap_MB" is the heap the list holds above the records.

#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarmmodel.h"
#include "main/my_data.h"
#include "main/settings.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QTreeView>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>

using namespace duve;

namespace {

constexpr int kAlarms = 100000;

struct Records
{
    AlarmDataList list;
    MainSettings settings;
    TMyData data;

    Records()
    {
        for (int i = 0; i < kAlarms; ++i) {
            ALARM_DATA a;
            // For example, i = 6,001 gives numzs 2, typeeq 2, numeq 2, seta 2 and b_utime
            // 1700042007, because i * 7 is taken modulo 86,400 before the addition.
            a.Alarm.numzs = 1 + i % 300;
            a.Alarm.typeeq = 1 + i % 20;
            a.Alarm.numeq = i / 6000 + 1;
            // Since type is i, every record and its number column are distinct.
            a.Alarm.type = i;
            a.Alarm.seta = 1 + i % 4;
            a.Alarm.b_utime = 1700000000 + i * 7 % 86400;
            a.Flags = AF_TYPE | AF_EVENT | AF_EQUIP | AF_STATION | AF_LISTED;
            AlarmRow row;
            row.caption = QStringLiteral("14.12.2026 %1:%2:%3").arg(i % 24).arg(i % 60).arg(i % 59);
            row.station = QStringLiteral("Станция %1").arg(a.Alarm.numzs);
            row.equipment = QStringLiteral("Модем #%1 Модем-Ц").arg(a.Alarm.numeq);
            row.message = QStringLiteral("Событие %1").arg(i % 40);
            row.number = QString::number(a.Alarm.type);
            row.description = QStringLiteral("Описание аварии номер %1").arg(i);
            // The image takes only the four values of seta, so the widget benchmark's icon cache
            // holds at most four icons.
            row.image = a.Alarm.seta;
            a.Row = row;
            list.add(std::move(a));
        }
    }
};

Records &records()
{
    static Records r;
    return r;
}

// This is glibc's count of heap bytes currently handed out.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void finish(benchmark::State &state, std::size_t heapBefore, std::size_t heapAfter)
{
    state.counters["rows"] = kAlarms;
    // For example, a difference of 52,428,800 bytes gives 50.0.
    state.counters["heap_MB"] = double(heapAfter - heapBefore) / (1024.0 * 1024.0);
}

void BM_CurrentListModel(benchmark::State &state)
{
    Records &r = records();
    std::size_t before = 0;
    std::size_t after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Both heap readings are paused. The second is taken while the view, model and delegate
        // are still alive, so the difference is what they hold; their teardown at the block's end
        // is timed.
        before = heapInUse();
        state.ResumeTiming();
        {
            QTreeView view;
            view.setRootIsDecorated(false);
            view.setUniformRowHeights(true);
            CurrentAlarmModel model(r.list);
            model.imageOf = [&r](int image) { return r.data.AlarmImg_Tree.image(image); };
            AlarmRowDelegate delegate(r.settings);
            view.setItemDelegate(&delegate);
            view.setModel(&model);
            view.resize(1200, 600);
            // Refresh runs before show, so the one forced repaint below draws the loaded model.
            model.refresh();
            view.show();
            // repaint paints at once rather than scheduling a paint as update would, so the paint
            // falls inside the timed block.
            view.viewport()->repaint();
            state.PauseTiming();
            after = heapInUse();
            state.ResumeTiming();
        }
    }
    finish(state, before, after);
}
BENCHMARK(BM_CurrentListModel)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CurrentListTreeWidget(benchmark::State &state)
{
    Records &r = records();
    std::size_t before = 0;
    std::size_t after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before = heapInUse();
        state.ResumeTiming();
        {
            QTreeWidget view;
            view.setRootIsDecorated(false);
            view.setUniformRowHeights(true);
            view.setColumnCount(6);
            view.resize(1200, 600);
            QList<QTreeWidgetItem *> items;
            items.reserve(kAlarms);
            // The few images become icons once; the rows share them.
            QHash<int, QIcon> icons;
            for (const ALARM_DATA &a : r.list) {
                const AlarmRow &row = *a.Row;
                auto *item = new QTreeWidgetItem(
                    QStringList{row.caption, row.station, row.equipment, row.message, row.number, row.description});
                // The find-then-insert converts each image to a pixmap once; every later row with
                // that image copies the shared QIcon.
                auto icon = icons.find(row.image);
                if (icon == icons.end())
                    icon = icons.insert(row.image, QIcon(QPixmap::fromImage(r.data.AlarmImg_Tree.image(row.image))));
                item->setIcon(0, *icon);
                items.append(item);
            }
            // Adding all items in one call hands them to the widget, which deletes them with
            // itself at the block's end.
            view.addTopLevelItems(items);
            view.show();
            view.viewport()->repaint();
            state.PauseTiming();
            after = heapInUse();
            state.ResumeTiming();
        }
    }
    finish(state, before, after);
}
BENCHMARK(BM_CurrentListTreeWidget)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is used unless a platform was chosen, so the views paint without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Building the records before the benchmarks keeps the 100,000 records out of every timing and
    // heap reading.
    records();
    std::printf("bench_alarmwin: %d current alarms: our model and owner-drawn view against a QTreeWidget with "
                "shared icons; each builds the list, takes the rows and paints once\n",
                kAlarms);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
