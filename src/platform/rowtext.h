#pragma once
// Texts made for every row of long lists (alarm tables, a day's commands, telemetry frames),
// written straight into their string: QString::arg reads and copies its whole pattern again for
// every number.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <iterator>

namespace duve {

// The digits of n as QString::number writes them, at the end of digits; returns the first.
inline char16_t *decimalDigits(int64_t n, char16_t (&digits)[24])
{
    char16_t *d = std::end(digits);
    uint64_t u = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    do {
        *--d = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0)
        *--d = u'-';
    return d;
}

// "dd.mm.yyyy hh:mm:ss" followed by suffix, in one allocation. Day, month and the time's fields
// lie in 0..99 and the year in 1000..9999; the callers keep other values to the general formatting.
inline QString dateTimeDigits(int day, int month, int year, int h, int m, int s, QStringView suffix = {})
{
    QString text(19 + suffix.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(text.data());
    const auto two = [&o](int v, char16_t after) {
        *o++ = char16_t(u'0' + v / 10);
        *o++ = char16_t(u'0' + v % 10);
        if (after)
            *o++ = after;
    };
    two(day, u'.');
    two(month, u'.');
    two(year / 100, 0);
    two(year % 100, u' ');
    two(h, u':');
    two(m, u':');
    two(s, 0);
    std::copy(suffix.begin(), suffix.end(), reinterpret_cast<QChar *>(o));
    return text;
}

} // namespace duve
