#pragma once
// The chart page's arithmetic without its window: the parameter combo's texts, the limits as the
// fields show and read them, the time-out and page-size fields, the running range of an axis and
// the minimum and maximum finder's statements and result texts.

#include "model/params.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace duve {

// The item text of a charted parameter: display name + " (" + key + ")" without leading '-' and '+'.
QString chartParamItemText(const TParameter &p);
// A name without its leading '-' and '+' characters.
QString withoutLeadingSigns(QString text);

// Fractions are kept as doubles for the value types 'D' and 'F', integers otherwise.
bool chartLimitIsFraction(const TParameter &p);
// A limit as the field shows it: the shortest text with the point that reads back equal for
// fractions (whatever the locale), the decimal integer otherwise.
QString chartLimitText(const TParameter &p, double value);
// A field's text read as the C library reads it: the longest number at the front ("12,5" reads 12,
// "abc" reads 0). Integers follow atoi (held to 32 bits).
double readChartLimit(const TParameter &p, const QString &text);
double cLeadingDouble(const QString &text);
int32_t cLeadingInt(const QString &text);

// The time-out or page-size field: leading blanks dropped, other blanks become "0" ("1 2 " reads
// 1020), empty reads 0. nullopt when what is left is no decimal number.
std::optional<int32_t> readCountField(const QString &text);

// The running range of an axis: both 0 means empty, and the next range replaces it.
struct RunningRange
{
    double lo = 0;
    double hi = 0;
    void take(double pmin, double pmax);
};
// A parameter's chart limits as an axis takes them (integers cut for integer types).
void takeParamRange(RunningRange &r, const TParameter &p);

// The finder's pieces. The daily tables of a type and a day are taken only by their exact form
// "T%03d_<number>_%04d_%02d_%02d".
bool isTmiDayTable(const QString &name, int32_t type, const QDate &day);
// The statement listing the candidate tables (the pattern bound as its one value, "_" escaped).
QString finderTablesStatement();
QString finderTablesPattern(int32_t type, const QDate &day);
// A column name fit for the statement: letters, digits, "_" and "$" only.
bool isPlainColumn(const QString &column);
// "select count(`c`) as count, max(`c`) as max, min(`c`) as min\rfrom `table`"; empty when the
// column or the table is not plain.
QString finderSelectStatement(const QString &column, const QString &table);
// ShowMinMax's widened value as the field shows it (decimal separator sep).
QString finderLimitText(int32_t raw, int32_t decimals, int32_t viewFormat, QChar sep);
// The margin of two display units.
int32_t finderMargin(int32_t decimals, int32_t viewFormat);

} // namespace duve
