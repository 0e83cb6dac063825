#pragma once
// The small rules of in-cell editing: which keys a typed value takes, what the editor opens with,
// and where the pick list of named values opens.

#include "model/params.h"

#include <QChar>
#include <QRect>
#include <QString>

namespace duve {

// AcceptValueKey: the key filter of typed values.
bool AcceptValueKey(QChar key, const TParameter *param, QChar separator);

// Param_GridGetEditText: the text the editor opens with, the power-of-ten prefix or the units taken off.
QString editorText(const QString &cellText, const TParameter &param, QChar separator);

struct PickListPlace
{
    QRect cell;               // the drop-down cell, in the grid's parent's coordinates
    QRect grid;               // the grid, in the same coordinates
    int areaBottom = 0;       // the bottom of the area that holds the grid
    int nameColumn = 0;       // width of column 0
    int valueColumns = 0;     // width of columns 1 and 2
    int widestName = 0;       // the widest offered name
    int textHeight = 0;       // the height of one name
    int offered = 0;          // the number of offered names; -1 when the parameter has no named values
    int scrollBar = 0;        // the width of a vertical scroll bar
    bool gridScrolls = false; // the grid has more rows than fit
};

// ShowPickList's geometry: below the cell, above it when there is no room below, kept inside the grid.
QRect pickListGeometry(const PickListPlace &p);

} // namespace duve
