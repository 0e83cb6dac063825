#pragma once
// The station diagram window: a station's live diagram (one window per station, kept by the
// station) and the shared diagram editor ("Конструктор"). The objects are child controls of
// ClientPnl, which lies in a scroll area behind two spacer panels that centre it. The diagram is
// read and written by the load and save threads (mimic/frm_load, mimic/frm_save).

#include "mimic/diagram.h"
#include "mimic/frm_load.h"
#include "mimic/frm_save.h"
#include "mimic/livestate.h"
#include "mimic/mimicstate.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace duve {

class TWaitFrm;

class TSttnBuilderFrm : public QWidget, public DiagramTarget
{
public:
    // state may be null (a window without the program: it shows nothing and loads nothing).
    explicit TSttnBuilderFrm(MimicState *state = nullptr, QWidget *owner = nullptr);
    ~TSttnBuilderFrm() override; // FormDestroy

    // Components.
    QToolBar *ControlBar1 = nullptr;
    QToolButton *TBtn_SttnSelect = nullptr;
    QMenu *SttnPopupMenu = nullptr;
    QToolButton *UserListBtn = nullptr;
    QMenu *UserListMenu = nullptr;
    QAction *Administrator = nullptr;
    QAction *UserSeparator = nullptr;
    QToolButton *TBtn_SaveToFile = nullptr;
    QToolButton *TBtn_LoadFromFile = nullptr;
    QScrollArea *ScrollBox = nullptr;
    QWidget *Panel_Left = nullptr;
    QWidget *Panel_Top = nullptr;
    QWidget *ClientPnl = nullptr;
    QLabel *WaitPnl = nullptr;
    QPixmap Img_Unknown;

    // The window's state.
    std::weak_ptr<EquipObject> sttnPT;
    int32_t shownStation = -1; // the number last asked for
    bool flLiveMode = false;
    bool flRebuild = false;
    bool flChanged = false;
    bool flFileBusy = false;
    int32_t BoundLeft = 0, BoundRight = 0, BoundTop = 0, BoundBottom = 0;
    ControlList ControlListPT;
    std::unique_ptr<TFormLoad> FormLoadPT;
    std::unique_ptr<TFormSave> FormSavePT;
    // The station's equipment marked by the tree; the live diagram draws it.
    QString highlighted; // "station/type/number"

    // The file dialog of the load button: the chosen path, empty when cancelled. Tests replace it.
    std::function<QString()> OpenDialog;

    void FillStationMenu();
    void MenuStationClick(QAction *item);
    void ShowStation(QWidget *parent, int32_t station);
    void StartLoad(const QString &fileName);
    void StartSave();
    void DeleteControls() override;
    bool CanUpdateStatus() const;
    void SetLiveMode(bool live);
    void CenterDiagram();
    void WmFormLoaded(qintptr thread);
    void WmFormSaved(qintptr thread);
    void FillUserListMenu();
    void AdministratorClick(QAction *item);
    void TBtn_SaveToFileClick();
    void TBtn_LoadFromFileClick();
    void HighlightEquipment(const EquipObject *object);

    // The answers to this window's file requests (the reply handlers find the window by station).
    void loaderAnswer(bool received, int32_t result);
    bool saverAnswer(int32_t result);
    // Closing the program: the threads stop and are joined, nothing is asked.
    void stopThreads();

    bool isSharedEditor() const override;
    QString chosenUser() const override;
    QColor colour(uint32_t value) const;
    int32_t horizontalRange() const { return m_hRange; }
    int32_t verticalRange() const { return m_vRange; }

    // DiagramTarget.
    QObject *windowObject() override { return this; }
    void setFileBusy(bool busy) override { flFileBusy = busy; }
    ControlList &objects() override { return ControlListPT; }
    void applyBaseColour(uint32_t colour) override;
    bool createControl(EQUIP_CONTROL &item) override;
    void ApplyDiagramSize(int32_t width, int32_t height) override;
    void readControl(EQUIP_CONTROL &item) override;
    DiagramBase diagramBase() override;
    void showProgress(const QString &caption, int maximum) override;
    void stepProgress() override;
    void hideProgress() override;

    // ---- Live view (frm_builder_live.cpp) ----

