/*
 * Colours strip chart titles and keeps their endings in step with object names. ChartTitleStatus
 * paints a title from the settings' status colour tables, and stripTitle builds the text a strip's
 * title ends with. After a rename, retitleStrips rewrites that ending on each affected chart and
 * replots it.
 */
#include "main/my_data.h"
#include "main/settings.h"
#include "telemetry/ui/diag_frm.h"

#include <QApplication>

namespace duve {

void ChartTitleStatus(TDiagChart &chart, int level, const MainSettings *settings)
{
    // Level 0, null settings, or a level beyond either colour table falls back to an unset
    // background with the palette's button text colour.
    if (settings && level > 0 && level < int(settings->StatusColors.size()) &&
        level < int(settings->StatusTextColors.size())) {
        chart.setTitleColours(QColor(rgbFromColorRef(settings->StatusColors[std::size_t(level)])),
                              QColor(rgbFromColorRef(settings->StatusTextColors[std::size_t(level)])));
        return;
    }
    chart.setTitleColours(QColor(), QApplication::palette().color(QPalette::ButtonText));
}

QString stripTitle(const EquipObject &o)
{
    QString title;
    if (const EquipObjectPtr station = o.sttnPT.lock())
        title = station->Name + QStringLiteral(" :: ");
    return title + o.Name + QStringLiteral(" #") + QString::number(o.Number);
}

void retitleStrip(TDiagChart &chart, const EquipObject &o)
{
    const QString old = chart.titleText();
    // Whatever precedes titleProper's part of the old title is kept; an unchanged result skips the
    // replot.
    const QString title = old.left(old.size() - titleProper(old).size()) + stripTitle(o);
    if (title == old)
        return;
    chart.setTitleText(title);
    chart.requestReplot();
}

void retitleStrips(const EquipArhivList &strips, const EquipObject &renamed)
{
    for (const EQ_ARHIV &e : strips) {
        const EquipObjectPtr o = e.object.lock();
        TDiagChart *chart = e.cntrl.Graphics.data();
        if (o && chart && (o.get() == &renamed || o->sttnPT.lock().get() == &renamed))
            retitleStrip(*chart, *o);
    }
}

} // namespace duve
