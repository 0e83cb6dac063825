#pragma once
// The control command journal as the alarm window's "Команды" list shows it: the records the
// command archive reader loads, their row texts (date in UTC or local time, equipment, result),
// the filter, the order and what a click on a column header does to the filter.

#include "alarms/alarmlist.h"
#include "alarms/commandrec.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <list>
#include <memory>
#include <optional>

namespace duve {

// The columns' start captions.
QStringList commandHeaders();

// "Дата": "dd.mm.yyyy hh:mm:ss (UTC)" in server time, else the local time with its zone text.
QString commandDateText(const COMMND_ARH &c, bool gmtTime, const QTimeZone &zone = QTimeZone::systemTimeZone());
QString commandStationText(const COMMND_ARH &c);
QString commandEquipmentText(const COMMND_ARH &c);
QString commandText(const COMMND_ARH &c);
QString commandResultText(int32_t result);
// Every column's text in order.
QStringList commandRowTexts(const COMMND_ARH &c, bool gmtTime, const QTimeZone &zone = QTimeZone::systemTimeZone());

// The rows' texts of a batch of records (a page as it is shown, a refill): the same texts as
// commandRowTexts, each text a batch's rows share made once. The zone's text is taken when the
// maker is made. Lives while the network objects the records point at do not change.
class CommandRowMaker
{
public:
    CommandRowMaker(bool gmtTime, const QTimeZone &zone = QTimeZone::systemTimeZone());
    QStringList operator()(const COMMND_ARH &c);

private:
    QString dateText(const COMMND_ARH &c);
    QString stationText(const COMMND_ARH &c);
    QString equipmentText(const COMMND_ARH &c);
    QString commandColumnText(const COMMND_ARH &c);
    QString resultText(int32_t result);

    bool m_gmt;
    QTimeZone m_zone;
    QString m_zoneText;
    QHash<int32_t, QString> m_unknownStations;
    struct Equipment
    {
        QString typeName;
        QString text;
    };
    QHash<const EquipObject *, Equipment> m_equipment;
    struct Command
    {
        QString cmdText;
        QString text;
    };
    QHash<int32_t, Command> m_commands;
    QHash<int32_t, QString> m_results;
    // The zone's offset from UTC over [m_offsetFrom, m_offsetTo): no transition in between.
    int64_t m_offsetFrom = 0;
    int64_t m_offsetTo = 0;
    int m_offset = 0;
};

bool commandPasses(const COMMND_ARH &c, const COMMAND_FILTR &filter);

// The sort key: the journal day at 00:00:00 local time without daylight time, plus the time of day.
int64_t commandSortKey(const COMMND_ARH &c, const QTimeZone &zone = QTimeZone::systemTimeZone());
// Negative when a goes first: mode 0 newest first, 1 oldest first.
int compareCommands(const COMMND_ARH &a, const COMMND_ARH &b, int sortMode,
                    const QTimeZone &zone = QTimeZone::systemTimeZone());

// A click on column 1 to 4 with a selected row: the filter and the clicked column's caption change
// (column 3 may also clear column 4's marks). Nothing for other columns.
struct CommandFilterStep
{
    bool changed = false;
    std::optional<QString> caption;          // the clicked column's
    std::optional<QString> equipmentCaption; // column 4, when the station click dropped its filter
};
CommandFilterStep commandFilterStep(COMMAND_FILTR &filter, const COMMND_ARH &selected, const QStringList &captions,
                                    int column);
QString withoutMarks(const QString &caption);

} // namespace duve
