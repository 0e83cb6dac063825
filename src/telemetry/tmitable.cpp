#include "telemetry/tmitable.h"

#include "model/objtypes.h"
#include "model/params.h"
#include "platform/cp1251.h"
#include "telemetry/chartfeed.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace duve {

void TmiWorkSeries::begin(int count, double first, double last)
{
    points.clear();
    chartPoints = count;
    firstX = first;
    lastX = last;
}

void TmiWorkSeries::add(const TmiPoint &p)
{
    if (!hasPoints()) {
        firstX = lastX = p.x;
    } else {
        firstX = std::min(firstX, p.x);
        lastX = std::max(lastX, p.x);
    }
    points.push_back(p);
}

QString TmiTableName(int32_t type, int32_t station, const QDate &day)
{
    if (type < 0 || station < 0 || !day.isValid() || day.year() < 1 || day.year() > 9999)
        return {};
    return QString::asprintf("T%03d_%d_%04d_%02d_%02d", type, station, day.year(), day.month(), day.day());
}

QString TmiSqlColumn(const TParameter &param)
{
    return param.key;
}

TmiDayReader::~TmiDayReader() = default;

std::optional<bool> TmiDayReader::tableExists(const QString &table, QString *error)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Compared as a name, not as a pattern: "_" would match any character in "show tables like".
    if (!q.prepare(QStringLiteral("select count(*) from information_schema.tables "
                                  "where table_schema = database() and table_name = ?"))) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    q.addBindValue(toCp1251(table));
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toLongLong() > 0;
}

TmiBinding TmiBind(const QString &title, const ObjectType &type, const QSqlRecord &record)
{
    TmiBinding b;
    if (!type.Params)
        return b;
    const ParameterList &params = *type.Params;
    const auto first = std::find_if(params.begin(), params.end(), [&](const ParameterPtr &p) {
        return p && p->archiveFlag && SeriesTakes(title, p->title);
    });
    if (first == params.end())
        return b;
    b.column = TmiSqlColumn(**first);
    b.scale = (*first)->scale;
    b.colour = uint32_t((*first)->chartColour);
    // Parameters that share a column take the first one's value type.
    const auto typed = std::find_if(params.begin(), params.end(),
                                    [&](const ParameterPtr &p) { return p && TmiSqlColumn(*p) == b.column; });
    const TParameter &t = **typed;
    switch (t.valueType) {
    case 'C':
    case 'I':
    case 'J':
    case 'K':
        b.integer = true;
        b.divisor = t.decimals > 0 ? std::pow(10.0, double(t.decimals)) : 1.0;
        break;
    case 'D':
    case 'F':
        break;
    default:
        return b; // text values are not charted
    }
    b.reads = true;
    b.field = b.column.isEmpty() ? -1 : record.indexOf(b.column);
    return b;
}

namespace {

// The row decoder for any reader of a row's values: the page loop reads the statement directly,
// not through a function object per value.
template <class Value>
void addRow(const Value &value, double x, bool archive, const std::vector<TmiBinding> &bindings,
            std::vector<TmiWorkSeries> &series, int32_t timeout, int32_t &errCount,
            const std::function<void(const QString &)> &log)
{
    auto fail = [&](const char *what, const QString &message) {
        ++errCount;
        if (log)
            log(message.isEmpty()
                    ? QStringLiteral("TTmiLoad::LoadEquipTmi ERR... %1").arg(QLatin1String(what))
                    : QStringLiteral("TTmiLoad::LoadEquipTmi ERR %1 %2").arg(QLatin1String(what), message));
    };
    const std::size_t count = std::min(series.size(), bindings.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TmiBinding &b = bindings[i];
        if (!b.reads)
            continue;
        const char *pointTag = b.integer ? "iTMI" : "fTMI";
        if (b.field < 0) {
            fail(pointTag, QStringLiteral("Field '%1' not found").arg(b.column));
            continue;
        }
        const QVariant v = value(b.field);
        if (v.isNull())
            continue; // no value stored for this row
        bool ok = false;
        double y;
        // An int or a double column is read straight (every row has one per series); anything else
        // goes through QVariant's conversion.
        const int typeId = v.typeId();
        if (typeId == QMetaType::Int) {
            y = double(*static_cast<const int *>(v.constData()));
            ok = true;
        } else if (typeId == QMetaType::Double && !b.integer) {
            y = *static_cast<const double *>(v.constData());
            ok = true;
        } else {
            y = b.integer ? double(v.toLongLong(&ok)) : v.toDouble(&ok);
        }
        if (b.integer)
            y /= b.divisor;
        // A value that its scale takes past the largest number is no point either.
        y *= b.scale;
        if (!ok || !std::isfinite(y)) {
            fail(pointTag, QStringLiteral("Field '%1' holds no number").arg(b.column));
            continue;
        }
        TmiWorkSeries &s = series[i];
        if (s.hasPoints()) {
            if (archive && x - std::trunc(s.lastX) >= timeout)
                s.add(TmiPoint{x - 1, y, true, b.colour});
            else if (!archive && std::trunc(s.firstX) - x >= timeout)
                s.add(TmiPoint{x + 1, y, true, b.colour});
        }
        s.add(TmiPoint{x, y, false, b.colour});
        errCount = 0;
    }
}

} // namespace

