// The links page's answers on the link list: the local add of a created link with its checks and
// log lines, and the removal of a deleted one by all six numbers.

#include "settings/linkanswers.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Checks the link answers against a NetworkModel of six type-1 modems, numbered 1 and 2 at each of
// stations 1 to 3, plus an empty type 4. The fixture owns the log, state, model and ChannelList.
// context() bundles them into a LinkAnswerContext whose view callbacks only count updates, record
// the notes of deleted links and report switchLayout. request() builds a Control carrying both
// link ends and the name. lines() drains the log's list queue, so each case sees only its own
// lines.
class LinkAnswers : public ::testing::Test
{
protected:
    // log is built in the initializer list from state and dir, which are declared before it.
    LinkAnswers() : log(state, dir.path())
    {
        ObjectType modems;
        modems.TypeNum = 1;
        const ObjectTypePtr t = model.addType(modems);
        for (int station : {1, 2, 3})
            for (int number : {1, 2}) {
                EquipObject o;
                o.Station = station;
                o.Number = number;
                o.TypeEQ = 1;
                model.addObject(*t, std::move(o));
            }
        ObjectType empty;
        empty.TypeNum = 4;
        model.addType(empty);
    }
    LinkAnswerContext context()
    {
        LinkAnswerContext c{model, links, log, state, {}, {}, {}};
        c.UpdateChannelsView = [this] { ++updates; };
        // Returns switchLayout, so the test decides whether a deletion asks for the two-per-row
        // layout.
        c.DeleteChannelView = [this](CHANNEL &l) {
            deleted << l.Note;
            return switchLayout;
        };
        c.backToTwoPerRow = [this] { ++twoPerRow; };
        return c;
    }
    static Control request(int32_t code, ModemKey m, ModemKey s, const QString &name)
    {
        Control r = Control::make(code, 9, 1);
        putLinkEnds(r, m, s);
        r.setText(kLinkNameOffset, kLinkNameField, name);
        return r;
    }
    QStringList lines()
    {
        QStringList out;
        LOG_DATA d;
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    NetworkModel model;
    ChannelList links;
    int updates = 0;
    int twoPerRow = 0;
    bool switchLayout = false;
    QStringList deleted;
};

// Cases run in order on the same ChannelList, so later cases see earlier adds: once 1/1/1 and
// 2/1/1 are linked, reusing either end is refused. A refusal adds nothing and triggers no view
// update. A missing master modem of an existing, non-empty type logs nothing at all.
TEST_F(LinkAnswers, TheCreatedLinkIsCheckedAddedAndLogged)
{
    struct Case
    {
        const char *name;
        ModemKey master, slave;
        bool added;
        const char *line; // the log line's start
    };
    const Case cases[] = {
        {"unknown master type",
         {1, 9, 1},
         {2, 1, 1},
         false,
         "Тракт проигнорирован - Не найден тип ведущего модема mZS=1"},
        {"master type without objects", {1, 4, 1}, {2, 1, 1}, false, "Channel ignored - Master modem not found mZS="},
        {"no such master modem", {1, 1, 7}, {2, 1, 1}, false, nullptr},
        {"first link", {1, 1, 1}, {2, 1, 1}, true, "New channel add successful mZS=1 mType=1 mNum=1 sZS=2"},
        {"master in a link", {1, 1, 1}, {3, 1, 1}, false, "New channel ignored - Master modem mZS="},
        {"unknown slave type", {1, 1, 2}, {3, 9, 1}, false, "New channel ignored - Slave modem type not found mZS="},
        {"slave type without objects", {1, 1, 2}, {3, 4, 1}, false, "New channel ignored - Slave modem not found mZS="},
        {"slave in a link", {1, 1, 2}, {2, 1, 1}, false, "New channel ignored - Slave modem mZS="},
        {"a second link of the station", {1, 1, 2}, {3, 1, 1}, true, "New channel add successful mZS="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = links.size();
        LinkAnswerContext ctx = context();
        const int updatesBefore = updates;
        CHANNEL *link = addCreatedLink(ctx, request(ADD_LINE, c.master, c.slave, QStringLiteral("Новый")));
        EXPECT_EQ(link != nullptr, c.added);
        EXPECT_EQ(links.size(), before + (c.added ? 1 : 0));
        EXPECT_EQ(updates, updatesBefore + (c.added ? 1 : 0));
        const QStringList logged = lines();
        // A null expected line means no line may be logged for the case.
        if (!c.line) {
            EXPECT_TRUE(logged.isEmpty());
            continue;
        }
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.front().startsWith(QString::fromUtf8(c.line))) << logged.front().toStdString();
        // Success lines end with the quoted note, while refusals for a busy modem instead name the
        // link it is used in.
        EXPECT_TRUE(logged.front().endsWith(QStringLiteral("note='Новый'")) || logged.front().contains("used in"));
        if (link) {
            EXPECT_EQ(link->masterKey(), c.master);
            EXPECT_EQ(link->slaveKey(), c.slave);
            EXPECT_EQ(link->FromServer, 1);
            EXPECT_EQ(link->Note, QStringLiteral("Новый"));
        }
    }
}

// Three links share master 1/1/1, and only the one whose six numbers all match is removed. B goes
// while A and C stay, and the remaining links are renumbered 1 and 2. With switchLayout true, the
// deletion calls backToTwoPerRow once.
TEST_F(LinkAnswers, ARemovalTakesTheLinkWithAllSixNumbers)
{
    // One master modem serving two links.
    for (const auto &[slave, note] :
         {std::pair{ModemKey{2, 1, 1}, "A"}, std::pair{ModemKey{3, 1, 1}, "B"}, std::pair{ModemKey{3, 1, 2}, "C"}}) {
        CHANNEL l;
        l.FromServer = 1;
        l.MasterSttn = 1, l.MasterTypeEQ = 1, l.MasterNumEQ = 1;
        l.SlaveSttn = slave.station, l.SlaveTypeEQ = slave.type, l.SlaveNumEQ = slave.number;
        l.Note = QString::fromUtf8(note);
        links.add(l);
    }
    LinkAnswerContext ctx = context();
    switchLayout = true;
    EXPECT_TRUE(removeDeletedLink(ctx, request(DEL_LINE, {1, 1, 1}, {3, 1, 1}, QStringLiteral("B"))));
    EXPECT_EQ(deleted, QStringList{"B"});
    EXPECT_EQ(twoPerRow, 1);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.items.front().Note, QStringLiteral("A"));
    EXPECT_EQ(links.items.back().Note, QStringLiteral("C"));
    EXPECT_EQ(links.items.front().Number, 1);
    EXPECT_EQ(links.items.back().Number, 2);
    // No link with those numbers: nothing goes.
    EXPECT_FALSE(removeDeletedLink(ctx, request(DEL_LINE, {1, 1, 1}, {3, 1, 1}, QStringLiteral("B"))));
    EXPECT_EQ(links.size(), 2u);
}

// linkNameFits counts CP1251 characters: sixty Cyrillic letters fit, sixty-one Latin ones do not,
// and a character outside CP1251 fails whatever the length. An empty name fits.
TEST(LinkNames, TheNameFieldTakesSixtyCp1251Characters)
{
    EXPECT_TRUE(linkNameFits(QString(60, QChar(u'Ж'))));
    EXPECT_FALSE(linkNameFits(QString(61, QLatin1Char('a'))));
    EXPECT_FALSE(linkNameFits(QStringLiteral("Тракт ☃")));
    EXPECT_TRUE(linkNameFits(QString()));
}

} // namespace
