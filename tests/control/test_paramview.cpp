// The value texts of the parameter window's display rules, the rows a collapsed group leaves, and
// the last-telemetry label.

#include "control/paramview.h"

#include <gtest/gtest.h>

using namespace duve;

namespace {

// Each case formats one value under both separators; point and comma hold the two expected texts.
struct Case
{
    const char *what;
    char letter;
    int decimals;
    int viewFormat;
    const char *unit;
    double value;
    const char *point; // expected with "." as separator
    const char *comma; // expected with ","
};

// Stores v in the member that matches the letter and leaves every other member as constructed; an
// unlisted letter gets no value at all.
PrmBuffer bufferOf(char letter, double v)
{
    PrmBuffer b(letter);
    switch (letter) {
    case 'C':
        // The value goes through int first, so 200 lands in the signed byte as -56, which the
        // signed and unsigned 'C' cases both read.
        b.c = int8_t(int(v));
        break;
    case 'J':
        b.j = int16_t(v);
        break;
    case 'I':
        b.i = int32_t(v);
        break;
    case 'K':
        b.k = int32_t(v);
        break;
    case 'F':
        b.f = float(v);
        break;
    case 'D':
        b.d = v;
        break;
    }
    return b;
}

TEST(ParamView, DisplayRulesUnderBothSeparators)
{
    // For 'I' with 2 decimals the integer is divided by 100: 12345 gives 123.45, 5 gives 0.05 and
    // -7 gives -0.07. 'C' reads the stored -56 as unsigned 200 without decimals, and as signed
    // -5.6 with one. 'D' and 'K' always put a blank before the unit, even an empty one, while the
    // other letters add it only with a unit.
    const Case cases[] = {
        {"D, 3 decimals, units", 'D', 3, 0, "дБ", 12.5, "12.500 дБ", "12,500 дБ"},
        {"D, empty units keep the blank", 'D', 2, 0, "", 3.14159, "3.14 ", "3,14 "},
        {"F, no decimals", 'F', 0, 0, "В", -2.4, "-2 В", "-2 В"},
        {"I, fixed point", 'I', 2, 0, "", 12345, "123.45", "123,45"},
        {"I, fixed point below one", 'I', 2, 0, "", 5, "0.05", "0,05"},
        {"I, negative fixed point", 'I', 2, 0, "", -7, "-0.07", "-0,07"},
        {"I, fixed point with units", 'I', 1, 0, "мА", 100, "10.0 мА", "10,0 мА"},
        {"C, unsigned without decimals", 'C', 0, 0, "", 200, "200", "200"},
        {"C, signed with decimals", 'C', 1, 0, "", 200, "-5.6", "-5,6"},
        {"J, plain with units", 'J', 0, 0, "шт", -3, "-3 шт", "-3 шт"},
        {"K, blank even without units", 'K', 0, 0, "", 42, "42 ", "42 "},
        {"I, power of ten", 'I', 0, 8, "", -6, "1.0e-6", "1,0e-6"},
        {"I, power of ten of zero", 'I', 0, 8, "", 0, "0", "0"},
        {"D, power of ten", 'D', 0, 8, "", 1500, "1.5e+03", "1,5e+03"},
        {"C, hexadecimal", 'C', 0, 1, "", 10, "0A", "0A"},
        {"J, hexadecimal", 'J', 0, 1, "", 255, "00FF", "00FF"},
        {"J, negative widens to eight digits", 'J', 0, 1, "", -1, "FFFFFFFF", "FFFFFFFF"},
        {"K, hexadecimal", 'K', 0, 1, "", 48879, "0000BEEF", "0000BEEF"},
        {"I, hexadecimal with prefix", 'I', 0, 1, "", 48879, "0x0000BEEF", "0x0000BEEF"},
        {"I, dotted quad lowest byte first", 'I', 0, 2, "", 0x0100A8C0, "192.168.0.1", "192.168.0.1"},
        {"I, other view format shows nothing", 'I', 0, 4, "", 7, "", ""},
    };
    for (const Case &c : cases) {
        TParameter p;
        p.valueType = c.letter;
        p.decimals = c.decimals;
        p.viewFormat = c.viewFormat;
        p.unit = QString::fromUtf8(c.unit);
        const PrmBuffer v = bufferOf(c.letter, c.value);
        // Only the decimal point depends on the separator; hex, dotted and integer texts come out
        // the same both ways.
        EXPECT_EQ(prmValueText(p, v, QLatin1Char('.')), QString::fromUtf8(c.point)) << c.what;
        EXPECT_EQ(prmValueText(p, v, QLatin1Char(',')), QString::fromUtf8(c.comma)) << c.what;
    }
}

TEST(ParamView, StringsAndTheirTimePrefix)
{
    TParameter p;
    p.valueType = 'S';
    PrmBuffer v('S');
    v.s = QStringLiteral("12:00");
    // A string is shown as it is under the default view format.
    EXPECT_EQ(prmValueText(p, v, QLatin1Char(',')), QStringLiteral("12:00"));
    // View format 4 puts the expected "00:30:" in front of the string.
    p.viewFormat = 4;
    EXPECT_EQ(prmValueText(p, v, QLatin1Char(',')), QStringLiteral("00:30:12:00"));
}

// A name for one exact value.
TParameterValue named(const QString &name, int value)
{
    TParameterValue n;
    n.name = name;
    n.value = value;
    return n;
}

// A name for every value from low to high; range marks it so the bounds are used instead of value.
TParameterValue range(const QString &name, double low, double high)
{
    TParameterValue n;
    n.name = name;
    n.range = true;
    n.rangeLow = low;
    n.rangeHigh = high;
    return n;
}

TEST(ParamView, NamedValuesMatchInOrderByWidthAndBit)
{
    TParameter p;
    p.valueType = 'I';
    // The names are used only for the pick-list edit kind, which the TYPE_LNEDIT check further
    // down confirms.
    p.editFlags = TYPE_CBEDIT;
    p.namedValues = QList<TParameterValue>{range(QStringLiteral("Норма"), 1, 5), named(QStringLiteral("Три"), 3)};
    // The range comes first, so it names 3 too; nothing names 9.
    EXPECT_EQ(prmValueText(p, bufferOf('I', 3), QLatin1Char(',')), QStringLiteral("Норма"));
    // An integer that no entry names falls back to its number in "[ ]".
    EXPECT_EQ(prmValueText(p, bufferOf('I', 9), QLatin1Char(',')), QStringLiteral("[ 9 ]"));

    // A bit parameter names the bit its mask picks.
    TParameter bit;
    bit.valueType = 'I';
    bit.editFlags = TYPE_CBEDIT;
    // Mask 4 picks bit 2: 6 has it set and is named by entry 1, while 3 lacks it and is named by
    // entry 0.
    bit.bitMask = 4;
    bit.namedValues = QList<TParameterValue>{named(QStringLiteral("Нет"), 0), named(QStringLiteral("Есть"), 1)};
    EXPECT_EQ(prmValueText(bit, bufferOf('I', 6), QLatin1Char(',')), QStringLiteral("Есть"));
    EXPECT_EQ(prmValueText(bit, bufferOf('I', 3), QLatin1Char(',')), QStringLiteral("Нет"));

    // A byte compares its lowest byte: 200 and -56 are the same value; the fallback is unsigned.
    TParameter byte;
    byte.valueType = 'C';
    byte.editFlags = TYPE_CBEDIT;
    byte.namedValues = QList<TParameterValue>{named(QStringLiteral("Двести"), 200)};
    EXPECT_EQ(prmValueText(byte, bufferOf('C', 200), QLatin1Char(',')), QStringLiteral("Двести"));
    // 201 is stored as -55 and shown unsigned in the fallback.
    EXPECT_EQ(prmValueText(byte, bufferOf('C', 201), QLatin1Char(',')), QStringLiteral("[ 201 ]"));

    // Without the pick-list kind the names are not used.
    p.editFlags = TYPE_LNEDIT;
    EXPECT_EQ(prmValueText(p, bufferOf('I', 3), QLatin1Char(',')), QStringLiteral("3"));

    // Floating values: ranges as floating, nothing matching shows nothing.
    TParameter f;
    f.valueType = 'D';
    f.editFlags = TYPE_CBEDIT;
    f.namedValues = QList<TParameterValue>{range(QStringLiteral("Низкий"), -1.5, 0.5), named(QStringLiteral("Два"), 2)};
    EXPECT_EQ(prmValueText(f, bufferOf('D', 0.25), QLatin1Char(',')), QStringLiteral("Низкий"));
    EXPECT_EQ(prmValueText(f, bufferOf('D', 2), QLatin1Char(',')), QStringLiteral("Два"));
    // A floating value that nothing names gives an empty text, not the bracketed number.
    EXPECT_EQ(prmValueText(f, bufferOf('D', 2.5), QLatin1Char(',')), QString());
}

TEST(ParamView, DottedQuadOfTheAddressKeyEnablesTheConnectionTool)
{
    TParameter p;
    p.valueType = 'I';
    p.viewFormat = 2;
    p.key = QStringLiteral("IP");
    bool shown = false;
    // The flag stays false here because "Addr" differs from the parameter's key "IP"; the returned
    // text is not needed.
    prmValueText(p, bufferOf('I', 1), QLatin1Char(','), QStringLiteral("Addr"), &shown);
    EXPECT_FALSE(shown);
    // With the fourth argument equal to the key, formatting as dotted quad sets the flag.
    prmValueText(p, bufferOf('I', 1), QLatin1Char(','), QStringLiteral("IP"), &shown);
    EXPECT_TRUE(shown);
}

// An object whose value slots carry the given display names, each group open or not.
EquipObject objectWith(const QList<std::pair<QString, bool>> &names, std::vector<ParameterPtr> &keep)
{
    // Each parameter is also pushed into keep, so the caller holds them for as long as it uses the
    // object.
    EquipObject o;
    o.PrmValues.emplace();
    for (const auto &[name, open] : names) {
        auto p = std::make_shared<TParameter>();
        p->displayName = name;
        p->valueType = 'I';
        keep.push_back(p);
        PrmValue v;
        v.param = p;
        v.groupOpen = open ? 1 : 0;
        v.current = std::make_unique<PrmBuffer>('I');
        v.edited = std::make_unique<PrmBuffer>('I');
        // Each slot's device value is its own index (0, 1, 2, ...), so the check below can tell
        // any slot's value from its neighbours'.
        v.current->i = int32_t(o.PrmValues->size());
        o.PrmValues->push_back(std::move(v));
    }
    return o;
}

TEST(ParamView, CollapsedGroupsHideTheirMembersAtBothLevels)
{
    struct Layout
    {
        const char *what;
        QList<std::pair<QString, bool>> names;
        std::vector<int> rows;
    };
    // Rows are slot indices. A closed group hides every member down to the next unprefixed name,
    // an open inner group stays hidden inside a closed outer one, and a closed inner group in an
    // open one hides only its own "--" members.
    const Layout layouts[] = {
        {"no groups", {{"a", false}, {"b", false}}, {0, 1}},
        {"closed group", {{"+g", false}, {"-m1", false}, {"-m2", false}, {"after", false}}, {0, 3}},
        {"open group", {{"+g", true}, {"-m1", false}, {"-m2", false}, {"after", false}}, {0, 1, 2, 3}},
        {"closed inner group in an open one",
         {{"+g", true}, {"-+h", false}, {"--x", false}, {"-m", false}, {"after", false}},
         {0, 1, 3, 4}},
        {"inner group inside a closed one", {{"+g", false}, {"-+h", true}, {"--x", false}, {"after", false}}, {0, 3}},
        {"closed group at the end", {{"a", false}, {"+g", false}, {"-m", false}}, {0, 1}},
    };
    for (const Layout &l : layouts) {
        std::vector<ParameterPtr> keep;
        EquipObject o = objectWith(l.names, keep);
        // visibleSlots is called on the object itself, which is why its edited values can be
        // checked right after.
        EXPECT_EQ(visibleSlots(o), l.rows) << l.what;
        // Every slot's edited value takes the device value, hidden ones too.
        for (const PrmValue &v : *o.PrmValues)
            EXPECT_EQ(v.edited->i, v.current->i) << l.what;
    }
}

TEST(ParamView, TelemetryTimeLabelWithItsZone)
{
    EquipObject o;
    // TypeEQ is set nonzero before the time is read.
    o.TypeEQ = 1;
    // The fields follow the struct tm order: seconds, minutes, hours, day, zero-based month, years
    // since 1900.
    o.TmiTime = {5, 4, 3, 2, 0, 126, 0, 0, 0}; // 03:04:05 02.01.2026
    // Everything after the colon is replaced, so the stale time and zone in the label never
    // survive.
    const QString label = QStringLiteral(" Время: 01:00:00 01.01.2020 UTC");
    // With true the time ends in a blank and no zone.
    EXPECT_EQ(tmiTimeLabelText(label, o, true, QTimeZone::utc()), QStringLiteral(" Время: 03:04:05 02.01.2026 "));
    // With false the zone's offset is written as hours and minutes: 3 * 3600 seconds gives
    // UTC+3:00.
    EXPECT_EQ(tmiTimeLabelText(label, o, false, QTimeZone(3 * 3600)),
              QStringLiteral(" Время: 03:04:05 02.01.2026 UTC+3:00"));
    // A negative offset of 5 hours 30 minutes gives UTC-5:30.
    EXPECT_EQ(tmiTimeLabelText(label, o, false, QTimeZone(-(5 * 3600 + 30 * 60))),
              QStringLiteral(" Время: 03:04:05 02.01.2026 UTC-5:30"));
    // A default-constructed zone gives plain "UTC".
    EXPECT_EQ(tmiTimeLabelText(label, o, false, QTimeZone()), QStringLiteral(" Время: 03:04:05 02.01.2026 UTC"));
    // No time yet, or a station: only the caption; no colon: the label as it is.
    o.TmiTime[5] = 70;
    // Year 70 counts as no time received, so the label is cut right after its colon.
    EXPECT_EQ(tmiTimeLabelText(label, o, true, QTimeZone::utc()), QStringLiteral(" Время:"));
    EXPECT_EQ(tmiTimeLabelText(QStringLiteral("нет"), o, true, QTimeZone::utc()), QStringLiteral("нет"));
}

} // namespace
