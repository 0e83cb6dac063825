// The scripts page's value checks, limit texts and run request: the text that is accepted is the
// text that is sent, and nothing that could split or end the command gets through.

#include "main/links.h"
#include "settings/scriptvalues.h"
#include "transport/state.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Tests checkScriptValue, the prompt and value-list texts, and the script request builders.
// scriptParam builds a TParameter from a type letter, decimals, limits and unit, and withNamed
// attaches named values with an offered flag. Table-driven cases compare the outcome with either
// the accepted text or the message. Accepted text has its blanks removed and is the exact text
// sent. The request tests read fields back from the built Control by byte offset.
TParameter scriptParam(char type, int decimals, double lo, double hi, const QString &unit = QString())
{
    TParameter p;
    p.valueType = type;
    p.decimals = decimals;
    p.minimum = lo;
    p.maximum = hi;
    p.unit = unit;
    p.displayName = QStringLiteral("P");
    return p;
}

TParameter withNamed(TParameter p, std::initializer_list<std::pair<int, bool>> values)
{
    QList<TParameterValue> list;
    for (const auto &[v, offered] : values) {
        TParameterValue n;
        n.value = v;
        n.offered = offered ? 1 : 0;
        n.name = QStringLiteral("v%1").arg(v);
        list.append(n);
    }
    p.namedValues = list;
    return p;
}

// kBad is the dialog's message prefix and kBadInPlace the in-place one, with spaces round the
// equals sign; the typed text follows either.
const QString kBad = QStringLiteral("Новое значение параметра является некорректным:\rP=");
const QString kBadInPlace = QStringLiteral("Новое значение параметра является некорректным:\rP = ");

// Builds the out-of-range message: sep is = for the dialog and ' = ' in place, and lo and hi are
// the limits as displayed.
QString outOfRange(const QString &sep, const QString &text, const QString &lo, const QString &hi)
{
    return QStringLiteral("Новое значение параметра P") + sep + text +
           QStringLiteral(" является некорректным:\rMin = ") + lo + QStringLiteral("\rMax = ") + hi;
}

struct ValueCase
{
    const char *what;
    TParameter param;
    ScriptEntry way;
    QString typed;
    ScriptValueCheck::Outcome outcome;
    QString result; // accepted text or the message
};

TEST(ScriptValues, EveryWayChecksTheWholeTextAgainstItsType)
{
    // The station reads "D" values as the workstation's locale writes them.
    QLocale::setDefault(QLocale::c());
    const TParameter i010 = scriptParam('I', 0, 0, 10);
    const TParameter i2 = scriptParam('I', 2, 100, 500, QStringLiteral("V"));
    const TParameter c = scriptParam('C', 0, 0, 0);
    const TParameter j = scriptParam('J', 0, 0, 0);
    const TParameter named = withNamed(scriptParam('I', 0, 0, 10), {{1, true}, {2, true}});
    const TParameter d = scriptParam('D', 1, 0.5, 60);
    const TParameter s = scriptParam('S', 0, 0, 0);
    const auto A = ScriptValueCheck::Accepted;
    const auto R = ScriptValueCheck::Refused;
    const auto E = ScriptValueCheck::Empty;
    const auto dlg = ScriptEntry::Dialog;
    const auto inPlace = ScriptEntry::InPlace;
    // An out-of-range D value is refused with an empty message in the dialog but a full one in
    // place. An infinite D value gets its own message instead of kBad.
    const ValueCase cases[] = {
        {"zero", i010, dlg, "0", A, "0"},
        {"blanks go", i010, dlg, " 1 0 ", A, "10"},
        {"only blanks", i010, dlg, "   ", E, ""},
        {"letters", i010, dlg, "abc", R, kBad + "abc"},
        {"trailing letter", i010, dlg, "5x", R, kBad + "5x"},
        {"zero written twice", i010, dlg, "00", R, kBad + "00"},
        {"above the maximum", i010, dlg, "11", R, outOfRange("=", "11", "0", "10")},
        {"in place uses spaced messages", i010, inPlace, "11", R, outOfRange(" = ", "11", "0", "10")},
        {"decimals in range", i2, dlg, "4.5", A, "4.5"},
        {"a comma is no decimal point", i2, dlg, "5,5", R, kBad + "5,5"},
        {"scaled above the maximum", i2, dlg, "6", R, outOfRange("=", "6", "1.00 V", "5.00 V")},
        {"infinite", i2, dlg, "1e999", R, kBad + "1e999"},
        {"not a number", i2, dlg, "nan", R, kBad + "nan"},
        {"byte at its top", c, dlg, "255", A, "255"},
        {"byte overflows", c, dlg, "257", R, kBad + "257"},
        {"byte below zero", c, dlg, "-1", R, kBad + "-1"},
        {"short overflows", j, dlg, "70000", R, kBad + "70000"},
        {"short at its bottom", j, dlg, "-32768", A, "-32768"},
        {"in place takes only named values", named, inPlace, "3", R, kBadInPlace + "3"},
        {"in place named value", named, inPlace, "2", A, "2"},
        {"the dialog takes any value in range", named, dlg, "3", A, "3"},
        {"double", d, dlg, "12.5", A, "12.5"},
        {"double out of range drops silently", d, dlg, "61", R, ""},
        {"double out of range in place", d, inPlace, "61", R, outOfRange(" = ", "61", "0.5 ", "60.0 ")},
        {"double infinite", d, dlg, "1e999", R, "'1e999' is not a valid floating point value"},
        {"double nan", d, dlg, "nan", R, kBad + "nan"},
        {"text", s, dlg, "Метка", A, "Метка"},
        {"text loses its blanks", s, dlg, "a b", A, "ab"},
        {"tab in text", s, dlg, "a\tb", R, kBad + "a\tb"},
        {"newline in text", s, dlg, "a\nb", R, kBad + "a\nb"},
        {"zero byte in text", s, dlg, QString(QChar(0)) + "x", R, kBad + QString(QChar(0)) + "x"},
        {"outside cp1251", s, dlg, "Ω", R, kBad + "Ω"},
    };
    for (const ValueCase &k : cases) {
        SCOPED_TRACE(k.what);
        const ScriptValueCheck r = checkScriptValue(k.param, k.way, k.typed);
        EXPECT_EQ(r.outcome, k.outcome);
        EXPECT_EQ(k.outcome == A ? r.text : r.message, k.result);
    }
    // Restores the system locale so later tests do not run under the C locale.
    QLocale::setDefault(QLocale::system());
}

