/*
 * An owner-drawn tree view and its row delegate: root and first-level rows are painted as shaded
 * bands, deeper rows as alternating stripes, and nodes with children get an expand button with
 * hover and pressed states. NetTreeView holds the colours, image list, `look` callback and the
 * pointers to the pressed node and hover state. TreeRowDelegate calls back into it for the row
 * geometry (textRect, buttonRect) and the background. Stripe parity is worked out lazily, once per
 * paint. The single column is kept as wide as the widest row, and a queued re-layout follows
 * renames.
 */
#include "model/ui/treedraw.h"

#include "main/my_data.h"

#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>

namespace duve {

// Colours are packed with red in the low byte, green in the next and blue in bits 16–23; the top
// byte is ignored. For example, 0x00FF8040 gives R=0x40, G=0x80, B=0xFF.
QColor qcolor(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

namespace {

// Each channel below `limit` is raised by `step`, capped at 255; channels at or above `limit` stay
// as they are. For example, (240,250,100) with step 5 and limit 245 gives (245,250,105).
uint32_t lighter(uint32_t c, int step, int limit)
{
    int ch[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    for (int &v : ch)
        if (v < limit)
            v = std::min(255, v + step);
    return colorRef(ch[0], ch[1], ch[2]);
}

// Only channels greater than `step` are lowered, so none goes negative. For example, (8,50,200)
// with step 10 gives (8,40,190).
uint32_t darker(uint32_t c, int step)
{
    int ch[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    for (int &v : ch)
        if (v > step)
            v -= step;
    return colorRef(ch[0], ch[1], ch[2]);
}

// The rounded outline of a hover or selection frame: eight points, closed.
QPolygon outline(int l, int t, int r, int b, int inset)
{
    l += inset;
    t += inset;
    r -= inset;
    b -= inset;
    QPolygon p;
    // The ninth point repeats the first, so that drawPolyline closes the frame. Each corner is cut
    // by 2 pixels.
    p << QPoint(l, t + 2) << QPoint(l + 2, t) << QPoint(r - 2, t) << QPoint(r, t + 2) << QPoint(r, b - 2)
      << QPoint(r - 2, b) << QPoint(l + 2, b) << QPoint(l, b - 2) << QPoint(l, t + 2);
    return p;
}

void drawImage(QPainter *p, const ImageList *images, int index, int x, const QRect &row)
{
    // A missing list, or an index outside it, draws nothing.
    if (!images || index < 0 || index >= images->count())
        return;
    const QImage img = images->image(index);
    // The image is centred vertically in the row. For example, a 16-pixel image in a 24-pixel row
    // is drawn at top+4.
    p->drawImage(QPoint(x, row.top() + (row.height() - img.height()) / 2), img);
}

} // namespace

// Lines are drawn in pairs from the middle outward: the upper one light and the lower one dark
// when raised, swapped when sunken. At each step the light colour brightens by 5 and the dark one
// deepens. The function returns the last light colour it reached.
uint32_t DrawShadedBand(QPainter *painter, const QRect &r, uint32_t color, bool raised)
{
    // With no painter or an invalid rectangle, nothing is painted and the colour comes back
    // unchanged.
    if (!painter || !r.isValid())
        return color;
    const int height = r.height();
    const int mid = height / 2;
    int penWidth = 2;
    uint32_t light = color;
    uint32_t dark = darker(color, 10);
    int offset = 0;
    int deepSteps = 0;
    const auto line = [&](int y, uint32_t c) {
        // A two-pixel pen covers the line's row and the one below it.
        painter->fillRect(QRect(r.left() - 1, y, r.width() + 1, penWidth), qcolor(c));
    };
    for (;;) {
        // At offset 0 both lines fall on the middle row, so the second one covers the first there.
        if (mid - offset > 0)
            line(r.top() + mid - offset, raised ? light : dark);
        line(r.top() + mid + offset, raised ? dark : light);
        if (height - mid - offset < penWidth)
            penWidth = 1;
        offset += penWidth;
        light = lighter(light, 5, 245);
        // Trace for a height of 24 (mid 12): the dark colour deepens by 10 after offsets 0 and 2,
        // by 15 after offsets 4 and 6, and then stays the same. The loop stops once mid+offset
        // passes the height.
        if (offset < mid / 2)
            dark = darker(dark, 10);
        else if (deepSteps++ < 2) // a couple of deeper steps keep the outer edge darkest
            dark = darker(dark, 15);
        if (height < mid + offset)
            break;
    }
    return light;
}

NetTreeView::NetTreeView(QWidget *parent) : QTreeView(parent)
{
    m_delegate = new TreeRowDelegate(this);
    setItemDelegate(m_delegate);
    // Mouse tracking delivers move events with no button held, which the hover frames on expand
    // buttons need.
    setMouseTracking(true);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIndentation(27);
    setExpandsOnDoubleClick(true);
    // The column is sized in updateGeometries: a name longer than the window scrolls into view
    // instead of being cut.
    header()->setStretchLastSection(false);
}

void NetTreeView::updateGeometries()
{
    // As wide as the widest shown row, and never narrower than the window, so that the rows'
    // bands still reach its right edge.
    if (model() && header()->count() > 0) {
        const int wanted = std::max(viewport()->width(), sizeHintForColumn(0));
        if (header()->sectionSize(0) != wanted)
            header()->resizeSection(0, wanted);
    }
    QTreeView::updateGeometries();
}

void NetTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // A node renamed later (the names the server sends after the tree is built) lays out no row,
    // so the column would keep its old width and cut a longer name. One update after a burst of
    // renames is enough; image changes leave the width alone.
    if ((!roles.isEmpty() && !roles.contains(Qt::DisplayRole)) || m_widthPending)
        return;
    // The flag is set before queuing, so further changes in the same pass queue nothing. The
    // lambda clears it before it re-lays out.
    m_widthPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_widthPending = false;
            updateGeometries();
        },
        Qt::QueuedConnection);
}

int NetTreeView::iconSize() const
{
    // With no images, the row height stands in for the icon width.
    return images && images->count() > 0 ? images->size().width() : rowHeight();
}

int NetTreeView::rowHeight() const
{
    // The minimum is 24 pixels. For example, a font height of 17 gives 24, and a font height of 22
    // gives 26.
    return std::max(24, fontMetrics().height() + 4);
}

void NetTreeView::ensureStripes() const
{
    // The cache holds until paintEvent clears it, so every row painted in one pass reads the same
    // parity.
    if (m_stripesValid)
        return;
    m_stripesValid = true;
    m_stripes.clear();
    m_modelStripes.clear();
    ++const_cast<NetTreeView *>(this)->stripeComputations;
    // With no stripeModel, only rows below an expanded second-level band are striped, and parity
    // restarts at each band. Rows missing from the map read as light in lightStripe.
    if (!stripeModel) {
        // Any other model: the same walk over its indexes.
        const QAbstractItemModel *m = model();
        if (!m)
            return;
        std::vector<QModelIndex> stack;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex top = m->index(r, 0);
            if (!isExpanded(top))
                continue;
            for (int b = 0; b < m->rowCount(top); ++b) {
                const QModelIndex band = m->index(b, 0, top);
                if (!isExpanded(band))
                    continue;
                bool light = false;
                // Children are pushed in reverse, so that row 0 is popped first. The walk then
                // follows the visible order: an expanded A with children A1 and A2, followed by B,
                // gives A light, A1 dark, A2 light, B dark. Children of collapsed nodes are never
                // visited.
                for (int k = m->rowCount(band) - 1; k >= 0; --k)
                    stack.push_back(m->index(k, 0, band));
                while (!stack.empty()) {
                    const QModelIndex i = stack.back();
                    stack.pop_back();
                    light = !light;
                    m_modelStripes.insert(i, light);
                    if (isExpanded(i))
                        for (int k = m->rowCount(i) - 1; k >= 0; --k)
                            stack.push_back(m->index(k, 0, i));
                }
            }
        }
        return;
    }
    const NetworkTreeModel &tree = *stripeModel;
    // The predicate tells m_stripes which node ids show children: the node must have some children
    // and its index must be expanded.
    m_stripes.compute(tree, [this, &tree](int id) {
        const NetNode *n = tree.node(id);
        return n && !n->children.empty() && isExpanded(tree.indexOf(id));
    });
}

