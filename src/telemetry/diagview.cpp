/*
 * Formats a chart's time axis, titles, legends and hover hints and moves its window; times are
 * seconds from the start of the first loaded day, shifted by zone.biasSeconds() when not shown in
 * UTC. ChartZone::local captures a time zone's bias and short name, and zoneText, the axis titles,
 * titleWithTime, timeAxisLabel and hintText all format through it. ShowPrevFrame, ShowNextFrame
 * and autoScroll move TConfigChart by half-width frames. timeLabelSteps and valueLabelCount choose
 * label spacing from pixel sizes, and legendText and hintValueText format values by the matching
 * TParameter's decimals, BER keys and named values.
 */
#include "telemetry/diagview.h"

#include "telemetry/chartfeed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace duve {

namespace {

const QString kDiagTime = QStringLiteral("Время"); // sDiagTime

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Hours are not wrapped, so 86400 prints 24:00; e.g. 3725 gives 01:02:05.
QString clockText(int64_t t, bool seconds)
{
    const int h = int(t / 3600);
    const int m = int((t - 3600 * int64_t(h)) / 60);
    const int s = int(t - 3600 * int64_t(h) - 60 * int64_t(m));
    QString text = two(h) + QLatin1Char(':') + two(m);
    if (seconds)
        text += QLatin1Char(':') + two(s);
    return text;
}

bool isBer(const QString &key)
{
    return key.contains(QLatin1String("Ber")) || key.contains(QLatin1String("BER"));
}

QString namedValue(const TParameter &p, double v)
{
    if (!p.namedValues)
        return {};
    // The value is truncated toward zero before matching, so 2.7 finds the name of 2 and -0.5 that
    // of 0.
    const double whole = std::trunc(v);
    for (const TParameterValue &n : *p.namedValues)
        if (double(n.value) == whole)
            return QStringLiteral(" [") + n.name + QLatin1Char(']');
    return {};
}

QString fixed(double v, int decimals)
{
    return QString::number(v, 'f', std::clamp(decimals, 0, 30));
}

} // namespace

int32_t stripHeight(int k, int h)
{
    // Example: h 900 with k 3 gives 300; k 5, or any share under 200, gives 200.
    if (k >= 1 && k <= 4)
        return std::max(h / k, 200);
    return 200;
}

ChartZone ChartZone::local(const QTimeZone &zone, const QDateTime &at, bool gmt)
{
    ChartZone z;
    z.gmt = gmt;
    z.known = zone.isValid();
    if (z.known) {
        // offsetFromUtc is positive east of UTC and the bias is its negation in minutes, so an
        // offset of +3 hours gives -180.
        z.biasMinutes = -zone.offsetFromUtc(at) / 60;
        z.name = zone.displayName(at, QTimeZone::ShortName);
    }
    return z;
}

QString zoneText(const ChartZone &zone)
{
    QString z = QStringLiteral("UTC");
    if (zone.gmt || !zone.known)
        return z;
    // Example: bias -180 prints UTC+3:00 and bias 330 prints UTC-5:30; minutes other than 0 print
    // without a leading zero.
    const int magnitude = std::abs(zone.biasMinutes);
    z += zone.biasMinutes > 0 ? QLatin1Char('-') : QLatin1Char('+');
    z += QString::number(magnitude / 60) + QLatin1Char(':');
    z += magnitude % 60 ? QString::number(magnitude % 60) : QStringLiteral("00");
    return z;
}

QString timeAxisTitle(const ChartZone &zone, int dayCount)
{
    QString title = kDiagTime;
    if (!zone.gmt)
        title += zone.known ? QLatin1Char(' ') + zoneText(zone) : QStringLiteral(": undefined");
    // The leading newline moves a multi-day or local title to the second label line, below the
    // date line those labels carry.
    if (dayCount > 1 || !zone.gmt)
        title.prepend(QLatin1Char('\n'));
    return title;
}

QString zoneAxisTitle(const QString &title, const ChartZone &zone)
{
    if (zone.gmt)
        return title;
    QString named = zone.name + QLatin1Char(' ') + zoneText(zone);
    // A title already holding the zone name and text is returned as is; otherwise only the newline
    // and zone text are returned, not the passed title.
    if (title.contains(named))
        return title;
    // Local labels carry a date line: the title goes below it, as timeAxisTitle puts it.
    named.prepend(QLatin1Char('\n'));
    return named;
}

