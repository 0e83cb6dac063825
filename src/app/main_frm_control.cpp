// The control subsystem's part of the main window: the block, unblock and control answers and the
// parameter windows they tell.

#include "app/main_frm.h"

#include "control/controlreplies.h"
#include "control/ui/param_frm.h"
#include "model/ui/tree.h"
#include "transport/ui/session.h"

namespace duve {

QList<QPointer<QObject>> TMainFrm::paramWindowsShowing(int station, int type, int number) const
{
    QList<QPointer<QObject>> out;
    const auto shows = [&](const QPointer<TParamtr_Frm> &w) {
        if (!w)
            return false;
        const EquipObjectPtr shown = w->shownObject();
        return shown && shown->Station == station && shown->TypeEQ == type && shown->Number == number;
    };
    if (shows(Paramtr_Frm))
        out << QPointer<QObject>(Paramtr_Frm.data());
    if (TreeFrm)
        for (const QPointer<TParamtr_Frm> &w : TreeFrm->ParamtrFrmList)
            if (w != Paramtr_Frm && shows(w))
                out << QPointer<QObject>(w.data());
    return out;
}

void TMainFrm::createControl()
{
    controlReplies = std::make_unique<ControlReplies>(model, m_transport, *m_log, QPointer<QObject>(this));
    controlReplies->windows.paramWindows = [this](int station, int type, int number) {
        return paramWindowsShowing(station, type, number);
    };
    SessionReplies &r = Session->replies;
    r.ReceiveBlockEqMsg = [this](const Reply &reply, const Control *pending) {
        controlReplies->ReceiveBlockEqMsg(reply, pending);
    };
    r.ReceiveUnBlockEqMsg = [this](const Reply &reply, const Control *pending) {
        controlReplies->ReceiveUnBlockEqMsg(reply, pending);
    };
    r.ReceiveControlEqMsg = [this](const Reply &reply) { controlReplies->ReceiveControlEqMsg(reply); };
    // The diagram editor's builderWindow comes with the mimic subsystem.
}

} // namespace duve
