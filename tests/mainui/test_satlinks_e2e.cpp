// The satellite-link window through the real main window against the simulator: made by the
// start-up with its tree branch, opened from the tree and "Каналы", filled by the administrator's
// link table request, recoloured by the modems' alarms, emptied of links the server drops and
// reordered with the tree.

#include "alarms/ui/alarm.h"
#include "archive/ui/arhiv.h"
#include "archive/ui/linkviews.h"
#include "main/links.h"
#include "main/my_data.h"
#include "model/ui/tree.h"
#include "model/ui/treemenu.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "sim/sim_poll.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_tools.h"
#include "transport/messages.h"
#include "transport/ui/servr_frm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class SatLinksE2E : public test::ChartAlarmsWorkstationE2E
{
protected:
    void SetUp() override
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
        ChartAlarmsWorkstationE2E::SetUp();
    }

    static std::vector<QString> texts(const NetworkTreeModel &tree, const std::vector<int> &ids)
    {
        std::vector<QString> out;
        for (int id : ids)
            out.push_back(tree.node(id)->text);
        return out;
    }

    // The administrator's "Спутниковые тракты...": the links page asks for the table.
    bool requestLinks(TMainFrm &frm, std::size_t expected)
    {
        // The link nodes are named by their stations: once the names are in.
        const ObjectTypePtr stations = frm.model.FindType(0);
        const auto named = [&](int32_t n) {
            const EquipObjectPtr s = stations ? stations->findObject(0, n) : nullptr;
            return s && !s->Name.startsWith(QStringLiteral("Неопределено"));
        };
        if (!pump([&] { return named(1) && named(3) && named(200); }))
            return false;
        frm.Menu_SetDiagClick(frm.Menu_Channel);
        return pump([&] { return frm.linkReplies->ChannelListPT.size() == expected; });
    }

    static QWidget *group(const CHANNEL &c) { return qobject_cast<QWidget *>(c.GroupPnl.data()); }

    // Every line of every category to a file of the test's own.
    QString logToFile(TMainFrm &frm, const QString &name)
    {
        const QString file = dir.filePath(name);
        frm.log().setFileName(file);
        frm.log().LogData.categories = (1 << LOG_CATEGORY_COUNT) - 1;
        frm.log().LogData.on = 1;
        frm.log().startWriter();
        frm.log().wake();
        // Lines reach the file once the writer holds it open.
        EXPECT_TRUE(pump([&] { return frm.log().LogData.fileOpen.load(); }));
        return file;
    }
    static QString fileText(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? fromCp1251(f.readAll()) : QString();
    }
    // The texts of the alarm window's message list, newest first.
    static QStringList messageTexts(TMainFrm &frm)
    {
        QStringList out;
        const QAbstractItemModel *m = frm.AlarmFrm->MsgListView->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString();
        return out;
    }
    // The operator's click on "Каналы" in the main tool bar.
    void clickChannels(TMainFrm &frm)
    {
        QToolBar *bar = frm.ToolBar_Main;
        QWidget *button = bar->widgetForAction(frm.ToolBtn_Channels);
        ASSERT_TRUE(button);
        ASSERT_TRUE(pump([&] { return button->isEnabled(); }));
        // On a small screen the button is behind the bar's arrow.
        if (!button->isVisible()) {
            auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
            ASSERT_TRUE(more && more->isVisible());
            QTest::mouseClick(more, Qt::LeftButton);
            ASSERT_TRUE(pump([&] { return button->isVisible(); }));
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

TEST_F(SatLinksE2E, TheStartUpMakesTheWindowAndTheLinkTableFillsIt)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    const std::vector<int> branches = tree.childrenOf(tree.firstNode());
    ASSERT_GE(branches.size(), 2u);
    EXPECT_EQ(tree.node(branches[branches.size() - 2])->text, QStringLiteral("Спутниковые тракты"));
    EXPECT_EQ(tree.node(branches.back())->text, QStringLiteral("Архивная диагностика"));
    const int linksNode = findLinksNode(tree);
    ASSERT_EQ(linksNode, branches[branches.size() - 2]);

    // "Каналы" selects the links node, which shows the window.
    TArhivFrm *w = frm.TreeFrm->ChannelFrm;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ApplyBtn->text(), QStringLiteral("Создать"));
    for (QWidget *c : std::initializer_list<QWidget *>{w->DataEdit, w->DateUpDn, w->CalendarDownBtn, w->Label1})
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    ASSERT_GT(w->EquipTree->topLevelItemCount(), 0);
    EXPECT_EQ(w->EquipTree->topLevelItem(0)->childCount() > 0, true);
    EXPECT_TRUE(frm.ToolBtn_Channels->isEnabled());
    frm.ToolBtn_Channels->trigger();
    ASSERT_TRUE(pump([&] { return w->isVisible(); }));
    EXPECT_EQ(tree.idOf(frm.TreeFrm->NetworkTree->currentIndex()), linksNode);
    EXPECT_EQ(frm.TreeFrm->currentFrm.data(), w);
    EXPECT_FALSE(codes().contains(GET_LINES_TABLE));

    // The administrator's command asks for the table: station 1's node with both links.
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    ASSERT_TRUE(requestLinks(frm, 2));
    EXPECT_TRUE(codes().contains(GET_LINES_TABLE));
    ASSERT_EQ(tree.childrenOf(linksNode).size(), 1u);
    const int stationNode = tree.childrenOf(linksNode).front();
    EXPECT_EQ(tree.node(stationNode)->image, IMG_LINK_STATION);
    const EquipObjectPtr moscow = frm.model.FindType(1)->findObject(1, 1)->sttnPT.lock();
    ASSERT_TRUE(moscow);
    EXPECT_EQ(tree.node(stationNode)->text, moscow->Name);
    const std::vector<QString> linkTexts = texts(tree, tree.childrenOf(stationNode));
    ASSERT_EQ(linkTexts.size(), 2u);
    EXPECT_LT(QString::localeAwareCompare(linkTexts[0], linkTexts[1]), 0)
        << linkTexts[0].toStdString() << " / " << linkTexts[1].toStdString();

    // Groups in the tree's order, four chart entries, headers in the modems' status colours.
    const ChannelList &links = frm.linkReplies->ChannelListPT;
    for (const CHANNEL &c : links.items) {
        ASSERT_TRUE(group(c));
        EXPECT_EQ(tree.node(c.LinkNode)->image, IMG_LINK + linkLevel(frm.model, c));
        EXPECT_EQ(tree.node(c.LinkNode)->text, linkTexts[std::size_t(&c == &links.items.front() ? 0 : 1)]);
    }
    w->DiagFrm->UpdateChannelsPosition();
    EXPECT_LT(group(links.items.front())->y(), group(links.items.back())->y());
    EXPECT_EQ(w->DiagFrm->chartList.size(), 4u);
    for (const EQ_ARHIV &e : w->DiagFrm->chartList)
        EXPECT_NE(links.items.front().Id == e.linkId || links.items.back().Id == e.linkId, false);
}

