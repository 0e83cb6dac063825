/*
 * Applies the station list (code 25) and each station's project configuration (code 26) to the
 * network model. Each receiver marks the objects it is about to check as unconfirmed, reads the
 * reply into a pass object and hands a slice function to the dispatcher's continueLater. The slice
 * spends a work budget on each item, keeps its place in the pass, and returns false when the
 * budget runs out. Listed items are created or confirmed. A final sweep removes whatever still
 * carries the mark: first through the hooks, then from the parent's child list and from the type's
 * list. A pass that completes without an exception tells the start-up through stationListReceived,
 * or through stationConfigReceived when a configuration was listed.
 */
#include "main/netreplies.h"

#include "main/startup.h"
#include "model/typefile.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace duve {

namespace {

// The station list ORs this bit into each station's Access and clears it on a listed station. The
// configuration instead sets Access to exactly this value, and its sweep compares for equality, so
// only objects still holding exactly this value are swept there.
constexpr int32_t kUnconfirmed = 16; // access word mark: listed before, not confirmed yet
// Access of every object the configuration lists, whether new or found again; it does not carry
// the bit of kUnconfirmed.
constexpr int32_t kConfirmed = 11;
// Both replies keep a 32-bit count at byte 12 and start their entries at byte 16, which is also
// where ConfigPass starts reading.
constexpr int kHeadAndCount = 16;
// A configuration entry holds the object number, the parent type and the parent number, 4 bytes
// each.
constexpr int kEntrySize = 12;
constexpr int kNewStationCost = 100; // units of the work budget a new station of the list takes

// Types from 1 up to TYPE_NETWORK, exclusive, hold equipment; type 0 holds the stations, so the
// sweeps and cost counts below leave the station list alone.
bool isEquipmentType(int32_t number)
{
    return number >= 1 && number < TYPE_NETWORK;
}

// Empties an object's parameter and table values but keeps their containers; removeObject drops
// the containers afterwards.
void releaseValues(EquipObject &object)
{
    if (object.PrmValues)
        object.PrmValues->clear();
    if (object.TblValues)
        object.TblValues->clear();
}

} // namespace

NetworkReplies::NetworkReplies(ReplyDispatcher &dispatcher, NetworkModel &model, Startup &startup)
    : m_dispatcher(dispatcher), m_model(model), m_startup(startup)
{}

void NetworkReplies::install()
{
    using Route = ReplyDispatcher::Route;
    m_dispatcher.setRoute(
        25, Route{[this](Reply &r) { ReceiveStationTable(r); }, kHeadAndCount, true, QStringLiteral("STATION_TABLE")});
    m_dispatcher.setRoute(26, Route{[this](Reply &r) { ReceiveProjectConfig(r); }, NetMessageHeader::kSize, true,
                                    QStringLiteral("GET_PROJRCT")});
}

LoadingSteps *NetworkReplies::steps() const
{
    return m_startup.steps;
}

// Nothing is written once the client is closing.
void NetworkReplies::log(int category, const QString &text)
{
    if (!m_dispatcher.state().flClosing.load())
        m_dispatcher.log().line(category, text);
}

void NetworkReplies::ReceiveStationTable(Reply &reply)
{
    // The request leaves the pending list even when the result is an error; an error then ends the
    // call without telling the start-up.
    reply.eraseMatch();
    reply.pending.reset();
    if (reply.head.result != 0)
        return;

    // Without a type 0 there is nothing to apply, so the start-up goes on at once.
    const ObjectTypePtr stationType = m_model.FindType(0);
    if (!stationType) {
        m_startup.stationListReceived();
        return;
    }
    if (!stationType->Objects)
        stationType->Objects.emplace();
    // Every known station is marked first, so a station the list leaves out keeps the mark and is
    // swept at the end of the pass.
    for (const EquipObjectPtr &s : *stationType->Objects)
        s->Access |= kUnconfirmed;

    auto pass = std::make_shared<StationListPass>();
    pass->stationType = stationType;
    // The count at byte 12 is read only when the reply reaches byte 16. A count below 1 leaves
    // StationCount as it was but still runs the sweep, which then removes every station.
    pass->count = reply.size >= kHeadAndCount ? reply.i32(12) : 0;
    if (pass->count >= 1)
        StationCount = pass->count;
    // Numbers are read while they fit in the reply: a count of 5 in a 28-byte reply yields the
    // numbers at 16, 20 and 24, then stops at 28.
    for (int64_t i = 0; i < pass->count; ++i) {
        const int64_t at = kHeadAndCount + 4 * i;
        if (at + 4 > reply.size)
            break;
        pass->numbers.push_back(reply.i32(int(at)));
    }
    // A thousand new stations, each with its map marks and menu entries, must not hold the
    // window: they are made in shares over the following ticks.
    m_dispatcher.continueLater([this, pass](int &budget) { return stationListSlice(*pass, budget); });
}

