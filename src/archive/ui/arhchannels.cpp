// The satellite-link window's own parts of TArhivFrm: the link controls (create, choose, rename,
// delete, master), the membership questions, the link store in the profile's settings, the link
// equipment tree, the parameter list the link charts offer, the strips' order by link, and the
// group headers (expand, collapse, station filter).

#include "archive/ui/arhiv.h"

#include "archive/linkstore.h"
#include "main/links.h"
#include "model/nettree.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <tuple>
#include <vector>

namespace duve {

namespace {

// Exclusive upper bound on the type numbers the link code accepts. Equipment of types 1 to 59999
// gets its station's name in the master text, restored members must have a type in that range, and
// a restored master may have type 0 to 59999.
constexpr int kLinkTypeLimit = 60000;

// Every question and notice here goes through this one box: attention caption, kept on top, with
// the given default button. The return value is the button code from MessageBoxSeam::show,
// compared by callers with IDYES.
int arhAsk(const QString &text, int buttons, MsgIcon icon, int defaultButton)
{
    MsgRequest box;
    box.text = text;
    box.caption = msg(MsgId::sAtten);
    box.buttons = buttons;
    box.icon = icon;
    box.topMost = true;
    box.defaultButton = defaultButton;
    return MessageBoxSeam::show(box);
}

// The guarded pointer is null once its object is deleted, and qobject_cast of null gives null. So
// callers get null for a freed panel or a non-widget, and they test for it.
QWidget *arhWidget(const QPointer<QObject> &o)
{
    return qobject_cast<QWidget *>(o.data());
}

// An object's key: station, type, number (a station is {0, 0, its number}).
ModemKey arhKeyOf(const EquipObject &o)
{
    // The field order matches the tuples in MemberKeys, so keys made here compare with stored and
    // server member keys field by field.
    return {o.Station, o.TypeEQ, o.Number};
}

// The link's name in its header: a narrow header (two groups a row) cuts it at its end rather
// than on both sides; the header's hint gives it whole.
class LinkHeaderCaption : public QLabel
{
public:
    using QLabel::QLabel;
    // A zero minimum width lets the header's layout shrink the caption below its text width. The
    // height still comes from the label.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Draws the text itself instead of calling QLabel's painting. The text is cut to the contents
    // width with a trailing ellipsis, so a long name in a narrow group keeps its start and loses
    // its end.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// A link's members, order aside: station, type, number of each.
using MemberKeys = std::vector<std::tuple<int32_t, int32_t, int32_t>>;

// Tuples sort by station, then type, then number, so two member lists holding the same objects in
// any order become equal after this.
MemberKeys sortedMembers(MemberKeys keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The members a server link has in the link window: its master and its slave modem.
MemberKeys serverLinkMembers(const CHANNEL &link)
{
    // Exactly two entries, so a server link matches only a link with those two members and no
    // others.
    return sortedMembers({{link.MasterSttn, link.MasterTypeEQ, link.MasterNumEQ},
                          {link.SlaveSttn, link.SlaveTypeEQ, link.SlaveNumEQ}});
}

// One of the server's listed links with this name and these members (sorted), or null.
const CHANNEL *serverLinkLike(const ChannelList &links, const QString &name, const MemberKeys &members)
{
    // Only server links count: an own link never matches another own link. The pointer refers into
    // links.items and holds only while that vector is not changed.
    for (const CHANNEL &c : links.items)
        if (c.FromServer && c.Note == name && serverLinkMembers(c) == members)
            return &c;
    return nullptr;
}

} // namespace

// ---- the window's role ------------------------------------------------------------------------

bool TArhivFrm::isLinkWindow() const
{
    // False when there is no DiagFrm or when another window has been registered as the link
    // window.
    return DiagFrm && DiagFrm->linkWindow == this;
}

// Needs a non-null DiagFrm, which is dereferenced at once. Registers this window as the form's
// link window and hands the form the link list and model. A mode already set is kept. The date and
// stop controls are hidden because the link window has no date input.
void TArhivFrm::makeLinkWindow(ArhivLinkRole role)
{
    // The role is moved in, so the caller's role object is left in a moved-from state.
    linkRole = std::move(role);
    DiagFrm->linkWindow = this;
    DiagFrm->links = linkRole.links;
    DiagFrm->linkModel = m_model;
    if (DiagFrm->channelsMode.isEmpty())
        DiagFrm->channelsMode = QStringLiteral("ChListMenu");
    // Each widget listed is dereferenced, so all must exist when this runs.
    for (QWidget *w :
         std::initializer_list<QWidget *>{Label1, DataEdit, DateUpDn, CalendarDownBtn, ClearBtn, StopBtn, ArhDataLbl})
        w->hide();
    // In the link window the apply button creates the charts, hence the new caption.
    ApplyBtn->setText(msg(MsgId::sCreate));
    buildLinkControls();
}

// Runs its body once per window: a second call finds ChannelBox already made and returns.
void TArhivFrm::buildLinkControls()
{
    if (ChannelBox)
        return;
    // Null when the tool panel's layout is not a box layout. The buttons and the box are then made
    // but never placed in it.
    auto *bar = qobject_cast<QBoxLayout *>(EquipToolPnl->layout());
    const auto button = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(EquipToolPnl);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    CreateChannlBtn = button("CreateChannlBtn", QStringLiteral("+"), QStringLiteral("Создать новый тракт"));
    DeleteChannlBtn = button("DeleteChannlBtn", QStringLiteral("−"), QStringLiteral("Удалить спутниковый тракт"));
    SetMainChannBtn =
        button("SetMainChannBtn", QStringLiteral("◆"), QStringLiteral("Назначить объект исходящим для тракта"));
    ChannelBox = new QComboBox(EquipToolPnl);
    ChannelBox->setObjectName(QStringLiteral("ChannelBox"));
    ChannelBox->setMinimumWidth(120);
    ChannelBox->setContextMenuPolicy(Qt::CustomContextMenu);
    if (bar) {
        // indexOf gives -1 when AllUncheckBtn is not in the bar, so the new controls then go to
        // the front.
        int at = bar->indexOf(AllUncheckBtn) + 1;
        for (QWidget *w : std::initializer_list<QWidget *>{CreateChannlBtn, DeleteChannlBtn, SetMainChannBtn})
            bar->insertWidget(at++, w);
        // Stretch 1 lets the link box take the width the buttons leave.
        bar->insertWidget(at, ChannelBox, 1);
    }
    // Both start disabled. ChannelBoxChange enables them once a link is chosen.
    DeleteChannlBtn->setEnabled(false);
    SetMainChannBtn->setEnabled(false);
    connect(CreateChannlBtn, &QToolButton::clicked, this, [this] { CreateChannlBtnClick(); });
    connect(DeleteChannlBtn, &QToolButton::clicked, this, [this] { DeleteChannlBtnClick(); });
    connect(SetMainChannBtn, &QToolButton::clicked, this, [this] { SetMainChannBtnClick(); });
    // activated fires only on the operator's choice, not on setCurrentIndex. Code that changes the
    // current item itself therefore calls ChannelBoxChange directly.
    connect(ChannelBox, &QComboBox::activated, this, [this] { ChannelBoxChange(); });
    // A right-click on the box opens the rename question, not a menu.
    connect(ChannelBox, &QComboBox::customContextMenuRequested, this, [this] { ChannelBoxContextPopup(); });
    // A query set before this call is kept. The default asks with a line edit and gives nullopt on
    // cancel.
    if (!inputQuery)
        inputQuery = [this](const QString &caption, const QString &prompt,
                            const QString &value) -> std::optional<QString> {
            bool ok = false;
            const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
            return ok ? std::optional<QString>(text) : std::nullopt;
        };

    // The menu a right-click on a group header opens. ChannelPanelMouseDown fills the two station
    // entries for the header clicked.
    ChannelsMenu = new QMenu(this);
    ChannelsMenu->setObjectName(QStringLiteral("ChannelsMenu"));
    ShowChannelsMenu = ChannelsMenu->addMenu(QStringLiteral("Показать каналы"));
    ShowChannelsMenu->setObjectName(QStringLiteral("ShowChannelsMenu"));
    ES1 = ShowChannelsMenu->addAction(QStringLiteral("ES:"));
    ES1->setObjectName(QStringLiteral("ES1"));
    ES2 = ShowChannelsMenu->addAction(QStringLiteral("ES:"));
    ES2->setObjectName(QStringLiteral("ES2"));
    ShowChannelsMenu->addSeparator();
    All1 = ShowChannelsMenu->addAction(QStringLiteral("Все"));
    All1->setObjectName(QStringLiteral("All1"));
    MenuGraphicsHide = ChannelsMenu->addAction(QStringLiteral("Свернуть все"));
    MenuGraphicsHide->setObjectName(QStringLiteral("MenuGraphicsHide"));
    MenuGraphicsShow = ChannelsMenu->addAction(QStringLiteral("Развернуть все"));
    MenuGraphicsShow->setObjectName(QStringLiteral("MenuGraphicsShow"));
    // All three entries share one handler, which tells the "all" entry apart by the sender.
    for (QAction *a : {ES1, ES2, All1})
        connect(a, &QAction::triggered, this, [this, a] { ES1Click(a); });
    connect(MenuGraphicsHide, &QAction::triggered, this, [this] { MenuGraphicsHideClick(); });
    connect(MenuGraphicsShow, &QAction::triggered, this, [this] { MenuGraphicsShowClick(); });
}

// The custom WM_ARHIV_GRAPH message builds the link charts. The groups are fitted only when
// CreateChannelGraphics reports success. The message is consumed in both cases, and any other
// event goes to QWidget.
bool TArhivFrm::event(QEvent *event)
{
    if (event->type() == static_cast<QEvent::Type>(WM_ARHIV_GRAPH)) {
        if (DiagFrm && DiagFrm->CreateChannelGraphics())
            DiagFrm->fitLinkGroups();
        return true;
    }
    return QWidget::event(event);
}

// ---- panels ------------------------------------------------------------------------------------

int TArhivFrm::linkGroupHeight() const
{
    // 1.5 times the height of an X in the form's font, for example 18 pixels for a 12-pixel glyph.
    // This is the height of a closed group.
    return int(1.5 * DiagFrm->fontMetrics().boundingRect(QStringLiteral("X")).height());
}

// Makes a closed group for the link at the given y inside the strips area, with a coloured
// clickable header. The panels are stored in the link, and freeLinkView deletes them.
void TArhivFrm::makeLinkPanels(CHANNEL &link, const QString &caption, const QString &hint, const QColor &back,
                               const QColor &text, int top)
{
    const int height = linkGroupHeight();
    auto *group = new QFrame(DiagFrm->strips);
    group->setObjectName(QStringLiteral("GroupPnl"));
    group->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    group->setLineWidth(1);
    // The header sits above the layout, which holds only the strips: a closed group then cuts its
    // strips off below the header instead of squeezing header and strips into its height.
    const int headerHeight = height - 2 * group->frameWidth();
    auto *gl = new QVBoxLayout(group);
    // The top margin reserves the header's room, so the strips the layout gets start below it.
    gl->setContentsMargins(0, headerHeight, 0, 0);
    gl->setSpacing(0);
    gl->setAlignment(Qt::AlignTop);
    group->move(0, top + 10);
    // The starting height equals header plus frames, which collapsedHeights computes as the closed
    // height. A new group therefore starts closed.
    group->setFixedHeight(height);
    // This window watches the group, the header and the caption, and headerEvent handles the
    // header's and the caption's mouse events.
    group->installEventFilter(this);

    auto *header = new QFrame(group);
    header->setObjectName(QStringLiteral("HeaderPnl"));
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setLineWidth(1);
    header->setFixedHeight(headerHeight);
    header->setAutoFillBackground(true);
    QPalette p = header->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::WindowText, text);
    header->setPalette(p);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(11);
    header->setFont(f);
    header->setCursor(Qt::PointingHandCursor);
    header->setToolTip(hint);
    // Tracking makes moves without a button arrive, and headerEvent passes them on to
    // ChannelMouseMove.
    header->setMouseTracking(true);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(2, 0, 2, 0);
    auto *name = new LinkHeaderCaption(caption, header);
    name->setObjectName(QStringLiteral("HeaderCaption"));
    name->setAlignment(Qt::AlignCenter);
    name->setTextFormat(Qt::PlainText);
    name->setMouseTracking(true);
    // The caption covers the header, so its presses must reach the same handler. headerEvent
    // recognises it by its object name and parent.
    name->installEventFilter(this);
    hl->addWidget(name, 1);
    header->installEventFilter(this);
    // The header is outside the group's layout, so it is placed by hand inside the group's frame.
    header->setGeometry(group->contentsRect().left(), group->contentsRect().top(), group->contentsRect().width(),
                        headerHeight);
    link.GroupPnl = group;
    link.HeaderPnl = header;
    group->show();
}

// ---- the link controls -------------------------------------------------------------------------

CHANNEL *TArhivFrm::chosenLink() const
{
    // The box's item data holds the link Id (set in AddChannel). Null when there is no current
    // item, no list, or no link with that Id.
    if (!ChannelBox || ChannelBox->currentIndex() < 0 || !linkRole.links)
        return nullptr;
    return linkRole.links->byId(ChannelBox->currentData().toInt());
}

// Adds a copy of the record to the list, the link box, the network tree and the strips area, and
// makes it the current link. False only when there is no list or no box.
bool TArhivFrm::AddChannel(const CHANNEL &record)
{
    if (!linkRole.links || !ChannelBox)
        return false;
    // The new group goes below all existing groups, at the sum of their heights. For example,
    // groups of 18 and 240 put it at y 258.
    int y = 0;
    for (const CHANNEL &c : linkRole.links->items)
        if (QWidget *g = arhWidget(c.GroupPnl))
            y += g->height();
    CHANNEL &link = linkRole.links->add(record);
    ChannelBox->addItem(link.Note, link.Id);
    // Making it current is what lets callers such as LoadChannels find the new link through
    // chosenLink. activated is not emitted here.
    ChannelBox->setCurrentIndex(ChannelBox->count() - 1);
    // The link node goes under the last level-1 child of the tree's first node that shows the
    // links image. Without such a child the link gets no node.
    if (NetworkTreeModel *tree = linkRole.tree) {
        const int root = tree->firstNode();
        if (root >= 0 && !tree->childrenOf(root).empty()) {
            const std::vector<int> &kids = tree->childrenOf(root);
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
                const NetNode *n = tree->node(*it);
                if (n && tree->level(*it) == 1 && n->image == IMG_LINKS) {
                    link.LinkNode = tree->addNode(*it, link.Note, IMG_LINK_STATION, NodeKind::Link);
                    break;
                }
            }
        }
    }
    // The header hint shows both stations and then the name. For example, master at "North", slave
    // at "South" and name "Link #1" give "North - South", a line break, then "Link #1". With no
    // resolved pair the hint is the name alone.
    if (!link.GroupPnl) {
        QString hint = link.Note;
        const EquipObjectPtr master = m_model ? findModem(*m_model, link.masterObjectKey()) : nullptr;
        const EquipObjectPtr slave = m_model ? link.SlaveMdm(*m_model) : nullptr;
        const EquipObjectPtr ms = master ? master->sttnPT.lock() : nullptr;
        const EquipObjectPtr ss = slave ? slave->sttnPT.lock() : nullptr;
        if (ms && ss)
            hint = ms->Name + QStringLiteral(" - ") + ss->Name;
        if (hint != link.Note)
            hint += QStringLiteral("\r") + link.Note;
        const QPalette pal = QApplication::palette();
        makeLinkPanels(link, link.Note, hint, pal.color(QPalette::Highlight), pal.color(QPalette::HighlightedText), y);
    }
    if (DiagFrm)
        DiagFrm->UpdateChannelsPosition();
    return true;
}

void TArhivFrm::CreateChannlBtnClick()
{
    try {
        CHANNEL link;
        // Names count the box's items: with two links present the new one is named with "#3".
        link.Note = msg(MsgId::sArhChannl) + QStringLiteral(" #") + QString::number(ChannelBox->count() + 1);
        if (AddChannel(link)) {
            DeleteChannlBtn->setEnabled(true);
            // Called directly because setting the current index in AddChannel does not emit
            // activated.
            ChannelBoxChange();
        }
    } catch (...) {
    }
}

// Recomputes the tree marks for the chosen link. Every master and link mark is reset first. The
// chosen link's master is then raised, and its other strip objects are marked as link members. The
// master button's hint is filled in as well.
void TArhivFrm::ChannelBoxChange()
{
    if (!isLinkWindow())
        return;
    try {
        // Marks are ordered: any station above StationNormal and any equipment above EquipShown
        // carries a master or link mark from an earlier choice, and falls back.
        for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *s = EquipTree->topLevelItem(i);
            if (mark(s) > StationNormal)
                markNode(s, StationNormal);
            for (int j = 0; j < s->childCount(); ++j)
                if (mark(s->child(j)) > EquipShown)
                    markNode(s->child(j), EquipShown);
        }
        CHANNEL *link = chosenLink();
        DeleteChannlBtn->setEnabled(link != nullptr);
        SetMainChannBtn->setEnabled(link != nullptr);
        // With no link chosen the marks stay reset and both buttons are off.
        if (!link)
            return;
        QString text = msg(MsgId::sArhMastrNo);
        const EquipObjectPtr master = m_model ? findModem(*m_model, link->masterObjectKey()) : nullptr;
        if (master) {
            text = msg(MsgId::sArhMastrSt1);
            // Stations (type 0) and types outside 1 to 59999 get no station prefix. An unresolved
            // station shows as "#" followed by its number.
            if (master->TypeEQ >= 1 && master->TypeEQ < kLinkTypeLimit) {
                const EquipObjectPtr st = master->sttnPT.lock();
                text += (st ? st->Name : QStringLiteral("#") + QString::number(master->Station)) + QLatin1Char(' ');
            }
            text += QStringLiteral("'") + master->Name + QStringLiteral("' ") + msg(MsgId::sArhMastrSt2) +
                    QStringLiteral(" '") + link->Note + QStringLiteral("'");
            bool marked = false;
            // Only the first node holding the master is raised: a station by one step, equipment
            // by two, counted from the mark just reset.
            for (int i = 0; i < EquipTree->topLevelItemCount() && !marked; ++i) {
                QTreeWidgetItem *s = EquipTree->topLevelItem(i);
                if (objectOfNode(s) == master) {
                    markNode(s, mark(s) + 1);
                    marked = true;
                }
                for (int j = 0; j < s->childCount() && !marked; ++j)
                    if (objectOfNode(s->child(j)) == master) {
                        markNode(s->child(j), mark(s->child(j)) + 2);
                        marked = true;
                    }
            }
        }
        SetMainChannBtn->setToolTip(text + QStringLiteral("\r") + msg(MsgId::sArhMastrSt3));
        // The other objects with a strip in this link are marked as link members. The master keeps
        // its raised mark.
        for (const EQ_ARHIV &e : DiagFrm->chartList) {
            if (e.linkId != link->Id)
                continue;
            const EquipObjectPtr o = e.object.lock();
            if (!o || o == master)
                continue;
            for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
                QTreeWidgetItem *s = EquipTree->topLevelItem(i);
                for (int j = 0; j < s->childCount(); ++j)
                    if (objectOfNode(s->child(j)) == o)
                        markNode(s->child(j), EquipLink);
            }
        }
    } catch (...) {
    }
}

