/*
 * Works out a new strip order after a drag-and-drop, writes the strips' sort keys to the
 * per-station settings, and turns an alarm list into one device's submenu items. dropStripOrder
 * only permutes list positions; the caller hands out the new keys afterwards. saveChartOrder
 * writes one integer per object and syncs the store once at the end. deviceAlarmItems filters by
 * station, type and number, and formats each match's begin time through a formatter the caller
 * supplies.
 */
#include "telemetry/striporder.h"

#include "model/objnames.h"
#include "model/objtypes.h"
#include "platform/settings.h"
#include "transport/messages.h"

#include <algorithm>
#include <numeric>

namespace duve {

std::vector<std::size_t> dropStripOrder(const std::vector<int32_t> &keys, std::size_t dragged, std::size_t target)
{
    // Starts from the identity order, so an out-of-range or same-strip drop returns the list
    // unchanged.
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (dragged >= keys.size() || target >= keys.size() || dragged == target)
        return order;
    std::vector<int32_t> k = keys;
    // The target steps aside by one, away from where the dragged strip comes from, so the dragged
    // strip sorts in on the side it came from.
    const bool movesUp = k[dragged] > k[target];
    k[dragged] = k[target];
    k[target] += movesUp ? 1 : -1;
    // A stable sort keeps strips with equal keys in their list order.
    std::stable_sort(order.begin(), order.end(), [&k](std::size_t a, std::size_t b) { return k[a] < k[b]; });
    return order;
}

bool saveChartOrder(const QString &profileKey, const std::vector<ChartOrderEntry> &entries)
{
    RegistryIniFile ini(profileKey);
    if (!ini.writable())
        return false;
    for (const ChartOrderEntry &e : entries) {
        // Such entries would have no section or key to write under; skipping them does not make
        // the save report failure.
        if (e.station <= 0 || !e.type)
            continue;
        ini.writeInteger(stationSection(e.station), objectIndexKey(*e.type, e.number), e.sortKey);
    }
    // Flushes every written key before success is reported.
    ini.sync();
    return true;
}

namespace {

// Maps an alarm's seta value to an image index of the alarm tree; any unlisted value gets 7, the
// same as DiagAlarmItem's default.
int alarmTreeImage(int32_t seta)
{
    switch (seta) {
    case 1:
        return 12;
    case 2:
        return 0;
    case 3:
        return 13;
    case 4:
        return 14;
    default:
        return 7;
    }
}

} // namespace

std::vector<DiagAlarmItem> deviceAlarmItems(const AlarmDataList &alarms, int32_t station, int32_t type, int32_t number,
                                            const std::function<bool(int64_t, QString &)> &makeTimeText)
{
    std::vector<DiagAlarmItem> out;
    for (const ALARM_DATA &r : alarms) {
        if (r.Alarm.numzs != station || r.Alarm.typeeq != type || r.Alarm.numeq != number)
            continue;
        DiagAlarmItem item;
        QString time;
        // With no formatter, or when it fails, the caption has no time prefix; clear drops any
        // partial text the formatter left.
        if (!makeTimeText || !makeTimeText(r.Alarm.b_utime, time))
            time.clear();
        const TypeAlarm *event = r.eventPT();
        item.caption = time + (event ? event->name : msgText(MsgId::sDiagUnknAlrt));
        // A positive end time marks the alarm as cleared.
        if (r.e_utime > 0)
            item.caption = QStringLiteral("*СНЯТО* ") + item.caption;
        item.checked = r.Mark == 1;
        // A masked alarm (Mark 1) uses its raw seta value as the image; all others go through
        // alarmTreeImage.
        item.image = item.checked ? r.Alarm.seta : alarmTreeImage(r.Alarm.seta);
        item.event = r.Alarm.type;
        out.push_back(item);
    }
    return out;
}

} // namespace duve
