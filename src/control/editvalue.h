#pragma once
// The edited value of a parameter: what the operator typed or picked turned into the value a
// control request sends, the value written into that request, and the texts that show a value.

#include "model/prmvalue.h"
#include "transport/records.h"

#include <QChar>
#include <QString>

namespace duve {

// Where a control request carries its value.
constexpr int kControlValueAt = 28;

// An integer with d > 0 decimals: "12,34", "0,05", "-0,05".
QString fixedPointText(int64_t value, int decimals, QChar separator);
// A power of ten: "1,0e-6"; 0 is written "0".
QString powerOfTenText(int64_t value, QChar separator);

// The first named value the type offers (never one marked "#") whose name begins with the text,
// compared case-insensitively; null when none does or the text is empty.
const TParameterValue *findOfferedValue(const TParameter &param, const QString &text);

struct EditContext
{
    QChar separator = QLatin1Char('.'); // the decimal separator shown
    // The edit comes from the parameter grid and its row is still the current one: an edit back to
    // the device value keeps the changed mark (C D F I K) until the row is left.
    bool rowStillCurrent = false;
};

struct EditResult
{
    bool accepted = false; // false: nothing stored, the operator hears a beep
    QString newValueText;  // the text the grid and the list of edited values show
    QString trace;         // "Temp=... Val=..." for the device recording
};

// ConvertEditedValue: stores what was typed (cellText) or picked (a named value) in the slot's
// edited value and sets its changed mark. Input that does not read as a value of the parameter's
// kind is refused and leaves the slot as it was.
EditResult ConvertEditedValue(PrmValue &slot, const QString &cellText, const TParameterValue *picked,
                              const EditContext &context);

struct FillResult
{
    bool written = false;    // the letter carries a value (S does not)
    bool outOfRange = false; // outside the parameter's limits: the operator must see `warning`
    QString warning;
};

// FillRequestValue: writes the entry's edited value at offset 28 of the request, appends its text
// to `text` and tells whether the value lies outside the parameter's limits.
FillResult FillRequestValue(Control *request, QString &text, const PrmValue &entry, QChar separator);

// The device value as the list of edited values shows it ("unknown" before the first value).
QString deviceValueText(const PrmValue &slot, QChar separator);

} // namespace duve
