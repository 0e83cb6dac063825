#pragma once
// What the parameter window shows of an object, without the window: the value texts by the
// parameter's display rules, the rows that group markers leave visible, the level and mode texts
// and the last-telemetry label.

#include "model/objtypes.h"

#include <QChar>
#include <QString>
#include <QTimeZone>
#include <vector>

namespace duve {

// The decimal separator of the locale in use.
QChar systemDecimalSeparator();

// The text of a value of parameter p by its display rules. addressShown is set when the value
// is the device's address (a dotted quad whose key is addressKey).
QString prmValueText(const TParameter &p, const PrmBuffer &value, QChar separator,
                     const QString &addressKey = QString(), bool *addressShown = nullptr);

// The raw value as a state recording writes it.
QString prmRawText(const PrmBuffer &value, QChar separator);

// The value a row shows: the edited one while changed, else the received one, else none.
const PrmBuffer *shownValue(const PrmValue &slot);

// Indexes into the object's value list of the rows to show, in order; a collapsed group hides its
// members. Also copies every slot's device value into its edited value.
std::vector<int> visibleSlots(EquipObject &object);

// "Норма" ... "Критический", else "Неопределенный".
QString alarmLevelText(int level);

// The label text cut after its first ":" with the object's last telemetry time and the zone
// suffix appended; the label unchanged when it has no ":".
QString tmiTimeLabelText(const QString &label, const EquipObject &object, bool gmt, const QTimeZone &zone);

// The window's caption: "ЗС <station> :: <name> #<number>".
QString paramWindowCaption(const EquipObject &object);
// The title label: "<name> #<number> [<type> : <type name>]".
QString paramTitleText(const EquipObject &object);

// The menu entry of an operating mode: 0 not installed, 1 working, 2 technological, -1 unknown.
int modeMenuIndex(int32_t mode);

} // namespace duve
