#pragma once
// What the alarm window does to the current alarm list without drawing: the stripe colours, the
// value panel's words, the value formatting, the station filter of the current list, the masks and
// the refresh's reset. The window calls these and shows the result.

#include "alarms/alarmlist.h"
#include "main/settings.h"

#include <QColor>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace duve {

class AlarmMonitor;
class NetworkModel;

// TAlarmFrm::DarkerColor: every non-zero channel drops by the smallest non-zero channel capped at 32.
QRgb DarkerColor(QRgb color);
// The lighter alarm background of the shaded stripe: channels below 255 rise by the smallest room
// left (at most 16).
QRgb lightenAlarmColor(QRgb color);

// FormatAlarmValue: a value word of an alarm's description as its parameter shows it (scaled by the
// decimal places, or named by the parameter's value list). A word that is no number is reported
// as NotANumber and the text is left as it was.
enum class ValueFormat { Unchanged, Changed, NotANumber };
ValueFormat FormatAlarmValue(const ALARM_DATA *alarm, QString &text);

// A value alarm: its event description has its note flag set and its type is known.
bool isValueAlarm(const ALARM_DATA &alarm);

// The value panel of a selected value alarm: the four label pairs current, previous, minimum and
// maximum. Keep leaves a pair as it was; a word that is no number stops the filling there and
// leaves that pair and the later ones as they were.
struct ValuePair
{
    enum Action { Keep, Hide, Show };
    Action action = Keep;
    QString text;
};
enum ValuePairIndex { VP_CURRENT = 0, VP_PREVIOUS = 1, VP_MINIMUM = 2, VP_MAXIMUM = 3 };
std::array<ValuePair, 4> alarmValuePanel(const ALARM_DATA &alarm);

// The station filter of the current list, changed by a click on the header of column 1, 2 or 3
// (AlarmListViewColumnClick) or by the filter button.
struct SelectedAlarmRow
{
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    QString stationName; // empty unless the alarm's station object was found
};

struct ColumnFilterStep
{
    bool askForStation = false; // "Выберите в списке аварий ЗС для построения фильтра"
    bool changed = false;
    std::vector<ALARM_FILTR> filter;
    std::optional<QString> stationCaption;   // column 1
    std::optional<QString> equipmentCaption; // column 2
    QString stationName;                     // for the filter button's hint
};
ColumnFilterStep columnFilterStep(const std::vector<ALARM_FILTR> &filter, const std::optional<SelectedAlarmRow> &row,
                                  int column);

inline const QString kStationCaption = QStringLiteral("ЗС");
inline const QString kStationFilterCaption = QStringLiteral("ЗС(*фильтр*)");
inline const QString kEquipCaption = QStringLiteral("Оборудование");
inline const QString kEquipTypeCaption = QStringLiteral("Оборудование(*тип*)");
inline const QString kEquipNumberCaption = QStringLiteral("Оборудование(*номер*)");
inline const QString kFilterOffHint = QStringLiteral("Фильтр текущих аварий по выбранной ЗС");
inline const QString kFilterOnHint = QStringLiteral("Снять фильтр текущих аварий по ЗС ");

// The caption of the time column for a sort mode (0 newest first).
QString alarmSortCaption(int sortMode);
inline const QString kStartSortCaption = QStringLiteral("Начало(по убыванию)");

// The visibility rule of the station filter: Mark and AF_LISTED of every current alarm with a
// station object from the severity mask, the mask list and the filter; listed alarms get a row,
// the others lose theirs.
void applyAlarmVisibility(AlarmMonitor &monitor, const MainSettings &settings, const std::vector<ALARM_FILTR> &filter);

// The filter button's removal of the filter: every alarm with a station object is listed again
// unless masked; rows are added, none is deleted.
void relistWithoutFilter(AlarmMonitor &monitor, const MainSettings &settings);

// Menu_MaskClick for one alarm: its mask entry appended, its row gone, its sound request ended.
// Returns false when no current alarm has the key.
bool maskAlarm(AlarmMonitor &monitor, MainSettings &settings, const AlarmKey &key);
// Menu_MaskClearClick without the refresh: no mask entry left, no alarm marked.
void clearAlarmMasks(AlarmMonitor &monitor, MainSettings &settings);

// The refresh's reset (QueryBtnClick before the table request): every current alarm unlinked from
// its row, every object's level 0 with its plain tree image, charts, markers and links reset, the
// counters 0.
void resetCurrentView(AlarmMonitor &monitor, NetworkModel &model);

} // namespace duve
