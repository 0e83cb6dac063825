// The alarm table (103), added (17) and removed (18) events on arbitrary bytes: the decoders
// alone, then the handlers on a small network, so that a message of any length and content is
// merged into the current list without reading past it.
// Input: byte 0 chooses the handler of each message (two bits per message, 0 table, 1 added,
// 2 removed, 3 table again); the rest is cut into messages at byte values 0xA5 0x5A.

#include "alarms/alarmmonitor.h"
#include "alarms/alarmwire.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QByteArray>
#include <QList>
#include <cstdlib>

using namespace duve;

namespace {

struct Network
{
    NetworkModel model;
    Network()
    {
        for (int32_t t : {0, 1, 700}) {
            ObjectType type;
            type.TypeNum = t;
            type.Alarms.emplace();
            for (int32_t e = 0; e < 4; ++e)
                type.Alarms->push_back(TypeAlarm{1,
                                                 t,
                                                 e,
                                                 0,
                                                 e % 2,
                                                 {},
                                                 e == 3 ? QStringLiteral("%s из %s") : QString(),
                                                 {},
                                                 QStringLiteral("Событие")});
            type.Objects.emplace();
            const ObjectTypePtr p = model.addType(type);
            for (int32_t n = 1; n <= 3; ++n) {
                EquipObject o;
                o.Number = n;
                o.Station = t == 0 ? 0 : n;
                o.TypeEQ = t;
                o.Access = 11;
                o.myType = p;
                model.addObject(*p, std::move(o));
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> messages = rest.split(char(0xA5));

    // The decoders: whatever they return lies inside the bytes given.
    for (const QByteArray &m : messages) {
        const auto *p = reinterpret_cast<const uint8_t *>(m.constData());
        const std::size_t n = std::size_t(m.size());
        if (const auto t = decodeAlarmTable(p, n)) {
            if (t->entries.size() > (n - kAlarmTableHead) / kAlarmEntrySize)
                std::abort();
        }
        decodeAddEvent(p, n);
        decodeDelEvent(p, n);
    }

    static Network net;
    TransportState state;
    state.flLoaded = true;
    state.flAlarmTable = true;
    Log log(state, QStringLiteral("/tmp"));
    MainSettings settings;
    settings.IniData.AlarmTimeout = int32_t(choice & 0x0F);
    settings.IniData.TTicketLevel = 888;
    settings.AlarmTypeMask = (choice >> 4) & 0x0F;
    AlarmLists lists;
    AlarmMonitor monitor(state, log, net.model, settings, lists);
    int turn = 0;
    for (const QByteArray &m : messages) {
        // Each handler gets its own copy: a read past the end is a read past the allocation.
        const QByteArray copy(m.constData(), m.size());
        const auto *p = reinterpret_cast<const uint8_t *>(copy.constData());
        const int32_t n = int32_t(copy.size());
        switch ((choice >> (2 * (turn++ % 4))) & 3) {
        case 0:
        case 3:
            monitor.ReceiveAlarmTable(p, n);
            break;
        case 1:
            if (n >= 4)
                monitor.AddAlarm(p + 4, n - 4);
            break;
        case 2:
            if (n >= 4)
                monitor.DelAlarm(p + 4, n - 4);
            break;
        }
    }
    monitor.FilterAlarmList();
    // The counters never go below zero and never count more than the list holds.
    int32_t counted = 0;
    for (int32_t c : lists.SevCount) {
        if (c < 0)
            std::abort();
        counted += c;
    }
    if (std::size_t(counted) > lists.AlarmData.size() || lists.AlarmToArhiv.size() > kClearedListCap + 1)
        std::abort();
    // The network's levels go back for the next input.
    for (const ObjectTypePtr &t : net.model.ObjectTypeList)
        for (const EquipObjectPtr &o : *t->Objects)
            o->AlarmLevel = o->SubAlarmLevel = o->CalcLevel = 0;
    return 0;
}
