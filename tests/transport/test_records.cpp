/*
 * Checks the fixed-size request records: the 120-byte frame that frameRequest wraps around a
 * 108-byte record, the fields that makeRegistration and makeLogout write into the 96-byte text
 * area after the 12-byte head, and the word decoded from a 12-byte network header. The hex vectors
 * show every multi-byte field as little-endian.
 */
#include "transport/records.h"

#include <gtest/gtest.h>

using namespace duve;

static QByteArray fromHex(const char *h)
{
    return QByteArray::fromHex(h);
}

TEST(Records, RequestFrameIs120BytesWithLength108)
{
    // 120 bytes = 4-byte start marker + 4-byte length + 108-byte record + 4-byte end marker; the
    // length word 0x6c is 108.
    const QByteArray f = frameRequest(makeKeepalive(7, 0x01020304));
    ASSERT_EQ(f.size(), 120);
    EXPECT_EQ(f.left(4), fromHex("fcfdfeff"));
    EXPECT_EQ(f.mid(4, 4), fromHex("6c000000"));
    EXPECT_EQ(f.right(4), fromHex("fffefdfc"));
    // code 1, id 7, session, "Kalmor", the rest zero
    EXPECT_EQ(f.mid(8, 12), fromHex("01000000"
                                    "07000000"
                                    "04030201"));
    // The text area starts at frame offset 20, which is record offset 12.
    EXPECT_EQ(f.mid(20, 7), QByteArray("Kalmor\0", 7));
    // The zeros run through frame offset 115, just before the end marker (27 + 89 = 116).
    EXPECT_EQ(f.mid(27, 96 - 7), QByteArray(96 - 7, '\0'));
}

TEST(Records, RegistrationAndLogoutFields)
{
    const Control reg = makeRegistration(QStringLiteral("OperatorWithLongName"), QStringLiteral("secret"));
    EXPECT_EQ(reg.code(), 2);
    EXPECT_EQ(reg.id(), 0);
    EXPECT_EQ(reg.sessionId(), 0);
    // 20 characters lower-cased and cut to 15 plus the zero; the password field is untouched.
    QByteArray expected(96, '\0');
    expected.replace(0, 15, "operatorwithlon");
    // The password field starts 16 bytes into the text area.
    expected.replace(16, 6, "secret");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(reg.bytes.data()) + 12, 96), expected);

    const Control out = makeLogout(5, 77, QStringLiteral("Ivanov"), QStringLiteral("pw"));
    EXPECT_EQ(out.code(), 3);
    EXPECT_EQ(out.id(), 5);
    EXPECT_EQ(out.sessionId(), 77);
    QByteArray e2(96, '\0');
    e2.replace(0, 6, "Ivanov"); // as entered, not lower-cased
    e2.replace(16, 2, "pw");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.bytes.data()) + 12, 96), e2);
}

TEST(Records, CyrillicNameIsCutByEncodedBytes)
{
    const Control reg = makeRegistration(QStringLiteral("Оператор-дежурный-смены"), QStringLiteral("x"));
    // 15 characters fill the 15 name bytes, so each letter here is stored as one byte.
    EXPECT_EQ(reg.text(12, 16), QStringLiteral("оператор-дежурн"));
    // Text-area byte 15 is the name's terminating zero.
    EXPECT_EQ(reg.bytes[12 + 15], 0);
}

TEST(Records, HeaderWord)
{
    struct Case
    {
        const char *bytes;
        int32_t word;
    };
    const Case cases[] = {
        {"6400"
         "0000",
         100},
        {"1100"
         "0000",
         17},
        {"6400"
         "0100",
         100 + 65536},
        {"0200"
         "0080",
         int32_t(0x80000002u)}, // frame 32768: a negative word
    };
    for (const Case &c : cases) {
        // decode needs 12 bytes, so the 4 test bytes are padded with zeros.
        QByteArray b = fromHex(c.bytes) + QByteArray(8, '\0');
        NetMessageHeader h;
        // The word takes its low half from the first two bytes and its high half from the next
        // two: "0200 0080" gives 0x80000002, which has the sign bit set.
        ASSERT_TRUE(NetMessageHeader::decode(reinterpret_cast<const uint8_t *>(b.constData()), 12, h));
        EXPECT_EQ(h.word(), c.word) << c.bytes;
    }
    NetMessageHeader h;
    // Fewer than 12 bytes are refused.
    EXPECT_FALSE(NetMessageHeader::decode(reinterpret_cast<const uint8_t *>("abc"), 3, h));
}
