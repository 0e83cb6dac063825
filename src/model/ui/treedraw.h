#pragma once
// The owner-drawn rows of the network and type trees: shaded bands for the root and the stations,
// stripes below them, expand buttons from the tree image list with the alarm bar, the hover and
// pressed states of the buttons, the selection band and the icon frame in the status colour.

#include "model/treeselect.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <optional>

class QPainter;

namespace duve {

class ImageList;

// The tree window's drawing colours (platform values 0x00BBGGRR).
struct TreeColors
{
    uint32_t RootBandColor = 0xB1B1B1;
    uint32_t BranchTextColor = 0;
    uint32_t RowColor = 0xFFFFFF;
    uint32_t RowShadeColor = 0xDFDFDF;
    uint32_t HotColor = 0xD59380;
    uint32_t HotTextColor = 0xFFFFFF;
    uint32_t Level1BandColor = 0xDDDDDD;
    uint32_t WindowColor = 0xFFFFFF; // clWindow, left of a stripe
};

// What one row shows, as the tree window works it out.
struct RowLook
{
    int level = 0;
    int32_t nodeImage = -1;
    int32_t icon = -1;            // the image drawn before the text
    std::optional<uint32_t> mark; // frame around the icon
    int alarm = 0;                // worst alarm below the node: the bar under its button
    uint32_t alarmColor = 0;
};

// Fills the rectangle with lines from its middle outward, lighter above and darker below when
// raised, the reverse when sunken. Returns the lightest colour reached.
uint32_t DrawShadedBand(QPainter *painter, const QRect &r, uint32_t color, bool raised);

QColor qcolor(uint32_t colorRef);

// Hover tracking of the expand buttons, shared by both trees.
struct HoverState
{
    QPersistentModelIndex node;
    QRect rect;
    int repaints = 0;
};

class TreeRowDelegate;

class NetTreeView : public QTreeView
{
public:
    explicit NetTreeView(QWidget *parent = nullptr);

    // Set by the tree window.
    std::function<bool()> ownerDraw;
    std::function<RowLook(const QModelIndex &)> look;
    std::function<int(const QModelIndex &)> nodeId; // for the stripes; -1 outside the network tree
    const NetworkTreeModel *stripeModel = nullptr;  // the network tree's nodes, null for the type tree
    const TreeColors *colors = nullptr;
    const ImageList *images = nullptr;
    QPersistentModelIndex *pressed = nullptr; // PressedNode
    HoverState *hover = nullptr;

    bool isOwnerDrawn() const { return ownerDraw && ownerDraw(); }
    // The light stripe for the row; the stripes are computed once per paint.
    bool lightStripe(const QModelIndex &index) const;
    uint32_t StripeColor(const QModelIndex &index) const;
    // Rectangles of a row: the text (X), the expand button (B) and the icon's left.
    QRect textRect(const QModelIndex &index) const;
    QRect buttonRect(const QModelIndex &index) const;
    int iconSize() const;
    int rowHeight() const;

    // NetworkTreeMouseMove and NetworkTreeMouseUp.
    void NetworkTreeMouseMove(const QPoint &pos);
    void NetworkTreeMouseUp();

    // Counts full stripe computations (the benchmark and the tests look at it).
    int stripeComputations = 0;

protected:
    void updateGeometries() override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void paintEvent(QPaintEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class TreeRowDelegate;
    void ensureStripes() const;
    void paintBackground(QPainter *p, const QRect &clip, const QModelIndex &index, const RowLook &look) const;

    mutable StripeMap m_stripes;
    mutable QHash<QModelIndex, bool> m_modelStripes; // the same for a tree without network nodes
    mutable bool m_stripesValid = false;
    bool m_widthPending = false; // a text changed: the column's width follows once the events settle
    TreeRowDelegate *m_delegate = nullptr;
};

class TreeRowDelegate : public QStyledItemDelegate
{
public:
    explicit TreeRowDelegate(NetTreeView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    NetTreeView *m_view;
};

} // namespace duve
