/*
 * Reads and writes object names, display order and station map coordinates in the stored profile,
 * and makes and renames the network tree's object nodes. Keys follow fixed formats, with numbers
 * padded to at least three digits. Functions that take only a NameStore open their own
 * RegistryIniFile on the store's profile key. The overloads that take an open ini let a caller
 * handle many objects with one. applyObjectName decides whether a rename stays local, goes to the
 * server, or is written back to the profile.
 */
#include "model/objnames.h"

#include "platform/cp1251.h"
#include "platform/settings.h"
#include "transport/messages.h"

#include <QVariant>

namespace duve {

QString stationSection(int32_t station)
{
    // Station 7 gives "STATION_007"; 1234 gives "STATION_1234".
    return QString::asprintf("STATION_%03d", station);
}

QString objectIndexKey(const ObjectType &type, int32_t number)
{
    // Type number 12 and object 5 give the subtype followed by "_012_005"; the name key adds
    // "_Name".
    return type.SubType + QString::asprintf("_%03d_%03d", type.TypeNum, number);
}

QString objectNameKey(const ObjectType &type, int32_t number)
{
    return objectIndexKey(type, number) + QStringLiteral("_Name");
}

QString stationCoordKey(int32_t station, const char *what)
{
    // Station 7 and "Lon" give "Station_007_Lon".
    return QString::asprintf("Station_%03d_", station) + QString::fromLatin1(what);
}

bool ReadObjectRegName(const NameStore &store, EquipObject *object, const ObjectType &type)
{
    if (!object)
        return false;
    // Opens the profile once for each call; for many objects the overload taking an ini avoids
    // that.
    const RegistryIniFile ini(store.profileKey);
    return ReadObjectRegName(ini, object, type);
}

bool ReadObjectRegName(const RegistryIniFile &ini, EquipObject *object, const ObjectType &type)
{
    if (!object)
        return false;
    // The station's section is looked up once for both values.
    const RegistryIniFile::SectionKeys section = ini.sectionKeys(stationSection(object->Station));
    const QString indexKey = objectIndexKey(type, object->Number);
    const QString nameKey = indexKey + QStringLiteral("_Name");
    // The name changes only when the key exists; otherwise the current name stays.
    if (ini.valueExists(section, nameKey))
        object->Name = ini.readString(section, nameKey, object->Name);
    const int32_t index = ini.readInteger(section, indexKey, -1);
    // A missing index reads as the -1 default, and so does a stored -1. Both give the default
    // order (Number - 1) * 10, for example 30 for object 4, and report false.
    if (index == -1) {
        object->OrderIndex = (object->Number - 1) * 10;
        return false;
    }
    object->OrderIndex = index;
    return true;
}

QString nodeText(const NameStore &store, const EquipObject &object)
{
    QString text = object.Name;
    const ObjectTypePtr type = object.myType.lock();
    // The number is added only for types below TYPE_NETWORK and when showNumbers is set: object 3
    // shows as "Name #3".
    if (type && type->TypeNum < TYPE_NETWORK && store.showNumbers)
        text += QStringLiteral(" #") + QString::number(object.Number);
    return text;
}

int AddNode(const NameStore &store, NetworkTreeModel *tree, const EquipObjectPtr &object, int parent)
{
    // An object that already has a node gets no second one.
    if (!tree || !object || tree->nodeOf(object.get()) >= 0)
        return -1;
    const RegistryIniFile ini(store.profileKey);
    return AddNode(store, ini, tree, object, parent);
}

int AddNode(const NameStore &store, const RegistryIniFile &ini, NetworkTreeModel *tree, const EquipObjectPtr &object,
            int parent)
{
    if (!tree || !object || tree->nodeOf(object.get()) >= 0)
        return -1;
    const bool equipment = object->TypeEQ >= 1 && object->TypeEQ < TYPE_NETWORK;
    // Equipment with Access 0 gets no node at all.
    if (equipment && object->Access == 0)
        return -1;
    // A station taken out of an operator's view stays out, with its equipment, for the whole run.
    const int32_t station = object->TypeEQ == 0 ? object->Number : object->Station;
    if ((object->TypeEQ == 0 || equipment) && tree->hiddenStations.count(station))
        return -1;

    const ObjectTypePtr type = object->myType.lock();
    QString stored;
    // Station names come from the coordinate section, others from their station's section. An
    // empty or missing stored name keeps the current one.
    if (object->TypeEQ == 0)
        stored = ini.readString(kStationsCoord, stationCoordKey(object->Number, "Name"), QString());
    else if (type)
        stored = ini.readString(stationSection(object->Station), objectNameKey(*type, object->Number), QString());
    if (!stored.isEmpty())
        object->Name = stored;
    const QString text = nodeText(store, *object);
    const int32_t image = type ? type->ImageIndex : -1;

    const int id = tree->addObjectNode(parent, text, image, object);
    // Only under parents at level 1 or deeper: the new child gets the child count as its Position
    // (the third child gets 3), and the siblings are re-sorted. Top-level nodes and their direct
    // children keep insertion order.
    if (parent >= 0 && tree->level(parent) >= 1) {
        object->Position = int32_t(tree->childrenOf(parent).size());
        if (tree->childrenOf(parent).size() > 1)
            tree->sortChildren(parent);
    }
    // Logs each added node unless the program is closing.
    if (!(store.closing && store.closing()) && store.logList)
        store.logList(QStringLiteral("AddNode: '") + text + QStringLiteral("'"));
    return id;
}

namespace {

// A stored coordinate; the default position when it is no number.
std::optional<double> readCoord(const RegistryIniFile &ini, const QString &section, const QString &key,
                                const QString &def)
{
    return parseLocaleDecimal(ini.readString(section, key, def));
}

} // namespace

void LoadStationCoord(const NameStore &store, EquipObject *station, int stationCount, const StationCoordLink &link)
{
    if (!station)
        return;
    QString coordSection = kStationsCoord;
    auto ini = std::make_unique<RegistryIniFile>(store.profileKey);
    station->Name =
        ini->readString(kStationsCoord, stationCoordKey(station->Number, "Name"), msgText(MsgId::sUnknown));
    // With a single station, its own section is used if it exists. settingsSection is set to that
    // name even when the section does not exist.
    if (stationCount == 1) {
        const QString own = QString::asprintf("Station_%03d_Alone", station->Number);
        if (ini->sectionExists(own)) {
            if (link.loadOwnLayout)
                link.loadOwnLayout(station->Number);
            coordSection = own;
        }
        if (link.settingsSection)
            *link.settingsSection = own;
        // The station's own layout may have been loaded meanwhile: its place is read afresh.
        ini.reset();
        ini = std::make_unique<RegistryIniFile>(store.profileKey);
    }
    const std::optional<double> lon =
        readCoord(*ini, coordSection, stationCoordKey(station->Number, "Lon"), QStringLiteral("37.61556"));
    const std::optional<double> lat =
        readCoord(*ini, coordSection, stationCoordKey(station->Number, "Lat"), QStringLiteral("55.75222"));
    // Both coordinates must parse; otherwise both take the defaults, so a valid one is never
    // paired with a default.
    if (lon && lat) {
        station->Longitude = *lon;
        station->Latitude = *lat;
    } else {
        station->Longitude = kDefaultLongitude;
        station->Latitude = kDefaultLatitude;
    }
    if (link.placeOnMap)
        link.placeOnMap(*station);
}

void SaveStationCoord(const NameStore &store, EquipObject *station, RegistryIniFile *view, int stationCount,
                      const QString &settingsSection)
{
    if (!station)
        return;
    QObject *marker = station->MapMarkers[4].data();
    // Without a marker in that slot nothing is written, not even the name.
    if (!marker)
        return;
    std::unique_ptr<RegistryIniFile> own;
    // A view passed in is written but not synced, so syncing is the caller's task; only an own
    // view is synced here.
    if (!view) {
        own = std::make_unique<RegistryIniFile>(store.profileKey);
        view = own.get();
    }
    view->writeString(kStationsCoord, stationCoordKey(station->Number, "Name"), station->Name);
    // The name always goes to the coordinate section. Position and place go to the given settings
    // section when there is a single station.
    const QString section = stationCount == 1 ? settingsSection : kStationsCoord;
    const QPoint pos = marker->property("pos").toPoint();
    const QLocale locale;
    view->writeInteger(section, stationCoordKey(station->Number, "X"), pos.x());
    view->writeInteger(section, stationCoordKey(station->Number, "Y"), pos.y());
    // Written in the current locale with five decimals.
    view->writeString(section, stationCoordKey(station->Number, "Lon"), locale.toString(station->Longitude, 'f', 5));
    view->writeString(section, stationCoordKey(station->Number, "Lat"), locale.toString(station->Latitude, 'f', 5));
    if (own)
        own->sync();
}

QString cutObjectName(const QString &name)
{
    // The length counts cp1251 bytes, and the cut keeps the first kObjectNameBytes of them.
    const QByteArray bytes = toCp1251(name);
    if (bytes.size() <= kObjectNameBytes)
        return name;
    return fromCp1251(bytes.left(kObjectNameBytes));
}

void storeObjectName(const NameStore &store, const EquipObject &object)
{
    const ObjectTypePtr type = object.myType.lock();
    // Stations and objects without a type are not stored here.
    if (object.TypeEQ == 0 || !type)
        return;
    RegistryIniFile ini(store.profileKey);
    ini.writeString(stationSection(object.Station), objectNameKey(*type, object.Number), object.Name);
    ini.sync();
}

RenameResult applyObjectName(const NameStore &store, NetworkTreeModel *tree, EquipObject &object, const QString &text,
                             bool fromOperator)
{
    RenameResult result;
    // While closing, nothing changes and a default result is returned.
    if (store.closing && store.closing())
        return result;
    object.Name = text;
    if (fromOperator) {
        const EquipObjectPtr station = object.sttnPT.lock();
        if ((object.TypeEQ == 0 && object.Access == 0) || (station && station->Access == 0)) {
            // Kept locally, as typed: without the right the server and the other windows are not told.
            if (const int node = tree ? tree->nodeOf(&object) : -1; node >= 0)
                tree->setText(node, text);
            return result;
        }
    }
    const ObjectTypePtr type = object.myType.lock();
    const QString typeName = type ? type->Name : QString();
    // An empty name falls back to the type's name.
    if (object.Name.isEmpty())
        object.Name = typeName;
    // A display suffix (" #<number>") typed back with the name goes, with the character before it.
    const qsizetype p = object.Name.indexOf(QLatin1Char('#') + QString::number(object.Number));
    // Object 3 named "Pump #3": "#3" is found at 5, and truncating to 4 leaves "Pump". A match at
    // position 0 is left alone.
    if (p > 0)
        object.Name.truncate(p - 1);
    // Leading blanks go only for objects whose parent has a type; a name that ends up empty takes
    // the type's name.
    if (const EquipObjectPtr parent = object.parentPT.lock(); parent && parent->myType.lock()) {
        qsizetype blanks = 0;
        while (blanks < object.Name.size() && object.Name.at(blanks) == QLatin1Char(' '))
            ++blanks;
        object.Name.remove(0, blanks);
        if (object.Name.isEmpty())
            object.Name = typeName;
    }
    result.applied = true;
    // The node shows the cleaned name with its number suffix.
    result.displayText = nodeText(store, object);
    if (tree) {
        const int node = tree->nodeOf(&object);
        if (node >= 0)
            tree->setText(node, result.displayText);
    }
    if (fromOperator) {
        // The server keeps no more than this; the node shows what was typed until the next rename.
        object.Name = cutObjectName(object.Name);
        result.sendToServer = true;
        return result;
    }
    // A rename that does not come from the operator is written to the profile instead of going to
    // the server.
    storeObjectName(store, object);
    return result;
}

} // namespace duve
