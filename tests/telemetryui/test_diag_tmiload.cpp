// The chart window's archive loader against the private MariaDB: a minimal archive window that
// embeds a chart window and asks for a period, a free window completing its day, a reload while
// the loader reads, and closing the window while it reads.

#include "main/settings.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "support/tmidb.h"
#include "support/tmimodel.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TmiParamSpec;

namespace {

constexpr int32_t kType = 5;
const QDate kDay(2026, 12, 14);

// Runs the GUI thread's queue a turn at a time (the loader's calls) until the condition holds.
bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    return done();
}

// The archive window as far as the loader needs it: the date label, the apply and stop buttons
// and the day count, around the embedded chart window.
class ArchiveHost : public QWidget, public TmiArchiveView
{
public:
    ArchiveHost()
    {
        auto *top = new QHBoxLayout;
        ArhDataLbl = new QLabel(this);
        ApplyBtn = new QPushButton(QStringLiteral("Применить"), this);
        StopBtn = new QPushButton(QStringLiteral("Стоп"), this);
        DayComboBox = new QComboBox(this);
        DayComboBox->addItems({QStringLiteral("1 день"), QStringLiteral("2 дня")});
        top->addWidget(ArhDataLbl, 1);
        top->addWidget(DayComboBox);
        top->addWidget(ApplyBtn);
        top->addWidget(StopBtn);
        layout = new QVBoxLayout(this);
        layout->addLayout(top);
        setWindowTitle(QStringLiteral("Архив ТМИ"));
    }
    QDate date() const override { return Date; }
    void setDateCaption(const QString &text) override
    {
        ArhDataLbl->setText(text);
        captions << text;
    }
    void setLoading(bool loading) override
    {
        ApplyBtn->setEnabled(!loading);
        StopBtn->setEnabled(loading);
    }
    QString dayComboText() const override { return DayComboBox->currentText(); }
    QString caption() const override { return windowTitle(); }

    QDate Date;
    QLabel *ArhDataLbl;
    QPushButton *ApplyBtn;
    QPushButton *StopBtn;
    QComboBox *DayComboBox;
    QVBoxLayout *layout;
    QStringList captions;
};

class LoaderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        db = std::make_unique<test::TmiDb>();
        ASSERT_TRUE(db->isOpen()) << db->error().toStdString();
        MessageBoxSeam::reset();
        type = test::addTmiType(
            model, kType,
            {{QStringLiteral("Level"), 'F', 0, 1, 0, 0, QStringLiteral("Уровень"), 1, 1, 1, QStringLiteral("дБ")},
             {QStringLiteral("Temp"), 'I', 4, 1, 0, 0, QStringLiteral("Температура"), 2}});
        type->TmiPrm.emplace();
        for (const ParameterPtr &p : *type->Params) {
            p->chartMin = 0;
            p->chartMax = 100;
            type->TmiPrm->push_back(p);
        }
        for (int i = 1; i <= 2; ++i) {
            EquipObjectPtr o = test::addTmiObject(model, *type, station, i);
            o->Access = 1;
            o->OrderIndex = i;
        }
        settings.MainWin.ChildInClient = 1;
        settings.IniData.GmtTime = false;
        settings.IniData.TmiRecCount = 50;
        settings.IniData.TmiTimeout = 350;
        feed.TmiTimeout = &settings.IniData.TmiTimeout;
        client.resize(800, 900);
        host.settings = &settings;
        host.CurrentDate = &today;
        host.feed = &feed;
        host.log = &log;
        host.state = &state;
        host.Pnl_Client = &client;
        host.liveCharts = &live;
        host.ActiveChartForm = &active;
        host.CheckDataSource = [this] { ++checks; };
        host.zone = QTimeZone(3 * 3600); // the operator's clock is three hours ahead of UTC
        state.flLoaded = true;
        state.setLogin(test::testDbUser(), test::testDbPassword());
    }
    void TearDown() override
    {
        EXPECT_TRUE(TmiLoadLink::waitAllEnded(10000)); // before the log and the state go
        MessageBoxSeam::reset();
    }

    // A day of both devices' rows at the given times; Level = time / 1000, Temp (one decimal) = 215.
    void day(const QDate &d, const std::vector<int> &times)
    {
        const QString table = TmiTableName(kType, station, d);
        ASSERT_TRUE(db->createDay(table, QStringLiteral("Level double, Temp int"))) << db->lastError().toStdString();
        QStringList rows;
        for (int n : {1, 2})
            for (int t : times)
                rows << QStringLiteral("%1, %2, %3, %4, 215").arg(n).arg(station).arg(t).arg(t / 1000.0);
        ASSERT_TRUE(db->insertRows(table, QStringLiteral("Level, Temp"), rows)) << db->lastError().toStdString();
    }
    static std::vector<int> every(int from, int to, int step, std::pair<int, int> gap = {-1, -1})
    {
        std::vector<int> out;
        for (int t = from; t < to; t += step)
            if (t <= gap.first || t >= gap.second)
                out.push_back(t);
        return out;
    }
    // The keys of a graph's points, the null points (NaN) apart.
    static std::vector<double> keys(const TDiagChart &c, int series, bool nulls)
    {
        std::vector<double> out;
        for (auto it = c.graph(series)->data()->constBegin(); it != c.graph(series)->data()->constEnd(); ++it)
            if (std::isnan(it->value) == nulls)
                out.push_back(it->key);
        return out;
    }
    std::unique_ptr<TDiagnosticFrm> freeWindow(int answer)
    {
        auto w = std::make_unique<TDiagnosticFrm>(nullptr, &host);
        w->object = type->findObject(station, 1);
        MessageBoxSeam::setNextAnswer(answer);
        w->CreateGraphics();
        return w;
    }

    const int32_t station = test::fixtureStation();
    std::unique_ptr<test::TmiDb> db;
    NetworkModel model;
    ObjectTypePtr type;
    MainSettings settings;
    QDate today = kDay;
    QTemporaryDir dir;
    TransportState state;
    Log log{state, dir.path()};
    ChartFeed feed{log, state};
    QWidget client;
    LiveCharts live;
    QPointer<QWidget> active;
    DiagHost host;
    int checks = 0;
};

} // namespace