bool NetTreeView::lightStripe(const QModelIndex &index) const
{
    ensureStripes();
    if (!stripeModel || !nodeId)
        return m_modelStripes.value(index.siblingAtColumn(0), true);
    return m_stripes.light(nodeId(index));
}

uint32_t NetTreeView::StripeColor(const QModelIndex &index) const
{
    // With no colours set, default TreeColors are used. An invalid index always gets RowColor.
    const TreeColors c = colors ? *colors : TreeColors();
    if (!index.isValid())
        return c.RowColor;
    return lightStripe(index) ? c.RowColor : c.RowShadeColor;
}

QRect NetTreeView::textRect(const QModelIndex &index) const
{
    const QRect item = visualRect(index);
    const int h = item.height();
    // One row height plus 3 pixels is left for the icon square. For example, an item left of 54
    // and height of 24 gives a text left of 81.
    const int left = item.left() + h + 3;
    const int width = fontMetrics().horizontalAdvance(index.data().toString()) + 6;
    return QRect(left, item.top(), width, h);
}

QRect NetTreeView::buttonRect(const QModelIndex &index) const
{
    const QRect x = textRect(index);
    const int h = x.height();
    const int iw = iconSize();
    // With images, the button sits to the left of the icon square. For example, text left 81, h 24
    // and iw 16 give 81−24−16−3=38. Without images, it sits two row heights to the left and is one
    // row height wide.
    const int left = images && images->count() > 0 ? x.left() - h - iw - 3 : x.left() - 2 * h - 3;
    return QRect(left, x.top(), iw, h);
}

