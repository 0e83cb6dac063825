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
#include "mimic/ui/builder_edit.h"
#include "mimic/waiting.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class QMouseEvent;

namespace duve {

class TDiagramLabel;
class TWaitFrm;

class TSttnBuilderFrm : public QWidget, public DiagramTarget
{
public:
    // state may be null (a window without the program: it shows nothing and loads nothing).
    explicit TSttnBuilderFrm(MimicState *state = nullptr, QWidget *owner = nullptr);
    ~TSttnBuilderFrm() override; // FormDestroy

    // Components.
    QToolBar *ControlBar1 = nullptr;
    // The second row of the editing bar: the property buttons, under the station and creation tools.
    QToolBar *PropertyBar = nullptr;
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
    bool m_changedAtSave = false; // flChanged when the saver took the objects' text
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
    // upload false writes the local file only.
    void StartSave(bool upload = true);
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

    // ---- The editor: tools and creation, selection and handles, moving and stacking, properties,
    // copy and insert (builder_tools.cpp, builder_select.cpp, builder_props.cpp, builder_copy.cpp).
    // Its components; the tool buttons carry their object kind in the "Tag" property.
    QToolButton *TBtn_Label = nullptr, *TBtn_StaticText = nullptr, *TBtn_Rect = nullptr, *TBtn_MultiLine = nullptr,
                *TBtn_VertLine = nullptr, *TBtn_HorizLine = nullptr, *TBtn_ResEquip = nullptr,
                *TBtn_ResPrimitive = nullptr, *TBtn_ResAntenna = nullptr, *TBtn_BmpLoad = nullptr;
    QMenu *Shape_PopupStyle = nullptr, *ImgEquipMenu = nullptr, *ImgSwitchMenu = nullptr;
    QAction *MN_ShapeRect = nullptr, *MN_ShapeRectRnd = nullptr, *MN_ShapeSquare = nullptr,
            *MN_ShapeSquareRnd = nullptr, *MN_ShapeCircle = nullptr, *MN_ShapeEllipse = nullptr;
    QAction *Equip_1 = nullptr, *Equip_2 = nullptr, *Equip_3 = nullptr;
    QAction *N01 = nullptr, *SWCoacsial = nullptr, *N21 = nullptr, *N02 = nullptr, *SwWave = nullptr, *N22 = nullptr;
    QWidget *selShape = nullptr; // the selection rectangle (a dotted TMyShape)
    QMenu *PopupMenu = nullptr;
    QAction *MN_Count = nullptr, *MN_Create = nullptr, *MN_Move = nullptr, *MN_Up = nullptr, *MN_Down = nullptr,
            *MN_Align = nullptr, *MN_Copy = nullptr, *MN_Insert = nullptr, *MN_Delete = nullptr,
            *MN_SelectAll = nullptr, *MN_Equip = nullptr, *MN_Text = nullptr, *MN_Image = nullptr, *MN_Line = nullptr,
            *MN_Shape = nullptr, *MN_Position = nullptr, *MN_Cursor = nullptr, *MN_Hint = nullptr, *MN_WH = nullptr;
    // The dialogs the editor opens; tests replace them. A picture file (empty when cancelled); a
    // colour, preset with the current one (false when cancelled); a font; a text (false when
    // cancelled).
    std::function<QString(const QString &title, const QString &folder)> OpenPictureDialog;
    std::function<bool(uint32_t &colour)> ColorDialog;
    std::function<bool(QFont &font)> FontDialog;
    std::function<bool(const QString &title, const QString &prompt, QString &value)> InputBox;
    // A refused key.
    std::function<void()> Beep;

    int32_t CurTool = 0;
    int32_t ResizeMode = 0;
    QPoint PopupPoint;
    QPoint CopyOrigin;
    std::optional<SelectedList> SelectedListPT;
    std::optional<ControlList> CopyListPT;
    std::unique_ptr<WaitingThread> ActiveWaitingThread;