TEST_F(SatLinksE2E, AlarmsRecolourTheLinkAndTheTreeAndTheAnswerRemovesDroppedLinks)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    ASSERT_TRUE(requestLinks(frm, 2));
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    TArhivFrm *w = frm.TreeFrm->ChannelFrm;
    ChannelList &links = frm.linkReplies->ChannelListPT;
    CHANNEL *khabarovsk = links.find(ChannelKey{{1, 1, 2}, {3, 1, 1}});
    ASSERT_TRUE(khabarovsk);

    // A Critical alarm of the slave modem: the header and the link node take level 4.
    AlarmWireEntry critical;
    critical.numzs = 3;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.alarmdesc = QStringLiteral("Неисправность синтезатора");
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return tree.node(khabarovsk->LinkNode)->image == IMG_LINK + 4; }));
    auto *header = qobject_cast<QWidget *>(khabarovsk->HeaderPnl.data());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
              rgbFromColorRef(frm.shell.settings.StatusColors[4]) & 0xFFFFFF);
    EXPECT_EQ(header->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF,
              rgbFromColorRef(frm.shell.settings.StatusTextColors[4]) & 0xFFFFFF);

    // Moving a link node up puts its group first.
    const int stationNode = khabarovsk->SttnNode;
    const int32_t lastId = links.items.back().Id;
    const int lastNode = links.items.back().LinkNode;
    ASSERT_TRUE(frm.treeMenu->commands().ToUpMenuClick(lastNode));
    EXPECT_EQ(links.items.front().Id, lastId);
    w->DiagFrm->UpdateChannelsPosition();
    EXPECT_LT(group(links.items.front())->y(), group(links.items.back())->y());
    EXPECT_EQ(w->DiagFrm->chartList.front().linkId, lastId);

    // A link the server no longer lists goes with its node, group and entries; the station node
    // stays for the other link.
    sim::PollData data;
    ASSERT_TRUE(sim::loadPollData(QStringLiteral(DUVE_SOURCE_DIR "/demo"), data));
    std::erase_if(data.links, [](const ChannelWireEntry &e) { return e.slaveStation == 3; });
    sim.setHandler(GET_LINES_TABLE, [data](const sim::ReceivedRequest &r) {
        return QList<QByteArray>{sim::linkTable(r.id, data.links)};
    });
    QPointer<QObject> gone = khabarovsk->GroupPnl;
    const int goneNode = khabarovsk->LinkNode;
    ASSERT_TRUE(requestLinks(frm, 1));
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(tree.isAlive(goneNode));
    EXPECT_TRUE(tree.isAlive(stationNode));
    EXPECT_EQ(tree.childrenOf(stationNode).size(), 1u);
    EXPECT_EQ(w->DiagFrm->chartList.size(), 2u);
    for (const EQ_ARHIV &e : w->DiagFrm->chartList)
        EXPECT_EQ(e.linkId, links.items.front().Id);
}

TEST_F(SatLinksE2E, TheChartToolbarCreatesAndRemovesTheStripsInTheLinkGroups)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    ASSERT_TRUE(requestLinks(frm, 2));
    frm.ToolBtn_Channels->trigger();
    TArhivFrm *w = frm.TreeFrm->ChannelFrm;
    ASSERT_TRUE(pump([&] { return w->isVisible(); }));
    TDiagnosticFrm &charts = *w->DiagFrm;
    ChannelList &links = frm.linkReplies->ChannelListPT;
    QToolButton *create = frm.diagTools->CurntDiagTB;
    ASSERT_EQ(charts.chartList.size(), 4u);
    ASSERT_TRUE(create->isEnabled());
    EXPECT_EQ(create->toolTip(), QStringLiteral("Создать графики текущей диагностики"));

    const auto linkOfEntry = [&](const EQ_ARHIV &e) -> CHANNEL * {
        for (CHANNEL &c : links.items)
            if (c.Id == e.linkId)
                return &c;
        return nullptr;
    };
    const auto closed = [](const CHANNEL &c) {
        auto *g = qobject_cast<QFrame *>(c.GroupPnl.data());
        auto *h = qobject_cast<QWidget *>(c.HeaderPnl.data());
        return g && h && g->height() == h->height() + 2 * g->frameWidth();
    };
    // Each press that builds: every modem's strip inside its own link's group, after the history
    // question, and the button then offers to remove them.
    const auto expectStripsInGroups = [&] {
        for (const EQ_ARHIV &e : charts.chartList) {
            const CHANNEL *c = linkOfEntry(e);
            ASSERT_TRUE(c);
            ASSERT_TRUE(e.cntrl.panel);
            EXPECT_EQ(e.cntrl.panel->parentWidget(), group(*c));
            EXPECT_EQ(c->ChartsMade, 1);
        }
        EXPECT_EQ(create->toolTip(), QStringLiteral("Удалить графики текущей диагностики"));
    };
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    create->click();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().front().text, TDiagnosticFrm::kDiagLoad);
    expectStripsInGroups();
    // Closed groups with strips keep their whole header on top, the strips cut off below it.
    QCoreApplication::processEvents();
    for (const CHANNEL &c : links.items) {
        auto *g = qobject_cast<QFrame *>(c.GroupPnl.data());
        auto *h = qobject_cast<QWidget *>(c.HeaderPnl.data());
        ASSERT_TRUE(g && h && closed(c));
        EXPECT_EQ(h->height(), h->maximumHeight());
        EXPECT_EQ(h->geometry(), QRect(g->contentsRect().topLeft(), QSize(g->contentsRect().width(), h->height())));
    }
    // A modem in alarm: its title on the level's band in the level's text colour (modem 1/1/2, Major).
    const EquipObjectPtr major = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(major && major->AlarmLevel > 0);
    const auto level = std::size_t(major->AlarmLevel);
    TDiagChart *majorChart = nullptr;
    for (const EQ_ARHIV &e : charts.chartList)
        if (e.object.lock() == major)
            majorChart = e.cntrl.Graphics;
    ASSERT_TRUE(majorChart);
    EXPECT_EQ(majorChart->titleElement()->band.rgb() & 0xFFFFFF,
              rgbFromColorRef(frm.shell.settings.StatusColors[level]) & 0xFFFFFF);
    EXPECT_EQ(majorChart->titleElement()->textColor().rgb() & 0xFFFFFF,
              rgbFromColorRef(frm.shell.settings.StatusTextColors[level]) & 0xFFFFFF);

    // The second press removes the strips; the entries stay with their links, the groups close.
    create->click();
    EXPECT_EQ(charts.chartList.size(), 4u);
    for (const EQ_ARHIV &e : charts.chartList)
        EXPECT_FALSE(e.cntrl.panel);
    for (const CHANNEL &c : links.items) {
        EXPECT_TRUE(closed(c));
        EXPECT_EQ(c.ChartsMade, 0);
    }
    EXPECT_EQ(create->toolTip(), QStringLiteral("Создать графики текущей диагностики"));

    // And the third builds them again, where they belong.
    MessageBoxSeam::setNextAnswer(IDNO);
    create->click();
    expectStripsInGroups();
}

