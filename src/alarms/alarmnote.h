#pragma once
// The note text of an alarm whose description carries values: the values named or scaled by the
// parameter its event description refers to, the raw description kept in brackets.

#include "alarms/alarmlist.h"

#include <QString>
#include <functional>

namespace duve {

// TMainFrm::MakeAlarmNote: true when a note was made into text. A null alarm gives false and
// leaves text untouched; otherwise text starts empty. The event description's template is
// filled piece by piece: neither it nor the server's text ever serves as a format.
bool MakeAlarmNote(const ALARM_DATA *alarm, QString &text, const std::function<void(const QString &)> &log = {});

// Whether a list shows the note in place of the description: the event description has its
// note flag or a note template.
bool wantsAlarmNote(const ALARM_DATA &alarm);

// The "Описание" column: the note when one is wanted and can be made, else the description.
QString alarmDescriptionText(const ALARM_DATA &alarm, const std::function<void(const QString &)> &log = {});

} // namespace duve
