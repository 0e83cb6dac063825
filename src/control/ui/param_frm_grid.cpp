// The parameter grid's groups and hints: a header row's group opens and closes by a double click,
// Enter or a press on its box, and the pointer over a row shows the parameter's note and limits.

#include "control/paramhint.h"
#include "control/paramview.h"
#include "control/ui/param_frm.h"
#include "transport/log.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QToolTip>

namespace duve {

namespace {

// The box of a header's group, in pixels from the name cell's left edge.
bool onGroupBox(const QString &name, int x)
{
    // These ranges match the boxes that ParamCellDelegate draws (3 to 14 for "+", 16 to 27 for
    // "-+"), with one extra pixel on each side for "+". For example, x 20 hits on "-+Pumps" but
    // misses on "+Pumps".
    if (name.startsWith(QLatin1Char('+')))
        return x >= 2 && x <= 15;
    if (name.startsWith(QLatin1String("-+")))
        return x >= 16 && x <= 27;
    // Names starting "--" or a single "-", and unmarked names, have no box.
    return false;
}

// A header is a row whose raw name starts with "+" or "-+", the same prefixes that get a box. Rows
// starting "--" or "-" are not headers.
bool isHeader(const QString &name)
{
    return name.startsWith(QLatin1Char('+')) || name.startsWith(QLatin1String("-+"));
}

// QString::replace works in place, so the const hint is copied first. Each carriage return becomes
// a line feed, which the tooltip shows as a line break.
QString shownHint(const QString &hint)
{
    QString text = hint;
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

void TParamtr_Frm::buildGridHandlers()
{
    // Tracking must be on for the viewport as well, because the viewport receives the mouse events
    // that gridEvent watches. Without it, moves arrive only while a button is held.
    Param_Grid->setMouseTracking(true);
    Param_Grid->viewport()->setMouseTracking(true);
}

// Reached from a double click, a press on the box, or Enter. It reads the row from currentGridRow,
// so each caller makes the header current first.
void TParamtr_Frm::Param_GridDblClick()
{
    try {
        const EquipObjectPtr o = objectPT.lock();
        const int row = currentGridRow();
        if (!o || !o->PrmValues || !isHeader(gridModel.rawName(row)))
            return;
        // ShowParametr and the repaint, which redraws the box's plus or minus, run only when
        // toggleGroup reports a change.
        if (!gridModel.toggleGroup(row))
            return;
        ShowParametr(false);
        Param_Grid->viewport()->update();
    } catch (const std::exception &e) {
        logLine(LOG_ERROR,
                QStringLiteral("TParamtr_Frm::Param_GridDblClick Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TParamtr_Frm::Param_GridMouseMove(const QPoint &at, const QPoint &global)
{
    try {
        QWidget *viewport = Param_Grid->viewport();
        // This is the right edge of the name column in viewport coordinates. It moves left when
        // the grid is scrolled horizontally.
        const int nameWidth = Param_Grid->columnViewportPosition(0) + Param_Grid->columnWidth(0);
        // Build and BuildAndShow are handled alike here. Whether the hint appears at once depends
        // only on the x test further down.
        switch (hintPlace(at.x(), nameWidth, false)) {
        case HintPlace::Keep:
            return;
        case HintPlace::Empty:
            viewport->setToolTip(QString());
            QToolTip::hideText();
            return;
        case HintPlace::Build:
        case HintPlace::BuildAndShow:
            break;
        }
        const int row = Param_Grid->rowAt(at.y());
        const ParameterPtr p = row >= 0 ? gridModel.parameter(row) : nullptr;
        // If the pointer is below the last row (rowAt gives -1) or over a row with no parameter,
        // the previous tooltip stays.
        if (!p)
            return;
        const QString hint = shownHint(paramHintText(*p, systemDecimalSeparator()));
        viewport->setToolTip(hint);
        // The hint pops up at once only while the pointer is more than 3 px inside the name
        // column. For example, with nameWidth 150 it shows for x up to 146. Farther right it is
        // only stored and appears on the viewport's ToolTip event.
        if (at.x() < nameWidth - 3)
            QToolTip::showText(global, hint, viewport);
    } catch (const std::exception &e) {
        logLine(LOG_ERROR,
                QStringLiteral("TParamtr_Frm::Param_GridMouseMove Error:") + QString::fromLocal8Bit(e.what()));
    }
}

bool TParamtr_Frm::gridEvent(QObject *watched, QEvent *e)
{
    QWidget *viewport = Param_Grid->viewport();
    if (watched == viewport) {
        switch (e->type()) {
        case QEvent::MouseMove: {
            const auto *m = static_cast<QMouseEvent *>(e);
            Param_GridMouseMove(m->position().toPoint(), m->globalPosition().toPoint());
            // Returning false lets the view still handle the move itself.
            return false;
        }
        case QEvent::ToolTip:
            // The hint stays as the pointer left it.
            if (!viewport->toolTip().isEmpty())
                QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), viewport->toolTip(), viewport);
            // This returns true even when the tooltip is empty, so the view's own tooltip handling
            // never runs for the viewport.
            return true;
        case QEvent::MouseButtonDblClick: {
            const auto *m = static_cast<QMouseEvent *>(e);
            const int row = Param_Grid->rowAt(m->position().toPoint().y());
            // On a non-header row the double click goes on to the view unchanged.
            if (row < 0 || !isHeader(gridModel.rawName(row)))
                return false;
            Param_Grid->setCurrentIndex(gridModel.index(row, 1));
            Param_GridDblClick();
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto *m = static_cast<QMouseEvent *>(e);
            if (m->button() != Qt::LeftButton)
                return false;
            const QPoint at = m->position().toPoint();
            const int row = Param_Grid->rowAt(at.y());
            // x is taken from the name column's left edge, so onGroupBox's ranges still hold while
            // scrolled.
            const int x = at.x() - Param_Grid->columnViewportPosition(0);
            // Only a left press on the box of a column-0 header is taken. Any other press goes to
            // the view for its usual selection.
            if (row < 0 || Param_Grid->columnAt(at.x()) != 0 || !onGroupBox(gridModel.rawName(row), x))
                return false;
            Param_Grid->setCurrentIndex(gridModel.index(row, 1));
            Param_GridDblClick();
            return true;
        }
        default:
            return false;
        }
    }
    if (watched == Param_Grid && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        // Enter on any other row is passed on to the view.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            isHeader(gridModel.rawName(currentGridRow()))) {
            Param_GridDblClick();
            return true;
        }
    }
    return false;
}

} // namespace duve