    QToolButton *TBtn_Test = nullptr;
    QMenu *EquipStatusMenu = nullptr;
    QAction *UpdateNames = nullptr;
    QAction *MN_SttnBuilder = nullptr;
    QMenu *AlarmMenu = nullptr;
    QAction *AlrmFiltrZsMenu = nullptr;
    QAction *AlrmFiltrMenu = nullptr;
    QAction *N14 = nullptr;
    QAction *N16 = nullptr;
    QMenu *N17 = nullptr;
    QAction *N23 = nullptr;
    QAction *TmiCharts = nullptr;
    QMenu *Scale = nullptr;
    QAction *Scale_Manual = nullptr;
    QAction *Scale_Automatic = nullptr;
    QWidget *tryLeft = nullptr, *tryTop = nullptr, *tryRight = nullptr, *tryBottom = nullptr;
    QWidget *selLeft = nullptr, *selTop = nullptr, *selRight = nullptr, *selBottom = nullptr;
    QTimer Timer;       // the lime frame's pulse, 300 ms
    QTimer TimerResize; // the fit after resizing, 500 ms
    int ResizeTicks = 0;
    int ScaleTag = 1; // above 1 while a fit runs
    QPointer<QWidget> HoverControl;
    QPointer<QWidget> BlinkControl;
    QPoint PopupPoint;
    // The object the status menu was opened on: its events and filters act on it, whatever the
    // tree's selection then moves BlinkControl to.
    QPointer<QWidget> PickedControl;
    std::unique_ptr<TFormRequest> FormRequestPT;
    // The program-wide blink counter.
    static int BlinkTicks;

    void UpdateAlarmStatus(int32_t type, int32_t number);
    void UpdateAlarmStatusAll();
    void UpdateEquipStatus(int32_t type, int32_t number);
    void UpdateEquipStatusAll();
    void WmTmiReceive(qintptr wParam, qintptr lParam);
    void WmEquipBlockReceive(qintptr wParam, qintptr lParam);
    void WmAlarmStatus(qintptr wParam, qintptr lParam);
    void ClierObjectsStatus();
    void TBtn_TestClick();
    void TimerTimer();
    void AlarmMenuUpdate();
    void AlrmFiltrMenuClick(QAction *sender);
    void UpdateNamesClick(bool fromMenu);
    void MN_SttnBuilderClick();
    void N23Click();
    void TmiChartsClick();
    void N14Click();
    void ClientPnlMouseMove(QWidget *sender, const QPoint &globalPos);
    void ClientPnlMouseDown(QWidget *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                            const QPoint &globalPos);
    void ScaleClick();
    void Scale_ManualClick();
    void Scale_AutomaticClick();
    void TimerResizeTimer();
    // The wheel over a parameter window: the diagram scrolls by step when the pointer lies strictly
    // inside its client area; true when it did.
    bool scrollByWheel(const QPoint &globalPos, int step);
    // Opens the status menu; tests replace it to look at the menu without a modal loop.
    std::function<void(QMenu *, const QPoint &)> popupMenu;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // Live view helpers (frm_builder_live.cpp).
    void setupLive();
    void liveLoaded();
    void liveResized();
    void liveSized();
    void hideLiveMarkers();
    bool liveMessage(QEvent *e);
    EQUIP_CONTROL *objectOf(const QObject *control);
    QWidget *representingControl(const EquipObject *device);
    void placeFrame(QWidget *const bars[4], const QRect &r, int a);
    void setTextColours(QWidget *control, int32_t row);
    void setShapeFill(QWidget *control, uint32_t colour);
    void showOwnPicture(EQUIP_CONTROL &o, QLabel *label);
    bool m_manualChosen = true;
    int32_t sessionId() const;
    bool closing() const;

    void FormCreate();
    void relayout();
    void setPanelColour(QWidget *w, const QColor &c);
    QString stationCaption() const;
    QPixmap loadPicture(const EQUIP_CONTROL &item, bool *ok) const;
    bool askSaveChanges();
    void writeWithoutStation();

    MimicState *m_state = nullptr;
    uint32_t m_baseColour = clBtnFace;
    int32_t m_hRange = 0;
    int32_t m_vRange = 0;
    QPointer<TWaitFrm> m_progress;
};

} // namespace duve
