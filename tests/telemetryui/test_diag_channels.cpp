// The chart window inside the satellite-link window, on a small host standing in for that window:
// the links' strips and value boxes, the list and table layouts, the value label's click and the
// hot value label.

#include "main/links.h"
#include "main/settings.h"
#include "platform/msgbox.h"
#include "support/linkgroup.h"
#include "support/tmimodel.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_tools.h"
#include "telemetry/ui/diag_valuelabel.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QBoxLayout>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TmiParamSpec;

namespace {

// The height of a link's header bar. The layout tests add it to the height of the strips when
// working out group heights.
constexpr int kHeader = 24;

// The satellite-link window as far as its chart window needs it: a group panel with a header bar
// per link, and a chart list entry per modem.
struct LinkHost
{
    // Registers type 1 with EbNo and Temp, puts every parameter into TmiPrm, and points the host
    // at this object's members. Link n is numbered n*100 and joins master object 2n-1 at station 1
    // to slave 2n at station 2, so entries 2n-1 and 2n belong to link n.
    explicit LinkHost(int links)
    {
        // The message box seam is reset here and again in the destructor, so its state does not
        // pass between tests.
        MessageBoxSeam::reset();
        type = test::addTmiType(
            model, 1,
            {{QStringLiteral("EbNo"), 'F', 0, 1, 0, 0, QStringLiteral("Eb/No"), 1, 1, 1, QStringLiteral("дБ")},
             {QStringLiteral("Temp"), 'I', 4, 0, 0, 0, QStringLiteral("Температура"), 2}});
        type->TmiPrm.emplace();
        for (const ParameterPtr &p : *type->Params)
            type->TmiPrm->push_back(p);
        settings.IniData.GmtTime = true;
        host.settings = &settings;
        host.CurrentDate = &today;
        host.feed = &feed;
        host.log = &log;
        host.state = &state;
        host.Pnl_Client = &window;
        host.liveCharts = &live;
        host.ActiveChartForm = &active;
        // Records the number of each object whose parameters were asked for, so the click test can
        // tell which modem was opened.
        host.strip.equipParams = [this](const EquipObjectPtr &o) { params.push_back(o->Number); };
        window.resize(900, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The form is deleted in the destructor body, before the host, model and list it points at
        // are destroyed.
        w = new TDiagnosticFrm(&window, &host);
        // Both windows are the host window. linkChartOf finds nothing once linkWindow is cleared.
        w->archiveWindow = &window;
        w->linkWindow = &window;
        // The strip height. A group with both strips stacked is kHeader + 2 * 120.
        w->config.Height = 120;
        w->links = &list;
        w->linkModel = &model;
        layout->addWidget(w);
        for (int n = 1; n <= links; ++n) {
            CHANNEL c;
            c.Number = n * 100;
            c.MasterSttn = 1;
            c.MasterTypeEQ = 1;
            c.MasterNumEQ = 2 * n - 1;
            c.SlaveSttn = 2;
            c.SlaveTypeEQ = 1;
            c.SlaveNumEQ = 2 * n;
            c.Note = QStringLiteral("Тракт %1").arg(n);
            c.Id = n;
            const EquipObjectPtr master = test::addTmiObject(model, *type, 1, 2 * n - 1);
            const EquipObjectPtr slave = test::addTmiObject(model, *type, 2, 2 * n);
            master->Access = slave->Access = 1;
            // Adds chart list entries for the link's master and slave.
            test::addLinkEntries(*w, c, master, slave);
            list.items.push_back(c);
        }
    }
    ~LinkHost()
    {
        delete w;
        MessageBoxSeam::reset();
    }

    // The link's group panel and header bar, as the satellite-link window makes them.
    QFrame *group(int n) { return test::makeLinkGroup(*w, link(n), kHeader); }
    CHANNEL &link(int n) { return *std::next(list.items.begin(), n - 1); }
    // Finds an entry by its object's number and throws when no entry has it.
    EQ_ARHIV &entry(int number)
    {
        for (EQ_ARHIV &e : w->chartList)
            if (e.object.lock()->Number == number)
                return e;
        throw std::out_of_range("no entry");
    }

    // Members are built in declaration order, so state exists before log, and log before feed,
    // which take them in their initializers.
    NetworkModel model;
    ObjectTypePtr type;
    ChannelList list;
    MainSettings settings;
    QDate today{2026, 12, 14};
    TransportState state;
    Log log{state, QString()};
    ChartFeed feed{log, state};
    LiveCharts live;
    QPointer<QWidget> active;
    DiagHost host;
    QWidget window;
    TDiagnosticFrm *w = nullptr;
    std::vector<int> params;
};

} // namespace

TEST(DiagChannels, TheTimeCaptionShowsTheOffsetOfLocalTime)
{
    struct Case
    {
        bool gmt;
        int32_t bias;
        const char *text;
    };
    // With gmt set the bias is ignored. Otherwise the bias counts minutes with the opposite sign:
    // -330 shows UTC+5:30 and 60 shows UTC-1:00.
    for (const Case &c : {Case{true, -180, "Время: UTC"}, Case{false, -330, "Время: UTC+5:30"},
                          Case{false, 60, "Время: UTC-1:00"}, Case{false, 0, "Время: UTC+0:00"}}) {
        ChartZone z;
        z.gmt = c.gmt;
        z.biasMinutes = c.bias;
        EXPECT_EQ(TDiagnosticFrm::linkTimeCaption(z), QString::fromUtf8(c.text)) << c.bias;
    }
}

TEST(DiagChannels, StripsGoIntoTheLinksGroupsWithValueBoxesInTheHeader)
{
    // Three links make six entries, 1 to 6.
    LinkHost h(3);
    h.group(1);
    h.group(2);                           // link 3 has no group panel yet
    // An entry with linkId 1 but no object must be passed over without making a strip.
    h.w->chartList.push_back(EQ_ARHIV{}); // an entry without an object
    h.w->chartList.back().linkId = 1;
    // The first call returns true because it made strips. The second finds nothing new and returns
    // false.
    EXPECT_TRUE(h.w->CreateChannelGraphics());
    EXPECT_FALSE(h.w->CreateChannelGraphics()); // nothing new the second time

    for (int n : {1, 2, 3, 4}) {
        EQ_ARHIV &e = h.entry(n);
        ASSERT_TRUE(e.cntrl.Graphics) << n;
        // Entry n belongs to link (n + 1) / 2, so entry 3 goes into link 2's group.
        EXPECT_EQ(e.cntrl.panel->parentWidget(), h.link((n + 1) / 2).GroupPnl.data()) << n;
        EXPECT_EQ(e.cntrl.Graphics->xAxis->label(), QStringLiteral("Время: UTC"));
        ASSERT_TRUE(e.cntrl.valueLabel) << n;
        // Before any value the label holds two spaces, the title with its unit and a colon.
        EXPECT_EQ(e.cntrl.valueLabel->text(), QStringLiteral("  Eb/No (дБ): "));
    }
    // Link 3 has no group panel, so its entries 5 and 6 get no strip.
    EXPECT_FALSE(h.entry(5).cntrl.Graphics);
    EXPECT_FALSE(h.entry(6).cntrl.panel);
    EXPECT_EQ(h.link(1).ChartsMade, 1);
    EXPECT_EQ(h.link(3).ChartsMade, 0);
    // Master on the left of the header bar, slave on the right.
    auto *hl = qobject_cast<QBoxLayout *>(qobject_cast<QWidget *>(h.link(1).HeaderPnl.data())->layout());
    ASSERT_TRUE(hl);
    // The master's value box is the first item of the header layout and the slave's the last.
    EXPECT_EQ(hl->itemAt(0)->widget(), h.entry(1).cntrl.valueBox.data());
    EXPECT_EQ(hl->itemAt(hl->count() - 1)->widget(), h.entry(2).cntrl.valueBox.data());
    // The window's object is the first strip's when it had none.
    EXPECT_EQ(h.w->object.lock()->Number, 1);

    // The strips go with the window's other strips, value boxes included.
    h.w->DeleteGraphics();
    // Deleting the strips takes their value boxes out of the header layout, leaving one item.
    EXPECT_EQ(hl->count(), 1);
}

TEST(DiagChannels, TableAndListLayoutsPlaceTheVisibleGroups)
{
    LinkHost h(4);
    for (int n = 1; n <= 4; ++n)
        h.group(n);
    h.w->CreateChannelGraphics();
    // The hidden group must leave no hole in either layout.
    qobject_cast<QWidget *>(h.link(2).GroupPnl.data())->hide(); // takes no place, shifts no column
    h.window.show();
    QCoreApplication::processEvents();
    // G is the gap around and between groups in the table layout.
    const int G = 5;
    const int groupH = kHeader + 2 * 120;
    const auto geometry = [&h](int n) { return qobject_cast<QWidget *>(h.link(n).GroupPnl.data())->geometry(); };

    h.w->channelsMode = QStringLiteral("ChTableMenu");
    h.w->UpdateChannelsPosition();
    // Links 1 and 4 on the left, 3 on the right; the scroll range is the taller column.
    const int H = 2 * (groupH + G);
    int W = h.w->scroll->width();
    // The vertical scroll bar takes its width only when the content is taller than the viewport.
    if (h.w->scroll->height() < H)
        W -= h.w->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Two columns share the width left after three gaps. For example, W 885 gives C (885 - 15) / 2
    // = 435.
    const int C = (W - 3 * G) / 2;
    EXPECT_EQ(geometry(1), QRect(G, G, C, groupH));
    EXPECT_EQ(geometry(3), QRect(2 * G + C, G, C, groupH));
    EXPECT_EQ(geometry(4), QRect(G, 2 * G + groupH, C, groupH));
    EXPECT_EQ(h.w->strips->minimumHeight(), H);

    h.w->channelsMode = QStringLiteral("ChListMenu");
    h.w->UpdateChannelsPosition();
    // The list layout stacks the visible groups from the top with no gaps, so its height is three
    // groups.
    EXPECT_EQ(geometry(1).topLeft(), QPoint(0, 0));
    EXPECT_EQ(geometry(3).topLeft(), QPoint(0, groupH));
    EXPECT_EQ(geometry(4).topLeft(), QPoint(0, 2 * groupH));
    EXPECT_EQ(h.w->strips->minimumHeight(), 3 * groupH);

    // Two charts per row: only the master modem's chart is narrowed.
    h.w->config.Single = 0;
    h.w->UpdateChannelsPosition();
    QCoreApplication::processEvents();
    // With two charts per row, the master's chart is limited to half its group's width and the
    // slave's stays unlimited.
    EXPECT_EQ(h.entry(1).cntrl.Graphics->maximumWidth(), geometry(1).width() / 2);
    EXPECT_EQ(h.entry(2).cntrl.Graphics->maximumWidth(), QWIDGETSIZE_MAX);

    // Any other item of the view button lays nothing out.
    const QRect before = geometry(3);
    h.w->channelsMode = QStringLiteral("ChOtherMenu");
    h.w->config.Single = 1;
    h.w->UpdateChannelsPosition();
    EXPECT_EQ(geometry(3), before);
}

TEST(DiagChannels, TheValueLabelOpensTheModemsParametersAndLightsUpUnderTheMouse)
{
    LinkHost h(1);
    h.group(1);
    h.w->CreateChannelGraphics();
    QLabel *master = h.entry(1).cntrl.valueLabel;
    QLabel *slave = h.entry(2).cntrl.valueLabel;
    ASSERT_TRUE(master && slave);
    // A click on the slave's label asks for the parameters of object 2.
    h.w->ChannelPrmClick(slave);
    EXPECT_EQ(h.params, std::vector<int>{2});

    // The label's look is the frame shadow of its parent frame.
    const auto shadow = [](QLabel *l) { return qobject_cast<QFrame *>(l->parentWidget())->frameShadow(); };
    h.w->ChannelMouseMove(master, {});
    EXPECT_EQ(h.w->hotLabel.data(), master);
    EXPECT_EQ(shadow(master), QFrame::Raised);
    h.w->ChannelMouseDown(master, Qt::LeftButton);
    EXPECT_EQ(shadow(master), QFrame::Sunken); // pressed
    h.w->ChannelMouseUp(master, Qt::LeftButton);
    EXPECT_EQ(shadow(master), QFrame::Raised);
    h.w->ChannelMouseMove(slave, {});
    EXPECT_EQ(h.w->hotLabel.data(), slave);
    // Moving to another label sets the previous one back to sunken.
    EXPECT_EQ(shadow(master), QFrame::Sunken);
    h.w->ChannelMouseMove(qobject_cast<QWidget *>(h.link(1).HeaderPnl.data()), {});
    // Moving over anything but a value label clears the hot label.
    EXPECT_EQ(h.w->hotLabel.data(), nullptr);
    EXPECT_EQ(shadow(slave), QFrame::Sunken);
}

// Pictures of the host in both layouts, for looking at: DUVE_SHOT_DIR=<folder>.
TEST(DiagChannels, Screenshots)
{
    const QString dir = qEnvironmentVariable("DUVE_SHOT_DIR");
    // Runs only when a folder for the pictures is given.
    if (dir.isEmpty())
        GTEST_SKIP() << "DUVE_SHOT_DIR unset";
    LinkHost h(3);
    for (int n = 1; n <= 3; ++n)
        h.group(n);
    h.w->CreateChannelGraphics();
    for (EQ_ARHIV &e : h.w->chartList)
        if (TDiagChart *c = e.cntrl.Graphics)
            for (int t = 0; t < 86400; t += 600) {
                // A point every 600 s over the day, with series 0 offset by the object number so
                // the strips look different.
                c->addXY(0, t, 8 + 3 * std::sin(t / 5000.0 + e.object.lock()->Number), 0);
                c->addXY(1, t, 40 + 10 * std::cos(t / 7000.0), 0);
            }
    h.window.resize(1000, 800);
    h.window.show();
    for (const char *mode : {"ChListMenu", "ChTableMenu"}) {
        h.w->channelsMode = QLatin1String(mode);
        h.w->UpdateChannelsPosition();
        QCoreApplication::processEvents();
        for (EQ_ARHIV &e : h.w->chartList)
            if (e.cntrl.Graphics)
                e.cntrl.Graphics->replot();
        // Each picture is saved under its layout's name.
        EXPECT_TRUE(h.window.grab().save(QDir(dir).filePath(QLatin1String(mode) + QStringLiteral(".png"))));
    }
}

TEST(DiagChannels, TheFeedWritesEachModemsValueIntoItsOwnValueLabel)
{
    LinkHost h(1);
    h.group(1);
    h.w->CreateChannelGraphics();
    const EquipObjectPtr master = h.entry(1).object.lock();
    const EquipObjectPtr slave = h.entry(2).object.lock();
    const auto param = [&h](const char *key) -> const TParameter & {
        for (const ParameterPtr &p : *h.type->Params)
            if (p->key == QLatin1String(key))
                return *p;
        throw std::out_of_range(key);
    };
    const TParameter &ebNo = param("EbNo");
    const TParameter &temp = param("Temp");

    // One frame of the master: the right-axis value first, which the label does not show.
    ChannelChart c = linkChartOf(*h.w, *master);
    ASSERT_EQ(c.chart, static_cast<TmiChart *>(h.entry(1).cntrl.Graphics.data()));
    ASSERT_NE(c.label, nullptr);
    // One frame feeds Temp, then EbNo, then a second EbNo of 99, all with the gate open at the
    // same x.
    const auto frame = [&](double x, double temperature, double value) {
        FrameCharts f;
        f.channel = c.chart;
        f.label = c.label;
        f.gate = true;
        f.x = x;
        h.feed.feedValue(f, temp, temperature);
        h.feed.feedValue(f, ebNo, value);
        h.feed.feedValue(f, ebNo, 99); // a second value of the frame stays off the label
    };
    frame(1000, 40, 12.34);
    // Once it holds a value, the label has one leading space and a trailing space. 12.34 is shown
    // as 12.3, and the slave's label stays empty.
    EXPECT_EQ(h.entry(1).cntrl.valueLabel->text(), QStringLiteral(" Eb/No (дБ): 12.3 "));
    EXPECT_EQ(h.entry(2).cntrl.valueLabel->text(), QStringLiteral("  Eb/No (дБ): "));
    frame(1010, 41, 7);
    EXPECT_EQ(h.entry(1).cntrl.valueLabel->text(), QStringLiteral(" Eb/No (дБ): 7.0 "));
    // The label shows only the first EbNo of each frame, but both values are charted: two frames
    // of two values make four points.
    EXPECT_EQ(h.entry(1).cntrl.Graphics->pointCount(0), 4);

    c = linkChartOf(*h.w, *slave);
    EXPECT_EQ(c.chart, static_cast<TmiChart *>(h.entry(2).cntrl.Graphics.data()));
    // No strip of the object, or not the satellite-link window: nothing to feed.
    const EquipObjectPtr stranger = test::addTmiObject(h.model, *h.type, 3, 9);
    EXPECT_FALSE(linkChartOf(*h.w, *stranger).chart);
    // Outside the satellite-link window both the chart and the label are null.
    h.w->linkWindow = nullptr;
    EXPECT_FALSE(linkChartOf(*h.w, *master).chart);
    EXPECT_FALSE(linkChartOf(*h.w, *master).label);
}

TEST(DiagChannels, StripHeightAndPairingResizeTheOpenLinkGroups)
{
    LinkHost h(2);
    QFrame *open = h.group(1);
    QFrame *closed = h.group(2);
    h.w->CreateChannelGraphics();
    h.w->channelsMode = QStringLiteral("ChListMenu");
    h.window.show();
    QCoreApplication::processEvents();
    // The frame's border on both sides, which every group height includes.
    const int frame = 2 * open->frameWidth();
    // The closed group is folded to its header bar and must keep that height through every case.
    closed->setFixedHeight(kHeader + frame); // folded to its header bar

    struct Case
    {
        int height;
        int single;
        int openHeight; // header, frame and the strips it shows
    };
    // With single 1 the two strips are stacked: height 150 gives kHeader + frame + 300. With
    // single 0 they share one row, so a single strip height is added.
    for (const Case &c : {Case{150, 1, kHeader + frame + 2 * 150}, Case{150, 0, kHeader + frame + 150},
                          Case{200, 0, kHeader + frame + 200}, Case{200, 1, kHeader + frame + 2 * 200}}) {
        h.w->config.Height = c.height;
        h.w->config.Single = c.single;
        // The toolbar's height and row commands end in these.
        h.w->applyStripHeight();
        h.w->applyRowLayout();
        QCoreApplication::processEvents();
        EXPECT_EQ(open->height(), c.openHeight) << c.height << " " << c.single;
        EXPECT_EQ(closed->height(), kHeader + frame) << c.height << " " << c.single;
        // The list follows: the folded group right under the open one.
        EXPECT_EQ(closed->y(), open->y() + open->height()) << c.height << " " << c.single;
        // The list's minimum height is the open group plus the folded one.
        EXPECT_EQ(h.w->strips->minimumHeight(), c.openHeight + kHeader + frame);
    }
}

TEST(DiagChannels, TheToolbarListsTheLinkModemsParametersOnceWithTheirViewState)
{
    LinkHost h(2);
    h.group(1);
    h.group(2);
    for (const ParameterPtr &p : *h.type->Params)
        p->chartMenuItem = 0;
    h.w->CreateChannelGraphics();
    // The toolbar label is expected to show this title.
    h.window.setWindowTitle(QStringLiteral("Спутниковые тракты"));
    QToolBar bar;
    auto *label = new QLabel(&bar);
    bar.addWidget(label);
    DiagToolsHost th;
    th.ActiveChartForm = &h.active;
    // The host window is reported as the channels window, so the tools treat the form as the
    // satellite-link window.
    th.chartWindows = [&h] {
        ChartWindows w;
        w.ChannelFrm = &h.window;
        return w;
    };
    auto *tools = new DiagTools(&bar, label, th, &bar);
    // The toolbar callbacks are stubbed out, so only the menus and their states are tested.
    tools->CurntDiagTBClick = [](TDiagnosticFrm &) { return true; };
    tools->AddPrmClick = [](TDiagnosticFrm &, const QString &) {};
    tools->RemovePrmClick = [](TDiagnosticFrm &, const QString &) {};
    h.host.tools = tools;
    // With no object set, ShowDiagnosticTools must pick one itself.
    h.w->object.reset();

    const auto entries = [&] {
        QStringList out;
        for (QAction *a : tools->SeriesMenu->actions())
            out << a->text();
        return out;
    };
    // Reports whether the named action under the Температура submenu is enabled.
    const auto temp = [&](const char *item) {
        for (QAction *a : tools->SeriesMenu->actions())
            if (a->text() == QStringLiteral("Температура"))
                return a->menu()->findChild<QAction *>(QLatin1String(item))->isEnabled();
        throw std::out_of_range(item);
    };
    h.w->ShowDiagnosticTools();
    // Four modems of one type: each parameter once.
    EXPECT_EQ(entries(),
              (QStringList{QStringLiteral("Все"), QStringLiteral("Eb/No (дБ)"), QStringLiteral("Температура")}));
    EXPECT_TRUE(tools->ChannelsTB->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("Спутниковые тракты"));
    EXPECT_EQ(h.w->object.lock(), h.entry(1).object.lock()); // the first link's master
    // Temp is shown on the strips, so it can be removed but not added.
    EXPECT_FALSE(temp("AddPrm"));
    EXPECT_TRUE(temp("RemovePrm"));

    // Hidden on the first master's strip: the parameter can be added again.
    TDiagChart *master = h.entry(1).cntrl.Graphics;
    // Hiding Temp on the first master's strip makes it addable again and no longer removable.
    for (int i = 0; i < master->seriesCount(); ++i)
        if (master->seriesTitle(i) == QStringLiteral("Температура"))
            master->graph(i)->setVisible(false);
    h.w->ShowDiagnosticTools();
    // The menu still lists each parameter once.
    EXPECT_EQ(entries().size(), 3);
    EXPECT_TRUE(temp("AddPrm"));
    EXPECT_FALSE(temp("RemovePrm"));
}