void NetTreeView::paintEvent(QPaintEvent *event)
{
    // Stripe parity depends on which rows are visible: work it out once for this paint.
    m_stripesValid = false;
    QTreeView::paintEvent(event);
}

void NetTreeView::paintBackground(QPainter *p, const QRect &clip, const QModelIndex &index, const RowLook &look) const
{
    const TreeColors c = colors ? *colors : TreeColors();
    const QRect x = textRect(index);
    // The rectangle starts at x=0, so the band also covers the indentation. It reaches the
    // viewport edge, or 8 pixels past the text if that is wider.
    const QRect w(0, x.top(), std::max(viewport()->width(), x.right() + 8), x.height());
    p->save();
    p->setClipRect(clip);
    if (look.level >= 2 || look.nodeImage == IMG_ARH_DIAG_TYPE) {
        p->fillRect(w, qcolor(c.WindowColor));
        const int iw = iconSize();
        // The stripe starts (level+1) icon widths plus 5 pixels per level left of the text. For
        // example, level 2 with iw 16 gives x.left()−63; the area left of that keeps the window
        // colour.
        const int left = x.left() - (look.level + 1) * iw - (look.level + 1) * 5;
        p->fillRect(QRect(QPoint(left, w.top()), w.bottomRight()), qcolor(StripeColor(index)));
    } else if (look.level == 1) {
        DrawShadedBand(p, w.adjusted(0, -1, 0, 0), c.Level1BandColor, true);
    } else {
        DrawShadedBand(p, w, c.RootBandColor, true);
    }
    p->restore();
}

void NetTreeView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // Without owner drawing or a `look` callback, Qt's own branch drawing is used.
    if (!isOwnerDrawn() || !look) {
        QTreeView::drawBranches(painter, rect, index);
        return;
    }
    const RowLook lk = look(index);
    paintBackground(painter, rect, index, lk);
    // Only nodes with children get a button, an alarm bar or a hover frame; leaves get just the
    // background.
    if (!model()->hasChildren(index))
        return;
    const TreeColors c = colors ? *colors : TreeColors();
    const QRect b = buttonRect(index);
    if (pressed && *pressed == index)
        DrawShadedBand(painter, b.adjusted(5, 3, -5, -3), c.HotColor, false);
    // The alarm bar fills the bottom quarter of the button.
    if (lk.alarm > 0) {
        const int barH = b.height() / 4;
        painter->fillRect(QRect(b.left() + 3, b.top() + b.height() - barH, b.width() - 5, barH), qcolor(lk.alarmColor));
    }
    drawImage(painter, images, isExpanded(index) ? IMG_BTN_EXPANDED : IMG_BTN_COLLAPSED, b.left() + 1, b);
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    // The frame follows the live cursor position rather than the stored hover state, so it is
    // drawn whenever the pointer is strictly inside the button.
    if (cursor.x() > b.left() && cursor.x() < b.left() + b.width() - 1 && cursor.y() > b.top() &&
        cursor.y() < b.top() + b.height() - 1) {
        const int r = b.left() + b.width();
        const int bottom = b.top() + b.height();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        painter->drawPolyline(outline(b.left() + 3, b.top() + 2, r - 3, bottom - 2, 0));
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        painter->setPen(QPen(selected ? palette().color(QPalette::Light) : QColor(0xC0, 0xC0, 0xC0), 1));
        painter->drawPolyline(outline(b.left() + 3, b.top() + 2, r - 3, bottom - 2, 1));
        painter->restore();
    }
}

void NetTreeView::NetworkTreeMouseMove(const QPoint &pos)
{
    if (!isOwnerDrawn() || !hover)
        return;
    const QModelIndex index = indexAt(pos);
    QRect r;
    // Only the expand button of a node with children counts as hovered; the rest of the row clears
    // the hover.
    if (index.isValid() && model()->hasChildren(index)) {
        r = buttonRect(index);
        if (!r.contains(pos))
            r = QRect();
    }
    if (r.isValid()) {
        // When the hover moves to a new node, any press is dropped and the old frame is repainted
        // away. The new button is then repainted on later moves, at most three times (repaints 0,
        // 1 and 2).
        if (hover->node != index) {
            if (pressed)
                *pressed = QPersistentModelIndex();
            hover->repaints = 0;
            viewport()->update(hover->rect);
            hover->rect = r;
            hover->node = index;
        } else if (hover->repaints <= 2) {
            viewport()->update(r);
            ++hover->repaints;
        }
    } else if (!hover->rect.isEmpty()) {
        if (pressed)
            *pressed = QPersistentModelIndex();
        hover->repaints = 0;
        hover->node = QPersistentModelIndex();
        viewport()->update(hover->rect);
        hover->rect = QRect();
    }
}

