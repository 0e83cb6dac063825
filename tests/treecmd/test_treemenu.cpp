/*
 * Drives the network tree's popup menu, TreeMenu, on a TreeFixture form. MenuFixture adds a
 * satellite-links group with a master and two links, builds the menu on a TreeCmdHost that either
 * stands alone or goes through a logged-in SimServer, and shows the form fully expanded. Tests
 * press the right button on a node through the view, then read items by object name or trigger
 * them. Results are checked in the tree's child order, a ChannelList, the requests queued and
 * received by the simulator, the questions recorded by MessageBoxSeam and the waiting window.
 */
#include "main/smallreplies.h"
#include "model/ui/treemenu.h"
#include "modelui/tree_fixture.h"
#include "treecmd/treecmd_fixture.h"
#include "views/ui/wait.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace duve;
using namespace duve::test;

namespace {

struct MenuFixture : TreeFixture
{
    TransportState st;
    std::unique_ptr<TreeMenu> menu;
    // These are the node ids of the links group, its master and its two links; each stays -1 until
    // the constructor adds it.
    int links = -1, master = -1, link1 = -1, link2 = -1;

    explicit MenuFixture(SimServer *server = nullptr)
    {
        // This is set before the menu is created, so the menu is built with it on.
        settings.ShowRedunCh = true;
        links = tree().addNode(-1, QStringLiteral("Спутниковые тракты"), IMG_LINKS);
        master = tree().addNode(links, QStringLiteral("ЗС 1"), IMG_LINK_STATION, NodeKind::Link);
        link1 = tree().addNode(master, QStringLiteral("ЗС 3 [Модем]"), IMG_LINK, NodeKind::Link);
        link2 = tree().addNode(master, QStringLiteral("ЗС 7 [Модем]"), IMG_LINK + 3, NodeKind::Link);
        TreeCmdHost host;
        // Without a server, the menu works on the fixture's own state, with no log and a
        // default-constructed queue.
        host.state = server ? &server->st : &st;
        host.log = server ? &server->log : nullptr;
        if (server)
            host.queue = server->link();
        // With this always true, the synchronisation items depend only on the node and the user's
        // role.
        host.baseUploadVisible = [] { return true; };
        menu = std::make_unique<TreeMenu>(&frm, host);
        // With popupOnPress cleared, tests learn what a press would show from popupState() and
        // then read the items.
        menu->popupOnPress = false;
        // The form is shown tall and fully expanded so every node has a valid visual rectangle for
        // rightPress to click.
        frm.resize(400, 900);
        frm.show();
        frm.NetworkTree->expandAll();
    }
    // A right press on the node, through the tree view as the operator would do it.
    bool rightPress(int id)
    {
        // An invalid rectangle means the node is not on screen; the check fails, but the press
        // still goes ahead.
        const QRect r = frm.NetworkTree->visualRect(tree().indexOf(id));
        EXPECT_TRUE(r.isValid());
        QTest::mousePress(frm.NetworkTree->viewport(), Qt::RightButton, {}, r.center());
        // Returns whether the press opened the menu; it is false for nodes that have none.
        return menu->popupState().open;
    }
    bool enabled(const char *name) { return menu->item(name)->isEnabled(); }
    bool visible(const char *name) { return menu->item(name)->isVisible(); }
    // Returns the first child with the given image, or -1 when no child has it.
    int firstChildOf(int id, int32_t image)
    {
        for (int c : tree().childrenOf(id))
            if (tree().node(c)->image == image)
                return c;
        return -1;
    }
};

} // namespace