    void TBtn_RectClick(QToolButton *sender);
    void SetToolCursors();
    void ResetCursors();
    void UpdateToolBar();
    void TBtn_SttnSelectMouseMove(QToolButton *sender, const QPoint &globalPos);
    // Presses, moves and releases on ClientPnl, Panel_Left, Panel_Top and the objects, at a point of
    // the sender's own coordinates (the editor's branches; the live view has its own).
    void ClientPnlMouseDown(QWidget *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &at);
    void ClientPnlMouseMove(QWidget *sender, Qt::MouseButtons buttons, const QPoint &at);
    void ClientPnlMouseUp(QWidget *sender, Qt::MouseButton button, const QPoint &at);
    void ClientPnlStartDrag(QWidget *sender);
    void ClientPnlDragOver(QWidget *sender, const QPoint &at);
    void ClientPnlEndDrag();
    void SelShapeMouseDown(QWidget *handle);
    void SelShapeStartDrag(QWidget *handle);
    void SelShapeEndDrag();
    void ClientPnlDblClick(QWidget *sender);
    // Returns whether the key was the editor's.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // The scroll area and what lies in it: the diagram's widgets that take the editor's keys.
    bool isDiagramWidget(const QObject *o) const;
    void SelectControl(EQUIP_CONTROL *object, int mode, bool notify);
    SELECTED_CONTROL *FindSelected(const EQUIP_CONTROL *object);
    void PlaceHandles(SELECTED_CONTROL *entry);
    void ReorderControls();
    void UpdatePopupMenu();
    void MN_UpClick();
    void MN_DownClick();
    void MN_DeleteClick();
    void MN_SelectAllClick();
    // The selection walk of the mode; a walk asked for while one runs starts after it.
    void StartWaitingThread(int mode, const QRect &rect = QRect());
    // Create items of the context menu and the three tool drop-downs.
    void MN_ShapeRectClick(QAction *entry);
    void Equip_1Click(QAction *entry);
    void SWCoacsialClick(QAction *entry);
    void createFromMenu(QToolButton *tool, QAction *entry);
    // The object's key in palette messages (a key, never a pointer: the palette finds the object
    // through the selection, so it never reaches a deleted one).
    qintptr objectKey(EQUIP_CONTROL *object);
    // Reapplies an object's properties to its control after an edit.
    void applyLook(EQUIP_CONTROL &item);
    // A picture file copied into "Equipment" under a new free "img_%03d" name; empty on failure
    // (the box has been shown).
    QString copyPictureIntoEquipment(const QString &path, bool fromTool);
    // The armed tool's object at p (ClientPnl coordinates); false when nothing was made.
    bool createObjectAt(const QPoint &p);
    // A new object of the tools or an insertion, from its record at the diagram's natural size:
    // made as a load makes it, then shown with its top left at `at` as a fit shows the others. The
    // record keeps the width and height it has when keepSize is set (an insertion), else takes
    // those of the control made (a tool's object sized to its text or picture).
    bool makeNewObject(EQUIP_CONTROL &item, const QPoint &at, bool keepSize);
    // Refuses `adding` new objects (an insertion's, else a tool's) that would take the diagram past
    // what the loader accepts, counted as it counts: the box and the log line; true when refused.
    bool refuseObjects(qsizetype adding, bool insertion);
    // An object's bounds at the diagram's natural size, as a save now writes them: the fields the
    // operator changed from the shown control divided by the shown scale, the others as stored.
    QRect storedBounds(const EQUIP_CONTROL &item) const;
    // Shown bounds brought back to the natural size.
    QRect naturalRect(const QRect &shown) const;
    static ControlProps withBounds(ControlProps p, const QRect &r);
    // The operator's move or resize of the object's control from `was` to `now`: each field it
    // changed is the operator's from now on (a move changes no size, a vertical move no left).
    static void markEdited(EQUIP_CONTROL &item, const QRect &was, const QRect &now);
    // The window's shown scroll ranges, grown by the keys.
    void setRanges(int32_t width, int32_t height);
    void MN_CopyClick();
    void MN_InsertClick();
    void ClearCopyList();
    // Property buttons of the tool bar with their drop-downs; the toggles keep their state in "Tag".
    QToolButton *TBtn_ShpBrClr = nullptr, *TBtn_ShpBrStyle = nullptr, *TBtn_ShpPenClr = nullptr,
                *TBtn_ShpPenWidth = nullptr, *TBtn_ShpPenStyle = nullptr, *TBtn_LineColor = nullptr,
                *TBtn_TextBold = nullptr, *TBtn_TextItalic = nullptr, *TBtn_TextUnderline = nullptr,
                *TBtn_TextColor = nullptr, *TBtn_TextBkColor = nullptr, *TBtn_TextTransparent = nullptr,
                *TBtn_TextAutoSize = nullptr, *TBtn_TextAlign = nullptr, *TBtn_TextLayout = nullptr,
                *TBtn_BmpTransparent = nullptr, *TBtn_BmpAutoSize = nullptr, *TBtn_BmpStretch = nullptr;
    QMenu *Shape_PopupBrStyle = nullptr, *Shape_PopupPenWidth = nullptr, *Shape_PopupPenStyle = nullptr,
          *Txt_PopupAlign = nullptr, *Txt_PopupLayout = nullptr;
    // An item of the editor's property menus and drop-downs by its name.
    QAction *item(const QString &name) const;
    void MN_ShapeBackColorClick();
    void MN_ShapeLineColorClick();
    void MN_LineColorClick();
    void MN_TextFColorClick();
    void MN_TextColorClick();
    void MN_ShapeBackSolidClick(QAction *sender);
    void MN_ShapePenWidth1Click(QAction *sender);
    void MN_ShapePenSolidClick(QAction *sender);
    void MN_TextSimpleClick(QObject *sender);
    void MN_TextTransparentClick(QObject *sender);
    void MN_TextAutoSizeClick(QObject *sender);
    void MN_TextToLeftClick(QAction *sender);
    void MN_TextCaptionClick();
    void N81Click();
    void MN_FontClick();
    void MN_TextWordWrapClick();
    void MN_TextActiveClick();
    void MN_ImageAutoSizeClick(QObject *sender);
    void MN_ImageTransparentClick(QObject *sender);
    void MN_ImageStretchClick(QObject *sender);
    void MN_ImageFileSetClick();
    void MN_CursorDefaultClick(QAction *sender);
    void MN_AlignToLeftClick(QAction *sender);
    void MN_ShapeBackStyleClick();
    void MN_ShapePenWidthClick();
    void MN_ShapePenStyleClick();
    void MN_CursorClick();
    void MN_TextNameClick();
    void MN_PositionClick();
    void MN_TextStyleClick();
    void MN_TextAlignClick();
    void MN_TextClick();
    void MN_ImageClick();
    void MN_WHClick();
    void MN_ClientWChangeClick();
    void MN_ClientHChangeClick();
    void N28Click();
    void N3DClick();
    void Shape3dOnClick();
    void Shape3d_1Click(QAction *sender);
    // The properties palette and the calls it makes.
    void TBtn_SttnSelectClick();
    void SelectByEquipment(const EquipObjectPtr &equipment);
    void SetSelectedEquipment(const EquipObjectPtr &equipment, int binding);
    void SetSelectedParameter(const ParameterPtr &parameter, int binding);
    // ---- end of the editor's block

