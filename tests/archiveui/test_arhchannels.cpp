// The satellite-link window's link definitions on their own: creating, renaming, deleting links,
// masters and members with their questions, the link store in the profile's settings, and the
// chart layout by link (parameter list, strip order, header clicks, station filter).

#include "archive/ui/arhiv.h"
#include "archive/ui/linkviews.h"
#include "main/links.h"
#include "main/settings.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "support/tmimodel.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace duve;

namespace {

constexpr const char *kProfile = "SOFTWARE\\KESTREL\\links-test";

// Stations 1 and 2, each with modems 1 and 2 of the link type 7 and a plain device of type 8.
class LinkWindowTest : public ::testing::Test
{
protected:
    LinkWindowTest() : log(state, dir.path())
    {
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        MessageBoxSeam::reset();
        modems = test::addTmiType(model, 7, {{QStringLiteral("Eb/No"), 'F', 0, 1, 0, 0, QStringLiteral("Eb/No")}});
        modems->TypeFlags = 1;
        modems->Name = QStringLiteral("Модем");
        plain = test::addTmiType(model, 8, {{QStringLiteral("Level"), 'F', 0, 1, 0, 0, QStringLiteral("Уровень")}});
        ObjectType st;
        st.TypeNum = 0;
        st.Name = QStringLiteral("ЗС");
        stations = model.addType(std::move(st));
        for (int n : {1, 2}) {
            EquipObject s;
            s.Number = n;
            s.Name = QStringLiteral("Станция %1").arg(n);
            s.Access = 1;
            const EquipObjectPtr so = model.addObject(*stations, std::move(s));
            for (const ObjectTypePtr &t : {modems, plain})
                for (int i = 1; i <= 2; ++i) {
                    const EquipObjectPtr o = test::addTmiObject(model, *t, n, i);
                    o->Access = 1;
                    o->sttnPT = so;
                }
        }
        host.settings = &settings;
        host.CurrentDate = &today;
        host.log = &log;
        host.state = &state;
        state.flLoaded = true;
        w = makeWindow();
    }
    ~LinkWindowTest() override
    {
        w.reset();
        MessageBoxSeam::reset();
        SettingsStore::setRootFolder(QString());
    }

    std::unique_ptr<TArhivFrm> makeWindow()
    {
        auto frm = std::make_unique<TArhivFrm>(nullptr, &host, &model);
        frm->DiagFrm->tmiLoad.reset();
        ArhivLinkRole role;
        role.links = &links;
        role.profileKey = QString::fromLatin1(kProfile);
        role.CurntDiagTBClick = [this] { ++createCharts; };
        frm->makeLinkWindow(std::move(role));
        frm->ShowChannelEquipment();
        frm->inputQuery = [this](const QString &, const QString &, const QString &) { return nextInput; };
        frm->resize(900, 600);
        return frm;
    }

