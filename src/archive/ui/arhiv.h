#pragma once
// The archive window TArhivFrm: archived telemetry of chosen equipment as chart strips. It embeds
// one chart window and drives it: the operator picks a type, ticks stations' equipment in the
// equipment panel, chooses a date (edit, up-down or the calendar panel), one to three days and a
// time of day window, and presses "Загрузить"; the chart window's loader fills the strips.
// "Прервать" pauses and resumes the loader, "Удалить" removes the strips.

#include "model/objtypes.h"
#include "telemetry/tmiload.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_print.h"
#include "telemetry/ui/diag_tools.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCalendarWidget;
class QComboBox;
class QFrame;
class QMenu;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace duve {

class ChannelList;
class NetworkModel;
class NetworkTreeModel;
struct CHANNEL;

// What the satellite-link window uses beyond an archive window's needs; the main window gives it
// when it makes that window.
struct ArhivLinkRole
{
    ChannelList *links = nullptr;
    NetworkTreeModel *tree = nullptr; // the network tree (the links node and the link nodes)
    QString profileKey;               // the settings key the link store "SatChannels" lives under
    // The chart toolbar's create-charts action on this window.
    std::function<void()> CurntDiagTBClick;
    // The network map's link lines at a station go (the map keeps them); unset while the map
    // draws none.
    std::function<void(int32_t station)> eraseMapLines;
};

// The time edits' text as typed, made a valid "hh:mm": blanks become "0", the first hour digit at
// most 2, hours of 24 and above "24:00", the first minute digit at most 5.
QString arhivTimeText(const QString &typed);

// The chart window's time window of a load, in seconds from the first shown day's midnight (UTC).
struct ArhivWindow
{
    int32_t begin = 0;
    int32_t end = 86400;
    QDate utcDay; // the UTC day the seconds count from
};
// Server time: the typed times on the chosen day; local time: the loader's own conversion of the
// same period, counted from the begin's UTC midnight.
ArhivWindow arhivWindow(const QDate &day, int bh, int bm, int eh, int em, int days, bool gmt, const QTimeZone &zone);

class TArhivFrm : public QWidget, public TmiArchiveView, public TmiArchiveTimes, public TmiArchiveHost
{
    Q_OBJECT
public:
    explicit TArhivFrm(QWidget *owner = nullptr, DiagHost *host = nullptr, const NetworkModel *model = nullptr);
    ~TArhivFrm() override;

    // TmiArchiveView: what the loader reads and sets.
    QDate date() const override { return chosenDate; }
    void setDateCaption(const QString &text) override;
    void setLoading(bool loading) override;
    QString dayComboText() const override;
    QString caption() const override { return windowTitle(); }
    // TmiArchiveTimes: the chart toolbar's view of the query.
    QDate queryDate() const override { return chosenDate; }
    QString begTimeText() const override;
    QString endTimeText() const override;
    // TmiArchiveHost: what the chart window's tables and prints read of it.
    QDate chosenDay() const override { return chosenDate; }
    QComboBox *equipCmBox() const override { return EquipCmBox; }
    QLabel *arhDataLbl() const override { return ArhDataLbl; }
    QPushButton *stopBtn() const override { return StopBtn; }

    // The type list and the type chosen.
    void CreateTmiTypeList();
    void EquipCmBoxChange();
    // Selects the combo item of the type (the start-up and the tree preselect one).
    bool selectType(int32_t typeNum);
    // The start-up makes a window per type: its device panel is listed when the window is first
    // shown, not while the start-up runs (thousands of devices per window).
    void listWhenShown() { m_listWhenShown = true; }
    // Whether the device panel still waits for its first showing.
    bool equipListPending() const { return m_equipPending; }
    // The operator's rights were read again: a listed panel lists the stations he may see now,
    // ticked devices kept.
    void rightsChanged();
    // A station or a device took a new name: its node in the device panel shows it.
    void objectRenamed(const EquipObject &object);
    void setVisible(bool visible) override;

    // The buttons and the tree.
    void ApplyBtnClick();
    void ClearBtnClick();
    void StopBtnClick();
    void CheckBtnClick();
    void AllUncheckBtnClick();
    void EquipBtnClick();
    void EquipTreeChange(QTreeWidgetItem *node);
    void EquipTreeDblClick(QTreeWidgetItem *node);
    void DeleteChartStrip(EQ_ARHIV &strip);
    // A station went: the loader stopped and the type chosen again.
    void stationRemoved();

    // The date, time and panel controls.
    void ShowCalendarMonth();
    void CalendarDownBtnClick();
    void CalendarPrevBtnClick();
    void CalendarNextBtnClick();
    void CalendarChange();
    void CalendarDblClick();
    void CalendarKeyPress(int key);
    void DataEditChange();
    void DateUpDnClick(bool up);
    void DayComboBoxChange();
    void BegTimeEdtChange(QLineEdit *sender);
    void setCalendarDate(const QDate &date) override;

    // ---- The satellite-link window (arhchannels.cpp) ----
    // Turns this window into the satellite-link window: the date controls hidden, "Создать", the
    // link controls shown, the chart window laying out link groups.
    void makeLinkWindow(ArhivLinkRole role);
    bool isLinkWindow() const;
    ArhivLinkRole linkRole;

