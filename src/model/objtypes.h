#pragma once
// The network model: object types, their descriptions and the station and equipment objects.
//
// Ownership is explicit: NetworkModel owns the types, a type owns its lists and objects. Whatever
// refers across (object links, frame items, chart lists, value cells) holds a weak reference or a
// key, so it notices when the target is gone instead of pointing at freed memory.

#include "model/params.h"
#include "model/prmvalue.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace duve {

constexpr int32_t TYPE_NETWORK = 60000;

struct ObjectType;
struct EquipObject;
using ObjectTypePtr = std::shared_ptr<ObjectType>;
using EquipObjectPtr = std::shared_ptr<EquipObject>;

// One place of a type in the type tree.
struct ParentType
{
    int32_t spare = 0;
    int32_t parentType = -1; // -1: shown at the top
    int node = -1;           // TypeTree node id, -1 until the node exists
};

struct TypeAlarm
{
    int32_t sound = 1; // 0 when the operator muted it
    int32_t typeNum = 0;
    int32_t event = 0;
    int32_t severity = 0; // 1 warning .. 4 critical, 0 not bound
    int32_t noteFlag = 0;
    ParameterRef param;
    QString note;
    QString spare;
    QString name;
};

struct ReturnCode
{
    int32_t code = 0;
    QString text;
};

struct ParamTable
{
    int32_t controlId = 0;
    int32_t imageIndex = 35;
    int32_t baseNumber = 0;
    QString name;
    uint32_t spare = 0;
    ParameterList columns;
};
using ParamTablePtr = std::shared_ptr<ParamTable>;

struct KadrItem
{
    ParameterRef param;
    int32_t offset = 0;
};

struct KadrTMI
{
    int32_t number = 0;
    int32_t length = 0; // 0 for the BASE frame and the frames of group types
    std::vector<KadrItem> items;
    std::weak_ptr<ParamTable> table; // empty when the frame carries BASE parameters
    bool carriesTable = false;
};

using ParentList = std::vector<ParentType>;
using AlarmList = std::vector<TypeAlarm>;
using KadrList = std::vector<KadrTMI>;
// The objects of a type in list order, with indexes by key that every change keeps up to date, so
// that a look-up costs the same for ten stations or a thousand. The list can only be changed
// through its own members (its iterators are read-only). An object's Station, Number and Network
// are fixed once it is in a list.
class EquipmntList
{
public:
    using value_type = EquipObjectPtr;
    using const_iterator = std::vector<EquipObjectPtr>::const_iterator;
    using iterator = const_iterator;
    // The objects with one key, in list order.
    using Bucket = std::vector<EquipObjectPtr>;

    EquipmntList() = default;
    EquipmntList(std::initializer_list<EquipObjectPtr> objects);

    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const EquipObjectPtr &operator[](std::size_t i) const { return m_items[i]; }
    const EquipObjectPtr &front() const { return m_items.front(); }
    const EquipObjectPtr &back() const { return m_items.back(); }

    void push_back(EquipObjectPtr object);
    const_iterator erase(const_iterator at);
    // Takes every copy of the object out; false when it was not in the list.
    bool remove(const EquipObjectPtr &object);
    void clear();

    // The first object with that station and number, or null.
    EquipObjectPtr find(int32_t station, int32_t number) const;
    // Objects by Station and Number, by Number alone, by Station alone.
    const Bucket &withKey(int32_t station, int32_t number) const;
    const Bucket &withNumber(int32_t number) const;
    const Bucket &withStation(int32_t station) const;

private:
    static uint64_t pairKey(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
    void index(const EquipObjectPtr &object);
    void unindex(const EquipObjectPtr &object);

    std::vector<EquipObjectPtr> m_items;
    std::unordered_map<uint64_t, Bucket> m_byKey;
    std::unordered_map<int32_t, Bucket> m_byNumber;
    std::unordered_map<int32_t, Bucket> m_byStation;
};
using PrmTableList = std::vector<ParamTablePtr>;
using TmiPrmList = std::vector<ParameterRef>;
using RCodeList = std::vector<ReturnCode>;
using IntegerList = std::vector<int32_t>;
using SubItemList = std::vector<std::weak_ptr<EquipObject>>;

struct ObjectType
{
    int32_t TypeNum = 0;
    int32_t TypeFlags = 0; // bit 0: satellite-link equipment
    int32_t TypeLevel = 0;
    int32_t ImageIndex = 42;
    std::array<int32_t, 4> spareInts{};
    QString ConnectExe;
    QString Connect;
    QString Name;
    QString spareText; // "T%03d" for a type created from a configuration answer
    QString SubType;
    QString LeftAxises;

    // Each list is absent until something is put in it; a type with Params is described.
    std::optional<ParentList> Parents;
    std::optional<AlarmList> Alarms;
    std::optional<KadrList> Kadrs;
    std::optional<EquipmntList> Objects;
    std::optional<ParameterList> Params;
    std::optional<PrmTableList> PrmTables;
    std::optional<TmiPrmList> TmiPrm;
    std::optional<RCodeList> RCodes;
    std::optional<IntegerList> SummaryDiag;

