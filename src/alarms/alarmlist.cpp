#include "alarms/alarmlist.h"

#include "platform/clock.h"

#include <algorithm>

namespace duve {

ALARM_DATA &AlarmDataList::add(ALARM_DATA alarm)
{
    alarm.enteredMs = Clock::current()->ticksMs();
    alarm.age = 0;
    alarm.removalQueued = false;
    items.push_back(std::move(alarm));
    return items.back();
}

ALARM_DATA *AlarmDataList::find(const AlarmKey &key)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const ALARM_DATA &a) { return AlarmDiffers(a, key); });
    return it == items.end() ? nullptr : &*it;
}

bool AlarmDataList::contains(const AlarmKey &key) const
{
    return std::any_of(items.begin(), items.end(), [&](const ALARM_DATA &a) { return AlarmDiffers(a, key); });
}

bool AlarmDataList::remove(const AlarmKey &key, ALARM_DATA *removed)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const ALARM_DATA &a) { return AlarmDiffers(a, key); });
    if (it == items.end())
        return false;
    if (removed)
        *removed = std::move(*it);
    items.erase(it);
    return true;
}

} // namespace duve
