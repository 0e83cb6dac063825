// Reads arbitrary bytes as a chart table file into a chart of two series, with a short line limit
// so that long lines are reached too, and checks what the reader promises: a refused file gives
// no rows, and every value that reaches the chart is a number.
#include "../tests/support/memchart.h"
#include "telemetry/charttable.h"

#include <QBuffer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace duve;
using namespace duve::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Byte 0: the line limit (16 to 271) and whether the strip's type is checked.
    const qsizetype maxLine = 16 + data[0];
    const std::optional<int32_t> type = (data[0] & 1) ? std::optional<int32_t>(120) : std::nullopt;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const ChartTableFile f = readChartTable(in, type, maxLine);
    if (f.status != ChartTableStatus::Ok && !f.rows.empty()) {
        fprintf(stderr, "refused file kept %zu rows\n", f.rows.size());
        abort();
    }
    MemoryChart chart({QStringLiteral("A"), QStringLiteral("B (дБ)")});
    fillChartTable(chart, f, 350);
    for (const MemoryChart::Series &s : chart.series)
        for (const MemoryChart::Point &p : s.points)
            if (!std::isfinite(p.y) || p.x < -1) {
                fprintf(stderr, "bad point %g %g\n", p.x, p.y);
                abort();
            }
    return 0;
}
