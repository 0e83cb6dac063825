#pragma once
// The daily telemetry tables as the archive loader reads them: one table per equipment type,
// station and UTC day, its rows the devices' telemetry records (number, numzs, time and one column
// per archived parameter). A page of rows becomes points of the loader's working series.

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace duve {

struct ObjectType;
struct TParameter;

// One point of a working series; a null point breaks the line (NaN on the plot).
struct TmiPoint
{
    double x = 0;
    double y = 0;
    bool null = false;
    uint32_t colour = 0;
};
using TmiPoints = std::vector<TmiPoint>;

// A working series of the loader: the points one page adds to a chart series, with the range of
// that chart series so that the gap rule sees the points already on the chart.
struct TmiWorkSeries
{
    QString title;
    TmiPoints points;
    int chartPoints = 0; // points the chart series had when the page began
    double firstX = 0;   // smallest and largest X of the chart series and the page
    double lastX = 0;

    bool hasPoints() const { return chartPoints > 0 || !points.empty(); }
    // Starts a page on a chart series with that many points between first and last.
    void begin(int count, double first, double last);
    void add(const TmiPoint &p);
};

// "T%03d_%d_%04d_%02d_%02d" of the type, the station and the day; empty when a number cannot make a
// table name (negative, or a date that is not valid), so that nothing else reaches the SQL.
QString TmiTableName(int32_t type, int32_t station, const QDate &day);

// The parameter column of a parameter in the daily tables.
QString TmiSqlColumn(const TParameter &param);

// One page to read. An archive page reads forwards from the day's start or from where the last
// page ended; a live page reads the newest rows before a time, backwards.
struct TmiPageSpec
{
    QString table;
    int32_t number = 0;
    int32_t station = 0;
    bool archive = true;
    std::optional<int32_t> after;  // archive: time > after
    std::optional<int32_t> before; // time < before
    int32_t pageSize = 100;
    int32_t dayNum = 0; // a point's X is time + dayNum * 86400
    // Archive pages after the first: rows from resumeTime on, skipping the resumeSkip rows of that
    // time that the earlier pages read. The same rows as an offset would give, without the server
    // walking every earlier row again.
    std::optional<int32_t> resumeTime;
    int32_t resumeSkip = 0;
    int32_t offset = 0; // rows of the day read so far; only logged
};

struct TmiPageResult
{
    enum Status {
        Read,        // the page was read (rows may be 0)
        QueryFailed, // the statement could not be prepared or run
        AddFailed,   // as many failed point additions in a row as there are working series
    };
    Status status = Read;
    int rows = 0;
    QString error;
    // Where the next page resumes.
    int32_t lastTime = 0;
    int32_t lastTimeCount = 0;
};

// How one working series takes its value from a row of a day's table.
struct TmiBinding
{
    bool reads = false; // a parameter fills the series
    int field = -1;     // -1: the column is missing, every addition fails
    bool integer = false;
    double divisor = 1;
    double scale = 1;
    uint32_t colour = 0;
    QString column;
};

// The binding of a series: the first archived parameter of the type whose chart title begins the
// series' title, its column found among the statement's columns (record).
TmiBinding TmiBind(const QString &title, const ObjectType &type, const QSqlRecord &record);

// The value of a row's column by its position in the statement's record.
using TmiRowValue = std::function<QVariant(int field)>;

// The row decoder: one row's values added at x to the working series, each series by its
// binding. A null value adds nothing; a missing column or a value that is no finite number is a
// failed addition, logged and counted in errCount, which a point added sets back to 0. A point
// timeout seconds or more from its series' neighbouring point is preceded by a null point.
void TmiAddRow(const TmiRowValue &value, double x, bool archive, const std::vector<TmiBinding> &bindings,
               std::vector<TmiWorkSeries> &series, int32_t timeout, int32_t &errCount,
               const std::function<void(const QString &)> &log);

class TmiDayReader
{
public:
    explicit TmiDayReader(QSqlDatabase db) : m_db(std::move(db)) {}
    ~TmiDayReader();

    // Whether the day's table exists; nothing when the question failed (error set).
    std::optional<bool> tableExists(const QString &table, QString *error = nullptr);

    // Reads a page into the working series. Each parameter of the type whose chart title begins a
    // series' title fills that series (the first such archived parameter); a point TmiTimeout
    // seconds or more from the series' neighbouring point is preceded by a null point. errCount
    // counts failed additions in a row, as the loader keeps it across pages.
    TmiPageResult readPage(const TmiPageSpec &spec, const ObjectType &type, std::vector<TmiWorkSeries> &series,
                           int32_t timeout, int32_t &errCount);

    // The statement of the last page, and the lines the reader logs (failed additions).
    QString lastSql;
    std::function<void(const QString &)> log;
    // Stops a page between rows (the loader's pause and stop).
    std::function<bool()> keepReading;

private:
    QSqlDatabase m_db;
    // The open statement of the day being read and where it stands.
    std::unique_ptr<QSqlQuery> m_query;
    QString m_key;
    bool m_exhausted = false;
    std::optional<int32_t> m_posTime;
    int32_t m_posCount = 0;
};

} // namespace duve