QString titleProper(const QString &title)
{
    QString t = title;
    // Only a title that carries a time prefix loses its zone text: an object's own name may hold "UTC".
    if (t.indexOf(QLatin1Char(':')) == 2) {
        // Example: "12:00:00 (UTC+3:00) Pump" loses its first nine characters, then everything
        // through "(UTC+3:00)" up to the next blank, leaving "Pump" once leading blanks go.
        t.remove(0, 9);
        const int utc = t.indexOf(QLatin1String("UTC"));
        if (utc >= 0) {
            t.remove(0, std::min<int>(t.size(), utc + 4));
            const int space = t.indexOf(QLatin1Char(' '));
            t.remove(0, space < 0 ? t.size() : space);
        }
    }
    int lead = 0;
    while (lead < t.size() && t.at(lead) == QLatin1Char(' '))
        ++lead;
    return t.mid(lead);
}

QString titleWithTime(const QString &title, double tx, const ChartZone &zone)
{
    int64_t t = int64_t(std::trunc(tx));
    t -= zone.biasSeconds();
    // Whole days are added or taken off until the time lies in 0..86400, with 86400 itself kept.
    while (t < 0)
        t += 86400;
    while (t > 86400)
        t -= 86400;
    return clockText(t, true) + QStringLiteral(" (") + zoneText(zone) + QStringLiteral(") ") + titleProper(title);
}

void ShowPrevFrame(TConfigChart &c)
{
    const int32_t width = c.EndSec - c.BegSec;
    // Example: 600..3000 backs to 0..2400; the begin is clamped at 0 and the width kept.
    c.BegSec -= width / 2;
    if (c.BegSec < 0)
        c.BegSec = 0;
    c.EndSec = c.BegSec + width;
}

void ShowNextFrame(TConfigChart &c)
{
    const int32_t width = c.EndSec - c.BegSec;
    // Forward frames have no upper bound here; e.g. 0..2400 moves to 1200..3600.
    c.BegSec += width / 2;
    if (c.BegSec < 0)
        c.BegSec = 0;
    c.EndSec = c.BegSec + width;
}

bool autoScroll(TConfigChart &c, double px, double maxX, bool embedded)
{
    // Returns whether the window moved; nothing moves without AutoScroll, in an embedded chart or
    // for a non-finite point.
    if (!c.AutoScroll || embedded || !std::isfinite(px))
        return false;
    const int64_t x = int64_t(std::trunc(px));
    const int32_t half = (c.EndSec - c.BegSec) / 2;
    const double quarter = half * 0.25;
    // quarter is an eighth of the width; e.g. width 3600 gives 450 and 86400 / 450 = 192 frames,
    // capped at 100.
    const int allowed = quarter > 0 ? int(std::min(100.0, 86400.0 / quarter)) : 100;
    const int32_t beg = c.BegSec, end = c.EndSec;
    int steps = 0;
    if (x < c.BegSec) {
        // Backward scrolling happens only for the chart's newest point, whose truncated time
        // equals maxX's.
        const bool newest = std::isfinite(maxX) && int64_t(std::trunc(maxX)) == x;
        // Back only until the point is inside the window again: half steps past it would hide it.
        while (newest && x < c.BegSec && x < c.BegSec + 1.5 * half && steps < allowed) {
            ShowPrevFrame(c);
            ++steps;
        }
    } else if (x > c.EndSec) {
        // Forward frames continue until the window end reaches the point.
        while (x > c.EndSec && steps < allowed) {
            ShowNextFrame(c);
            ++steps;
        }
    }
    return c.BegSec != beg || c.EndSec != end;
}

TimeLabel timeAxisLabel(double value, const TimeLabelContext &c)
{
    int64_t v = std::isfinite(value) ? int64_t(std::trunc(value)) : 0;
    v -= c.zone.biasSeconds();
    int days = 0;
    // Whole days are counted off; exactly 86400 stays on its day as 24:00 instead of starting the
    // next.
    while (v > 86400) {
        v -= 86400;
        ++days;
    }
    while (v < 0) {
        v += 86400;
        --days;
    }
    TimeLabel label;
    // Local archive labels always carry the date line and show 24:00 as 00:00 of the next day.
    if (c.archiveDays && !c.zone.gmt) {
        QDate d = c.baseDate.addDays(days);
        if (v == 86400) {
            v = 0;
            d = d.addDays(1);
        }
        label.text = clockText(v, false) + QLatin1Char('\n') + two(d.day()) + QLatin1Char('.') + two(d.month());
        label.dateLine = true;
        return label;
    }
    label.text = clockText(v, c.seconds);
    // A label stays one line only for a one-day UTC chart whose axis lies within 0..86400 and
    // whose time falls on the base day.
    const bool plain = days == 0 && c.zone.gmt && c.dayCount <= 1 && c.axisMin >= 0 && c.axisMax <= 86400;
    if (!plain) {
        const QDate d = c.baseDate.addDays(days);
        label.text += QLatin1Char('\n') + two(d.day()) + QLatin1Char('.') + two(d.month());
        label.dateLine = true;
    }
    return label;
}

