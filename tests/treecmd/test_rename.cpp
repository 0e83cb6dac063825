/*
 * Checks renaming of stations and equipment in the network tree through TreeCommands. RenameNet
 * builds the demo network with an extra modem numbered 3 and fills a tree model from it. Each test
 * then wires a TreeCmdHost to that tree, either through a logged-in SimServer or through
 * hand-written queue callbacks. A rename first passes NetworkTreeEditing, which says whether the
 * node may be edited, and is then applied by NetworkTreeEdited or NameSetMenuClick. The tests
 * check the object's Name, the node text, the name saved under the profile key and the PUT_NAME
 * requests left in AwaitList.
 */
#include "main/views.h"
#include "model/test_names_fixture.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "treecmd/treecmd_fixture.h"

#include <QAbstractItemModelTester>

using namespace duve;
using namespace duve::test;

namespace {

// Members are built in declaration order, so modem3 is already in the network when the constructor
// fills the tree. The tester is attached before buildStartupViews runs, so it sees every change
// that call makes.
struct RenameNet
{
    DemoNet net;
    EquipObjectPtr modem3 = net.add(net.modem, 1, 3);
    NetworkTreeModel tree;
    // Fatal mode stops the test at the first inconsistency in the model's rows or signals, whether
    // it happens while the tree is built or during any rename.
    QAbstractItemModelTester tester{&tree, QAbstractItemModelTester::FailureReportingMode::Fatal};
    NameStore store;

    RenameNet()
    {
        store.profileKey = net.profileKey;
        // Most expected node texts below carry the ' #N' suffix this turns on; for example, the
        // name 'Модем' on modem 3 shows as 'Модем #3'.
        store.showNumbers = true;
        StartupViews v{net.model};
        v.tree = &tree;
        v.store = store;
        buildStartupViews(v);
    }
    // Finds the object's node id in the tree and returns that node's text.
    QString nodeText(const EquipObjectPtr &o) const { return tree.node(tree.nodeOf(o.get()))->text; }
    // Reads the name saved in the profile's registry ini, in the object's station section, under a
    // key made from its type and number. '-' comes back when nothing was saved, which is how the
    // tests tell an unsaved name from a real one.
    QString stored(const EquipObjectPtr &o) const
    {
        return RegistryIniFile(net.profileKey)
            .readString(stationSection(o->Station), objectNameKey(*o->myType.lock(), o->Number), QStringLiteral("-"));
    }
};

} // namespace