// A modem's strip in the link window and its value box take the modem's alarm level; a refresh
// of the current alarms sets every strip and box back to the no-alarm look until the table
// raises them again.
TEST_F(SatLinksE2E, TheRefreshResetsTheLinkStripsAndTheirValueBoxes)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    ASSERT_TRUE(requestLinks(frm, 2));
    frm.ToolBtn_Channels->trigger();
    TArhivFrm *w = frm.TreeFrm->ChannelFrm;
    ASSERT_TRUE(pump([&] { return w->isVisible(); }));
    TDiagnosticFrm &charts = *w->DiagFrm;
    MessageBoxSeam::setNextAnswer(IDNO);
    frm.diagTools->CurntDiagTB->click();
    const MainSettings &s = frm.shell.settings;
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    const EQ_ARHIV *entry = nullptr;
    for (const EQ_ARHIV &e : charts.chartList)
        if (e.object.lock() == modem && !entry)
            entry = &e;
    ASSERT_TRUE(entry && entry->cntrl.Graphics && entry->cntrl.valueBox && entry->cntrl.valueLabel);
    const auto rgb = [](const QColor &c) { return c.rgb() & 0xFFFFFF; };
    const auto status = [&](const EQ_ARHIV &e) {
        return std::array<uint32_t, 3>{rgb(e.cntrl.Graphics->titleElement()->band),
                                       rgb(e.cntrl.valueBox->palette().color(QPalette::Window)),
                                       rgb(e.cntrl.valueLabel->palette().color(QPalette::WindowText))};
    };
    const auto of = [&](int level) {
        const auto l = std::size_t(level);
        return std::array<uint32_t, 3>{rgbFromColorRef(s.StatusColors[l]) & 0xFFFFFF,
                                       rgbFromColorRef(s.StatusColors[l]) & 0xFFFFFF,
                                       rgbFromColorRef(s.StatusTextColors[l]) & 0xFFFFFF};
    };

    AlarmWireEntry critical;
    critical.numzs = 1;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.alarmdesc = QStringLiteral("Неисправность синтезатора");
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return status(*entry) == of(4); }));

    // The refresh: plain titles, the boxes in the no-alarm colours, before the table comes.
    frm.AlarmFrm->QueryBtnClick();
    for (const EQ_ARHIV &e : charts.chartList) {
        ASSERT_TRUE(e.cntrl.Graphics && e.cntrl.valueBox && e.cntrl.valueLabel);
        EXPECT_FALSE(e.cntrl.Graphics->titleElement()->band.isValid());
        EXPECT_EQ(rgb(e.cntrl.valueBox->palette().color(QPalette::Window)), of(0)[1]);
        EXPECT_EQ(rgb(e.cntrl.valueLabel->palette().color(QPalette::WindowText)), of(0)[2]);
    }
    EXPECT_TRUE(pump([&] { return status(*entry) == of(4); }));
}

