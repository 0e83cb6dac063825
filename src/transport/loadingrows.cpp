/*
 * Backs the login window's loading list. add() only appends to m_rows, and listNew() later shows
 * everything added since the last call in one insertion. m_listed marks how many rows a view knows
 * of: rowCount, data and the change signals only cover rows below it. setLast edits the newest row
 * whether or not it is shown yet.
 */
#include "transport/loadingrows.h"

namespace duve {

LoadingRowsModel::LoadingRowsModel(QObject *parent) : QAbstractTableModel(parent)
{
}

void LoadingRowsModel::setImages(const QIcon &running, const QIcon &moved)
{
    m_images[0] = running;
    m_images[1] = moved;
    // Only rows a view already knows of are announced; later rows pick up the new images when they
    // are listed.
    if (m_listed > 0)
        emit dataChanged(index(0, EventColumn), index(m_listed - 1, EventColumn), {Qt::DecorationRole});
}

void LoadingRowsModel::add(const QString &event, const QString &status, int total)
{
    // No signal here: the row stays out of view until listNew(). With 3 rows listed and 10 stored,
    // listNew() then inserts rows 3 to 9 in one go.
    m_rows.push_back(Row{event, status, total, 0});
}

bool LoadingRowsModel::listNew()
{
    const int count = int(m_rows.size());
    if (count == m_listed)
        return false;
    beginInsertRows(QModelIndex(), m_listed, count - 1);
    m_listed = count;
    endInsertRows();
    return true;
}

void LoadingRowsModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_listed = 0;
    endResetModel();
}

void LoadingRowsModel::setLast(const QString &status, int image)
{
    // Needs at least one row. The image is used as an index into m_images, so only 0 and 1 are
    // valid.
    Row &row = m_rows.back();
    row.status = status;
    row.image = image;
    const int at = int(m_rows.size()) - 1;
    // An unlisted row needs no signal because its insertion will bring the new values.
    if (at < m_listed)
        emit dataChanged(index(at, EventColumn), index(at, StatusColumn));
}

int LoadingRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_listed;
}

int LoadingRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LoadingRowsModel::data(const QModelIndex &index, int role) const
{
    // Rows that were added but not yet listed are invisible to the view.
    if (!index.isValid() || index.row() >= m_listed)
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == EventColumn ? row.event : row.status;
    case Qt::DecorationRole:
        if (index.column() == EventColumn)
            return m_images[row.image];
        return {};
    default:
        return {};
    }
}

QVariant LoadingRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    switch (section) {
    case EventColumn:
        return QStringLiteral("Событие");
    case StatusColumn:
        return QStringLiteral("Статус");
    default:
        return {};
    }
}

Qt::ItemFlags LoadingRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A flat list: the view need not ask a row for children while it lays the rows out.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace duve
