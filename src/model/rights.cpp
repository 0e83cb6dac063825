/*
 * Turns the server's per-station rights rows into access levels, queues the USER_GRANT_TABLE
 * request that asks for one user's rows, and names a session role for captions.
 */
#include "model/rights.h"

#include "transport/log.h"
#include "transport/messages.h"

namespace duve {

int32_t accessLevel(const GrantList &grants, int32_t station)
{
    // Example: a row with read 1 and write 1 gives 11, and write alone gives 10; once a row of the
    // station is found, later rows of that station are never looked at.
    for (const UserGrant &g : grants) {
        if (g.station == station)
            return (g.write != 0 ? 10 : 0) + (g.read != 0 ? 1 : 0);
    }
    return 0;
}

std::unordered_map<int32_t, int32_t> accessLevels(const GrantList &grants)
{
    std::unordered_map<int32_t, int32_t> levels;
    // try_emplace keeps the first row of a repeated station, so each level matches what
    // accessLevel returns for that station.
    for (const UserGrant &g : grants)
        levels.try_emplace(g.station, (g.write != 0 ? 10 : 0) + (g.read != 0 ? 1 : 0));
    return levels;
}

std::optional<Control> RequestUserGrantTable(TransportState &state, Log &log, const GrantRequestLink &link,
                                             const QString &user)
{
    try {
        Control request = newRequest(state, USER_GRANT_TABLE);
        request.setText(Control::kParams, kUserNameField, user);
        // A false result means the request could not be queued, so the caller gets no request and
        // nothing is logged.
        if (!QueueRequest(state, request, link.queue, true))
            return std::nullopt;
        request.setSessionId(state.SessionID);
        const QString text = msgText(MsgId::sPrmCntrl) +
                             QStringLiteral("USER_GRANT_TABLE[%1] ID[%2] ").arg(USER_GRANT_TABLE).arg(request.id()) +
                             msgText(MsgId::sUsers) + QStringLiteral("[%1]").arg(user);
        if (link.showMsgName)
            link.showMsgName(text);
        if (!state.flClosing)
            log.line(LOG_COMMAND, text);
        return request;
    } catch (const std::exception &) {
        if (!state.flClosing)
            log.line(LOG_ERROR, QStringLiteral("Error creating USER_GRANT_TABLE, user ") + user);
    }
    return std::nullopt;
}

QString roleText(int32_t role)
{
    if (role == 1)
        return QStringLiteral("Администратор");
    if (role == 0)
        return QStringLiteral("Оператор");
    return QStringLiteral("неопределен (") + QString::number(role) + QLatin1Char(')');
}

} // namespace duve
