// The satellite links in the main window: the start-up's satellite-link window with the links
// node, the link table answer's presentation, the alarm colours of the link headers, the tree's
// reordering of links and the "Каналы" command.

#include "app/main_frm.h"

#include "archive/ui/arhiv.h"
#include "archive/ui/linkviews.h"
#include "model/ui/tree.h"
#include "settings/ui/config_links.h"
#include "telemetry/ui/diag_tools.h"
#include "transport/messages.h"
#include "views/ui/wait.h"

#include <QComboBox>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>

namespace duve {

// The "Каналы" action starts disabled. Only buildSatelliteLinks enables it, after it has found
// link equipment and a tree window. Its trigger runs ToolBtn_ChannelsClick.
void TMainFrm::buildLinkCommands()
{
    ToolBtn_Channels = ToolBar_Main->addAction(QStringLiteral("Каналы"));
    ToolBtn_Channels->setObjectName(QStringLiteral("ToolBtn_Channels"));
    ToolBtn_Channels->setToolTip(QStringLiteral("Спутниковые тракты"));
    ToolBtn_Channels->setEnabled(false);
    connect(ToolBtn_Channels, &QAction::triggered, this, [this] { ToolBtn_ChannelsClick(); });
}

// Routes the link-table replies into this window. The page hooks look the links page up again
// through linksPage on every call, so answers that arrive while the configuration window or its
// links page is absent are dropped.
void TMainFrm::wireLinks()
{
    linkReplies->hooks.UpdateChannelsView = [this] { UpdateChannelsView(); };
    linkReplies->hooks.DeleteChannelView = [this](CHANNEL &link) { DeleteChannelView(link); };
    // The links page's refill and its answers.
    linkReplies->hooks.FillLinkCombos = [this] {
        if (TLinksPage *p = linksPage())
            p->FillLinkCombos();
    };
    linkReplies->hooks.OnLinkCreateAnswer = [this](int32_t result, int32_t timedOut, const Control *request) {
        if (TLinksPage *p = linksPage())
            p->OnLinkCreateAnswer(result, timedOut, request);
    };
    linkReplies->hooks.OnLinkDeleteAnswer = [this](int32_t result, int32_t timedOut, const Control *request) {
        if (TLinksPage *p = linksPage())
            p->OnLinkDeleteAnswer(result, timedOut, request);
    };
    // Paints a link header in the colour of the given alarm level. Any exception from the painting
    // is caught here and never reaches the alarm monitor.
    alarms->hooks.linkPanel = [this](const CHANNEL &link, int level) {
        try {
            paintLinkHeader(link, level, &shell.settings);
        } catch (...) {
        }
    };
}

TLinksPage *TMainFrm::linksPage() const
{
    // Null when there is no configuration window, or when its channels page is not a TLinksPage,
    // since the dynamic_cast then fails.
    return ConfigFrm ? dynamic_cast<TLinksPage *>(ConfigFrm->adminPage(PAGE_CHANNELS)) : nullptr;
}

void TMainFrm::addLinksPageTo(TConfigFrm &frm)
{
    // The page gets a pointer to the reply handler's own link list, not a copy, plus callbacks
    // that lead back into this window. The bundle is then moved into addLinksPage.
    LinksPageHost h;
    h.links = &linkReplies->ChannelListPT;
    h.UpdateChannelsView = [this] { UpdateChannelsView(); };
    h.DeleteChannelView = [this](CHANNEL &link) { return DeleteChannelView(link); };
    h.backToTwoPerRow = [this] {
        if (diagTools)
            diagTools->Single_MenuItmClick(diagTools->Double_MenuItm);
    };
    h.offerLinkCharts = [this] {
        // The chart button's hint changes only while the tree's current window is the link window.
        if (diagTools && TreeFrm && TreeFrm->ChannelFrm && TreeFrm->currentFrm == TreeFrm->ChannelFrm.data())
            diagTools->CurntDiagTB->setToolTip(msgText(MsgId::sDiagCreate));
    };
    addLinksPage(frm, std::move(h));
}

LinkViews TMainFrm::linkViews()
{
    // Built afresh on each call, so it points at whatever tree and link window exist now. Both are
    // null when there is no tree window.
    LinkViews v{model, linkReplies->ChannelListPT};
    v.tree = TreeFrm ? &TreeFrm->treeModel() : nullptr;
    v.frm = TreeFrm ? TreeFrm->ChannelFrm.data() : nullptr;
    v.settings = &shell.settings;
    v.logList = [this](const QString &text) { m_log->listOnly(text); };
    v.ToolBtn_ChannelsClick = [this] { ToolBtn_ChannelsClick(); };
    v.Single_MenuItmClick = [this] {
        if (diagTools)
            diagTools->Single_MenuItmClick(diagTools->Single_MenuItm);
    };
    return v;
}

void TMainFrm::buildSatelliteLinks()
{
    bool linkEquipment = false;
    // Link equipment means any object type that has bit 0 of TypeFlags set and also has objects.
    for (const ObjectTypePtr &t : model.ObjectTypeList)
        if (t && (t->TypeFlags & 1) && t->hasObjects())
            linkEquipment = true;
    // Without link equipment or a tree window, both link commands are hidden and disabled. The
    // "Каналы" button keeps the disabled state it was built with.
    if (!linkEquipment || !TreeFrm) {
        for (QAction *a : {Admin_Channel, Menu_Channel}) {
            a->setVisible(false);
            a->setEnabled(false);
        }
        return;
    }
    // A reference to the tree window's own pointer, so the window made here is stored there and
    // reused on later calls.
    QPointer<TArhivFrm> &frm = TreeFrm->ChannelFrm;
    if (!frm) {
        frm = new TArhivFrm(nullptr, &diagHost, &model);
        frm->setObjectName(QStringLiteral("ChannelFrm"));
    }
    for (QAction *a : {Admin_Channel, Menu_Channel}) {
        a->setVisible(true);
        a->setEnabled(true);
    }
    ToolBtn_Channels->setEnabled(true);
    NetworkTreeModel &tree = TreeFrm->treeModel();
    // The window set-up, the node and the data collection each have their own try block, so a
    // failure in one still lets the later ones run.
    try {
        frm->hide();
        frm->setWindowTitle(msgText(MsgId::sPrntChann));
        // The docking rule: in the client panel, or floating on top; hidden either way.
        if (shell.settings.MainWin.ChildInClient && Pnl_Client) {
            frm->setParent(Pnl_Client);
            frm->setWindowFlags(Qt::Widget);
            if (Pnl_Client->layout())
                Pnl_Client->layout()->addWidget(frm);
        } else {
            frm->setParent(nullptr);
            frm->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        }
        frm->hide();
        ArhivLinkRole role;
        role.links = &linkReplies->ChannelListPT;
        role.tree = &tree;
        role.profileKey = shell.settings.MainWin.RegistryRoot;
        role.CurntDiagTBClick = [this] {
            // The window is looked up at click time rather than captured. The click therefore does
            // nothing once the link window or its chart frame is gone.
            TArhivFrm *w = TreeFrm ? TreeFrm->ChannelFrm.data() : nullptr;
            if (w && w->DiagFrm && diagTools && diagTools->CurntDiagTBClick)
                diagTools->CurntDiagTBClick(*w->DiagFrm);
        };
        frm->makeLinkWindow(std::move(role));
    } catch (...) {
    }
    try {
        // The links node, made once.
        const int root = tree.firstNode();
        // The node is added only when a root exists and no links node is found yet, so repeated
        // calls never duplicate it. IMG_LINKS is the image ToolBtn_ChannelsClick searches for.
        if (root >= 0 && findLinksNode(tree) < 0)
            tree.addNode(root, frm->windowTitle(), IMG_LINKS);
    } catch (...) {
    }
    try {
        frm->CollectChannelParameters();
        frm->ShowChannelEquipment();
    } catch (...) {
    }
    LinkViews v = linkViews();
    ::duve::UpdateChannelsView(v, true);
}

void TMainFrm::UpdateChannelsView()
{
    LinkViews v = linkViews();
    ::duve::UpdateChannelsView(v, false);
}

bool TMainFrm::DeleteChannelView(CHANNEL &link)
{
    LinkViews v = linkViews();
    return ::duve::DeleteChannelView(v, link);
}

void TMainFrm::channelsReordered()
{
    TArhivFrm *frm = TreeFrm ? TreeFrm->ChannelFrm.data() : nullptr;
    if (!frm)
        return;
    // Charts are sorted first. The strips are laid out and the channel positions updated after
    // that, and only when a chart frame exists.
    frm->SortChannelCharts();
    if (frm->DiagFrm) {
        frm->DiagFrm->layoutStrips();
        frm->DiagFrm->UpdateChannelsPosition();
    }
}

void TMainFrm::ToolBtn_ChannelsClick()
{
    try {
        if (!TreeFrm)
            return;
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const int root = tree.firstNode();
        if (root < 0)
            return;
        int links = -1;
        // The links node is the first child of the root that carries IMG_LINKS. Without one the
        // command does nothing.
        for (int child : tree.childrenOf(root))
            if (const NetNode *n = tree.node(child); n && n->image == IMG_LINKS) {
                links = child;
                break;
            }
        if (links < 0)
            return;
        TArhivFrm *frm = TreeFrm->ChannelFrm;
        // A click while the links node is already current brings the window forward and restores
        // it if minimized. Otherwise the node is only selected.
        if (tree.idOf(TreeFrm->NetworkTree->currentIndex()) == links && frm) {
            frm->setVisible(true);
            if (frm->isMinimized())
                frm->showNormal();
            frm->raise();
        } else {
            TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(links));
        }
        TreeFrm->NetworkTree->expand(tree.indexOf(links));
        // Switches to the network page and runs the page change handler, but only when another
        // page is showing.
        if (TreeFrm->TreePageCntrl->currentWidget() != TreeFrm->NetworkSht) {
            TreeFrm->selectNetworkPage();
            TreeFrm->TreePageCntrlChange();
        }
    } catch (...) {
    }
}

} // namespace duve