void NetTreeView::NetworkTreeMouseUp()
{
    // The pressed look is cleared and its button repainted before the base class handles the
    // release.
    if (!isOwnerDrawn() || !pressed || !pressed->isValid())
        return;
    const QRect r = buttonRect(*pressed);
    *pressed = QPersistentModelIndex();
    viewport()->update(r);
}

void NetTreeView::mouseMoveEvent(QMouseEvent *event)
{
    NetworkTreeMouseMove(event->position().toPoint());
    QTreeView::mouseMoveEvent(event);
}

void NetTreeView::mousePressEvent(QMouseEvent *event)
{
    if (isOwnerDrawn() && pressed) {
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = indexAt(pos);
        // A press counts only on the button of a node with children. It is recorded and its button
        // repainted before Qt handles the click.
        if (index.isValid() && model()->hasChildren(index) && buttonRect(index).contains(pos)) {
            *pressed = index;
            viewport()->update(buttonRect(index));
        }
    }
    QTreeView::mousePressEvent(event);
}

void NetTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    NetworkTreeMouseUp();
    QTreeView::mouseReleaseEvent(event);
}

void NetTreeView::leaveEvent(QEvent *event)
{
    // (-1,-1) lies outside every row, so leaving the view clears the hover and any press.
    NetworkTreeMouseMove(QPoint(-1, -1));
    QTreeView::leaveEvent(event);
}

TreeRowDelegate::TreeRowDelegate(NetTreeView *view) : QStyledItemDelegate(view), m_view(view)
{}

QSize TreeRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int h = m_view->rowHeight();
    // Width is text advance plus the icon square, 3 pixels and a 12-pixel margin. For example,
    // text 100 and h 24 give 139. sizeHintForColumn reads this value for the column width.
    const int w = m_view->fontMetrics().horizontalAdvance(index.data().toString()) + h + 3 + 12;
    Q_UNUSED(option);
    return QSize(w, h);
}

void TreeRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_view->isOwnerDrawn() || !m_view->look) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    {
        const TreeColors c = m_view->colors ? *m_view->colors : TreeColors();
        const RowLook lk = m_view->look(index);
        m_view->paintBackground(painter, option.rect, index, lk);
        const QRect x = m_view->textRect(index);
        const int h = x.height();
        const bool selected = option.state & QStyle::State_Selected;
        const bool hot = option.state & QStyle::State_MouseOver;
        const int bottom = x.top() + h;
        if (selected || hot) {
            const int l = x.left() - h;
            const int r = x.left() + x.width();
            painter->save();
            // A selected row gets a sunken hot band behind its icon and text; a hovered row gets
            // only the double frame.
            if (selected)
                DrawShadedBand(painter, QRect(QPoint(l - 4, x.top() + 3), QPoint(r + 3, bottom - 4)), c.HotColor,
                               false);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
            painter->drawPolyline(outline(l - 5, x.top() + 2, r + 5, bottom - 2, 0));
            painter->setPen(QPen(selected ? m_view->palette().color(QPalette::Light) : QColor(0xC0, 0xC0, 0xC0), 1));
            painter->drawPolyline(outline(l - 5, x.top() + 2, r + 5, bottom - 2, 1));
            painter->restore();
        }
        const int iconLeft = x.left() - h - 3;
        // The coloured mark frame is drawn only when the shown icon differs from the node's own
        // image.
        if (lk.mark && lk.icon != lk.nodeImage) {
            painter->save();
            painter->setBrush(Qt::NoBrush);
            QPen pen(qcolor(*lk.mark), 3);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->drawRect(QRect(QPoint(iconLeft + 1, x.top() + 3), QPoint(iconLeft + h - 1, bottom - 3)));
            painter->restore();
        }
        drawImage(painter, m_view->images, lk.icon, iconLeft, x);
        // Rows below level 1 that are not selected use colour 0, which qcolor turns into black.
        uint32_t text = 0;
        if (selected)
            text = c.HotTextColor;
        else if (lk.level <= 1)
            text = c.BranchTextColor;
        painter->save();
        painter->setFont(m_view->font());
        painter->setPen(qcolor(text));
        const QFontMetrics fm(m_view->font());
        // The baseline centres the font's height within the row.
        const int y = x.top() + (h - fm.height()) / 2 + fm.ascent();
        painter->drawText(x.left() + 3, y, index.data().toString());
        painter->restore();
    }
}

} // namespace duve
