// The alarm messages as bytes: the table, the added and the removed event.

#include "alarms/alarmwire.h"
#include "platform/cp1251.h"
#include "transport/records.h"

#include <gtest/gtest.h>

using namespace duve;

namespace {

// Lets the decoders read a QByteArray's bytes as uint8_t in place; the pointer is only good while
// the array lives and is not resized.
const uint8_t *bytes(const QByteArray &b)
{
    return reinterpret_cast<const uint8_t *>(b.constData());
}

// An entry is eight 32-bit words at byte offsets 0 to 28 and a 64-byte description field at offset
// 32. Decoding needs all kAlarmEntrySize bytes and refuses a buffer one byte shorter.
TEST(AlarmWire, EntryFieldsSitAtTheirOffsets)
{
    AlarmWireEntry e{11, 12, 3, 40, 2, 1700000000, 7, 4, QStringLiteral("Потеря несущей")};
    uint8_t raw[kAlarmEntrySize];
    encodeAlarmEntry(e, raw);
    const int32_t words[] = {11, 12, 3, 40, 2, 1700000000, 7, 4};
    // Word i is read at byte 4 * i, so the last word, seta (4), comes from offset 28, just before
    // the description.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(getI32(raw + 4 * i), words[i]) << "word " << i;
    EXPECT_EQ(getFixedField(raw + 32, 64), QStringLiteral("Потеря несущей"));

    // The round trip checks the first word, the b_utime word and the description text.
    const auto back = decodeAlarmEntry(raw, sizeof raw);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Word0, 11);
    EXPECT_EQ(back->b_utime, 1700000000);
    EXPECT_EQ(back->alarmdesc, e.alarmdesc);
    EXPECT_FALSE(decodeAlarmEntry(raw, sizeof raw - 1));
}

TEST(AlarmWire, DescriptionIsReadToAtMost64Bytes)
{
    uint8_t raw[kAlarmEntrySize + 8];
    // The buffer has no zero byte, so the decoder has to stop at the end of the 64-byte field and
    // not run on into the 8 extra bytes.
    std::memset(raw, 'A', sizeof raw); // no terminating zero anywhere
    const auto e = decodeAlarmEntry(raw, sizeof raw);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->alarmdesc.size(), 64);
}

TEST(AlarmWire, TableTakesOnlyWholeEntriesInsideTheMessage)
{
    std::vector<AlarmWireEntry> three(3);
    for (int i = 0; i < 3; ++i)
        three[size_t(i)].numzs = i + 1;
    // The table has a 16-byte head, with the entry count in the word at offset 12, followed by 96
    // bytes for each entry.
    const QByteArray full = alarmTableMessage(5, three);
    ASSERT_EQ(full.size(), 16 + 3 * 96);

    struct Case
    {
        const char *name;
        int32_t claimed;
        qsizetype size;
        std::optional<size_t> taken; // none: the message is refused
    };
    // The entries taken are the fewer of the claimed count and the whole entries that fit after
    // the head. With 10 claimed in 304 bytes, (304 - 16) / 96 gives 3; with one byte cut, 271 / 96
    // gives 2. A negative count takes none, and a message under 16 bytes, which cannot hold the
    // count, is refused.
    const Case cases[] = {
        {"as sent", 3, full.size(), 3},
        {"count larger than the message", 10, full.size(), 3},
        {"last entry cut by one byte", 3, full.size() - 1, 2},
        {"count smaller than the message", 1, full.size(), 1},
        {"empty table", 0, 16, 0},
        {"negative count", -4, full.size(), 0},
        {"head and count only", 3, 16, 0},
        {"count cut off", 3, 15, std::nullopt},
    };
    for (const Case &c : cases) {
        QByteArray m = full.left(c.size);
        // The claimed count is written only when the message still holds the count word; the
        // 15-byte case keeps its cut head as it is.
        if (m.size() >= 16)
            putI32(reinterpret_cast<uint8_t *>(m.data()) + 12, c.claimed);
        const auto t = decodeAlarmTable(bytes(m), size_t(m.size()));
        ASSERT_EQ(t.has_value(), c.taken.has_value()) << c.name;
        if (!t)
            continue;
        // The count is reported as written, even where it differs from the number of entries
        // taken.
        EXPECT_EQ(t->count, c.claimed) << c.name;
        ASSERT_EQ(t->entries.size(), *c.taken) << c.name;
        // numzs runs 1, 2, 3, so this checks that each entry taken comes from its own position and
        // that they are in order.
        for (size_t i = 0; i < t->entries.size(); ++i)
            EXPECT_EQ(t->entries[i].numzs, int32_t(i + 1)) << c.name;
    }
}

TEST(AlarmWire, AddedEventStartsItsEntryAtOffset8AndDropsTheResultWord)
{
    // The message is 104 bytes: an 8-byte head and one 96-byte entry that begins at offset 8.
    QByteArray m = addEventMessage({0, 77, 3, 40, 2, 1700000000, 7, 4, QStringLiteral("Перегрев")});
    ASSERT_EQ(m.size(), 104);
    // The head's result word shares offset 8 with the entry's first word. The decoder still
    // reports Word0 as 0, so it does not take this word.
    putI32(reinterpret_cast<uint8_t *>(m.data()) + 8, -5); // the head's result word
    // Offsets 16 and 36 are entry offsets 8 and 28, which hold numzs and seta.
    EXPECT_EQ(getI32(bytes(m) + 16), 3);
    EXPECT_EQ(getI32(bytes(m) + 36), 4);
    // Decoding starts at offset 4, which leaves 100 bytes. 99 bytes are refused.
    const auto e = decodeAddEvent(bytes(m) + 4, size_t(m.size()) - 4);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Word0, 0);
    EXPECT_EQ(e->Word1, 77);
    EXPECT_EQ(e->numzs, 3);
    EXPECT_EQ(e->typeeq, 40);
    EXPECT_EQ(e->numeq, 2);
    EXPECT_EQ(e->type, 7);
    EXPECT_EQ(e->seta, 4);
    EXPECT_EQ(e->alarmdesc, QStringLiteral("Перегрев"));
    EXPECT_FALSE(decodeAddEvent(bytes(m) + 4, 99));
}

TEST(AlarmWire, RemovedEventNeeds28BytesAndCarriesItsRequestNumber)
{
    // With no second argument the request number is 0. The second message passes 1, and the
    // decoder reads that number back.
    const QByteArray server = delEventMessage({3, 40, 2, 7});
    const QByteArray ageing = delEventMessage({3, 40, 2, 7}, 1);
    ASSERT_EQ(server.size(), 28);
    const auto s = decodeDelEvent(bytes(server) + 4, 24);
    const auto a = decodeDelEvent(bytes(ageing) + 4, 24);
    ASSERT_TRUE(s && a);
    EXPECT_EQ(s->requestNumber, 0);
    EXPECT_EQ(a->requestNumber, 1);
    EXPECT_EQ(s->key, (AlarmKey{3, 40, 2, 7}));
    // The record after the first four bytes has to be 24 bytes; 23 bytes give no event.
    EXPECT_FALSE(decodeDelEvent(bytes(server) + 4, 23));
}

} // namespace
