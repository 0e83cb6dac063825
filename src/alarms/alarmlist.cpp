/*
 * Maps alarm severities to row images, counters and mask bits, and keeps the current alarms as a
 * std::list, newest first, plus a hash index from key to list iterator. add, remove, erase and
 * clear change the list and the index together, so each index entry points at a live element. List
 * iterators stay valid when other elements are inserted or erased, which is why the index can hold
 * them.
 */
#include "alarms/alarmlist.h"

#include "platform/clock.h"

namespace duve {

int32_t newAlarmImage(int32_t seta)
{
    switch (seta) {
    case SEV_WARNING:
        return 12;
    case SEV_MINOR:
        return 0;
    case SEV_MAJOR:
        return 13;
    case SEV_CRITICAL:
        return 14;
    default:
        return kOtherSeverityImage;
    }
}

int32_t severityImage(int32_t seta)
{
    // An acknowledged alarm's image index equals its severity: severity 3 gives image 3, while 0
    // or 5 give 7.
    return seta >= SEV_WARNING && seta <= SEV_CRITICAL ? seta : kOtherSeverityImage;
}

int severityCounter(int32_t seta)
{
    switch (seta) {
    case SEV_CRITICAL:
        return CNT_CRITICAL;
    case SEV_MAJOR:
        return CNT_MAJOR;
    case SEV_MINOR:
        return CNT_MINOR;
    case SEV_WARNING:
        return CNT_WARNING;
    default:
        return CNT_OTHER;
    }
}

int32_t severityMaskBit(int32_t seta)
{
    // Severity 1 gives 0x1 and severity 4 gives 0x8; an out-of-range severity gives 0, so it sets
    // no bit in the mask.
    return seta >= SEV_WARNING && seta <= SEV_CRITICAL ? int32_t(1) << (seta - 1) : 0;
}

const TypeAlarm *ALARM_DATA::eventPT() const
{
    // Only records flagged AF_EVENT resolve to an event; if the type is gone from the model, the
    // lock fails and the result is null.
    if (!(Flags & AF_EVENT))
        return nullptr;
    const ObjectTypePtr type = typePT.lock();
    return type ? type->findAlarm(Alarm.type) : nullptr;
}

void ALARM_DATA::restartAge()
{
    Age = 0;
    ageStartMs = Clock::current()->ticksMs();
    // A fresh age also clears any queued removal, so ageing can queue the record again later.
    removalQueued = false;
}

ALARM_DATA &AlarmDataList::add(ALARM_DATA alarm)
{
    alarm.restartAge();
    const AlarmKey key = alarm.key();
    // An old record with the same key is erased first, which keeps one record and one index entry
    // per key.
    if (const auto found = m_index.find(key); found != m_index.end()) {
        m_items.erase(found->second);
        m_index.erase(found);
    }
    m_items.push_front(std::move(alarm));
    m_index.emplace(key, m_items.begin());
    return m_items.front();
}

ALARM_DATA *AlarmDataList::find(const AlarmKey &key)
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &*it->second;
}

AlarmDataList::iterator AlarmDataList::findIt(const AlarmKey &key)
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? m_items.end() : it->second;
}

bool AlarmDataList::remove(const AlarmKey &key, ALARM_DATA *removed)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return false;
    // The record is moved out before erase destroys the element.
    if (removed)
        *removed = std::move(*it->second);
    m_items.erase(it->second);
    m_index.erase(it);
    return true;
}

AlarmDataList::iterator AlarmDataList::erase(iterator it)
{
    // The key is read through the iterator before the element is erased, while it is still valid.
    m_index.erase(it->key());
    return m_items.erase(it);
}

void AlarmDataList::clear()
{
    m_index.clear();
    m_items.clear();
}

} // namespace duve