void TmiAddRow(const TmiRowValue &value, double x, bool archive, const std::vector<TmiBinding> &bindings,
               std::vector<TmiWorkSeries> &series, int32_t timeout, int32_t &errCount,
               const std::function<void(const QString &)> &log)
{
    addRow(value, x, archive, bindings, series, timeout, errCount, log);
}

TmiPageResult TmiDayReader::readPage(const TmiPageSpec &spec, const ObjectType &type,
                                     std::vector<TmiWorkSeries> &series, int32_t timeout, int32_t &errCount)
{
    TmiPageResult result;
    if (spec.table.isEmpty()) {
        result.status = TmiPageResult::QueryFailed;
        result.error = QStringLiteral("no table name");
        return result;
    }

    // A day is read with one statement, a page per call: a page that follows the last one read
    // goes on with the open statement. Any other page opens a new one from its own position, the
    // rows after the last time read with the ones of that time already read skipped, which are
    // the rows an offset would give without the server walking every earlier row again.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(spec.table)
                            .arg(spec.number)
                            .arg(spec.station)
                            .arg(spec.archive)
                            .arg(spec.after.value_or(-1))
                            .arg(spec.archive ? spec.before.value_or(-1) : 0);
    const bool follows =
        m_query && m_key == key && !m_exhausted &&
        (spec.archive ? spec.resumeTime == m_posTime && (!spec.resumeTime || spec.resumeSkip == m_posCount)
                      : spec.before.has_value() && spec.before == m_posTime);
    if (!follows) {
        // Values are bound; the table name and the row skip are numbers formatted here.
        QString sql = QStringLiteral("select * from ") + spec.table + QStringLiteral(" where number=? and numzs=?");
        QList<int32_t> values{spec.number, spec.station};
        if (spec.archive && spec.after) {
            sql += QStringLiteral(" and time > ?");
            values << *spec.after;
        }
        if (spec.before) {
            sql += QStringLiteral(" and time < ?");
            values << *spec.before;
        }
        if (spec.archive && spec.resumeTime) {
            sql += QStringLiteral(" and time >= ?");
            values << *spec.resumeTime;
        }
        sql += spec.archive ? QStringLiteral(" order by time") : QStringLiteral(" order by time desc");
        if (spec.archive && spec.resumeTime && spec.resumeSkip > 0)
            sql += QStringLiteral(" limit %1,18446744073709551615").arg(spec.resumeSkip);
        lastSql = sql;
        m_key.clear();
        m_query = std::make_unique<QSqlQuery>(m_db);
        m_query->setForwardOnly(true);
        bool ok = m_query->prepare(sql);
        for (int i = 0; ok && i < values.size(); ++i)
            m_query->bindValue(i, values[i]);
        ok = ok && m_query->exec();
        if (!ok) {
            result.status = TmiPageResult::QueryFailed;
            result.error = m_query->lastError().text();
            m_query.reset();
            return result;
        }
        m_key = key;
        m_exhausted = false;
        m_posTime = spec.archive ? spec.resumeTime : std::nullopt;
        m_posCount = spec.archive && spec.resumeTime ? spec.resumeSkip : 0;
    }
    QSqlQuery &q = *m_query;

    const QSqlRecord record = q.record();
    const int timeField = record.indexOf(QStringLiteral("time"));
    std::vector<TmiBinding> bindings;
    bindings.reserve(series.size());
    for (const TmiWorkSeries &s : series)
        bindings.push_back(TmiBind(s.title, type, record));
    const bool anySeries = type.Params && !series.empty();
    const double dayBase = double(spec.dayNum) * 86400.0;

    // Room for the page's points at once, not grown row by row (a gap adds a null point more).
    if (anySeries)
        for (TmiWorkSeries &s : series)
            s.points.reserve(s.points.size() + std::size_t(std::max(spec.pageSize, 0)));
    const auto value = [&q](int field) { return q.value(field); };

    errCount = 0;
    while (result.rows < spec.pageSize && (!keepReading || keepReading())) {
        if (!q.next()) {
            m_exhausted = true;
            break;
        }
        const int32_t time = timeField >= 0 ? q.value(timeField).toInt() : 0;
        // Going on backwards: rows of the time the page begins before were left out by a new
        // statement, and are left out here too.
        if (!spec.archive && spec.before && time >= *spec.before)
            continue;
        if (spec.archive && m_posTime == time) {
            ++m_posCount;
        } else {
            m_posTime = time;
            m_posCount = 1;
        }
        if (anySeries)
            addRow(value, double(time) + dayBase, spec.archive, bindings, series, timeout, errCount, log);
        ++result.rows;
        if (errCount >= int32_t(series.size())) {
            result.status = TmiPageResult::AddFailed;
            break;
        }
    }
    result.lastTime = m_posTime.value_or(0);
    result.lastTimeCount = m_posCount;
    return result;
}

} // namespace duve
