// The note text of alarms whose description carries values.

#include "alarms/alarmnote.h"

#include <gtest/gtest.h>

using namespace duve;

namespace {

// One row per case: the parameter's settings, the event's template, the description put into
// alarmdesc, the result MakeAlarmNote should return, and the text expected afterwards.
struct NoteCase
{
    const char *what;
    // When the letter is 0, the event gets no parameter at all (see the loop), so these rows
    // exercise the plain and template forms.
    char letter; // 0: no parameter
    int32_t decimals;
    QString unit;
    // Turned into the parameter's namedValues; an empty list leaves namedValues unset rather than
    // empty.
    QList<std::pair<int32_t, QString>> named;
    QString note; // the event description's template
    QString description;
    // Every row with made false expects an empty text, so a failed note still clears the text,
    // which starts as "прежний".
    bool made;
    QString expected;
};

// Enumerated form: "1 0" names the new value 1 and the old value 0 and adds the raw words in
// brackets. An unnamed value shows as undef.[value]. The four-number form with decimals 1 scales
// 123 to 12.3 and adds the unit after a blank. With no unit, a doubled blank is left. Only one
// blank (two words) or three blanks (four words) are accepted here.
TEST(AlarmNote, ExamplesOfTheThreeForms)
{
    const QList<std::pair<int32_t, QString>> normAlarm = {{0, QStringLiteral("Норма")}, {1, QStringLiteral("Авария")}};
    const NoteCase cases[] = {
        {"enumerated",
         'I',
         0,
         {},
         normAlarm,
         {},
         QStringLiteral("1 0"),
         true,
         QStringLiteral("Новое: Авария Было: Норма [1 0]")},
        {"enumerated, unnamed value",
         'I',
         0,
         {},
         normAlarm,
         {},
         QStringLiteral("5 0"),
         true,
         QStringLiteral("Новое: undef.[5] Было: Норма [5 0]")},
        {"enumerated without a blank", 'I', 0, {}, normAlarm, {}, QStringLiteral("1"), false, {}},
        {"enumerated, not a number", 'I', 0, {}, normAlarm, {}, QStringLiteral("x 0"), false, {}},
        {"four numbers scaled",
         'I',
         1,
         QStringLiteral("dB"),
         {},
         {},
         QStringLiteral("123 120 100 150"),
         true,
         QStringLiteral("Новое: 12.3 dB Было: 12.0 dB Min: 10.0 dB Max: 15.0 dB [123 120 100 150]")},
        {"four numbers, float kept",
         'F',
         2,
         {},
         {},
         {},
         QStringLiteral("12.000 12.500 1 2"),
         true,
         QStringLiteral("Новое: 12.0  Было: 12.50  Min: 1  Max: 2  [12.000 12.500 1 2]")},
        {"two blanks", 'I', 1, {}, {}, {}, QStringLiteral("1 2 3"), false, {}},
        {"four blanks", 'I', 1, {}, {}, {}, QStringLiteral("1 2 3 4 5"), false, {}},
        {"four numbers without a parameter",
         0,
         0,
         {},
         {},
         {},
         QStringLiteral("1 2 3 4"),
         true,
         QStringLiteral("Новое: 1 Было: 2 Min: 3 Max: 4 [1 2 3 4]")},
        {"template",
         0,
         0,
         {},
         {},
         QStringLiteral("Порог %sпревышен: %s"),
         QStringLiteral("5 7.2"),
         true,
         QStringLiteral("Порог 5 превышен: 7.2")},
        {"template with formats in its text and the server's",
         0,
         0,
         {},
         {},
         QStringLiteral("%n%d %s%x"),
         QStringLiteral("%s%n %p"),
         true,
         QStringLiteral("%n%d %s%n %x%p")},
        {"template with fewer tokens",
         0,
         0,
         {},
         {},
         QStringLiteral("%s и %s и %s"),
         QStringLiteral("1"),
         true,
         QStringLiteral("1 и  и ")},
    };
    // A fresh parameter and type for each row, so no row sees another's named values or template.
    for (const NoteCase &c : cases) {
        auto param = std::make_shared<TParameter>();
        param->valueType = c.letter;
        param->decimals = c.decimals;
        param->unit = c.unit;
        if (!c.named.isEmpty()) {
            param->namedValues.emplace();
            for (const auto &[value, name] : c.named) {
                TParameterValue v;
                v.value = value;
                v.name = name;
                param->namedValues->append(v);
            }
        }
        auto type = std::make_shared<ObjectType>();
        type->Alarms.emplace();
        TypeAlarm event;
        event.event = 7;
        event.note = c.note;
        // The parameter is attached only for a nonzero letter, so letter-0 rows reach the path
        // with no parameter.
        if (c.letter)
            event.param = param;
        type->Alarms->push_back(event);

        // The alarm's type 7 matches the event number 7 in the type's list, and the flags mark
        // both as set, so the note can find its event.
        ALARM_DATA alarm;
        alarm.Alarm.type = 7;
        alarm.Alarm.alarmdesc = c.description;
        alarm.typePT = type;
        alarm.Flags = AF_TYPE | AF_EVENT;
        // A non-empty starting text shows whether MakeAlarmNote overwrote it, cleared it, or left
        // it alone.
        QString text = QStringLiteral("прежний");
        EXPECT_EQ(MakeAlarmNote(&alarm, text), c.made) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

// A null alarm returns false and leaves the text untouched. A default alarm, with no type or event
// flags, returns false but clears the text. The raw description is still available through
// alarmDescriptionText.
TEST(AlarmNote, NullAlarmLeavesTheTextAndNoEventMakesNoNote)
{
    QString text = QStringLiteral("прежний");
    EXPECT_FALSE(MakeAlarmNote(nullptr, text));
    EXPECT_EQ(text, QStringLiteral("прежний"));

    ALARM_DATA alarm;
    alarm.Alarm.alarmdesc = QStringLiteral("1 2 3 4");
    EXPECT_FALSE(MakeAlarmNote(&alarm, text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(alarmDescriptionText(alarm), QStringLiteral("1 2 3 4"));
}

} // namespace