// For a look by eye when DUVE_SCREENSHOTS names a folder: the main window with the link window's
// two groups open, as a list and as a table.
TEST_F(SatLinksE2E, Screenshots)
{
    const QString folder = qEnvironmentVariable("DUVE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "DUVE_SCREENSHOTS unset";
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.resize(1400, 900);
    frm.show();
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    ASSERT_TRUE(requestLinks(frm, 2));
    frm.ToolBtn_Channels->trigger();
    TArhivFrm *w = frm.TreeFrm->ChannelFrm;
    ASSERT_TRUE(pump([&] { return w->isVisible(); }));
    w->ApplyBtn->click();
    for (const CHANNEL &c : frm.linkReplies->ChannelListPT.items)
        w->ChannelPanelClick(qobject_cast<QWidget *>(c.HeaderPnl.data()));
    for (QAction *layout : {frm.diagTools->ChListMenu, frm.diagTools->ChTableMenu}) {
        layout->trigger();
        QCoreApplication::processEvents();
        for (EQ_ARHIV &e : w->DiagFrm->chartList)
            if (e.cntrl.Graphics)
                e.cntrl.Graphics->replot();
        EXPECT_TRUE(
            frm.grab().save(folder + QStringLiteral("/links-") + layout->objectName() + QStringLiteral(".png")));
        if (!w->isAncestorOf(&frm) && w->window() != &frm)
            EXPECT_TRUE(
                w->grab().save(folder + QStringLiteral("/linkwin-") + layout->objectName() + QStringLiteral(".png")));
    }
}

// The operator's links outlive a restart and the server's links show once: the store keeps the
// links made here only, the start-up's window reads it on its first showing, and the copies of the
// server's links an earlier store holds neither ask to be added nor show twice, whether the
// server's table comes in before the window is first shown or after.
TEST_F(SatLinksE2E, TheLinkTableKeepsWindowLinksAndARestartShowsEachLinkOnce)
{
    const QString own = QStringLiteral("Резервный тракт");
    QString profile;
    std::vector<CHANNEL> serverLinks;
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        profile = frm.shell.settings.MainWin.RegistryRoot;
        frm.show();
        frm.ToolBtn_Channels->trigger();
        TArhivFrm *w = frm.TreeFrm->ChannelFrm;
        ASSERT_TRUE(pump([&] { return w->isVisible(); }));
        // An operator's link with one member.
        w->CreateChannlBtnClick();
        QTreeWidgetItem *modem = w->EquipTree->topLevelItem(0)->child(0);
        w->EquipTree->setCurrentItem(modem);
        w->CheckBtnClick();
        w->SaveChannels();
        ASSERT_EQ(frm.linkReplies->ChannelListPT.size(), 1u);
        // The server's table merges beside it and keeps it.
        ASSERT_TRUE(requestLinks(frm, 3));
        EXPECT_EQ(frm.linkReplies->ChannelListPT.items.front().Note.left(5), QStringLiteral("Тракт"));
        for (const CHANNEL &c : frm.linkReplies->ChannelListPT.items)
            if (c.FromServer)
                serverLinks.push_back(c);
        ASSERT_EQ(serverLinks.size(), 2u);
        // Renamed: the store is written with the operator's link and its member only.
        w->inputQuery = [&](const QString &, const QString &, const QString &) { return std::optional<QString>(own); };
        w->ChannelBox->setCurrentIndex(0);
        w->ChannelBoxContextPopup();
        EXPECT_EQ(w->ChannelBox->itemText(0), own);
        const RegistryIniFile reg(profile);
        EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 0), 1);
        EXPECT_EQ(reg.readString(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("name"), QString()), own);
        EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("EQ_count"), 0), 1);
        state.flClosing = true;
    }
    // The store as the earlier program wrote it: the server's two links with their two strips too.
    {
        RegistryIniFile reg(profile);
        reg.writeInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 3);
        int i = 1;
        for (const CHANNEL &c : serverLinks) {
            const QString section = QStringLiteral("SatChannels\\Channel_0%1").arg(++i);
            reg.writeInteger(section, QStringLiteral("Master_Sttn"), c.MasterSttn);
            reg.writeInteger(section, QStringLiteral("Master_TypeEQ"), c.MasterTypeEQ);
            reg.writeInteger(section, QStringLiteral("Master_NumEQ"), c.MasterNumEQ);
            int k = 0;
            for (const ModemKey &m : {c.masterKey(), c.slaveKey()}) {
                ++k;
                reg.writeInteger(section, QStringLiteral("0%1_Sttn").arg(k), m.station);
                reg.writeInteger(section, QStringLiteral("0%1_TypeEQ").arg(k), m.type);
                reg.writeInteger(section, QStringLiteral("0%1_NumEQ").arg(k), m.number);
            }
            reg.writeString(section, QStringLiteral("name"), c.Note);
            reg.writeInteger(section, QStringLiteral("EQ_count"), 2);
        }
        reg.sync();
    }

    // After a restart: the operator's link and its member, each server link once with its master
    // and slave strips and its one tree node.
    const auto expectEachLinkOnce = [&](TMainFrm &frm, TArhivFrm *w) {
        const ChannelList &links = frm.linkReplies->ChannelListPT;
        ASSERT_EQ(links.size(), 3u);
        EXPECT_EQ(w->ChannelBox->count(), 1);
        EXPECT_EQ(w->ChannelBox->itemText(0), own);
        EXPECT_EQ(w->DiagFrm->chartList.size(), 5u);
        for (const CHANNEL &c : links.items)
            EXPECT_EQ(std::count_if(w->DiagFrm->chartList.begin(), w->DiagFrm->chartList.end(),
                                    [&](const EQ_ARHIV &e) { return e.linkId == c.Id; }),
                      c.FromServer ? 2 : 1)
                << c.Note.toStdString();
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        std::vector<int> nodes;
        for (int station : tree.childrenOf(findLinksNode(tree)))
            for (int node : tree.childrenOf(station))
                nodes.push_back(node);
        EXPECT_EQ(nodes.size(), 2u);
    };
    const auto showLinks = [&](TMainFrm &frm) {
        frm.ToolBtn_Channels->trigger();
        TArhivFrm *w = frm.TreeFrm->ChannelFrm;
        EXPECT_TRUE(pump([&] { return w->isVisible(); }));
        return w;
    };
    const auto restart = [&] {
        sim.stop();
        QString error;
        EXPECT_TRUE(sim.start(0, &error)) << qPrintable(error);
    };

    // The server's table in before the start-up's window is first shown: the copies are skipped,
    // the only question is the operator's member.
    restart();
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        frm.show();
        ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
        ASSERT_TRUE(requestLinks(frm, 2));
        MessageBoxSeam::reset();
        TArhivFrm *w = showLinks(frm);
        ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
        EXPECT_TRUE(MessageBoxSeam::shown().front().text.endsWith(own + QStringLiteral("'?")))
            << MessageBoxSeam::shown().front().text.toStdString();
        expectEachLinkOnce(frm, w);
        // Shown again, nothing is read twice.
        w->hide();
        showLinks(frm);
        EXPECT_EQ(MessageBoxSeam::shown().size(), 1);
        expectEachLinkOnce(frm, w);
        state.flClosing = true;
    }

    // The window first, the table after: the restored copies give way to the server's links, and
    // the next save keeps the operator's link alone.
    restart();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    TArhivFrm *w = showLinks(frm);
    EXPECT_EQ(w->ChannelBox->count(), 3);
    ASSERT_TRUE(requestLinks(frm, 3));
    ASSERT_TRUE(pump([&] {
        const ChannelList &links = frm.linkReplies->ChannelListPT;
        return links.size() == 3u && std::count_if(links.items.begin(), links.items.end(),
                                                   [](const CHANNEL &c) { return c.FromServer != 0; }) == 2;
    }));
    w->hide();
    showLinks(frm);
    expectEachLinkOnce(frm, w);
    w->SaveChannels();
    const RegistryIniFile reg(profile);
    EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 0), 1);
    EXPECT_EQ(reg.readString(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("name"), QString()), own);
    EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_02"), QStringLiteral("EQ_count"), 0), 0);
    state.flClosing = true;
}

