// A strip finds a parameter's series by the parameter as it does by its chart title, whatever the
// parameter's title became since it was last asked and whatever series were added since.

#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_chart.h"

#include <gtest/gtest.h>
#include <memory>

using namespace duve;

TEST(DiagChartSeries, ParameterFindsTheSeriesItsTitleFinds)
{
    TDiagChart chart;
    chart.addSeries(QStringLiteral("Уровень (дБ)"), Qt::red, false);
    chart.addSeries(QStringLiteral("Мощность (дБм)"), Qt::blue, true);
    chart.addSeries(QStringLiteral("Мощность 2"), Qt::green, false);

    auto level = std::make_shared<TParameter>();
    auto power = std::make_shared<TParameter>();
    auto samePower = std::make_shared<TParameter>();
    level->title = QStringLiteral("Уровень");
    power->title = QStringLiteral("Мощность");
    samePower->title = QStringLiteral("Мощность");

    const auto agrees = [&](const TParameter &p, int expected, const char *step) {
        EXPECT_EQ(chart.findSeries(p), expected) << step;
        EXPECT_EQ(chart.findSeries(p), chart.findSeries(p.title)) << step;
    };
    agrees(*level, 0, "first look-up");
    agrees(*level, 0, "asked again");
    agrees(*power, 1, "the first series that takes the title");
    agrees(*samePower, 1, "another parameter of the same title");

    // Renamed since it was last asked: its new title decides.
    power->title = QStringLiteral("Уровень");
    agrees(*power, 0, "renamed");
    power->title = QStringLiteral("Частота");
    agrees(*power, -1, "renamed to a title no series takes");
    power->title.clear();
    agrees(*power, -1, "no title takes no series");

    // A series added later is found.
    power->title = QStringLiteral("Частота");
    chart.addSeries(QStringLiteral("Частота (МГц)"), Qt::black, false);
    agrees(*power, 3, "series added after the look-up");
}
