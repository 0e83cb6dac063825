#include "app/wiring.h"

#include <algorithm>
#include <array>

namespace duve {

namespace {

// Keep this the only list of hooks allowed to stay unset; take an entry out when its owner sets it.
constexpr std::array kWaiting = std::to_array<WaitingHook>({
    // Empty on purpose.
    {"IdentifyHooks.setupOdbcDataSource", "unset: the login window sets up the user's data source itself", true},
    {"StartupHooks.loadGroupType", "unset: the start-up reads a group type's file through the model", true},
    {"NetworkHooks.typeNodeAdded", "unset: the tree window fills its type page when it is first shown", true},
    {"ServerLinkHooks.forgetPropLoadThread", "unset: stopLoadTimer stops and forgets the type loader", true},
    {"DiagTools.manualTime", "unset: the toolbar asks through its own time interval dialog", true},

    // Network map: the satellite links' lines between stations.
    {"ArhivLinkRole.eraseMapLines", "network map link lines"},
});

} // namespace

std::span<const WaitingHook> waitingHooks()
{
    return kWaiting;
}

QStringList unexpectedlyUnset(const QStringList &unset)
{
    QStringList out;
    for (const QString &name : unset) {
        const bool waiting = std::any_of(kWaiting.begin(), kWaiting.end(),
                                         [&](const WaitingHook &w) { return name == QLatin1String(w.hook); });
        if (!waiting)
            out << name;
    }
    return out;
}

QStringList waitingButSet(const QStringList &unset)
{
    QStringList out;
    for (const WaitingHook &w : kWaiting) {
        if (w.seam)
            continue;
        const QString name = QLatin1String(w.hook);
        if (!unset.contains(name))
            out << name;
    }
    return out;
}

} // namespace duve
