/*
 * Builds, renames, orders and tears down the views of each link held through a LinkViews bundle:
 * its tree nodes under the links node, its group and header panels in the window, and the chart
 * entries of its modems. UpdateChannelsView walks every link, keeps the tree nodes that are still
 * alive and creates the missing ones, and builds panels and chart entries for links that have no
 * group panel yet. It then renumbers and sorts the links from their tree positions. Each CHANNEL
 * stores its tree nodes as int indices (SttnNode, LinkNode), with -1 meaning none, and every index
 * is checked with linkNodeAlive before use. DeleteChannelView undoes for one link what
 * UpdateChannelsView made, while renameInLinkViews only rewrites the texts of nodes and headers
 * that already exist.
 */
#include "archive/ui/linkviews.h"

#include "main/my_data.h"
#include "main/settings.h"
#include "telemetry/ui/diag_frm.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace duve {

namespace {

// Picks one of five colours from the settings' status palettes, or from the default tables when no
// settings are given. The level is clamped first, so level 9 uses slot 4 and -1 uses slot 0; text
// selects the foreground palette instead of the background one.
QColor linkStatusColor(const MainSettings *s, int level, bool text)
{
    const std::size_t i = std::size_t(std::clamp(level, 0, 4));
    const uint32_t c = text ? (s ? s->StatusTextColors[i] : kDefaultStatusTextColors[i])
                            : (s ? s->StatusColors[i] : kDefaultStatusColors[i]);
    return QColor(rgbFromColorRef(c));
}

// A stored index is usable only when a tree exists, the index is not the -1 marker and the tree
// still reports the node alive.
bool linkNodeAlive(const NetworkTreeModel *tree, int node)
{
    return tree && node >= 0 && tree->isAlive(node);
}

} // namespace

int findLinksNode(const NetworkTreeModel &tree)
{
    const int root = tree.firstNode();
    if (root < 0)
        return -1;
    const std::vector<int> &kids = tree.childrenOf(root);
    // Scanning from the back means the last matching child is returned when several level-1
    // children carry the links image.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        const NetNode *n = tree.node(*it);
        if (n && n->image == IMG_LINKS && tree.level(*it) == 1)
            return *it;
    }
    return -1;
}

int linkLevel(const NetworkModel &model, const CHANNEL &link)
{
    // Starting at 0 means a link with neither modem gets level 0. Example: master AlarmLevel 2 and
    // slave 6 give 6, which the clamp below turns into 4.
    int level = 0;
    if (const EquipObjectPtr m = link.MasterMdm(model))
        level = std::max(level, m->AlarmLevel);
    if (const EquipObjectPtr s = link.SlaveMdm(model))
        level = std::max(level, s->AlarmLevel);
    return std::clamp(level, 0, 4);
}

QString linkName(const NetworkModel &model, const CHANNEL &link)
{
    // A non-empty note always wins over the station names.
    if (!link.Note.isEmpty())
        return link.Note;
    const EquipObjectPtr m = link.MasterMdm(model);
    const EquipObjectPtr s = link.SlaveMdm(model);
    // Stations are held weakly; a station that no longer exists reads as null and sends the name
    // to the fallback.
    const EquipObjectPtr ms = m ? m->sttnPT.lock() : nullptr;
    const EquipObjectPtr ss = s ? s->sttnPT.lock() : nullptr;
    if (ms && ss)
        return ms->Name + QStringLiteral(" - ") + ss->Name;
    return QStringLiteral("Имя не определено");
}

QString linkHint(const NetworkModel &model, const CHANNEL &link, const QString &caption)
{
    QString hint = caption;
    const EquipObjectPtr m = link.MasterMdm(model);
    const EquipObjectPtr s = link.SlaveMdm(model);
    const EquipObjectPtr ms = m ? m->sttnPT.lock() : nullptr;
    const EquipObjectPtr ss = s ? s->sttnPT.lock() : nullptr;
    if (ms && ss)
        hint = ms->Name + QStringLiteral(" - ") + ss->Name;
    // Example: caption "L1" with stations X and Y gives "X - Y\rL1". When either station is
    // missing the hint is the caption itself, and nothing is appended.
    if (hint != caption)
        hint += QStringLiteral("\r") + caption;
    return hint;
}

void paintLinkHeader(const CHANNEL &link, int level, const MainSettings *settings)
{
    auto *header = qobject_cast<QWidget *>(link.HeaderPnl.data());
    // A header that is gone or is not a widget is left unpainted.
    if (!header)
        return;
    QPalette p = header->palette();
    p.setColor(QPalette::Window, linkStatusColor(settings, level, false));
    p.setColor(QPalette::WindowText, linkStatusColor(settings, level, true));
    header->setPalette(p);
}

