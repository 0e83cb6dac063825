// Edited values: what a typed or picked text becomes, what the control request carries and the
// texts that show a device value.

#include "control/controlreq.h"
#include "control/editvalue.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Builds one parameter and its value with edited and current buffers of the same letter. With
// received set to 1, deviceValueText shows the device value rather than "unknown". The controlId 9
// is what fill() expects to find as the command at offset 24.
struct Slot
{
    ParameterPtr param = std::make_shared<TParameter>();
    PrmValue value;

    explicit Slot(char letter, int decimals = 0, int viewFormat = 0, int editFlags = TYPE_LNEDIT)
    {
        param->valueType = letter;
        param->decimals = decimals;
        param->viewFormat = viewFormat;
        param->editFlags = editFlags;
        param->controlId = 9;
        param->key = QStringLiteral("P");
        value.edited = std::make_unique<PrmBuffer>(letter);
        value.current = std::make_unique<PrmBuffer>(letter);
        value.param = param;
        value.received = 1;
    }
};

int64_t editedInteger(const PrmValue &v)
{
    switch (v.edited->letter()) {
    case 'C':
        return v.edited->c;
    case 'J':
        return v.edited->j;
    case 'I':
        return v.edited->i;
    default:
        return v.edited->k;
    }
}

TEST(ConvertEditedValue, TypedIntegersByFormat)
{
    struct Case
    {
        char letter;
        int decimals;
        int viewFormat;
        QString typed;
        QChar separator;
        bool accepted;
        // A C value of 200 is kept as the signed byte -56, and the J hex "FFFF" as -1.
        int64_t stored; // as the letter's signed value
        QString text;
    };
    const QChar point('.'), comma(',');
    const Case cases[] = {
        // Fixed point: cut after the decimals, a point and a comma both separate them.
        {'I', 2, 0, "12.5", point, true, 1250, "12.50"},
        {'I', 2, 0, "1.239", point, true, 123, "1.23"},
        {'I', 2, 0, "0", point, true, 0, "0.00"},
        {'I', 2, 0, "-0.5", point, true, -50, "-0.50"},
        {'I', 2, 0, "1,5", point, true, 150, "1.50"},
        {'I', 2, 0, "1.5", comma, true, 150, "1,50"},
        {'I', 2, 0, " 1 000,25 ", comma, true, 100025, "1000,25"},
        {'C', 1, 0, "-5.6", point, true, -56, "-5.6"},
        {'I', 2, 0, "abc", point, false, 0, ""},
        {'I', 2, 0, "", point, false, 0, ""},
        {'I', 2, 0, "1.2.3", point, false, 0, ""},
        {'I', 2, 0, "12a", point, false, 0, ""},
        {'J', 1, 0, "4000", point, false, 0, ""}, // 40000 does not fit 16 bits
        // Whole numbers: C reads unsigned, a number that does not fit is refused.
        {'C', 0, 0, "200", point, true, -56, "200"},
        {'C', 0, 0, "300", point, false, 0, ""},
        {'J', 0, 0, "-32768", point, true, -32768, "-32768"},
        {'I', 0, 0, "7x", point, false, 0, ""},
        {'K', 0, 0, "-12", point, true, -12, "-12"},
        // Hexadecimal, with or without 0x; a value wider than the letter is refused.
        {'C', 0, 1, "ff", point, true, -1, "0xFF"},
        {'C', 0, 1, "0xff", point, true, -1, "0xFF"},
        {'C', 0, 1, "1ff", point, false, 0, ""},
        {'J', 0, 1, "FFFF", point, true, -1, "0xFFFF"},
        {'J', 0, 1, "10000", point, false, 0, ""},
        {'K', 0, 1, "zz", point, false, 0, ""},
        {'I', 0, 1, "DEADBEEF", point, true, int32_t(0xDEADBEEF), "0xDEADBEEF"},
        // Powers of ten.
        {'C', 0, 8, "-3", comma, true, -3, "1,0e-3"},
        {'I', 0, 8, "-6", point, true, -6, "1.0e-6"},
        {'I', 0, 8, "x", point, false, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " " << c.typed.toStdString());
        // The current buffer keeps its starting value, and the case expects the changed mark
        // exactly when the stored number is non-zero.
        Slot s(c.letter, c.decimals, c.viewFormat, TYPE_NOEDIT);
        // Every integer member starts at 11, so that a refused input can be seen to leave the old
        // value in place.
        s.value.edited->c = 11;
        s.value.edited->j = 11;
        s.value.edited->i = 11;
        s.value.edited->k = 11;
        // The separator in the context is also the one used in the returned text: "1.5" typed with
        // a comma context comes back as "1,50". Fixed point cuts the extra digits rather than
        // rounding them: "1.239" with two decimals keeps 123.
        const EditResult r = ConvertEditedValue(s.value, c.typed, nullptr, EditContext{c.separator, false});
        EXPECT_EQ(r.accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(editedInteger(s.value), c.stored);
            EXPECT_EQ(r.newValueText, c.text);
            EXPECT_EQ(s.value.changed, c.stored != 0 ? 1 : 0);
        } else {
            EXPECT_EQ(editedInteger(s.value), 11) << "refused input keeps the old value";
            EXPECT_EQ(s.value.changed, 0);
        }
    }
}

