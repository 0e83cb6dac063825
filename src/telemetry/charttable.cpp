/*
 * Writes one chart's series as a cp1251 tab-separated table and reads such a table back into a
 * chart. writeChartTable emits optional named-value comment blocks, a Type= line, a date line and
 * a column header, then merges all series into rows keyed by whole seconds, flushing text in
 * chunks. readChartTable walks the header lines with a small state counter, then parses data rows
 * into column/value cells and reports problems through its status instead of touching any chart.
 * fillChartTable is the step after a successful read: it maps header columns to series by title
 * and re-inserts null points where gaps are long.
 */
#include "telemetry/charttable.h"

#include "platform/cp1251.h"
#include "telemetry/chartfeed.h"

#include <QIODevice>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace duve {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A chart time as the file's integer seconds: the fraction dropped, kept inside 64 bits.
int64_t wholeSeconds(double x)
{
    // Non-finite times (NaN, infinities) become 0 instead of reaching the integer cast, whose
    // result would be undefined.
    if (!std::isfinite(x))
        return 0;
    // 9e15 lies below 2^53, so every clamped value is an exact integer that fits int64_t; e.g.
    // 1e300 becomes 9000000000000000.
    constexpr double limit = 9.0e15;
    return int64_t(std::trunc(std::clamp(x, -limit, limit)));
}

QString clockText(int64_t t)
{
    // Times of later days show as clock times of their own day; exactly 86400 stays 24:00:00.
    if (t > 86400)
        t = (t - 1) % 86400 + 1;
    // Negative times print as 00:00:00.
    if (t < 0)
        t = 0;
    // Hours are not wrapped, so t = 90000 gives (89999 % 86400) + 1 = 3600, printed 01:00:00,
    // while t = 172800 gives 86400, printed 24:00:00.
    return QString::asprintf("%02d:%02d:%02d", int(t / 3600), int(t / 60 % 60), int(t % 60));
}

bool writeText(QIODevice &out, const QString &text)
{
    // Success means the device accepted every converted byte; a short write counts as failure.
    const QByteArray bytes = toCp1251(text);
    return out.write(bytes) == bytes.size();
}

} // namespace

QString chartTableNamePart(const QString &text)
{
    QString r;
    r.reserve(text.size());
    for (const QChar c : text) {
        // Control characters, DEL and the reserved characters are replaced one for one by an
        // underscore, so the length is kept until the final trim.
        const bool bad = c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                         c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                         c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                         c == QLatin1Char('|') || c == QChar(0x7f);
        r += bad ? QLatin1Char('_') : c;
    }
    // No name part may step out of the folder or hide the file.
    r.replace(QLatin1String(".."), QLatin1String("__"));
    // The trim comes last, so an all-blank name yields an empty part and the file name then holds
    // two adjacent underscores.
    return r.trimmed();
}

namespace {

std::optional<int64_t> integerCell(const QString &text)
{
    bool ok = false;
    // Accepts a decimal integer with surrounding whitespace; other text, or a number outside
    // qlonglong, yields nullopt.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(v) : std::nullopt;
}

// Cells are the texts before each TAB; text after the last TAB is not a cell.
QStringList cellsOf(const QString &line)
{
    // split always returns at least one element, so removeLast never meets an empty list; a line
    // without any TAB yields no cells.
    QStringList cells = line.split(QLatin1Char('\t'));
    cells.removeLast();
    return cells;
}

} // namespace

