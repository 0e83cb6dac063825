#pragma once
// The server's user administration: users are added, re-passworded and removed, and their rights
// per station set, by an administrator's session; the rights table (13) and the user list (14)
// answer what the server holds now. An operator's session may ask only for its own rights.

#include "sim/simulator.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace duve::sim {

constexpr int32_t kPermissionDenied = -104;
constexpr int32_t kExistingUser = -112;
constexpr int32_t kUnknownUser = -113;

// The rights per station the server keeps: user (lower case): rows of station, read, write.
struct UserRights
{
    mutable std::mutex lock; // everything below
    std::map<QString, std::vector<std::array<int32_t, 3>>> grants;
    QString fallback = QStringLiteral("*"); // rows of users without rows of their own

    std::vector<std::array<int32_t, 3>> of(const QString &user) const;
};

// Installs the handlers of 9 to 14 on the simulator's user book and the given rights.
std::shared_ptr<UserRights> installUserHandlers(Simulator &sim,
                                                std::map<QString, std::vector<std::array<int32_t, 3>>> grants);

} // namespace duve::sim
