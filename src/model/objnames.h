#pragma once
// Names operators give to stations and equipment, sort indexes and station coordinates, kept under
// the connection profile's key, and the network-tree node of an object under its stored name.

#include "model/nettree.h"
#include "model/objtypes.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

namespace duve {

class RegistryIniFile;

constexpr double kDefaultLongitude = 37.61556;
constexpr double kDefaultLatitude = 55.75222;
// Longest object name the server takes (PUT_NAME), in cp1251 bytes.
constexpr int kObjectNameBytes = 39;

// Where names live and how node texts are made.
struct NameStore
{
    QString profileKey;       // ProfileKeyPath: "SOFTWARE\KESTREL\<profile>"
    bool showNumbers = false; // node texts end in " #<number>"
    std::function<bool()> closing;
    // The alarm window's log list (log line with date and time).
    std::function<void(const QString &)> logList;
};

QString stationSection(int32_t station);                        // "STATION_%03d"
QString objectNameKey(const ObjectType &type, int32_t number);  // "%s_%03d_%03d_Name"
QString objectIndexKey(const ObjectType &type, int32_t number); // "%s_%03d_%03d"
QString stationCoordKey(int32_t station, const char *what);     // "Station_%03d_<what>"
inline const QString kStationsCoord = QStringLiteral("Stations_coord");

// TMainFrm::ReadObjectRegName: the stored name and sort index; true when an index was stored.
bool ReadObjectRegName(const NameStore &store, EquipObject *object, const ObjectType &type);
// The same from a settings file already open (the start-up reads thousands of objects from it).
bool ReadObjectRegName(const RegistryIniFile &ini, EquipObject *object, const ObjectType &type);

// TMainFrm::AddNode: the object's node under parent (-1: at the top) under its stored name.
// Returns the node, or -1 when none was made.
int AddNode(const NameStore &store, NetworkTreeModel *tree, const EquipObjectPtr &object, int parent);
// The same with the settings file already open (the tree's build adds every object).
int AddNode(const NameStore &store, const RegistryIniFile &ini, NetworkTreeModel *tree, const EquipObjectPtr &object,
            int parent);

// The node text of an object: its name, and " #<number>" for types below 60000 when numbers are shown.
QString nodeText(const NameStore &store, const EquipObject &object);

struct StationCoordLink
{
    // SettingsSection: the section holding the workstation's own settings ("MainWin" normally).
    QString *settingsSection = nullptr;
    // TMainFrm::LoadIniData with a station's number: its own layout is loaded.
    std::function<void(int32_t station)> loadOwnLayout;
    // The map window places the station's marker (absent while there is no map window).
    std::function<void(EquipObject &station)> placeOnMap;
};

// TMainFrm::LoadStationCoord.
void LoadStationCoord(const NameStore &store, EquipObject *station, int stationCount, const StationCoordLink &link);

// TMainFrm::SaveStationCoord: only for a station with a map marker; view may be null.
void SaveStationCoord(const NameStore &store, EquipObject *station, RegistryIniFile *view, int stationCount,
                      const QString &settingsSection);

// The first kObjectNameBytes bytes of the name in cp1251.
QString cutObjectName(const QString &name);

// The rename of an object and its node, shared by the tree window's edit and the server's name
// answer. fromOperator: the operator typed it; a station the operator may not watch keeps the name
// locally only, and the name is cut to what the server takes. A name from the server is stored at
// once; after an operator's rename the caller sends PUT_NAME and then calls storeObjectName.
struct RenameResult
{
    bool applied = false; // false: nothing beyond the object's name changed
    bool sendToServer = false;
    QString displayText;
};
RenameResult applyObjectName(const NameStore &store, NetworkTreeModel *tree, EquipObject &object, const QString &text,
                             bool fromOperator);
// An equipment object's name into "STATION_%03d" (stations keep theirs with the coordinates).
void storeObjectName(const NameStore &store, const EquipObject &object);

} // namespace duve
