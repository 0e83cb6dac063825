/*
 * Shows an equipment object's visible parameter slots as a table: column 0 holds the name without
 * its depth markers and column 1 the value text. Each row keeps its slot index, raw display name
 * and value text, and looks up its slot through the weakly held object on every access, so a
 * vanished object yields null slots. fill rebuilds all rows with a model reset. toggleGroup flips
 * a header's open state and syncVisible then inserts or removes only the rows that change. refresh
 * rewrites value texts through setValueText, which signals only real changes, and can feed each
 * row to a recorder.
 */
#include "control/paramgrid.h"

#include "control/paramrec.h"
#include "control/paramview.h"
#include "transport/messages.h"

namespace duve {

QString plainDisplayName(const QString &name, int *depth, bool *header)
{
    // A leading '+' marks a header and a '-' a plain row. A second marker is read only after a
    // '-'. Examples: "-+Name" gives depth 2 and a header, while "+-Name" gives depth 1, a header
    // and the text "-Name".
    int d = 0;
    bool h = false;
    int cut = 0;
    const auto marker = [&](int at) {
        return name.size() > at && (name.at(at) == QLatin1Char('+') || name.at(at) == QLatin1Char('-'));
    };
    if (marker(0)) {
        d = 1;
        h = name.at(0) == QLatin1Char('+');
        cut = 1;
        if (!h && marker(1)) {
            d = 2;
            h = name.at(1) == QLatin1Char('+');
            cut = 2;
        }
    }
    if (depth)
        *depth = d;
    if (header)
        *header = h;
    return name.mid(cut);
}

ParamGridModel::ParamGridModel(QObject *parent) : QAbstractTableModel(parent)
{}

int ParamGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ParamGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant ParamGridModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the list, or any other column, give an empty variant.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return QVariant();
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return plainDisplayName(row.name);
        if (index.column() == 1)
            return row.value;
        return QVariant();
    case RawNameRole:
        return row.name;
    case DepthRole: {
        int depth = 0;
        plainDisplayName(row.name, &depth);
        return depth;
    }
    case HeaderRole: {
        bool header = false;
        plainDisplayName(row.name, nullptr, &header);
        return header;
    }
    case OpenRole: {
        const PrmValue *s = slot(index.row());
        // A row whose slot cannot be found reports closed.
        return s && s->groupOpen != 0;
    }
    case SlotRole:
        return row.slot;
    default:
        return QVariant();
    }
}

QVariant ParamGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return msgText(MsgId::sParametr);
    if (section == 1)
        return msgText(MsgId::sValue);
    return QString();
}

Qt::ItemFlags ParamGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Without a typedRow callback no cell is editable. With one, only column 1 of rows it accepts
    // can be edited.
    if (index.isValid() && index.column() == 1 && typedRow && typedRow(index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

void ParamGridModel::setColumns(int count)
{
    // Counts below 1 are ignored. Views are told of the added or dropped columns.
    if (count == m_columns || count < 1)
        return;
    if (count > m_columns) {
        beginInsertColumns(QModelIndex(), m_columns, count - 1);
        m_columns = count;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), count, m_columns - 1);
        m_columns = count;
        endRemoveColumns();
    }
}

void ParamGridModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ParamGridModel::fill(const EquipObjectPtr &object)
{
    // A null object, or one without a type or values, leaves the table empty. A slot whose
    // parameter is gone gets an empty name.
    beginResetModel();
    m_rows.clear();
    m_object = object;
    const ObjectTypePtr type = object ? object->myType.lock() : nullptr;
    if (type && type->Params && object->PrmValues) {
        for (int k : visibleSlots(*object)) {
            Row row;
            row.slot = k;
            if (const ParameterPtr p = (*object->PrmValues)[std::size_t(k)].param.lock())
                row.name = p->displayName;
            m_rows.push_back(row);
        }
    }
    endResetModel();
}

bool ParamGridModel::toggleGroup(int row)
{
    PrmValue *s = slot(row);
    const ParameterPtr p = s ? s->param.lock() : nullptr;
    bool header = false;
    if (!p)
        return false;
    plainDisplayName(p->displayName, nullptr, &header);
    if (!header)
        return false;
    // Only headers toggle. Other rows return false and nothing changes.
    s->groupOpen = s->groupOpen ? 0 : 1;
    syncVisible();
    // Rows come and go below the header only: it keeps its place.
    emit dataChanged(index(row, 0), index(row, 0), {OpenRole});
    return true;
}

