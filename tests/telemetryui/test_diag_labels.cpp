// A strip's value axis shorter than two labels, with the window's own labels and with the plot's:
// it gets one label at most, so none overlap; the window's own labels keep the lowest.

#include "telemetry/ui/diag_chart.h"

#include <gtest/gtest.h>

using namespace duve;

TEST(DiagValueLabels, AnAxisShorterThanTwoLabelsKeepsThemApart)
{
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own labels" : "the plot's labels");
        TDiagChart chart;
        chart.addSeries(QStringLiteral("Уровень (дБ)"), Qt::red, false);
        chart.yAxis->setRange(-50, 50);
        DiagValueTicker *ticker = chart.valueTicker();
        ticker->automatic = [own] { return !own; };
        ticker->pixels = [&chart] { return chart.axisRect()->height(); };
        ticker->chartHeight = [&chart] { return chart.height(); };
        const QFontMetrics fm(chart.yAxis->tickLabelFont());
        ticker->textHeight = fm.height();

        // The chart is lowered until its axis is shorter than two labels need.
        chart.resize(400, 150);
        chart.show(); // a shown chart takes its size at once
        chart.replot();
        while (chart.axisRect()->height() >= ticker->minGap() && chart.height() > 1) {
            chart.resize(400, chart.height() - 1);
            chart.replot();
        }
        ASSERT_LT(chart.axisRect()->height(), ticker->minGap());
        ASSERT_GT(chart.axisRect()->height(), 0);

        const QVector<double> ticks = chart.yAxis->tickVector();
        // One label at most: two would overlap.
        EXPECT_LE(ticks.size(), 1);
        if (own)
            EXPECT_EQ(ticks, QVector<double>{-50});
    }
}