// A store whose counts are wrong (a damaged or hand-made profile) is read for the links and members
// it holds: the first showing of the link window lists them all at once, and the log names the
// counts that disagree.
TEST_F(SatLinksE2E, AStoreWithWrongCountsShowsTheLinksItHolds)
{
    struct Case
    {
        const char *what;
        int32_t links;
        int32_t members;
    };
    const Case cases[] = {{"huge", 2000000000, 2000000000}, {"negative", -7, -1}, {"too small", 1, 1}};
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!first) {
            sim.stop();
            QString error;
            ASSERT_TRUE(sim.start(0, &error)) << qPrintable(error);
        }
        first = false;
        beforeLogin = [&c](TMainFrm &frm) {
            RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
            reg.writeInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), c.links);
            const auto member = [&](const QString &section, int k, int32_t st, int32_t ty, int32_t nu) {
                const QString n = QStringLiteral("%1_").arg(k, 2, 10, QLatin1Char('0'));
                reg.writeInteger(section, n + QStringLiteral("Sttn"), st);
                reg.writeInteger(section, n + QStringLiteral("TypeEQ"), ty);
                reg.writeInteger(section, n + QStringLiteral("NumEQ"), nu);
            };
            const QString main = QStringLiteral("SatChannels\\Channel_01");
            reg.writeString(main, QStringLiteral("name"), QStringLiteral("Основной"));
            reg.writeInteger(main, QStringLiteral("EQ_count"), c.members);
            member(main, 1, 1, 1, 1);
            member(main, 2, 1, 1, 2);
            const QString spare = QStringLiteral("SatChannels\\Channel_02");
            reg.writeString(spare, QStringLiteral("name"), QStringLiteral("Резервный"));
            reg.writeInteger(spare, QStringLiteral("EQ_count"), c.members);
            member(spare, 1, 3, 1, 1);
        };
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        frm.show();
        const QString log = logToFile(frm, QStringLiteral("links-%1.txt").arg(c.what));
        MessageBoxSeam::reset();
        clickChannels(frm);
        TArhivFrm *w = frm.TreeFrm->ChannelFrm;
        ASSERT_TRUE(w);
        ASSERT_TRUE(pump([&] { return w->isVisible(); }));

        // Both links with every member, each added with its question.
        ASSERT_EQ(w->ChannelBox->count(), 2);
        EXPECT_EQ(w->ChannelBox->itemText(0), QStringLiteral("Основной"));
        EXPECT_EQ(w->ChannelBox->itemText(1), QStringLiteral("Резервный"));
        EXPECT_EQ(MessageBoxSeam::shown().size(), 3);
        std::vector<std::pair<QString, int32_t>> strips;
        for (const EQ_ARHIV &e : w->DiagFrm->chartList) {
            const EquipObjectPtr o = e.object.lock();
            ASSERT_TRUE(o);
            const CHANNEL *link = frm.linkReplies->ChannelListPT.byId(e.linkId);
            ASSERT_TRUE(link);
            strips.emplace_back(link->Note, o->Station * 100 + o->Number);
        }
        std::sort(strips.begin(), strips.end());
        EXPECT_EQ(strips, (std::vector<std::pair<QString, int32_t>>{{QStringLiteral("Основной"), 101},
                                                                    {QStringLiteral("Основной"), 102},
                                                                    {QStringLiteral("Резервный"), 301}}));

        // The log names each count that disagrees; a link count above the sections is the
        // writer's (links saved without members have none).
        const QString count = QStringLiteral("TArhivFrm::LoadChannels ChannelsCount=%1,").arg(c.links);
        const QString main = QStringLiteral("TArhivFrm::LoadChannels Channel_01: EQ_count=%1,").arg(c.members);
        ASSERT_TRUE(pump([&] { return fileText(log).contains(main); })) << fileText(log).toStdString();
        EXPECT_EQ(fileText(log).contains(QStringLiteral("ChannelsCount=")), c.links < 2);
        EXPECT_EQ(fileText(log).contains(count), c.links < 2);
        EXPECT_EQ(fileText(log).contains(QStringLiteral("Channel_02: EQ_count")), c.members != 1);

        // The operator renames the chosen link: the store is rewritten whole with its true counts.
        ASSERT_EQ(w->ChannelBox->currentText(), QStringLiteral("Резервный"));
        w->inputQuery = [](const QString &, const QString &, const QString &) {
            return std::optional<QString>(QStringLiteral("Резервный 2"));
        };
        const QPoint at = w->ChannelBox->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->ChannelBox->mapToGlobal(at));
        QApplication::sendEvent(w->ChannelBox, &menu);
        ASSERT_EQ(w->ChannelBox->currentText(), QStringLiteral("Резервный 2"));
        const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
        EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 0), 2);
        EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("EQ_count"), 0), 2);
        EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("02_NumEQ"), 0), 2);
        EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_02"), QStringLiteral("EQ_count"), 0), 1);
        EXPECT_EQ(reg.readString(QStringLiteral("SatChannels\\Channel_02"), QStringLiteral("name"), QString()),
                  QStringLiteral("Резервный 2"));
        state.flClosing = true;
    }
}

