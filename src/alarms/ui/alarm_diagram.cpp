// What the station diagrams ask of the alarm window: the filter of one station or device, and the
// status reset of every station's diagram on the refresh.

#include "alarms/alarmview.h"
#include "alarms/ui/alarm.h"
#include "mimic/ui/frm_builder.h"
#include "transport/messages.h"

#include <QTabWidget>
#include <QToolButton>

namespace duve {

void TAlarmFrm::showDiagramFilter()
{
    m_currentModel->setHeaderText(1, msgText(MsgId::sFltrSttn));
    m_currentModel->setHeaderText(2, msgText(MsgId::sFltrEqpN));
    AlrmFltrBtn->setAutoRaise(false);
    AlrmFltrBtn->setToolTip(kFilterOnHint);
    AlarmMsgTabCntrl->setCurrentWidget(AlarmCurSheet);
}

void TAlarmFrm::resetDiagramStatus(NetworkModel &model)
{
    const ObjectTypePtr stations = model.FindType(0);
    if (!stations || !stations->Objects)
        return;
    for (const EquipObjectPtr &s : *stations->Objects)
        if (auto *w = s ? dynamic_cast<TSttnBuilderFrm *>(s->clientFrm.data()) : nullptr)
            w->ClierObjectsStatus();
}

} // namespace duve
