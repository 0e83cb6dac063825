// What the network model and the registration need of the main window: muted alarms and chart
// settings from the profile's settings, the session's date, the release of blocked devices and the
// stations' and types' settings written on close.

#include "app/main_frm.h"

#include "control/controlreplies.h"
#include "control/ui/param_frm.h"
#include "main/settings.h"
#include "model/objnames.h"
#include "model/params.h"
#include "model/ui/tree.h"
#include "model/ui/treemenu.h"
#include "platform/settings.h"
#include "platform/winmsg.h"
#include "transport/ui/session.h"

#include <ctime>

namespace duve {

void TMainFrm::connectModel()
{
    // The type loader calls these on its own thread; the profile key is fixed once the login is done.
    model.hooks.alarmMuted = [this](int32_t type, int32_t event) {
        return alarmSoundMuted(shell.settings.MainWin.RegistryRoot, type, event);
    };
    model.hooks.loadParamViewSettings = [this](TParameter &p, int32_t colour, const ObjectType &type) {
        const ParamViewSettings v = loadParamViewSettings(shell.settings.MainWin.RegistryRoot, type.SubType, p.key,
                                                          QChar::fromLatin1(p.valueType), uint32_t(colour));
        p.chartMin = v.lower;
        p.chartMax = v.upper;
        p.chartColour = int32_t(v.color);
    };

    // A name from the server reaches the windows that show the object, as an operator's rename does.
    model.hooks.objectRenamed = [this](const EquipObject &renamed) {
        if (!TreeFrm || !treeMenu)
            return;
        const NetworkTreeModel &tree = TreeFrm->treeModel();
        const int node = tree.nodeOf(&renamed);
        const EquipObjectPtr object = node >= 0 ? tree.objectOf(node) : nullptr;
        const TreeCmdHost &cmd = treeMenu->commands().host;
        if (object && cmd.objectRenamed)
            cmd.objectRenamed(*object);
    };

    RegistrationHooks &rh = Session->registration.hooks;
    // The session number is the server's time of the registration.
    rh.setCurrentDate = [this](int64_t serverTime) {
        const std::time_t t = std::time_t(serverTime);
        std::tm tm{};
        if (!gmtime_r(&t, &tm))
            return;
        const QDate date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        if (!date.isValid())
            return;
        shell.CurrentTm = tm;
        shell.CurrentDate = date;
    };
    rh.freeBlockedDevices = [this] { freeBlockedDevices(); };
}

void TMainFrm::freeBlockedDevices()
{
    // Block requests of the old session get no answer any more.
    if (controlReplies)
        controlReplies->clearBlockRequests();
    const auto post = [](QObject *target, int msg, qintptr wParam, qintptr lParam) {
        if (!PostMessage(QPointer<QObject>(target), msg, wParam, lParam))
            SetLastError(0);
    };
    for (const ObjectTypePtr &type : model.ObjectTypeList) {
        if (type->TypeNum < 1 || type->TypeNum >= TYPE_NETWORK || !type->Objects)
            continue;
        for (const EquipObjectPtr &o : *type->Objects) {
            if (o->Block.SessionID == 0)
                continue;
            o->Block.SessionID = 0;
            const qintptr where = qintptr((uint32_t(o->Station & 0xFFFF) << 16) | uint32_t(o->Number & 0xFFFF));
            if (const EquipObjectPtr station = o->sttnPT.lock(); station && station->clientFrm)
                post(station->clientFrm, WM_ALARM_STATUS, o->TypeEQ, where);
            const auto shows = [&o](const QPointer<TParamtr_Frm> &w) {
                if (!w)
                    return false;
                const EquipObjectPtr shown = w->shownObject();
                return shown && shown->Station == o->Station && shown->TypeEQ == o->TypeEQ &&
                       shown->Number == o->Number;
            };
            if (shows(Paramtr_Frm))
                post(Paramtr_Frm, WM_BLOCK_RECEIVE, 5, 0);
            if (TreeFrm)
                for (const QPointer<TParamtr_Frm> &w : TreeFrm->ParamtrFrmList)
                    if (shows(w))
                        post(w, WM_BLOCK_RECEIVE, 5, 0);
        }
    }
}

void TMainFrm::saveModelSettings(SettingsSaveContext &ctx)
{
    ctx.saveStations = [this](RegistryIniFile &reg) {
        const ObjectTypePtr stations = model.FindType(0);
        if (!stations || !stations->Objects)
            return;
        const int count = int(stations->Objects->size());
        for (const EquipObjectPtr &station : *stations->Objects)
            SaveStationCoord(nameStore(), station.get(), &reg, count, shell.settings.MainWin.LayoutSection);
    };
    ctx.saveTypeParams = [this](RegistryIniFile &reg) {
        for (const ObjectTypePtr &type : model.ObjectTypeList) {
            if (!type->TmiPrm || type->TmiPrm->empty())
                continue;
            for (const ParameterRef &ref : *type->TmiPrm) {
                const ParameterPtr p = ref.lock();
                if (!p)
                    continue;
                saveParamViewSettings(reg, type->SubType, p->key, QChar::fromLatin1(p->valueType), p->chartMin,
                                      p->chartMax, uint32_t(p->chartColour));
            }
        }
    };
}

} // namespace duve
