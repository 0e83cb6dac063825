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

constexpr int32_t kUnconfirmed = 16; // access word mark: listed before, not confirmed yet
constexpr int32_t kConfirmed = 11;
constexpr int kHeadAndCount = 16;
constexpr int kEntrySize = 12;

bool isEquipmentType(int32_t number)
{
    return number >= 1 && number < TYPE_NETWORK;
}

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

void NetworkReplies::log(int category, const QString &text)
{
    if (!m_dispatcher.state().flClosing.load())
        m_dispatcher.log().line(category, text);
}

void NetworkReplies::ReceiveStationTable(Reply &reply)
{
    reply.eraseMatch();
    reply.pending.reset();
    if (reply.head.result != 0)
        return;

    const ObjectTypePtr stationType = m_model.FindType(0);
    if (stationType) {
        if (!stationType->Objects)
            stationType->Objects.emplace();
        for (const EquipObjectPtr &s : *stationType->Objects)
            s->Access |= kUnconfirmed;

        const int32_t n = reply.size >= kHeadAndCount ? reply.i32(12) : 0;
        if (n >= 1)
            StationCount = n;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t at = kHeadAndCount + 4 * i;
            if (at + 4 > reply.size)
                break;
            const int32_t number = reply.i32(int(at));
            if (number < 1)
                continue;
            const EquipObjectPtr existing = stationType->Objects->find(0, number);
            if (existing) {
                existing->Access &= ~kUnconfirmed;
                try {
                    if (hooks.stationRefreshed)
                        hooks.stationRefreshed(*existing);
                } catch (const std::exception &e) {
                    log(LOG_ERROR,
                        QStringLiteral("Error TMainFrm::ReceiveStationTable: ") + QString::fromLocal8Bit(e.what()));
                }
                continue;
            }
            auto station = std::make_shared<EquipObject>();
            station->Number = number;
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
            if (hooks.stationCreated)
                hooks.stationCreated(*station, stationType->Objects->empty());
            stationType->Objects->push_back(station);
        }

        // Sweep: every station the list did not confirm goes, with its equipment.
        for (;;) {
            EquipObjectPtr marked;
            for (const EquipObjectPtr &s : *stationType->Objects)
                if (s->Access & kUnconfirmed) {
                    marked = s;
                    break;
                }
            if (!marked)
                break;
            removeStation(*stationType, marked);
        }

        if (stationType->Objects->empty()) {
            MessageBoxSeam::show(
                MsgRequest{msgText(MsgId::sNoStation), msgText(MsgId::sAtten), MB_OK, MsgIcon::Warning, true});
            if (hooks.closeApplication)
                hooks.closeApplication();
        }
        // One station: everything docked and the controls of a network hidden.
        if (n == 1 && hooks.singleStation)
            hooks.singleStation();

        // The cells are made again once the type descriptions are read.
        for (const ObjectTypePtr &t : m_model.ObjectTypeList)
            if (isEquipmentType(t->TypeNum) && t->Objects)
                for (const EquipObjectPtr &o : *t->Objects)
                    releaseValues(*o);
    }
    m_startup.stationListReceived();
}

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