    // The answers to this window's file requests (the reply handlers find the window by station).
    void loaderAnswer(bool received, int32_t result);
    bool saverAnswer(int32_t result);
    // Closing the program: the threads stop and are joined, nothing is asked.
    void stopThreads();
    // Closing the program with the editor open: unsaved changes are asked for; "Да" saves (with
    // the upload when the server can still answer) and the call returns once the save has ended,
    // its questions answered. A diagram that did not reach the server is said to be saved only
    // here. Then the editor closes.
    void closeForExit(bool upload);

    bool isSharedEditor() const override;
    QString chosenUser() const override;
    QColor colour(uint32_t value) const;
    // The looks a text or shape control takes from its object's recorded properties, when the
    // control is made and after every edit (texts: caption, font, colours, alignment; shapes: brush,
    // pen and bevel). Bounds stay with the caller.
    void textLook(TDiagramLabel *label, const ControlProps &p, int32_t kind) const;
    void shapeLook(TMyShape *shape, const ControlProps &p, int32_t kind) const;
    int32_t horizontalRange() const { return m_hRange; }
    int32_t verticalRange() const { return m_vRange; }
    // The factor the diagram is shown at: 1 as loaded, another after a fit.
    double shownScale() const { return m_shownScale; }

    // DiagramTarget.
    QObject *windowObject() override { return this; }
    // A running save keeps the window busy whatever the loader reports.
    void setFileBusy(bool busy) override { flFileBusy = busy || FormSavePT != nullptr; }
    ControlList &objects() override { return ControlListPT; }
    void applyBaseColour(uint32_t colour) override;
    bool createControl(EQUIP_CONTROL &item) override;
    void ApplyDiagramSize(int32_t width, int32_t height) override;
    void readControl(EQUIP_CONTROL &item) override;
    DiagramBase diagramBase() override;
    void setSaved(bool saved) override;
    void showProgress(const QString &caption, int maximum) override;
    void stepProgress(int steps = 1) override;
    void hideProgress() override;
    void holdObjectPaint(bool hold) override;
    void makingObjects(bool begin) override;
    void diagramLoaded(int32_t station, bool whole) override;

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
    void LiveMouseDown(QWidget *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &globalPos);
    void ScaleClick();
    // One object's control scaled by k as the fit scales them: bounds, a text's font, a picture
    // drawn stretched.
    static void fitControl(const EQUIP_CONTROL &o, QWidget *control, double k);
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
    void showOwnPicture(EQUIP_CONTROL &o, TDiagramLabel *label);
    bool m_manualChosen = true;
    // A fit asked for while a load makes the objects, run when it ends; set while the load's own
    // fit runs.
    bool m_fitAfterLoad = false;
    bool m_loadSizing = false;
    int32_t sessionId() const;
    bool closing() const;

