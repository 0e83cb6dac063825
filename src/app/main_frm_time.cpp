// The main window's switch between server time (UTC) and local time.

#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "platform/clock.h"
#include "telemetry/diagview.h"

#include <QMenu>
#include <QTimeZone>

namespace duve {

void TMainFrm::N1Click()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QString caption = QStringLiteral("Локальное время: ");
    if (zone.isValid())
        caption += QLatin1Char(' ') + zoneText(ChartZone::local(zone, Clock::current()->now(), false));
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
    if (!AlarmFrm)
        return;
    // The current alarms come again with the table; the past and command rows are made again
    // with times in the new mode.
    try {
        AlarmFrm->QueryBtnClick();
    } catch (const std::exception &e) {
        m_log->fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::Menu_GmtTimeClick ") + QString::fromLocal8Bit(e.what()));
    }
    AlarmFrm->remakeListRows();
}

} // namespace duve
