#pragma once
// The simulator's answers about names, coordinates, users and rights, from the project folder:
// "network.txt" gives the stations and objects, "names.txt" their names, coordinates and the
// users' rights (see the file's head). Objects without a listed name get a made-up one.

#include "sim/simulator.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace duve::sim {

struct UserRights;

struct NameData
{
    std::map<std::tuple<int32_t, int32_t, int32_t>, QString> names; // station, type, number
    std::map<int32_t, std::pair<int32_t, int32_t>> coords;          // station: lon, lat (1e-5 degrees)
    std::map<QString, std::vector<std::array<int32_t, 3>>> grants;  // user: station, read, write
    std::vector<int32_t> stations;
    QString fallbackGrant = QStringLiteral("*"); // rights of users not listed
};

bool loadNameData(const QString &projectDir, NameData &data, QString *error = nullptr);

// The stations' places as the server keeps them: a PUT_COORD it takes is given in later GET_COORD
// answers. Tests refuse PUT_COORD by setting putResult.
struct StationPlaces
{
    mutable std::mutex lock; // everything below
    std::map<int32_t, std::pair<int32_t, int32_t>> coords;
    int32_t putResult = 0;
    std::shared_ptr<UserRights> rights; // the users' rights per station the server keeps
    void setPutResult(int32_t result);
    std::optional<std::pair<int32_t, int32_t>> place(int32_t station) const;
};

// Answers codes 9 to 14 (sim_users), 37, 71 and 72 from the project's data.
std::shared_ptr<StationPlaces> installNameHandlers(Simulator &sim);
std::shared_ptr<StationPlaces> installNameHandlers(Simulator &sim, NameData data);

} // namespace duve::sim
