#pragma once
// The network tree window's popup menu, in-place renaming and mouse commands. Attached to a tree
// window from outside: it binds the window's menu items, its tree view's presses and edits to the
// commands of model/treecmd.

#include "main/smallreplies.h"
#include "main/treecmd.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;

namespace duve {

class TTreeFrm;
class TWaitingFrm;
class TSttnBuilderFrm;
struct MimicState;
class NetTreeView;

class TreeMenu : public QObject
{
public:
    // The tree, model and settings of the window fill what the host leaves unset.
    TreeMenu(TTreeFrm *frm, TreeCmdHost host);

    TreeCommands &commands() { return m_cmd; }
    const PopupState &popupState() const { return m_state; }

    // The waiting window that configuration transfers show.
    QPointer<TWaitingFrm> WaitingFrm;
    // Whether a right press opens the menu on screen (tests look at the prepared items only).
    bool popupOnPress = true;

    // NetworkTreeMouseDown: true when a right press prepared the menu.
    bool NetworkTreeMouseDown(NetTreeView *sender, Qt::MouseButton button, const QPoint &pos);
    void PropertyMenuClick();
    // "Циклограммы...": the settings dialog's scripts page on the menu's station.
    void ScriptsMenuClick();
    std::function<void(int32_t station)> scriptsMenuClick;
    void TypeTreeDblClick();

    // The main window's tool buttons.
    void ToolBtn_BaseDownloadClick();
    void ToolBtn_BaseUploadClick();
    void ToolBtn_EqpmntDownloadClick();
    void ToolBtn_EqpmntUploadClick();
    static TSttnBuilderFrm *ToolBtn_BuilderClick(MimicState &state);

    // The phone answer's view of the dial-up channel menu.
    SmallReplyHooks phoneHooks();

    QAction *item(const char *name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyState();
    void bringForward(int node);
    void showParamWindow(const EquipObjectPtr &object, bool showObject);
    bool blockedShown() const;
    void renameInWindows(EquipObject &object);
    void showWaiting(const Control &request, const QString &label);
    EquipObject *toolStation() const;

    TTreeFrm *m_frm;
    TreeCommands m_cmd;
    PopupState m_state;
};

} // namespace duve
