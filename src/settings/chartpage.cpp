/*
 * Turns chart parameters' limits into field texts and back, reads the count fields, grows an axis
 * range over several parameters, and builds the minimum and maximum finder's statements and texts.
 * Types 'D' and 'F' keep limits as doubles and the others as integers, and both chartLimitText and
 * readChartLimit pick their branch through chartLimitIsFraction. The finder pieces fit together:
 * finderTablesStatement bound with finderTablesPattern lists candidate tables, isTmiDayTable keeps
 * the exact daily names, finderSelectStatement queries one column, and finderMargin and
 * finderLimitText widen and show the result.
 */
#include "settings/chartpage.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace duve {

QString withoutLeadingSigns(QString text)
{
    // Every leading sign is removed, so "--+x" becomes "x"; signs further in stay.
    while (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    return text;
}

QString chartParamItemText(const TParameter &p)
{
    return withoutLeadingSigns(p.displayName + QStringLiteral(" (") + p.key + QLatin1Char(')'));
}

bool chartLimitIsFraction(const TParameter &p)
{
    return p.valueType == 'D' || p.valueType == 'F';
}

QString chartLimitText(const TParameter &p, double value)
{
    // The C locale keeps "." as the point whatever the system locale, and FloatingPointShortest
    // gives the fewest digits that read back to the same double.
    if (chartLimitIsFraction(p))
        return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
    // The int32_t cast truncates toward zero, so 2.7 shows as "2".
    return QString::number(int32_t(value));
}

double cLeadingDouble(const QString &text)
{
    // The longest prefix of the form [blanks][sign]digits[.digits][e[sign]digits], read in the C locale.
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i].isSpace())
        ++i;
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    // Only ASCII digits count: QChar::isDigit also accepts other scripts' digits, which the
    // C-locale conversion below would not read.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        int j = i + 1;
        int fraction = 0;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
            ++j;
            ++fraction;
        }
        // A "." joins the number only with a digit on at least one side, so "." alone gives digits
        // == 0 and reads 0.
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0)
        return 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        const int expStart = j;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128)
            ++j;
        // An "e" without exponent digits stays outside the number, so "3e" and "3e+" read 3.
        if (j > expStart)
            i = j;
    }
    bool ok = false;
    // The text from start includes the sign. A prefix that QLocale rejects reads 0.
    const double v = QLocale::c().toDouble(text.mid(start, i - start), &ok);
    return ok ? v : 0;
}

int32_t cLeadingInt(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int64_t v = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        v = v * 10 + (text[i].unicode() - '0');
        // Growth stops at one past INT32_MAX, so "-2147483648" keeps its exact value and long
        // digit runs cannot overflow int64_t. The clamp then caps positives: "99999999999" reads
        // 2147483647.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            v = int64_t(std::numeric_limits<int32_t>::max()) + 1;
        ++i;
    }
    if (negative)
        v = -v;
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double readChartLimit(const TParameter &p, const QString &text)
{
    return chartLimitIsFraction(p) ? cLeadingDouble(text) : double(cLeadingInt(text));
}

std::optional<int32_t> readCountField(const QString &text)
{
    QString t = text;
    // Each pass finds the first remaining blank. A blank at the front is dropped, and any other
    // blank becomes "0". For example, "  7 " becomes "7" and then "70".
    for (int p = int(t.indexOf(QLatin1Char(' '))); p >= 0; p = int(t.indexOf(QLatin1Char(' ')))) {
        t.remove(p, 1);
        if (p > 0)
            t.insert(p, QLatin1Char('0'));
    }
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // toInt fails on any non-digit left over and on values outside int.
    const int32_t v = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

void RunningRange::take(double pmin, double pmax)
{
    // Both bounds at 0 mark an empty range, so a first parameter with limits 0..0 leaves it empty
    // and the next one replaces it.
    if (lo == 0 && hi == 0) {
        lo = pmin;
        hi = pmax;
        return;
    }
    lo = std::min(lo, pmin);
    hi = std::max(hi, pmax);
}

void takeParamRange(RunningRange &r, const TParameter &p)
{
    if (chartLimitIsFraction(p))
        r.take(p.chartMin, p.chartMax);
    else
        r.take(std::trunc(p.chartMin), std::trunc(p.chartMax));
}

bool isTmiDayTable(const QString &name, int32_t type, const QDate &day)
{
    if (type < 0 || !day.isValid())
        return false;
    // The pattern is anchored at both ends, so a longer name with the same start is refused; type
    // 7 gives names beginning "T007_".
    const QString pattern = QStringLiteral("^T%1_[0-9]+_%2_%3_%4$")
                                .arg(type, 3, 10, QLatin1Char('0'))
                                .arg(day.year(), 4, 10, QLatin1Char('0'))
                                .arg(day.month(), 2, 10, QLatin1Char('0'))
                                .arg(day.day(), 2, 10, QLatin1Char('0'));
    // The server may keep table names in lower case.
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(name).hasMatch();
}

QString finderTablesStatement()
{
    // The pattern is bound to "?", and only the current database's tables are listed, sorted by
    // name.
    return QStringLiteral("select table_name from information_schema.tables "
                          "where table_schema = database() and table_name like ? order by table_name");
}

QString finderTablesPattern(int32_t type, const QDate &day)
{
    // "_" escaped: the pattern only narrows the list; isTmiDayTable decides.
    return QStringLiteral("T%1\\_%\\_%2\\_%3\\_%4")
        .arg(type, 3, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

bool isPlainColumn(const QString &column)
{
    // Any other character, backquote included, fails the match, so a name cannot close the
    // backquotes that finderSelectStatement puts around it.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_$]{1,64}$"));
    return plain.match(column).hasMatch();
}

QString finderSelectStatement(const QString &column, const QString &table)
{
    if (!isPlainColumn(column) || !isPlainColumn(table))
        return QString();
    const QString c = QLatin1Char('`') + column + QLatin1Char('`');
    return QStringLiteral("select count(%1) as count, max(%1) as max, min(%1) as min\nfrom `%2`").arg(c, table);
}

int32_t finderMargin(int32_t decimals, int32_t viewFormat)
{
    // With bit 8 of viewFormat set or no decimals, the margin is 2 raw units; otherwise it is 2
    // display units in raw terms, e.g. 200 for 2 decimals.
    if ((viewFormat & 8) || decimals <= 0)
        return 2;
    return int32_t(2 * std::pow(10.0, double(decimals)));
}

QString finderLimitText(int32_t raw, int32_t decimals, int32_t viewFormat, QChar sep)
{
    // Only the part before sep is returned: with 2 decimals, 12345 becomes "123.45" and gives
    // "123", while 5 becomes "0.05" and gives "0".
    QString t = QString::number(raw);
    if ((viewFormat & 8) || decimals <= 0)
        return t;
    if (t.size() > decimals) {
        t.insert(t.size() - decimals, sep);
    } else {
        while (t.size() < decimals)
            t.prepend(QLatin1Char('0'));
        t.prepend(QString(QLatin1Char('0')) + sep);
    }
    return t.left(t.indexOf(sep));
}

} // namespace duve