    // Station s (0-based), child i: modems first, then the plain devices are not listed.
    QTreeWidgetItem *node(int s, int i = -1)
    {
        QTreeWidgetItem *st = w->EquipTree->topLevelItem(s);
        return i < 0 ? st : st->child(i);
    }
    void check(QTreeWidgetItem *n)
    {
        w->EquipTree->setCurrentItem(n);
        w->CheckBtnClick();
    }
    int32_t stored(const QString &section, const QString &ident)
    {
        RegistryIniFile reg(QString::fromLatin1(kProfile));
        return reg.readInteger(section, ident, -1);
    }
    QString storedText(const QString &section, const QString &ident)
    {
        RegistryIniFile reg(QString::fromLatin1(kProfile));
        return reg.readString(section, ident, QStringLiteral("<none>"));
    }
    std::vector<int32_t> stripLinks() const
    {
        std::vector<int32_t> out;
        for (const EQ_ARHIV &e : w->DiagFrm->chartList)
            out.push_back(e.linkId);
        return out;
    }
    QStringList boxes() const
    {
        QStringList out;
        for (const MsgRequest &r : MessageBoxSeam::shown())
            out << r.text;
        return out;
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    NetworkModel model;
    ObjectTypePtr modems, plain, stations;
    MainSettings settings;
    QDate today{2024, 3, 1};
    DiagHost host;
    ChannelList links;
    std::optional<QString> nextInput;
    int createCharts = 0;
    std::unique_ptr<TArhivFrm> w;
};

TEST_F(LinkWindowTest, TheEquipmentTreeListsTheLinkEquipmentByStation)
{
    ASSERT_EQ(w->EquipTree->topLevelItemCount(), 2);
    ASSERT_EQ(node(0)->childCount(), 2); // type 8 is no link equipment
    EXPECT_EQ(node(0)->text(0), QStringLiteral("Станция 1"));
    // The type's name joins the caption unless the object's name holds it.
    const EquipObjectPtr m = modems->findObject(1, 1);
    EXPECT_EQ(node(0, 0)->text(0),
              m->Name + (m->Name.contains(QStringLiteral("Модем")) ? QStringLiteral(" [#1]")
                                                                   : QStringLiteral(" [Модем #1]")));
    EXPECT_EQ(w->ApplyBtn->text(), QStringLiteral("Создать"));
    EXPECT_TRUE(w->DataEdit->isHidden());
}

TEST_F(LinkWindowTest, CreatingRenamingAndDeletingLinks)
{
    // A new link is named by the count of links + 1, so a deletion can repeat a name.
    w->CreateChannlBtnClick();
    w->CreateChannlBtnClick();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.items.front().Note, QStringLiteral("Тракт #1"));
    EXPECT_EQ(w->ChannelBox->currentText(), QStringLiteral("Тракт #2"));
    EXPECT_TRUE(w->DeleteChannlBtn->isEnabled());
    ASSERT_TRUE(links.items.back().GroupPnl && links.items.back().HeaderPnl);

    struct Rename
    {
        const char *name;
        std::optional<QString> input;
        QString after;
    };
    const Rename renames[] = {
        {"cancelled", std::nullopt, QStringLiteral("Тракт #2")},
        {"empty input keeps the name", QString(), QStringLiteral("Тракт #2")},
        {"trimmed", QStringLiteral("  Север  "), QStringLiteral("Север")},
        {"blanks give an empty name", QStringLiteral("   "), QString()},
    };
    for (const Rename &r : renames) {
        SCOPED_TRACE(r.name);
        nextInput = r.input;
        w->ChannelBoxContextPopup();
        EXPECT_EQ(links.items.back().Note, r.after);
        EXPECT_EQ(w->ChannelBox->currentText(), r.after);
        EXPECT_EQ(links.items.back().HeaderPnl->findChild<QLabel *>(QStringLiteral("HeaderCaption"))->text(), r.after);
    }

