// What a chart strip's menu reaches in the main window.

#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "control/ui/param_frm.h"
#include "main/my_data.h"
#include "telemetry/ui/diag_frm.h"

#include <QToolBar>
#include <QToolButton>

namespace duve {

void TMainFrm::wireDiagStrips()
{
    DiagStripHooks &h = diagHost.strip;
    // The chart toolbar's buttons, by name: the toolbar builds them.
    h.printButton = [this](bool enabled, int image) {
        if (auto *b = ToolBar_Diag->findChild<QToolButton *>(QStringLiteral("PrintTB"))) {
            b->setEnabled(enabled);
            if (image >= 0 && MyData)
                b->setIcon(QIcon(QPixmap::fromImage(MyData->ImgList_DiagTools.image(image))));
        }
    };
    h.moveButtons = [this](bool enabled) {
        for (const char *name : {"ToUpTlBtn", "ToDownTlBtn"})
            if (auto *b = ToolBar_Diag->findChild<QToolButton *>(QLatin1String(name)))
                b->setEnabled(enabled);
    };
    h.equipParams = [this](const EquipObjectPtr &o) { ShowParamWindow(o, ParamCaller::Chart); };
    h.deviceAlarms = [this](const EquipObject &o) {
        return deviceAlarmItems(alarms->AlarmData(), o.Station, o.TypeEQ, o.Number, alarms->hooks.makeTimeText);
    };
    h.alarmImage = [this](int image) {
        return MyData ? QIcon(QPixmap::fromImage(MyData->AlarmImg_Tree.image(image))) : QIcon();
    };
    h.filterAlarms = [this](const EquipObject &o) {
        if (!AlarmFrm)
            return;
        AlarmFrm->filterByDevice(o.Station, o.TypeEQ, o.Number);
        // The alarm window comes up to show the filtered list, as its tool button brings it.
        if (shell.settings.MainWin.MsgVisible == 0)
            ToolBtn_AlarmClick();
        else if (AlarmFrm->isWindow() && AlarmFrm->isMinimized())
            AlarmFrm->showNormal();
    };
}

} // namespace duve
