#pragma once
// The parameter window of one device: its parameters and values in a grid, its operating mode,
// alarm level and last telemetry time, the state polling and the recording of its state. The
// shared window follows the operator's choice; a bound window keeps its object.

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

class TParamtr_Frm : public QWidget
{
public:
    explicit TParamtr_Frm(std::shared_ptr<ParamFrmHost> host = nullptr, QWidget *owner = nullptr);
    ~TParamtr_Frm() override;

    // Shows the object; null and the network's own types are refused (logged).
    void SetObjectType(const EquipObjectPtr &o);
    bool IsCommandListEmpty() const { return CommandList.empty(); }
    // Leaves edit mode.
    void Edit_BtnClick();
    // Binds the window to its object, or unbinds and closes it.
    void SetWindowImgClick();
    void ApplyMainFont();
    // The grid shows the edit column.
    bool isEditing() const { return gridModel.columnCount() > 2; }

    void FillParamRows();
    void ShowParametr(bool record);
    void SendObjectControl(bool waiting);

    // Window messages.
    void WmBlockReceive(qintptr wParam, qintptr lParam);
    void WmTmiReceive(qintptr wParam, qintptr lParam);
    void WmConrolEqReceive(qintptr wParam, qintptr lParam);
    void WmAlarmStatus(qintptr wParam, qintptr lParam);

    // Polling.
    void UpdateTmrTimer();
    void ProgressTmrTimer();
    void SetCheckImgClick();
    void Update5secClick(QAction *item);
    void TmiTime_LblClick();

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
    std::vector<PrmValue> CommandList;
    int32_t flDropDown = 0;
    int32_t CurRow = 1; // grid row: 1 is the first parameter
    ParameterPtr CurParam;
    bool flBound = false;
    bool flRecord = false;
    std::unique_ptr<StateRecording> RecFile;
    std::weak_ptr<EquipObject> objectPT;
    int32_t PendingOp = 0;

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
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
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
    // Releases this session's block of the object; false when the release could not be sent.
    bool releaseBlockOrKeep(EquipObject &o);

    QAction *m_periodItem = nullptr; // the checked item of PopupMenuUpdate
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

class TWaitingFrm;
// The main waiting window takes a copy of the request, shows the label and comes forward.
void showWaitingFor(TWaitingFrm *w, const Control &request, const QString &label, int startPosition);

} // namespace duve
