#pragma once
// The parameter grid's cells: colours by row state, changed values and alarm severity, group boxes
// and indents, bevels, the drop-down button of edit mode, and the in-cell editor of typed values.

#include "model/params.h"

#include <QStyledItemDelegate>
#include <functional>

namespace duve {

struct PrmValue;

class ParamCellDelegate : public QStyledItemDelegate
{
public:
    explicit ParamCellDelegate(QObject *parent = nullptr);

    // The value slot of a grid row, null when none.
    std::function<PrmValue *(int row)> slotAt;
    // The grid row (0-based) that is current, -1 none.
    std::function<int()> currentRow;
    // The grid is in edit mode (three columns) and the current row's value is being typed.
    std::function<bool()> cellEditing;
    // The drop-down button is held down.
    std::function<bool()> dropDownPressed;
    // The severity (1..4) of the newest alarm of the shown object on this parameter, 0 none.
    std::function<int(const TParameter &)> severityOf;
    // The status colours of severities 1..4: background and text.
    std::function<QColor(int severity, bool text)> statusColour;
    // A typed value is committed for the row.
    std::function<void(int row, const QString &text)> commitText;
    QChar separator = QLatin1Char('.');

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace duve