    void FormCreate();
    void relayout();
    void setPanelColour(QWidget *w, const QColor &c);
    QString stationCaption() const;
    QPixmap loadPicture(const EQUIP_CONTROL &item, bool *ok) const;
    // The pictures read so far by file (with its time and size) or resource: thousands of objects
    // share the few pictures a diagram shows. Emptied when the objects go.
    mutable QHash<QString, QPixmap> m_pictures;
    // While a load makes the objects: each external picture's key above, empty when its file is
    // missing or refused.
    mutable QHash<QString, QString> m_loadPictureKeys;
    // The question before unsaved changes go: IDYES, IDNO or (with MB_YESNOCANCEL) IDCANCEL.
    int askSaveChanges(int buttons);
    void writeWithoutStation();
    // The user whose diagram a save writes, and the file's bare name.
    QString saveUser() const;
    QString saveFileName(const EquipObject &station) const;
    // Runs the event loop until the running save has ended.
    void waitForSave();
    // A load asked for with unsaved changes that the operator saves: it starts once the save and
    // its upload have ended, for the station it was asked for; a save that did not reach the
    // server drops it and the edits stay.
    struct PendingLoad
    {
        int32_t station = 0;
        QString fileName;
        bool refresh = false;  // the diagram refresh ("Обновить схему") runs instead of the load
        bool fromMenu = false; // the refresh's argument
        bool manual = false;   // manual scaling is chosen first ("Ручное")
    };
    // "Ручное" chosen: the marks, the program's setting, and the diagram at its natural size.
    void chooseManualScaling();
    std::optional<PendingLoad> m_loadAfterSave;
    // Before a load of the shown station puts its objects away: unsaved changes are asked for,
    // with their objects still shown. True when the load may go on ("Нет", or nothing unsaved);
    // "Да" starts the save and has `next` run once the server took it; "Отменить" (offered by the
    // refresh) keeps the edits.
    bool settleChanges(const PendingLoad &next, int buttons);
    // Stations whose diagram the loader refused for its size since it last read them whole: no
    // save of theirs goes out, so that an empty or new panel never replaces the diagram on the
    // server.
    QSet<int32_t> m_refusedStations;
    bool m_lastSaveWritten = false; // of the save ended last
    bool m_lastSaveKept = false;    // written, and uploaded when it uploads

