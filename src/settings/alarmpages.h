#pragma once
// The settings dialog's alarm pages without their windows: the filter tree's marks and the filter
// they give, the mask tree's keys, rows and marks with the stored masks, and the sound tree of the
// alarms that sound or keep silent with the apply of the sound settings.

#include "main/settings.h"
#include "model/objtypes.h"
#include "settings/stationtree.h"

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace duve {

class RegistryIniFile;
class SoundPort;

// What the alarm pages do to the alarm window and the alarm lists; TMainFrm sets every one.
struct AlarmPagesHost
{
    // The current-alarm filter the alarm window lists by.
    std::vector<ALARM_FILTR> *AlarmFiltrList = nullptr;
    // The alarm window shows the filter: its filter button and column captions (on: the hint).
    std::function<void(bool on, const QString &hint)> showFilterState;
    // TMainFrm::FilterAlarmList: masks and filter again on every current alarm.
    std::function<void()> FilterAlarmList;
    // The alarm window exists; its mask count and "Снять маски" follow the mask list.
    std::function<bool()> alarmWindowExists;
    std::function<void(int count)> showMaskState;
    // The working folder (the alarm sound's copy goes there).
    std::function<QString()> workFolder;
    // A port for the sound test's single play.
    std::function<std::unique_ptr<SoundPort>()> soundPort;
};

// ---- filter page ----

// FiltrCheckBtnClick on a node below the root: its mark flips and the marks around it follow.
void filterCheckNode(StationTreeModel &tree, int id);
// FiltrCheckTreeDblClick: only an equipment node flips (as above). Returns whether it reacted.
bool filterDblClickNode(StationTreeModel &tree, int id);
// FiltrUncheckBtnClick: every node below the root unmarked.
void filterUncheckAll(StationTreeModel &tree);

// The filter page's apply: FilterSelection from the tree and the filter button's hint.
struct FilterPageResult
{
    std::vector<ALARM_FILTR> selection;
    QString hint;
};
FilterPageResult buildFilterSelection(const StationTreeModel &tree);

// ---- mask page ----

constexpr int IMG_SUPPRESSED = 67; // a masked event, a silent alarm
constexpr int IMG_NORMAL = 68;

// The key of a mask tree node: a station gives {S, 0, S}, an equipment object {its station, its
// type, its number}; type is the type whose events the node lists. Nothing for other nodes.
struct MaskKey
{
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    ObjectTypePtr alarms;
};
std::optional<MaskKey> maskKeyOf(const StationTreeModel &tree, const NetworkModel &model, int id);

// The node's path: texts joined by " \ " (a station or type node ends in it).
QString maskStatusText(const StationTreeModel &tree, int id);

struct MaskRow
{
    int32_t event = 0;
    QString text; // "[%03d] %s"
    int image = IMG_NORMAL;
};
// The rows of a node's events, masked ones at 67.
std::vector<MaskRow> maskRowsOf(const MaskKey &key, const std::vector<ALARM_FILTR> &masks);
// The mask apply: rows at 67 add their entry once, rows at 68 remove it. Returns whether the list
// changed.
bool applyMaskRows(std::vector<ALARM_FILTR> &masks, const MaskKey &key, const std::vector<MaskRow> &rows);
// MaskListDblClick's tree marks: any masked row marks the node and its ancestors; none unmarks it
// and each ancestor left without a marked child.
void markMaskPath(StationTreeModel &tree, int id, bool anyMasked);
// FillMaskPage's tree marks from the mask list.
void markMaskTree(StationTreeModel &tree, const std::vector<ALARM_FILTR> &masks);
// The masks' images of rows of the node key (FillMaskPage on the selected node).
void remarkMaskRows(std::vector<MaskRow> &rows, const MaskKey &key, const std::vector<ALARM_FILTR> &masks);

// TConfigFrm::SaveAlarmMasks: section "AlarmMasks" erased and written "001" = "%d_%d_%d_%d" ...
// Failures end it silently: the masks stay in memory for the next save.
void SaveAlarmMasks(const QString &registryRoot, const std::vector<ALARM_FILTR> &masks);

// ---- sound page ----

constexpr int IMG_SOUND_ROOT = 69;
constexpr int IMG_SOUND_TYPE = 14;

// SoundMsgTreeView: "Сообщения", the types with alarms, their alarms; a level-2 node's picture is
// its mark (67 silent, 68 sounding).
class SoundTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr int ImageRole = Qt::UserRole + 1;
    explicit SoundTreeModel(QObject *parent = nullptr);

    std::function<QVariant(int image)> imageOf;

    // TConfigFrm::FillSoundTree: the types of the list with alarms, sorted by text.
    void fill(const std::vector<ObjectTypePtr> &types);
    int root() const { return 0; }
    int nodeCount() const { return int(m_nodes.size()); }
    int level(int id) const;
    int image(int id) const;
    void setImage(int id, int image);
    QString text(int id) const;
    const std::vector<int> &children(int id) const;
    // A level-2 node's alarm; null for others or when its type is gone.
    TypeAlarm *alarm(int id) const;
    QModelIndex indexOf(int id) const;
    int idOf(const QModelIndex &index) const;
    std::vector<int> alarmNodes() const;

    // The page's count of marks that differ from their alarm's flag (the tree's Tag).
    int SoundMarkCount = 0;
    // A level-2 node's mark set through the bookkeeping of SoundMarkCount.
    void markAlarm(int id, int image);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Node
    {
        int parent = -1;
        int row = 0;
        int level = 0;
        int image = 0;
        QString text;
        std::vector<int> children;
        std::weak_ptr<ObjectType> type;
        int alarmIndex = -1;
    };
    void sortChildren(int id);
    std::vector<Node> m_nodes;
};

// The sound page's working copy.
struct SoundPageCopy
{
    int32_t PageFlag = 0; // 0 "Динамик", 1 "WAV файл"
    QString PageText;     // the WAV file
};

enum SoundChangeBits { SOUND_KIND_FILE = 1, SOUND_MARKS = 2 };

// The apply's outcome for the operator: a failed copy of the chosen file.
struct SoundApplyResult
{
    bool copyFailed = false;
    QString source;
    QString target;
};

// ApplySoundPage: the kind and file into the settings (the file copied into the working folder as
// "alarmsnd" + its extension, "SoundFile" written after the copy), the marks into the alarms'
// flags and "Alarm_Sound". reg may be null: then memory only.
SoundApplyResult applySoundPage(int32_t changeFlags, const SoundPageCopy &copy, SoundTreeModel &tree, TIniData &ini,
                                const QString &workFolder, RegistryIniFile *reg);

// The copy of a chosen sound file: nothing for the file itself, else through a temporary file, so
// a failure leaves the old copy in place.
bool copySoundFile(const QString &source, const QString &target);

} // namespace duve