void NetworkReplies::addEntry(ObjectType &type, int32_t s, int32_t number, int32_t parentType, int32_t parentNumber,
                              bool &counterFetched, int32_t *&counter, int32_t &localCounter)
{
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
    if (steps() && logData.on.load() && (logData.categories.load() & (1 << LOG_ERROR)))
        steps()->AddLoadingStep(
            QStringLiteral("Объект №%1 (+ субтип=%2 №%3)").arg(number).arg(parentType).arg(parentNumber), 0);
    if (type.Params)
        CreateParamValues(m_model, *object, type);
    int32_t stored = 0;
    const bool hasStored = hooks.ReadObjectRegName && hooks.ReadObjectRegName(*object, stored);
    if (type.Params) {
        if (!counterFetched) {
            counterFetched = true;
            counter = m_model.FindGroupIndexCounter(1, s, type);
        }
        int32_t &c = counter ? *counter : localCounter;
        object->OrderIndex = hasStored ? stored : c * 10;
        ++c;
    } else {
        // The number comes from the server: a wild one must not overflow the index.
        object->OrderIndex =
            hasStored ? stored : int32_t(std::clamp<int64_t>((int64_t(number) - 1) * 10, INT32_MIN, INT32_MAX));
    }
    type.Objects->push_back(object);

    if (const EquipObjectPtr parent = object->parentPT.lock()) {
        if (!parent->SubItems)
            parent->SubItems.emplace();
        parent->SubItems->push_back(object);
        object->Position = int32_t(parent->SubItems->size()) - 1;
        log(LOG_ANSWER, QStringLiteral("Add object Sttn=%1 Type=%2 Num=%3").arg(s).arg(type.TypeNum).arg(number));
    }
}

void NetworkReplies::ReceiveProjectConfig(Reply &reply)
{
    if (reply.head.result != 0)
        return;
    const int32_t s = reply.pending ? reply.pending->i32At(Control::kParams) : 0;
    const int32_t m = reply.size >= kHeadAndCount ? reply.i32(12) : 0;
    if (reply.matched() && m >= 1) {
        for (const ObjectTypePtr &t : m_model.ObjectTypeList)
            if (isEquipmentType(t->TypeNum) && t->Objects)
                for (const EquipObjectPtr &o : t->Objects->withStation(s))
                    o->Access = kUnconfirmed;
        if (steps())
            steps()->EndLoadingStep(1);
        m_startup.stationConfigReceived(s);

        bool counterFetched = false;
        int32_t *counter = nullptr;
        int32_t localCounter = 0;
        int64_t at = kHeadAndCount;
        for (int32_t i = 0; i < m; ++i) {
            if (at + 8 > reply.size)
                break;
            const int32_t t = reply.i32(int(at));
            const int32_t k = reply.i32(int(at) + 4);
            at += 8;
            if (t < 1 || k == 0) {
                if (k > 0)
                    at += int64_t(k) * kEntrySize;
                log(LOG_ANSWER, QStringLiteral("GET_PROJRCT: ignore TypeEQ[%1] CountEQ[%2]").arg(t).arg(k));
                continue;
            }
            ObjectTypePtr type = m_model.FindType(t);
            if (steps())
                steps()->AddLoadingStep(msgText(MsgId::sLoadObjects) + QStringLiteral(" [%1]").arg(t), k);
            bool cut = false;
            for (int32_t j = 0; j < k; ++j) {
                if (at + kEntrySize > reply.size) {
                    cut = true;
                    break;
                }
                const int32_t number = reply.i32(int(at));
                const int32_t parentType = reply.i32(int(at) + 4);
                const int32_t parentNumber = reply.i32(int(at) + 8);
                at += kEntrySize;
                if (!type) {
                    ObjectType created;
                    created.TypeNum = t;
                    created.Name = QString::asprintf("T%03d", t);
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
                addEntry(*type, s, number, parentType, parentNumber, counterFetched, counter, localCounter);
                if (steps())
                    steps()->UpdateLoadingStep(j + 1);
            }
            if (steps())
                steps()->EndLoadingStep(1);
            if (cut)
                break;
        }
    }

    // Sweep: the station's objects this reply did not list.
    for (const ObjectTypePtr &t : m_model.ObjectTypeList) {
        if (!isEquipmentType(t->TypeNum) || !t->Objects)
            continue;
        const EquipmntList::Bucket at = t->Objects->withStation(s);
        for (auto it = at.rbegin(); it != at.rend(); ++it)
            if ((*it)->Access == kUnconfirmed)
                removeObject(*t, *it);
    }
    reply.eraseMatch();
    reply.pending.reset();
}

} // namespace duve