// Renames the chosen link from the box's right-click. The new name goes to the tree node, the
// header caption and the box item, and the store is rewritten.
void TArhivFrm::ChannelBoxContextPopup()
{
    try {
        CHANNEL *link = chosenLink();
        if (!link || !inputQuery)
            return;
        const std::optional<QString> answer =
            inputQuery(msg(MsgId::sArhNameEdit), msg(MsgId::sArhNameNew), ChannelBox->currentText());
        // A cancel or an empty answer changes nothing. The trim comes after this test.
        if (!answer || answer->isEmpty())
            return;
        const QString name = answer->trimmed();
        // An unchanged name skips the store rewrite.
        if (name == ChannelBox->currentText())
            return;
        link->Note = name;
        if (linkRole.tree && link->LinkNode >= 0 && linkRole.tree->isAlive(link->LinkNode))
            linkRole.tree->setText(link->LinkNode, name);
        if (QWidget *header = arhWidget(link->HeaderPnl))
            if (auto *caption = header->findChild<QLabel *>(QStringLiteral("HeaderCaption")))
                caption->setText(name);
        ChannelBox->setItemText(ChannelBox->currentIndex(), name);
        SaveChannels();
    } catch (...) {
    }
}

// An index past the end is ignored.
void TArhivFrm::removeLinkStrip(std::size_t at)
{
    auto &list = DiagFrm->chartList;
    if (at >= list.size())
        return;
    // Freeing a strip lays the window out one chart a row; the operator's layout comes back after.
    const int32_t single = DiagFrm->config.Single;
    DeleteChartStrip(list[at]);
    list.erase(list.begin() + std::ptrdiff_t(at));
    // The layout is applied again only when deleting the strip changed the row setting.
    if (DiagFrm->config.Single != single) {
        DiagFrm->config.Single = single;
        DiagFrm->applyRowLayout();
    }
}