TEST(ConvertEditedValue, DottedAddressNeedsFourPartsOfAByte)
{
    struct Case
    {
        QString typed;
        bool accepted;
        std::array<uint8_t, 4> bytes;
    };
    const Case cases[] = {
        {"10.20.30.40", true, {10, 20, 30, 40}},
        {" 192.168.0.1", true, {192, 168, 0, 1}},
        {"10.1", false, {}},
        {"1.2.3.", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.300.4", false, {}},
        {"1.2.a.4", false, {}},
        {"", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // viewFormat 2 reads the text as four dot-separated byte values packed into the 'I'
        // member.
        Slot s('I', 0, 2);
        s.value.edited->i = 77;
        const EditResult r = ConvertEditedValue(s.value, c.typed, nullptr, EditContext{});
        EXPECT_EQ(r.accepted, c.accepted);
        uint8_t memory[4];
        qToLittleEndian<int32_t>(s.value.edited->i, memory);
        if (c.accepted)
            EXPECT_EQ((std::array<uint8_t, 4>{memory[0], memory[1], memory[2], memory[3]}), c.bytes);
        else
            EXPECT_EQ(s.value.edited->i, 77);
    }
}

// What the cell shows, what the confirmation shows and what the request carries are one number,
// and the limits are checked against it.
TEST(ConvertEditedValue, FloatsAreRoundedToTheirDecimalsBeforeTheyAreShownCheckedAndSent)
{
    struct Case
    {
        char letter;
        int decimals;
        const char *typed;
        const char *shown;
        double kept;
        bool outOfRange; // limits -40 and 0
    };
    // Rounding happens before the limits are checked, so -40.04 rounds to -40.0 and passes, while
    // -40.06 becomes -40.1 and fails. In the same way 0.04 becomes 0.0 and passes, and 0.06
    // becomes 0.1 and fails.
    const Case cases[] = {
        {'F', 1, "-12.56", "-12.6", -12.6, false},
        {'F', 1, "0.04", "0.0", 0.0, false},
        {'F', 1, "-0.04", "0.0", 0.0, false},
        {'F', 1, "0.06", "0.1", 0.1, true},
        {'F', 1, "-40.04", "-40.0", -40.0, false},
        {'F', 1, "-40.06", "-40.1", -40.1, true},
        {'F', 0, "-0.4", "0", 0.0, false},
        {'F', 3, "-1.23449", "-1.234", -1.234, false},
        {'D', 2, "-12.346", "-12.35", -12.35, false},
        {'D', 2, "0.004", "0.00", 0.0, false},
        {'D', 2, "0.005", "0.01", 0.01, true},
        {'D', 0, "-39.5", "-40", -40.0, false},
        {'D', 6, "-0.0000004", "0.000000", 0.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Slot v(c.letter, c.decimals);
        v.param->minimum = -40;
        v.param->maximum = 0;
        // Each slot is created as a line edit with limits -40 and 0. Every case is accepted; only
        // the range warning differs.
        const EditResult r = ConvertEditedValue(v.value, QString::fromLatin1(c.typed), nullptr, EditContext{});
        ASSERT_TRUE(r.accepted);
        EXPECT_EQ(r.newValueText, QString::fromLatin1(c.shown));
        // Any request record will do here. FillRequestValue writes the value at offset 28: four
        // bytes as a float for 'F', eight as a double for 'D'.
        Control request = Control::make(7, 1, 1);
        QString text;
        const FillResult filled = FillRequestValue(&request, text, v.value, QLatin1Char('.'));
        EXPECT_EQ(text, QString::fromLatin1(c.shown));
        EXPECT_EQ(filled.outOfRange, c.outOfRange);
        if (c.letter == 'F') {
            float sent = 0;
            std::memcpy(&sent, request.bytes.data() + 28, 4);
            EXPECT_EQ(sent, float(c.kept));
            // A negative input that rounds to nothing, such as -0.04 or -0.4, must go out as
            // positive zero.
            if (c.kept == 0)
                EXPECT_FALSE(std::signbit(sent)) << "no negative zero";
        } else {
            double sent = 0;
            std::memcpy(&sent, request.bytes.data() + 28, 8);
            EXPECT_EQ(sent, c.kept);
        }
    }
}

TEST(ConvertEditedValue, FloatsStringsUnitsAndChangedMark)
{
    Slot d('D', 2);
    d.param->unit = QStringLiteral("дБ");
    // The value kept is the one shown: rounded to the decimals, not the digits typed beyond them.
    EditResult r = ConvertEditedValue(d.value, QStringLiteral("3,14159"), nullptr, EditContext{QChar(','), false});
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(d.value.edited->d, 3.14);
    EXPECT_EQ(r.newValueText, QStringLiteral("3,14 дБ"));
    // The refused text leaves the earlier 3.14 in the buffer.
    EXPECT_FALSE(ConvertEditedValue(d.value, QStringLiteral("abc"), nullptr, EditContext{}).accepted);
    EXPECT_EQ(d.value.edited->d, 3.14);

    Slot f('F', 1);
    // The value is beyond the range of a float, so it is refused.
    EXPECT_FALSE(ConvertEditedValue(f.value, QStringLiteral("1e50"), nullptr, EditContext{}).accepted);

    Slot s('S');
    s.value.current->s = QStringLiteral("abc");
    // For a string the changed mark compares the edited text with the current one: "abd" against
    // "abc" sets the mark, and typing "abc" back clears it.
    r = ConvertEditedValue(s.value, QStringLiteral("abd"), nullptr, EditContext{});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(s.value.changed, 1);
    ConvertEditedValue(s.value, QStringLiteral("abc"), nullptr, EditContext{});
    EXPECT_EQ(s.value.changed, 0);

    // Typing the device value back while the row is still current keeps the mark, except for J.
    for (char letter : {'C', 'I', 'K', 'D', 'F', 'J'}) {
        SCOPED_TRACE(letter);
        Slot v(letter);
        ConvertEditedValue(v.value, QStringLiteral("5"), nullptr, EditContext{});
        ASSERT_EQ(v.value.changed, 1);
        // The context's second field set to true keeps the mark even though 0 equals the device
        // value; false clears it.
        ConvertEditedValue(v.value, QStringLiteral("0"), nullptr, EditContext{QChar('.'), true});
        EXPECT_EQ(v.value.changed, letter == 'J' ? 0 : 1);
        ConvertEditedValue(v.value, QStringLiteral("0"), nullptr, EditContext{QChar('.'), false});
        EXPECT_EQ(v.value.changed, 0);
    }

    Slot i('I');
    i.value.current->i = 7;
    r = ConvertEditedValue(i.value, QStringLiteral("5"), nullptr, EditContext{});
    // The trace reports the edited value as Temp and the current one as Val.
    EXPECT_EQ(r.trace, QStringLiteral("Temp=5 Val=7"));
}

TEST(ConvertEditedValue, PicksOnlyOfferedNamedValues)
{
    Slot s('C', 0, 0, TYPE_CBEDIT);
    // The fourth field is what gets stored: picking "Выключить" puts 2 into the byte. The first
    // entry, whose third field is 0, is never found or taken.
    s.param->namedValues = QList<TParameterValue>{
        {QString(), QStringLiteral("Выключено"), 0, 0},
        {QString(), QStringLiteral("Выключить"), 1, 2},
        {QString(), QStringLiteral("Включено"), 1, 1},
    };
    // A typed beginning picks the first offered name it begins, whatever the case.
    const TParameterValue *hit = findOfferedValue(*s.param, QStringLiteral("вЫк"));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name, QStringLiteral("Выключить"));
    EXPECT_EQ(findOfferedValue(*s.param, QStringLiteral("Выключено")), nullptr);
    EXPECT_EQ(findOfferedValue(*s.param, QStringLiteral("Z")), nullptr);
    EXPECT_EQ(findOfferedValue(*s.param, QString()), nullptr);

    // With an entry handed over, the typed text is empty and ignored. The entry's stored number
    // goes to edited->c and its name becomes the new text.
    EditResult r = ConvertEditedValue(s.value, QString(), hit, EditContext{});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(s.value.edited->c, 2);
    EXPECT_EQ(r.newValueText, QStringLiteral("Выключить"));
    // A value marked "#" is never taken, even when handed over.
    r = ConvertEditedValue(s.value, QString(), &s.param->namedValues->at(0), EditContext{});
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(s.value.edited->c, 2);
}

struct Filled
{
    FillResult result;
    QString text;
    Control request;
};

// The request carries command 9 at offset 24. The text starts as "P=" because FillRequestValue
// appends the value text to whatever the string already holds.
Filled fill(Slot &s)
{
    Filled f;
    f.request = makeControlRequest(1, 2, EquipObject{}, 9);
    f.text = QStringLiteral("P=");
    f.result = FillRequestValue(&f.request, f.text, s.value, QChar('.'));
    return f;
}

TEST(FillRequestValue, WritesTheValueAtItsWidthAndWarnsOutsideTheLimits)
{
    struct Case
    {
        char letter;
        int decimals;
        double min, max;
        QString key;
        int64_t edited;
        // Each expected vector is one byte longer than the value's width, so the byte just after
        // the value is checked to stay zero.
        std::vector<uint8_t> bytes; // at offset 28
        QString text;
        bool outOfRange;
    };
    const Case cases[] = {
        {'C', 0, 0, -1 /* 255 */, "P", -56, {200, 0}, "P=200", false},
        {'C', 0, 0, 100, "P", -56, {200, 0}, "P=200", true},
        {'C', 1, -100, 100, "P", -56, {200, 0}, "P=-5.6", false},
        {'J', 0, -10, 10, "P", -1, {0xFF, 0xFF, 0}, "P=-1", false},
        {'I', 2, 0, 1000, "P", 1001, {0xE9, 0x03, 0, 0, 0}, "P=10.01", true},
        {'I', 2, 0, 1000, "P", 1000, {0xE8, 0x03, 0, 0, 0}, "P=10.00", false},
        {'I', 0, 5, 5, "P", 99, {99, 0, 0, 0, 0}, "P=99", false},
        {'K', 2, 0, 0, "P", 1234, {0xD2, 0x04, 0, 0, 0}, "P=1234", false},
        // The buffer fill level goes out as half its maximum, or 50 without limits.
        {'I', 0, 0, 99, "FillBuff", 7, {49, 0, 0, 0}, "P=49", false},
        {'I', 0, 80, 80, "FillBuff", 7, {50, 0, 0, 0}, "P=50", false},
        {'C', 0, 0, -56 /* 200 */, "FillBuff", 7, {100, 0}, "P=100", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " " << c.edited);
        Slot s(c.letter, c.decimals);
        s.param->minimum = c.min;
        s.param->maximum = c.max;
        s.param->key = c.key;
        switch (c.letter) {
        case 'C':
            s.value.edited->c = int8_t(c.edited);
            break;
        case 'J':
            s.value.edited->j = int16_t(c.edited);
            break;
        case 'I':
            s.value.edited->i = int32_t(c.edited);
            break;
        default:
            s.value.edited->k = int32_t(c.edited);
        }
        const Filled f = fill(s);
        EXPECT_TRUE(f.result.written);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.result.outOfRange, c.outOfRange);
        EXPECT_EQ(std::vector<uint8_t>(f.request.bytes.begin() + 28, f.request.bytes.begin() + 28 + c.bytes.size()),
                  c.bytes);
        EXPECT_EQ(f.request.i32At(24), 9);
        EXPECT_EQ(f.request.i32At(60), 1);
    }
}

TEST(FillRequestValue, WarningNamesTheValueAndLimitsAndStringsWriteNothing)
{
    Slot s('I', 2);
    s.param->minimum = 0;
    s.param->maximum = 1000;
    s.param->unit = QStringLiteral("%");
    s.value.edited->i = 1234;
    const Filled f = fill(s);
    ASSERT_TRUE(f.result.outOfRange);
    // The value and both limits are shown scaled by the decimals and followed by the unit, in
    // lines separated by carriage returns.
    EXPECT_EQ(f.result.warning, QStringLiteral("Новое значение параметра\r\rP=12.34 %\r\rявляется некорректным:\rMin = "
                                               "0.00 %\rMax = 10.00 %"));

    Slot d('D', 1);
    d.param->minimum = -1.5;
    d.param->maximum = 1.5;
    d.value.edited->d = 2.25;
    const Filled fd = fill(d);
    EXPECT_TRUE(fd.result.outOfRange);
    double sent = 0;
    std::memcpy(&sent, fd.request.bytes.data() + 28, 8);
    // An out-of-range double is still written, and exactly as held: 2.25 is not rounded to the one
    // decimal here.
    EXPECT_EQ(sent, 2.25);

    Slot str('S');
    str.value.edited->s = QStringLiteral("abc");
    const Filled fs = fill(str);
    // A string is not written. The text stays "P=", and bytes 28 to 60 remain zero.
    EXPECT_FALSE(fs.result.written);
    EXPECT_EQ(fs.text, QStringLiteral("P="));
    EXPECT_TRUE(
        std::all_of(fs.request.bytes.begin() + 28, fs.request.bytes.begin() + 60, [](uint8_t b) { return b == 0; }));
}

TEST(DeviceValueText, ByLetterAndFormat)
{
    struct Case
    {
        char letter;
        int decimals;
        int viewFormat;
        int64_t value;
        QChar separator;
        QString text;
    };
    const QChar comma(',');
    const Case cases[] = {
        {'C', 0, 0, -56, comma, "200 В"},  {'C', 1, 0, -56, comma, "-5,6"},     {'C', 0, 1, -1, comma, "FF"},
        {'J', 0, 1, 255, comma, "00FF"},   {'J', 0, 1, -1, comma, "FFFF"},      {'J', 2, 0, -5, comma, "-0,05"},
        {'I', 2, 0, 1234, comma, "12,34"}, {'I', 2, 0, -12, comma, "-0,12"},    {'I', 0, 8, -6, comma, "1,0e-6"},
        {'I', 0, 8, 0, comma, "0"},        {'I', 0, 1, 255, comma, "000000FF"}, {'K', 2, 0, 1234, comma, "1234 В"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " " << c.value);
        Slot s(c.letter, c.decimals, c.viewFormat);
        s.param->unit = QStringLiteral("В");
        // All members are set, so whichever one the letter selects holds the case's value.
        s.value.current->c = int8_t(c.value);
        s.value.current->j = int16_t(c.value);
        s.value.current->i = int32_t(c.value);
        s.value.current->k = int32_t(c.value);
        EXPECT_EQ(deviceValueText(s.value, c.separator), c.text);
    }
    Slot never('D', 2);
    never.value.received = 0;
    // A value never received shows "unknown" whatever its buffer holds.
    EXPECT_EQ(deviceValueText(never.value, comma), QStringLiteral("unknown"));
    Slot d('D', 2);
    d.param->unit = QStringLiteral("дБ");
    d.value.current->d = 1.5;
    EXPECT_EQ(deviceValueText(d.value, comma), QStringLiteral("1,50 дБ"));

    Slot named('C', 0, 0, TYPE_CBEDIT);
    named.param->namedValues = QList<TParameterValue>{{QString(), QStringLiteral("Вкл"), 1, 1}};
    named.value.current->c = 1;
    EXPECT_EQ(deviceValueText(named.value, comma), QStringLiteral("Вкл"));
    named.value.current->c = -2;
    // A byte matching no named value is shown unsigned in brackets: -2 as 254.
    EXPECT_EQ(deviceValueText(named.value, comma), QStringLiteral("[ 254 ]"));
}

TEST(ControlRequests, BlockAndControlRecordsByOffset)
{
    EquipObject o;
    o.Station = 3;
    o.TypeEQ = 2;
    o.Number = 1;
    const Control b =
        makeBlockRequest(4, 12, 1700000000, QStringLiteral("oper"), QStringLiteral("1234567890123456"), o);
    EXPECT_EQ(b.code(), 4);
    EXPECT_EQ(b.id(), 12);
    EXPECT_EQ(b.sessionId(), 1700000000);
    // The name field starts at offset 12 and runs up to 28. The five-byte check sees the zero
    // right after "oper".
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.bytes.data() + 12), 5), QByteArray("oper\0", 5));
    // Sixteen characters fill the field; seventeen leave it empty.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b.bytes.data() + 28), 16), QByteArray("1234567890123456"));
    EXPECT_EQ(b.i32At(44), 3);
    EXPECT_EQ(b.i32At(48), 2);
    EXPECT_EQ(b.i32At(52), 1);
    const Control longName = makeBlockRequest(5, 1, 1, QStringLiteral("12345678901234567"), QStringLiteral("x"), o);
    EXPECT_TRUE(
        std::all_of(longName.bytes.begin() + 12, longName.bytes.begin() + 28, [](uint8_t c) { return c == 0; }));

    const Control c = makeControlRequest(13, 5, o, 21);
    // The control record puts station, type and number at 12, 16 and 20 and the command at 24, and
    // always 1 at 60. The request id given, 5, is not checked here.
    EXPECT_EQ((std::array<int32_t, 6>{c.code(), c.i32At(12), c.i32At(16), c.i32At(20), c.i32At(24), c.i32At(60)}),
              (std::array<int32_t, 6>{7, 3, 2, 1, 21, 1}));
}

} // namespace