TEST(TreeMenu, ItemsFollowTheNodeKindAndTheRole)
{
    MenuFixture f;
    const int station = f.station(1);
    const int modem1 = f.nodeOf(f.net.modem->findObject(1, 1));
    const int diag = f.firstChildOf(station, IMG_CUR_DIAG);
    const int diagType = f.tree().childrenOf(diag).front();
    // Items: open, Параметры, вверх, вниз, Наименование, Сортировать, Синхронизация (visible, enabled),
    // Резервный канал, Организовать, Закрыть, Изменить (phone).
    struct Row
    {
        const char *what;
        int node;
        int32_t role;
        // Rows for nodes with no menu give just {false}. The rest of their array is zero and is
        // never compared, because the loop skips a closed menu.
        std::array<bool, 12> want;
    };
    // The first link cannot move up and the last cannot move down. An operator sees
    // synchronisation but cannot start it. Only an administrator gets reserve-channel create and
    // the phone change.
    const std::vector<Row> rows = {
        {"root", f.root, 1, {false}},
        {"current diagnostics", diag, 1, {false}},
        {"its type entry", diagType, 1, {false}},
        {"first link", f.link1, 0, {true, false, false, true, false, false, false, false, false, false, false, false}},
        {"last link", f.link2, 0, {true, false, true, false, false, false, false, false, false, false, false, false}},
        {"station, operator",
         station,
         0,
         {true, false, false, false, true, false, true, false, true, false, false, false}},
        {"station, admin", station, 1, {true, false, false, false, true, false, true, true, true, true, false, true}},
        {"first equipment, operator",
         modem1,
         0,
         {true, true, false, true, true, true, true, false, false, false, false, false}},
        {"first equipment, admin",
         modem1,
         1,
         {true, true, false, true, true, true, true, true, false, false, false, false}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Role 0 is the operator and 1 the administrator, as the row names say; the role is
        // changed before each press.
        f.st.UserRole = r.role;
        const bool open = f.rightPress(r.node);
        EXPECT_EQ(open, r.want[0]);
        if (!open)
            continue;
        const std::array<bool, 12> got = {open,
                                          f.enabled("PropertyMenu"),
                                          f.enabled("ToUpMenu"),
                                          f.enabled("ToDownMenu"),
                                          f.visible("NameMenu"),
                                          f.visible("SortMenu"),
                                          f.visible("BaseMenu"),
                                          f.enabled("BaseMenu"),
                                          f.visible("RedundChnMenu"),
                                          f.enabled("RedundCreateMenu"),
                                          f.enabled("RedundCloseMenu"),
                                          f.enabled("RedundSetMenu")};
        EXPECT_EQ(got, r.want);
    }
    // An administrator's synchronisation items name the station; an operator's keep no tag.
    f.st.UserRole = 1;
    f.rightPress(modem1);
    // 'ЗС 1' is the station node's text, placed after the fixed prefix.
    EXPECT_EQ(f.menu->item("BaseUpload")->text(), QStringLiteral("Синхронизировать ЗС ЗС 1"));
    // NameCurMenu shows the object's name alone, without the number suffix.
    EXPECT_EQ(f.menu->item("NameCurMenu")->text(), QStringLiteral("Модем"));
    // The tool buttons follow the same node: for the first equipment, down is enabled and up is
    // not.
    EXPECT_TRUE(f.ToolBtn_Dn->isEnabled());
    EXPECT_FALSE(f.ToolBtn_Up->isEnabled());
    f.st.UserRole = 0;
    // After an operator's press both tags are clear, so nothing from the administrator's popup
    // carries over.
    f.rightPress(station);
    EXPECT_FALSE(f.menu->popupState().syncTag);
    EXPECT_FALSE(f.menu->popupState().scriptsTag);
}

// A move that would take the first child up or the last child down returns false and keeps the
// order. A move through the menu swaps the node with its neighbour.
TEST(TreeMenu, MovingAtTheEdgesChangesNothingAndSortingRestoresTheOrder)
{
    MenuFixture f;
    const int station = f.station(1);
    const std::vector<int> configured = f.tree().childrenOf(station);
    ASSERT_GE(configured.size(), 4u);
    // The diagnostics node is the last configured child, so it is the one tried at the bottom
    // edge.
    ASSERT_EQ(f.tree().node(configured.back())->image, IMG_CUR_DIAG);
    TreeCommands &cmd = f.menu->commands();

    EXPECT_FALSE(cmd.ToUpMenuClick(configured.front()));
    EXPECT_FALSE(cmd.ToDownMenuClick(configured.back()));
    EXPECT_EQ(f.tree().childrenOf(station), configured);

    // Through the menu: the second equipment up.
    f.rightPress(configured[1]);
    f.menu->item("ToUpMenu")->trigger();
    std::vector<int> moved = configured;
    std::swap(moved[0], moved[1]);
    EXPECT_EQ(f.tree().childrenOf(station), moved);

    const auto texts = [&] {
        QStringList out;
        for (int c : f.tree().childrenOf(station))
            out << f.tree().node(c)->text;
        return out;
    };
    f.rightPress(configured[0]);
    // Sorting by name is stable: the two 'Модем' nodes keep their relative order, and the
    // diagnostics node stays last whatever its text.
    f.menu->item("SortName")->trigger();
    // Equal names keep their order; the diagnostics node stays last.
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Конвертор"), QStringLiteral("Модем"), QStringLiteral("Модем"),
                                    QStringLiteral("Усилитель"), QStringLiteral("Текущая диагностика")}));
    EXPECT_TRUE(f.menu->item("SortName")->isChecked());
    f.rightPress(configured[0]);
    // Sorting by index puts the children back in configured order, even after the manual move, and
    // unchecks the name sort.
    f.menu->item("SortIndex")->trigger();
    EXPECT_EQ(f.tree().childrenOf(station), configured);
    EXPECT_FALSE(f.menu->item("SortName")->isChecked());
}