// The operator's link window and its equipment panel, as the mouse opens them.
class LinkMarksE2E : public SatLinksE2E
{
protected:
    TArhivFrm *openLinkWindow(TMainFrm &frm)
    {
        // The panel lists only the stations the operator's rights show: once they are in.
        const ObjectTypePtr stations = frm.model.FindType(0);
        const auto granted = [&](int32_t n) {
            const EquipObjectPtr s = stations ? stations->findObject(0, n) : nullptr;
            return s && s->Access != 0;
        };
        if (!pump([&] { return granted(1) && granted(200); }))
            return nullptr;
        clickChannels(frm);
        TArhivFrm *w = frm.TreeFrm->ChannelFrm;
        if (!w || !pump([&] { return w->isVisible(); }))
            return nullptr;
        return w;
    }
    static void showPanel(TArhivFrm *w)
    {
        if (w->EquipPnl->isHidden())
            QTest::mouseClick(w->EquipBtn, Qt::LeftButton);
        ASSERT_TRUE(w->EquipPnl->isVisible());
    }
    static QTreeWidgetItem *nodeOf(const TArhivFrm *w, const EquipObjectPtr &o)
    {
        for (int i = 0; i < w->EquipTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *s = w->EquipTree->topLevelItem(i);
            if (TArhivFrm::objectOfNode(s) == o)
                return s;
            for (int j = 0; j < s->childCount(); ++j)
                if (TArhivFrm::objectOfNode(s->child(j)) == o)
                    return s->child(j);
        }
        return nullptr;
    }
    static std::vector<int> marks(const TArhivFrm *w, const std::vector<EquipObjectPtr> &objects)
    {
        std::vector<int> out;
        for (const EquipObjectPtr &o : objects)
            out.push_back(TArhivFrm::mark(nodeOf(w, o)));
        return out;
    }
    static void doubleClick(TArhivFrm *w, QTreeWidgetItem *node)
    {
        ASSERT_TRUE(node);
        w->EquipTree->scrollToItem(node);
        const QPoint at = w->EquipTree->visualItemRect(node).center();
        // As the system delivers a double click: a click, then the second press as the double
        // click, and its release.
        QWidget *view = w->EquipTree->viewport();
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        QTest::mouseDClick(view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    }
    static void click(QWidget *button)
    {
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The combo opened by the mouse and the item clicked in its list.
    void chooseByMouse(QComboBox *box, const QString &text)
    {
        const int at = box->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(pump([&] { return list->isVisible(); }));
        const QPoint item = list->visualRect(list->model()->index(at, box->modelColumn())).center();
        // Pressed, moved onto and released on the item: the list takes a release only once the
        // mouse has moved away from the press that opened it.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, item);
        QTest::mouseMove(list->viewport(), item);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, item);
        ASSERT_TRUE(pump([&] { return !list->isVisible(); }));
        ASSERT_EQ(box->currentIndex(), at);
    }
    static void rename(TArhivFrm *w, const QString &name)
    {
        w->inputQuery = [name](const QString &, const QString &, const QString &) {
            return std::optional<QString>(name);
        };
        const QPoint at = w->ChannelBox->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->ChannelBox->mapToGlobal(at));
        QApplication::sendEvent(w->ChannelBox, &menu);
    }
    static QStringList questions()
    {
        QStringList out;
        for (const MsgRequest &r : MessageBoxSeam::shown())
            out << r.text;
        return out;
    }
    void restart()
    {
        sim.stop();
        QString error;
        ASSERT_TRUE(sim.start(0, &error)) << qPrintable(error);
    }
};

// A link made by the operator, stored, and restored at the next start keeps its members' marks
// through a choice of the equipment type (mouse or keys) and a choice of the link: a double click
// on a member offers its removal, never a second addition.
TEST_F(LinkMarksE2E, TheTypeChoiceKeepsTheLinkMarksAfterARestart)
{
    QString profile;
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        frm.show();
        profile = frm.shell.settings.MainWin.RegistryRoot;
        TArhivFrm *w = openLinkWindow(frm);
        ASSERT_TRUE(w);
        showPanel(w);
        click(w->CreateChannlBtn);
        // Station 1's two modems join the link, and the link is stored.
        const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
        QTreeWidgetItem *stationNode = nodeOf(w, station);
        ASSERT_TRUE(stationNode);
        w->EquipTree->setCurrentItem(stationNode);
        click(w->CheckBtn);
        ASSERT_EQ(w->DiagFrm->chartList.size(), 2u);
        // A second link without members, stored by its renaming: counted, no section of its own.
        click(w->CreateChannlBtn);
        rename(w, QStringLiteral("Пустой"));
        const RegistryIniFile reg(profile);
        EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 0), 2);
        EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("EQ_count"), 0), 2);
        EXPECT_FALSE(reg.sectionExists(QStringLiteral("SatChannels\\Channel_02")));
        state.flClosing = true;
    }
    restart();

    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const QString log = logToFile(frm, QStringLiteral("restart.txt"));
    const ObjectTypePtr modems = frm.model.FindType(1);
    const EquipObjectPtr first = modems->findObject(1, 1);
    const EquipObjectPtr second = modems->findObject(1, 2);
    const EquipObjectPtr far = modems->findObject(200, 1);
    ASSERT_TRUE(first && second && far);
    MessageBoxSeam::reset();
    TArhivFrm *w = openLinkWindow(frm);
    ASSERT_TRUE(w);
    // The restore asks once per member and marks them as the chosen link's.
    EXPECT_EQ(MessageBoxSeam::shown().size(), 2);
    ASSERT_EQ(w->ChannelBox->count(), 1);
    ASSERT_EQ(w->DiagFrm->chartList.size(), 2u);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{4, 4, 2}));
    const CHANNEL *restored = frm.linkReplies->ChannelListPT.byId(w->ChannelBox->currentData().toInt());
    ASSERT_TRUE(restored);
    const QString restoredName = restored->Note;

    // A store this program wrote gives no count line.
    const QString loaded = QStringLiteral("TArhivFrm::EquipCmBoxChange Finally GO OUT");
    chooseByMouse(w->EquipCmBox, modems->Name);
    ASSERT_TRUE(pump([&] { return fileText(log).contains(loaded); })) << fileText(log).toStdString();
    EXPECT_FALSE(fileText(log).contains(QStringLiteral("ChannelsCount="))) << fileText(log).toStdString();

    // The type chosen with the mouse: the tree lists the modems, the members keep their marks, and
    // a double click on one asks for its removal.
    showPanel(w);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{4, 4, 2}));
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    doubleClick(w, nodeOf(w, first));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(questions().front().startsWith(msgText(MsgId::sArhEqDel1))) << questions().front().toStdString();
    EXPECT_TRUE(questions().front().endsWith(restoredName + QStringLiteral("'?")));
    EXPECT_EQ(w->DiagFrm->chartList.size(), 2u);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{4, 4, 2}));

    // A second link with the far modem; its choice leaves the first link's members shown.
    click(w->CreateChannlBtn);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{3, 3, 2}));
    MessageBoxSeam::reset();
    doubleClick(w, nodeOf(w, far));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(questions().front().startsWith(msgText(MsgId::sArhEqAdd1)));
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{3, 3, 4}));

    // The type chosen with the keys, away and back: the same marks. The box has the focus from a
    // click, whose list Esc closes; the arrows then step through the types.
    ASSERT_TRUE(activate(w->window()));
    click(w->EquipCmBox);
    ASSERT_TRUE(pump([&] { return w->EquipCmBox->view()->isVisible(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pump([&] { return !w->EquipCmBox->view()->isVisible(); }));
    ASSERT_EQ(QApplication::focusWidget(), w->EquipCmBox);
    const int modemsAt = w->EquipCmBox->currentIndex();
    const bool last = modemsAt == w->EquipCmBox->count() - 1;
    QTest::keyClick(QApplication::focusWidget(), last ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_NE(w->EquipCmBox->currentIndex(), modemsAt);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{-1, -1, -1}));
    ASSERT_EQ(QApplication::focusWidget(), w->EquipCmBox);
    QTest::keyClick(QApplication::focusWidget(), last ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(w->EquipCmBox->currentIndex(), modemsAt);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{3, 3, 4}));

    // The first link chosen with the mouse: its members are its own again, the far modem shown.
    chooseByMouse(w->ChannelBox, restoredName);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{4, 4, 3}));
    // Double clicks on members of either link ask for removals.
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    MessageBoxSeam::setNextAnswer(IDNO);
    doubleClick(w, nodeOf(w, second));
    doubleClick(w, nodeOf(w, far));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 2);
    for (const QString &q : questions())
        EXPECT_TRUE(q.startsWith(msgText(MsgId::sArhEqDel1))) << q.toStdString();
    EXPECT_TRUE(questions().front().endsWith(restoredName + QStringLiteral("'?")));
    EXPECT_FALSE(questions().back().endsWith(restoredName + QStringLiteral("'?")));
    EXPECT_EQ(w->DiagFrm->chartList.size(), 3u);

    // Saved: each member once.
    rename(w, restoredName + QStringLiteral(" 2"));
    const RegistryIniFile reg(profile);
    EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 0), 2);
    EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("EQ_count"), 0), 2);
    EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_02"), QStringLiteral("EQ_count"), 0), 1);
    state.flClosing = true;
}