// The archive window's period, 06:00 to 18:00 of two local days, is read in UTC into both strips;
// the gap breaks the line, the label shows the load and its end, the titles lose their mark.
TEST_F(LoaderWindow, AnArchiveWindowsPeriodFillsTheEmbeddedWindowsStrips)
{
    day(kDay, every(0, 86400, 60, {30000, 32000}));
    day(kDay.addDays(1), every(0, 86400, 60));
    ArchiveHost archive;
    archive.Date = kDay;
    archive.DayComboBox->setCurrentIndex(1);
    archive.resize(900, 700);
    auto *w = new TDiagnosticFrm(&archive, &host);
    w->archiveWindow = &archive;
    w->object = type->findObject(station, 1);
    archive.layout->addWidget(w, 1);
    // The archive window chooses the devices; the chart window builds their strips.
    for (int n : {1, 2}) {
        EQ_ARHIV e;
        e.object = type->findObject(station, n);
        e.sortKey = n;
        w->chartList.push_back(e);
    }
    w->CreateGraphics(); // embedded: no question
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    ASSERT_EQ(w->chartList.size(), 2u);
    archive.setLoading(true);

    w->StartTmiLoad(TmiLoadPeriod{kDay, 6, 0, 18, 0, 2});
    ASSERT_TRUE(waitFor([&] { return w->tmiLoad->idle(); }));
    QCoreApplication::processEvents();

    std::vector<double> expected;
    for (int t : every(0, 86400, 60, {30000, 32000}))
        if (t > 3 * 3600)
            expected.push_back(t);
    for (int t : every(0, 86400, 60))
        if (t < 15 * 3600)
            expected.push_back(86400 + t);
    for (const EQ_ARHIV &e : w->chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        ASSERT_TRUE(c);
        EXPECT_EQ(keys(*c, 0, false), expected);
        EXPECT_EQ(keys(*c, 0, true), std::vector<double>{32039}); // one second before the row after the gap
        EXPECT_DOUBLE_EQ(c->graph(1)->data()->constBegin()->value, 21.5);
        EXPECT_EQ(c->tag(), ChartReady);
        EXPECT_FALSE(c->titleText().contains(QStringLiteral("загрузка")));
        EXPECT_EQ(e.mark, 0);
    }
    EXPECT_EQ(w->dayCount, 2);
    EXPECT_TRUE(archive.captions.contains(QStringLiteral("14.12.2026 загрузка...")));
    EXPECT_EQ(archive.ArhDataLbl->text(), QStringLiteral("14.12.2026 (просмотр 2 дня)"));
    EXPECT_TRUE(archive.ApplyBtn->isEnabled());
    EXPECT_FALSE(archive.StopBtn->isEnabled());
    EXPECT_GT(checks, 0);
}

