// The command and archive lists take a reader's pages as inserted rows: the rows end up exactly
// where a full refill would put them, in every sort mode and with equal times across pages, and the
// view keeps its selected row while pages arrive.

#include "alarms/ui/alarmmodel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTreeView>
#include <gtest/gtest.h>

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

} // namespace