// One share of the station list: the listed numbers first, then the sweep, then the closing steps.
// The indices and the swept flag in the pass keep its place, so a call that returned false resumes
// where it stopped. True ends the pass, also after an exception, which is logged and skips
// stationListReceived.
bool NetworkReplies::stationListSlice(StationListPass &pass, int &budget)
{
    try {
        ObjectType &stationType = *pass.stationType;
        if (!stationType.Objects)
            stationType.Objects.emplace();
        while (pass.next < pass.numbers.size()) {
            const int32_t number = pass.numbers[pass.next];
            // A new station makes its map marks, menu entries and place: it costs as much as a few
            // dozen tree nodes. One known already is only confirmed.
            const int cost = number >= 1 && !stationType.Objects->find(0, number) ? kNewStationCost : 1;
            // A share stops when its budget is spent or when the next item costs more than is
            // left. The one exception is a share that still holds the whole workBudget, which
            // takes the item anyway. With a workBudget of 60, a new station costing 100 goes at
            // once and leaves 0; with only 40 left it waits for the next share.
            if (budget <= 0 || (cost > budget && budget < m_dispatcher.workBudget))
                return false;
            budget = std::max(0, budget - cost);
            ++pass.next;
            // A number below 1 is paid for and skipped, neither created nor confirmed, so an
            // existing station with such a number keeps its mark and is swept.
            if (number < 1)
                continue;
            addListedStation(pass.stationType, number);
        }

        // Sweep: every station the list did not confirm goes, with its equipment.
        if (!pass.swept) {
            // The marked stations are collected once, on the first share that gets here, so the
            // removals in later shares do not walk the list they change.
            pass.swept = true;
            for (const EquipObjectPtr &s : *stationType.Objects)
                if (s->Access & kUnconfirmed)
                    pass.unconfirmed.push_back(s);
        }
        while (pass.nextRemoval < pass.unconfirmed.size()) {
            const EquipObjectPtr &station = pass.unconfirmed[pass.nextRemoval];
            // A station costs one unit and one per object that goes with it.
            int cost = 1;
            for (const ObjectTypePtr &t : m_model.ObjectTypeList)
                if (isEquipmentType(t->TypeNum) && t->Objects)
                    cost += int(t->Objects->withStation(station->Number).size());
            // The same rule as for the listed numbers applies: a station with many objects may
            // overrun the budget only while the share still has the whole workBudget.
            if (budget <= 0 || (cost > budget && budget < m_dispatcher.workBudget))
                return false;
            budget = std::max(0, budget - cost);
            ++pass.nextRemoval;
            removeStation(stationType, station);
        }

        // With no station left, the operator is warned and the application is closed through the
        // hook.
        if (stationType.Objects->empty()) {
            MessageBoxSeam::show(
                MsgRequest{msgText(MsgId::sNoStation), msgText(MsgId::sAtten), MB_OK, MsgIcon::Warning, true});
            if (hooks.closeApplication)
                hooks.closeApplication();
        }
        // One station: everything docked and the controls of a network hidden.
        if (pass.count == 1 && hooks.singleStation)
            hooks.singleStation();

        // The cells are made again once the type descriptions are read.
        for (const ObjectTypePtr &t : m_model.ObjectTypeList)
            if (isEquipmentType(t->TypeNum) && t->Objects)
                for (const EquipObjectPtr &o : *t->Objects)
                    releaseValues(*o);
    } catch (const std::exception &e) {
        // A failure is logged and ends the pass; the start-up is then not told.
        m_dispatcher.log().line(LOG_ERROR, QStringLiteral("Error TMainFrm::ReadTimerTimer >> STATION_TABLE: ") +
                                               QString::fromLocal8Bit(e.what()));
        return true;
    }
    // Reached only when the listed numbers, the sweep and the closing steps are all done.
    m_startup.stationListReceived();
    return true;
}

