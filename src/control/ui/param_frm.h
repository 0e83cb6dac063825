#pragma once
// The parameter window of one device: its parameters and values in a grid, its operating mode,
// alarm level and last telemetry time, the state polling and the recording of its state. The
// shared window follows the operator's choice; a bound window keeps its object.

#include "control/commandmodel.h"
#include "control/cycle.h"
#include "control/paramgrid.h"
#include "control/paramrec.h"
#include "control/paramreq.h"
#include "control/seamtimer.h"
#include "model/objtypes.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QListWidget;
class QMenu;
class QProgressBar;
class QTableView;
class QToolBar;
class QToolButton;

namespace duve {

class ImageList;
class ParamCellDelegate;
class TConfirmDlg;
class TParamtr_Frm;
struct MainSettings;

// What a parameter window needs of the main window. TMainFrm fills every part.
struct ParamFrmHost
{
    ParamSendLink send;
    const MainSettings *settings = nullptr;
    const ImageList *networkImages = nullptr; // ImgLst_NetworkTree
    const ImageList *editImages = nullptr;    // ImgLst_EditTolls
    // StartDate: the day the program started.
    std::function<QDate()> startDate;
    // TMainFrm::StationAlarmAbsent (the station object) and TMainFrm::NoAnswerAlarmAbsent.
    std::function<bool(const EquipObject &station)> stationAlarmAbsent;
    std::function<bool(const EquipObject &object)> noAnswerAlarmAbsent;
    // ParamtrFrmList and Paramtr_Frm: a window is bound (appended; no longer the shared window),
    // unbound (taken out of the list) or released on closing (out of the list, and Paramtr_Frm
    // forgets it).
    std::function<void(TParamtr_Frm *)> bindWindow;
    std::function<void(TParamtr_Frm *)> unbindWindow;
    std::function<void(TParamtr_Frm *)> releaseWindow;
    // The zone of the last-telemetry label.
    QTimeZone zone = QTimeZone::systemTimeZone();
    // The block and control answers' state, and what every parameter window shares.
    ControlReplies *control = nullptr;
    ControlShared *controlShared = nullptr;
    // The control sections of a type's parameters, from its description file.
    std::function<std::shared_ptr<const TypeControls>(const ObjectType &type)> typeControls;
    // The severity (1..4) of the current alarm nearest the front of the list that the object has on
    // the parameter, 0 none.
    std::function<int(const EquipObject &object, const TParameter &param)> alarmSeverity;
    // The wheel turned over no parameter window while the station diagram window is shown in the
    // main window: it scrolls that window by delta (steps of 120) when the pointer (screen
    // coordinates) lies inside its client area; true when it did.
    std::function<bool(const QPoint &globalPos, int delta)> mimicWheel;
};

// A label that reports presses and releases (the window's pictures and the time label).
class ClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void(QMouseEvent *)> pressed;
    std::function<void(QMouseEvent *)> released;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class TParamtr_Frm : public QWidget, private ControlView
{
public:
    explicit TParamtr_Frm(std::shared_ptr<ParamFrmHost> host = nullptr, QWidget *owner = nullptr);
    ~TParamtr_Frm() override;

    // Shows the object; null and the network's own types are refused (logged). False when the
    // window stays with its object: the operator kept its unsent edits ("Нет" to undoing them).
    bool SetObjectType(const EquipObjectPtr &o);
    bool IsCommandListEmpty() const { return CommandList.empty(); }
    // Enters or leaves edit mode.
    void Edit_BtnClick();
    // Binds the window to its object, or unbinds and closes it.
    void SetWindowImgClick();
    void ApplyMainFont();
    // The grid shows the edit column.
    bool isEditing() const { return gridModel.columnCount() > 2; }
    // The window has unsent edits, or its device is held by this session or has a block, release
    // or control request of this window out: it must stay where the operator can see it. Not when
    // the device is held only until the program's own release of it is answered.
    bool keepsControl() const;
    // The shown device has a block holder that keeps this shared window on it ("Ранее выбранный
    // Вами объект заблокирован для управления."): not when the device is held only until the
    // program's own release of a grant nobody waited for is answered.
    bool blockedForChoice() const;

    void FillParamRows();
    void ShowParametr(bool record);
    void SendObjectControl(bool waiting);

    // Window messages.
    void WmBlockReceive(qintptr wParam, qintptr lParam);
    void WmTmiReceive(qintptr wParam, qintptr lParam);
    void WmConrolEqReceive(qintptr wParam, qintptr lParam);
    void WmAlarmStatus(qintptr wParam, qintptr lParam);

    // Editing and the control command cycle.
    void Save_BtnClick();
    void Apply_BtnClick();
    void Undo_BtnClick();
    void CommandWaitTmrTimer();
    void BlockWaitTmrTimer();
    // The pick list or the grid (a typed value) commits the current row's new value.
    void EditListClick(QObject *sender);
    void ShowPickList();
    // The grid's current row moved (Param_GridSelectCell).
    void Param_GridSelectCell(int row);
    // The value typed into the row's cell.
    void commitTyped(int row, const QString &text);
    // The row's cell shows the value its slot keeps: the edited one while changed, else the device's.
    void writeBackRow(int row);
    // After a column drag: the name column stays between two row heights and the grid width less
    // four, the value column takes the rest.
    void Param_GridMouseUp();
    // The wheel over this window: handed to the station diagram window when the pointer lies
    // outside this window; true when that window took it.
    bool FormMouseWheel(const QPoint &globalPos, int delta);
    bool Param_GridMouseWheelDown(const QPoint &globalPos);
    bool Param_GridMouseWheelUp(const QPoint &globalPos);
    // The block of this session's edits: released when the operator confirms discarding them.
    bool discardEdits(bool ask);
    // Opens or closes the group that the current row heads (also Enter and a press on its box).
    void Param_GridDblClick();
    // The hint of the grid cell under the pointer (viewport and screen coordinates).
    void Param_GridMouseMove(const QPoint &at, const QPoint &global);

    // Polling.
    void UpdateTmrTimer();
    void ProgressTmrTimer();
    void SetCheckImgClick();
    void Update5secClick(QAction *item);
    void TmiTime_LblClick();

    // Operating mode, synchronisation, summary request and the connection tool.
    void NotInstall_MenuClick(QAction *item);
    void Work_BtnClick();
    void SaveInBase_BtnClick();
    void SendSummaryControl(int step);
    void Explorer_BtnClick();
    // Shows the control's hint at once, without the usual delay.
    void Work_BtnMouseMove(QWidget *sender, const QPoint &globalPos);

    // Recording.
    void RecMenuClick();
    void PauseMenuClick();
    void StopMenuClick();

    // Whether the shown object names this message's object.
    bool shows(qintptr wParam, qintptr lParam) const;
    EquipObjectPtr shownObject() const { return objectPT.lock(); }

    std::shared_ptr<ParamFrmHost> host;

    // The window record.
    QString NewValueText;
    // The edited values waiting to be sent, in sending order, and the cycle that sends them (with
    // PendingOp); no cycle in a window without the main window's control link.
    std::vector<CommandEntry> CommandList;
    std::unique_ptr<ControlCycle> cycle;
    int32_t flDropDown = 0;
    int32_t CurRow = 1; // grid row: 1 is the first parameter
    ParameterPtr CurParam;
    bool flBound = false;
    bool flRecord = false;
    std::unique_ptr<StateRecording> RecFile;
    std::weak_ptr<EquipObject> objectPT;

    ParamGridModel gridModel;

    QFrame *Title_Pnl = nullptr;
    ClickLabel *SetWindowImg = nullptr;
    QLabel *Title_Lbl = nullptr;
    QWidget *Edit_ControlBar = nullptr;
    QToolBar *Edit_ToolBar = nullptr;
    QToolButton *Work_Btn = nullptr;
    QToolButton *SaveInBase_Btn = nullptr;
    QToolButton *Edit_Btn = nullptr;
    QToolButton *Save_Btn = nullptr;
    QToolButton *Apply_Btn = nullptr;
    QToolButton *Undo_Btn = nullptr;
    QToolButton *Explorer_Btn = nullptr;
    QToolButton *CmdDownBtn = nullptr;
    QToolButton *CmdUpBtn = nullptr;
    QToolButton *TableAdd_Btn = nullptr;
    QToolButton *TableDel_Btn = nullptr;
    QToolButton *CommandToolBtn = nullptr;
    QWidget *Panel_Client = nullptr;
    QTableView *Param_Grid = nullptr;
    QListWidget *EditList = nullptr;
    QTableView *ListViewCommand = nullptr; // on the hidden "Команды" page
    CommandListModel *commandModel = nullptr;
    ParamCellDelegate *cells = nullptr;
    TConfirmDlg *ConfirmDlg = nullptr;
    QFrame *TmiTime_Pnl = nullptr;
    ClickLabel *RecBtn = nullptr;
    ClickLabel *TmiTime_Lbl = nullptr;
    ClickLabel *BlockLbl = nullptr;
    QFrame *Progress_Pnl = nullptr;
    ClickLabel *SetCheckImg = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QMenu *Work_PpMenu = nullptr;
    QAction *NotInstall_Menu = nullptr;
    QAction *Standby_Menu = nullptr;
    QAction *Work_Menu = nullptr;
    QAction *Blocked_Menu = nullptr;
    QAction *Unknown_Menu = nullptr;
    QMenu *PopupMenuUpdate = nullptr;
    QMenu *RecordMenu = nullptr;
    QAction *RecMenu = nullptr;
    QAction *PauseMenu = nullptr;
    QAction *StopMenu = nullptr;
    SeamTimer UpdateTmr{60000};
    SeamTimer ProgressTmr{1000};
    SeamTimer CommandWaitTmr{180000};
    // The wait for a block answer, as long as the wait for a control answer.
    SeamTimer BlockWaitTmr{180000};
    // Polling on: SetCheckImg's Tag.
    int SetCheckImgTag = 0;
    int BlockLblTag = 0;
    // Work_Btn's menu item: the mode shown on the button.
    QAction *Work_BtnItem = nullptr;

    // The save dialog: the proposed name in, the chosen path out (empty: cancelled).
    std::function<QString(const QString &proposed)> SaveDialog;
    // Opens a popup menu at a point; tests replace it to look at the menu without showing it.
    std::function<void(QMenu *, const QPoint &)> popupMenu;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    // ControlView.
    QPointer<QObject> window() override { return this; }
    void showBlockLabel(const QString &text) override;
    void hideBlockLabel() override;
    void resetProgress() override;
    void setCommandWait(bool on) override;
    void setBlockWait(bool on) override;
    void showStatus(const QString &line) override;
    void showWait(const Control &request, const QString &text, int progress) override;
    bool confirm(const QString &text) override;
    void beep() override;
    void commandListChanged() override;
    void showValues() override;
    void showBlocked() override;
    void blockReleased() override;
    void record(const QString &text) override;
    void summaryRequested() override;

    void buildEditing();
    void buildGridHandlers();
    // Group toggles and hints; true when the event was taken.
    bool gridEvent(QObject *watched, QEvent *e);
    void buildModeTools();
    QAction *modeItem(int32_t mode) const;
    void fillPickList();
    void updateCellEditing();
    void updateApplyButton();
    int currentGridRow() const { return CurRow - 1; }

    void buildForm();
    void FormCreate();
    void FormShow();
    bool FormClose();
    void FormDestroy();
    void logLine(int category, const QString &text) const;
    bool closing() const;
    void setTitleColours(int level);
    void setModeMenu(const EquipObject &o, bool blockedShown);
    void setPicture(QLabel *label, int image);
    void setRecordState(int image, const QString &state);
    void recordText(const QString &text);
    void recordingFailed();

    QAction *m_periodItem = nullptr; // the checked item of PopupMenuUpdate
    // The pick list's current item changes without a commit while the window sets it.
    bool m_pickListSilent = false;
    // The keyboard or a press committed the item already: the click that follows does not again.
    bool m_pickCommitted = false;
    bool m_columnsSized = false;
};

// How the alarm and chart windows obtain a parameter window for an object (the network tree
// follows rules of its own).
enum class ParamCaller { Alarm, Chart };

struct ParamWindowSet
{
    QPointer<TParamtr_Frm> *shared = nullptr;             // Paramtr_Frm
    std::vector<QPointer<TParamtr_Frm>> *bound = nullptr; // ParamtrFrmList
    QPointer<QWidget> mainWindow;
    std::function<TParamtr_Frm *()> create; // a new window with no owner
};

// Brings the bound window of the object forward, or shows the object in the shared window
// (created and placed when missing). Null when the shared window's object is blocked (the
// operator is told) or nothing can be shown.
TParamtr_Frm *ObtainParamWindow(ParamWindowSet &set, const EquipObjectPtr &object, ParamCaller caller);

} // namespace duve
