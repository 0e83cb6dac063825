#pragma once
// The hint of a row of the parameter grid: the parameter's name, its note, and for a parameter the
// operator may change, that fact and its limits.

#include "model/params.h"

#include <QChar>
#include <QString>

namespace duve {

// Lines are separated by "\r"; empty without a parameter.
QString paramHintText(const TParameter &p, QChar separator);

// Where the pointer is over the grid (viewport x, the name column's width, the pointer within the
// header height from the top): the hint is left alone within 3 pixels either side of the column
// border (the column sizing area), emptied over the header, at x <= 0 or exactly 3 pixels from the
// border, and built elsewhere; shown at once left of the border.
enum class HintPlace { Keep, Empty, Build, BuildAndShow };
HintPlace hintPlace(int x, int nameWidth, bool overHeader);

} // namespace duve