// Channels 1 and 2 point at the two link nodes and channel 3 at none. Moving a link node swaps its
// channel in the list and calls channelsReordered; moving equipment leaves the list alone.
TEST(TreeMenu, MovingALinkNodeMovesItsLinkOnly)
{
    MenuFixture f;
    ChannelList channels;
    for (int32_t n : {1, 2, 3}) {
        CHANNEL c;
        c.Number = n;
        channels.items.push_back(c);
    }
    channels.items.front().LinkNode = f.link1;
    std::next(channels.items.begin())->LinkNode = f.link2;
    int rebuilt = 0;
    f.menu->commands().host.channels = &channels;
    // Counts how often the commands report the channel order as changed.
    f.menu->commands().host.channelsReordered = [&] { ++rebuilt; };
    const auto numbers = [&] {
        std::vector<int32_t> out;
        for (const CHANNEL &c : channels.items)
            out.push_back(c.Number);
        return out;
    };
    f.rightPress(f.link2);
    f.menu->item("ToUpMenu")->trigger();
    EXPECT_EQ(f.tree().childrenOf(f.master), (std::vector<int>{f.link2, f.link1}));
    // link2 is now first: channel 2 has moved ahead of channel 1, and channel 3 is untouched.
    EXPECT_EQ(numbers(), (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(rebuilt, 1);
    // Moving link2 back down restores the order and makes the second call to channelsReordered.
    f.menu->commands().ToDownMenuClick(f.link2);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{1, 2, 3}));

    // Equipment moves only in the tree.
    const int second = f.tree().childrenOf(f.station(1))[1];
    f.menu->commands().ToUpMenuClick(second);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{1, 2, 3}));
    // The count is still 2, so the equipment move made no call.
    EXPECT_EQ(rebuilt, 2);
}