// The prompt shows limits only for numeric types with distinct limits, scaled by decimals; S, and
// a D whose limits are equal, get the bare prompt. The list shows the two limits with namedValue
// -1, or else the offered named values in order, dropping hidden ones and checking the one
// matching the cell.
TEST(ScriptValues, PromptAndValueListShowTheLimitsOrTheOfferedValues)
{
    EXPECT_EQ(scriptValuePrompt(scriptParam('I', 0, 0, 10)), QStringLiteral("New value (Min: 0 Max: 10)"));
    EXPECT_EQ(scriptValuePrompt(scriptParam('I', 2, 100, 500)), QStringLiteral("New value (Min: 1.00 Max: 5.00)"));
    EXPECT_EQ(scriptValuePrompt(scriptParam('S', 0, 0, 0)), QStringLiteral("New value"));
    EXPECT_EQ(scriptValuePrompt(scriptParam('D', 1, 2, 2)), QStringLiteral("New value"));
    EXPECT_TRUE(scriptValueList(scriptParam('S', 0, 0, 0), QString()).isEmpty());

    const QList<ScriptListItem> limits = scriptValueList(scriptParam('J', 0, -5, 5), QString());
    ASSERT_EQ(limits.size(), 2);
    EXPECT_EQ(limits[0].text, QStringLiteral("Minimum: -5"));
    EXPECT_EQ(limits[1].text, QStringLiteral("Maximum: 5"));
    EXPECT_EQ(limits[0].namedValue, -1);

    // A hidden value is not offered; the cell's value is checked.
    const QList<ScriptListItem> named =
        scriptValueList(withNamed(scriptParam('C', 0, 0, 0), {{1, true}, {3, false}, {2, true}}), QStringLiteral("2"));
    ASSERT_EQ(named.size(), 2);
    EXPECT_EQ(named[0].text, QStringLiteral("[1]   v1"));
    EXPECT_FALSE(named[0].checked);
    EXPECT_EQ(named[1].text, QStringLiteral("[2]   v2"));
    EXPECT_EQ(named[1].namedValue, 2);
    EXPECT_TRUE(named[1].checked);
}

// Each request stamps the current session and a rising id. The run request copies the command at
// offset 16 and needs a zero byte after it, so 84 characters is the most allowed. One more
// character, or any character outside CP1251, gives no request.
TEST(ScriptValues, RequestsCarryTheirFieldsAndTheCommandWhole)
{
    TransportState state;
    state.SessionID = 77;
    const Control list = scriptListRequest(state, 3);
    EXPECT_EQ(list.code(), GET_SCRIPTS_LIST);
    EXPECT_EQ(list.i32At(12), 3);
    EXPECT_EQ(list.sessionId(), 77);

    const Control note = scriptNoteRequest(state, QStringLiteral("restart_modem"), 200);
    EXPECT_EQ(note.code(), 30);
    EXPECT_EQ(note.text(12, 32), QStringLiteral("restart_modem"));
    EXPECT_EQ(note.i32At(92), 2);
    EXPECT_EQ(note.i32At(96), 200);
    EXPECT_GT(note.id(), list.id());

    // Two characters plus 82 sevens makes exactly the 84-character limit.
    const QString longest = QStringLiteral("s ") + QString(82, QLatin1Char('7'));
    ASSERT_EQ(longest.size(), kScriptCommandMax);
    const std::optional<Control> run = scriptRunRequest(state, 1, longest);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code(), RUN_SCRIPT);
    EXPECT_EQ(run->i32At(12), 1);
    EXPECT_EQ(run->text(16, 85), longest);
    EXPECT_EQ(run->bytes[16 + kScriptCommandMax], 0);
    EXPECT_FALSE(scriptRunRequest(state, 1, longest + QLatin1Char('7')));
    EXPECT_FALSE(scriptRunRequest(state, 1, QStringLiteral("s Ω")));
    EXPECT_EQ(scriptCommandTooLong(85), QStringLiteral("Ошибка формирования команды.\rМаксимальная длина строки: 84 "
                                                       "символов.\rВаша строка составила: 85"));
}

} // namespace
