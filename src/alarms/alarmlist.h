#pragma once
// Alarm records and the process-wide alarm lists. Every alarm the workstation knows of is one
// ALARM_DATA: the server's entry as received plus what the workstation keeps about it (its
// resolution against the network model, flags, age, end time, its row texts).
//
// All lists are touched on the GUI thread only; what a worker needs is handed over as a copy.

#include "alarms/commandrec.h"
#include "main/settings.h"
#include "model/objtypes.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

namespace duve {

// The server's 96-byte alarm entry (field names are those of the archive tables' columns).
struct AlarmWireEntry
{
    int32_t Word0 = 0; // carried, not interpreted
    int32_t Word1 = 0; // carried, not interpreted
    int32_t numzs = 0;
    int32_t typeeq = 0;
    int32_t numeq = 0;
    int32_t b_utime = 0;
    int32_t type = 0; // event number
    int32_t seta = 0; // 1 warning .. 4 critical
    QString alarmdesc;
};

// Flags of ALARM_DATA.
enum AlarmFlags : uint32_t {
    AF_TYPE = 0x1,
    AF_EVENT = 0x2,
    AF_STATION = 0x4,
    AF_EQUIP = 0x8,
    AF_LISTED = 0x40,
    AF_SEEN = 0x80,
    AF_UNACK = 0x100,
};

enum AlarmSeverity : int32_t { SEV_WARNING = 1, SEV_MINOR = 2, SEV_MAJOR = 3, SEV_CRITICAL = 4 };

// The station object type with special object numbers: the poll never polls it.
constexpr int32_t kSpecialAlarmType = 700;

// The key an alarm is found by: station, object type, object number, event.
struct AlarmKey
{
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    int32_t event = 0;
    bool operator==(const AlarmKey &) const = default;
};

struct AlarmKeyHash
{
    std::size_t operator()(const AlarmKey &k) const noexcept
    {
        // Keys differ in few low bits (stations, numbers, events): mix them well.
        const auto mix = [](uint64_t z) {
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            return z ^ (z >> 31);
        };
        const uint64_t a = (uint64_t(uint32_t(k.station)) << 32) | uint32_t(k.type);
        const uint64_t b = (uint64_t(uint32_t(k.number)) << 32) | uint32_t(k.event);
        return std::size_t(mix(a ^ mix(b)));
    }
};

// The texts and image of a record's row in its list.
struct AlarmRow
{
    QString caption; // "Время" (or "Начало" in the cleared list)
    QString end;     // "Окончание", cleared list only
    QString station;
    QString equipment;
    QString message;
    QString number;
    QString description;
    int32_t image = 7;
    bool selected = false;
};

// The data roles of every alarm model of the alarm window (current, cleared, archived, commands,
// server messages and tickets): one numbering, so that a reader of any list gets the same thing.
enum AlarmModelRole {
    AlarmImageRole = Qt::UserRole + 1, // the row's image index
    AlarmSeverityRole,                 // seta
    AlarmFlagsRole,                    // Flags
    AlarmEndRole,                      // e_utime
    AlarmEventIdRole,                  // ticket rows: the event's TicketId
    AlarmActiveRole,                   // ticket rows: the event has no end time
};

// Row images of the alarm lists.
constexpr int32_t kOtherSeverityImage = 7;
// The new-alarm image of a severity 1 to 4 (7 for any other).
int32_t newAlarmImage(int32_t seta);
// The image of an acknowledged alarm: its severity, 7 for any other.
int32_t severityImage(int32_t seta);

struct ALARM_DATA
{
    int32_t Seq = 0;
    uint32_t Flags = 0;
    int32_t Age = 0;
    int32_t Mark = 0; // current list: 1 hidden by the severity mask or a mask entry
    AlarmWireEntry Alarm;
    int32_t e_utime = 0; // end time, 0 while active
    // The row that shows the record in its list; the list's model shows these texts.
    std::optional<AlarmRow> Row;
    // The model's objects are referred to, never owned.
    std::weak_ptr<ObjectType> typePT;
    std::weak_ptr<EquipObject> netPT;
    std::weak_ptr<EquipObject> sttnPT;
    std::weak_ptr<EquipObject> subsPT;
    std::weak_ptr<EquipObject> systPT;
    std::weak_ptr<EquipObject> equipPT;
    QString Ticket;
    // The ticket page's own id of its event: unique for the run, unlike Seq, which starts again
    // when the page is emptied.
    int64_t TicketId = 0;