    bool hasObjects() const { return Objects && !Objects->empty(); }
    EquipObjectPtr findObject(int32_t station, int32_t number) const;
    TypeAlarm *findAlarm(int32_t event);
    const ReturnCode *findReturnCode(int32_t code) const;
    KadrTMI *findKadr(int32_t number);
};

struct Blocking
{
    int32_t SessionID = 0; // 0 free, 100 held by a client this one did not ask for
    int32_t spare = 0;
    QString text;
};

struct EquipObject
{
    int32_t state = 0;
    int32_t Number = 0;
    int32_t TypeEQ = 0;
    int32_t Network = 0;
    int32_t Station = 0;
    int32_t ParentNumber = 0;
    int32_t ParentTypeEQ = 0;
    int32_t Access = 0;
    int32_t OrderIndex = 0;
    int32_t Position = 0;
    int32_t Mode = 0;
    int32_t DiffCount = 0;
    int32_t CalcLevel = 0;
    int32_t AlarmLevel = 0;
    int32_t SubAlarmLevel = 0;
    double Longitude = 0;
    double Latitude = 0;
    std::array<int32_t, 9> TmiTime{};
    QDate TmiDate; // UTC date of the newest frame; invalid before the first
    QString Name;
    QString Phone;

    std::weak_ptr<EquipObject> netPT;
    std::weak_ptr<EquipObject> sttnPT;
    std::weak_ptr<EquipObject> grpPT;
    std::weak_ptr<EquipObject> parentPT;
    std::optional<SubItemList> SubItems;
    std::weak_ptr<ObjectType> myType;

    // Windows bound to the object belong to their owners; QPointer notices when one is closed.
    std::array<QPointer<QObject>, 6> MapMarkers;
    Blocking Block;
    QPointer<QObject> clientFrm;
    std::optional<PrmValueList> PrmValues;
    std::optional<PrmValueList> TblValues;
    QPointer<QObject> TmiDiagFrm;
};

// The hierarchy of types that the lookups walk. The tree window shows it; the model keeps its
// structure so that lookups work without a window.
struct TypeTreeNode
{
    int parent = -1;
    int level = 0;
    QString text;
    std::optional<int32_t> typeNum; // the node's data, by type number
    int32_t imageIndex = 0;
};

class TypeTree
{
public:
    // Adds a node under parent (-1: at the top) and returns its id.
    int add(int parent, const QString &text, std::optional<int32_t> typeNum);
    const TypeTreeNode *node(int id) const;
    TypeTreeNode *node(int id);
    int size() const { return int(m_nodes.size()); }
    void clear() { m_nodes.clear(); }

private:
    std::vector<TypeTreeNode> m_nodes;
};

// A chart menu item of a charted parameter; the main window builds its menu from these.
struct ChartMenuItem
{
    QString caption;            // title, then " (unit)" when the parameter has a unit
    int32_t tag = 0;            // the parameter's archive column
    int32_t imageIndex = -1;    // index into NetworkModel::chartImages
    bool leftAxisClick = false; // only left-axis items toggle a chart on click
    ParameterRef param;
};

// What the model needs of the rest of the program while it reads descriptions. Each has a default
// that works without the program (tests, fuzzing).
struct ModelHooks
{
    // Registry section "Alarm_Sound", value "%03d_%03d": non-zero mutes the alarm.
    std::function<bool(int32_t type, int32_t event)> alarmMuted;
    // The parameter's chart minimum, maximum and colour from the type's registry section; the
    // default sets -50, 50 and the given colour.
    std::function<void(TParameter &param, int32_t colour, const ObjectType &type)> loadParamViewSettings;
    // An object's name changed: the network tree redraws its node text.
    std::function<void(const EquipObject &object)> objectRenamed;
    // Log sink: category bit, text.
    std::function<void(int, const QString &)> log;
};

// The colour after the given one in the chart series cycle; any other value gives 0x80.
int32_t NextSeriesColor(int32_t colour);

class NetworkModel
{
public:
    std::list<ObjectTypePtr> ObjectTypeList;
    TypeTree typeTree;
    // Folder holding the "T%03d.equipment" files.
    QString equipmentDir;
    ModelHooks hooks;

    // Chart data the reader produces for the main window: the colour squares of "ImgList_DiagTools"
    // and the chart menu items.
    std::vector<int32_t> chartImages;
    std::vector<ChartMenuItem> chartMenuItems;

    // TPropertyLoadThread::FindType: the type with that number, or null.
    ObjectTypePtr FindType(int32_t number) const;
    // Appends a type (its Parents list is created when missing) and returns it.
    ObjectTypePtr addType(ObjectType type);
    // Appends an object to its type unless one with the same station and number exists; returns
    // the object in the list either way.
    EquipObjectPtr addObject(ObjectType &type, EquipObject object);

    // Object links through the type tree. Each returns the object inside its type, or null.
    EquipObjectPtr FindNetworkObject(int32_t network, ObjectType &type);
    EquipObjectPtr FindStationObject(int32_t network, int32_t station, ObjectType &type);
    EquipObjectPtr FindParentObject(int32_t network, int32_t station, int32_t parentType, int32_t parentNumber,
                                    ObjectType &type);
    EquipObjectPtr FindGroupObject(int32_t network, int32_t station, ObjectType &type);
    // The matching group object's OrderIndex, used as a running counter; null when none matches.
    int32_t *FindGroupIndexCounter(int32_t network, int32_t station, ObjectType &type);
    void CreateGroupObjects(ObjectType &type);

    // Chart data helpers shared by the readers.
    int32_t addChartImage(int32_t colour);
    // Creates the parameter's menu item when it has none, then gives it caption, tag and image.
    void updateChartMenuItem(const ParameterPtr &param);

    void log(int category, const QString &text) const;

    // Walks the type's places in order and, from each place's parent node upward, the ancestors
    // whose node names a type in the list. The type's own node is never visited.
    enum class Walk { Next, EndPlace, EndAll };
    void walkAncestors(const ObjectType &type, const std::function<Walk(ObjectType &ancestor, int level)> &visit);
};

} // namespace duve
