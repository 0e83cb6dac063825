// The command and archive lists take a reader's pages as inserted rows: the rows end up exactly
// where a full refill would put them, in every sort mode and with equal times across pages, and the
// view keeps its selected row while pages arrive.

#include "alarms/ui/alarmmodel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <list>

using namespace duve;

namespace {

// Pages of times: ties inside a page and across pages, a page older than the one before it (the
// next station's days), and a page whose times fall between rows already shown.
const std::vector<std::vector<int32_t>> kAppendPages = {
    {100, 100, 200, 300}, {300, 300, 400}, {50, 60, 100}, {250, 250, 500, 20}, {400}};

QStringList appendedCommandOrder(const CommandArhModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, 7)).toString();
    return out;
}

TEST(ListAppend, CommandPagesLandWhereARefillPutsThemInEitherOrder)
{
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        std::list<COMMND_ARH> records;
        CommandArhModel shown(records);
        shown.sortMode = &mode;
        QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
        int serial = 0;
        for (const auto &page : kAppendPages) {
            std::vector<const COMMND_ARH *> added;
            for (const int32_t time : page) {
                COMMND_ARH &c = records.emplace_back();
                c.time = time;
                c.day = 14;
                c.month = 3;
                c.year = 2026;
                // The last column tells the records apart; one record a page has no row (filtered).
                c.Row = QStringList{QString(), {}, {}, {}, {}, {}, {}, QString::number(serial++)};
                if (time == 400)
                    c.Row.reset();
                added.push_back(&c);
            }
            shown.append(added);
            CommandArhModel refilled(records);
            refilled.sortMode = &mode;
            refilled.refresh();
            EXPECT_EQ(appendedCommandOrder(shown), appendedCommandOrder(refilled));
            // Both as a stable sort of the list by time gives them.
            std::vector<const COMMND_ARH *> sorted;
            for (const COMMND_ARH &c : records)
                if (c.Row)
                    sorted.push_back(&c);
            std::stable_sort(sorted.begin(), sorted.end(), [mode](const COMMND_ARH *a, const COMMND_ARH *b) {
                return mode == 1 ? a->time < b->time : a->time > b->time;
            });
            QStringList expected;
            for (const COMMND_ARH *c : sorted)
                expected << c->Row->at(7);
            EXPECT_EQ(appendedCommandOrder(shown), expected);
        }
        EXPECT_EQ(resets.count(), 0);
    }
}

TEST(ListAppend, ArchivePagesLandWhereARefillPutsThemAndTheSelectionStays)
{
    for (const int mode : {0, 1, 10, 11}) {
        SCOPED_TRACE(mode);
        std::list<ALARM_DATA> records;
        PastAlarmModel shown(records, {QStringLiteral("Время"), QStringLiteral("Окончание")});
        shown.sortMode = &mode;
        QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QTreeView view;
        view.setModel(&shown);
        QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
        const ALARM_DATA *selected = nullptr;
        int serial = 0;
        for (const auto &page : kAppendPages) {
            std::vector<const ALARM_DATA *> added;
            for (const int32_t time : page) {
                ALARM_DATA &a = records.emplace_back();
                a.Alarm.b_utime = time;
                // End times in another order than the begin times, with ties.
                a.e_utime = 1000 - time % 300;
                AlarmRow row;
                row.caption = QString::number(serial++);
                a.Row = row;
                added.push_back(&a);
            }
            shown.append(added);
            PastAlarmModel refilled(records, {QStringLiteral("Время"), QStringLiteral("Окончание")});
            refilled.sortMode = &mode;
            refilled.refresh();
            ASSERT_EQ(shown.rowCount(), refilled.rowCount());
            for (int r = 0; r < shown.rowCount(); ++r)
                EXPECT_EQ(shown.record(r), refilled.record(r)) << "row " << r;
            // The operator's row stays selected while the pages come.
            if (selected)
                EXPECT_EQ(shown.record(view.currentIndex().row()), selected);
            if (!selected && shown.rowCount() > 1) {
                view.setCurrentIndex(shown.index(1, 0));
                selected = shown.record(1);
            }
        }
        EXPECT_EQ(resets.count(), 0);
    }
}