    MimicState *m_state = nullptr;
    uint32_t m_baseColour = clBtnFace;
    int32_t m_hRange = 0;
    int32_t m_vRange = 0;
    // A save writes the diagram at its natural size: the objects' props and these ranges keep it,
    // the controls and the shown ranges carry it times m_shownScale. A shown range other than the
    // one placed for the natural one was changed by an edit.
    double m_shownScale = 1.0;
    QSize m_naturalRanges;
    QSize m_placedRanges;
    QPointer<TWaitFrm> m_progress;
    // The load's steps so far, shown on the bar at most every 100 ms.
    int m_progressValue = 0;
    QElapsedTimer m_progressShown;
    bool m_progressQueued = false;
    void showProgressValue();
    bool m_panelHeld = false; // painted when the load has made the objects
    // The editor's private state (builder_*.cpp).
    void buildEditor();
    void buildSelection();
    void buildPropertyMenus();
    void buildCreateMenu(QMenu *create);
    QPoint toPanel(const QWidget *sender, const QPoint &at) const;
    void postToPalette(qintptr wParam, qintptr lParam);
    void walkFinished(qintptr token);
    QObject *m_editFilter = nullptr;
    // The live view's pointer handling; the objects reach it through the editor's filter, their one
    // event filter.
    QObject *m_liveFilter = nullptr;
    std::unique_ptr<SelectionWalkTarget> m_walkTarget;
    std::vector<std::pair<int, QRect>> m_pendingWalks;
    QPointer<TWaitFrm> m_walkProgress;
    bool m_toolArmed = false;
    QPointer<QWidget> m_dragSource; // the pressed control a drag may start from
    QPoint m_dragPress;             // where it was pressed, in ClientPnl coordinates
    bool m_dragging = false;
    bool m_handleDrag = false;
    qintptr m_nextKey = 0;
    QString m_pictureFile; // the picture tool's file, chosen when the tool was chosen
    friend class BuilderEditFilter;
    template <typename F> void forSelected(int cls, F &&f);
    EQUIP_CONTROL *firstSelected(int cls);
    void colourOperation(int cls, uint32_t ControlProps::*preset, bool line);
    bool flipSwitch(QObject *sender);
    void setSelectedTexts(const QString &text);
    void pictureSwitch(QObject *sender, bool ControlProps::*field, bool sizing);
    void setPictureFile(EQUIP_CONTROL &o, const QString &extImg);
    // A picture's own size as the diagram is shown.
    QSize shownPictureSize(const QPixmap &pm) const;
    // Whether the object's control takes the size of its text or picture.
    static bool sizesItself(const EQUIP_CONTROL &o);
    // After an edit of what a text or picture sizes itself to, or of the switches that make it do
    // so: while it sizes itself the edit is noted; once it stops, the size it shows is the
    // operator's W and H. A size no edit changed stays as stored, however the diagram is shown.
    void selfSizeEdited(EQUIP_CONTROL &o);
    void askClientSize(bool width);
    void preparePalette(const EquipObject &station);
    QHash<QString, QAction *> m_items;
    friend class BuilderWalkTarget;
};

} // namespace duve