    // Deleting asks first (the spelling is the program's own); "Нет" keeps the link.
    w->ChannelBox->setCurrentIndex(0);
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    w->DeleteChannlBtnClick();
    ASSERT_EQ(boxes(), QStringList{QStringLiteral("Вы хотите удалить спутниковый тратк 'Тракт #1'?")});
    EXPECT_EQ(links.size(), 2u);
    QPointer<QObject> group = links.items.front().GroupPnl;
    w->DeleteChannlBtnClick();
    EXPECT_EQ(links.size(), 1u);
    EXPECT_TRUE(group.isNull());
    EXPECT_EQ(w->ChannelBox->count(), 1);
    w->CreateChannlBtnClick();
    EXPECT_EQ(links.items.back().Note, QStringLiteral("Тракт #2"));
}

TEST_F(LinkWindowTest, MembersAndMastersAreAskedForAndStored)
{
    // Without a chosen link an addition is refused.
    check(node(0, 0));
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("Выберите спутниковый тракт для изменений.")});
    EXPECT_TRUE(w->DiagFrm->chartList.empty());

    w->CreateChannlBtnClick();
    w->CreateChannlBtnClick();
    CHANNEL &first = links.items.front();
    CHANNEL &second = links.items.back();
    w->ChannelBox->setCurrentIndex(0);
    w->ChannelBoxChange();
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    check(node(0, 0));
    EXPECT_TRUE(w->DiagFrm->chartList.empty());
    check(node(0, 0));
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes()[1], QStringLiteral("Вы хотите добавить объект '") + node(0, 0)->text(0) +
                              QStringLiteral("'\rв состав тракта 'Тракт #1'?"));
    EXPECT_EQ(stripLinks(), std::vector<int32_t>{first.Id});
    EXPECT_EQ(TArhivFrm::mark(node(0, 0)), TArhivFrm::EquipLink);

    // A station master: mark 1, no strip. An equipment master: mark 5 and a strip of the link.
    w->EquipTree->setCurrentItem(node(1));
    w->SetMainChannBtnClick();
    EXPECT_EQ(first.MasterLevel, 0);
    EXPECT_EQ(first.ChosenMaster, (ModemKey{0, 0, 2}));
    EXPECT_EQ(TArhivFrm::mark(node(1)), TArhivFrm::StationMaster);
    EXPECT_EQ(w->DiagFrm->chartList.size(), 1u);
    w->EquipTree->setCurrentItem(node(0, 1));
    w->SetMainChannBtnClick();
    EXPECT_EQ(first.MasterLevel, 1);
    EXPECT_EQ(first.ChosenMaster, (ModemKey{1, 7, 2}));
    EXPECT_EQ(TArhivFrm::mark(node(0, 1)), TArhivFrm::EquipMaster);
    EXPECT_EQ(TArhivFrm::mark(node(1)), TArhivFrm::StationNormal);
    EXPECT_EQ(stripLinks(), (std::vector<int32_t>{first.Id, first.Id}));

    // The same object made the second link's master leaves the first without one.
    w->ChannelBox->setCurrentIndex(1);
    w->ChannelBoxChange();
    w->EquipTree->setCurrentItem(node(0, 1));
    w->SetMainChannBtnClick();
    EXPECT_FALSE(first.hasChosenMaster());
    EXPECT_EQ(second.ChosenMaster, (ModemKey{1, 7, 2}));

    // Station-wide: station 2's unmarked modems join the second link; the store follows.
    w->EquipTree->setCurrentItem(node(1));
    w->CheckBtn->setChecked(false);
    w->CheckBtnClick();
    EXPECT_EQ(stripLinks(), (std::vector<int32_t>{first.Id, second.Id, second.Id, second.Id}));
    EXPECT_EQ(stored(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount")), 2);
    const QString s1 = QStringLiteral("SatChannels\\Channel_01");
    const QString s2 = QStringLiteral("SatChannels\\Channel_02");
    EXPECT_EQ(storedText(s1, QStringLiteral("name")), QStringLiteral("Тракт #1"));
    EXPECT_EQ(stored(s1, QStringLiteral("EQ_count")), 1);
    EXPECT_EQ(stored(s1, QStringLiteral("Master_Sttn")), -1);
    EXPECT_EQ(stored(s1, QStringLiteral("01_Sttn")), 1);
    EXPECT_EQ(stored(s1, QStringLiteral("01_TypeEQ")), 7);
    EXPECT_EQ(stored(s1, QStringLiteral("01_NumEQ")), 1);
    EXPECT_EQ(stored(s2, QStringLiteral("EQ_count")), 3);
    EXPECT_EQ(stored(s2, QStringLiteral("Master_Sttn")), 1);
    EXPECT_EQ(stored(s2, QStringLiteral("Master_TypeEQ")), 7);
    EXPECT_EQ(stored(s2, QStringLiteral("Master_NumEQ")), 2);

    // A link without members is not written with a name.
    w->CreateChannlBtnClick();
    w->SaveChannels();
    EXPECT_EQ(stored(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount")), 3);
    EXPECT_EQ(storedText(QStringLiteral("SatChannels\\Channel_03"), QStringLiteral("name")), QStringLiteral("<none>"));

    // The next run, the window made from the tree, restores both member links, asking once per
    // member, and not the empty one.
    {
        RegistryIniFile reg(QString::fromLatin1(kProfile));
        reg.deleteKey(s1, QStringLiteral("name"));
    }
    w.reset();
    links.items.clear();
    MessageBoxSeam::reset();
    w = makeWindow();
    w->LoadChannels();
    w->show();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.items.front().Note, QStringLiteral("Channel #1"));
    EXPECT_EQ(links.items.back().ChosenMaster, (ModemKey{1, 7, 2}));
    EXPECT_EQ(MessageBoxSeam::shown().size(), 4);
    EXPECT_EQ(w->DiagFrm->chartList.size(), 4u);
    // Shown again: the store is not read twice.
    w->hide();
    w->show();
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(MessageBoxSeam::shown().size(), 4);

    // The start-up's window, which nobody restores, reads the store on its first showing, once.
    w.reset();
    links.items.clear();
    MessageBoxSeam::reset();
    w = makeWindow();
    w->show();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(MessageBoxSeam::shown().size(), 4);
    EXPECT_EQ(w->DiagFrm->chartList.size(), 4u);
    w->hide();
    w->show();
    w->LoadChannels();
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(MessageBoxSeam::shown().size(), 4);
    EXPECT_EQ(w->DiagFrm->chartList.size(), 4u);
}

// The server's links are not the operator's: the store keeps only the links made here, and a copy
// of a server link left by an earlier store (same name, same members) never shows it twice, whether
// the server's table is in before the store is read or comes after.
TEST_F(LinkWindowTest, TheStoreKeepsTheOperatorsLinksAndNotTheServers)
{
    const QString serverName = QStringLiteral("Станция 1 - Станция 2");
    const auto addServerLink = [&] {
        CHANNEL s;
        s.MasterSttn = 1;
        s.MasterTypeEQ = 7;
        s.MasterNumEQ = 1;
        s.SlaveSttn = 2;
        s.SlaveTypeEQ = 7;
        s.SlaveNumEQ = 1;
        s.FromServer = 1;
        s.Confirmed = 1;
        s.KeyDevice = s.masterKey();
        s.Note = serverName;
        links.add(s);
        LinkViews v{model, links};
        v.frm = w.get();
        UpdateChannelsView(v);
    };
    const auto linkNamed = [&](const QString &name, bool fromServer) {
        return std::count_if(links.items.begin(), links.items.end(), [&](const CHANNEL &c) {
            return c.Note == name && (c.FromServer != 0) == fromServer;
        });
    };
    addServerLink();
    ASSERT_EQ(w->DiagFrm->chartList.size(), 2u);
    // The operator's link holds the server link's master modem too.
    w->CreateChannlBtnClick();
    check(node(0, 0));
    w->SaveChannels();
    EXPECT_EQ(stored(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount")), 1);
    EXPECT_EQ(storedText(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("name")),
              QStringLiteral("Тракт #1"));
    EXPECT_EQ(stored(QStringLiteral("SatChannels\\Channel_01"), QStringLiteral("01_NumEQ")), 1);
    EXPECT_EQ(stored(QStringLiteral("SatChannels\\Channel_02"), QStringLiteral("EQ_count")), -1);

    // A store written the earlier way: the server's link with its two strips, and a link of the
    // same name with other members, which is the operator's.
    {
        RegistryIniFile reg(QString::fromLatin1(kProfile));
        reg.writeInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 3);
        const QString copy = QStringLiteral("SatChannels\\Channel_02");
        reg.writeInteger(copy, QStringLiteral("Master_Sttn"), 1);
        reg.writeInteger(copy, QStringLiteral("Master_TypeEQ"), 7);
        reg.writeInteger(copy, QStringLiteral("Master_NumEQ"), 1);
        for (int k : {1, 2}) {
            // The slave's strip first: the order of the members does not matter.
            reg.writeInteger(copy, QStringLiteral("0%1_Sttn").arg(k), k == 1 ? 2 : 1);
            reg.writeInteger(copy, QStringLiteral("0%1_TypeEQ").arg(k), 7);
            reg.writeInteger(copy, QStringLiteral("0%1_NumEQ").arg(k), 1);
        }
        reg.writeString(copy, QStringLiteral("name"), serverName);
        reg.writeInteger(copy, QStringLiteral("EQ_count"), 2);
        const QString other = QStringLiteral("SatChannels\\Channel_03");
        reg.writeInteger(other, QStringLiteral("01_Sttn"), 2);
        reg.writeInteger(other, QStringLiteral("01_TypeEQ"), 7);
        reg.writeInteger(other, QStringLiteral("01_NumEQ"), 2);
        reg.writeString(other, QStringLiteral("name"), serverName);
        reg.writeInteger(other, QStringLiteral("EQ_count"), 1);
        reg.sync();
    }
    const auto restart = [&] {
        w.reset();
        links.items.clear();
        MessageBoxSeam::reset();
        w = makeWindow();
    };
    const auto expectEachOnce = [&] {
        EXPECT_EQ(links.size(), 3u);
        EXPECT_EQ(linkNamed(serverName, true), 1);
        EXPECT_EQ(linkNamed(serverName, false), 1);
        EXPECT_EQ(linkNamed(QStringLiteral("Тракт #1"), false), 1);
        EXPECT_EQ(w->DiagFrm->chartList.size(), 4u);
        EXPECT_EQ(w->ChannelBox->count(), 2);
    };

    // The table in before the store is read: the copy is skipped, no question about its modems.
    restart();
    addServerLink();
    w->show();
    expectEachOnce();
    EXPECT_EQ(MessageBoxSeam::shown().size(), 2);
    for (const QString &text : boxes())
        EXPECT_FALSE(text.contains(node(1, 0)->text(0))) << text.toStdString();

    // The table after it: the restored copy gives way to the server's link with its strips.
    restart();
    w->show();
    ASSERT_EQ(links.size(), 3u);
    QPointer<QObject> copyGroup;
    for (const CHANNEL &c : links.items)
        if (std::count_if(w->DiagFrm->chartList.begin(), w->DiagFrm->chartList.end(),
                          [&](const EQ_ARHIV &e) { return e.linkId == c.Id; }) == 2)
            copyGroup = c.GroupPnl;
    ASSERT_TRUE(copyGroup);
    // The copy's member the operator's link holds as well was added without taking it from that link.
    EXPECT_EQ(MessageBoxSeam::shown().size(), 3);
    addServerLink();
    expectEachOnce();
    EXPECT_TRUE(copyGroup.isNull());
    EXPECT_EQ(TArhivFrm::mark(node(1, 0)), TArhivFrm::EquipHidden);
    w->ChannelBox->setCurrentIndex(0);
    w->ChannelBoxChange();
    EXPECT_EQ(w->ChannelBox->currentText(), QStringLiteral("Тракт #1"));
    EXPECT_EQ(TArhivFrm::mark(node(0, 0)), TArhivFrm::EquipLink);
    const CHANNEL *server = nullptr;
    for (const CHANNEL &c : links.items)
        if (c.FromServer)
            server = &c;
    ASSERT_TRUE(server);
    EXPECT_EQ(std::count_if(w->DiagFrm->chartList.begin(), w->DiagFrm->chartList.end(),
                            [&](const EQ_ARHIV &e) { return e.linkId == server->Id; }),
              2);

    // Saved again: the operator's two links and nothing of the server's.
    w->SaveChannels();
    EXPECT_EQ(stored(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount")), 2);
    EXPECT_EQ(stored(QStringLiteral("SatChannels\\Channel_02"), QStringLiteral("EQ_count")), 1);
    EXPECT_EQ(stored(QStringLiteral("SatChannels\\Channel_03"), QStringLiteral("EQ_count")), -1);
}

TEST_F(LinkWindowTest, TheChartLayoutByLink)
{
    // Two types whose parameters share a menu caption give one entry.
    ChartMenuItem item;
    item.caption = QStringLiteral("Eb/No (дБ)");
    model.chartMenuItems.push_back(item);
    (*modems->Params)[0]->chartMenuItem = 0;
    (*plain->Params)[0]->chartMenuItem = 0;
    CHANNEL a;
    a.FromServer = 1;
    a.MasterSttn = 1, a.MasterTypeEQ = 7, a.MasterNumEQ = 1;
    a.SlaveSttn = 2, a.SlaveTypeEQ = 8, a.SlaveNumEQ = 1;
    a.Note = QStringLiteral("A");
    CHANNEL &la = links.add(a);
    w->CollectChannelParameters();
    EXPECT_EQ(w->TmiPrmList.size(), 1u);

    // Keys by link position, the slave after the master; a list starting above 0 is reversed.
    CHANNEL b;
    b.Note = QStringLiteral("B");
    CHANNEL &lb = links.add(b);
    auto entry = [&](const CHANNEL &l, const EquipObjectPtr &o) {
        EQ_ARHIV e;
        e.linkId = l.Id;
        e.object = o;
        w->DiagFrm->chartList.push_back(std::move(e));
    };
    entry(lb, plain->findObject(1, 2));
    entry(la, plain->findObject(2, 1));
    entry(la, modems->findObject(1, 1));
    w->SortChannelCharts();
    std::vector<int32_t> keys;
    for (const EQ_ARHIV &e : w->DiagFrm->chartList)
        keys.push_back(e.sortKey);
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 20}));
    EXPECT_EQ(la.ChartCount, 2);
    EXPECT_EQ(la.Number, 0);
    EXPECT_EQ(lb.Number, 1);
    // B first and without strips: the sorted list starts above 0 and is turned round.
    links.items.splice(links.items.end(), links.items, links.items.begin());
    w->DiagFrm->chartList.pop_back();
    w->SortChannelCharts();
    keys.clear();
    for (const EQ_ARHIV &e : w->DiagFrm->chartList)
        keys.push_back(e.sortKey);
    EXPECT_EQ(keys, (std::vector<int32_t>{21, 20}));
}

TEST_F(LinkWindowTest, HeadersExpandCollapseAndFilterTheGroups)
{
    CHANNEL a;
    a.FromServer = 1;
    a.MasterSttn = 1, a.MasterTypeEQ = 7, a.MasterNumEQ = 1;
    a.SlaveSttn = 2, a.SlaveTypeEQ = 7, a.SlaveNumEQ = 1;
    a.Note = QStringLiteral("Станция 1 - Станция 2");
    CHANNEL &la = links.add(a);
    w->makeLinkPanels(la, la.Note, la.Note, Qt::white, Qt::black, 0);
    CHANNEL b;
    b.Note = QStringLiteral("Окно");
    w->AddChannel(b);
    CHANNEL &lb = links.items.back();
    auto *ga = qobject_cast<QWidget *>(la.GroupPnl.data());
    auto *ha = qobject_cast<QWidget *>(la.HeaderPnl.data());
    auto *gb = qobject_cast<QWidget *>(lb.GroupPnl.data());
    ASSERT_TRUE(ga && ha && gb);
    w->show();
    const int collapsed = ga->height();

    // Nothing built yet: a click runs the create-charts action and keeps the height.
    w->ChannelPanelClick(ha);
    EXPECT_EQ(createCharts, 1);
    EXPECT_EQ(ga->height(), collapsed);
    // "Развернуть все" stops at the first group without strips, after the same action.
    w->MenuGraphicsShowClick();
    EXPECT_EQ(createCharts, 2);

    // Built strips: the click opens the group by their heights and closes it again.
    for (const EquipObjectPtr &o : {modems->findObject(1, 1), modems->findObject(2, 1)}) {
        EQ_ARHIV e;
        e.linkId = la.Id;
        e.object = o;
        w->DiagFrm->chartList.push_back(std::move(e));
    }
    w->DiagFrm->config.Height = 80;
    w->DiagFrm->config.Single = 1;
    ASSERT_TRUE(w->DiagFrm->CreateChannelGraphics());
    ASSERT_EQ(la.ChartsMade, 1);
    ga->setFixedHeight(collapsed);
    w->ChannelPanelClick(ha);
    EXPECT_EQ(ga->height(), collapsed + 160);
    w->ChannelPanelClick(ha);
    EXPECT_EQ(ga->height(), collapsed);
    w->DiagFrm->config.Single = 0; // two a row: the pair shares one row
    w->ChannelPanelClick(ha);
    EXPECT_EQ(ga->height(), collapsed + 80);
    w->MenuGraphicsHideClick();
    EXPECT_EQ(ga->height(), collapsed);

    // The station menu: a server link names both stations, a window link opens none.
    w->ChannelPanelMouseDown(qobject_cast<QWidget *>(lb.HeaderPnl.data()), Qt::RightButton, QPoint(10, 10));
    EXPECT_FALSE(w->ChannelsMenu->isVisible());
    w->ChannelPanelMouseDown(ha, Qt::RightButton, QPoint(10, 10));
    EXPECT_EQ(w->ES1->text(), QStringLiteral("Станция 1"));
    EXPECT_EQ(w->ES2->text(), QStringLiteral("Станция 2"));
    EXPECT_TRUE(w->ChannelsMenu->isVisible());
    w->ChannelsMenu->hide();
    // Filtering by station 2 hides the window link; "Все" shows it again.
    w->ES1Click(w->ES2);
    EXPECT_FALSE(ga->isHidden());
    EXPECT_TRUE(gb->isHidden());
    w->ES1Click(w->All1);
    EXPECT_FALSE(gb->isHidden());
}

} // namespace