// As an administrator on the simulator, opening and closing the reserve channel, setting the phone
// number and restarting the server each ask first or take input. Every record sent is compared
// byte for byte.
TEST(TreeMenu, DialUpChannelPhoneAndRestartAskThenSendTheExactRecords)
{
    SimServer server;
    server.login(QStringLiteral("admin"), QStringLiteral("demo-admin"));
    MenuFixture f(&server);
    std::optional<QString> typed;
    // The query returns whatever typed holds, and an empty optional acts as a cancel.
    f.menu->commands().host.inputQuery = [&](const QString &, const QString &, const QString &) { return typed; };
    const int32_t session = server.st.SessionID;
    const EquipObjectPtr st1 = f.net.station(1);
    st1->Phone = QStringLiteral("111");
    // Checks that the newest queued request has the given code and that the simulator got exactly
    // that record with these fields and optional text. It returns the request's id for ordering
    // checks.
    const auto sentLast = [&](int32_t code, std::initializer_list<int32_t> fields, const QByteArray &text = {},
                              int offset = 0) {
        const Control r = server.lastPending();
        EXPECT_EQ(r.code(), code);
        EXPECT_EQ(server.received(code, r.id()), expectedRecord(code, r.id(), session, fields, text, offset));
        return r.id();
    };

    ASSERT_TRUE(f.rightPress(f.station(1)));
    // The phone item shows the station's Phone, which was set just above.
    EXPECT_EQ(f.menu->item("RedundNumbrMenu")->text(), QStringLiteral("Phone: 111"));
    EXPECT_TRUE(f.enabled("RedundCreateMenu"));
    EXPECT_FALSE(f.enabled("RedundCloseMenu"));

    // No sends nothing and changes nothing.
    std::size_t before = server.pending();
    // MessageBoxSeam answers the next question without a dialog and records the question's text.
    MessageBoxSeam::setNextAnswer(IDNO);
    f.menu->item("RedundCreateMenu")->trigger();
    EXPECT_EQ(server.pending(), before);
    // A refused create leaves the station's Position at 0.
    EXPECT_EQ(st1->Position, 0);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text, QStringLiteral("Вы хотите открыть резервный канал на ЗС ЗС 1 #1?"));

    MessageBoxSeam::setNextAnswer(IDYES);
    f.menu->item("RedundCreateMenu")->trigger();
    // Station 1 is the only field, right after the 12-byte head.
    const int32_t created = sentLast(REDUND_CREATE, {1});
    ASSERT_TRUE(f.rightPress(f.station(1)));
    // After the create, the next popup offers close instead of create; after the close, it offers
    // create again.
    EXPECT_FALSE(f.enabled("RedundCreateMenu"));
    EXPECT_TRUE(f.enabled("RedundCloseMenu"));
    f.menu->item("RedundCloseMenu")->trigger();
    const int32_t closed = sentLast(REDUND_CLOSE, {1});
    EXPECT_GT(closed, created); // every record is new, with a new number
    f.rightPress(f.station(1));
    EXPECT_TRUE(f.enabled("RedundCreateMenu"));

    // The phone: unchanged or cancelled sends nothing; a long number is cut to its field.
    before = server.pending();
    // Typing the current number and then cancelling both end without a request.
    typed = QStringLiteral("111");
    f.menu->item("RedundSetMenu")->trigger();
    typed.reset();
    f.menu->item("RedundSetMenu")->trigger();
    EXPECT_EQ(server.pending(), before);
    st1->Position = 1;
    // A 120-digit number is cut to the 91 bytes of the phone field at kPhoneOffset.
    typed = QString(120, QLatin1Char('9'));
    f.menu->item("RedundSetMenu")->trigger();
    sentLast(PUT_PHONE, {1}, QByteArray(91, '9'), kPhoneOffset);
    // Sending the phone leaves Position at 0, although it was set to 1 just before.
    EXPECT_EQ(st1->Position, 0);
    EXPECT_EQ(st1->Phone, QStringLiteral("111")); // the next query brings the server's number
    // Opening the submenu asks for the number; a short record after the long one carries no rest of it.
    f.menu->commands().RedundChnMenuClick();
    sentLast(GET_PHONE, {1});

    MessageBoxSeam::setNextAnswer(IDNO);
    before = server.pending();
    f.menu->item("ServerRestartMenu")->trigger();
    EXPECT_EQ(server.pending(), before);
    // The second trigger sends SERVER_RESTART, a record with nothing after the head.
    f.menu->item("ServerRestartMenu")->trigger();
    sentLast(SERVER_RESTART, {});
    // The simulator's tree now holds the cut 91-digit number for station 1, so PUT_PHONE reached
    // it whole.
    EXPECT_EQ(server.tree->phones().at(1), QString(91, QLatin1Char('9')));
}

// Logged in as an operator, each administrator command returns without a question or a request,
// and the three configuration transfers report false. Only reading the phone is queued.
TEST(TreeMenu, AdministratorCommandsSendNothingForAnOperator)
{
    SimServer server;
    server.login(QStringLiteral("operator"), QStringLiteral("demo-oper"));
    MenuFixture f(&server);
    f.menu->commands().host.inputQuery = [](const QString &, const QString &, const QString &) {
        return std::optional<QString>(QStringLiteral("222"));
    };
    f.rightPress(f.station(1));
    TreeCommands &cmd = f.menu->commands();
    cmd.ServerRestartMenuClick();
    cmd.RedundCreateMenuClick();
    cmd.RedundCloseMenuClick();
    cmd.RedundSetMenuClick();
    EquipObject *st = f.net.station(1).get();
    EXPECT_FALSE(cmd.GetBaseFromZs(st));
    EXPECT_FALSE(cmd.PutBaseToZs(st));
    EXPECT_FALSE(cmd.PutEquFilesToZs(st));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    // The count is zero because login clears AwaitList, so any request here would have come from
    // the calls above.
    EXPECT_EQ(server.pending(), 0u);
    // Reading the phone is every operator's.
    f.menu->item("RedundUpdateMenu")->trigger();
    EXPECT_EQ(server.pending(), 1u);
}

