/*
 * Paints and edits the parameter grid's cells. The delegate gets all it needs through callbacks
 * (slotAt, currentRow, cellEditing, severityOf, statusColour, dropDownPressed, commitText), and
 * each one is checked before use, so an unset callback only turns its feature off. Column 0 shows
 * the name with its group markers stripped, a bevel, a group box and a status colour. The other
 * columns show values coloured by whether they changed and whether they can be edited. The editor
 * is a QLineEdit: the delegate filters its keys through AcceptValueKey, finding the row through a
 * property on the editor, and hands only operator-modified text to commitText.
 */
#include "control/ui/paramcells.h"

#include "control/editkeys.h"
#include "model/prmvalue.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace duve {

namespace {

const QColor kFuchsia(0xFF, 0x00, 0xFF);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kGray(0x80, 0x80, 0x80);

// skip is how many leading marker characters are dropped from the shown name. textX, boxX1 and
// boxX2 are offsets from the cell's left edge.
struct Marker
{
    int skip = 0;   // characters of markers
    int textX = 3;  // text offset
    int boxX1 = -1; // group box, -1 none
    int boxX2 = -1;
};

// For example, "+Pumps" shows "Pumps" at 16 with a box at 3 to 14, "-+Valves" shows "Valves" at 29
// with a box at 16 to 27, and "--Level" shows "Level" at 29 with no box. The "-+" and "--" tests
// must come before the single "-" test, or those names would lose only one character. A lone "-"
// is drawn as it stands, at 3.
Marker markerOf(const QString &name)
{
    if (name.startsWith(QLatin1Char('+')))
        return {1, 16, 3, 14};
    if (name.startsWith(QLatin1String("-+")))
        return {2, 29, 16, 27};
    if (name.startsWith(QLatin1String("--")))
        return {2, 29, -1, -1};
    if (name.startsWith(QLatin1Char('-')) && name.size() > 1)
        return {1, 16, -1, -1};
    return {};
}

// The pen runs through consecutive points, so a single point draws nothing. prev points into the
// initializer list, which lives until the call returns.
void line(QPainter *p, const QColor &c, int width, std::initializer_list<QPoint> points)
{
    p->setPen(QPen(c, width));
    const QPoint *prev = nullptr;
    for (const QPoint &pt : points) {
        if (prev)
            p->drawLine(*prev, pt);
        prev = &pt;
    }
}

} // namespace

ParamCellDelegate::ParamCellDelegate(QObject *parent) : QStyledItemDelegate(parent)
{}

void ParamCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    try {
        painter->save();
        const QPalette &pal = option.palette;
        const int row = index.row();
        const int column = index.column();
        // A row counts as current only when the currentRow callback is set and returns this row.
        const bool current = currentRow && currentRow() == row;
        // A model with more than two columns means edit mode. Only then can the drop-down button
        // below be drawn.
        const bool editMode = index.model()->columnCount() > 2;
        PrmValue *slot = slotAt ? slotAt(row) : nullptr;
        const ParameterPtr param = slot ? slot->param.lock() : nullptr;

        QColor brush = pal.color(QPalette::Button);
        QColor text = pal.color(QPalette::WindowText);
        QFont font = option.font;
        font.setBold(column == 0);
        if (column == 0 && current) {
            brush = pal.color(QPalette::Highlight);
            text = pal.color(QPalette::HighlightedText);
        } else if (column != 0 && current) {
            const bool typing = cellEditing && cellEditing();
            brush = pal.color(typing ? QPalette::Base : QPalette::Highlight);
            text = pal.color(typing ? QPalette::Text : QPalette::HighlightedText);
        }
        // Fuchsia on the selection's blue cannot be read: the current edited cell keeps its fuchsia
        // text on the plain ground and shows the selection as a frame instead.
        bool selectionFrame = false;
        if (column != 0 && param) {
            font.setBold(true);
            // A changed value is always fuchsia. An unchanged value is navy only when its row is
            // not current and the TYPE_NOEDIT bit is clear.
            if (slot->changed) {
                text = kFuchsia;
                if (current && brush == pal.color(QPalette::Highlight)) {
                    brush = pal.color(QPalette::Base);
                    selectionFrame = true;
                }
            } else if (!current && !(param->editFlags & TYPE_NOEDIT)) {
                text = kNavy;
            }
        }
        QRect r = option.rect;
        painter->fillRect(r, brush);
        if (selectionFrame) {
            painter->setPen(QPen(pal.color(QPalette::Highlight), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r.adjusted(1, 1, -1, -1));
        }

        // This runs after the selection colours, so a severity from 1 to 4 replaces the current
        // row's highlight in the name cell. Other severities leave the colours as they are.
        if (column == 0 && param && severityOf && statusColour) {
            const int severity = severityOf(*param);
            if (severity >= 1 && severity <= 4) {
                brush = statusColour(severity, false);
                text = statusColour(severity, true);
                painter->fillRect(r, brush);
            }
        }

        // The marked name comes from UserRole + 1. Only the part after the markers is shown.
        const QString raw = column == 0 ? index.data(Qt::UserRole + 1).toString() : QString();
        const Marker m = column == 0 ? markerOf(raw) : Marker{};
        painter->setFont(font);
        painter->setPen(text);
        const QString shown = column == 0 ? raw.mid(m.skip) : index.data(Qt::DisplayRole).toString();
        const int textX = column == 0 ? m.textX : 3;
        // The clip keeps long text from spilling into the next cell.
        painter->setClipRect(option.rect);
        painter->drawText(r.adjusted(textX, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);

        const int top = r.top(), bottom = r.bottom(), left = r.left(), right = r.right();
        if (column == 0 && m.boxX1 >= 0) {
            const int mid = top + r.height() / 2;
            const int x1 = left + m.boxX1, x2 = left + m.boxX2;
            painter->setPen(QPen(Qt::black, 1));
            painter->setBrush(Qt::white);
            // The box is 12 px tall around the row's middle. The horizontal stroke always draws a
            // minus, and the vertical stroke is added when groupOpen is 0, turning it into a plus.
            painter->drawRect(QRect(QPoint(x1, mid - 5), QPoint(x2, mid + 6)));
            painter->drawLine(x1 + 3, mid, x1 + 8, mid);
            if (slot && slot->groupOpen == 0)
                painter->drawLine(x1 + 5, mid - 2, x1 + 5, mid + 3);
            painter->setBrush(Qt::NoBrush);
        }
        // The current name cell gets a sunken bevel: dark on the top and left, white at the
        // bottom. Other name cells get a raised one.
        if (column == 0 && current) {
            line(painter, kGray, 1, {{left + 1, bottom - 1}, {left + 1, top + 1}, {right, top + 1}});
            line(painter, Qt::black, 1, {{left, bottom}, {left, top}, {right, top}});
            line(painter, Qt::white, 1, {{right, bottom}, {left, bottom}});
        } else if (column == 0) {
            line(painter, Qt::white, 1, {{left, bottom - 1}, {left, top}, {right - 2, top}});
            line(painter, kGray, 2, {{right - 1, top}, {right - 1, bottom}, {left, bottom}});
        }
        // The button appears only when editFlags equals TYPE_CBEDIT exactly, not when it merely
        // contains that bit.
        if (column == 2 && current && editMode && param && param->editFlags == TYPE_CBEDIT) {
            const bool down = dropDownPressed && dropDownPressed();
            painter->setPen(pal.color(QPalette::ButtonText));
            painter->setBrush(pal.color(QPalette::Button));
            painter->drawRect(r.adjusted(0, 0, -1, -1));
            const QColor light = down ? kGray : QColor(Qt::white);
            const QColor dark = down ? QColor(Qt::white) : kGray;
            line(painter, light, 1, {{left + 2, bottom - 2}, {left + 2, top + 1}, {right - 1, top + 1}});
            line(painter, dark, 1, {{right - 2, top + 2}, {right - 2, bottom - 2}, {left + 2, bottom - 2}});
            // The arrow: a 7 by 4 triangle in the middle, pushed in while held down.
            const int shift = down ? 2 : 1;
            // The arrow's centre is offset by 0 px, or by 1 px right and down while the button is
            // held.
            const QPoint c = r.center() + QPoint(shift - 1, shift - 1);
            painter->setPen(Qt::NoPen);
            painter->setBrush(pal.color(QPalette::ButtonText));
            const QPoint tri[3] = {c + QPoint(-3, -2), c + QPoint(3, -2), c + QPoint(0, 2)};
            painter->drawPolygon(tri, 3);
        }
        // The right border is drawn last, over the bevel and the box.
        if (column == 0)
            line(painter, Qt::black, 1, {{right, top}, {right, bottom}});
        painter->restore();
    } catch (...) {
        // The painter is restored here too, so its save stack stays balanced for the next cell.
        painter->restore();
    }
}

QWidget *ParamCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("Param_GridEditor"));
    edit->setFrame(false);
    // The delegate filters the editor's keys itself, in its eventFilter.
    edit->installEventFilter(const_cast<ParamCellDelegate *>(this));
    // The editor takes the cell's text once, as it opens.
    const QString text = index.data(Qt::DisplayRole).toString();
    PrmValue *slot = slotAt ? slotAt(index.row()) : nullptr;
    const ParameterPtr param = slot ? slot->param.lock() : nullptr;
    // The cell's text is converted by editorText using the decimal separator only when a parameter
    // is found. Otherwise it is copied as shown.
    edit->setText(param ? editorText(text, *param, separator) : text);
    // The key filter sees only the QLineEdit, so the row travels with it as a property.
    edit->setProperty("row", index.row());
    edit->selectAll();
    return edit;
}

void ParamCellDelegate::setEditorData(QWidget *, const QModelIndex &) const
{
    // An open editor is the operator's: the view hands it every change of its row, and the device's
    // telemetry changes the row at any time, but its text, cursor and selection stay as they are.
    // The row behind it follows, so the cell shows the newest value when the editor closes uncommitted.
}

void ParamCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    // Only a text the operator changed is handed over: an untouched editor holds the value it
    // opened with, which the device may have left since.
    if (edit && edit->isModified() && commitText)
        commitText(index.row(), edit->text());
}

bool ParamCellDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        // Keys whose text is not exactly one character, such as arrows with empty text, pass
        // through untouched.
        if (edit && typed.size() == 1 && slotAt) {
            PrmValue *slot = slotAt(edit->property("row").toInt());
            const ParameterPtr param = slot ? slot->param.lock() : nullptr;
            // A refused key is dropped.
            if (!AcceptValueKey(typed.front(), param.get(), separator))
                return true;
        }
    }
    // The remaining events go to QStyledItemDelegate, which closes or commits the editor on Tab,
    // Enter and Escape.
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace duve