// A store that lists a device twice in one link (as earlier runs wrote it) is restored with each
// device once, asked for once, and the next save writes each once.
TEST_F(LinkMarksE2E, AMemberListedTwiceIsRestoredOnce)
{
    beforeLogin = [](TMainFrm &frm) {
        RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
        reg.writeInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 2);
        const auto member = [&](const QString &section, int k, int32_t st, int32_t nu) {
            const QString n = QStringLiteral("%1_").arg(k, 2, 10, QLatin1Char('0'));
            reg.writeInteger(section, n + QStringLiteral("Sttn"), st);
            reg.writeInteger(section, n + QStringLiteral("TypeEQ"), 1);
            reg.writeInteger(section, n + QStringLiteral("NumEQ"), nu);
        };
        const QString main = QStringLiteral("SatChannels\\Channel_01");
        reg.writeString(main, QStringLiteral("name"), QStringLiteral("Основной"));
        reg.writeInteger(main, QStringLiteral("EQ_count"), 4);
        reg.writeInteger(main, QStringLiteral("Master_Sttn"), 1);
        reg.writeInteger(main, QStringLiteral("Master_TypeEQ"), 1);
        reg.writeInteger(main, QStringLiteral("Master_NumEQ"), 1);
        member(main, 1, 1, 1);
        member(main, 2, 1, 2);
        member(main, 3, 1, 1);
        member(main, 4, 1, 2);
        const QString spare = QStringLiteral("SatChannels\\Channel_02");
        reg.writeString(spare, QStringLiteral("name"), QStringLiteral("Резервный"));
        reg.writeInteger(spare, QStringLiteral("EQ_count"), 1);
        member(spare, 1, 200, 1);
    };
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const ObjectTypePtr modems = frm.model.FindType(1);
    const EquipObjectPtr first = modems->findObject(1, 1);
    const EquipObjectPtr second = modems->findObject(1, 2);
    const EquipObjectPtr far = modems->findObject(200, 1);
    ASSERT_TRUE(first && second && far);
    MessageBoxSeam::reset();
    TArhivFrm *w = openLinkWindow(frm);
    ASSERT_TRUE(w);

    // One question per device, one strip each; the last link read is chosen.
    ASSERT_EQ(MessageBoxSeam::shown().size(), 3) << questions().join(u'\n').toStdString();
    ASSERT_EQ(w->DiagFrm->chartList.size(), 3u);
    ASSERT_EQ(w->ChannelBox->count(), 2);
    EXPECT_EQ(w->ChannelBox->currentText(), QStringLiteral("Резервный"));
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{3, 3, 4}));
    // The main link chosen: its master and its member.
    showPanel(w);
    chooseByMouse(w->ChannelBox, QStringLiteral("Основной"));
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{5, 4, 3}));
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    doubleClick(w, nodeOf(w, second));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(questions().front().startsWith(msgText(MsgId::sArhEqDel1)));

    // The next save writes each member once.
    rename(w, QStringLiteral("Основной 2"));
    const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
    const QString main = QStringLiteral("SatChannels\\Channel_01");
    EXPECT_EQ(reg.readString(main, QStringLiteral("name"), QString()), QStringLiteral("Основной 2"));
    EXPECT_EQ(reg.readInteger(main, QStringLiteral("EQ_count"), 0), 2);
    std::vector<int32_t> stored;
    for (int k = 1; k <= 4; ++k)
        stored.push_back(reg.readInteger(main, QStringLiteral("%1_NumEQ").arg(k, 2, 10, QLatin1Char('0')), 0));
    EXPECT_EQ(stored, (std::vector<int32_t>{1, 2, 0, 0}));
    EXPECT_EQ(reg.readInteger(main, QStringLiteral("Master_NumEQ"), 0), 1);
    EXPECT_EQ(reg.readInteger(QStringLiteral("SatChannels\\Channel_02"), QStringLiteral("EQ_count"), 0), 1);
    state.flClosing = true;
}