// Removes the box item holding this link Id, if any, and selects the item now at its place or the
// new last one. For example, removing the third of three selects the second. An empty box disables
// the delete button.
void TArhivFrm::forgetChannelBoxItem(int32_t linkId)
{
    if (!ChannelBox)
        return;
    const int at = ChannelBox->findData(linkId);
    if (at < 0)
        return;
    ChannelBox->removeItem(at);
    if (ChannelBox->count() == 0) {
        ChannelBox->setCurrentIndex(-1);
        DeleteChannlBtn->setEnabled(false);
    } else {
        ChannelBox->setCurrentIndex(std::min(at, ChannelBox->count() - 1));
    }
}

// Removes every strip of the link, then clears the tree marks its objects no longer need. It takes
// away the link's tree node and, when left empty, its station node. Finally it deletes the link's
// panels. The link stays in the list.
void TArhivFrm::freeLinkView(CHANNEL &c)
{
    // The index advances only past strips kept, because erasing shifts the next strip into the
    // current place.
    for (std::size_t i = 0; i < DiagFrm->chartList.size();) {
        if (DiagFrm->chartList[i].linkId != c.Id) {
            ++i;
            continue;
        }
        const EquipObjectPtr o = DiagFrm->chartList[i].object.lock();
        removeLinkStrip(i);
        // The object's node is cleared unless another link made here still holds it.
        const bool heldHere = o && std::any_of(DiagFrm->chartList.begin(), DiagFrm->chartList.end(),
                                               [&](const EQ_ARHIV &e) {
                                                   // Server links are left out, so an object also shown
                                                   // by a server link still has its node cleared.
                                                   const CHANNEL *l = linkRole.links->byId(e.linkId);
                                                   return e.object.lock() == o && l && l->Id != c.Id &&
                                                          !l->FromServer;
                                               });
        // A station node returns to normal and equipment nodes are hidden again.
        if (o && !heldHere)
            for (int s = 0; s < EquipTree->topLevelItemCount(); ++s) {
                QTreeWidgetItem *st = EquipTree->topLevelItem(s);
                if (objectOfNode(st) == o)
                    markNode(st, StationNormal);
                for (int j = 0; j < st->childCount(); ++j)
                    if (objectOfNode(st->child(j)) == o)
                        markNode(st->child(j), EquipHidden);
            }
    }
    if (linkRole.tree && c.LinkNode >= 0 && linkRole.tree->isAlive(c.LinkNode))
        linkRole.tree->removeNode(c.LinkNode);
    c.LinkNode = -1;
    // The station node goes only once it has no children left. Every link that pointed at it
    // forgets it, so none removes a dead node later.
    if (c.SttnNode >= 0 && linkRole.tree && linkRole.tree->isAlive(c.SttnNode) &&
        linkRole.tree->childrenOf(c.SttnNode).empty()) {
        const int node = c.SttnNode;
        linkRole.tree->removeNode(node);
        for (CHANNEL &other : linkRole.links->items)
            if (other.SttnNode == node)
                other.SttnNode = -1;
    }
    // The header is a child of the group, so it is deleted first. The guarded pointers turn null
    // after each delete, which keeps the group's delete from touching it twice.
    try {
        delete c.AuxCtl.data();
        delete c.HeaderPnl.data();
        delete c.GroupPnl.data();
    } catch (...) {
    }
}

