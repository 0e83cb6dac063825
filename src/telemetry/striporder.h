#pragma once
// The order of a chart window's strips: the new order after a strip is dropped onto another, the
// order kept per station in the settings, and the device's alarms its strip menu lists.

#include "alarms/alarmlist.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace duve {

struct ObjectType;

// keys: the strips' sort keys in list order. A strip dropped onto one above it lands just above
// it, onto one below it just below it. Returns the list positions in their new order; the strips
// then take the keys 0, 10, 20 ... in that order.
std::vector<std::size_t> dropStripOrder(const std::vector<int32_t> &keys, std::size_t dragged, std::size_t target);

// One strip's object as the order store keys it.
struct ChartOrderEntry
{
    int32_t station = 0;
    const ObjectType *type = nullptr;
    int32_t number = 0;
    int32_t sortKey = 0;
};

// SaveChartOrder: each strip's sort key under the station's section, read back at start as the
// object's sort index. Objects without a station or type are left out. False when the store
// cannot be written.
bool saveChartOrder(const QString &profileKey, const std::vector<ChartOrderEntry> &entries);

// One item of a strip's alarm submenu.
struct DiagAlarmItem
{
    QString caption;
    bool checked = false; // the alarm is masked
    int image = 7;        // index into the alarm tree's images
    int32_t event = 0;
};

// The device's current alarms, in list order: begin time and description, "*СНЯТО* " in front of
// a cleared one; a masked alarm is checked and shows its severity's number as image.
std::vector<DiagAlarmItem> deviceAlarmItems(const AlarmDataList &alarms, int32_t station, int32_t type, int32_t number,
                                            const std::function<bool(int64_t, QString &)> &makeTimeText);

} // namespace duve
