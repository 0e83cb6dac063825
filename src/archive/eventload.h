#pragma once
// The event archive reader: the alarm events of a time window and a selection of stations and
// equipment, one table "alarm_<station>_YYYY_MM_DD" per station and UTC day, into AlarmArhiv.
// Stations are read one after the other, each over every day of the window; rows are resolved
// against the network model on the GUI thread.

#include "alarms/pastlists.h"
#include "archive/arhread.h"

#include <QDate>
#include <QHash>
#include <QSqlRecord>

namespace duve {

class NetworkModel;

// "alarm_%d_%04d_%02d_%02d"; empty for a station or date that makes no table name.
QString eventTableName(int32_t station, const QDate &day);

// The statement of a station's day: the events of the selection's entries for the station inside
// [BeginTime, EndTime], in the order of their begin.
ArchiveStatement eventDayStatement(int32_t station, const QDate &day, int32_t BeginTime, int32_t EndTime,
                                   const std::vector<ALARM_FILTR> &FiltrList, std::optional<int64_t> resumeBegin = {},
                                   int32_t resumeSkip = 0);

// The columns a row must have.
QStringList eventColumns();

// One row as an archive record, resolved in the model: type, event description, station and
// equipment objects, with the flags of what was found.
ALARM_DATA eventOfRow(const QSqlRecord &row, const NetworkModel *model);
// eventOfRow in its two halves: the row's columns (no model), then, on the GUI thread, what the
// model says of them.
ALARM_DATA eventFieldsOfRow(const QSqlRecord &row);
void resolveEvent(ALARM_DATA &a, const NetworkModel *model);

// AddArchiveRow's texts of a record ("ЗС #n неизвестна", "Событие[%d] неизвестно" ...).
AlarmRow archiveEventRow(const ALARM_DATA &alarm, const PastRowTexts &texts);

// archiveEventRow's texts of a batch of records (a page as it is shown): the station, equipment
// and time texts the rows share made once. Lives while the network objects the records point at
// do not change; texts.timeText gives the same text for the same time while it lives.
class ArchiveRowMaker
{
public:
    explicit ArchiveRowMaker(PastRowTexts texts);
    AlarmRow operator()(const ALARM_DATA &alarm);

private:
    QString timeText(int64_t time);
    QString equipmentText(const ALARM_DATA &alarm, const ObjectType &type);

    PastRowTexts m_texts;
    QHash<int32_t, QString> m_unknownStations;
    struct EquipmentKey
    {
        const EquipObject *equip;
        const ObjectType *type;
        int32_t number;
        bool operator==(const EquipmentKey &) const = default;
        friend size_t qHash(const EquipmentKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.equip, k.type, k.number);
        }
    };
    QHash<EquipmentKey, QString> m_equipment;
    // The last times written: an event that ends in the second it began, rows of one second.
    int64_t m_times[2] = {0, 0};
    QString m_timeTexts[2];
    int m_timesHeld = 0;
    int m_nextTime = 0;
};

// ShowSummary's label, and the label while a load runs.
QString eventSummaryText(const QDateTime &BeginTm, const QDateTime &EndTm, int rows);
QString eventLoadingText();

class TArchivEventRead : public ArchiveReader
{
public:
    TArchivEventRead(ArchiveReadEnv env, ArchiveListView &view);
    ~TArchivEventRead() override;

    QDate Calendar;

protected:
    void Execute() override;

private:
    void LoadEvent(int32_t station);
    void ShowSummary();
};

} // namespace duve
