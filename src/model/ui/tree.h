#pragma once
// The network tree window: the network root, the stations and their equipment, the satellite
// links and the diagnostics branches. Selecting a node brings its window forward; the hidden
// second page holds the type tree that feeds the type viewer.

#include "main/settings.h"
#include "model/nettree.h"
#include "model/objtypes.h"
#include "model/ui/treedraw.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStandardItemModel;
class QTabWidget;

namespace duve {

class ImageList;
class TArhivFrm;
class TDiagnosticFrm;
struct DiagHost;
class TMyTileMapForm;
class TParamtr_Frm;
class TSttnBuilderFrm;
struct MimicState;
class TTypeViewFrm;

// What the tree window uses of the main window and the session. Every part may be left empty.
struct TreeHost
{
    QPointer<QWidget> mainWindow; // its caption shows the selected station
    QPointer<QWidget> Pnl_Client;
    QPointer<QWidget> ToolBar_Diag;
    QPointer<QLabel> DiagLbl;
    QPointer<QMenu> SubMenuStation; // one item per station, the station number in its data
    QPointer<QAction> Menu_CurntSttn;
    QPointer<QAction> ToolBtn_Station;
    QPointer<QAction> ToolBtn_Diag;
    QPointer<QMenu> DiagListMenu;
    QPointer<QAction> ToolBtn_Up;
    QPointer<QAction> ToolBtn_Dn;
    QPointer<QAction> ToolBtn_Tree;
    // The main window's shared parameter window; null: the tree window keeps its own.
    QPointer<TParamtr_Frm> *Paramtr_Frm = nullptr;
    // The main window's one map, made docked in the client panel when missing; unset: no map.
    std::function<TMyTileMapForm *()> KartaFrm;
    // A new parameter window connected to the main window; unset: one without a main window.
    std::function<TParamtr_Frm *()> newParamFrm;

    NetworkModel *model = nullptr;
    const MainSettings *settings = nullptr;
    DiagHost *diag = nullptr;          // given to the chart windows made here
    MimicState *mimic = nullptr;       // given to the station diagram windows made here
    const ImageList *images = nullptr; // ImgLst_NetworkTree
    std::function<bool()> closing;
    std::function<QString()> serverAddress;
    std::function<QString()> userName;
    std::function<int32_t()> userRole;
    // Log line: category bit, text.
    std::function<void(int, const QString &)> log;
    // The per-type archive windows the start-up has still to make, made now.
    std::function<void()> finishArchiveWindows;
};

class TTreeFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TTreeFrm(QWidget *parent = nullptr);
    ~TTreeFrm() override;

    // Binds the window to the main window's parts and settings and re-runs the creation steps.
    void attach(const TreeHost &host);
    TreeHost host;

    // Components.
    QTabWidget *TreePageCntrl = nullptr;
    QWidget *NetworkSht = nullptr;
    NetTreeView *NetworkTree = nullptr;
    QWidget *ObjectsSht = nullptr;
    NetTreeView *TypeTree = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PropertyMenu = nullptr;
    QAction *ToUpMenu = nullptr;
    QAction *ToDownMenu = nullptr;
    QAction *BaseMenu = nullptr; // configuration transfer commands, shown by the "ShowGetBase" setting
    QAction *EqFilesMenu = nullptr;
    QAction *ScriptsMenu = nullptr;
    QAction *SortMenu = nullptr;
    QAction *RedundChnMenu = nullptr;
    QAction *ServerMenu = nullptr;
    QAction *NameMenu = nullptr;

    // The nodes NetworkTree shows; the start-up builds them.
    NetworkTreeModel &treeModel() { return *m_tree; }
    QStandardItemModel &typeTreeModel() { return *m_types; }

    // Fields.
    std::weak_ptr<ObjectType> CurrentType; // the type last listed in the viewer
    TreeColors colors;                     // RootBandColor, BranchTextColor, RowColor, RowShadeColor, HotColor ...
    QPersistentModelIndex PressedNode;

    // Window references the selection creates, reuses and switches.
    QPointer<QWidget> currentFrm;
    QPointer<TArhivFrm> ChannelFrm;
    QPointer<TArhivFrm> ArhivFrm;
    std::vector<QPointer<TArhivFrm>> TArhivFrm_List;
    // TArhivFrm_List with every window the start-up has still to make made first.
    const std::vector<QPointer<TArhivFrm>> &archiveWindows();
    std::vector<QPointer<TParamtr_Frm>> ParamtrFrmList;
    QPointer<TTypeViewFrm> TypeViewFrm;
    QPointer<TParamtr_Frm> &paramFrm() { return host.Paramtr_Frm ? *host.Paramtr_Frm : m_paramFrm; }
    // The map the network root showed last.
    TMyTileMapForm *kartaFrm() const;

    void selectNetworkPage();
    void FormCreate();
    // The alarm window's hidden switch: the trees' own drawing off (window colour) or on again
    // (button-face colour).
    void toggleCustomDraw();
    bool customDraw() const { return m_customDraw; }
    void FormClose();
    void ApplyMainFont();
    // The administrator's extended mode: the network and object type pages shown, or the network
    // tree alone filling the window.
    void showPages(bool on);
    bool IsObjectNode(const QModelIndex &index) const;
    bool IsChannelNode(const QModelIndex &index) const;
    void NetworkTreeExpanded(NetTreeView *sender, const QModelIndex &index);
    void NetworkTreeChange(const QModelIndex &index);
    // The network tree's current node goes back to the device the window shows, quietly.
    void followParamWindow(TParamtr_Frm *w);
    void FillDiagListMenu(int32_t station);

    // The type tree's nodes from the model's type hierarchy, siblings by name.
    void fillTypeTree();
    void TreePageCntrlChange();
    void TypeTreeChange(const QModelIndex &index);

    // The row's look for the drawing (also used by the tests).
    RowLook networkRowLook(const QModelIndex &index) const;
    RowLook typeRowLook(const QModelIndex &index) const;
    const MainSettings &settings() const { return host.settings ? *host.settings : m_settings; }
    MainSettings &ownSettings() { return m_settings; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void trace(const QString &node, const QString &suffix) const;
    bool childInClient() const { return settings().MainWin.ChildInClient != 0; }
    void showAsCurrent(QWidget *w);
    void dockOrFloat(QWidget *w, bool shown);
    void fitIntoScreen(QWidget *w);
    void selectStation(int32_t station, const QString *prefix);
    void setStationCaption(const QString &prefix, const EquipObject &station);
    TSttnBuilderFrm *openStationDiagram(const EquipObjectPtr &station, bool makeVisibleFirst, bool alwaysRaise);
    bool showParamWindow(const EquipObjectPtr &object, const QString &node);
    void hideParamWindow();
    TDiagnosticFrm *makeChartWindow(const QString &caption, const EquipObjectPtr &object);
    void placeChartWindow(TDiagnosticFrm *w, const QString &node);
    void selectFromNode(const QModelIndex &index);
    void setDiagLabel(const QString &text);
    void setDiagToolBar(bool enabled);
    template <class W> W *track(W *w)
    {
        m_created.emplace_back(w);
        return w;
    }

    NetworkTreeModel *m_tree = nullptr;
    QStandardItemModel *m_types = nullptr;
    MainSettings m_settings;
    bool m_customDraw = true;
    bool m_followingWindow = false; // the current node follows a parameter window: nothing opens
    HoverState m_hover;
    QPointer<TParamtr_Frm> m_paramFrm;
    QPointer<TMyTileMapForm> m_kartaFrm;
    std::vector<QPointer<QWidget>> m_created; // windows made here, freed with the tree window
};

} // namespace duve