QString chartTableValue(double v, const TParameter *param)
{
    if (std::isnan(v))
        return {};
    const QLocale c = QLocale::c();
    // The fixed form is kept only when the C locale parses it back to exactly v: 0.1 with 2
    // decimals writes "0.10", but 0.125 with 2 decimals rounds to a text that reads back
    // differently, so "0.125" is written instead. Decimals above 17 are never tried.
    if (param && param->decimals > 0 && param->decimals <= 17) {
        const QString text = QString::number(v, 'f', param->decimals);
        bool ok = false;
        if (c.toDouble(text, &ok) == v && ok)
            return text;
    }
    // QString::number ignores the system locale and the shortest form round-trips, so the reader's
    // C-locale parse returns the same double.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString chartTableFileName(const QDate &date, int32_t station, const QString &stationName, int32_t type, int32_t number)
{
    // Example: station 3, type 7, number 1 and station name "A:B" give
    // yyyy_mm_dd_st03_A_B_t007_n01.txt.
    return QString::asprintf("%04d_%02d_%02d", date.year(), date.month(), date.day()) +
           QString::asprintf("_st%02d_", station) + chartTableNamePart(stationName) +
           QString::asprintf("_t%03d_n%02d.txt", type, number);
}

bool writeChartTable(QIODevice &out, const ChartTable &table, const std::function<void(int, int)> &progress)
{
    QString head;
    for (const TParameter *p : table.typeParams) {
        // Only parameters with a non-empty named-value list get a block; every block line begins
        // with '#', which the reader skips.
        if (!p || !p->namedValues || p->namedValues->isEmpty())
            continue;
        head += QStringLiteral("#*** ") + p->displayName + QStringLiteral(": ***") + kCrLf;
        for (const TParameterValue &v : *p->namedValues)
            head += QString::asprintf("#\t%02d\t- ", v.value) + v.name + kCrLf;
        head += QStringLiteral("#") + kCrLf;
    }
    head += QStringLiteral("Type=") + QString::number(table.typeNumber) + kCrLf;
    // CR and LF are removed so the date line stays one line; the reader takes the first line after
    // Type= as the date line.
    QString title = table.title;
    title.remove(QLatin1Char('\r'));
    title.remove(QLatin1Char('\n'));
    // The day and month are zero-padded and the date sits inside << >> directly before the title,
    // which is the form the reader parses.
    head +=
        QString::asprintf("<<%02d.%02d.%d>>", table.date.day(), table.date.month(), table.date.year()) + title + kCrLf;
    // Every header cell ends with a TAB, like the data cells, because cellsOf drops the text after
    // the last TAB.
    head += QStringLiteral("ID\tTime1\tTime2\t");
    for (const ChartTableSeries &s : table.series)
        head += s.title + QLatin1Char('\t');
    head += kCrLf;
    if (!writeText(out, head))
        return false;

    // One row per time: a series without a point at that time leaves its cell empty, so that
    // series of different point counts read back at their own times. Null points only break the
    // line; the reader breaks it again from the gaps. Two points of a series within one second
    // take a row each.
    struct Cursor
    {
        std::vector<std::pair<int64_t, double>> points; // whole seconds, value
        // Index of this series' first point not yet written.
        std::size_t next = 0;
    };
    std::vector<Cursor> cursors(table.series.size());
    std::size_t total = 0;
    // Null points are dropped here; times are truncated to whole seconds and stable-sorted, so
    // points sharing a second keep their order.
    for (std::size_t i = 0; i < table.series.size(); ++i) {
        for (const ChartTablePoint &p : table.series[i].points)
            if (!std::isnan(p.y))
                cursors[i].points.emplace_back(wholeSeconds(p.x), p.y);
        std::stable_sort(cursors[i].points.begin(), cursors[i].points.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // total counts only non-null points; it drives the progress report and the final flush.
        total += cursors[i].points.size();
    }
    QString chunk;
    std::size_t row = 0, written = 0;
    for (;;) {
        std::optional<int64_t> t;
        // The row time is the smallest unwritten time over all series; when every series is used
        // up the loop ends, and with no points it ends before any row.
        for (const Cursor &c : cursors)
            if (c.next < c.points.size() && (!t || c.points[c.next].first < *t))
                t = c.points[c.next].first;
        if (!t)
            break;
        ++row;
        // Columns: a running ID from 1, the time in seconds, its clock text, then one cell per
        // series.
        chunk += QString::number(qulonglong(row)) + QLatin1Char('\t') + QString::number(qlonglong(*t)) +
                 QLatin1Char('\t') + clockText(*t) + QLatin1Char('\t');
        for (std::size_t i = 0; i < cursors.size(); ++i) {
            Cursor &c = cursors[i];
            // A series gives at most one value per row; a second point in the same second waits
            // for the next row. Example: series A at 10, 10, 20 and B at 20 give rows 10 (A), 10
            // (A), 20 (A and B).
            if (c.next < c.points.size() && c.points[c.next].first == *t) {
                chunk += chartTableValue(c.points[c.next].second, table.series[i].param);
                ++c.next;
                ++written;
            }
            chunk += QLatin1Char('\t');
        }
        chunk += kCrLf;
        // Text goes out past 60000 characters or on the row that writes the last point, so nothing
        // stays in chunk when the loop ends.
        if (chunk.size() > 60000 || written == total) {
            if (!writeText(out, chunk))
                return false;
            chunk.clear();
        }
        if (progress)
            progress(int(written), int(total));
    }
    return true;
}

ChartTableFile readChartTable(QIODevice &in, std::optional<int32_t> expectedType, qsizetype maxLine)
{
    ChartTableFile f;
    int64_t lineNo = 0;
    // The next line without its LF and first CR; false at the end or on a line too long.
    QString line;
    const auto next = [&]() -> bool {
        if (in.atEnd())
            return false;
        // The read limit is a few bytes beyond maxLine so that a full-length line still arrives
        // with its line end; a read that stops without LF before the end of the device marks a
        // line too long.
        const QByteArray raw = in.readLine(maxLine + 3);
        ++lineNo;
        qsizetype n = raw.size();
        if (n > 0 && raw[n - 1] == '\n')
            --n;
        else if (!in.atEnd()) {
            f.status = ChartTableStatus::LongLine;
            f.longLine = lineNo;
            return false;
        }
        QByteArray bytes = raw.left(n);
        // Only the first CR is removed, wherever it stands; the length check then measures the
        // line without its end.
        if (const qsizetype cr = bytes.indexOf('\r'); cr >= 0)
            bytes.remove(cr, 1);
        if (bytes.size() > maxLine) {
            f.status = ChartTableStatus::LongLine;
            f.longLine = lineNo;
            return false;
        }
        line = fromCp1251(bytes);
        return true;
    };

    // state counts header stages: 0 before Type=, 1 after it, 2 after the date line, 3 after the
    // ID line; data reading starts only at 3.
    int state = 0;
    while (state < 3 && next()) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // Type= is found anywhere in a non-comment line and each such line advances the state by
        // one; a value that is not an integer in int32 range leaves type unset without failing.
        if (const qsizetype at = line.indexOf(QLatin1String("Type=")); at >= 0) {
            ++state;
            if (const std::optional<int64_t> type = integerCell(line.mid(at + 5)); type && *type == int32_t(*type)) {
                f.type = int32_t(*type);
                // A type mismatch ends the read at once, before any data row.
                if (expectedType && *f.type != *expectedType) {
                    f.status = ChartTableStatus::WrongType;
                    return f;
                }
            }
        } else if (state == 1) {
            state = 2;
            // The first non-comment line after Type= is kept whole as the title, whether or not it
            // holds a date.
            f.title = line;
            QString d = line;
            if (const qsizetype end = d.indexOf(QLatin1String(">>")); end >= 0)
                d.truncate(end);
            if (const qsizetype begin = d.indexOf(QLatin1String("<<")); begin >= 0)
                d.remove(begin, 2);
            // "<<dd.mm.yyyy>>title" is cut at ">>" and loses "<<", leaving ten characters whose
            // positions 0-1, 3-4 and 6-9 give day, month and year; a date QDate rejects leaves
            // date unset.
            if (d.size() == 10 && d[2] == QLatin1Char('.') && d[5] == QLatin1Char('.')) {
                const QDate date(d.mid(6, 4).toInt(), d.mid(3, 2).toInt(), d.mid(0, 2).toInt());
                if (date.isValid())
                    f.date = date;
            }
        } else if (state == 2 && line.startsWith(QLatin1String("ID"))) {
            state = 3;
            f.header = cellsOf(line);
        }
    }
    // A line too long in the header reports LongLine rather than BadHeader.
    if (f.status == ChartTableStatus::LongLine)
        return f;
    if (state != 3) {
        f.status = ChartTableStatus::BadHeader;
        return f;
    }

    const QLocale c = QLocale::c();
    while (next()) {
        const QStringList cells = cellsOf(line);
        // A row needs at least three cells; the time comes from Time1, and the clock text in Time2
        // is not read. A negative or non-integer time skips the line silently.
        if (cells.size() <= 2)
            continue;
        const std::optional<int64_t> t = integerCell(cells[1]);
        if (!t || *t < 0)
            continue;
        ChartTableFile::Row row;
        row.t = *t;
        // Cells from the fourth on hold values; n is the header index, reported one-based in the
        // error texts.
        for (int n = 3; n < cells.size(); ++n) {
            const QString &text = cells[n];
            // Empty cells are the gaps the writer leaves for series without a point at that time.
            if (text.isEmpty())
                continue;
            bool ok = false;
            // Parsed in the C locale to match the writer; infinities are rejected along with
            // non-numbers.
            const double v = c.toDouble(text.trimmed(), &ok);
            if (!ok || !std::isfinite(v)) {
                f.cellErrors += QStringLiteral("строка %1, столбец %2: '%3' не число").arg(lineNo).arg(n + 1).arg(text);
                continue;
            }
            if (n >= f.header.size()) {
                f.cellErrors += QStringLiteral("строка %1, столбец %2: нет заголовка столбца").arg(lineNo).arg(n + 1);
                continue;
            }
            row.cells.push_back({n, v});
        }
        // Rows without any accepted cell are not kept.
        if (!row.cells.empty())
            f.rows.push_back(std::move(row));
    }
    // A line too long among the data discards every row read so far, so the caller gets no partial
    // table.
    if (f.status == ChartTableStatus::LongLine)
        f.rows.clear();
    return f;
}

void fillChartTable(TmiChart &chart, const ChartTableFile &file, int32_t tmiTimeout, uint32_t colour)
{
    // Header column -> series: the first series titled as the column, or -1.
    std::vector<int> seriesOf(std::size_t(file.header.size()), -1);
    // Columns 0-2 stay -1; when several series share a title, only the first takes the column, and
    // two columns of one title both feed that series.
    for (qsizetype n = 3; n < file.header.size(); ++n)
        for (int s = 0; s < chart.seriesCount(); ++s)
            if (chart.seriesTitle(s) == file.header[n]) {
                seriesOf[std::size_t(n)] = s;
                break;
            }
    // last holds each series' previous point time; max(0, ...) keeps a negative count from
    // becoming a huge size.
    std::vector<std::optional<int64_t>> last(std::size_t(std::max(0, chart.seriesCount())));
    for (const ChartTableFile::Row &row : file.rows) {
        for (const ChartTableFile::Cell &cell : row.cells) {
            const int s = seriesOf[std::size_t(cell.column)];
            if (s < 0)
                continue;
            std::optional<int64_t> &l = last[std::size_t(s)];
            // Example: tmiTimeout 60 and points at 100 and 160 put a null point at 159 before the
            // point at 160; with the next point at 159 instead, no null point is added.
            if (l && row.t - *l >= tmiTimeout)
                chart.addNullXY(s, double(row.t - 1), cell.value);
            chart.addXY(s, double(row.t), cell.value, colour);
            l = row.t;
        }
    }
}

} // namespace duve
