#include "main/my_data.h"
#include "main/settings.h"
#include "telemetry/ui/diag_frm.h"

#include <QApplication>

namespace duve {

void ChartTitleStatus(TDiagChart &chart, int level, const MainSettings *settings)
{
    if (settings && level > 0 && level < int(settings->StatusColors.size()) &&
        level < int(settings->StatusTextColors.size())) {
        chart.setTitleColours(QColor(rgbFromColorRef(settings->StatusColors[std::size_t(level)])),
                              QColor(rgbFromColorRef(settings->StatusTextColors[std::size_t(level)])));
        return;
    }
    chart.setTitleColours(QColor(), QApplication::palette().color(QPalette::ButtonText));
}

} // namespace duve