// The date click turns the shown rows round instead of refilling: whichever way the rows came
// (pages or a refill), the flipped order is the refill's order of the other direction, equal
// dates keeping their list order, and back again.
TEST(ListAppend, FlippingTheDateOrderGivesTheRefillsOrder)
{
    for (const bool paged : {true, false}) {
        SCOPED_TRACE(paged);
        std::list<COMMND_ARH> records;
        int mode = 0;
        CommandArhModel shown(records);
        shown.sortMode = &mode;
        QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::Fatal);
        int serial = 0;
        for (const auto &page : kAppendPages) {
            std::vector<const COMMND_ARH *> added;
            for (const int32_t time : page) {
                COMMND_ARH &c = records.emplace_back();
                c.time = time;
                // Two journal days: the day counts before the time of day.
                c.day = time % 3 == 0 ? 15 : 14;
                c.month = 3;
                c.year = 2026;
                c.Row = QStringList{QString(), {}, {}, {}, {}, {}, {}, QString::number(serial++)};
                added.push_back(&c);
            }
            if (paged)
                shown.append(added);
        }
        if (!paged)
            shown.refresh();
        for (const int next : {1, 0, 1}) {
            SCOPED_TRACE(next);
            mode = next;
            shown.reverseOrder();
            CommandArhModel refilled(records);
            refilled.sortMode = &mode;
            refilled.refresh();
            EXPECT_EQ(appendedCommandOrder(shown), appendedCommandOrder(refilled));
            for (int r = 0; r < shown.rowCount(); ++r)
                ASSERT_EQ(shown.rowOf(shown.record(r)), r);
        }
    }
}

// The turn round and the runs of equal dates mended in it, on short lists where the runs sit at
// the ends, on the middle row, across the middle or fill the list. The view only hears of changed
// rows (a reset would make it lay out every row again), and the turn tells where a given row went.
TEST(ListAppend, FlippingMendsEveryRunOfEqualDates)
{
    const std::vector<std::vector<int32_t>> cases = {
        {},        {5},          {5, 5},          {5, 6},          {5, 5, 5},          {5, 5, 6},
        {5, 6, 6}, {5, 6, 7},    {5, 6, 6, 7},    {5, 5, 6, 6},    {5, 6, 6, 6, 7},    {5, 5, 6, 7, 7},
        {5, 6, 6, 6, 6, 7}, {5, 5, 5, 5, 5, 5, 5}, {5, 6, 7, 7, 8, 9, 9}};
    for (const auto &times : cases) {
        SCOPED_TRACE(::testing::PrintToString(times));
        std::list<COMMND_ARH> records;
        int serial = 0;
        for (const int32_t time : times) {
            COMMND_ARH &c = records.emplace_back();
            c.time = time;
            c.day = 14;
            c.month = 3;
            c.year = 2026;
            c.Row = QStringList{QString(), {}, {}, {}, {}, {}, {}, QString::number(serial++)};
        }
        int mode = 0;
        CommandArhModel shown(records);
        shown.sortMode = &mode;
        shown.refresh();
        QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&shown, &QAbstractItemModel::dataChanged);
        // Each turn follows one row (the one the window keeps in place): every row once.
        const int turns = std::max(int(times.size()), 2);
        for (int turn = 0; turn < turns; ++turn) {
            SCOPED_TRACE(turn);
            mode = mode == 0 ? 1 : 0;
            const int followed = turn < shown.rowCount() ? turn : -1;
            const COMMND_ARH *record = followed >= 0 ? shown.record(followed) : nullptr;
            const int to = shown.reverseOrder(followed);
            CommandArhModel refilled(records);
            refilled.sortMode = &mode;
            refilled.refresh();
            EXPECT_EQ(appendedCommandOrder(shown), appendedCommandOrder(refilled));
            EXPECT_EQ(to, record ? refilled.rowOf(record) : -1);
        }
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(changes.count(), times.empty() ? 0 : turns);
    }
}

