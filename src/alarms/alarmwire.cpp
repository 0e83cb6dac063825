/*
 * Reads and writes the alarm messages as 32-bit words at fixed byte offsets, with a 64-byte
 * description field at entry offset 32. Each decoder checks the length first and returns none when
 * the input is short. Each encoder zero-fills its buffer first, so every byte it does not set is
 * 0.
 */
#include "alarms/alarmwire.h"

#include "platform/cp1251.h"
#include "transport/records.h"

#include <algorithm>

namespace duve {

std::optional<AlarmWireEntry> decodeAlarmEntry(const uint8_t *data, std::size_t size)
{
    if (!data || size < kAlarmEntrySize)
        return std::nullopt;
    AlarmWireEntry e;
    e.Word0 = getI32(data);
    e.Word1 = getI32(data + 4);
    e.numzs = getI32(data + 8);
    e.typeeq = getI32(data + 12);
    e.numeq = getI32(data + 16);
    e.b_utime = getI32(data + 20);
    e.type = getI32(data + 24);
    e.seta = getI32(data + 28);
    e.alarmdesc = getFixedField(data + 32, kAlarmDescSize);
    return e;
}

void encodeAlarmEntry(const AlarmWireEntry &e, uint8_t *out)
{
    std::fill(out, out + kAlarmEntrySize, uint8_t(0));
    putI32(out, e.Word0);
    putI32(out + 4, e.Word1);
    putI32(out + 8, e.numzs);
    putI32(out + 12, e.typeeq);
    putI32(out + 16, e.numeq);
    putI32(out + 20, e.b_utime);
    putI32(out + 24, e.type);
    putI32(out + 28, e.seta);
    putFixedField(out + 32, kAlarmDescSize, e.alarmdesc);
}

std::optional<AlarmTableMessage> decodeAlarmTable(const uint8_t *data, std::size_t size)
{
    // The count sits at offset 12. A count of zero or less gives an empty table that keeps the
    // claimed count.
    if (!data || size < kAlarmTableHead)
        return std::nullopt;
    AlarmTableMessage table;
    table.count = getI32(data + 12);
    if (table.count <= 0)
        return table;
    // Only entries that lie wholly inside the message, however many the count claims.
    const std::size_t whole = (size - kAlarmTableHead) / kAlarmEntrySize;
    // For example, 216 bytes hold two whole entries, so a claimed count of 5 still yields two.
    const std::size_t n = std::min(whole, std::size_t(table.count));
    table.entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        table.entries.push_back(*decodeAlarmEntry(data + kAlarmTableHead + i * kAlarmEntrySize, kAlarmEntrySize));
    return table;
}

std::optional<AlarmWireEntry> decodeAddEvent(const uint8_t *record, std::size_t size)
{
    // The record starts at message offset 4, so 100 bytes are needed. The entry starts 4 bytes in,
    // at message offset 8, and exactly 96 bytes remain for it, which keeps the optional filled.
    if (!record || size < kAddEventSize - 4)
        return std::nullopt;
    std::optional<AlarmWireEntry> e = decodeAlarmEntry(record + 4, kAlarmEntrySize);
    e->Word0 = 0;
    return e;
}

std::optional<DelEvent> decodeDelEvent(const uint8_t *record, std::size_t size)
{
    if (!record || size < kDelEventSize - 4)
        return std::nullopt;
    // Record offset 0 is message offset 4, and the key words follow from record offset 8, skipping
    // the word at record offset 4.
    DelEvent d;
    d.requestNumber = getI32(record);
    d.key = {getI32(record + 8), getI32(record + 12), getI32(record + 16), getI32(record + 20)};
    return d;
}

QByteArray alarmTableMessage(int32_t requestNumber, const std::vector<AlarmWireEntry> &entries)
{
    QByteArray bytes(qsizetype(kAlarmTableHead + entries.size() * kAlarmEntrySize), '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    putI32(p, ALARM_TABLE);
    putI32(p + 4, requestNumber);
    putI32(p + 8, 0);
    putI32(p + 12, int32_t(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i)
        encodeAlarmEntry(entries[i], p + kAlarmTableHead + i * kAlarmEntrySize);
    return bytes;
}

QByteArray addEventMessage(const AlarmWireEntry &entry)
{
    QByteArray bytes(qsizetype(kAddEventSize), '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    AlarmWireEntry e = entry;
    e.Word0 = 0; // the message's result word
    // The entry fills bytes 8 to 103 and the two head words fill bytes 0 to 7, so the order of
    // these writes does not matter.
    encodeAlarmEntry(e, p + 8);
    putI32(p, ADD_EVENT);
    putI32(p + 4, 0);
    return bytes;
}

QByteArray delEventMessage(const AlarmKey &key, int32_t requestNumber)
{
    QByteArray bytes(qsizetype(kDelEventSize), '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    putI32(p, DEL_EVENT_CODE);
    putI32(p + 4, requestNumber);
    putI32(p + 8, 0);
    putI32(p + 12, key.station);
    putI32(p + 16, key.type);
    putI32(p + 20, key.number);
    putI32(p + 24, key.event);
    return bytes;
}

} // namespace duve