void UpdateChannelsView(LinkViews &v, bool startup)
{
    NetworkTreeModel *tree = v.tree;
    // -1 when there is no tree or no links node; all tree work below is then skipped, but panels
    // and charts are still built.
    const int linksNode = tree ? findLinksNode(*tree) : -1;
    const auto log = [&v](const QString &text) {
        if (v.logList)
            v.logList(text);
    };
    // A link the window restored from the store before the server's table came in gives way to
    // the server's own link.
    if (v.frm)
        v.frm->dropServerLinkCopies();
    // Adds up the heights of the group panels made in this run, so each new panel is placed below
    // the one made before it.
    int offset = 0;
    for (CHANNEL &link : v.links.items) {
        const int level = linkLevel(v.model, link);
        const EquipObjectPtr master = link.MasterMdm(v.model);
        const EquipObjectPtr slave = link.SlaveMdm(v.model);
        const EquipObjectPtr ms = master ? master->sttnPT.lock() : nullptr;
        const EquipObjectPtr ss = slave ? slave->sttnPT.lock() : nullptr;
        if (linksNode >= 0) {
            // A dead or unset station node is first replaced by the live node of another link with
            // the same master station. A new node is created under the links node only when no
            // such link exists and the master has a station.
            if (!linkNodeAlive(tree, link.SttnNode)) {
                link.SttnNode = -1;
                // Links of one master station share its node.
                for (const CHANNEL &other : v.links.items) {
                    if (&other == &link || !linkNodeAlive(tree, other.SttnNode) || !ms)
                        continue;
                    const EquipObjectPtr om = other.MasterMdm(v.model);
                    if (om && om->sttnPT.lock() == ms) {
                        link.SttnNode = other.SttnNode;
                        break;
                    }
                }
                if (link.SttnNode < 0 && master && ms)
                    link.SttnNode = tree->addNode(linksNode, ms->Name, IMG_LINK_STATION, NodeKind::Link);
            }
            // A link keeps the link node it has: a second run adds none.
            if (link.SttnNode >= 0 && !linkNodeAlive(tree, link.LinkNode) && slave && ss) {
                // Startup uses the plain link image, while later runs add the alarm level, so
                // level 3 gives IMG_LINK + 3. Sorting the station's children right after the
                // insert keeps their positions alphabetical for the numbering below.
                link.LinkNode =
                    tree->addNode(link.SttnNode, ss->Name + QStringLiteral(" [") + slave->Name + QStringLiteral("]"),
                                  startup ? int32_t(IMG_LINK) : int32_t(IMG_LINK + level), NodeKind::Link);
                tree->alphaSortChildren(link.SttnNode);
            }
        }
        // Panels and chart entries are made once per link: a link that already has a group panel
        // is skipped, so repeated runs add no duplicate chart entries.
        if (!link.GroupPnl && v.frm && v.frm->DiagFrm) {
            const QString caption = startup ? linkName(v.model, link) : link.Note;
            v.frm->makeLinkPanels(link, caption, linkHint(v.model, link, caption),
                                  linkStatusColor(v.settings, level, false), linkStatusColor(v.settings, level, true),
                                  offset);
            if (QWidget *g = qobject_cast<QWidget *>(link.GroupPnl.data()))
                offset += g->height();
            EquipArhivList &charts = v.frm->DiagFrm->chartList;
            EQ_ARHIV m;
            // The key is ten times the list size before the push. With 4 entries present, the
            // master gets 40 and the slave then gets 50.
            m.sortKey = 10 * int32_t(charts.size());
            m.linkId = link.Id;
            m.object = master;
            charts.push_back(std::move(m));
            if (slave) {
                EQ_ARHIV s;
                s.sortKey = 10 * int32_t(charts.size());
                s.linkId = link.Id;
                s.object = slave;
                charts.push_back(std::move(s));
            }
        }
    }
    // The code below reads front(), so it needs at least one link.
    if (v.links.empty())
        return;

    // The links take the tree's order: stations as under the links node, a station's links
    // alphabetically.
    for (auto it = v.links.items.rbegin(); it != v.links.items.rend(); ++it) {
        if (linkNodeAlive(tree, it->SttnNode) && linkNodeAlive(tree, it->LinkNode))
            it->Number = tree->indexInParent(it->SttnNode) * 100 + tree->indexInParent(it->LinkNode);
        log(QStringLiteral("Channel List Align OFF: number ") + QString::number(it->Number) + QLatin1Char(' ') +
            it->Note);
    }
    const auto byNumber = [](const CHANNEL &a, const CHANNEL &b) { return a.Number < b.Number; };
    v.links.items.sort(byNumber);
    log(QStringLiteral("Channel List 1-th sort: First number ") + QString::number(v.links.items.front().Number) +
        QLatin1Char(' ') + v.links.items.front().Note);
    if (v.links.items.front().Number >= 1) {
        v.links.items.sort(byNumber);
        log(QStringLiteral("Channel List 2-th sort: First number ") + QString::number(v.links.items.front().Number) +
            QLatin1Char(' ') + v.links.items.front().Note);
    }
    // Only the startup run asks the window to re-sort its charts.
    if (startup && v.frm)
        v.frm->SortChannelCharts();
    for (const CHANNEL &link : v.links.items)
        log(QStringLiteral("Channel List Align ON: number ") + QString::number(link.Number) + QLatin1Char(' ') +
            link.Note);
    // Called last, once the links have their final order.
    if (v.frm && v.frm->DiagFrm)
        v.frm->DiagFrm->UpdateChannelsPosition();
}