// "Да" to the history question: the free window completes its day backwards before its newest
// points, and the live points that came meanwhile follow the loaded ones.
TEST_F(LoaderWindow, AFreeWindowCompletesItsDayAndTakesTheLivePointsAfterIt)
{
    day(kDay, every(0, 36000, 60));
    auto w = freeWindow(IDYES);
    TDiagChart *c = w->chartOf(*type->findObject(station, 1));
    ASSERT_TRUE(c);
    ASSERT_TRUE(waitFor([&] { return c->tag() == ChartLoading; }));
    // A live point while the strip loads waits for it.
    EXPECT_FALSE(feed.AddChartValue(c, QStringLiteral("Уровень"), 40000, 7.5, 0));
    ASSERT_TRUE(waitFor([&] { return w->tmiLoad->idle(); }));
    QCoreApplication::processEvents();

    std::vector<double> expected;
    for (int t : every(0, 36000, 60))
        expected.push_back(t);
    expected.push_back(40000);
    EXPECT_EQ(keys(*c, 0, false), expected);
    EXPECT_EQ(keys(*c, 0, true), std::vector<double>{39999});
    EXPECT_EQ(c->tag(), ChartReady);
    EXPECT_TRUE(feed.AddValueListPT.empty());
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text, TDiagnosticFrm::kDiagLoad);
}

// A second "Да" while the loader reads stops it; the new loader reads once it has ended, so no
// row is drawn twice.
TEST_F(LoaderWindow, YesWhileALoaderRunsStopsThatLoaderFirst)
{
    day(kDay, every(0, 86400, 10));
    settings.IniData.TmiRecCount = 20;
    auto w = freeWindow(IDYES);
    TDiagChart *c = w->chartOf(*type->findObject(station, 1));
    ASSERT_TRUE(c);
    ASSERT_TRUE(waitFor([&] { return c->pointCount(0) >= 100; }));
    const std::shared_ptr<TTmiLoad> first = w->tmiLoad->loader();
    MessageBoxSeam::setNextAnswer(IDYES);
    w->CreateGraphics(); // built already: only the question, and a new load
    ASSERT_TRUE(first);
    EXPECT_EQ(first->flStop.load(), 1);
    EXPECT_EQ(first->flRun.load(), 0);
    EXPECT_NE(w->tmiLoad->loader(), first);
    ASSERT_TRUE(waitFor([&] { return w->tmiLoad->idle(); }, 60000));
    QCoreApplication::processEvents();
    const std::vector<double> k = keys(*c, 0, false);
    EXPECT_EQ(k.size(), 8640u);
    EXPECT_TRUE(std::adjacent_find(k.begin(), k.end()) == k.end());
}

TEST_F(LoaderWindow, ClosingWhileTheLoaderRunsHidesTheWindowAndFreesItWhenTheLoaderEnds)
{
    day(kDay, every(0, 86400, 10));
    settings.IniData.TmiRecCount = 20;
    QPointer<TDiagnosticFrm> w = freeWindow(IDYES).release();
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    TDiagChart *c = w->chartOf(*type->findObject(station, 1));
    ASSERT_TRUE(c);
    ASSERT_TRUE(waitFor([&] { return c->pointCount(0) >= 100; }));
    const std::shared_ptr<TTmiLoad> loader = w->tmiLoad->loader();
    ASSERT_TRUE(loader);
    EXPECT_TRUE(w->close() || !w->isVisible());
    ASSERT_TRUE(w); // still there for the loader
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(loader->flDelCharts.load(), 1);
    EXPECT_EQ(loader->flStop.load(), 1);
    EXPECT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }));
    // The strips and their live-chart entries went with the window.
    EXPECT_EQ(live.find(*type->findObject(station, 1)), nullptr);
}

// "Все графики" while the day is still loading: the load stops, the strips are emptied and a new
// load fills the whole day again once the old one has ended, each point once.
TEST_F(LoaderWindow, ReloadingAllWhileLoadingRefillsTheDayOnce)
{
    day(kDay, every(0, 86400, 10));
    settings.IniData.TmiRecCount = 20;
    auto w = freeWindow(IDYES);
    TDiagChart *c = w->chartOf(*type->findObject(station, 1));
    ASSERT_TRUE(c);
    ASSERT_TRUE(waitFor([&] { return c->pointCount(0) >= 100; }));
    const std::shared_ptr<TTmiLoad> first = w->tmiLoad->loader();
    ASSERT_TRUE(first);
    w->MenuUpdateAllClick();
    EXPECT_EQ(first->flStop.load(), 1);
    std::shared_ptr<TTmiLoad> second;
    ASSERT_TRUE(waitFor(
        [&] {
            if (const std::shared_ptr<TTmiLoad> l = w->tmiLoad->loader(); l && l != first)
                second = l;
            return second && w->tmiLoad->idle();
        },
        60000));
    QCoreApplication::processEvents();
    for (int n : {1, 2}) {
        TDiagChart *chart = w->chartOf(*type->findObject(station, n));
        ASSERT_TRUE(chart);
        const std::vector<double> k = keys(*chart, 0, false);
        EXPECT_EQ(k.size(), 8640u) << n;
        EXPECT_TRUE(std::adjacent_find(k.begin(), k.end()) == k.end()) << n;
        EXPECT_EQ(chart->tag(), ChartReady) << n;
    }
}