    // Monotonic clock when Age last started from 0: the ageing measures time from here, so a
    // longer poll interval does not make older alarms look older.
    int64_t ageStartMs = 0;
    // Its removal by ageing is queued; it is not queued again while it waits for it.
    bool removalQueued = false;

    // The event description `type` of the type; null when the model has none. Looked up each time:
    // a pointer into the type's list would not survive the list growing.
    const TypeAlarm *eventPT() const;

    AlarmKey key() const { return {Alarm.numzs, Alarm.typeeq, Alarm.numeq, Alarm.type}; }
    bool hidden() const { return Mark != 0; }
    bool listed() const { return (Flags & AF_LISTED) != 0; }
    // Starts the age afresh (a confirmation or the end of the alarm).
    void restartAge();
};

// AlarmDiffers: true when the records are the same alarm (station, object type, object number and
// event equal); begin time, severity and description are not compared.
inline bool AlarmDiffers(const ALARM_DATA &a, const ALARM_DATA &b)
{
    return a.key() == b.key();
}
inline bool AlarmDiffers(const ALARM_DATA &alarm, const AlarmKey &key)
{
    return alarm.key() == key;
}

// FilterDiffers: the entry is for the key's station; the caller compares the other fields.
inline bool FilterDiffers(const ALARM_FILTR &entry, const ALARM_FILTR &key)
{
    return entry.station == key.station;
}

// AlarmData: the current alarms, newest first, with an index by key so that a table of thousands
// merges without a search per entry. At most one record per key.
class AlarmDataList
{
public:
    using List = std::list<ALARM_DATA>;
    using iterator = List::iterator;
    using const_iterator = List::const_iterator;

    AlarmDataList() = default;
    AlarmDataList(const AlarmDataList &) = delete;
    AlarmDataList &operator=(const AlarmDataList &) = delete;

    // Puts an alarm at the front, its age starting now; a record with the same key is replaced.
    ALARM_DATA &add(ALARM_DATA alarm);
    ALARM_DATA *find(const AlarmKey &key);
    iterator findIt(const AlarmKey &key);
    bool contains(const AlarmKey &key) const { return m_index.count(key) != 0; }
    // Takes the alarm with the key out of the list; false when there is none.
    bool remove(const AlarmKey &key, ALARM_DATA *removed = nullptr);
    iterator erase(iterator it);

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    bool empty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    void clear();

private:
    List m_items;
    std::unordered_map<AlarmKey, iterator, AlarmKeyHash> m_index;
};

// The severity counters AlarmSevCount: critical, major, minor, warning, then any other severity.
enum AlarmCounter { CNT_CRITICAL = 0, CNT_MAJOR = 1, CNT_MINOR = 2, CNT_WARNING = 3, CNT_OTHER = 4 };
using AlarmSevCount = std::array<int32_t, 5>;
// The counter of a severity.
int severityCounter(int32_t seta);
// The bit of the severity mask word for a severity 1 to 4; 0 for any other.
int32_t severityMaskBit(int32_t seta);

// CommandFiltr: the command list's filter; an empty text or a missing object matches any.
struct COMMAND_FILTR
{
    QString user;
    QString host;
    std::weak_ptr<EquipObject> station;
    std::weak_ptr<EquipObject> equipment;
    void clear() { *this = COMMAND_FILTR(); }
};

// The process-wide alarm lists and state beside AlarmData.
struct AlarmLists
{
    AlarmDataList AlarmData;
    std::list<ALARM_DATA> AlarmToArhiv; // cleared this run, oldest first, at most 101
    std::list<ALARM_DATA> AlarmArhiv;   // read back from the archive
    ALARM_DATA SelectedAlarm;
    COMMAND_FILTR CommandFiltr;
    std::list<COMMND_ARH> CommandArhList; // the command journal read back from the archive
    AlarmSevCount SevCount{};
};

constexpr std::size_t kClearedListCap = 100; // more than this: the oldest goes before a new one

} // namespace duve
