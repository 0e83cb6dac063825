#pragma once
// The alarm messages on the wire: the alarm table (103), the added event (17) and the removed event
// (18). Decoded field by field at fixed offsets, each read only after the length check; the
// encoders serve the simulator and the tests.

#include "alarms/alarmlist.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace duve {

constexpr int32_t ALARM_TABLE = 103;
constexpr int32_t ADD_EVENT = 17;
constexpr int32_t DEL_EVENT_CODE = 18;

constexpr std::size_t kAlarmEntrySize = 96;
constexpr std::size_t kAlarmDescSize = 64;
constexpr std::size_t kAlarmTableHead = 16; // message head and count
constexpr std::size_t kAddEventSize = 104;
constexpr std::size_t kDelEventSize = 28;
// The most entries one frame can carry.
constexpr int32_t kMaxAlarmTableEntries = 10416;

// One 96-byte entry; none when fewer bytes are given.
std::optional<AlarmWireEntry> decodeAlarmEntry(const uint8_t *data, std::size_t size);
void encodeAlarmEntry(const AlarmWireEntry &entry, uint8_t *out); // 96 bytes

struct AlarmTableMessage
{
    int32_t count = 0;                   // as the message claims it
    std::vector<AlarmWireEntry> entries; // the whole entries inside the message, at most count
};
// The whole message (head, count, entries); none when it is too short to hold the count.
std::optional<AlarmTableMessage> decodeAlarmTable(const uint8_t *data, std::size_t size);

// An added event, given from the message's offset 4 on (as the dispatcher hands it over): the
// entry's second word at 8, the description at 36 to 99. Word0 is the message's result word and
// is not taken. None when fewer than 100 bytes are given.
std::optional<AlarmWireEntry> decodeAddEvent(const uint8_t *record, std::size_t size);

// A removed event, given from the message's offset 4 on: request number at 0 (1 when the
// workstation's ageing made it), then station, object type, object number, event from 8.
struct DelEvent
{
    int32_t requestNumber = 0;
    AlarmKey key;
};
std::optional<DelEvent> decodeDelEvent(const uint8_t *record, std::size_t size);

// Whole messages as the server sends them.
QByteArray alarmTableMessage(int32_t requestNumber, const std::vector<AlarmWireEntry> &entries);
QByteArray addEventMessage(const AlarmWireEntry &entry);
QByteArray delEventMessage(const AlarmKey &key, int32_t requestNumber = 0);

} // namespace duve
