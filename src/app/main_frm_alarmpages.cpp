// The settings dialog's alarm filter, mask and sound pages joined to the alarm window, both ways.

#include "app/main_frm.h"

#include "alarms/alarmmonitor.h"
#include "alarms/alarmview.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "alarms/ui/alarmsnd_port.h"
#include "settings/ui/config.h"

#include <QAction>
#include <QToolButton>

namespace duve {

// Every hook here that touches the alarm window first checks AlarmFrm, so the dialog's pages can
// call it before that window exists; the call then does nothing.
void TMainFrm::connectAlarmPages(ConfigHost &host)
{
    AlarmPagesHost &h = host.alarmPages;
    h.AlarmFiltrList = &shell.AlarmFiltrList;
    h.showFilterState = [this](bool on, const QString &hint) {
        if (!AlarmFrm)
            return;
        // With a filter on, auto-raise is switched off so the filter button keeps its frame; the
        // hint goes to its tooltip.
        AlarmFrm->AlrmFltrBtn->setAutoRaise(!on);
        AlarmFrm->AlrmFltrBtn->setToolTip(hint);
        AlarmFrm->currentModel()->setHeaderText(1, on ? kStationFilterCaption : kStationCaption);
        // Column 2's caption is reset only when the filter goes off; with it on, that caption is
        // left as it was.
        if (!on)
            AlarmFrm->currentModel()->setHeaderText(2, kEquipCaption);
    };
    // The lists are filtered first, so the window redraws rows that already reflect the new
    // filter.
    h.FilterAlarmList = [this] {
        if (alarms)
            alarms->FilterAlarmList();
        if (AlarmFrm)
            AlarmFrm->refreshCurrentRows();
    };
    h.alarmWindowExists = [this] { return !AlarmFrm.isNull(); };
    h.showMaskState = [this](int count) {
        if (!AlarmFrm)
            return;
        AlarmFrm->showMaskCount(count);
        // A count of 0 disables the clear command.
        AlarmFrm->Menu_MaskClear->setEnabled(count > 0);
    };
    h.workFolder = [this] { return shell.WorkFolder; };
    h.soundPort = [] { return makeSoundPort(); };
}

// AlarmFrm must be set before this call; the hooks do nothing while the settings dialog is not
// made.
void TMainFrm::connectAlarmWindowToConfig()
{
    AlarmFrm->hooks.markFilterTree = [this] {
        if (ConfigFrm)
            ConfigFrm->MarkFilterTree(shell.AlarmFiltrList);
    };
    AlarmFrm->hooks.fillMaskPage = [this] {
        if (ConfigFrm)
            ConfigFrm->FillMaskPage(true);
    };
}

} // namespace duve
