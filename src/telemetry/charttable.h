#pragma once
// Chart table files: the points of one chart as tab-separated cp1251 text with CR LF line ends,
// for a spreadsheet and for reading back into an archive window's strip. The writer and the
// reader agree on the number forms whatever the system's locale.

#include "model/params.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace duve {

class TmiChart;

// Lines longer than this are refused by the reader; a header of many long series titles fits.
constexpr qsizetype kChartTableMaxLine = 65535;

struct ChartTablePoint
{
    double x = 0;
    double y = 0; // NaN: a null point
};

struct ChartTableSeries
{
    QString title;
    std::vector<ChartTablePoint> points;
    const TParameter *param = nullptr; // the parameter the series shows, for its decimals
};

// What one file holds.
struct ChartTable
{
    std::vector<const TParameter *> typeParams; // the type's parameters: named-value comment blocks
    int32_t typeNumber = 0;
    QDate date;    // the window's day
    QString title; // the chart title
    std::vector<ChartTableSeries> series;
};

// A value as written: with the parameter's decimals when that reads back the same value, else in
// the shortest form that does; empty for a null point.
QString chartTableValue(double v, const TParameter *param);

// A text as part of a file name: characters a file name may not hold become "_".
QString chartTableNamePart(const QString &text);

// The file's name: "yyyy_mm_dd_stNN_<station>_tTTT_nNN.txt"; the station name is reduced to
// characters a file name may hold.
QString chartTableFileName(const QDate &date, int32_t station, const QString &stationName, int32_t type,
                           int32_t number);

// Writes the whole file; progress(row, rows) after each data row. False when a write failed.
bool writeChartTable(QIODevice &out, const ChartTable &table, const std::function<void(int, int)> &progress = {});

enum class ChartTableStatus {
    Ok,
    WrongType, // the Type= line names another type
    BadHeader, // no complete Type=, date and ID lines
    LongLine,  // a line longer than kChartTableMaxLine
};

struct ChartTableFile
{
    ChartTableStatus status = ChartTableStatus::Ok;
    std::optional<int32_t> type; // as the file states it
    QString title;               // the date line, as the chart's title
    std::optional<QDate> date;   // the day of the date line, when it has one
    QStringList header;          // "ID", "Time1", "Time2", then the series titles
    struct Cell
    {
        int column = 0;
        double value = 0;
    };
    struct Row
    {
        int64_t t = 0;
        std::vector<Cell> cells;
    };
    std::vector<Row> rows;
    QStringList cellErrors; // cells that were dropped, for the log
    int64_t longLine = 0;   // line number of a line too long
};

// Reads a whole file before anything is changed. expectedType: the strip's type, checked against
// the Type= line.
ChartTableFile readChartTable(QIODevice &in, std::optional<int32_t> expectedType,
                              qsizetype maxLine = kChartTableMaxLine);

// Puts a read file's points into a chart that was emptied: each value goes to the first series
// titled as its header cell; a series whose next point is tmiTimeout seconds or more after its
// last gets a null point one second before it, so that the line breaks.
void fillChartTable(TmiChart &chart, const ChartTableFile &file, int32_t tmiTimeout, uint32_t colour = 0);

} // namespace duve