// Removes own links that duplicate a server link: the same name and the same set of members, taken
// from the link's strips. For example, an own "Link A" with strips of (3,5,1) and (7,5,2) matches
// a server "Link A" with master (7,5,2) and slave (3,5,1). Nothing is saved here.
void TArhivFrm::dropServerLinkCopies()
{
    if (!linkRole.links || !DiagFrm)
        return;
    try {
        // Ids are gathered first so the list is not changed while it is being walked.
        std::vector<int32_t> copies;
        for (const CHANNEL &c : linkRole.links->items) {
            if (c.FromServer)
                continue;
            MemberKeys members;
            for (const EQ_ARHIV &e : DiagFrm->chartList)
                if (const EquipObjectPtr o = e.object.lock(); o && e.linkId == c.Id)
                    members.emplace_back(o->Station, o->TypeEQ, o->Number);
            if (serverLinkLike(*linkRole.links, c.Note, sortedMembers(std::move(members))))
                copies.push_back(c.Id);
        }
        if (copies.empty())
            return;
        for (int32_t id : copies)
            if (CHANNEL *c = linkRole.links->byId(id)) {
                freeLinkView(*c);
                forgetChannelBoxItem(id);
            }
        // Links are erased only after their views and box items are gone, because freeLinkView and
        // forgetChannelBoxItem look them up by Id.
        std::erase_if(linkRole.links->items, [&](const CHANNEL &c) {
            return std::find(copies.begin(), copies.end(), c.Id) != copies.end();
        });
        ChannelBoxChange();
        DiagFrm->UpdateChannelsPosition();
    } catch (...) {
    }
}