void ParamGridModel::syncVisible()
{
    const EquipObjectPtr o = m_object.lock();
    if (!o || !o->PrmValues)
        return;
    const std::vector<int> visible = visibleSlots(*o);
    // Both lists are in slot order: rows whose slot is no longer visible go, missing ones come in,
    // each run in one step.
    std::size_t i = 0, j = 0;
    // Example: rows for slots [1,2,5] with visible [1,3,4,5]. Slot 1 is kept, the row for 2 is
    // removed, rows for 3 and 4 are inserted at index 1, and slot 5 is kept.
    while (i < m_rows.size() || j < visible.size()) {
        if (i < m_rows.size() && (j == visible.size() || m_rows[i].slot < visible[j])) {
            std::size_t end = i;
            while (end < m_rows.size() && (j == visible.size() || m_rows[end].slot < visible[j]))
                ++end;
            beginRemoveRows(QModelIndex(), int(i), int(end) - 1);
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(i), m_rows.begin() + std::ptrdiff_t(end));
            endRemoveRows();
        } else if (i == m_rows.size() || m_rows[i].slot > visible[j]) {
            std::vector<Row> added;
            while (j < visible.size() && (i == m_rows.size() || m_rows[i].slot > visible[j])) {
                Row r;
                r.slot = visible[j];
                if (const ParameterPtr p = (*o->PrmValues)[std::size_t(visible[j])].param.lock())
                    r.name = p->displayName;
                added.push_back(r);
                ++j;
            }
            beginInsertRows(QModelIndex(), int(i), int(i + added.size()) - 1);
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), added.begin(), added.end());
            endInsertRows();
            i += added.size();
        } else {
            ++i;
            ++j;
        }
    }
}

PrmValue *ParamGridModel::slot(int row) const
{
    const EquipObjectPtr o = m_object.lock();
    // Null when the object is gone, the row is out of range, or its slot index lies outside the
    // object's values.
    if (!o || !o->PrmValues || row < 0 || row >= int(m_rows.size()))
        return nullptr;
    const int k = m_rows[std::size_t(row)].slot;
    if (k < 0 || k >= int(o->PrmValues->size()))
        return nullptr;
    return &(*o->PrmValues)[std::size_t(k)];
}

ParameterPtr ParamGridModel::parameter(int row) const
{
    const PrmValue *s = slot(row);
    return s ? s->param.lock() : nullptr;
}

QString ParamGridModel::rawName(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].name : QString();
}

QString ParamGridModel::valueText(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].value : QString();
}

void ParamGridModel::setValueText(int row, const QString &text)
{
    // Unchanged text emits nothing, so a refresh repaints only the cells that change.
    if (row < 0 || row >= int(m_rows.size()) || m_rows[std::size_t(row)].value == text)
        return;
    m_rows[std::size_t(row)].value = text;
    emit dataChanged(index(row, 1), index(row, 1), {Qt::DisplayRole});
}

void ParamGridModel::refresh(int editingRow, QChar separator, const QString &addressKey, bool *addressShown,
                             const std::function<void(const QString &)> &record)
{
    // The recorder gets each row's raw name and a tab, then that row's text.
    for (int r = 0; r < int(m_rows.size()); ++r) {
        if (record)
            record(m_rows[std::size_t(r)].name + QLatin1Char('\t'));
        PrmValue *s = slot(r);
        const ParameterPtr p = s ? s->param.lock() : nullptr;
        const PrmBuffer *v = s && p ? shownValue(*s) : nullptr;
        // A row with no shown value gets a blank cell.
        if (!v) {
            setValueText(r, QString());
            if (record)
                record(recordRowText(s, nullptr, QString(), false, separator));
            continue;
        }
        // The row under edit with a pending change keeps its cell text, so a refresh does not
        // overwrite what the operator is typing.
        if (s->changed && r == editingRow) {
            if (record)
                record(recordRowText(s, v, QString(), true, separator));
            continue;
        }
        const QString text = prmValueText(*p, *v, separator, addressKey, addressShown);
        setValueText(r, text);
        if (record)
            record(recordRowText(s, v, text, false, separator));
    }
}

} // namespace duve