LabelSteps timeLabelSteps(double axisMin, double axisMax, int pixels, int hhmm, int hhmmss, bool)
{
    LabelSteps out;
    const double range = axisMax - axisMin;
    const int64_t w = int64_t(std::trunc(range));
    double s;
    int n;
    // Up to 180 seconds the labels show seconds; the 600 and 1200 widths aim at 10 labels with
    // wider text spacing.
    if (w <= 180) {
        out.seconds = true;
        n = 6;
        s = hhmmss * 1.2;
    } else if (w == 600 || w == 1200) {
        n = 10;
        s = hhmm * 1.5;
    } else {
        n = 6;
        s = hhmm * 1.2;
    }
    if (s < 1)
        s = 1;
    // Without a pixel size n is 6; room for twice the labels at double spacing doubles n, and too
    // little room lowers n to what fits.
    if (pixels <= 0) {
        n = 6;
    } else if (int64_t(pixels / (2 * s)) >= 2 * n) {
        n *= 2;
    } else if (int64_t(pixels / s) < n) {
        n = int(pixels / s);
    }
    if (n == 0)
        n = 1;
    double step = double(w) / n;
    // Steps under a minute switch to labels with seconds, spaced by the width of that text, at
    // least two of them.
    if (step < 60) {
        const int64_t c = int64_t(range / (step < 1 ? 1 : step));
        if (c > 1) {
            out.seconds = true;
            const double narrow = std::max(1.0, hhmmss * 1.2);
            n = std::max<int>(2, int(std::min<double>(range / narrow, 1e6)));
        } else {
            n = 2;
        }
        if (n == 0)
            n = 1;
        step = range / n;
    }
    // Labels on odd minutes (00:13, 00:26) are hard to read: the step grows to the next round one
    // and the labels stand on its multiples inside the window.
    static constexpr double kRound[] = {1,   2,    5,    10,   15,   20,    30,    60,    120,   300,  600,
                                        900, 1200, 1800, 3600, 7200, 10800, 14400, 21600, 43200, 86400};
    const double wanted = step;
    step = 0;
    // Example: width 3600 with 7 labels wants 514.3 and rounds up to 600; steps beyond 86400
    // become whole days.
    for (double r : kRound)
        if (r >= wanted - 1e-9) {
            step = r;
            break;
        }
    if (step == 0)
        step = std::ceil(wanted / 86400) * 86400;
    // The 1e-9 keeps a value already on a multiple from moving. Example: axisMin 100, axisMax 3700
    // and step 600 give first 600 and count floor(3100 / 600) = 5.
    out.first = std::ceil(axisMin / step - 1e-9) * step;
    out.count = std::max(0, int(std::floor((axisMax - out.first) / step + 1e-9)));
    out.step = step;
    return out;
}

int valueLabelCount(int pixels, int textHeight, int chartHeight)
{
    int n;
    // Without pixels the count follows the strip height: 4 at 150, 6 at 200, 8 otherwise; with
    // pixels, one label per two text heights, at most 8 and at least 1.
    if (pixels <= 0)
        n = chartHeight == 150 ? 4 : chartHeight == 200 ? 6 : 8;
    else
        n = std::min(8, pixels / std::max(1, 2 * textHeight));
    return n == 0 ? 1 : n;
}

int legendParameter(const QString &seriesTitle, const std::vector<const TParameter *> &params)
{
    // Returns the index of the first non-null parameter that SeriesTakes accepts for the series
    // title.
    for (int q = 0; q < int(params.size()); ++q)
        if (params[std::size_t(q)] && SeriesTakes(seriesTitle, params[std::size_t(q)]->title))
            return q;
    return -1;
}