// The connection lost and restored with the server window's button: the program registers again
// and keeps its views, so the links tree keeps the marks of the strips it shows, and a double click
// on a member offers its removal, never a second addition.
TEST_F(LinkMarksE2E, TheLinkMarksOutliveALostConnection)
{
    beforeLogin = [](TMainFrm &frm) {
        RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
        reg.writeInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 1);
        const QString main = QStringLiteral("SatChannels\\Channel_01");
        reg.writeString(main, QStringLiteral("name"), QStringLiteral("Основной"));
        reg.writeInteger(main, QStringLiteral("EQ_count"), 2);
        for (int k = 1; k <= 2; ++k) {
            const QString n = QStringLiteral("%1_").arg(k, 2, 10, QLatin1Char('0'));
            reg.writeInteger(main, n + QStringLiteral("Sttn"), 1);
            reg.writeInteger(main, n + QStringLiteral("TypeEQ"), 1);
            reg.writeInteger(main, n + QStringLiteral("NumEQ"), k);
        }
    };
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const ObjectTypePtr modems = frm.model.FindType(1);
    const EquipObjectPtr first = modems->findObject(1, 1);
    const EquipObjectPtr second = modems->findObject(1, 2);
    const EquipObjectPtr far = modems->findObject(200, 1);
    ASSERT_TRUE(first && second && far);
    TArhivFrm *w = openLinkWindow(frm);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->DiagFrm->chartList.size(), 2u);
    ASSERT_EQ(marks(w, {first, second, far}), (std::vector<int>{4, 4, 2}));

    const qsizetype registrations = codes().count(2);
    const qsizetype grantRequests = codes().count(13);
    ASSERT_TRUE(session.dropConnection());
    TServerDisconnect *lost = nullptr;
    ASSERT_TRUE(pump([&] {
        lost = frm.Session->ServerDisconnect;
        return !state.flRegistered.load() && lost && lost->isVisible();
    }));
    QTest::mouseClick(lost->Panel2, Qt::LeftButton);
    // Registered again, and the rights asked for anew: the program is back.
    ASSERT_TRUE(pump([&] {
        return codes().count(2) > registrations && codes().count(13) > grantRequests && state.flRegistered.load();
    }));
    EXPECT_TRUE(state.flLoaded.load());
    EXPECT_EQ(w->DiagFrm->chartList.size(), 2u);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{4, 4, 2}));

    ASSERT_TRUE(w->isVisible());
    showPanel(w);
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    doubleClick(w, nodeOf(w, second));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(questions().front().startsWith(msgText(MsgId::sArhEqDel1))) << questions().front().toStdString();
    EXPECT_EQ(w->DiagFrm->chartList.size(), 2u);
    EXPECT_EQ(marks(w, {first, second, far}), (std::vector<int>{4, 4, 2}));
    state.flClosing = true;
}

// A text from the server with control characters in it (here a link's note) reaches the log file
// on one line of its own, its line break a space and the other characters shown escaped, and the
// message list shows the same line.
TEST_F(SatLinksE2E, AServersNoteWithControlCharactersStaysOnOneLogLine)
{
    sim::PollData data;
    ASSERT_TRUE(sim::loadPollData(QStringLiteral(DUVE_SOURCE_DIR "/demo"), data));
    ASSERT_FALSE(data.links.empty());
    data.links.front().note = QStringLiteral("\x01\x02\r\n\x1b[31m\x7f");
    sim.setHandler(GET_LINES_TABLE, [data](const sim::ReceivedRequest &r) {
        return QList<QByteArray>{sim::linkTable(r.id, data.links)};
    });
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const QString log = logToFile(frm, QStringLiteral("note-log.txt"));
    // The list takes one line a tick: faster, so that the start-up's lines are in before the note's.
    frm.AlarmFrm->MsgListTmr->setInterval(5);
    ASSERT_TRUE(pump([&] { return frm.log().listSize() == 0; }));

    const ObjectTypePtr stations = frm.model.FindType(0);
    ASSERT_TRUE(pump([&] {
        const EquipObjectPtr s = stations ? stations->findObject(0, 200) : nullptr;
        return s && !s->Name.startsWith(QStringLiteral("Неопределено"));
    }));
    frm.Menu_Channel->trigger();
    ASSERT_TRUE(pump([&] { return frm.linkReplies->ChannelListPT.size() == 2; }));

    const QString shown = QStringLiteral("примечание='\\x01\\x02 \\x1b[31m\\x7f'");
    QStringList lines;
    ASSERT_TRUE(pump([&] {
        lines.clear();
        for (const QString &l : fileText(log).split(QStringLiteral("\r\n")))
            if (l.contains(QStringLiteral("Добавлен канал")) && l.contains(QStringLiteral("примечание='\\")))
                lines << l;
        return !lines.isEmpty();
    })) << fileText(log).toStdString();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().endsWith(shown)) << lines.front().toStdString();
    // Nothing of the note's own reached the file: every CR and LF is the writer's line end.
    const QString text = fileText(log);
    EXPECT_EQ(text.count(QLatin1Char('\r')), text.count(QStringLiteral("\r\n")));
    EXPECT_EQ(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
    for (char16_t c : {u'\x01', u'\x02', u'\x1b', u'\x7f'})
        EXPECT_FALSE(text.contains(QChar(c))) << int(c);

    // The message list shows the same entry: the file's line without its time stamp.
    const QString entry = lines.front().mid(lines.front().indexOf(QStringLiteral("Добавлен канал")));
    ASSERT_TRUE(pump([&] { return messageTexts(frm).contains(entry); })) << entry.toStdString();
    state.flClosing = true;
}

} // namespace
