#pragma once
// The command archive reader: the journal of control commands of a time window and a set of
// stations, one table "cmd_YYYY_MM_DD" per UTC day joined with "admin.user", into CommandArhList.
// A row's columns are taken on the reader's thread; what the network model says of it is resolved
// on the GUI thread, where the model may be read.

#include "archive/arhread.h"

#include <QDate>
#include <QSqlRecord>

namespace duve {

class NetworkModel;

// "cmd_%04d_%02d_%02d" of the day; empty for a date that makes no table name.
QString commandTableName(const QDate &day);

// The day's statement: the rows of the window on that day, of the stations of the filter, in the
// order of their time; resume.key and resume.skip continue after the rows a failed page read.
ArchiveStatement commandDayStatement(const QDate &day, const QDateTime &BeginTm, const QDateTime &EndTm,
                                     const std::vector<ALARM_FILTR> &FiltrList, std::optional<int64_t> resumeTime = {},
                                     int32_t resumeSkip = 0);

// TArchivCommandRead::DecodeRow: a journal row of the day as a record; the type, its parameter and
// the objects are resolved in the model. A row that cannot be fully decoded is kept as read, and
// problem says why.
COMMND_ARH DecodeRow(const QSqlRecord &row, const QDate &day, const NetworkModel *model, QString *problem = nullptr);
// DecodeRow in its two halves: the row's columns as they stand (no model), then, on the GUI
// thread, the type, parameter and objects resolved in the model.
COMMND_ARH commandOfRow(const QSqlRecord &row, const QDate &day);
void resolveCommand(COMMND_ARH &r, const NetworkModel *model, QString *problem = nullptr);

// The value of a parameter with decimals as a fixed-point text: 1234 with two decimals "12.34".
QString commandFixedPoint(const QString &value, int decimals, QChar separator);

// ShowSummary's label: "Архив команд: от ... to ... всего: n".
QString commandSummaryText(const QDateTime &BeginTm, const QDateTime &EndTm, int rows);
// The label while a load runs.
QString commandLoadingText();

class TArchivCommandRead : public ArchiveReader
{
public:
    TArchivCommandRead(ArchiveReadEnv env, ArchiveListView &view);
    ~TArchivCommandRead() override;

    // The day being read.
    QDate Calendar;

protected:
    void Execute() override;

private:
    void LoadEvent();
    void ShowSummary();
};

} // namespace duve