void renameInLinkViews(LinkViews &v, const EquipObject &renamed)
{
    NetworkTreeModel *tree = v.tree;
    // Any exception ends the whole loop, so links after the failing one keep their old texts.
    try {
        for (CHANNEL &link : v.links.items) {
            const EquipObjectPtr master = link.MasterMdm(v.model);
            const EquipObjectPtr slave = link.SlaveMdm(v.model);
            const EquipObjectPtr ms = master ? master->sttnPT.lock() : nullptr;
            const EquipObjectPtr ss = slave ? slave->sttnPT.lock() : nullptr;
            // The slave node carries the modem's name too: a modem's new name reaches it as well.
            if (linkNodeAlive(tree, link.LinkNode) && ss && (ss.get() == &renamed || slave.get() == &renamed))
                tree->setText(link.LinkNode, ss->Name + QStringLiteral(" [") + slave->Name + QStringLiteral("]"));
            // The station node is retitled only when its text differs; for links that share this
            // node, the first one does the work.
            if (linkNodeAlive(tree, link.SttnNode) && ms && ms.get() == &renamed &&
                tree->node(link.SttnNode)->text != ms->Name)
                tree->setText(link.SttnNode, ms->Name);
            auto *header = qobject_cast<QWidget *>(link.HeaderPnl.data());
            // Headers change only when both stations are known and one of them is the renamed
            // object; a renamed modem alone leaves the header as it is.
            if (!header || !ms || !ss || (ms.get() != &renamed && ss.get() != &renamed))
                continue;
            // A link without a note is called by its stations; the hint names them in any case.
            auto *label = header->findChild<QLabel *>(QStringLiteral("HeaderCaption"));
            if (label && link.Note.isEmpty())
                label->setText(linkName(v.model, link));
            // The tooltip takes the label's possibly new text as its caption, so it matches what
            // the header shows.
            header->setToolTip(linkHint(v.model, link, label ? label->text() : link.Note));
        }
    } catch (...) {
    }
}

bool DeleteChannelView(LinkViews &v, CHANNEL &link)
{
    // Records that the layout commands have run, so they run at most once per call however many
    // strips the link has.
    bool shown = false;
    if (v.frm && v.frm->DiagFrm) {
        try {
            TDiagnosticFrm &charts = *v.frm->DiagFrm;
            // There is no increment after an erase, because the next entry slides into index i.
            for (std::size_t i = 0; i < charts.chartList.size();) {
                EQ_ARHIV &e = charts.chartList[i];
                if (e.linkId != link.Id) {
                    ++i;
                    continue;
                }
                // Built strips laid out two a row: the links are shown one chart a row first.
                if (e.cntrl.markBtn && charts.config.Single == 0 && !shown) {
                    shown = true;
                    if (v.ToolBtn_ChannelsClick)
                        v.ToolBtn_ChannelsClick();
                    if (v.Single_MenuItmClick)
                        v.Single_MenuItmClick();
                }
                // The strip is freed before the entry is erased, while e still refers to it.
                v.frm->DeleteChartStrip(e);
                charts.chartList.erase(charts.chartList.begin() + std::ptrdiff_t(i));
            }
        } catch (...) {
        }
    }
    if (v.tree) {
        if (linkNodeAlive(v.tree, link.LinkNode))
            v.tree->removeNode(link.LinkNode);
        // Reset even when the node was already gone, so later calls never touch a stale index.
        link.LinkNode = -1;
        try {
            // The station node is removed only once its last child is gone. Every link still
            // pointing at it is reset to -1, so the next UpdateChannelsView finds or makes a new
            // node for it.
            if (linkNodeAlive(v.tree, link.SttnNode) && v.tree->childrenOf(link.SttnNode).empty()) {
                const int node = link.SttnNode;
                v.tree->removeNode(node);
                for (CHANNEL &other : v.links.items)
                    if (other.SttnNode == node)
                        other.SttnNode = -1;
            }
        } catch (...) {
        }
    }
    try {
        // data() of a QPointer is null once its widget has been destroyed, and deleting null does
        // nothing.
        delete link.AuxCtl.data();
        delete link.HeaderPnl.data();
        delete link.GroupPnl.data();
    } catch (...) {
    }
    if (v.frm) {
        // Drops the link's id from the channel box, then repositions the remaining panels.
        v.frm->forgetChannelBoxItem(link.Id);
        if (v.frm->DiagFrm)
            v.frm->DiagFrm->UpdateChannelsPosition();
    }
    return shown;
}

} // namespace duve
