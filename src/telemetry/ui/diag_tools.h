#pragma once
// The main window's chart toolbar, ToolBar_Diag. It keeps no chart state: every command finds the
// active chart window, changes that window's own settings and re-applies them to its strips; when
// a chart window becomes active, ShowDiagnosticTools sets the buttons from its settings. The chart
// windows' "Настройки" popup items call the same handlers with the toolbar's own items.

#include "telemetry/diagtools.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace duve {

class ImageList;
class Log;
class TDiagnosticFrm;
struct TmiArchiveTimes;

// The windows the active chart window is looked up among.
struct ChartWindows
{
    QPointer<QWidget> ArhivFrm;
    QPointer<QWidget> ChannelFrm;
    std::vector<QPointer<QWidget>> ArhivFrmList;
};

// What the toolbar uses of the main window.
struct DiagToolsHost
{
    QPointer<QWidget> *ActiveChartForm = nullptr;
    std::function<ChartWindows()> chartWindows;
    const ImageList *images = nullptr; // ImgList_DiagTools
    const QDate *CurrentDate = nullptr;
    std::function<bool()> activeHint; // the "Активная подсказка" flag
    Log *log = nullptr;
    std::function<bool()> closing;
};

// The begin and end time fields of an archive window's query ("hh:mm").
struct TmiArchiveTimes
{
    virtual ~TmiArchiveTimes() = default;
    virtual QDate queryDate() const = 0;
    virtual QString begTimeText() const = 0; // BegTimeEdt
    virtual QString endTimeText() const = 0; // EndTimeEdt
};

// The window's mark mode: 0 none, 1 strips marked for printing, 2 for saving.
int stripMarkMode(const TDiagnosticFrm &frm);
// The entry of the window's current strip (chosen by a right click or its mark button), or -1.
int currentStrip(const TDiagnosticFrm &frm);

class DiagTools : public QObject
{
    Q_OBJECT
public:
    // Fills the toolbar in front of DiagLbl, which closes it.
    DiagTools(QToolBar *toolBar, QLabel *diagLbl, DiagToolsHost host, QObject *owner = nullptr);
    const DiagToolsHost &host() const { return m_host; }

    // The chart window the commands act on, or null.
    TDiagnosticFrm *activeChart() const;
    // The archive window that embeds a chart window (main or extra, not the satellite-link one).
    QWidget *archiveOf(const TDiagnosticFrm &frm) const;
    bool isLinkWindow(const TDiagnosticFrm &frm) const;

    // The toolbar, its menus and DiagLbl for this chart window.
    void ShowDiagnosticTools(TDiagnosticFrm &frm);

    void SingleViewTBClick();
    void Single_MenuItmClick(QAction *sender);
    void SizeTBClick();
    void SizeMinClick(QAction *sender);
    void AutoTBClick();
    void AutoVertTBClick();
    void LabelDefTBClick();
    void View3dTBClick();
    void MarksTBClick();
    void ToUpTlBtnClick();
    void ToDownTlBtnClick();
    void TimeTBClick();
    void Time10minClick(QAction *sender);
    void MaxWidthMenuClick(QAction *sender);
    void FirstTBClick();
    void PrevTBClick();
    void NextTBClick();
    void LastTBClick();
    void SeriesTBClick();

    // The strip commands of other parts of the chart window; unset ones leave their button disabled.
    // Creates or removes the strips; returns whether the window has strips now.
    std::function<bool(TDiagnosticFrm &)> CurntDiagTBClick;
    std::function<void(TDiagnosticFrm &)> PrintTBClick;
    std::function<void(TDiagnosticFrm &)> DiagCnfgTlBtnClick;
    std::function<void(TDiagnosticFrm &, QAction *)> SeriesALLClick;
    // The parameter's series title.
    std::function<void(TDiagnosticFrm &, const QString &)> SelectPrmClick;
    std::function<void(TDiagnosticFrm &, const QString &)> AddPrmClick;
    std::function<void(TDiagnosticFrm &, const QString &)> RemovePrmClick;
    // The time interval dialog; true with the chosen window. Unset: TManualTimeFrm.
    std::function<bool(const QDate &first, int days, int32_t &begin, int32_t &end)> manualTime;

    QToolBar *ToolBar_Diag = nullptr;
    QLabel *DiagLbl = nullptr;
    QToolButton *SingleViewTB = nullptr;
    QMenu *SingleDoubleMenu = nullptr;
    QAction *Single_MenuItm = nullptr;
    QAction *Double_MenuItm = nullptr;
    QToolButton *SizeTB = nullptr;
    QMenu *SizeMenu = nullptr;
    QAction *SizeMin = nullptr;
    QAction *Size200 = nullptr;
    QAction *Size400 = nullptr;
    QAction *SizeMax = nullptr;
    QToolButton *SeriesTB = nullptr;
    QMenu *SeriesMenu = nullptr;
    QAction *SeriesALL = nullptr;
    QToolButton *ChannelsTB = nullptr;
    QMenu *ChannelsMenu = nullptr;
    QAction *ChListMenu = nullptr;
    QAction *ChTableMenu = nullptr;
    QToolButton *AutoTB = nullptr;
    QToolButton *AutoVertTB = nullptr;
    QToolButton *LabelDefTB = nullptr;
    QToolButton *View3dTB = nullptr;
    QToolButton *MarksTB = nullptr;
    QToolButton *TimeTB = nullptr;
    QMenu *TimeMenu = nullptr;
    QAction *Time10min = nullptr;
    QAction *Time20min = nullptr;
    QAction *Time30min = nullptr;
    QAction *Time01hr = nullptr;
    QAction *Time02hr = nullptr;
    QAction *Time03hr = nullptr;
    QAction *Time06hr = nullptr;
    QAction *Time12hr = nullptr;
    QAction *Time24hr = nullptr;
    QAction *TimeManual = nullptr;
    QAction *MaxWidthMenu = nullptr;
    QToolButton *FirstTB = nullptr;
    QToolButton *PrevTB = nullptr;
    QToolButton *NextTB = nullptr;
    QToolButton *LastTB = nullptr;
    QToolButton *CurntDiagTB = nullptr;
    QToolButton *CurTmiLoadTlBtn = nullptr;
    QToolButton *ToUpTlBtn = nullptr;
    QToolButton *ToDownTlBtn = nullptr;
    QToolButton *PrintTB = nullptr;
    QToolButton *DiagCnfgTlBtn = nullptr;

    // The item a drop-down button shows (its menu item); the button takes its caption, hint and image.
    static QAction *menuItem(QToolButton *button);
    void setMenuItem(QToolButton *button, QAction *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QIcon image(int index) const;
    QToolButton *addButton(const char *name, const QString &hint, int image, bool checkable = false);
    QToolButton *addDropDown(const char *name, QMenu *menu, QAction *item);
    QAction *addItem(QMenu *menu, const char *name, const QString &caption, const QString &hint, int image);
    void buildSeriesEntries(TDiagnosticFrm &frm);
    void applyTimeWindow(TDiagnosticFrm &frm);
    void setPaging(const TDiagnosticFrm &frm);
    void moveCurrent(bool up);
    void logError(const QString &text) const;

    DiagToolsHost m_host;
    QAction *m_labelAction = nullptr;
    bool m_hintFailed = false; // the immediate hint failed once: it stays off for the run
};

} // namespace duve
