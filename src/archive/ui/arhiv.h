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
#include <memory>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace duve {

class NetworkModel;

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

    // The satellite-link window's own parts are not built here.
    void CollectChannelParameters() {}
    void LoadChannels() {}

    // Tree marks (image index of a node).
    enum Mark { StationNormal = 0, StationMaster = 1, EquipHidden = 2, EquipShown = 3, EquipLink = 4, EquipMaster = 5 };
    static int mark(const QTreeWidgetItem *node);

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
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTop();
    void buildCalendarPanel();
    void buildEquipPanel();
    void FormShow();
    void FormActivate();
    void addStrip(const EquipObjectPtr &o);
    void removeStrip(const EquipObjectPtr &o);
    void setDateText(const QDate &d, bool fourDigitYear = true);
    void trace(const QString &text) const;
    void logError(const QString &text) const;
    bool closing() const;
    bool gmt() const;
    QTimeZone zone() const;
    bool isLinkWindow() const;

    DiagHost *m_host = nullptr;
    const NetworkModel *m_model = nullptr;
    QPoint m_dragStart;
    bool m_dragging = false;
    bool m_settingDate = false;
};

} // namespace duve
