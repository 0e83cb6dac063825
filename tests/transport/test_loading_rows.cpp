// The login window's list of start-up rows: its model, and what the window shows after a long
// start-up next to what an item list fed the same steps shows.

#include "main/settings.h"
#include "platform/settings.h"
#include "platform/sockstream.h"
#include "transport/identify.h"
#include "transport/loadingrows.h"
#include "transport/log.h"
#include "transport/servr.h"
#include "transport/state.h"
#include "transport/ui/identify_frm.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>

using namespace duve;

namespace {

bool waitForRows(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QIcon plainIcon(Qt::GlobalColor color)
{
    QPixmap pm(12, 12);
    pm.fill(color);
    return QIcon(pm);
}

TEST(LoadingRowsModel, NewRowsWaitForTheFrameAndListedRowsChangeAtOnce)
{
    LoadingRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QIcon running = plainIcon(Qt::gray), moved = plainIcon(Qt::green);
    model.setImages(running, moved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    EXPECT_FALSE(model.listNew());
    model.add(QStringLiteral("Подключение к серверу..."), QString(), 0);
    model.setLast(QStringLiteral("Успешно"), 1);
    model.add(QStringLiteral("Запрос состава ЗС 1 [ID:3]"), QStringLiteral("0 - 40"), 40);
    model.setLast(QStringLiteral("20 - 40"), 1);
    // Kept back: no view has seen them, so nothing is announced.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.size(), 2);
    EXPECT_EQ(model.lastEvent(), QStringLiteral("Запрос состава ЗС 1 [ID:3]"));
    EXPECT_EQ(model.lastTotal(), 40);
    EXPECT_EQ(model.lastImage(), 1);
    EXPECT_EQ(changed.count(), 0);

    // Listed together, in one insertion.
    EXPECT_TRUE(model.listNew());
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    EXPECT_FALSE(model.listNew());
    EXPECT_EQ(inserted.count(), 1);

    // A listed row's change is announced for the whole row.
    model.setLast(QStringLiteral("40 - Успешно"), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, LoadingRowsModel::EventColumn));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(1, LoadingRowsModel::StatusColumn));

    struct Shown
    {
        int row;
        QString event, status;
        const QIcon *image;
    };
    for (const Shown &s : {Shown{0, QStringLiteral("Подключение к серверу..."), QStringLiteral("Успешно"), &moved},
                           Shown{1, QStringLiteral("Запрос состава ЗС 1 [ID:3]"), QStringLiteral("40 - Успешно"), &moved}}) {
        EXPECT_EQ(model.index(s.row, 0).data().toString(), s.event) << s.row;
        EXPECT_EQ(model.index(s.row, 1).data().toString(), s.status) << s.row;
        EXPECT_EQ(model.index(s.row, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(), s.image->cacheKey());
        EXPECT_FALSE(model.index(s.row, 1).data(Qt::DecorationRole).isValid());
    }
    model.add(QStringLiteral("Запрос списка ЗС [ID:4]"), QString(), 0);
    model.listNew();
    EXPECT_EQ(model.index(2, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(), running.cacheKey());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Событие"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Статус"));

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.size(), 0);
    EXPECT_FALSE(model.listNew());
}

// The login window during a long start-up beside an item list that gets every step as it comes,
// the way the window's list was fed before it listed new rows once a frame.
class LoadingListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        log = std::make_unique<Log>(state, dir.path());
        link = std::make_unique<ServerLink>(state, *log, socket, QPointer<QObject>());
        frm = std::make_unique<TIdentifyFrm>(state, *log, *link, settings);
    }
    void TearDown() override
    {
        frm.reset();
        link.reset();
        SettingsStore::setRootFolder(QString());
    }

    // The item list as the window built it, the same size as the window's list.
    void buildItemList()
    {
        items.setColumnCount(2);
        items.setHeaderLabels({QStringLiteral("Событие"), QStringLiteral("Статус")});
        items.setRootIsDecorated(false);
        items.setUniformRowHeights(true);
        items.setSelectionBehavior(QAbstractItemView::SelectRows);
        items.setFont(frm->LoadingList->font());
        items.resize(frm->LoadingList->size());
        items.show();
    }
    void add(const QString &caption, int total)
    {
        frm->AddLoadingStep(caption, total);
        const int width = items.width() * 2 / 3;
        if (items.columnWidth(0) != width)
            items.setColumnWidth(0, width);
        auto *row = new QTreeWidgetItem(&items);
        row->setText(0, caption);
        row->setIcon(0, frm->LoadingImage[0]);
        row->setText(1, loadingStepStatus(total));
        totals << total;
        images << 0;
    }
    void update(int done)
    {
        frm->UpdateLoadingStep(done);
        QTreeWidgetItem *row = items.topLevelItem(items.topLevelItemCount() - 1);
        row->setText(1, loadingStepProgress(done, totals.last()));
        images.last() = images.last() == 0 ? 1 : 0;
        row->setIcon(0, frm->LoadingImage[images.last()]);
    }
    void end(int result)
    {
        frm->EndLoadingStep(result);
        QTreeWidgetItem *row = items.topLevelItem(items.topLevelItemCount() - 1);
        row->setText(1, loadingStepEnd(totals.last(), result));
        images.last() = 1;
        row->setIcon(0, frm->LoadingImage[1]);
    }

    QTemporaryDir dir;
    TransportState state;
    MainSettings settings;
    ClientSocket socket;
    std::unique_ptr<Log> log;
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<TIdentifyFrm> frm;
    QTreeWidget items;
    QList<int> totals, images;
};

