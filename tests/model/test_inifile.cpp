/*
 * Checks that IniFile reads cp1251 CRLF text the way the profile-reading rules expect. Sections
 * and keys are found whatever their case and alphabet. The first value of a key wins even when a
 * section repeats. Quoted values are stripped and integers and floats are parsed with defaults on
 * bad text. It also covers numbered keys and sections returned in ascending order, and a missing
 * file behaving as an empty one.
 */
#include "model_helpers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;
using namespace duve::test;

TEST(ModelIni, MatchesProfileFunctionRules)
{
    // Keys and values are trimmed. The repeated "[base]" section only adds keys it did not have,
    // so Extra is read but its Name is not. The second NAME loses to the first.
    const IniFile ini = iniOf("top=ignored before any section\n"
                              "[Base]\n"
                              "  Name  =  Модем \n"
                              "NAME=second wins not\n"
                              "Quoted=\" spaced \"\n"
                              "Single='x'\n"
                              "Half=\"open\n"
                              "; comment=1\n"
                              "Empty=\n"
                              "[base]\n"
                              "Extra=from repeated section\n"
                              "Name=not this either\n");
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("BASE")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("top")));
    EXPECT_EQ(ini.readString(QStringLiteral("bAsE"), QStringLiteral("name")), QStringLiteral("Модем"));
    EXPECT_EQ(ini.readString(QStringLiteral("Base"), QStringLiteral("Quoted")), QStringLiteral(" spaced "));
    EXPECT_EQ(ini.readString(QStringLiteral("Base"), QStringLiteral("Single")), QStringLiteral("x"));
    // An unmatched opening quote stays part of the value.
    EXPECT_EQ(ini.readString(QStringLiteral("Base"), QStringLiteral("Half")), QStringLiteral("\"open"));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Base"), QStringLiteral("; comment")));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("Base"), QStringLiteral("Empty")));
    // An empty value exists and reads as empty, not as the default.
    EXPECT_EQ(ini.readString(QStringLiteral("Base"), QStringLiteral("Empty"), QStringLiteral("def")), QString());
    EXPECT_EQ(ini.readString(QStringLiteral("Base"), QStringLiteral("Extra")), QStringLiteral("from repeated section"));
    EXPECT_EQ(ini.readString(QStringLiteral("Base"), QStringLiteral("Missing"), QStringLiteral("def")),
              QStringLiteral("def"));
}

// Names are found whatever their case, plain ASCII ones and others alike.
TEST(ModelIni, NamesOfAnyCaseAndAlphabet)
{
    const IniFile ini = iniOf("[Станция_Zx]\nКлюч=1\nMiXeD_9=2\nЁж_Q=3\n[ctrl]\nk=4\n");
    const struct
    {
        const char16_t *section, *key;
        int32_t value;
    } cases[] = {
        {u"станция_zx", u"КЛЮЧ", 1}, {u"СТАНЦИЯ_ZX", u"mixed_9", 2}, {u"Станция_Zx", u"ёЖ_q", 3},
        {u"CTRL", u"K", 4},          {u"Ctrl", u"k", 4},             {u"ctrl", u"k ", -1},
        {u"станция_zx", u"ключ2", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.readInteger(QString::fromUtf16(c.section), QString::fromUtf16(c.key), -1), c.value)
            << QString::fromUtf16(c.section).toStdString() << "/" << QString::fromUtf16(c.key).toStdString();
}

TEST(ModelIni, NumbersAndNumberedSeries)
{
    // Whole-text integers only: "12abc", the out-of-range f and the empty g all return the
    // default. "$" and "0x" mark hex, and a comma works as a decimal point.
    const IniFile ini = iniOf("[S]\n"
                              "a=12\nb= -7\nc=$1F\nd=0x10\ne=12abc\nf=99999999999\ng=\n"
                              "x=2,5\ny=-0.25\nz=abc\n"
                              "Param_3=c\nparam_1=a\nParam_01=leading zero\nParam_=none\nParam_-2=neg\nParam_10=j\n"
                              "[TM_KADR_2]\n[tm_kadr_1]\n[TM_KADR_x]\n");
    const QString s = QStringLiteral("S");
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("a"), 0), 12);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("b"), 0), -7);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("c"), 0), 31);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("d"), 0), 16);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("e"), 5), 5);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("f"), 5), 5);
    EXPECT_EQ(ini.readInteger(s, QStringLiteral("g"), 5), 5);
    EXPECT_DOUBLE_EQ(ini.readFloat(s, QStringLiteral("x"), 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.readFloat(s, QStringLiteral("y"), 0), -0.25);
    EXPECT_DOUBLE_EQ(ini.readFloat(s, QStringLiteral("z"), 1), 1.0);
    // Only plain decimal suffixes count: Param_01, Param_ and Param_-2 are skipped. The prefix
    // ignores case, and the numbers come back sorted.
    EXPECT_EQ(ini.numberedKeys(s, QStringLiteral("Param_")), (QList<int32_t>{1, 3, 10}));
    EXPECT_EQ(ini.numberedSections(QStringLiteral("TM_KADR_")), (QList<int32_t>{1, 2}));
}

TEST(ModelIni, MissingFileReadsEmpty)
{
    QTemporaryDir dir;
    IniFile ini;
    // load reports false for an absent file, and every read then gives its default.
    EXPECT_FALSE(ini.load(dir.filePath(QStringLiteral("T999.equipment"))));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("BASE")));
    EXPECT_EQ(ini.readInteger(QStringLiteral("BASE"), QStringLiteral("IMG_INDEX"), 42), 42);
}