// After confirmation, deletes the chosen link along with every link that shares a modem with it by
// SameChannelModem. Each loses its map lines, strips, nodes, panels and box item. The rest are
// then renumbered and saved.
void TArhivFrm::DeleteChannlBtnClick()
{
    try {
        CHANNEL *link = chosenLink();
        if (!link || !DiagFrm)
            return;
        // The default button is No, so Enter keeps the link.
        if (arhAsk(msg(MsgId::sArhChnDel) + link->Note + QStringLiteral("'?"), MB_YESNO, MsgIcon::Question, IDNO) !=
            IDYES)
            return;
        std::vector<int32_t> doomed{link->Id};
        // A copy, because the chosen link's element is erased from the list below.
        const CHANNEL deleted = *link;
        for (const CHANNEL &c : linkRole.links->items)
            if (c.Id != deleted.Id && SameChannelModem(c, deleted))
                doomed.push_back(c.Id);
        for (int32_t id : doomed) {
            CHANNEL *c = linkRole.links->byId(id);
            if (!c)
                continue;
            // The map's link lines at the master's station.
            if (const EquipObjectPtr master = m_model ? findModem(*m_model, c->masterObjectKey()) : nullptr;
                master && linkRole.eraseMapLines)
                linkRole.eraseMapLines(master->TypeEQ == 0 ? master->Number : master->Station);
            freeLinkView(*c);
            // Other links lose their box items here. The current item is removed after the list is
            // erased.
            if (id != deleted.Id)
                forgetChannelBoxItem(id);
        }
        const int at = ChannelBox->currentIndex();
        std::erase_if(linkRole.links->items,
                      [&](const CHANNEL &c) { return std::find(doomed.begin(), doomed.end(), c.Id) != doomed.end(); });
        ChannelBox->removeItem(at);
        if (ChannelBox->count() == 0) {
            ChannelBox->setCurrentIndex(-1);
            DeleteChannlBtn->setEnabled(false);
        } else {
            ChannelBox->setCurrentIndex(std::min(at, ChannelBox->count() - 1));
        }
        // Renumbers the remaining links and sets their strip sort keys again before the store is
        // rewritten.
        SortChannelCharts();
        SaveChannels();
        ChannelBoxChange();
        DiagFrm->UpdateChannelsPosition();
    } catch (...) {
    }
}

// Makes the selected tree object the chosen link's master. The old master's map lines, strip and
// mark are undone. The new object is taken as master from any other own link. An equipment master
// gets a strip under this link and a station master only a mark. The store is then rewritten.
void TArhivFrm::SetMainChannBtnClick()
{
    try {
        CHANNEL *link = chosenLink();
        QTreeWidgetItem *node = EquipTree->currentItem();
        if (!link || !node) {
            // With no link or no selected node the operator is told how to choose one, and nothing
            // changes.
            arhAsk(msg(MsgId::sArhMastrNt1) + QStringLiteral("\r") + msg(MsgId::sArhMastrNt2), MB_OK,
                   MsgIcon::Information, 0);
            return;
        }
        const EquipObjectPtr object = objectOfNode(node);
        const EquipObjectPtr old = m_model ? findModem(*m_model, link->masterObjectKey()) : nullptr;
        // Choosing the present master again, or a node without an object, does nothing.
        if (!object || object == old)
            return;
        if (arhAsk(msg(MsgId::sArhMastrNt3) + node->text(0) + msg(MsgId::sArhMastrNt4) + link->Note +
                       QStringLiteral("'?"),
                   MB_YESNO, MsgIcon::Question, 0) != IDYES)
            return;
        // Removes only the first strip showing the object, whatever its link.
        const auto dropFirstStrip = [this](const EquipObjectPtr &o) {
            auto &list = DiagFrm->chartList;
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].object.lock() == o) {
                    removeLinkStrip(i);
                    return;
                }
        };
        // The first tree node, station or equipment, that holds the object.
        const auto nodeOf = [this](const EquipObjectPtr &o) -> QTreeWidgetItem * {
            for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
                QTreeWidgetItem *s = EquipTree->topLevelItem(i);
                if (objectOfNode(s) == o)
                    return s;
                for (int j = 0; j < s->childCount(); ++j)
                    if (objectOfNode(s->child(j)) == o)
                        return s->child(j);
            }
            return nullptr;
        };
        if (old) {
            if (linkRole.eraseMapLines)
                linkRole.eraseMapLines(old->TypeEQ == 0 ? old->Number : old->Station);
            // An equipment master had its own strip, which goes, and its node is hidden again. A
            // station master only had a mark.
            if (old->TypeEQ != 0) {
                dropFirstStrip(old);
                if (QTreeWidgetItem *n = nodeOf(old))
                    markNode(n, EquipHidden);
            } else if (QTreeWidgetItem *n = nodeOf(old)) {
                markNode(n, StationNormal);
            }
        }
        // An object is the master of one link only.
        const ModemKey key = arhKeyOf(*object);
        // Only the first own link with this key loses it. Server links keep theirs.
        for (CHANNEL &c : linkRole.links->items)
            if (!c.FromServer && c.hasChosenMaster() && c.ChosenMaster == key) {
                c.ChosenMaster = {};
                c.MasterLevel = 0;
                break;
            }
        // The object's earlier strip, as a plain member, is removed so it is not shown twice once
        // it gets its master strip.
        if (object->TypeEQ != 0)
            dropFirstStrip(object);
        // A node with a parent is equipment (level 1). A top-level node is a station (level 0).
        link->MasterLevel = node->parent() ? 1 : 0;
        link->ChosenMaster = key;
        if (object->TypeEQ != 0) {
            markNode(node, EquipMaster);
            // The master strip belongs to this link, and Apply becomes available to build it.
            addStrip(object, link->Id);
            ApplyBtn->setEnabled(true);
            SortChannelCharts();
        } else {
            markNode(node, StationMaster);
        }
        SaveChannels();
    } catch (...) {
    }
}

// The link window's questions before a membership change. A single equipment node: adding asks
// for the chosen link, removing names the strip's link; a station: both ask for the chosen link.
bool TArhivFrm::linkCheck(QTreeWidgetItem *node)
{
    // Returns whether the membership change on this node may go ahead.
    CHANNEL *link = chosenLink();
    if (node->parent()) {
        const EquipObjectPtr o = objectOfNode(node);
        if (!o)
            return false;
        // A mark below EquipShown means the object has no strip yet, so this is an addition.
        if (mark(node) < EquipShown) {
            if (!link) {
                arhAsk(msg(MsgId::sArhChnSel), MB_OK, MsgIcon::Information, 0);
                ChannelBox->setFocus();
                return false;
            }
            return arhAsk(msg(MsgId::sArhEqAdd1) + node->text(0) + QStringLiteral("'\r") + msg(MsgId::sArhEqAdd2) +
                              link->Note + QStringLiteral("'?"),
                          MB_YESNO, MsgIcon::Question, IDNO) == IDYES;
        }
        // The object's first strip names the link it is removed from.
        for (const EQ_ARHIV &e : DiagFrm->chartList) {
            if (e.object.lock() != o)
                continue;
            CHANNEL *owner = linkRole.links->byId(e.linkId);
            // A strip whose link is gone is removed without a question.
            if (!owner)
                return true;
            if (arhAsk(msg(MsgId::sArhEqDel1) + node->text(0) + QStringLiteral("'\r") + msg(MsgId::sArhEqDel2) +
                           owner->Note + QStringLiteral("'?"),
                       MB_YESNO, MsgIcon::Question, IDNO) != IDYES)
                return false;
            // Removing the link's equipment master also clears it as master.
            if (owner->MasterLevel == 1 && owner->ChosenMaster == arhKeyOf(*o)) {
                owner->ChosenMaster = {};
                owner->MasterLevel = 0;
            }
            return true;
        }
        // An object with no strip is let through without a question.
        return true;
    }
    if (!link) {
        arhAsk(msg(MsgId::sArhChnSel), MB_OK, MsgIcon::Information, 0);
        return false;
    }
    // A checked CheckBtn means the station's equipment is being removed, otherwise added. The
    // default answer is No.
    const QString text =
        CheckBtn->isChecked()
            ? msg(MsgId::sArhAllDel1) + node->text(0) + QStringLiteral("'\r") + msg(MsgId::sArhAllDel2)
            : msg(MsgId::sArhAllAdd1) + link->Note + QStringLiteral("'\r") + msg(MsgId::sArhAllAdd2) + node->text(0);
    return arhAsk(text, MB_YESNO, MsgIcon::Information, IDNO) == IDYES;
}