// Confirms a listed station that already exists, or creates it under network 1. A failing refresh
// or coordinate hook is logged rather than thrown, so one station cannot stop the rest of the
// list.
void NetworkReplies::addListedStation(const ObjectTypePtr &stationType, int32_t number)
{
    const EquipObjectPtr existing = stationType->Objects->find(0, number);
    if (existing) {
        // Only the mark is cleared; the station's other Access bits stay.
        existing->Access &= ~kUnconfirmed;
        try {
            if (hooks.stationRefreshed)
                hooks.stationRefreshed(*existing);
        } catch (const std::exception &e) {
            log(LOG_ERROR, QStringLiteral("Error TMainFrm::ReceiveStationTable: ") + QString::fromLocal8Bit(e.what()));
        }
        return;
    }
    auto station = std::make_shared<EquipObject>();
    station->Number = number;
    // A station is type 0 on network 1 and belongs to no station itself.
    station->TypeEQ = 0;
    station->Network = 1;
    station->Station = 0;
    station->myType = stationType;
    station->netPT = m_model.FindNetworkObject(1, *stationType);
    station->Name = msgText(MsgId::sUnknown);
    if (stationType->Params)
        CreateParamValues(m_model, *station, *stationType);
    // Pin, frame and icon, then the saved name and place, which the name label and the menu
    // entries show.
    if (hooks.createStationMarks)
        hooks.createStationMarks(*station);
    try {
        if (hooks.LoadStationCoord)
            hooks.LoadStationCoord(*station, StationCount);
    } catch (const std::exception &e) {
        log(LOG_ERROR, QStringLiteral("Error TMainFrm::LoadStationCoord: ") + QString::fromLocal8Bit(e.what()));
    }
    // first is true only for the station that finds the list empty, because the station joins the
    // list just after this call.
    if (hooks.stationCreated)
        hooks.stationCreated(*station, stationType->Objects->empty());
    stationType->Objects->push_back(station);
}

// The hook runs first, while the station and its objects still exist. Then each equipment type's
// objects on this station are removed, and the station leaves the type-0 list last.
void NetworkReplies::removeStation(ObjectType &stationType, const EquipObjectPtr &station)
{
    try {
        if (hooks.stationRemoving)
            hooks.stationRemoving(*station);
    } catch (const std::exception &e) {
        log(LOG_ERROR, QStringLiteral("Error TMainFrm::ReceiveStationTable: ") + QString::fromLocal8Bit(e.what()));
    }
    for (const ObjectTypePtr &t : m_model.ObjectTypeList) {
        if (!isEquipmentType(t->TypeNum) || !t->Objects)
            continue;
        // Last first, as the list would be walked from its end.
        const EquipmntList::Bucket at = t->Objects->withStation(station->Number);
        for (auto it = at.rbegin(); it != at.rend(); ++it)
            removeObject(*t, *it);
    }
    stationType.Objects->remove(station);
}

