#pragma once
// The operator's rights per station: the record the server sends and the request that asks for it.

#include "transport/queue.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace duve {

class Log;

constexpr int32_t USER_GRANT_TABLE = 13;
constexpr int kUserNameField = 16; // user names with their terminating zero

// The right of one user at one station: 12 bytes on the wire.
struct UserGrant
{
    static constexpr int kSize = 12;
    int32_t station = 0;
    int32_t read = 0;  // non-zero: the user may watch the station
    int32_t write = 0; // non-zero: the user may control its equipment
};
using GrantList = std::vector<UserGrant>;

// The access level a station gets from a rights table: 10 for the write right plus 1 for the read
// right; 0 without a row. The first row of the station decides.
int32_t accessLevel(const GrantList &grants, int32_t station);
// The same for every station of the table at once (first row of each station).
std::unordered_map<int32_t, int32_t> accessLevels(const GrantList &grants);
inline bool canRead(int32_t access)
{
    return access == 1 || access == 11;
}

// TMainFrm::RequestUserGrantTable: queues USER_GRANT_TABLE for the user (reconnecting first when
// the session or socket is down; nothing is sent when that fails). Returns the queued request.
struct GrantRequestLink
{
    QueueLink queue;
    std::function<void(const QString &)> showMsgName; // MsgNamePnl
};
std::optional<Control> RequestUserGrantTable(TransportState &state, Log &log, const GrantRequestLink &link,
                                             const QString &user);

// "Администратор", "Оператор" or "неопределен (<role>)".
QString roleText(int32_t role);

} // namespace duve
