#include "platform/cp1251.h"

#include <QTextCodec>
#include <gtest/gtest.h>

using namespace duve;

// Every byte and a mixed field decode exactly as the code page's own codec decodes them, nulls and
// empties included: stored texts and wire fields must not change by a character.
TEST(Cp1251, DecodesAsTheCodec)
{
    QTextCodec *codec = QTextCodec::codecForName("windows-1251");
    ASSERT_NE(codec, nullptr);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QByteArray cases[] = {
        all,
        QByteArray("\xcf\xee\xf2\xe5\xf0\xff \xed\xe5\xf1\xf3\xf9\xe5\xe9 (dB) \x98\xad\xff\x80"),
        QByteArray("a\0b", 3),
        QByteArray(""),
        QByteArray(),
    };
    for (const QByteArray &bytes : cases) {
        const QString expected = codec->toUnicode(bytes);
        const QString got = fromCp1251(bytes);
        EXPECT_EQ(got, expected) << bytes.toHex().constData();
        EXPECT_EQ(got.isNull(), expected.isNull()) << bytes.toHex().constData();
        const QString fromPointer = fromCp1251(bytes.constData(), bytes.size());
        const QString expectedFromPointer = codec->toUnicode(bytes.constData(), int(bytes.size()));
        EXPECT_EQ(fromPointer, expectedFromPointer) << bytes.toHex().constData();
        EXPECT_EQ(fromPointer.isNull(), expectedFromPointer.isNull()) << bytes.toHex().constData();
    }
    // A field read up to its terminating zero.
    const uint8_t field[8] = {0xc0, 0xe1, 'v', 0, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(getFixedField(field, sizeof field), codec->toUnicode("\xc0\xe1v"));
}
