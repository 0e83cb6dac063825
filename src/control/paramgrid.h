#pragma once
// The rows of a parameter window: one per visible value slot of the shown object, with the
// display name (markers kept; the view leaves them out) and the value text.

#include "model/objtypes.h"

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace duve {

class ParamGridModel : public QAbstractTableModel
{
public:
    // Roles beyond Qt's: the display name with its group markers, the row's group depth (0 none,
    // 1 first level, 2 second level), whether the row heads a group, and whether the group is open.
    enum Role { RawNameRole = Qt::UserRole + 1, DepthRole, HeaderRole, OpenRole, SlotRole };

    explicit ParamGridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Whether a row's value is typed into its cell now (edit mode, a typed parameter); none unset.
    std::function<bool(int row)> typedRow;

    // Edit mode shows a third column.
    void setColumns(int count);

    // FillParamRows: the rows of the object's visible slots, values empty until the next refresh.
    // Without an object, its type, its read description or its value list the rows are emptied.
    void fill(const EquipObjectPtr &object);
    void clear();

    // The refresh's rows step. editingRow (0-based, -1 none) keeps its text while its slot is
    // changed. record, when given, takes each row's line of a state recording.
    void refresh(int editingRow, QChar separator, const QString &addressKey, bool *addressShown,
                 const std::function<void(const QString &)> &record);

    // Opens or closes the group that the row heads (Param_GridDblClick): its members' rows are
    // inserted after it or taken out, a closed subgroup's members staying hidden; inserted rows
    // have no value text until the next refresh. False when the row heads no group.
    bool toggleGroup(int row);

    // The value slot of a row, null when none.
    PrmValue *slot(int row) const;
    ParameterPtr parameter(int row) const;
    QString rawName(int row) const;
    QString valueText(int row) const;
    void setValueText(int row, const QString &text);
    EquipObjectPtr object() const { return m_object.lock(); }

private:
    // Brings the rows in line with the slots the groups now leave visible, keeping the texts of
    // rows that stay.
    void syncVisible();

    struct Row
    {
        int slot = -1;
        QString name;
        QString value;
    };
    std::weak_ptr<EquipObject> m_object;
    std::vector<Row> m_rows;
    int m_columns = 2;
};

// The display name without its group markers, and its depth.
QString plainDisplayName(const QString &name, int *depth = nullptr, bool *header = nullptr);

} // namespace duve
