#pragma once
// The settings and administration dialog: one modeless tool window on top with the operator's
// page control and the administrator's, the buttons "Выйти", "Применить" and "Отменить", the
// unapplied-changes protocol all pages share, Apply's dispatch to the page on view and the wait
// indicator.
//
// A page joins by deriving from ConfigPage, building its controls into its sheet (operatorSheet()
// or adminSheet(), into the sheet's own vertical layout) and handing itself to setOperatorPage() or setAdminPage(). A
// sheet without a page of its own shows its caption, and Apply on it runs only the common end.

#include "main/settings.h"
#include "settings/alarmpages.h"
#include "settings/config.h"
#include "settings/stationtree.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace duve {

class Log;
class NetworkModel;
class RegistryIniFile;
class TConfigFrm;
struct TransportState;

// What a page does when the frame enters, cancels, applies or times it out.
class ConfigPage
{
public:
    virtual ~ConfigPage() = default;
    // Entering the page (PageControlChange), after the frame checked the role of an
    // administrator page. The frame disables "Отменить" afterwards.
    virtual void enter() {}
    // "Отменить" while the page holds changes: the page shows the stored values again.
    virtual void cancel() {}
    // "Применить": operator pages get the profile's settings, administrator pages none.
    virtual void apply(RegistryIniFile *reg) { (void)reg; }
    // The 300th tick of a wait that the page's request started, still unanswered.
    virtual void requestTimedOut(int32_t code) { (void)code; }
    // Apply's common end ran (also after a refusal or a failure); for operator pages.
    virtual void applyEnded() {}
    // A station's entry of the scripts combo took a new name while none was chosen.
    virtual void stationsRenamed() {}
    // A station or a device took a new name: the page's rows show the names as they are now.
    virtual void objectsRenamed() {}
};

// What the dialog uses of the main window and the rest of the program.
struct ConfigHost
{
    TransportState *transport = nullptr;
    Log *log = nullptr;
    MainSettings *settings = nullptr;
    NetworkModel *model = nullptr;
    // The folder that was current at start (the log file chooser's first folder).
    std::function<QString()> startDir;
    // Queue-and-await: connection, reconnect, client thread, wait window.
    std::function<AwaitLink()> awaitLink;
    // The main window's link commands are visible and enabled (the links tab follows them).
    std::function<bool()> linkCommandsShown;
    // The main window's log picture follows logging on and off.
    std::function<void(bool on)> showLogImg;
    // The main font again on the main window, the tree, the alarm window and the parameter windows.
    std::function<void()> applyMainFont;
    std::function<void(int entry, uint32_t oldColor, uint32_t newColor)> recolorAlarmImages;
    std::function<void(int severity)> updateSeverityIcon;
    std::function<void()> recolorMarkers;
    // The alarm window's refresh; and a repaint of the open windows in the new colours.
    std::function<void()> refreshAlarms;
    std::function<void()> repaintViews;
    // The pictures of the network tree's image list, by index.
    std::function<QVariant(int image)> treeImage;
    // The archive readers told to stop (the dialog's end).
    std::function<void()> stopArchiveReaders;
    // The alarm filter, mask and sound pages' way to the alarm window.
    AlarmPagesHost alarmPages;
};

class TConfigFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TConfigFrm(ConfigHost host, QWidget *parent = nullptr);
    ~TConfigFrm() override; // FormDestroy

    ConfigHost host;
    ConfigState state;
    // Shorthands of the shared state.
    int32_t &ChangeFlags = state.ChangeFlags;
    int32_t &AppliedPage = state.AppliedPage;
    Control &PendingRequest = state.PendingRequest;

    QTabWidget *PageControl = nullptr;
    QTabWidget *AdminPageCntrl = nullptr;
    QPushButton *OkBtn = nullptr;
    QPushButton *ApplyBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QLabel *WaitImg = nullptr;
    QTimer WaitTmr;
    int WaitFrame = 1;

    QWidget *operatorSheet(int page) const { return m_operatorSheets[std::size_t(page)]; }
    QWidget *adminSheet(int page) const { return m_adminSheets[std::size_t(page)]; }
    void setOperatorPage(int page, std::unique_ptr<ConfigPage> handler);
    void setAdminPage(int page, std::unique_ptr<ConfigPage> handler);
    ConfigPage *operatorPage(int page) const { return m_operatorPages[std::size_t(page)].get(); }
    ConfigPage *adminPage(int page) const { return m_adminPages[std::size_t(page)].get(); }

    // The station trees of the filter, archive, command and mask pages, and the scripts combo.
    StationTreeModel CheckTree;
    StationTreeModel FiltrCheckTree;
    StationTreeModel CommndSttnTree;
    StationTreeModel AlarmMaskTree;
    StationCombo ScriptsBox;
    // Builds a tree on its page's first entry (it holds only its root until then).
    void fillTreeOnce(StationTreeModel &tree, int mode);
    bool UpdateAlarmTree(StationTreeModel *view, int mode);
    void UpdateObjectsName();
    // The filter tree's marks from the current-alarm filter.
    void MarkFilterTree(const std::vector<ALARM_FILTR> &filter);
    // The mask page from the mask list (the tree built when needed); save: the masks stored first.
    void FillMaskPage(bool save);
    void SaveAlarmMasks();

    // Openers: an operator page (its entry runs) or an administrator page, shown in front.
    void showOperatorPage(int page);
    void showAdminPage(int page);
    // The log picture's opener: the dialog shown, the page change asked, the log page entered.
    void openLogPage();
    // The log page's tab, switched by the administrator's extended mode.
    void setLogTabVisible(bool on);

    void FormShow();
    // Returns whether the change is allowed.
    bool PageControlChanging();
    void PageControlChange(QTabWidget *sender);
    void CancelBtnClick();
    void OkBtnClick();
    void ApplyBtnClick();
    // Esc (reject), accept() and done() leave as "Выйти" does.
    void done(int result) override;

    // The wait indicator; requestCode: the administration request it waits for (0 for a load).
    void startWaitIndicator(int32_t requestCode = 0);
    // The end of a wait: the archive readers, the finder and the answers stop it.
    void stopWaitIndicator();
    void WaitTmrTimer();
    QString waitFrameName() const { return m_waitFrameName; }

    // The administrator pages' way to the server (PendingRequest filled by the page).
    AwaitResult queueAndAwait(const QString &text);

    // Enables "Применить" and "Отменить" while ChangeFlags is not 0, disables them when it is.
    void changesFollow();
    // The program's close was confirmed: unapplied changes go with it, and no way out of the
    // dialog is refused for them any more.
    void programEnds() { m_programEnds = true; }

    // The choosers; tests answer them. nullopt: the operator closed it without choosing.
    std::function<std::optional<QString>(const QString &folder, const QString &file)> chooseLogFile;
    std::function<std::optional<QColor>(const QColor &start)> chooseColor;
    std::function<std::optional<QFont>(const QFont &start)> chooseFont;

    // The page on view of the control shown (index of that control).
    int shownPage(const QTabWidget *control) const;
    // Makes a page the control's active one without entering it (a programmatic switch).
    void selectPage(QTabWidget *control, int index);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildFrame();
    // Grows the dialog so that its largest page shows whole, within the screen.
    void fitPages();
    void tabClicked(QTabWidget *control, int index);
    void commonEnd(bool registryOpened);
    ConfigPage *pageOnView() const;
    // Unapplied changes keep the dialog open: the operator is told so. Returns whether they do.
    bool changesHoldOpen();

    std::array<QWidget *, OPERATOR_PAGE_COUNT> m_operatorSheets{};
    std::array<QWidget *, ADMIN_PAGE_COUNT> m_adminSheets{};
    std::array<std::unique_ptr<ConfigPage>, OPERATOR_PAGE_COUNT> m_operatorPages;
    std::array<std::unique_ptr<ConfigPage>, ADMIN_PAGE_COUNT> m_adminPages;
    // The page each control last entered; a tab click goes back here when the change is refused.
    int m_entered[2] = {0, 0};
    bool m_switching = false;
    bool m_programEnds = false;
    QString m_waitFrameName;
};

// Builds the log and palette pages into their sheets.
void addLogPage(TConfigFrm &frm);
void addPalettePage(TConfigFrm &frm);
// Builds the alarm filter, mask and sound pages into their sheets.
void addAlarmPages(TConfigFrm &frm);

} // namespace duve
