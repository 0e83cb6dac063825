// The parameter windows' links: what they need of the main window, the shared window and the
// bound ones, and the routes that tell them of answers, telemetry and alarms.

#include "app/main_frm.h"
#include "app/statusbar.h"
#include "control/controlreplies.h"
#include "control/ui/param_frm.h"
#include "model/typecontrols.h"
#include "model/ui/tree.h"
#include "platform/clock.h"
#include "transport/ui/session.h"
#include "views/ui/wait.h"

#include <algorithm>

namespace duve {

void TMainFrm::createParamWindows()
{
    paramHost = std::make_shared<ParamFrmHost>();
    ParamFrmHost &h = *paramHost;
    ParamSendLink &send = h.send;
    send.transport = &m_transport;
    send.log = m_log.get();
    send.clientThreadExists = [this] { return hasClientThread(); };
    send.socketActive = [this] { return clientSocket.active(); };
    send.reconnect = [this] { return Session->ReconnectToServer(); };
    send.showQueueLength = [this](int length) { StatusPnl->showQueueLength(length); };
    send.showMsgName = [this](const QString &text) { StatusPnl->showMsgName(text); };
    send.showWaiting = [this](const Control &request, const QString &label) {
        if (WaitingFrm)
            WaitingFrm->showFor(request, label);
    };
    h.settings = &shell.settings;
    h.networkImages = MyData ? &MyData->ImgLst_NetworkTree : nullptr;
    h.editImages = MyData ? &MyData->ImgLst_EditTolls : nullptr;
    h.startDate = [start = Clock::current()->now().date()] { return start; };
    h.stationAlarmAbsent = [this](const EquipObject &station) { return equipCheck->StationAlarmAbsent(&station); };
    h.noAnswerAlarmAbsent = [this](const EquipObject &object) { return equipCheck->NoAnswerAlarmAbsent(&object); };
    h.control = controlReplies.get();
    h.controlShared = &controlReplies->shared;
    h.typeControls = [this](const ObjectType &type) { return loadTypeControls(model.equipmentDir, type.TypeNum); };
    // The current alarm nearest the front of the list decides. The first walk of a run lists the
    // alarms it passes in the message list, once.
    h.alarmSeverity = [this, listed = false](const EquipObject &object, const TParameter &param) mutable {
        const bool list = !listed && !AlarmData.empty();
        if (list)
            listed = true;
        for (const ALARM_DATA &a : AlarmData) {
            const TypeAlarm *event = a.eventPT();
            if (list && event)
                m_log->listOnly(QString::number(event->event) + QStringLiteral(" - ") + event->name);
            if (a.equipPT.lock().get() != &object)
                continue;
            if (event && event->param.lock().get() == &param)
                return int(a.Alarm.seta);
        }
        return 0;
    };
    h.bindWindow = [this](TParamtr_Frm *w) {
        if (TreeFrm) {
            auto &list = TreeFrm->ParamtrFrmList;
            if (std::find(list.begin(), list.end(), w) == list.end())
                list.emplace_back(w);
        }
        if (Paramtr_Frm == w)
            Paramtr_Frm = nullptr;
    };
    h.unbindWindow = [this](TParamtr_Frm *w) {
        if (TreeFrm)
            std::erase_if(TreeFrm->ParamtrFrmList, [w](const QPointer<TParamtr_Frm> &p) { return p == w || !p; });
    };
    h.releaseWindow = [this](TParamtr_Frm *w) {
        if (TreeFrm)
            std::erase_if(TreeFrm->ParamtrFrmList, [w](const QPointer<TParamtr_Frm> &p) { return p == w || !p; });
        if (Paramtr_Frm == w)
            Paramtr_Frm = nullptr;
    };

    // The answer of a state request and telemetry tell the windows that show the device.
    const auto showing = [this](int type, int station, int number) {
        return paramWindowsShowing(station, type, number);
    };
    Session->dispatcher.paramWindowsShowing = showing;
    tmiReceiver->hooks.paramWindowsShowing = showing;
}

TParamtr_Frm *TMainFrm::newParamWindow()
{
    return new TParamtr_Frm(paramHost);
}

TParamtr_Frm *TMainFrm::ShowParamWindow(const EquipObjectPtr &object, ParamCaller caller)
{
    ParamWindowSet set;
    set.shared = &Paramtr_Frm;
    set.bound = TreeFrm ? &TreeFrm->ParamtrFrmList : nullptr;
    set.mainWindow = this;
    set.create = [this] { return newParamWindow(); };
    return ObtainParamWindow(set, object, caller);
}

// At the end the windows outlive nothing they would report to.
void TMainFrm::detachParamWindows()
{
    if (!paramHost)
        return;
    paramHost->bindWindow = [](TParamtr_Frm *) {};
    paramHost->unbindWindow = [](TParamtr_Frm *) {};
    paramHost->releaseWindow = [](TParamtr_Frm *) {};
}

} // namespace duve
