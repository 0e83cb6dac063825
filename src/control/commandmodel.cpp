/*
 * Presents a vector of CommandEntry as a three-column table of parameter caption, new text and old
 * text. The model keeps a reference, not a copy, so the vector must outlive it. Any change to the
 * vector must be followed by listChanged, whose reset makes views re-read the row count and the
 * data.
 */
#include "control/commandmodel.h"

namespace duve {

CommandListModel::CommandListModel(const std::vector<CommandEntry> &list, QObject *parent)
    : QAbstractTableModel(parent), m_list(list)
{}

int CommandListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : int(m_list.size());
}

int CommandListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant CommandListModel::data(const QModelIndex &index, int role) const
{
    // A row past the end of the list, or any role other than display, yields an empty value.
    if (!index.isValid() || index.row() >= int(m_list.size()) || role != Qt::DisplayRole)
        return {};
    const CommandEntry &e = m_list[std::size_t(index.row())];
    switch (index.column()) {
    case 0:
        return e.caption;
    case 1:
        return e.newText;
    case 2:
        return e.oldText;
    default:
        return {};
    }
}

QVariant CommandListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("Параметр");
    case 1:
        return QStringLiteral("Новое значение");
    case 2:
        return QStringLiteral("Старое значение");
    default:
        return {};
    }
}

void CommandListModel::listChanged()
{
    beginResetModel();
    endResetModel();
}

} // namespace duve
