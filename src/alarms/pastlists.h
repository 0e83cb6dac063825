#pragma once
// The lists of past alarms without drawing: the cleared list (alarms that ended this run) and the
// archive list (events read back from the database). Which records have a row under the list's
// severity mask and column filter, the texts of a rebuilt row, the order of the rows, what a click
// on a column header does, and the title texts.

#include "alarms/alarmlist.h"

#include <QString>
#include <functional>
#include <list>
#include <optional>
#include <vector>

namespace duve {

// What a row's texts need beyond the record: the time text and the alarm note.
struct PastRowTexts
{
    std::function<QString(int64_t time)> timeText;
    // The note of an alarm whose event takes one; false when no note was made.
    std::function<bool(const ALARM_DATA &alarm, QString &note)> makeNote;
};

// An alarm still active: the archive stores it with an end of 0 or 1.
inline bool pastAlarmActive(int64_t end)
{
    return end == 0 || end == 1;
}
// The end column's text: empty for an alarm still active.
QString pastEndText(int64_t end, const PastRowTexts &texts);
// The equipment column of a rebuilt row.
QString pastEquipmentText(const ALARM_DATA &alarm);
// Every text of a rebuilt row.
AlarmRow pastAlarmRow(const ALARM_DATA &alarm, const PastRowTexts &texts);

// Whether an unmasked record passes the column filter (an empty filter passes every record).
bool pastFilterPasses(const ALARM_DATA &alarm, const std::vector<ALARM_FILTR> &filter);

// TAlarmFrm::FillArhListView on the records: a record without its station object is left alone;
// any other gets AF_LISTED from the mask and the filter, a listed record without a row gets one,
// an unlisted one loses its row. Rows that exist keep their texts.
void fillPastList(std::list<ALARM_DATA> &records, int32_t mask, const std::vector<ALARM_FILTR> &filter,
                  const PastRowTexts &texts);

// The compare of two rows: negative when a goes first. Modes 0 begin newest first, 1 begin oldest
// first, 10 end latest first, 11 end earliest first.
int comparePastRows(const ALARM_DATA &a, const ALARM_DATA &b, int sortMode);
// The same compare by the rows' begin and end times alone.
int comparePastTimes(int64_t beginA, int64_t endA, int64_t beginB, int64_t endB, int sortMode);
// The compare of two texts with the ASCII letters folded to upper case.
int compareFoldedText(const QString &a, const QString &b);

// A click on the header of the time columns: the new sort mode and the captions of columns 0 and 1.
struct PastSortStep
{
    int sortMode = 0;
    QString beginCaption;
    QString endCaption;
};
PastSortStep pastSortStep(int sortMode, int column);

// A click on the station or equipment column.
struct PastFilterStep
{
    bool askForStation = false; // the box "Выберите в списке аварий ЗС для построения фильтра"
    bool selectFirstRow = false; // cleared list: the first row is taken as the selected one
    bool changed = false;        // the list is rebuilt with the new filter
    std::vector<ALARM_FILTR> filter;
    std::optional<QString> stationCaption;   // column 2
    std::optional<QString> equipmentCaption; // column 3
};
// selected: the key {station, object type, object number} of the selected row's record; for the
// cleared list with a filter and no selection, the caller passes the first row's key (or none when
// the view has no rows).
PastFilterStep pastFilterStep(const std::vector<ALARM_FILTR> &filter, const std::optional<AlarmKey> &selected,
                              int column, bool clearedList, bool hasSelection);

// The title labels after a rebuild.
QString clearedListTitle(int rows, int records);
// The archive label's text up to its first " [", then the number of rows.
QString archiveListTitle(const QString &current, int rows);
// The labels of emptied lists.
QString emptyClearedTitle();
QString emptyArchiveTitle();
QString emptyCommandTitle();

} // namespace duve
