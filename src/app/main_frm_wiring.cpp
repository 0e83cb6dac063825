// The wiring check: the hooks of the core objects the main window composes, gathered by name.

#include "alarms/tickets.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/tickets_page.h"
#include "app/hookcheck.h"
#include "app/main_frm.h"
#include "archive/ui/arhiv.h"
#include "control/controlreplies.h"
#include "control/ui/param_frm.h"
#include "main/filereplies.h"
#include "main/getname.h"
#include "main/netreplies.h"
#include "main/users.h"
#include "model/ui/tree.h"
#include "model/ui/treemenu.h"
#include "settings/ui/config.h"
#include "settings/ui/config_links.h"
#include "settings/ui/config_scripts.h"
#include "telemetry/ui/diag_tools.h"
#include "transport/ui/identify_frm.h"
#include "transport/ui/servr_frm.h"
#include "transport/ui/session.h"
#include "views/ui/myTileMap.h"

namespace duve {

// Gathers, in check order, the name of every unset hook and of every missing owner object; an
// empty list means everything checked is wired. A missing owner adds one entry such as
// "TMainFrm.AlarmFrm" and none for its hooks, while a missing equipCheck, startup, linkReplies,
// smallReplies, fileReplies, networkReplies, userReplies or nameReplies adds nothing.
QStringList TMainFrm::unsetHooks()
{
    QStringList out;
    // Plain hook structs are walked field by field, so a hook added to one is checked at once.
    const auto walk = [&out](const auto &hooks, const char *name) {
        // Each walked field's entry is prefixed with the given struct name and a dot.
        hookcheck::collectUnset(hooks, QLatin1String(name) + QLatin1Char('.'), out);
    };
    // Hooks that are members of classes are named one by one.
    const auto one = [&out](const auto &hook, const char *name) {
        // Works for anything testable as a boolean, such as a std::function or a pointer; the name
        // is added exactly as given.
        if (!hook)
            out << QLatin1String(name);
    };

    // The main window's own five hooks are checked first and need no owner.
    one(InvalidUserName, "TMainFrm.InvalidUserName");
    one(WmMessageReceive, "TMainFrm.WmMessageReceive");
    one(ReceiveSocketError, "TMainFrm.ReceiveSocketError");
    one(WmPropertyLoadEnd, "TMainFrm.WmPropertyLoadEnd");
    one(ReadTimerTimer, "TMainFrm.ReadTimerTimer");

    // Without a session none of its hooks, replies or dispatcher entries are checked.
    if (!Session) {
        out << QStringLiteral("TMainFrm.Session");
    } else {
        one(Session->connectedTest, "TSession.connectedTest");
        one(Session->terminateApplication, "TSession.terminateApplication");
        // The server link and the registration carry whole hook structs, walked in full, besides
        // the three registration members named below.
        walk(Session->link.hooks, "ServerLinkHooks");
        const UserRegistration &reg = Session->registration;
        walk(reg.hooks, "RegistrationHooks");
        one(reg.reconnect, "UserRegistration.reconnect");
        one(reg.connected, "UserRegistration.connected");
        one(reg.clientThreadRunning, "UserRegistration.clientThreadRunning");
        const SessionReplies &r = Session->replies;
        one(r.ReceiveRegUserMsg, "SessionReplies.ReceiveRegUserMsg");
        one(r.GetAlarmTable, "SessionReplies.GetAlarmTable");
        one(r.ReceiveBlockEqMsg, "SessionReplies.ReceiveBlockEqMsg");
        one(r.ReceiveUnBlockEqMsg, "SessionReplies.ReceiveUnBlockEqMsg");
        one(r.ReceiveControlEqMsg, "SessionReplies.ReceiveControlEqMsg");
        one(r.AddAlarm, "SessionReplies.AddAlarm");
        one(r.DelAlarm, "SessionReplies.DelAlarm");
        one(r.objectTypeCount, "SessionReplies.objectTypeCount");
        one(r.reconnect, "SessionReplies.reconnect");
        one(r.resetServerIndicator, "SessionReplies.resetServerIndicator");
        one(r.addCheckRow, "SessionReplies.addCheckRow");
        one(r.showMsgName, "SessionReplies.showMsgName");
        // The dispatcher's named members are checked one by one, and its panels struct is walked
        // whole.
        const ReplyDispatcher &d = Session->dispatcher;
        one(d.ReceiveAlarmTable, "ReplyDispatcher.ReceiveAlarmTable");
        one(d.ReceiveTmiData, "ReplyDispatcher.ReceiveTmiData");
        one(d.paramWindowsShowing, "ReplyDispatcher.paramWindowsShowing");
        one(d.laterWorkQueued, "ReplyDispatcher.laterWorkQueued");
        walk(d.panels, "DispatchPanels");
        // The identify and server-disconnect windows are optional: when absent they add no entry.
        if (Session->IdentifyFrm)
            walk(Session->IdentifyFrm->hooks, "IdentifyHooks");
        if (Session->ServerDisconnect)
            walk(Session->ServerDisconnect->hooks, "ServerDisconnectHooks");
    }
    if (controlReplies) {
        walk(controlReplies->windows, "ControlWindows");
        walk(controlReplies->link, "ControlReplies.link");
    } else
        out << QStringLiteral("TMainFrm.controlReplies");
    // The chart host and chart tools are checked only when a receiver exists, so a missing
    // diagTools is reported only then.
    if (tmiReceiver) {
        walk(tmiReceiver->hooks, "TmiHooks");
        one(tmiReceiver->tree, "TmiReceiver.tree");
        one(tmiReceiver->GmtTime, "TmiReceiver.GmtTime");
        one(tmiReceiver->feed.TmiTimeout, "ChartFeed.TmiTimeout");
        walk(diagHost, "DiagHost");
        if (diagTools) {
            walk(diagTools->host(), "DiagToolsHost");
            one(diagTools->CurntDiagTBClick, "DiagTools.CurntDiagTBClick");
            one(diagTools->PrintTBClick, "DiagTools.PrintTBClick");
            one(diagTools->DiagCnfgTlBtnClick, "DiagTools.DiagCnfgTlBtnClick");
            one(diagTools->SeriesALLClick, "DiagTools.SeriesALLClick");
            one(diagTools->SelectPrmClick, "DiagTools.SelectPrmClick");
            one(diagTools->AddPrmClick, "DiagTools.AddPrmClick");
            one(diagTools->RemovePrmClick, "DiagTools.RemovePrmClick");
            one(diagTools->manualTime, "DiagTools.manualTime");
        } else {
            out << QStringLiteral("TMainFrm.diagTools");
        }
    } else {
        out << QStringLiteral("TMainFrm.tmiReceiver");
    }
    if (equipCheck)
        walk(equipCheck->hooks, "EquipCheckHooks");
    // The alarm monitor's hook struct is walked and four of its members are named on their own.
    if (alarms) {
        walk(alarms->hooks, "AlarmHooks");
        one(alarms->tree, "AlarmMonitor.tree");
        one(alarms->ChannelListPT, "AlarmMonitor.ChannelListPT");
        one(alarms->packets, "AlarmMonitor.packets");
        one(alarms->AlarmCounters, "AlarmMonitor.AlarmCounters");
    } else {
        out << QStringLiteral("TMainFrm.alarms");
    }
    if (AlarmFrm) {
        walk(AlarmFrm->hooks, "AlarmFrmHooks");
        one(AlarmFrm->WmTTicketCreate, "TAlarmFrm.WmTTicketCreate");
        one(AlarmFrm->WmTTicketClear, "TAlarmFrm.WmTTicketClear");
        one(AlarmFrm->WmTTicketUpdate, "TAlarmFrm.WmTTicketUpdate");
        one(AlarmFrm->ticketRefreshAllowed, "TAlarmFrm.ticketRefreshAllowed");
        one(AlarmFrm->showSettingsPage, "TAlarmFrm.showSettingsPage");
        one(AlarmFrm->needListPrint, "TAlarmFrm.needListPrint");
    } else {
        out << QStringLiteral("TMainFrm.AlarmFrm");
    }
    if (Tickets) {
        walk(Tickets->hooks, "TicketHooks");
        one(Tickets->ChannelListPT, "TroubleTickets.ChannelListPT");
        one(Tickets->view, "TroubleTickets.view");
    } else {
        out << QStringLiteral("TMainFrm.Tickets");
    }
    if (TicketPage)
        one(TicketPage->showParameters, "TTicketPage.showParameters");
    else
        out << QStringLiteral("TMainFrm.TicketPage");
    if (startup)
        walk(startup->hooks, "StartupHooks");
    if (ConfigFrm) {
        walk(ConfigFrm->host, "ConfigHost");
        one(ConfigFrm->chooseLogFile, "TConfigFrm.chooseLogFile");
        one(ConfigFrm->chooseColor, "TConfigFrm.chooseColor");
        one(ConfigFrm->chooseFont, "TConfigFrm.chooseFont");
        // The scripts page must be a ScriptsPage; a missing page and a page of another type give
        // the same entry.
        if (auto *scripts = dynamic_cast<ScriptsPage *>(ConfigFrm->adminPage(PAGE_SCRIPTS)))
            walk(scripts->host, "ScriptsHost");
        else
            out << QStringLiteral("TConfigFrm.ScriptsPage");
    } else {
        out << QStringLiteral("TMainFrm.ConfigFrm");
    }
    if (linkReplies)
        walk(linkReplies->hooks, "LinkHooks");
    if (smallReplies)
        walk(smallReplies->hooks, "SmallReplyHooks");
    if (operatorMessages)
        walk(operatorMessages->hooks, "OperatorMessageHooks");
    else
        out << QStringLiteral("TMainFrm.operatorMessages");
    if (fileReplies)
        walk(fileReplies->requesters, "FileRequesters");
    if (networkReplies)
        walk(networkReplies->hooks, "NetworkHooks");
    if (userReplies) {
        walk(userReplies->marks, "StationMarks");
        one(userReplies->fillUserListMenu, "UserReplies.fillUserListMenu");
        one(userReplies->tree, "UserReplies.tree");
        one(userReplies->rightsApplied, "UserReplies.rightsApplied");
        // The page hook is required only when the settings dialog exists.
        if (ConfigFrm)
            one(userReplies->page, "UserReplies.page");
    }
    if (nameReplies) {
        walk(nameReplies->store, "NameReplies.store");
        one(nameReplies->tree, "NameReplies.tree");
        one(nameReplies->nameThread, "NameReplies.nameThread");
        one(nameReplies->placeStation, "NameReplies.placeStation");
    }
    // These three are walked with no presence test.
    walk(model.hooks, "ModelHooks");
    walk(nameStore(), "NameStore");
    walk(stationCoordLink(), "StationCoordLink");
    if (KartaFrm)
        walk(KartaFrm->host, "MapHost");
    else
        out << QStringLiteral("TMainFrm.KartaFrm");
    // A missing MyData gives one entry and skips its three hooks.
    if (MyData) {
        one(MyData->logLine, "TMyData.logLine");
        one(MyData->isLoaded, "TMyData.isLoaded");
        one(MyData->makeProgress, "TMyData.makeProgress");
    } else {
        out << QStringLiteral("TMainFrm.MyData");
    }
    if (paramHost) {
        walk(*paramHost, "ParamFrmHost");
        walk(paramHost->send, "ParamSendLink");
        // Either control or controlShared unset gives the single entry "ParamFrmHost.control".
        if (!paramHost->control || !paramHost->controlShared)
            out << QStringLiteral("ParamFrmHost.control");
    } else {
        out << QStringLiteral("TMainFrm.paramHost");
    }
    // Each of the six mimic members is reported under its own name when unset.
    if (mimic) {
        one(mimic->log, "MimicState.log");
        one(mimic->connected, "MimicState.connected");
        one(mimic->userName, "MimicState.userName");
        one(mimic->userList, "MimicState.userList");
        one(mimic->requestUserList, "MimicState.requestUserList");
        one(mimic->hideBuilderButton, "MimicState.hideBuilderButton");
    } else {
        out << QStringLiteral("TMainFrm.mimic");
    }
    if (TreeFrm)
        walk(TreeFrm->host, "TreeHost");
    else
        out << QStringLiteral("TMainFrm.TreeFrm");
    // A null linksPage() is reported as "TConfigFrm.linksPage".
    if (TLinksPage *p = linksPage())
        walk(p->host, "LinksPageHost");
    else
        out << QStringLiteral("TConfigFrm.linksPage");
    // The satellite-link window exists where the network has link equipment.
    if (TreeFrm && TreeFrm->ChannelFrm)
        walk(TreeFrm->ChannelFrm->linkRole, "ArhivLinkRole");
    else
        out << QStringLiteral("ArhivLinkRole.eraseMapLines");
    // Without treeMenu neither its command host nor its scripts hook is checked; one entry stands
    // for both.
    if (treeMenu) {
        walk(treeMenu->commands().host, "TreeCmdHost");
        one(treeMenu->scriptsMenuClick, "TreeMenu.scriptsMenuClick");
    } else
        out << QStringLiteral("TMainFrm.treeMenu");
    return out;
}

} // namespace duve