TEST_F(LoadingListTest, LongStartUpShowsTheRowsAnItemListShowsScrolledToTheNewest)
{
    frm->SetPanelMode(1);
    frm->resize(frm->sizeHint().expandedTo(QSize(380, 300)));
    frm->show();
    buildItemList();
    QTreeView *list = frm->LoadingList;
    const auto listedAll = [&] { return frm->LoadingRows->listed() == frm->LoadingRows->size(); };

    // The rows of a start-up on a network of 3,000 stations: the connect, the station list, each
    // station's equipment step by step (some fail, some count without a total), the type files.
    // Now and then the window gets its frames in between.
    constexpr int kStations = 3000;
    add(QStringLiteral("Подключение к серверу..."), 0);
    end(0);
    add(QStringLiteral("Запрос списка ЗС [ID:2]"), kStations);
    for (int done = 500; done <= kStations; done += 500)
        update(done);
    end(0);
    for (int st = 1; st <= kStations; ++st) {
        const int total = st % 7 == 0 ? 0 : 40;
        add(QStringLiteral("Запрос состава ЗС %1 [ID:%2]").arg(st).arg(st + 2), total);
        if (st % 3 == 0)
            update(20);
        if (st % 11 != 0)
            end(st % 13 == 0 ? -1 : 0);
        if (st % 400 == 0)
            ASSERT_TRUE(waitForRows(listedAll));
    }
    add(QStringLiteral("Запрос файла Type12.ini"), 0);
    update(1);
    ASSERT_TRUE(waitForRows([&] {
        return listedAll() && list->currentIndex().row() == frm->LoadingRows->size() - 1;
    }));
    // What the item list did at its last frame.
    QTreeWidgetItem *newest = items.topLevelItem(items.topLevelItemCount() - 1);
    items.setCurrentItem(newest);
    items.scrollToItem(newest);
    QCoreApplication::processEvents();

    // The same rows, texts, images and order.
    const QAbstractItemModel *shown = list->model();
    ASSERT_EQ(shown->rowCount(), items.topLevelItemCount());
    for (int r = 0; r < shown->rowCount(); ++r) {
        const QTreeWidgetItem *item = items.topLevelItem(r);
        ASSERT_EQ(shown->index(r, 0).data().toString(), item->text(0)) << r;
        ASSERT_EQ(shown->index(r, 1).data().toString(), item->text(1)) << r;
        ASSERT_EQ(shown->index(r, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(), item->icon(0).cacheKey())
            << r;
    }
    EXPECT_EQ(shown->headerData(0, Qt::Horizontal).toString(), items.headerItem()->text(0));
    EXPECT_EQ(shown->headerData(1, Qt::Horizontal).toString(), items.headerItem()->text(1));

    // The newest row current and the only one selected, scrolled to as far as the item list is,
    // in the same place and fully in view.
    const int last = shown->rowCount() - 1;
    EXPECT_EQ(list->currentIndex().row(), last);
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), last);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), items.verticalScrollBar()->maximum());
    EXPECT_EQ(list->verticalScrollBar()->value(), items.verticalScrollBar()->value());
    EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), items.indexFromItem(items.itemAt(QPoint(1, 1))).row());
    for (int column : {0, 1}) {
        const QRect lastRow = list->visualRect(shown->index(last, column));
        EXPECT_EQ(lastRow, items.visualRect(items.indexFromItem(newest, column))) << column;
        EXPECT_TRUE(list->viewport()->rect().contains(lastRow)) << column;
    }
    EXPECT_EQ(list->header()->sectionSize(0), items.header()->sectionSize(0));
    EXPECT_EQ(list->header()->sectionSize(1), items.header()->sectionSize(1));
    EXPECT_EQ(list->header()->height(), items.header()->height());
    EXPECT_EQ(list->header()->sectionsClickable(), items.header()->sectionsClickable());
    EXPECT_EQ(frm->Note->text(), loadingNote(newest->text(0), newest->text(1)));

    // A new login clears the list.
    frm->LoadingRows->clear();
    EXPECT_EQ(shown->rowCount(), 0);
}

} // namespace
