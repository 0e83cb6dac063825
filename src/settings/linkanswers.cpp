/*
 * Builds and reads the fixed fields of the link requests, and applies successful answers to the
 * link list. putLinkEnds writes the master and slave modem keys at byte offsets 12 to 32 of a
 * Control. requestMaster, requestSlave and requestLinkName read those fields back, so each answer
 * is applied using the request it matched. addCreatedLink checks both ends against the network
 * model and the existing links, then appends a server link and refreshes the views.
 * removeDeletedLink finds a link by all six numbers, frees its views, erases it and renumbers the
 * rest, while linkAnswerLog keeps quiet once the transport is closing.
 */
#include "settings/linkanswers.h"

#include "platform/cp1251.h"
#include "transport/log.h"
#include "transport/state.h"

namespace duve {

namespace {

// Formats the tail of every answer log line. Callers end their prefix with "mZS=", so the master
// station follows it directly: station 3, type 7, number 1 gives "3 mType=7 mNum=1 ...
// note='name'".
QString linkAnswerFields(const Control &r)
{
    const ModemKey m = requestMaster(r);
    const ModemKey s = requestSlave(r);
    return QStringLiteral("%1 mType=%2 mNum=%3 sZS=%4 sType=%5 sNum=%6 note='")
               .arg(m.station)
               .arg(m.type)
               .arg(m.number)
               .arg(s.station)
               .arg(s.type)
               .arg(s.number) +
           requestLinkName(r) + QLatin1Char('\'');
}

void linkAnswerLog(LinkAnswerContext &c, const QString &text)
{
    // Nothing is logged once closing is set, so shutdown writes no answer lines.
    if (!c.state.flClosing.load())
        c.log.line(LOG_ANSWER, text);
}

} // namespace

bool linkNameFits(const QString &name)
{
    // Both tests are needed. The length counts QString characters, and the cp1251 round trip
    // refuses any character that the one-byte field would not give back unchanged.
    return name.size() <= kLinkNameMax && fromCp1251(toCp1251(name)) == name;
}

void putLinkEnds(Control &request, const ModemKey &master, const ModemKey &slave)
{
    // Each value is a 32-bit field at a fixed byte offset, four bytes apart. requestMaster and
    // requestSlave read the same offsets, so these functions must change together.
    request.setI32At(12, master.station);
    request.setI32At(16, master.type);
    request.setI32At(20, master.number);
    request.setI32At(24, slave.station);
    request.setI32At(28, slave.type);
    request.setI32At(32, slave.number);
}

ModemKey requestMaster(const Control &r)
{
    return {r.i32At(12), r.i32At(16), r.i32At(20)};
}

ModemKey requestSlave(const Control &r)
{
    return {r.i32At(24), r.i32At(28), r.i32At(32)};
}

QString requestLinkName(const Control &r)
{
    return r.text(kLinkNameOffset, kLinkNameField);
}

CHANNEL *addCreatedLink(LinkAnswerContext &c, const Control &r)
{
    const ModemKey mk = requestMaster(r);
    const ModemKey sk = requestSlave(r);
    const QString fields = linkAnswerFields(r);
    // Each end passes the same checks in turn: the type is known, the type has objects, the object
    // exists, and the modem is not already in a link. The first failure returns null.
    const ObjectTypePtr mt = c.model.FindType(mk.type);
    if (!mt) {
        linkAnswerLog(c, QStringLiteral("Тракт проигнорирован - Не найден тип ведущего модема mZS=") + fields);
        return nullptr;
    }
    if (!mt->hasObjects()) {
        linkAnswerLog(c, QStringLiteral("Channel ignored - Master modem not found mZS=") + fields);
        return nullptr;
    }
    // An end whose object is missing returns null without a log line, unlike the other failures.
    if (!mt->findObject(mk.station, mk.number))
        return nullptr;
    // A modem belongs to one link only, at either end.
    if (const CHANNEL *user = c.links.findUsing(mk)) {
        linkAnswerLog(c, QStringLiteral("New channel ignored - Master modem mZS=") + fields +
                             QStringLiteral(" used in channel '") + user->Note + QLatin1Char('\''));
        return nullptr;
    }
    const ObjectTypePtr st = c.model.FindType(sk.type);
    if (!st) {
        linkAnswerLog(c, QStringLiteral("New channel ignored - Slave modem type not found mZS=") + fields);
        return nullptr;
    }
    if (!st->hasObjects()) {
        linkAnswerLog(c, QStringLiteral("New channel ignored - Slave modem not found mZS=") + fields);
        return nullptr;
    }
    if (!st->findObject(sk.station, sk.number))
        return nullptr;
    if (const CHANNEL *user = c.links.findUsing(sk)) {
        linkAnswerLog(c, QStringLiteral("New channel ignored - Slave modem mZS=") + fields +
                             QStringLiteral(" used in channel '") + user->Note + QLatin1Char('\''));
        return nullptr;
    }
    CHANNEL link;
    link.MasterSttn = mk.station;
    link.MasterTypeEQ = mk.type;
    link.MasterNumEQ = mk.number;
    link.SlaveSttn = sk.station;
    link.SlaveTypeEQ = sk.type;
    link.SlaveNumEQ = sk.number;
    link.Note = requestLinkName(r);
    // FromServer is the flag removeDeletedLink requires before it removes a link. KeyDevice is the
    // master and ChartCount starts at 2.
    link.Confirmed = 1;
    link.FromServer = 1;
    link.KeyDevice = mk;
    link.ChartCount = 2;
    // Number is one past the current size, so numbering stays 1..n as long as removals renumber
    // the list.
    link.Number = int32_t(c.links.size()) + 1;
    // Only the id is kept. The pointer returned is looked up by id after UpdateChannelsView, so
    // the caller gets the entry as it stands after the views ran.
    const int32_t id = c.links.add(std::move(link)).Id;
    // The tree nodes, the group and the chart entries, and the order of the tree.
    if (c.UpdateChannelsView)
        c.UpdateChannelsView();
    linkAnswerLog(c, QStringLiteral("New channel add successful mZS=") + fields);
    return c.links.byId(id);
}

bool removeDeletedLink(LinkAnswerContext &c, const Control &r)
{
    // One master modem may serve several links: the link is the one with all six numbers.
    const ChannelKey key{requestMaster(r), requestSlave(r)};
    // With no match, or a match that did not come from the server, the list is left untouched and
    // the result is false.
    CHANNEL *link = c.links.find(key);
    if (!link || !link->FromServer)
        return false;
    // DeleteChannelView runs while the link is still in the list. Its result tells whether the
    // charts were switched to one per row, which later decides whether backToTwoPerRow is called.
    // Without the callback the result is false.
    const bool switched = c.DeleteChannelView ? c.DeleteChannelView(*link) : false;
    // The id is copied first so the predicate never reads through link while items is being
    // erased.
    const int32_t id = link->Id;
    std::erase_if(c.links.items, [id](const CHANNEL &l) { return l.Id == id; });
    if (switched && c.backToTwoPerRow)
        c.backToTwoPerRow();
    // Renumbers in list order. For example, links 1, 2, 3 with 2 removed become 1, 2, which keeps
    // addCreatedLink's size()+1 distinct.
    int32_t n = 0;
    for (CHANNEL &l : c.links.items)
        l.Number = ++n;
    return true;
}

} // namespace duve
