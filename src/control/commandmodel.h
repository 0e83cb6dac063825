#pragma once
// ListViewCommand: the list of edited values, one row per entry of CommandList in sending order.

#include "control/cycle.h"

#include <QAbstractTableModel>

namespace duve {

class CommandListModel : public QAbstractTableModel
{
public:
    explicit CommandListModel(const std::vector<CommandEntry> &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list changed: rows follow it.
    void listChanged();

private:
    const std::vector<CommandEntry> &m_list;
};

} // namespace duve