// Takes an object out of everything that holds it, in this order: the windows through the hook,
// its value containers, its parent's child list and its type's list.
void NetworkReplies::removeObject(ObjectType &type, const EquipObjectPtr &object)
{
    try {
        if (hooks.objectRemoving)
            hooks.objectRemoving(*object);
    } catch (const std::exception &e) {
        log(LOG_ERROR, QStringLiteral("Error removing object: ") + QString::fromLocal8Bit(e.what()));
    }
    releaseValues(*object);
    object->PrmValues.reset();
    object->TblValues.reset();
    // The parent's child list must not keep the removed object.
    if (const EquipObjectPtr parent = object->parentPT.lock(); parent && parent->SubItems) {
        auto &subs = *parent->SubItems;
        subs.erase(std::remove_if(subs.begin(), subs.end(),
                                  [&](const std::weak_ptr<EquipObject> &w) {
                                      const EquipObjectPtr p = w.lock();
                                      return !p || p == object;
                                  }),
                   subs.end());
    }
    type.Objects->remove(object);
}

// Records where a type sits under parentType and adds a type-tree node below each tree node of the
// parent; an unknown parent type is recorded with node -1. With onlyNewParent, places whose own
// parent type equals parentType are skipped. If the parent type exists but no node is made,
// nothing is recorded, so configSlice asks again on the next entry with that parent.
void NetworkReplies::placeType(ObjectType &type, int32_t parentType, bool onlyNewParent)
{
    if (!type.Parents)
        type.Parents.emplace();
    const ObjectTypePtr parent = m_model.FindType(parentType);
    if (!parent) {
        type.Parents->push_back(ParentType{0, parentType, -1});
        return;
    }
    if (!parent->Parents)
        parent->Parents.emplace();
    bool placed = false;
    const ParentList places = *parent->Parents; // the type may be its own parent
    for (const ParentType &p : places) {
        // A place without a tree node (-1) cannot take a child node.
        if (p.node < 0 || (onlyNewParent && p.parentType == parentType))
            continue;
        const int node = m_model.typeTree.add(p.node, type.Name, type.TypeNum);
        if (TypeTreeNode *n = m_model.typeTree.node(node))
            n->imageIndex = type.ImageIndex;
        type.Parents->push_back(ParentType{0, parentType, node});
        if (hooks.typeNodeAdded)
            hooks.typeNodeAdded(type, node);
        placed = true;
    }
    if (!placed && !onlyNewParent)
        type.Parents->push_back(ParentType{0, parentType, -1});
}

// Adds one configuration entry, or only confirms it when the type already holds an object with
// that station and number; a found object keeps its parent and order. counterFetched, counter and
// localCounter carry the group's order counter across the entries of one share.
void NetworkReplies::addEntry(ObjectType &type, int32_t s, int32_t number, int32_t parentType, int32_t parentNumber,
                              bool &counterFetched, int32_t *&counter, int32_t &localCounter)
{
    // The property loader is created on the first entry if it does not exist yet.
    if (!m_startup.PropLoadThread())
        m_startup.createLoader(true);
    if (!type.Objects)
        type.Objects.emplace();
    if (const EquipObjectPtr found = type.findObject(s, number)) {
        found->Access = kConfirmed;
        return;
    }
    auto object = std::make_shared<EquipObject>();
    object->Number = number;
    object->TypeEQ = type.TypeNum;
    object->Network = 1;
    object->Station = s;
    object->ParentNumber = parentNumber;
    object->ParentTypeEQ = parentType;
    object->Access = kConfirmed;
    object->Mode = 1;
    object->Name = type.Name;
    object->myType = m_model.FindType(type.TypeNum);
    object->netPT = m_model.FindNetworkObject(1, type);
    object->sttnPT = m_model.FindStationObject(1, s, type);
    object->grpPT = m_model.FindGroupObject(1, s, type);
    object->parentPT = m_model.FindParentObject(1, s, parentType, parentNumber, type);

    const TLogData &logData = m_dispatcher.log().LogData;
    // The per-object step is added only while the log is on and its error category bit is set.
    if (steps() && logData.on.load() && (logData.categories.load() & (1 << LOG_ERROR)))
        steps()->AddLoadingStep(
            QStringLiteral("Объект №%1 (+ субтип=%2 №%3)").arg(number).arg(parentType).arg(parentNumber), 0);
    if (type.Params)
        CreateParamValues(m_model, *object, type);
    int32_t stored = 0;
    // A stored order index wins over both computed ones.
    const bool hasStored = hooks.ReadObjectRegName && hooks.ReadObjectRegName(*object, stored);
    // Types with parameters order their objects by the group's counter; other types order them by
    // the object number, so number 5 gives 40.
    if (type.Params) {
        // The group's counter is looked up once per share; a group without one counts in the
        // pass's localCounter instead.
        if (!counterFetched) {
            counterFetched = true;
            counter = m_model.FindGroupIndexCounter(1, s, type);
        }
        int32_t &c = counter ? *counter : localCounter;
        // With the counter at 3, the object gets 30 and the counter becomes 4, so successive
        // objects are 10 apart.
        object->OrderIndex = hasStored ? stored : c * 10;
        ++c;
    } else {
        // The number comes from the server: a wild one must not overflow the index.
        object->OrderIndex =
            hasStored ? stored : int32_t(std::clamp<int64_t>((int64_t(number) - 1) * 10, INT32_MIN, INT32_MAX));
    }
    type.Objects->push_back(object);

    // An object whose parent is found joins the parent's children; Position is its index there, 0
    // for the first child.
    if (const EquipObjectPtr parent = object->parentPT.lock()) {
        if (!parent->SubItems)
            parent->SubItems.emplace();
        parent->SubItems->push_back(object);
        object->Position = int32_t(parent->SubItems->size()) - 1;
        log(LOG_ANSWER, QStringLiteral("Add object Sttn=%1 Type=%2 Num=%3").arg(s).arg(type.TypeNum).arg(number));
    }
}

