/*
 * Backs the alarm settings pages. The filter functions toggle marks in a station tree of stations,
 * object types and equipment, keeping parent marks in step with their children, and turn the
 * marked nodes into a selection with a hint text. The mask functions map a station or equipment
 * node to a MaskKey and show that key's alarms as rows whose image says whether a matching
 * ALARM_FILTR entry exists. They write row changes back into the mask list, re-mark the tree from
 * it and save the list to the registry file. SoundTreeModel lists types and their alarms with a
 * sound image per alarm, and applySoundPage stores the chosen file and the marks.
 */
#include "settings/alarmpages.h"

#include "platform/settings.h"
#include "transport/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace duve {

namespace {

const QString kMaskSection = QStringLiteral("AlarmMasks");
const QString kSoundSection = QStringLiteral("Alarm_Sound");

// Returns false for an unknown id as well as for a node with no marked child.
bool anyChildMarked(const StationTreeModel &tree, int id)
{
    const StationNode *n = tree.node(id);
    return n && std::any_of(n->children.begin(), n->children.end(), [&](int c) { return tree.marked(c); });
}

// Marks one level only, and id must name an existing node.
void markChildren(StationTreeModel &tree, int id, bool on)
{
    for (int c : tree.node(id)->children)
        tree.setMarked(c, on);
}

// An equipment node's mark changed: its type and station follow.
void equipmentFlipped(StationTreeModel &tree, int id, bool on)
{
    // Assumes an equipment node whose parent is a type and whose grandparent is a station. For
    // example, unmarking e1 while its sibling e2 stays marked changes nothing above. Unmarking the
    // last marked equipment of the last marked type clears both the type and the station.
    const int type = tree.node(id)->parent;
    const int station = tree.node(type)->parent;
    if (on) {
        tree.setMarked(type, true);
        tree.setMarked(station, true);
        return;
    }
    if (anyChildMarked(tree, type))
        return;
    tree.setMarked(type, false);
    if (!anyChildMarked(tree, station))
        tree.setMarked(station, false);
}

QString alarmRowText(const TypeAlarm &a)
{
    // The event number is padded to three digits, so event 7 named "Pump fail" gives "[007] Pump
    // fail".
    return QStringLiteral("[%1] %2").arg(a.event, 3, 10, QLatin1Char('0')).arg(a.name);
}

bool sameMask(const ALARM_FILTR &m, const MaskKey &key, int32_t event)
{
    // A mask matches only when all four fields are equal.
    return m.station == key.station && m.objectType == key.type && m.objectNumber == key.number && m.event == event;
}

QString resolvedPath(const QString &file, const QString &folder)
{
    // An empty name resolves to an empty string, and a relative name is taken against folder. A
    // file that does not exist falls back to its cleaned absolute path.
    if (file.isEmpty())
        return QString();
    QFileInfo info(file);
    if (info.isRelative() && !folder.isEmpty())
        info = QFileInfo(QDir(folder), file);
    // A file that exists compares by its canonical path (links, "..", case of the folders as stored).
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

// ---- filter page ----

void filterCheckNode(StationTreeModel &tree, int id)
{
    // Ids at or below the root, and nodes below level 1, are ignored.
    const int level = tree.level(id);
    if (id <= tree.root() || level < 1)
        return;
    const bool on = !tree.marked(id);
    tree.setMarked(id, on);
    switch (level) {
    // Marking a station marks every type under it and all of their equipment.
    case 1:
        // Unmarking a station keeps the marks below it: they count again once it is marked.
        if (on)
            for (int t : tree.node(id)->children) {
                tree.setMarked(t, true);
                markChildren(tree, t, true);
            }
        break;
    // A type's mark is copied onto all of its equipment. The station is marked with it, and is
    // cleared only once none of its types is marked.
    case 2: {
        markChildren(tree, id, on);
        const int station = tree.node(id)->parent;
        if (on)
            tree.setMarked(station, true);
        else if (!anyChildMarked(tree, station))
            tree.setMarked(station, false);
        break;
    }
    default:
        equipmentFlipped(tree, id, on);
        break;
    }
}

// Only equipment nodes (level 3) toggle on a double click. Any other level returns false and is
// left untouched.
bool filterDblClickNode(StationTreeModel &tree, int id)
{
    if (tree.level(id) != 3)
        return false;
    const bool on = !tree.marked(id);
    tree.setMarked(id, on);
    equipmentFlipped(tree, id, on);
    return true;
}

void filterUncheckAll(StationTreeModel &tree)
{
    // Node 0 keeps its mark; every other node is cleared.
    for (int id = 1; id < tree.nodeCount(); ++id)
        tree.setMarked(id, false);
}

FilterPageResult buildFilterSelection(const StationTreeModel &tree)
{
    FilterPageResult r;
    // The hint is the fixed message followed by each selected name on its own '\r'-separated line.
    r.hint = msgText(MsgId::sFltrClr);
    const QStringList names = appendTreeSelection(tree, r.selection, false);
    for (const QString &name : names)
        r.hint += QLatin1Char('\r') + name;
    return r;
}

// ---- mask page ----

std::optional<MaskKey> maskKeyOf(const StationTreeModel &tree, const NetworkModel &model, int id)
{
    // A station node gives type 0, with its own number as both station and number, and alarms from
    // its own TypeEQ. An equipment node takes the alarms of its parent type node, or looks them up
    // by TypeEQ if that node's type has expired. Type nodes, missing nodes and expired objects
    // give nullopt.
    const StationNode *n = tree.node(id);
    if (!n)
        return std::nullopt;
    const EquipObjectPtr o = n->object.lock();
    if (!o)
        return std::nullopt;
    MaskKey key;
    if (n->level == 1) {
        key.station = o->Number;
        key.type = 0;
        key.number = o->Number;
        key.alarms = model.FindType(o->TypeEQ);
    } else if (n->level == 3) {
        key.station = o->Station;
        key.type = o->TypeEQ;
        key.number = o->Number;
        key.alarms = tree.node(n->parent)->type.lock();
        if (!key.alarms)
            key.alarms = model.FindType(o->TypeEQ);
    } else {
        return std::nullopt;
    }
    return key;
}

QString maskStatusText(const StationTreeModel &tree, int id)
{
    QString text;
    for (const StationNode *n = tree.node(id); n && n->parent >= 0; n = tree.node(n->parent)) {
        if (n->level == 1 || n->level == 2)
            text = QStringLiteral(" \\ ") + text;
        text = n->text + text;
    }
    return text;
}

std::vector<MaskRow> maskRowsOf(const MaskKey &key, const std::vector<ALARM_FILTR> &masks)
{
    std::vector<MaskRow> rows;
    // Rows follow the type's alarm order. A key without alarms gives no rows.
    if (!key.alarms || !key.alarms->Alarms)
        return rows;
    for (const TypeAlarm &a : *key.alarms->Alarms)
        rows.push_back(MaskRow{a.event, alarmRowText(a), IMG_NORMAL});
    remarkMaskRows(rows, key, masks);
    return rows;
}

// A row shows as suppressed when any mask matches the key and the row's event.
void remarkMaskRows(std::vector<MaskRow> &rows, const MaskKey &key, const std::vector<ALARM_FILTR> &masks)
{
    for (MaskRow &r : rows) {
        const bool masked =
            std::any_of(masks.begin(), masks.end(), [&](const ALARM_FILTR &m) { return sameMask(m, key, r.event); });
        r.image = masked ? IMG_SUPPRESSED : IMG_NORMAL;
    }
}

// A suppressed row without a mask adds one, and a normal row with a mask removes the first match.
// Rows with any other image are skipped. The result tells the caller whether the list changed.
bool applyMaskRows(std::vector<ALARM_FILTR> &masks, const MaskKey &key, const std::vector<MaskRow> &rows)
{
    bool changed = false;
    for (const MaskRow &r : rows) {
        const auto it =
            std::find_if(masks.begin(), masks.end(), [&](const ALARM_FILTR &m) { return sameMask(m, key, r.event); });
        if (r.image == IMG_SUPPRESSED && it == masks.end()) {
            masks.push_back(ALARM_FILTR{key.station, key.type, key.number, r.event});
            changed = true;
        } else if (r.image == IMG_NORMAL && it != masks.end()) {
            masks.erase(it);
            changed = true;
        }
    }
    return changed;
}

// With a mask present, the node and every ancestor below the root are marked. Otherwise the node
// is cleared and each ancestor is recomputed from its children, so a station stays marked while
// another of its nodes still has masks.
void markMaskPath(StationTreeModel &tree, int id, bool anyMasked)
{
    if (anyMasked) {
        for (int n = id; n > tree.root(); n = tree.node(n)->parent)
            tree.setMarked(n, true);
        return;
    }
    tree.setMarked(id, false);
    for (int p = tree.node(id)->parent; p > tree.root(); p = tree.node(p)->parent)
        tree.setMarked(p, anyChildMarked(tree, p));
}

// Rebuilds every mark from the list. A station is marked by any mask carrying its number, which
// includes station-level masks with type 0, or by any marked type. A type is marked by a mask
// matching station and type, or by any marked equipment. Nodes whose object or type has expired
// are skipped and keep their old mark.
void markMaskTree(StationTreeModel &tree, const std::vector<ALARM_FILTR> &masks)
{
    for (int sn : tree.node(tree.root())->children) {
        const EquipObjectPtr station = tree.node(sn)->object.lock();
        if (!station)
            continue;
        const int32_t S = station->Number;
        bool stationOn = std::any_of(masks.begin(), masks.end(), [&](const ALARM_FILTR &m) { return m.station == S; });
        for (int tn : tree.node(sn)->children) {
            const ObjectTypePtr type = tree.node(tn)->type.lock();
            if (!type)
                continue;
            const int32_t T = type->TypeNum;
            bool typeOn = std::any_of(masks.begin(), masks.end(),
                                      [&](const ALARM_FILTR &m) { return m.station == S && m.objectType == T; });
            for (int en : tree.node(tn)->children) {
                const EquipObjectPtr o = tree.node(en)->object.lock();
                if (!o)
                    continue;
                const bool on = std::any_of(masks.begin(), masks.end(), [&](const ALARM_FILTR &m) {
                    return m.station == S && m.objectType == T && m.objectNumber == o->Number;
                });
                tree.setMarked(en, on);
                typeOn = typeOn || on;
            }
            tree.setMarked(tn, typeOn);
            stationOn = stationOn || typeOn;
        }
        tree.setMarked(sn, stationOn);
    }
}

void SaveAlarmMasks(const QString &registryRoot, const std::vector<ALARM_FILTR> &masks)
{
    // The section is emptied first so removed masks vanish. Entries are then numbered "001", "002"
    // and so on, and {5,2,14,7} is stored as "5_2_14_7". Any exception is swallowed and nothing is
    // reported.
    try {
        RegistryIniFile reg(registryRoot);
        for (const QString &name : reg.readSection(kMaskSection))
            reg.deleteKey(kMaskSection, name);
        int i = 0;
        for (const ALARM_FILTR &m : masks)
            reg.writeString(
                kMaskSection, QStringLiteral("%1").arg(++i, 3, 10, QLatin1Char('0')),
                QStringLiteral("%1_%2_%3_%4").arg(m.station).arg(m.objectType).arg(m.objectNumber).arg(m.event));
        reg.flush();
    } catch (...) {
    }
}

// ---- sound tree ----

SoundTreeModel::SoundTreeModel(QObject *parent) : QAbstractItemModel(parent)
{
    // Node 0 is the root and is always present, so id 0 is never invalid.
    Node root;
    root.text = QStringLiteral("Сообщения");
    root.image = IMG_SOUND_ROOT;
    m_nodes.push_back(std::move(root));
}

// Rebuilds the nodes under one model reset. Types without alarms are left out. An alarm's image is
// IMG_SUPPRESSED+1 when its sound is on and IMG_SUPPRESSED when it is off, and applySoundPage
// reads the sound back from that offset. A thrown exception is swallowed, but endResetModel still
// runs, so views are not left mid-reset.
void SoundTreeModel::fill(const std::vector<ObjectTypePtr> &types)
{
    beginResetModel();
    // Keeps only the root, so the ids of the new nodes start at 1.
    m_nodes.resize(1);
    m_nodes[0].children.clear();
    SoundMarkCount = 0;
    try {
        for (const ObjectTypePtr &t : types) {
            if (!t || !t->Alarms || t->Alarms->empty())
                continue;
            Node tn;
            tn.parent = 0;
            tn.level = 1;
            tn.image = IMG_SOUND_TYPE;
            // The type number is padded to three digits, so type 4 named "Pump" gives "Pump
            // [004]".
            tn.text = QStringLiteral("%1 [%2]").arg(t->Name).arg(t->TypeNum, 3, 10, QLatin1Char('0'));
            tn.type = t;
            const int tid = int(m_nodes.size());
            m_nodes.push_back(std::move(tn));
            m_nodes[0].children.push_back(tid);
            for (std::size_t i = 0; i < t->Alarms->size(); ++i) {
                const TypeAlarm &a = (*t->Alarms)[i];
                Node an;
                an.parent = tid;
                an.level = 2;
                an.image = IMG_SUPPRESSED + (a.sound != 0 ? 1 : 0);
                an.text = alarmRowText(a);
                an.type = t;
                an.alarmIndex = int(i);
                const int aid = int(m_nodes.size());
                m_nodes.push_back(std::move(an));
                m_nodes[std::size_t(tid)].children.push_back(aid);
            }
        }
        if (m_nodes.size() > 1)
            sortChildren(0);
    } catch (...) {
    }
    endResetModel();
}

// Sorts recursively by locale-aware text, and the stable sort keeps equal texts in fill order.
// Each node's row is rewritten because indexOf builds its indexes from that stored row.
void SoundTreeModel::sortChildren(int id)
{
    auto &kids = m_nodes[std::size_t(id)].children;
    std::stable_sort(kids.begin(), kids.end(), [this](int a, int b) {
        return QString::localeAwareCompare(m_nodes[std::size_t(a)].text, m_nodes[std::size_t(b)].text) < 0;
    });
    for (std::size_t r = 0; r < kids.size(); ++r) {
        m_nodes[std::size_t(kids[r])].row = int(r);
        sortChildren(kids[r]);
    }
}

int SoundTreeModel::level(int id) const
{
    return id >= 0 && id < nodeCount() ? m_nodes[std::size_t(id)].level : -1;
}

int SoundTreeModel::image(int id) const
{
    return id >= 0 && id < nodeCount() ? m_nodes[std::size_t(id)].image : -1;
}

QString SoundTreeModel::text(int id) const
{
    return id >= 0 && id < nodeCount() ? m_nodes[std::size_t(id)].text : QString();
}

const std::vector<int> &SoundTreeModel::children(int id) const
{
    // The static empty vector keeps the returned reference valid for an unknown id.
    static const std::vector<int> none;
    return id >= 0 && id < nodeCount() ? m_nodes[std::size_t(id)].children : none;
}

void SoundTreeModel::setImage(int id, int image)
{
    // Unknown ids and unchanged images do nothing, so no dataChanged is emitted for them.
    if (id < 0 || id >= nodeCount() || m_nodes[std::size_t(id)].image == image)
        return;
    m_nodes[std::size_t(id)].image = image;
    const QModelIndex i = indexOf(id);
    emit dataChanged(i, i);
}

// Returns a pointer into the type's alarm vector. It is null off level 2, when the type has
// expired, or when the index is out of range.
TypeAlarm *SoundTreeModel::alarm(int id) const
{
    if (level(id) != 2)
        return nullptr;
    const Node &n = m_nodes[std::size_t(id)];
    const ObjectTypePtr t = n.type.lock();
    if (!t || !t->Alarms || n.alarmIndex < 0 || n.alarmIndex >= int(t->Alarms->size()))
        return nullptr;
    return &(*t->Alarms)[std::size_t(n.alarmIndex)];
}

// SoundMarkCount counts alarm nodes whose image differs from their stored sound. For an alarm with
// sound on, the stored image is IMG_SUPPRESSED+1. Setting it to IMG_SUPPRESSED raises the count by
// 1, and setting it back lowers it by 1.
void SoundTreeModel::markAlarm(int id, int newImage)
{
    const TypeAlarm *a = alarm(id);
    if (!a)
        return;
    const int stored = IMG_SUPPRESSED + (a->sound != 0 ? 1 : 0);
    const bool changedBefore = image(id) != stored;
    setImage(id, newImage);
    const bool changedAfter = newImage != stored;
    if (!changedAfter && changedBefore)
        --SoundMarkCount;
    else if (changedAfter && !changedBefore)
        ++SoundMarkCount;
}

// Returns every alarm node in display order, type by type.
std::vector<int> SoundTreeModel::alarmNodes() const
{
    std::vector<int> out;
    for (int t : m_nodes[0].children)
        for (int a : m_nodes[std::size_t(t)].children)
            out.push_back(a);
    return out;
}

QModelIndex SoundTreeModel::indexOf(int id) const
{
    if (id < 0 || id >= nodeCount())
        return QModelIndex();
    // Uses the node's stored row, which sortChildren keeps current. The root is row 0.
    return createIndex(m_nodes[std::size_t(id)].row, 0, quintptr(id));
}

int SoundTreeModel::idOf(const QModelIndex &index) const
{
    // The internal id is the node's position in m_nodes. An index from another model gives -1.
    return index.isValid() && index.model() == this ? int(index.internalId()) : -1;
}

QModelIndex SoundTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    // Above the root is one invisible top level whose only row is the root.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const int p = idOf(parent);
    if (p < 0 || p >= nodeCount() || row >= int(m_nodes[std::size_t(p)].children.size()))
        return QModelIndex();
    return createIndex(row, 0, quintptr(m_nodes[std::size_t(p)].children[std::size_t(row)]));
}

QModelIndex SoundTreeModel::parent(const QModelIndex &child) const
{
    const int id = idOf(child);
    // The root and invalid indexes have no parent.
    if (id <= 0 || id >= nodeCount())
        return QModelIndex();
    return indexOf(m_nodes[std::size_t(id)].parent);
}

int SoundTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return 1;
    if (parent.column() != 0)
        return 0;
    const int id = idOf(parent);
    return id >= 0 && id < nodeCount() ? int(m_nodes[std::size_t(id)].children.size()) : 0;
}

int SoundTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant SoundTreeModel::data(const QModelIndex &index, int role) const
{
    const int id = idOf(index);
    if (id < 0 || id >= nodeCount())
        return QVariant();
    const Node &n = m_nodes[std::size_t(id)];
    switch (role) {
    case Qt::DisplayRole:
        return n.text;
    case ImageRole:
        return n.image;
    case Qt::DecorationRole:
        // The decoration comes from the optional imageOf callback. Without it there is none.
        return imageOf ? imageOf(n.image) : QVariant();
    default:
        return QVariant();
    }
}

// ---- sound apply ----

bool copySoundFile(const QString &source, const QString &target)
{
    // Reads in 64 KiB chunks. A read error or a short write cancels the save and leaves any
    // existing target untouched, while commit puts the new file in place.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The old copy is replaced only once the new one is whole.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(64 * 1024);
        // An empty chunk with no error set just lets the loop check atEnd again.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

SoundApplyResult applySoundPage(int32_t changeFlags, const SoundPageCopy &copy, SoundTreeModel &tree, TIniData &ini,
                                const QString &workFolder, RegistryIniFile *reg)
{
    SoundApplyResult result;
    // A zero flag set changes nothing and reports no copy failure.
    if (changeFlags == 0)
        return result;
    // The chosen file is copied into workFolder as "alarmsnd" plus the source's suffix, so
    // ".../bell.wav" becomes workFolder/alarmsnd.wav. Nothing is copied when playing is off or the
    // chosen file is the one already in use.
    if (changeFlags & SOUND_KIND_FILE) {
        ini.SoundPlay = copy.PageFlag;
        const QString chosenPath = resolvedPath(copy.PageText, workFolder);
        // The same file under another spelling is no new file: nothing is copied onto itself.
        if (ini.SoundPlay != 0 && chosenPath != resolvedPath(ini.SoundFile, workFolder)) {
            const QString suffix = QFileInfo(copy.PageText).suffix();
            const QString target =
                QDir(workFolder)
                    .filePath(QStringLiteral("alarmsnd") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
            // Set before the copy, so a failed copy leaves SoundFile naming the chosen source. The
            // result then carries both paths for the caller to report.
            ini.SoundFile = copy.PageText;
            // When the chosen file already is the target, no copy is needed, and the target path
            // is stored as is.
            const bool same = chosenPath == resolvedPath(target, workFolder);
            if (same || copySoundFile(copy.PageText, target)) {
                ini.SoundFile = QDir::toNativeSeparators(target);
                if (reg)
                    reg->writeString(QStringLiteral("Data"), QStringLiteral("SoundFile"), ini.SoundFile);
            } else {
                result.copyFailed = true;
                result.source = copy.PageText;
                result.target = QDir::toNativeSeparators(target);
            }
        }
    }
    // Each alarm's sound becomes its image minus IMG_SUPPRESSED, giving 0 or 1 as fill encoded it.
    // The registry keeps only silenced alarms, keyed "TTT_EEE" with the value 1, so type 4 event
    // 12 gives "004_012". Enabled alarms have their key removed. The mark count is then reset,
    // because the tree now matches what is stored.
    if (changeFlags & SOUND_MARKS) {
        for (int id : tree.alarmNodes()) {
            try {
                TypeAlarm *a = tree.alarm(id);
                if (!a)
                    continue;
                a->sound = tree.image(id) - IMG_SUPPRESSED;
                if (!reg)
                    continue;
                const QString ident = QStringLiteral("%1_%2")
                                          .arg(a->typeNum, 3, 10, QLatin1Char('0'))
                                          .arg(a->event, 3, 10, QLatin1Char('0'));
                if (a->sound != 0) {
                    if (reg->valueExists(kSoundSection, ident))
                        reg->deleteKey(kSoundSection, ident);
                } else {
                    reg->writeInteger(kSoundSection, ident, 1);
                }
            } catch (...) {
                // One alarm's mark that the registry refused leaves the others to be stored.
            }
        }
        tree.SoundMarkCount = 0;
    }
    return result;
}

} // namespace duve
