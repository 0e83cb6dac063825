/*
 * Applies the chart toolbar and time interval dialog rules to plain values: the window is the pair
 * BegSec/EndSec in seconds from the start of the first loaded day, and each function reads or
 * rewrites that pair or converts between it and dialog text. Paging keeps the width and clamps to
 * 0 and dayCount * kDaySeconds, while pageToPoint steps through the half-width frames of
 * ShowPrevFrame and ShowNextFrame. The layout helpers map chart lists to panels and shown series
 * counts to margins.
 */
#include "telemetry/diagtools.h"

#include <algorithm>

namespace duve {

int timeWidthIndex(const TConfigChart &c)
{
    // Only an exact match counts; e.g. a window 100..1900 has width 1800 and index 2.
    const int32_t width = c.EndSec - c.BegSec;
    const auto it = std::find(kTimeWidths.begin(), kTimeWidths.end(), width);
    return it == kTimeWidths.end() ? -1 : int(it - kTimeWidths.begin());
}

void setTimeWidth(TConfigChart &c, int32_t width)
{
    // The full-day width resets the window to the first day, whatever its position.
    if (width == kDaySeconds) {
        c.BegSec = 0;
        c.EndSec = kDaySeconds;
        return;
    }
    // Example: end 3000 with width 3600 would begin at -600, so the window becomes 0..3600.
    c.BegSec = c.EndSec - width;
    if (c.BegSec < 0) {
        c.BegSec = 0;
        c.EndSec = width;
    }
}

void firstPage(TConfigChart &c)
{
    const int32_t w = c.EndSec - c.BegSec;
    c.BegSec = 0;
    c.EndSec = w;
}

void prevPage(TConfigChart &c)
{
    const int32_t w = c.EndSec - c.BegSec;
    // Example: 1000..3400 (width 2400) becomes 400..2800, and 200..2600 becomes 0..2400.
    c.BegSec = std::max(0, c.BegSec - w / 4);
    c.EndSec = c.BegSec + w;
}

void nextPage(TConfigChart &c, int dayCount)
{
    const int32_t w = c.EndSec - c.BegSec;
    // The end stops at the end of the loaded days and the begin follows, keeping the width.
    c.EndSec = std::min(dayCount * kDaySeconds, c.EndSec + w / 4);
    c.BegSec = c.EndSec - w;
}

void lastPage(TConfigChart &c, int dayCount)
{
    const int32_t w = c.EndSec - c.BegSec;
    c.EndSec = dayCount * kDaySeconds;
    c.BegSec = c.EndSec - w;
}

PagingButtons pagingButtons(const TConfigChart &c, int dayCount)
{
    return {c.BegSec > 0, c.EndSec < dayCount * kDaySeconds};
}

void pageToPoint(TConfigChart &c, double x)
{
    const int32_t w = c.EndSec - c.BegSec;
    // A width under 4 seconds has no quarter and leaves the window unchanged.
    const int32_t q = w / 4;
    if (q <= 0)
        return;
    // s is three quarters of the width. Example: width 3600 gives q 900 and limit min(100, 96) =
    // 96 frames each way.
    const int32_t s = w - q;
    const int limit = std::min(100, kDaySeconds / q);
    // Each frame moves the window by half its width, not by a quarter.
    for (int i = 0; i < limit && c.BegSec + s > x; ++i)
        ShowPrevFrame(c);
    for (int i = 0; i < limit && c.EndSec < x; ++i)
        ShowNextFrame(c);
}

int32_t stripSizeHeight(StripSize size, int clientHeight, bool linkWindow)
{
    switch (size) {
    case StripSize::Min:
        return 150;
    case StripSize::S200:
        return 200;
    case StripSize::Half:
        // In a link window 32 pixels are taken off before halving.
        return (linkWindow ? clientHeight - 32 : clientHeight) / 2;
    case StripSize::Max:
        break;
    }
    return clientHeight;
}

StripSize stripSizeOf(int32_t height, int clientHeight)
{
    // Fixed heights are tested first, so a client height of 150 or 200 reads as Min or S200;
    // heights matching nothing read as Half.
    if (height == 150)
        return StripSize::Min;
    if (height == 200)
        return StripSize::S200;
    if (height == clientHeight)
        return StripSize::Max;
    return StripSize::Half;
}

std::vector<int> rowPanels(const std::vector<bool> &hasChart, bool single, const std::vector<int> &groups)
{
    // Example: hasChart {1, 0, 1, 1} in one group, two per row: charted is 0, 2, 3, giving panels
    // 0, -1, 0, 2.
    std::vector<int> out(hasChart.size(), -1);
    // Two per row: charts 0 and 1 share the first charted entry's panel, charts 2 and 3 the
    // second's, and so on; the panels left over stay empty. Entries without a chart take no half,
    // and a pair never spans two groups (satellite links).
    std::vector<int> charted;
    int group = 0;
    const auto flush = [&] {
        for (std::size_t k = 0; k < charted.size(); ++k)
            out[std::size_t(charted[k])] = single ? charted[k] : charted[k / 2];
        charted.clear();
    };
    for (std::size_t i = 0; i < hasChart.size(); ++i) {
        // Entries beyond the groups list count as group 0; a group change flushes, so an odd chart
        // left in a group keeps its panel alone.
        const int g = i < groups.size() ? groups[i] : 0;
        if (g != group) {
            flush();
            group = g;
        }
        if (hasChart[i])
            charted.push_back(int(i));
    }
    flush();
    return out;
}

ChartMargins chartMargins(int left, int right, int seriesCount, bool single)
{
    ChartMargins m;
    // Example: two left series give 6 two per row and 2 one per row; one or none gives 1. Right 2
    // of 5 series with none on the left gives 4, while right equal to seriesCount - left stays 1.
    m.left = left < 2 ? 1 : single ? left : 3 * left;
    m.right = right > 1 && right != seriesCount - left ? 2 * right : 1;
    return m;
}

std::vector<ChartMargins> rowLayoutMargins(const std::vector<StripSeries> &strips, bool single)
{
    std::vector<ChartMargins> out;
    out.reserve(strips.size());
    int left = 0, right = 0;
    for (const StripSeries &s : strips) {
        // The first strip showing any series fixes left and right for every later strip; strips
        // before it get the margins of zero counts.
        if (left == 0 && right == 0) {
            left = s.left;
            right = s.right;
        }
        out.push_back(chartMargins(left, right, s.count, single));
    }
    return out;
}

namespace {

std::optional<int> number(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString hhMm(int32_t seconds)
{
    // Hours are not wrapped, so 86400 prints 24:00.
    return QStringLiteral("%1:%2")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

} // namespace

HhMmCheck checkHhMm(const QString &text)
{
    HhMmCheck r;
    r.text = text;
    QString t = text;
    // Blanks count as zeros, so " 9:05" reads as 09:05; hours are characters 0-1 and minutes
    // characters 3-4, whatever stands at position 2.
    t.replace(QLatin1Char(' '), QLatin1Char('0'));
    const QString hText = t.mid(0, 2);
    const QString mText = t.mid(3, 2);
    const std::optional<int> hours = number(hText);
    if (!hours) {
        r.beep = true;
        return r;
    }
    const std::optional<int> minutes = number(mText);
    // The hour part is corrected and selected: "25:30" becomes "24:00" and "25:00" becomes
    // "23:00".
    if (*hours > 24) {
        r.beep = true;
        if (!minutes)
            return r;
        r.text = *minutes > 0 ? QStringLiteral("24:00") : QStringLiteral("23:") + mText;
        r.selStart = 0;
        r.selLength = 2;
        return r;
    }
    if (!minutes) {
        r.beep = true;
        return r;
    }
    // Minutes above 59 become 59 ("10:75" to "10:59") and 24 with any minutes becomes 24:00; the
    // minute part is then selected.
    if (*minutes > 59 || (*hours == 24 && *minutes > 0)) {
        r.beep = true;
        r.text = *hours == 24 ? QStringLiteral("24:00") : hText + QStringLiteral(":59");
        r.selStart = 3;
        r.selLength = 2;
    }
    return r;
}

std::optional<int32_t> hhMmSeconds(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char(' '), QLatin1Char('0'));
    const std::optional<int> hours = number(t.mid(0, 2));
    const std::optional<int> minutes = number(t.mid(3, 2));
    if (!hours || !minutes)
        return std::nullopt;
    // No range check here: "99:99" gives 362340 seconds.
    return *hours * 3600 + *minutes * 60;
}

ManualTimeView manualTimeView(int dayCount, int32_t begin, int32_t end)
{
    ManualTimeView v;
    v.begin = begin;
    v.end = end;
    // Example: two days, begin 90000 and end 172800 show 01:00 of day 1 to 24:00 of day 1.
    if (dayCount > 1) {
        v.begin = begin % kDaySeconds;
        v.end = end % kDaySeconds;
        v.begDay = begin / kDaySeconds;
        v.endDay = end / kDaySeconds;
        // An end at midnight shows as 24:00 of the day before.
        if (v.end == 0) {
            v.endDay -= 1;
            v.end = kDaySeconds;
        }
        v.daysEnabled = true;
        v.maxDay = dayCount - 1;
    }
    v.beginText = hhMm(v.begin);
    v.endText = hhMm(v.end);
    return v;
}

QString manualDateText(const QDate &first, int day)
{
    const QDate d = first.addDays(day);
    return QStringLiteral("%1.%2.%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

std::optional<ManualTimeChoice> manualTimeChoice(const QString &beginText, const QString &endText, int dayCount,
                                                 int begDay, int endDay)
{
    const std::optional<int32_t> b = hhMmSeconds(beginText);
    const std::optional<int32_t> e = hhMmSeconds(endText);
    if (!b || !e)
        return std::nullopt;
    ManualTimeChoice c{*b, *e};
    // With one day the day positions are ignored; otherwise begin 23:00 of day 0 and end 01:00 of
    // day 1 give 82800..90000.
    if (dayCount > 1) {
        c.begin += begDay * kDaySeconds;
        c.end += endDay * kDaySeconds;
    }
    return c;
}

} // namespace duve
