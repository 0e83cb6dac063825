// The main window's switch between server time (UTC) and local time, and the re-labelling of the
// lists, archive labels and charts already on screen.

#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "archive/ui/arhiv.h"
#include "model/ui/tree.h"
#include "platform/clock.h"
#include "settings/ui/config_archive.h"
#include "telemetry/diagview.h"
#include "telemetry/ui/diag_chart.h"
#include "telemetry/ui/diag_frm.h"

#include <QLabel>
#include <QMenu>
#include <QTimeZone>

namespace duve {

namespace {

enum class ChartKind { Link, Archive, ExtraArchive, Own };

// The zone's offset as the mode label and the menu show it: sign, whole hours, ":", minutes or "00".
QString zoneOffsetText(int biasMinutes)
{
    const int offset = std::abs(biasMinutes);
    const int minutes = offset % 60;
    return QString(biasMinutes > 0 ? QLatin1Char('-') : QLatin1Char('+')) + QString::number(offset / 60) +
           QLatin1Char(':') + (minutes ? QString::number(minutes) : QStringLiteral("00"));
}

ChartZone currentZone(bool gmt)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid()) {
        ChartZone z;
        z.gmt = gmt;
        z.known = false;
        return z;
    }
    return ChartZone::local(zone, Clock::current()->now(), gmt);
}

// Title, margin, label colour and the newest point's time of every strip of a chart window.
void applyChartRule(TDiagnosticFrm *frm, ChartKind kind, bool gmt, const QString &label)
{
    if (!frm)
        return;
    const bool severalDays = frm->dayCount > 1 || frm->archiveDayIndex > 0;
    bool twoLines = false;
    switch (kind) {
    case ChartKind::Link:
        twoLines = false;
        break;
    case ChartKind::Archive:
    case ChartKind::ExtraArchive:
        twoLines = gmt || severalDays;
        break;
    case ChartKind::Own:
        twoLines = !gmt;
        break;
    }
    const bool tallMargin = kind == ChartKind::Link ? !gmt : twoLines;
    for (EQ_ARHIV &e : frm->chartList) {
        TDiagChart *chart = e.cntrl.Graphics;
        if (!chart)
            continue;
        if (chart->graphCount() > 0)
            frm->SeriesAfterAdd(chart, 0, -1);
        chart->xAxis->setTickLabelColor(gmt ? QColor(Qt::black) : QColor(0, 0, 0x80));
        chart->xAxis->setLabel(twoLines ? QStringLiteral("\n") + label : label);
        const int h = 100 * QFontMetrics(chart->font()).height() / std::max(1, frm->config.Height) + 1;
        chart->setProperty("marginBottom", tallMargin ? h : 1);
        chart->replot(QCustomPlot::rpQueuedReplot);
    }
}

} // namespace

QString TMainFrm::timeModeLabel(bool gmt, bool known, int biasMinutes)
{
    if (gmt)
        return QStringLiteral("Время: UTC");
    if (!known)
        return QStringLiteral("Время: undef.");
    return QStringLiteral(" (UTC") + zoneOffsetText(biasMinutes) + QLatin1Char(')');
}

void TMainFrm::N1Click()
{
    const ChartZone z = currentZone(false);
    QString caption = QStringLiteral("Локальное время: ");
    if (z.known)
        caption += QStringLiteral(" UTC") + zoneOffsetText(z.biasMinutes);
    else
        caption += QStringLiteral("undef.");
    Menu_LocalTime->setText(caption);
}

void TMainFrm::Menu_GmtTimeClick()
{
    // Either item switches, the checked one too.
    bool &gmt = shell.settings.IniData.GmtTime;
    gmt = !gmt;
    Menu_GmtTime->setChecked(gmt);
    Menu_LocalTime->setChecked(!gmt);
    const ChartZone z = currentZone(gmt);
    const QString L = timeModeLabel(gmt, z.known, z.biasMinutes);
    const auto guarded = [this](const std::function<void()> &block) {
        try {
            block();
        } catch (const std::exception &e) {
            m_log->fileOnly(LOG_ERROR,
                            QStringLiteral("TMainFrm::Menu_GmtTimeClick ") + QString::fromLocal8Bit(e.what()));
        }
    };
    // The current alarms come again with the table; the past and command rows are made again
    // with times in the new mode.
    guarded([&] {
        if (!AlarmFrm)
            return;
        AlarmFrm->QueryBtnClick();
        AlarmFrm->remakeListRows();
    });
    if (TreeFrm) {
        guarded([&] {
            if (TreeFrm->ChannelFrm)
                applyChartRule(TreeFrm->ChannelFrm->DiagFrm, ChartKind::Link, gmt, L);
        });
        guarded([&] {
            if (TArhivFrm *w = TreeFrm->ArhivFrm) {
                if (w->TimeLbl)
                    w->TimeLbl->setText(L);
                applyChartRule(w->DiagFrm, ChartKind::Archive, gmt, L);
            }
        });
        guarded([&] {
            for (const QPointer<TArhivFrm> &w : TreeFrm->archiveWindows()) {
                if (!w)
                    continue;
                if (w->TimeLbl)
                    w->TimeLbl->setText(L);
                applyChartRule(w->DiagFrm, ChartKind::ExtraArchive, gmt, L);
            }
        });
    }
    // The settings dialog's archive query fields follow the display.
    guarded([&] {
        if (ConfigFrm)
            switchArchiveQueryTimes(*ConfigFrm, gmt, L);
    });
    guarded([&] {
        for (const ObjectTypePtr &type : model.ObjectTypeList) {
            if (!type || !type->Params || !type->Objects)
                continue;
            for (const EquipObjectPtr &o : *type->Objects)
                applyChartRule(qobject_cast<TDiagnosticFrm *>(o->TmiDiagFrm.data()), ChartKind::Own, gmt, L);
        }
    });
}

} // namespace duve