// Configuration transfers use the station that owns the selected node. With an amplifier on
// station 200 selected, the tool button asks about station 200 and sends 200 as the only field.
TEST(TreeMenu, ConfigurationTransfersGoToTheSelectedNodesStation)
{
    SimServer server;
    server.login(QStringLiteral("admin"), QStringLiteral("demo-admin"));
    MenuFixture f(&server);
    TWaitingFrm waiting;
    f.menu->WaitingFrm = &waiting;
    const int32_t session = server.st.SessionID;

    // A tool button acts on the station of the selected equipment.
    f.select(f.nodeOf(f.net.amp->findObject(200, 1)));
    // The recorded questions are cleared so that only this test's questions are counted.
    MessageBoxSeam::reset();
    f.menu->ToolBtn_BaseUploadClick();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Вы хотите синхронизовать с сервером контроллер ЗС ЗС 200 #200 ?"));
    Control r = server.lastPending();
    EXPECT_EQ(server.received(PUT_BASE_TO_ZS, r.id()), expectedRecord(PUT_BASE_TO_ZS, r.id(), session, {200}));
    // The waiting window awaits exactly the record that was sent and becomes visible.
    EXPECT_EQ(waiting.awaited.bytes, r.bytes);
    EXPECT_TRUE(waiting.isVisible());
    // Shown with a blank line above and below, wrapped to the window's width.
    EXPECT_EQ(waiting.Label->text().simplified(), QStringLiteral("Запрос загрузки базы на ЗС ЗС 200"));

    // From the menu; No sends nothing.
    ASSERT_TRUE(f.rightPress(f.nodeOf(f.net.modem->findObject(3, 1))));
    const std::size_t before = server.pending();
    MessageBoxSeam::setNextAnswer(IDNO);
    // The upload is refused, so nothing is sent.
    f.menu->item("BaseUpload")->trigger();
    EXPECT_EQ(server.pending(), before);
    f.menu->item("EqFilesDownload")->trigger(); // no such request: no question either
    EXPECT_EQ(server.pending(), before);
    // There are two questions in all: the tool button's and the refused menu upload's.
    EXPECT_EQ(MessageBoxSeam::shown().size(), 2);
    // BaseDownload sends GET_BASE_FROM_ZS with 3, the station of the selected modem.
    f.menu->item("BaseDownload")->trigger();
    r = server.lastPending();
    EXPECT_EQ(server.received(GET_BASE_FROM_ZS, r.id()), expectedRecord(GET_BASE_FROM_ZS, r.id(), session, {3}));
    EXPECT_EQ(waiting.awaited.code(), GET_BASE_FROM_ZS); // the visible window takes the new request
    // Its bar goes on where it was.
    EXPECT_EQ(waiting.ProgressBar->value(), 5);
    f.menu->item("EqFilesUpload")->trigger();
    r = server.lastPending();
    EXPECT_EQ(server.received(PUT_EQU_FILES_TO_ZS, r.id()), expectedRecord(PUT_EQU_FILES_TO_ZS, r.id(), session, {3}));

    // Nothing for a node outside the stations.
    f.select(f.link1);
    const std::size_t after = server.pending();
    const qsizetype asked = MessageBoxSeam::shown().size();
    f.menu->ToolBtn_BaseUploadClick();
    f.select(f.root);
    f.menu->ToolBtn_EqpmntUploadClick();
    EXPECT_EQ(server.pending(), after);
    EXPECT_EQ(MessageBoxSeam::shown().size(), asked);
}

// Expanding a station whose Access is 0 raises a question and is undone. No ends there, while Yes
// calls host.requestRights once; in both cases the station stays collapsed.
TEST(TreeMenu, StationWithoutRightsStaysCollapsedAndAsksForRights)
{
    MenuFixture f;
    int asked = 0;
    f.menu->commands().host.requestRights = [&] { ++asked; };
    const int station = f.station(3);
    // The station is collapsed first, so each expand below is a real change that the tree has to
    // refuse.
    f.frm.NetworkTree->collapse(f.tree().indexOf(station));
    f.net.station(3)->Access = 0;
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    f.frm.NetworkTree->expand(f.tree().indexOf(station));
    EXPECT_FALSE(f.frm.NetworkTree->isExpanded(f.tree().indexOf(station)));
    EXPECT_EQ(asked, 0);
    MessageBoxSeam::setNextAnswer(IDYES);
    f.frm.NetworkTree->expand(f.tree().indexOf(station));
    EXPECT_FALSE(f.frm.NetworkTree->isExpanded(f.tree().indexOf(station)));
    EXPECT_EQ(asked, 1);
    // One question is asked for each expand attempt.
    ASSERT_EQ(MessageBoxSeam::shown().size(), 2);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(
        QStringLiteral("Пользователь'ivanov' не имеет прав доступа к ЗС ЗС 3.")));
}
