#pragma once
// The current alarm list as the equipment-state poll needs it: the alarms with their keys, their
// end time and how long they have been listed. The alarm window and the event handlers build on it.

#include <QString>
#include <cstdint>
#include <list>

namespace duve {

// The server's alarm entry.
struct AlarmWireEntry
{
    int32_t lead0 = 0;
    int32_t lead1 = 0;
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    int32_t beginTime = 0;
    int32_t event = 0;
    int32_t severity = 0; // 1 warning .. 4 critical
    QString description;
};

// The key an alarm is found by: station, object type, object number, event.
struct AlarmKey
{
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    int32_t event = 0;
    bool operator==(const AlarmKey &) const = default;
};

struct ALARM_DATA
{
    AlarmWireEntry entry;
    // Poll ticks since the alarm entered the current list (the ticket list counts notes in it).
    int32_t age = 0;
    int32_t endTime = 0; // Unix seconds; 0 while the alarm is active
    // Monotonic clock when it entered the list: the ageing measures time from here, so a longer
    // poll interval does not make older alarms look older.
    int64_t enteredMs = 0;
    // Its removal by ageing is queued; it is not queued again while it waits for it.
    bool removalQueued = false;

    AlarmKey key() const { return {entry.station, entry.type, entry.number, entry.event}; }
};

// AlarmDiffers: the alarm has exactly this key.
inline bool AlarmDiffers(const ALARM_DATA &alarm, const AlarmKey &key)
{
    return alarm.key() == key;
}

// AlarmData: the current alarms, in arrival order, used on the main thread only.
class AlarmDataList
{
public:
    std::list<ALARM_DATA> items;

    // Appends an alarm, stamped with the current clock as its entry time.
    ALARM_DATA &add(ALARM_DATA alarm);
    // The first alarm with the key, or null.
    ALARM_DATA *find(const AlarmKey &key);
    bool contains(const AlarmKey &key) const;
    // Takes the first alarm with the key out of the list; false when there is none.
    bool remove(const AlarmKey &key, ALARM_DATA *removed = nullptr);

    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }
    void clear() { items.clear(); }
};

} // namespace duve