// Runs as an operator on the simulator, so each row that is sent is checked down to the bytes the
// server received.
TEST(TreeCmd, RenameNormalisesTheNameAndSendsWhatTheServerKeeps)
{
    RenameNet n;
    SimServer server;
    server.login(QStringLiteral("operator"), QStringLiteral("demo-oper"));
    TreeCmdHost host;
    host.state = &server.st;
    host.log = &server.log;
    host.model = &n.net.model;
    host.tree = &n.tree;
    host.store = n.store;
    host.queue = server.link();
    TreeCommands cmd(host);

    // Fifty one-byte characters make a fifty-byte name, longer than the record's 39-byte field, so
    // the name kept and sent is the first 39 of them.
    const QString fifty = QString(50, QChar(0x0416)); // "Ж" is one byte in cp1251
    const QString cut39 = QString(39, QChar(0x0416));
    const EquipObjectPtr station7 = n.net.station(7);
    // With no access to station 7, the rows for station 7 and for conv7 expect no request; conv7
    // is also checked at the end to have nothing saved.
    station7->Access = 0; // the operator may not watch station 7
    const EquipObjectPtr conv7 = n.net.conv->findObject(7, 1);
    // conv200 sits one level deeper than most equipment, so its row shows that renaming reaches a
    // node nested under another device.
    const EquipObjectPtr conv200 = n.net.conv->findObject(200, 1); // hangs under an amplifier
    struct Case
    {
        EquipObjectPtr object;
        QString typed;
        QString name; // the object's name afterwards
        QString node; // the node's text afterwards
        bool sent;
    };
    // Each row gives the object, the typed text, the expected Name, the expected node text and
    // whether a PUT_NAME is queued. A trailing number suffix is cut from the typed text, an empty
    // entry falls back to 'Модем', leading spaces are trimmed, and the over-long name is cut to 39
    // characters; the node text then gets ' #' and the number again.
    const std::vector<Case> cases = {
        {n.modem3, QStringLiteral("Резерв #3"), QStringLiteral("Резерв"), QStringLiteral("Резерв #3"), true},
        {n.modem3, QString(), QStringLiteral("Модем"), QStringLiteral("Модем #3"), true},
        {conv200, QStringLiteral("   Запас"), QStringLiteral("Запас"), QStringLiteral("Запас #1"), true},
        {n.modem3, QStringLiteral("Канал#3"), QStringLiteral("Кана"), QStringLiteral("Кана #3"), true},
        {n.modem3, fifty, cut39, cut39 + QStringLiteral(" #3"), true},
        {station7, QStringLiteral("Новая #7"), QStringLiteral("Новая #7"), QStringLiteral("Новая #7"), false},
        {conv7, QStringLiteral("Другой"), QStringLiteral("Другой"), QStringLiteral("Другой"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Counting before the edit lets the check below demand exactly one new request for a sent
        // rename and none otherwise.
        const std::size_t before = server.pending();
        const int node = n.tree.nodeOf(c.object.get());
        // The loop stops here if editing is refused, since the checks that follow would then mean
        // nothing.
        ASSERT_TRUE(cmd.NetworkTreeEditing(node));
        // Passing true marks the text as typed by the user, which is the case that asks the server
        // to keep it. The returned string is what the tree shows afterwards.
        const QString shown = cmd.NetworkTreeEdited(node, c.typed, true);
        EXPECT_EQ(c.object->Name, c.name);
        EXPECT_EQ(n.nodeText(c.object), c.node);
        EXPECT_EQ(shown, c.node);
        ASSERT_EQ(server.pending(), before + (c.sent ? 1 : 0));
        if (!c.sent)
            continue;
        // Only a sent rename is saved locally, so the saved value is checked for those rows alone.
        EXPECT_EQ(n.stored(c.object), c.name);
        // The record as the server receives it: station, type, number and the name (39 bytes at most).
        const Control r = server.lastPending();
        // The whole record is compared, so every byte past the cp1251 name at kPutNameOffset must
        // be zero.
        EXPECT_EQ(server.received(PUT_NAME, r.id()),
                  expectedRecord(PUT_NAME, r.id(), server.st.SessionID,
                                 {c.object->Station, c.object->TypeEQ, c.object->Number}, toCp1251(c.name),
                                 kPutNameOffset));
    }
    EXPECT_EQ(n.stored(conv7), QStringLiteral("-")); // a name kept locally is not stored
}

// Without a connection the rename is dropped: the queue reports no connection, one reconnect is
// tried and fails, and the old name, node text and empty queue all remain.
TEST(TreeCmd, RenameThatCannotBeSentKeepsTheOldName)
{
    RenameNet n;
    TransportState st;
    TreeCmdHost host;
    host.state = &st;
    host.tree = &n.tree;
    host.store = n.store;
    int reconnects = 0;
    host.queue.connected = [] { return false; };
    host.queue.reconnect = [&] {
        ++reconnects;
        return false;
    };
    TreeCommands cmd(host);
    const int node = n.tree.nodeOf(n.modem3.get());
    // The call returns the old node text, which the tree keeps in place of the edit.
    EXPECT_EQ(cmd.NetworkTreeEdited(node, QStringLiteral("Резерв"), true), QStringLiteral("Модем #3"));
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(n.modem3->Name, QStringLiteral("Модем"));
    EXPECT_EQ(n.nodeText(n.modem3), QStringLiteral("Модем #3"));
    EXPECT_EQ(n.stored(n.modem3), QStringLiteral("-"));
    EXPECT_TRUE(st.AwaitList.empty());

    // A name the server gives is applied without a request and without asking for rights.
    n.net.station(1)->Access = 0;
    // Passing false makes the text count as the server's. It is applied and saved even though
    // station 1's access was just removed, and no reconnect is tried because nothing is sent.
    EXPECT_EQ(cmd.NetworkTreeEdited(node, QStringLiteral("Основной"), false), QStringLiteral("Основной #3"));
    EXPECT_EQ(n.stored(n.modem3), QStringLiteral("Основной"));
    EXPECT_EQ(reconnects, 1);
}

// NetworkTreeEditing accepts a station node and an equipment node. It refuses the root, the
// current-diagnostics node and its type entry, and the nodes of the links group, including the
// link node that carries station 3's object.
TEST(TreeCmd, OnlyStationsAndEquipmentCanBeRenamed)
{
    RenameNet n;
    TransportState st;
    TreeCmdHost host;
    host.state = &st;
    host.tree = &n.tree;
    TreeCommands cmd(host);
    const int root = n.tree.firstNode();
    const int station = n.tree.nodeOf(n.net.station(1).get());
    int diag = -1, diagType = -1;
    for (int c : n.tree.childrenOf(station))
        if (n.tree.node(c)->image == IMG_CUR_DIAG)
            diag = c;
    ASSERT_GE(diag, 0);
    diagType = n.tree.childrenOf(diag).front();
    const int links = n.tree.addNode(-1, QStringLiteral("Спутниковые тракты"), IMG_LINKS);
    const int master = n.tree.addNode(links, QStringLiteral("ЗС 1"), IMG_LINK_STATION, NodeKind::Link);
    const int link = n.tree.addObjectNode(master, QStringLiteral("ЗС 3"), IMG_LINK + 2, n.net.station(3));

    EXPECT_TRUE(cmd.NetworkTreeEditing(station));
    EXPECT_TRUE(cmd.NetworkTreeEditing(n.tree.nodeOf(n.modem3.get())));
    for (int id : {root, diag, diagType, links, master, link})
        EXPECT_FALSE(cmd.NetworkTreeEditing(id)) << n.tree.node(id)->text.toStdString();
    // The model's flags agree for the root, so a view does not offer an editor on it.
    EXPECT_FALSE(n.tree.flags(n.tree.indexOf(root)) & Qt::ItemIsEditable);
}

// NameSetMenuClick asks through host.inputQuery with a caption, a prompt and the object's bare
// name. An empty optional acts as a cancel and queues nothing; an answer renames the object like a
// typed edit and queues one PUT_NAME.
TEST(TreeCmd, MenuRenameAsksForTheNameAndIgnoresCancel)
{
    RenameNet n;
    TransportState st;
    TreeCmdHost host;
    host.state = &st;
    host.tree = &n.tree;
    host.store = n.store;
    // Only connected is set, and the queued request is read straight from AwaitList.
    host.queue.connected = [] { return true; };
    std::optional<QString> answer;
    QStringList asked;
    host.inputQuery = [&](const QString &caption, const QString &prompt, const QString &value) {
        asked << caption << prompt << value;
        return answer;
    };
    TreeCommands cmd(host);
    const int node = n.tree.nodeOf(n.modem3.get());
    cmd.NameSetMenuClick(node);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Введите новое наименование"), QStringLiteral("Наименование объекта"),
                                  QStringLiteral("Модем")}));
    EXPECT_TRUE(st.AwaitList.empty());
    answer = QStringLiteral("Резерв");
    cmd.NameSetMenuClick(node);
    EXPECT_EQ(n.nodeText(n.modem3), QStringLiteral("Резерв #3"));
    ASSERT_EQ(st.AwaitList.size(), 1u);
    EXPECT_EQ(st.AwaitList.back().code(), PUT_NAME);
}