QString legendText(const QString &seriesTitle, const std::vector<const TParameter *> &params, bool hasPoints, double v)
{
    const int q = legendParameter(seriesTitle, params);
    if (q < 0 || !hasPoints)
        return seriesTitle;
    const TParameter &p = *params[std::size_t(q)];
    QString text = seriesTitle + QStringLiteral(": ");
    if (std::isnan(v))
        return text;
    // A Berr value between 0 and 1 prints in exponent form with one decimal, e.g. 0.00025 as
    // 2.5e-04.
    if (p.key.contains(QLatin1String("Berr")) && v > 0 && v < 1)
        return text + QString::asprintf("%1.1e", v);
    // Other BER keys with a nonzero value get the text 1.0e before the value; e.g. -6 with no
    // decimals shows 1.0e-6.
    if (isBer(p.key) && v != 0)
        text += QStringLiteral("1.0e");
    // Nonzero decimals give the fixed form with no named value; otherwise the shortest form is
    // followed by the matching name in brackets.
    if (p.decimals != 0)
        return text + fixed(v, p.decimals);
    return text + QString::number(v, 'g', QLocale::FloatingPointShortest) + namedValue(p, v);
}

QString hintValueText(const TParameter *p, double raw)
{
    if (std::isnan(raw))
        return {}; // a gap has no value
    // Without a parameter the value prints with up to 15 significant digits.
    if (!p)
        return QString::number(raw, 'g', 15);
    QString text;
    if (isBer(p->key) && raw != 0)
        text += QStringLiteral("1.0e");
    if (p->decimals != 0)
        return text + fixed(raw, p->decimals);
    return text + QString::number(raw, 'g', 15) + namedValue(*p, raw);
}

QString hintText(const HintSource &chart, double mouseX, const ChartZone &zone,
                 const std::vector<const TParameter *> &params, const std::function<int(const QString &)> &textWidth,
                 int chartWidth)
{
    QString r;
    // k is the point index found in the first active series that has points; every later series
    // reads its value at the same k.
    int k = -1;
    for (int i = 0; i < chart.seriesCount(); ++i) {
        if (!chart.active(i))
            continue;
        bool haveX = false;
        int64_t x = 0;
        const int count = chart.count(i);
        if (k < 0 && count > 0) {
            x = int64_t(std::trunc(chart.timeAt(i, mouseX)));
            haveX = true;
            const int first = std::clamp(chart.firstShown(i), 0, count - 1);
            const int last = std::clamp(chart.lastShown(i), 0, count - 1);
            // The search runs only when the mouse time lies between the first and last shown
            // points; it halves once, then walks back to the last point not after x, stopping at
            // lo.
            if (x >= 0 && x >= chart.xAt(i, first) && x <= chart.xAt(i, last)) {
                int lo = first > 0 ? first - 1 : first;
                const int hi = last;
                const int mid = lo + (hi - lo) / 2;
                if (chart.xAt(i, mid) <= x) {
                    lo = mid;
                    k = hi;
                } else {
                    k = mid;
                }
                while (k > lo && chart.xAt(i, k) > x)
                    --k;
            }
        }
        // The mouse time heads the hint, brought into 0..86400 as in titleWithTime.
        if (r.isEmpty() && haveX && x >= 0) {
            int64_t t = x - zone.biasSeconds();
            while (t < 0)
                t += 86400;
            while (t > 86400)
                t -= 86400;
            r = QLatin1Char(' ') + clockText(t, true) + QLatin1Char(' ');
        }
        const QString title = chart.title(i);
        r += QLatin1Char(' ') + title + QStringLiteral(": ");
        // A series whose count does not reach k shows only its title.
        if (k >= 0 && k < count) {
            // With parameters, a series none of them takes gets no value; without any, the raw
            // value prints.
            if (!params.empty()) {
                const int p = legendParameter(title, params);
                if (p >= 0)
                    r += hintValueText(params[std::size_t(p)], chart.yAt(i, k));
            } else {
                r += hintValueText(nullptr, chart.yAt(i, k));
            }
        }
        if (textWidth) {
            QString plain = r;
            plain.remove(QLatin1Char('\n'));
            // The text so far is measured as one line without its breaks; when it plus 125 pixels
            // would pass the chart width, a break follows this series.
            if (textWidth(plain) + 125 > chartWidth)
                r += QStringLiteral(" \n ");
        }
    }
    return QLatin1Char(' ') + r + QLatin1Char(' ');
}

} // namespace duve
