// The current alarm list filtered to one device, as a chart strip's menu asks for it.

#include "alarms/alarmmonitor.h"
#include "alarms/alarmview.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "main/settings.h"

#include <QTabWidget>
#include <QToolButton>

namespace duve {

void TAlarmFrm::filterByDevice(int32_t station, int32_t type, int32_t number)
{
    if (!m_ctx.monitor)
        return;
    std::vector<ALARM_FILTR> &filter = *m_ctx.monitor->AlarmFiltrList;
    filter.clear();
    filter.push_back(ALARM_FILTR{station, type, number, 0});
    m_currentModel->setHeaderText(1, kStationFilterCaption);
    m_currentModel->setHeaderText(2, kEquipNumberCaption);
    AlrmFltrBtn->setAutoRaise(false);
    AlrmFltrBtn->setToolTip(kFilterOnHint);
    AlarmMsgTabCntrl->setCurrentWidget(AlarmCurSheet);
    m_ctx.monitor->FilterAlarmList();
    refreshCurrentRows();
    if (hooks.markFilterTree)
        hooks.markFilterTree();
}

} // namespace duve