// A failed answer returns before the request leaves the pending list.
void NetworkReplies::ReceiveProjectConfig(Reply &reply)
{
    if (reply.head.result != 0)
        return;
    auto pass = std::make_shared<ConfigPass>();
    // The station comes from the pending request's parameters, or is 0 when no request is
    // attached.
    pass->station = reply.pending ? reply.pending->i32At(Control::kParams) : 0;
    pass->types = reply.size >= kHeadAndCount ? reply.i32(12) : 0;
    // Only an answer to a matched request with at least one type is applied. Otherwise the slice
    // still runs once and does not tell the start-up.
    pass->listed = reply.matched() && pass->types >= 1;
    // The request is answered: it leaves the pending list now, not when the last share is done.
    reply.eraseMatch();
    reply.pending.reset();
    if (pass->listed) {
        // The slices read the reply on later ticks, so they work on a copy of its bytes.
        pass->data = QByteArray(reinterpret_cast<const char *>(reply.data), reply.size);
        // Access is set, not ORed: every equipment object of this station is marked, and addEntry
        // sets kConfirmed on those the reply lists.
        for (const ObjectTypePtr &t : m_model.ObjectTypeList)
            if (isEquipmentType(t->TypeNum) && t->Objects)
                for (const EquipObjectPtr &o : t->Objects->withStation(pass->station))
                    o->Access = kUnconfirmed;
        if (steps())
            steps()->EndLoadingStep(1);
    }
    // A station of thousands of devices is added in shares over the following ticks; the start-up
    // asks for the next station once this one is complete.
    m_dispatcher.continueLater([this, pass](int &budget) { return configSlice(*pass, budget); });
}

