#pragma once
// The answers that build the network model during the start-up: the station list (25) and each
// station's project configuration (26). They create, keep and remove stations, equipment objects
// and unknown types; what a station or object has in windows and menus is made and removed
// through the hooks, which the main window fills.

#include "main/dispatch.h"
#include "model/objtypes.h"

#include <QByteArray>
#include <functional>
#include <vector>

namespace duve {

class LoadingSteps;
class Startup;

struct NetworkHooks
{
    // A new station's map controls made before its saved place is read: pin, label frame and icon.
    std::function<void(EquipObject &station)> createStationMarks;
    // A new station, after LoadStationCoord: its name label on the map and its two menu entries. first: the
    // network had no station yet (its main-menu entry is checked and it becomes the current station).
    std::function<void(EquipObject &station, bool first)> stationCreated;
    // A station listed again: hidden pictures shown, its diagram window emptied.
    std::function<void(EquipObject &station)> stationRefreshed;
    // A station the server no longer lists: its diagram window, tree node, map controls, menu
    // entries, and the archive windows' station choice.
    std::function<void(EquipObject &station)> stationRemoving;
    // An equipment object about to go: its chart window, parameter windows and tree node.
    std::function<void(EquipObject &object)> objectRemoving;
    // TMainFrm::LoadStationCoord: name and map position from the saved coordinates.
    std::function<void(EquipObject &station, int32_t stationCount)> LoadStationCoord;
    // TMainFrm::ReadObjectRegName: the stored name into the object; true with the stored sort
    // index in orderIndex when one is stored.
    std::function<bool(EquipObject &object, int32_t &orderIndex)> ReadObjectRegName;
    // A type-tree node was added for a type (the tree window mirrors it).
    std::function<void(const ObjectType &type, int node)> typeNodeAdded;
    // The list named exactly one station: the main window docks its windows and hides the
    // controls that only a network of stations needs.
    std::function<void()> singleStation;
    // Stops the client thread and ends the message loop (after the zero-station notice).
    std::function<void()> closeApplication;
};

class NetworkReplies
{
public:
    NetworkReplies(ReplyDispatcher &dispatcher, NetworkModel &model, Startup &startup);

    // Fills the dispatcher's routes of codes 25 and 26.
    void install();

    // TMainFrm::ReceiveStationTable and TMainFrm::ReceiveProjectConfig.
    void ReceiveStationTable(Reply &reply);
    void ReceiveProjectConfig(Reply &reply);

    NetworkHooks hooks;
    // Stations in the last list whose count was at least 1.
    int32_t StationCount = 0;

private:
    // A station list being applied over several ticks.
    struct StationListPass
    {
        ObjectTypePtr stationType;
        int32_t count = 0;
        std::vector<int32_t> numbers;
        std::size_t next = 0;
        bool swept = false;
        std::vector<EquipObjectPtr> unconfirmed;
        std::size_t nextRemoval = 0;
    };
    // A station's configuration being added over several ticks.
    struct ConfigPass
    {
        QByteArray data;
        int32_t station = 0;
        int32_t types = 0;
        bool listed = false;
        int64_t at = 16;
        int32_t typeIndex = 0;
        bool inType = false;
        int32_t typeNum = 0;
        int32_t entries = 0;
        int32_t entry = 0;
        ObjectTypePtr type;
        bool cut = false;
        bool finished = false;
        int32_t localCounter = 0;
    };
    bool stationListSlice(StationListPass &pass, int &budget);
    void addListedStation(const ObjectTypePtr &stationType, int32_t number);
    bool configSlice(ConfigPass &pass, int &budget);
    void removeStation(ObjectType &stationType, const EquipObjectPtr &station);
    void removeObject(ObjectType &type, const EquipObjectPtr &object);
    void placeType(ObjectType &type, int32_t parentType, bool onlyNewParent);
    void addEntry(ObjectType &type, int32_t station, int32_t number, int32_t parentType, int32_t parentNumber,
                  bool &counterFetched, int32_t *&counter, int32_t &localCounter);
    void log(int category, const QString &text);
    LoadingSteps *steps() const;

    ReplyDispatcher &m_dispatcher;
    NetworkModel &m_model;
    Startup &m_startup;
};

} // namespace duve