// ---- the store ---------------------------------------------------------------------------------

void TArhivFrm::SaveChannels()
{
    // Without a profile key or a list the store is left as it is.
    if (linkRole.profileKey.isEmpty() || !linkRole.links)
        return;
    try {
        RegistryIniFile reg(linkRole.profileKey);
        // An unwritable store is left untouched, with its old contents.
        if (!reg.writable())
            return;
        // The store is rewritten whole: the store's section and every section under it go, whatever
        // its count says.
        const QString under = SettingsStore::normalizedName(QStringLiteral("SatChannels\\"));
        for (const QString &section : reg.readSections())
            if (section.startsWith(under, Qt::CaseInsensitive))
                reg.eraseSection(section);
        reg.eraseSection(QStringLiteral("SatChannels"));
        // Only the links made here: the server's come from the server at each run, and a stored
        // copy would show them twice.
        const auto own = int32_t(std::count_if(linkRole.links->items.begin(), linkRole.links->items.end(),
                                               [](const CHANNEL &c) { return !c.FromServer; }));
        if (own > 0) {
            // The count is of own links. Sections are numbered from 1 in list order among own
            // links.
            reg.writeInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), own);
            int i = 0;
            for (const CHANNEL &link : linkRole.links->items) {
                if (link.FromServer)
                    continue;
                const QString section = linkStoreSection(++i);
                // The master is written only when it resolves in the model.
                if (const EquipObjectPtr master = m_model ? findModem(*m_model, link.masterObjectKey()) : nullptr) {
                    reg.writeInteger(section, QStringLiteral("Master_Sttn"), master->Station);
                    reg.writeInteger(section, QStringLiteral("Master_TypeEQ"), master->TypeEQ);
                    reg.writeInteger(section, QStringLiteral("Master_NumEQ"), master->Number);
                }
                int j = 0;
                for (const EQ_ARHIV &e : DiagFrm->chartList) {
                    const EquipObjectPtr o = e.object.lock();
                    if (e.linkId != link.Id || !o)
                        continue;
                    // Members are numbered from 1 within each link, in strip order.
                    ++j;
                    reg.writeInteger(section, linkStoreMemberIdent(j, "Sttn"), o->Station);
                    reg.writeInteger(section, linkStoreMemberIdent(j, "TypeEQ"), o->TypeEQ);
                    reg.writeInteger(section, linkStoreMemberIdent(j, "NumEQ"), o->Number);
                }
                // A link without strips gets no name or member count. Its section holds at most
                // its master. For example, three own links where the second has no strips give
                // sections 1 and 3 with names and section 2 without.
                if (j > 0) {
                    reg.writeString(section, QStringLiteral("name"), link.Note);
                    reg.writeInteger(section, QStringLiteral("EQ_count"), j);
                }
            }
        }
        // Flushes the rewritten store.
        reg.sync();
    } catch (...) {
    }
}

void TArhivFrm::LoadChannels()
{
    // Runs once per window. The flag is set before the read, so a failed read is not tried again.
    if (m_channelsLoaded || linkRole.profileKey.isEmpty() || !linkRole.links || !m_model)
        return;
    m_channelsLoaded = true;
    try {
        // The links and members the store holds, read once each: its counts only say what it
        // should hold.
        LinkStore store;
        {
            RegistryIniFile reg(linkRole.profileKey);
            // The settings object exists only for the read. The links are built from the parsed
            // store afterwards.
            store = readLinkStore(reg);
        }
        for (const QString &text : store.disagreements)
            logError(QStringLiteral("TArhivFrm::LoadChannels ") + text);
        for (const StoredLink &stored : store.links) {
            CHANNEL link;
            link.Number = stored.number;
            link.Note = stored.name;
            MemberKeys members;
            for (const StoredLinkObject &o : stored.members) {
                // Members with a non-positive station or number, or a type outside 1 to 59999, are
                // skipped.
                if (o.station <= 0 || o.number <= 0 || o.type <= 0 || o.type >= kLinkTypeLimit)
                    continue;
                members.emplace_back(o.station, o.type, o.number);
            }
            // Earlier stores kept the server's links too: such a copy is not the operator's link.
            if (serverLinkLike(*linkRole.links, link.Note, sortedMembers(members)))
                continue;
            const auto &[s, t, m] = stored.master;
            // The master is taken only when it resolves in the model, and then with the model
            // object's own key.
            if (m > 0 && t >= 0 && t < kLinkTypeLimit)
                if (const EquipObjectPtr master = findModem(*m_model, ModemKey{s, t, m}))
                    link.ChosenMaster = arhKeyOf(*master);
            if (!AddChannel(link))
                continue;
            // AddChannel made the new link current, so this is the link just added.
            const CHANNEL *added = chosenLink();
            if (!added)
                continue;
            const int32_t addedId = added->Id;
            // Each member is looked up by station, type and number among the equipment nodes. Only
            // the first station holding a match is used.
            for (const auto &[st, ty, nu] : members) {
                for (int a = 0; a < EquipTree->topLevelItemCount(); ++a) {
                    QTreeWidgetItem *sn = EquipTree->topLevelItem(a);
                    QTreeWidgetItem *hit = nullptr;
                    for (int b = 0; b < sn->childCount() && !hit; ++b) {
                        const EquipObjectPtr o = objectOfNode(sn->child(b));
                        if (o && o->Station == st && o->TypeEQ == ty && o->Number == nu)
                            hit = sn->child(b);
                    }
                    if (!hit)
                        continue;
                    if (mark(hit) >= EquipShown) {
                        // Already a member of a link read before (earlier stores could hold an
                        // object twice): restoring adds, it never takes the object from that link.
                        if (const EquipObjectPtr o = objectOfNode(hit)) {
                            // The object keeps its strip in the earlier link and gets another one
                            // in this link.
                            addStrip(o, addedId);
                            SortChannelCharts();
                        }
                    } else {
                        EquipTree->setCurrentItem(hit);
                        // An object not yet shown is added to the current link through the same
                        // double-click handler the operator uses.
                        EquipTreeDblClick(hit);
                    }
                    break;
                }
            }
        }
        // Each restored member was marked as an addition to the link read then; the marks are
        // those of the link chosen now (the last one read).
        if (!store.links.empty())
            ChannelBoxChange();
    } catch (...) {
    }
}

