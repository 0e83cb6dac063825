// The control subsystem's part of the main window: the block, unblock and control answers and the
// parameter windows they tell.

#include "app/main_frm.h"

#include "app/statusbar.h"
#include "control/controlreplies.h"
#include "control/ui/param_frm.h"
#include "model/ui/tree.h"
#include "transport/ui/session.h"
#include "views/ui/wait.h"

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
    controlReplies->windows.showStatus = [this](const QString &text) {
        if (StatusPnl)
            StatusPnl->showMsgName(text);
    };
    controlReplies->windows.hideWaiting = [this] {
        if (WaitingFrm)
            WaitingFrm->hide();
    };
    // The releases sent by the answer handler go the way the windows' requests go.
    controlReplies->link.connected = [this] { return clientSocket.active() && hasClientThread(); };
    controlReplies->link.reconnect = [this] { return Session->ReconnectToServer() && hasClientThread(); };
    controlReplies->link.showQueueLength = [this](int length) {
        if (StatusPnl)
            StatusPnl->showQueueLength(length);
    };
    SessionReplies &r = Session->replies;
    r.ReceiveBlockEqMsg = [this](Reply &reply, const Control *pending) {
        controlReplies->ReceiveBlockEqMsg(reply, pending);
    };
    r.ReceiveUnBlockEqMsg = [this](Reply &reply, const Control *pending) {
        controlReplies->ReceiveUnBlockEqMsg(reply, pending);
    };
    r.ReceiveControlEqMsg = [this](Reply &reply) { controlReplies->ReceiveControlEqMsg(reply); };
    // The diagram editor's builderWindow is set with the live diagrams (main_frm_live.cpp).
}

} // namespace duve