// The command list's view, told of the turned rows as changed data, shows what a view laid out
// afresh on the turned list shows: rows, texts and the row height, which the first row sets (a
// two-line text comes to the top by the turn), at the same scroll position.
TEST(ListAppend, AFlippedFlatListLooksLikeAFreshView)
{
    std::list<COMMND_ARH> records;
    for (int i = 0; i < 300; ++i) {
        COMMND_ARH &c = records.emplace_back();
        c.time = 100 + i / 3;
        c.day = 14;
        c.month = 3;
        c.year = 2026;
        const QString first = i == 297 ? QStringLiteral("две\nстроки") : QStringLiteral("r%1").arg(i);
        c.Row = QStringList{first, QStringLiteral("u%1").arg(i), {}, {}, {}, {}, {}, QString::number(i)};
    }
    int mode = 1;
    CommandArhModel shown(records);
    shown.sortMode = &mode;
    shown.refresh();
    FlatListView view;
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setModel(&shown);
    view.resize(400, 300);
    view.show();
    view.scrollTo(shown.index(150, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const int scrolled = view.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    mode = 0;
    shown.reverseOrder();
    QCoreApplication::processEvents();

    CommandArhModel refilled(records);
    refilled.sortMode = &mode;
    refilled.refresh();
    QTreeView fresh;
    fresh.setUniformRowHeights(true);
    fresh.setRootIsDecorated(false);
    fresh.setModel(&refilled);
    fresh.resize(view.size());
    fresh.show();
    QCoreApplication::processEvents();
    fresh.verticalScrollBar()->setValue(scrolled);
    QCoreApplication::processEvents();
    ASSERT_EQ(appendedCommandOrder(shown), appendedCommandOrder(refilled));
    EXPECT_EQ(view.visualRect(shown.index(0, 0)).height(), fresh.visualRect(refilled.index(0, 0)).height());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), fresh.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.viewport()->grab().toImage() == fresh.viewport()->grab().toImage()) << "the pictures differ";
}

// A row whose record left the list has no record, however the list changed under the rows:
// records dropped at the front as the cleared list's cap does, or the list emptied and filled
// again with as many records before the model took its rows again.
TEST(ListAppend, ARowOfARecordThatLeftTheListHasNoRecord)
{
    std::list<ALARM_DATA> records;
    PastAlarmModel shown(records, {QStringLiteral("Время"), QStringLiteral("Окончание")});
    const auto fill = [&](int count, int first) {
        for (int i = 0; i < count; ++i) {
            ALARM_DATA &a = records.emplace_back();
            a.Alarm.b_utime = first + i;
            AlarmRow row;
            row.caption = QString::number(first + i);
            a.Row = row;
        }
    };
    fill(5, 100);
    shown.refresh();
    ASSERT_EQ(shown.rowCount(), 5);
    const ALARM_DATA *oldest = &records.front();
    const int oldestRow = shown.rowOf(oldest);
    ASSERT_EQ(shown.record(oldestRow), oldest);

    // A new record at the end and the oldest dropped by the cap: the size is the same. (The new
    // record comes first here, so that it cannot take the dropped one's place in memory.)
    fill(1, 200);
    records.pop_front();
    EXPECT_EQ(shown.record(oldestRow), nullptr);
    for (int r = 0; r < shown.rowCount(); ++r)
        if (r != oldestRow)
            EXPECT_NE(shown.record(r), nullptr) << r;

    // Emptied and refilled with as many: a row finds only a record the list holds (a new one may
    // sit where an old one was).
    shown.refresh();
    for (int r = 0; r < shown.rowCount(); ++r)
        ASSERT_NE(shown.record(r), nullptr);
    records.clear();
    fill(5, 300);
    for (int r = 0; r < shown.rowCount(); ++r) {
        const ALARM_DATA *now = shown.record(r);
        if (now)
            EXPECT_TRUE(std::find_if(records.begin(), records.end(), [&](const ALARM_DATA &a) { return &a == now; }) !=
                        records.end());
    }
}

} // namespace