// ---- the equipment tree and the parameter list -------------------------------------------------

void TArhivFrm::ShowChannelEquipment()
{
    // Rebuilds the equipment tree: a top-level node for each station that has equipment of a
    // flagged type, with that equipment as hidden children.
    try {
        EquipTree->clear();
        // Type 0 holds the stations.
        const ObjectTypePtr stations = m_model ? m_model->FindType(0) : nullptr;
        if (!stations || !stations->hasObjects()) {
            trace(QStringLiteral("TArhivFrm::ShowChannelEquipment Station Type not found."));
            return;
        }
        for (const EquipObjectPtr &s : *stations->Objects) {
            if (!s)
                continue;
            QTreeWidgetItem *root = nullptr;
            for (const ObjectTypePtr &r : m_model->ObjectTypeList) {
                // Only types with bit 1 of their flags set, and with objects, give equipment
                // nodes.
                if (!r || !(r->TypeFlags & 1) || !r->hasObjects())
                    continue;
                for (const EquipObjectPtr &o : *r->Objects) {
                    if (!o || o->Station != s->Number)
                        continue;
                    // The station node is made with its first piece of equipment, so a station
                    // without any flagged equipment has no node.
                    if (!root) {
                        root = new QTreeWidgetItem(EquipTree, {s->Name});
                        setObjectOfNode(root, s);
                        markNode(root, StationNormal);
                    }
                    // A caption such as "Modem 1 [#4]" when the name already contains the type
                    // name "Modem". Otherwise the type name is added, as in "Rx [Modem #4]".
                    QString caption = o->Name + QStringLiteral(" [");
                    if (!caption.contains(r->Name))
                        caption += r->Name + QLatin1Char(' ');
                    caption += QStringLiteral("#") + QString::number(o->Number) + QLatin1Char(']');
                    auto *node = new QTreeWidgetItem(root, {caption});
                    setObjectOfNode(node, o);
                    markNode(node, EquipHidden);
                }
            }
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TArhivFrm::ShowChannelEquipment Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Builds the parameter list offered for link charts from the types of every link's master and
// slave. A parameter whose chart menu caption is already listed is left out.
void TArhivFrm::CollectChannelParameters()
{
    if (!linkRole.links || !m_model)
        return;
    TmiPrmList.clear();
    // An empty caption for a null parameter or a menu index out of range.
    const auto captionOf = [this](const TParameter *p) -> QString {
        if (!p || p->chartMenuItem < 0 || std::size_t(p->chartMenuItem) >= m_model->chartMenuItems.size())
            return QString();
        return m_model->chartMenuItems[std::size_t(p->chartMenuItem)].caption;
    };
    for (const CHANNEL &link : linkRole.links->items) {
        // The master and the slave of each link. An unresolved one is skipped.
        for (const EquipObjectPtr &o : {findModem(*m_model, link.masterObjectKey()), link.SlaveMdm(*m_model)}) {
            const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
            if (!t || !t->Params)
                continue;
            // Taken once per object, so the first object's parameters are all listed, even those
            // whose captions repeat. Parameters with no caption are always listed.
            const bool first = TmiPrmList.empty();
            for (const ParameterPtr &p : *t->Params) {
                if (!p)
                    continue;
                const QString caption = captionOf(p.get());
                // Two types' parameters with one menu caption are one entry.
                const bool same = !first && !caption.isEmpty() &&
                                  std::any_of(TmiPrmList.begin(), TmiPrmList.end(),
                                              [&](const TParameter *q) { return captionOf(q) == caption; });
                if (!same)
                    TmiPrmList.push_back(p.get());
            }
        }
    }
}

// ---- the strips' order ---------------------------------------------------------------------------

void TArhivFrm::SortChannelCharts()
{
    // Renumbers the links by list position, counts their strips, gives every strip a sort key from
    // its link's position and orders the strip list by those keys.
    if (!linkRole.links)
        return;
    try {
        int32_t n = 0;
        for (CHANNEL &link : linkRole.links->items) {
            link.ChartCount = 0;
            link.Number = n;
            if (DiagFrm)
                for (EQ_ARHIV &e : DiagFrm->chartList) {
                    if (e.linkId != link.Id)
                        continue;
                    ++link.ChartCount;
                    const EquipObjectPtr o = e.object.lock();
                    const bool slave = o && link.FromServer && o->Number == link.SlaveNumEQ &&
                                       o->Station == link.SlaveSttn && o->TypeEQ == link.SlaveTypeEQ;
                    // Twenty keys per link. A server link's slave strip comes one after the rest
                    // of that link, for example 40 and 41 for the third link.
                    e.sortKey = n * 20 + (slave ? 1 : 0);
                }
            // A chosen equipment master adds one to the count. A station master adds nothing.
            if (link.hasChosenMaster() && link.ChosenMaster.type != 0)
                ++link.ChartCount;
            ++n;
        }
        if (!DiagFrm || DiagFrm->chartList.empty())
            return;
        auto &list = DiagFrm->chartList;
        // Stable, so strips with the same key keep their order.
        std::stable_sort(list.begin(), list.end(),
                         [](const EQ_ARHIV &a, const EQ_ARHIV &b) { return a.sortKey < b.sortKey; });
        // When no strip has key 0 the sorted list is reversed. For example, keys 20, 21, 40 become
        // 40, 21, 20.
        if (list.front().sortKey > 0)
            std::reverse(list.begin(), list.end());
    } catch (...) {
    }
}

// ---- group headers ---------------------------------------------------------------------------------

void TArhivFrm::collapsedHeights(const CHANNEL &link, int &collapsed, int &expanded) const
{
    // Gives the closed height (header plus both frame lines) and the open height (closed plus the
    // rows of the link's strips). Without panels both are 0.
    auto *group = qobject_cast<QFrame *>(arhWidget(link.GroupPnl));
    QWidget *header = arhWidget(link.HeaderPnl);
    collapsed = (header ? header->height() : 0) + 2 * (group ? group->frameWidth() : 0);
    expanded = collapsed;
    int k = 0;
    for (const EQ_ARHIV &e : DiagFrm->chartList) {
        if (e.linkId != link.Id || !e.cntrl.panel)
            continue;
        // Two charts a row share a row: only every other strip adds its height.
        if (DiagFrm->config.Single || k % 2 == 0)
            expanded += e.cntrl.panel->height();
        ++k;
    }
}

// A left click on a header opens or closes its group. A closed group whose charts were never made
// has them made instead, and is scrolled into view.
void TArhivFrm::ChannelPanelClick(QWidget *header)
{
    if (!DiagFrm || !linkRole.links || !header)
        return;
    try {
        CHANNEL *link = nullptr;
        // The last link whose header this is.
        for (CHANNEL &c : linkRole.links->items)
            if (arhWidget(c.HeaderPnl) == header)
                link = &c;
        QWidget *group = link ? arhWidget(link->GroupPnl) : nullptr;
        if (!group)
            return;
        int collapsed = 0, expanded = 0;
        collapsedHeights(*link, collapsed, expanded);
        if (group->height() == collapsed) {
            if (link->ChartsMade == 0) {
                if (linkRole.CurntDiagTBClick)
                    linkRole.CurntDiagTBClick();
                QScrollBar *bar = DiagFrm->scroll->verticalScrollBar();
                // Scrolls just far enough to show the group's bottom edge. For example, a group
                // ending at 700 in a 500-pixel viewport scrolled to 50 moves the bar to 250.
                if (group->y() + group->height() > DiagFrm->scroll->viewport()->height())
                    bar->setValue(group->y() + group->height() + bar->value() - DiagFrm->scroll->viewport()->height());
                return;
            }
            // A fixed height: the layout never resizes the group itself.
            group->setFixedHeight(expanded);
        } else {
            group->setFixedHeight(collapsed);
        }
        DiagFrm->UpdateChannelsPosition();
    } catch (...) {
    }
}

void TArhivFrm::MenuGraphicsHideClick()
{
    try {
        // Closes every visible group.
        for (const CHANNEL &link : linkRole.links->items) {
            QWidget *group = arhWidget(link.GroupPnl);
            if (!group || group->isHidden())
                continue;
            int collapsed = 0, expanded = 0;
            collapsedHeights(link, collapsed, expanded);
            group->setFixedHeight(collapsed);
        }
        DiagFrm->UpdateChannelsPosition();
    } catch (...) {
    }
}

void TArhivFrm::MenuGraphicsShowClick()
{
    try {
        // The groups are stacked again from just above the top, each below the one before at its
        // open height.
        int y = -5;
        for (const CHANNEL &link : linkRole.links->items) {
            QWidget *group = arhWidget(link.GroupPnl);
            if (!group || group->isHidden())
                continue;
            group->move(group->x(), y);
            int collapsed = 0, expanded = 0;
            collapsedHeights(link, collapsed, expanded);
            // The first visible group without strips stops the loop. Its charts are requested and
            // it is scrolled to. Later groups keep their places and heights.
            if (expanded == collapsed) {
                // No strips yet: they are made, and the group is brought into view.
                if (linkRole.CurntDiagTBClick)
                    linkRole.CurntDiagTBClick();
                QScrollBar *bar = DiagFrm->scroll->verticalScrollBar();
                bar->setValue(bar->value() + group->y());
                break;
            }
            group->setFixedHeight(expanded);
            group->show();
            y += group->height();
        }
        DiagFrm->UpdateChannelsPosition();
    } catch (...) {
    }
}

// Shows only the groups whose master or slave station is the one the menu entry holds, or every
// group for the "all" entry.
void TArhivFrm::ES1Click(QAction *sender)
{
    if (!sender || !linkRole.links)
        return;
    try {
        // The station number set in ChannelPanelMouseDown. It is 0 for the "all" entry.
        const int32_t station = sender->data().toInt();
        for (const CHANNEL &link : linkRole.links->items) {
            QWidget *group = arhWidget(link.GroupPnl);
            if (!group)
                continue;
            const bool shown = sender == All1 || link.MasterSttn == station || link.SlaveSttn == station;
            group->setVisible(shown);
        }
        DiagFrm->UpdateChannelsPosition();
    } catch (...) {
    }
}

// A left press sinks the header. A right press opens the station menu for that header's link, but
// only when both ends' stations resolve.
void TArhivFrm::ChannelPanelMouseDown(QWidget *header, Qt::MouseButton button, QPoint globalPos)
{
    try {
        auto *frame = qobject_cast<QFrame *>(header);
        if (button == Qt::LeftButton) {
            if (frame)
                frame->setFrameShadow(QFrame::Sunken);
            return;
        }
        if (button != Qt::RightButton || !linkRole.links || !m_model)
            return;
        for (const CHANNEL &link : linkRole.links->items) {
            if (arhWidget(link.HeaderPnl) != header)
                continue;
            // Cleared first so a station from another header's link cannot count here.
            ES1->setData(0);
            ES2->setData(0);
            if (const EquipObjectPtr m = link.MasterMdm(*m_model)) {
                const EquipObjectPtr st = m->sttnPT.lock();
                ES1->setText(st ? st->Name : QString());
                ES1->setData(link.MasterSttn);
            }
            if (const EquipObjectPtr s = link.SlaveMdm(*m_model)) {
                const EquipObjectPtr st = s->sttnPT.lock();
                ES2->setText(st ? st->Name : QString());
                ES2->setData(link.SlaveSttn);
            }
            if (ES1->data().toInt() != 0 && ES2->data().toInt() != 0)
                ChannelsMenu->popup(globalPos);
            return;
        }
    } catch (...) {
    }
}

// The left release raises the header again. The click itself is detected in headerEvent.
void TArhivFrm::ChannelPanelMouseUp(QWidget *header, Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        if (auto *frame = qobject_cast<QFrame *>(header))
            frame->setFrameShadow(QFrame::Raised);
}

// Mouse handling for the group headers and their captions. Presses and releases are consumed,
// while moves are passed on and also reach the watched widget.
bool TArhivFrm::headerEvent(QWidget *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) ||
        !linkRole.links)
        return false;
    // The header, or its caption that covers it.
    QWidget *header = nullptr;
    // The caption is matched by its object name and parent, so other children of the header are
    // not taken for it.
    for (const CHANNEL &c : linkRole.links->items)
        if (QWidget *h = arhWidget(c.HeaderPnl);
            h &&
            (h == watched || (watched->parentWidget() == h && watched->objectName() == QLatin1String("HeaderCaption"))))
            header = h;
    if (!header)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        // Records whether a left press started on a header, so a release that comes without one is
        // not a click.
        m_headerPressed = m->button() == Qt::LeftButton;
        ChannelPanelMouseDown(header, m->button(), m->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(event);
        ChannelPanelMouseUp(header, m->button());
        // A click needs a left press and a left release inside the header. Releasing after
        // dragging out of it does not open or close the group.
        const bool click = m_headerPressed && m->button() == Qt::LeftButton &&
                           header->rect().contains(header->mapFromGlobal(m->globalPosition().toPoint()));
        m_headerPressed = false;
        if (click)
            ChannelPanelClick(header);
        return true;
    }
    case QEvent::MouseMove:
        if (DiagFrm)
            DiagFrm->ChannelMouseMove(header, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        // Not consumed, so the caption and header still get the move.
        return false;
    default:
        return false;
    }
}

} // namespace duve