// One share of a configuration: a state machine over pass.at that alternates a type header (type,
// count) with count entries of 12 bytes. It pays one unit of budget for each header and each
// entry. After the last type it sweeps the station's objects left marked and, when the reply was
// listed, tells the start-up. An exception is logged and ends the pass without that.
bool NetworkReplies::configSlice(ConfigPass &pass, int &budget)
{
    const auto field = [&pass](int64_t at) {
        return getI32(reinterpret_cast<const uint8_t *>(pass.data.constData()) + at);
    };
    const int64_t size = pass.data.size();
    const int32_t s = pass.station;
    try {
        // The group's order counter is looked up again in every share: the model may change between ticks.
        bool counterFetched = false;
        int32_t *counter = nullptr;
        while (pass.listed && !pass.finished) {
            if (!pass.inType) {
                // The loop ends after the announced number of types, or when a header no longer
                // fits.
                if (pass.typeIndex >= pass.types || pass.at + 8 > size)
                    break;
                if (budget <= 0)
                    return false;
                --budget;
                const int32_t t = field(pass.at);
                const int32_t k = field(pass.at + 4);
                pass.at += 8;
                // A type below 1 or a count of 0 skips the whole block: type 0 with count 3 moves
                // past its 8-byte header and 36 bytes of entries. A negative count skips no
                // entries.
                if (t < 1 || k == 0) {
                    if (k > 0)
                        pass.at += int64_t(k) * kEntrySize;
                    log(LOG_ANSWER, QStringLiteral("GET_PROJRCT: ignore TypeEQ[%1] CountEQ[%2]").arg(t).arg(k));
                    ++pass.typeIndex;
                    continue;
                }
                // The type is looked up once per block; if it is not found, it is created on the
                // block's first entry.
                pass.typeNum = t;
                pass.entries = k;
                pass.entry = 0;
                pass.type = m_model.FindType(t);
                if (steps())
                    steps()->AddLoadingStep(msgText(MsgId::sLoadObjects) + QStringLiteral(" [%1]").arg(t), k);
                pass.inType = true;
                continue;
            }
            // A finished block closes its loading step; a cut block also ends the loop, because
            // nothing after it can be read.
            if (pass.entry >= pass.entries) {
                if (steps())
                    steps()->EndLoadingStep(1);
                pass.inType = false;
                ++pass.typeIndex;
                if (pass.cut)
                    break;
                continue;
            }
            // An entry that does not fit cuts the reply: the block is closed at once, and the loop
            // then stops.
            if (pass.at + kEntrySize > size) {
                pass.cut = true;
                pass.entry = pass.entries;
                continue;
            }
            if (budget <= 0)
                return false;
            --budget;
            const int32_t number = field(pass.at);
            const int32_t parentType = field(pass.at + 4);
            const int32_t parentNumber = field(pass.at + 8);
            pass.at += kEntrySize;
            ObjectTypePtr &type = pass.type;
            // An unknown type is made with a name from its number, 7 giving T007, and placed under
            // the first entry's parent type. pass.type keeps it for the block's other entries.
            if (!type) {
                ObjectType created;
                created.TypeNum = pass.typeNum;
                created.Name = QString::asprintf("T%03d", pass.typeNum);
                created.spareText = created.Name;
                created.SubType = created.Name;
                created.ImageIndex = 42;
                created.TypeLevel = 3;
                created.spareInts[1] = 10;
                created.Parents = ParentList{};
                type = m_model.addType(std::move(created));
                placeType(*type, parentType, false);
            } else if (parentType >= 1) {
                const bool known = std::any_of(type->Parents ? type->Parents->begin() : ParentList::iterator{},
                                               type->Parents ? type->Parents->end() : ParentList::iterator{},
                                               [&](const ParentType &p) { return p.parentType == parentType; });
                if (!known)
                    placeType(*type, parentType, true);
            }
            addEntry(*type, s, number, parentType, parentNumber, counterFetched, counter, pass.localCounter);
            ++pass.entry;
            if (steps())
                steps()->UpdateLoadingStep(pass.entry);
        }
        pass.finished = true;

        // Sweep: the station's objects this reply did not list.
        for (const ObjectTypePtr &t : m_model.ObjectTypeList) {
            if (!isEquipmentType(t->TypeNum) || !t->Objects)
                continue;
            // Walked from the end, as removeStation does; only objects whose Access is still
            // exactly kUnconfirmed go.
            const EquipmntList::Bucket at = t->Objects->withStation(s);
            for (auto it = at.rbegin(); it != at.rend(); ++it)
                if ((*it)->Access == kUnconfirmed)
                    removeObject(*t, *it);
        }
    } catch (const std::exception &e) {
        m_dispatcher.log().line(LOG_ERROR, QStringLiteral("Error TMainFrm::ReadTimerTimer >> GET_PROJRCT: ") +
                                               QString::fromLocal8Bit(e.what()));
        return true;
    }
    if (pass.listed)
        m_startup.stationConfigReceived(s);
    return true;
}

} // namespace duve