    // The link's group and header panels in the chart window (top: the running offset).
    void makeLinkPanels(CHANNEL &link, const QString &caption, const QString &hint, const QColor &back,
                        const QColor &text, int top);
    // The group panel's height: one and a half lines of the chart window's font.
    int linkGroupHeight() const;
    bool AddChannel(const CHANNEL &record);
    void CreateChannlBtnClick();
    void DeleteChannlBtnClick();
    void ChannelBoxContextPopup();
    void SetMainChannBtnClick();
    void ChannelBoxChange();
    // The link chosen in ChannelBox, or null.
    CHANNEL *chosenLink() const;
    // A link's entry of ChannelBox goes (the link was removed elsewhere).
    void forgetChannelBoxItem(int32_t linkId);
    // The store holds the links made here; the server's links come from the server.
    void SaveChannels();
    // Reads the store once for this window, whoever made it; an entry that is a copy of one of the
    // server's listed links (same name, same members) is skipped.
    void LoadChannels();
    // A link made or restored here that is a copy of one of the server's links (same name, same
    // members) gives way to it: its strips, tree node, panels and ChannelBox entry go.
    void dropServerLinkCopies();
    void CollectChannelParameters();
    void ShowChannelEquipment();
    void SortChannelCharts();
    void ChannelPanelClick(QWidget *header);
    void ChannelPanelMouseDown(QWidget *header, Qt::MouseButton button, QPoint globalPos);
    void ChannelPanelMouseUp(QWidget *header, Qt::MouseButton button);
    void MenuGraphicsHideClick();
    void MenuGraphicsShowClick();
    void ES1Click(QAction *sender);
    // The rename input box; tests answer it. nullopt: cancelled.
    std::function<std::optional<QString>(const QString &caption, const QString &prompt, const QString &value)>
        inputQuery;

    QToolButton *CreateChannlBtn = nullptr;
    QToolButton *DeleteChannlBtn = nullptr;
    QToolButton *SetMainChannBtn = nullptr;
    QComboBox *ChannelBox = nullptr;
    QMenu *ChannelsMenu = nullptr;
    QMenu *ShowChannelsMenu = nullptr;
    QAction *ES1 = nullptr;
    QAction *ES2 = nullptr;
    QAction *All1 = nullptr;
    QAction *MenuGraphicsHide = nullptr;
    QAction *MenuGraphicsShow = nullptr;
    // The link parameter list of the chart window (TmiPrmList).
    std::vector<const TParameter *> TmiPrmList;

    // Tree marks (image index of a node).
    enum Mark { StationNormal = 0, StationMaster = 1, EquipHidden = 2, EquipShown = 3, EquipLink = 4, EquipMaster = 5 };
    static int mark(const QTreeWidgetItem *node);
    static void markNode(QTreeWidgetItem *node, int mark);
    static EquipObjectPtr objectOfNode(const QTreeWidgetItem *node);
    static void setObjectOfNode(QTreeWidgetItem *node, const EquipObjectPtr &o);

    // Controls.
    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *DataEdit = nullptr;
    QSpinBox *DateUpDn = nullptr;
    QToolButton *CalendarDownBtn = nullptr;
    QComboBox *EquipCmBox = nullptr;
    QToolButton *EquipBtn = nullptr;
    QToolButton *ApplyBtn = nullptr;
    QToolButton *ClearBtn = nullptr;
    QPushButton *StopBtn = nullptr;
    QLabel *ArhDataLbl = nullptr;
    QWidget *ClientPnl = nullptr;
    QWidget *CalendarPnl = nullptr;
    QCalendarWidget *Calendar = nullptr;
    QLabel *CalendarMonthPnl = nullptr;
    QToolButton *CalendarPrevBtn = nullptr;
    QToolButton *CalendarNextBtn = nullptr;
    QComboBox *DayComboBox = nullptr;
    QLineEdit *BegTimeEdt = nullptr;
    QLineEdit *EndTimeEdt = nullptr;
    QLabel *TimeLbl = nullptr;
    QWidget *EquipPnl = nullptr;
    QWidget *EquipToolPnl = nullptr;
    QToolButton *CheckBtn = nullptr;
    QToolButton *AllUncheckBtn = nullptr;
    QToolButton *CloseBtn = nullptr;
    QTreeWidget *EquipTree = nullptr;

    TDiagnosticFrm *DiagFrm = nullptr; // AllDiagnosticFrm
    std::weak_ptr<ObjectType> type;    // SelectedType
    QDate chosenDate;                  // ChosenDay, ChosenMonth, ChosenYear
    QDateTime BeginTm;                 // the start of the window last loaded
    int calendarTag = 0;               // 1 while ApplyBtnClick steps the calendar

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTop();
    void buildCalendarPanel();
    void buildEquipPanel();
    void FormShow();
    void FormActivate();
    // Lists the type's devices under their stations in the device panel.
    void listEquipment(const ObjectType &t);
    // Every device node with a strip gets the shown mark.
    void markShownDevices();
    void addStrip(const EquipObjectPtr &o, int32_t linkId = 0);
    void removeStrip(const EquipObjectPtr &o);
    void setDateText(const QDate &d, bool fourDigitYear = true);
    void trace(const QString &text) const;
    void logError(const QString &text) const;
    bool closing() const;
    bool gmt() const;
    QTimeZone zone() const;
    void buildLinkControls();
    // The link window's parts of the membership commands; false: the operator said no.
    bool linkCheck(QTreeWidgetItem *node);
    void removeLinkStrip(std::size_t at);
    // A link's strips (their tree marks reset), its network tree nodes and its panels are freed.
    void freeLinkView(CHANNEL &link);
    void collapsedHeights(const CHANNEL &link, int &collapsed, int &expanded) const;
    bool headerEvent(QWidget *header, QEvent *event);

    DiagHost *m_host = nullptr;
    const NetworkModel *m_model = nullptr;
    QPoint m_dragStart;
    bool m_dragging = false;
    bool m_settingDate = false;
    bool m_headerPressed = false;
    bool m_listWhenShown = false;
    bool m_equipPending = false; // the device panel waits for the window's first showing
    bool m_channelsLoaded = false; // the link store has been read for this window
};

} // namespace duve
