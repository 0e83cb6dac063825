#pragma once
// The telemetry chart window: one strip per equipment object of a type at a station, each strip a
// chart with a line series per charted parameter, fed live by the chart feed and, on request,
// from the archive by the window's loader in the window's own database session.

#include "model/objtypes.h"
#include "telemetry/diagview.h"
#include "telemetry/tmiload.h"
#include "telemetry/tmisession.h"
#include "telemetry/ui/diag_chart.h"
#include "telemetry/ui/diag_print.h"
#include "telemetry/ui/diag_striphooks.h"
#include "telemetry/ui/diag_tmiload.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QScrollArea;
class QImage;
class QPrinter;
class QToolButton;
class QVBoxLayout;

namespace duve {

class TWaitingFrm;

class ChartFeed;
class ChannelList;
class DiagTools;
class NetworkModel;
class Log;
class TDiagnosticFrm;
struct MainSettings;
struct TransportState;

// Which chart is an object's live chart: the strip of the object in a free chart window. Keyed by
// type, station and number, so that a freed chart or object is never reached through the table.
class LiveCharts
{
public:
    TDiagChart *find(const EquipObject &o) const;
    void set(const EquipObject &o, TDiagChart *chart);
    // Forgets the object's entry only when it is this chart.
    void clear(const EquipObject &o, const TDiagChart *chart);

private:
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    std::map<Key, QPointer<TDiagChart>> m_charts;
};

// What chart windows use of the main window; TMainFrm owns one and gives it to every chart window.
struct DiagHost
{
    const MainSettings *settings = nullptr; // GmtTime, ChildInClient, OwnerDraw, the status colours
    const QDate *CurrentDate = nullptr;     // the live charts' day
    ChartFeed *feed = nullptr;              // AddValueListPT
    Log *log = nullptr;
    const TransportState *state = nullptr; // flClosing and the operator's login
    QPointer<QWidget> Pnl_Client;          // docked windows share its height
    LiveCharts *liveCharts = nullptr;
    QPointer<QWidget> *ActiveChartForm = nullptr; // the chart window activated last
    // Makes the ODBC data source usable before the archive loader reads (the login's set-up).
    std::function<void()> CheckDataSource;
    DiagTools *tools = nullptr; // the main window's chart toolbar
    QTimeZone zone = QTimeZone::systemTimeZone();
    DiagPrintHooks print;
    DiagStripHooks strip;
    // The grids of the left and right value axis a new strip shows (the settings dialog's boxes);
    // unset: left on, right off.
    std::function<std::pair<bool, bool>()> axisGrids;
    // The application's help: a help command (3: the contents) with its data.
    std::function<void(int command, int data)> HelpCommand;
};

// One strip of the window.
struct EQ_ARHIV
{
    int32_t mark = 0;    // 0 none, 1 marked for printing, 2 for saving
    int32_t sortKey = 0; // order of the strip: the object's sort index
    int32_t linkId = 0;  // the identity (CHANNEL::Id) of the strip's satellite link; 0 for none
    struct Controls
    {
        QPointer<QWidget> panel;    // the strip panel
        QPointer<QWidget> valueBox; // satellite-link window only
        QPointer<TDiagChart> Graphics;
        QPointer<QLabel> valueLabel;   // satellite-link window only
        QPointer<QToolButton> markBtn; // opens DiagMenu
    } cntrl;
    std::weak_ptr<EquipObject> object;
};
using EquipArhivList = std::vector<EQ_ARHIV>;

// Colours an object's chart title by its alarm level: the level's status colour as the band
// and its status text colour; at level 0 the plain title.
void ChartTitleStatus(TDiagChart &chart, int level, const MainSettings *settings);

// An object's strip title: its station's name and " :: " when it has a station, its name, " #"
// and its number.
QString stripTitle(const EquipObject &o);
// The strip of an object took a new name: the title it shows now, keeping the time of the last
// point in front of it.
void retitleStrip(TDiagChart &chart, const EquipObject &o);
// The strips of a window whose object is this one or stands at this station take its new name.
void retitleStrips(const EquipArhivList &strips, const EquipObject &renamed);

class TDiagnosticFrm : public QWidget
{
    Q_OBJECT
public:
    explicit TDiagnosticFrm(QWidget *owner = nullptr, DiagHost *host = nullptr);
    ~TDiagnosticFrm() override;

    static inline const QString kDiagLoad = QStringLiteral("Дозагрузить данные из архива?"); // sDiagLoad
    static inline const QString kDiagCurTmi = QStringLiteral("текущая телеметрия");          // sDiagCurTmi

    // Builds the strips that are missing and, outside archive windows, offers the day's history.
    void CreateGraphics();
    // Removes every strip.
    void DeleteGraphics();
    // "Да" to the history question: starts the archive loader for this window, reading the
    // current day backwards from each strip's earliest point.
    void StartTmiLoad();
    // The archive window's apply: the loader reads the period, forwards.
    void StartTmiLoad(const TmiLoadPeriod &period);
    // The archive window's stop button: pause the loader, or let it go on.
    void PauseTmiLoad(bool pause);
    // The loader has ended; a window whose close waited for it goes now.
    void loaderEnded();

    // After points were added to a series of one of the window's charts (index -1: the last).
    void SeriesAfterAdd(TDiagChart *chart, int series, int index = -1);
    void ShowPrevFrame();
    void ShowNextFrame();

    // The strip layout: panels top to bottom in chart list order.
    void layoutStrips();
    // Every chart takes live points and shows the latest values in its legend.
    void chartsReady();
    // The legend texts and the title's time of one chart.
    void ChartGetLegendText(TDiagChart &chart);
    // The value hint over a chart, for a mouse position in the chart's coordinates.
    void ChartMouseMove(TDiagChart *chart, Qt::KeyboardModifiers modifiers, QPoint pos);

    // The toolbar state of the main window for this window.
    void ShowDiagnosticTools();
    // Run at every show: the toolbar follows this window, which builds its strips when it has none.
    void FormShow();
    // Satellite-link charts (diag_channels.cpp): the strips of the links' modems in their group
    // panels, the groups laid out as a list or a table, the modems' value boxes.
    bool CreateChannelGraphics();
    void UpdateChannelsPosition();
    // After the strips' height or pairing changed: each open link group takes its header and the
    // strips it shows, a closed one stays closed, and the groups are laid out again.
    void fitLinkGroups();
    void ChannelPrmClick(QLabel *label);
    void ChannelMouseMove(QWidget *control, QPoint globalPos);
    void ChannelMouseDown(QWidget *control, Qt::MouseButton button);
    void ChannelMouseUp(QWidget *control, Qt::MouseButton button);
    // "Время: UTC" and the local offset unless UTC is shown.
    static QString linkTimeCaption(const ChartZone &zone);

    // Strips: selection, order, marks and the strip menu (diag_strips.cpp).
    void ChartMouseDown(TDiagChart *chart, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    bool ChartDragOver(TDiagChart *target, TDiagChart *source) const;
    void ChartDragDrop(TDiagChart *target, TDiagChart *source);
    void ChartDblClick(TDiagChart *chart);
    void MarkBtnClick(QToolButton *button);
    void MenuToPrintClick();
    void MenuToSaveClick();
    void MenuToPrintAllClick();
    void MenuToSaveAllClick();
    void MenuUnselectCurrntClick();
    void MenuUnselectAllClick();
    void MenuUpdateCurrntClick();
    void MenuUpdateAllClick();
    void Menu_EquipParamsClick();
    void AlarmMenuClick();
    void FiltrMenuClick();
    // "Помощь": the application's help at its contents.
    void N5Click();
    void SaveChartOrder();
    // The main window's reload of the live charts: the strips whose Tag is 0 are read again from
    // the archive; a running load is stopped and the new one waits for it to end.
    void CurTmiLoad();
    // The main window's create button: builds the strips when there are none and removes them
    // otherwise; a running load is stopped instead and removes them when it ends. Returns whether
    // the window has strips now (the button's picture and hint follow it).
    bool CurntDiagToggle();
    // The satellite-link window's strips are built (its entries outlive them).
    bool linkStripsPresent() const;
    // The selected strip, or null.
    EQ_ARHIV *currentEntry();
    // The glyph a strip's mark button shows: "TO_PRINT", "TO_SAVE" or "TO_NULL".
    static QString markGlyph(const QToolButton *button);

    // Series on the right axis (diag_series.cpp). caption: a parameter's series title; empty
    // for all extra parameters.
    void showRightSeries(const QString &caption);
    void addViewParam(const QString &caption);
    void removeViewParam(const QString &caption);
    // The parameters the series commands walk.
    std::vector<const TParameter *> seriesParams() const { return allParams(); }

    // Chart tables and pictures: the current strip or every strip to table files, table files back
    // into an archive window's strips, the marked strips printed or saved as one picture.
    void ToTableClick(bool all);
    void FromTableClick();
    // Reads the chosen table files into the strips from the chosen one on.
    void importTables();
    void PrintTBClick();
    // The picture save dialog's filter (formats Qt can write) and the file a chosen name is saved
    // to: with an offered suffix as it is, else with the first offered suffix added.
    static QString pictureFilter();
    static QString picturePath(const QString &chosen);
    // The window's file dialogs: a file to write (proposed name), the files to read; empty: cancelled.
    std::function<QString(const QString &proposed)> SaveDialog;
    std::function<QStringList()> OpenDialog;

    ChartZone zone() const;
    // What the time axis labels of a chart read of the window at drawing time.
    TimeLabelContext labelContext(const TDiagChart &chart) const;
    bool embedded() const { return !archiveWindow.isNull(); }
    TDiagChart *chartOf(const EquipObject &o) const;

    // What the chart toolbar changes: the view settings re-applied to every strip.
    int clientHeight() const;
    void applyRowLayout();
    void applyStripHeight();
    void applyTimeWindow() { setTimeAxisRange(); }
    void applyVertAuto();
    void applyView3d();
    void applyMarks();
    void replotCharts();
    // The newest point of the first series whose newest point lies outside the time window, or NaN.
    double newestOutside() const;
    // The "Настройки" submenu's checks from the window's settings.
    void SettingClick();

    DiagHost *host = nullptr;
    std::weak_ptr<EquipObject> object; // DiagObject
    QPointer<QWidget> archiveWindow;   // the archive window embedding this one, or none
    // Set by the embedding archive window: its chosen date, and its day selector's item (above 0:
    // several days are shown).
    QDate archiveDate;
    int archiveDayIndex = 0;
    QPointer<QWidget> linkWindow; // the satellite-link window, when it is the one embedding this
    EquipArhivList chartList;
    TConfigChart config;
    // The window's end of its archive loaders: the loader pointer and the calls they make here.
    std::shared_ptr<TmiLoadLink> tmiLoad;
    int32_t dayCount = 1;
    int32_t secondsFlag = 0;
    std::vector<int32_t> viewParams;     // positions in the type's TmiPrm of right-axis parameters added to the view
    std::unique_ptr<TmiSession> session; // the window's own database session
    int shownCount = 0;
    QPointer<TDiagChart> currentChart; // the current entry, by its chart
    int32_t markMode = 0;              // 0 none, 1 strips marked for printing, 2 for saving
    QPointer<TDiagChart> zoomedChart;
    int32_t markCount = 0; // mark commands not yet undone
    int32_t dragEnabled = 1;
    // The satellite-link window's links and the model their modems are found in.
    ChannelList *links = nullptr;
    const NetworkModel *linkModel = nullptr;
    // ChannelsTB's item: "ChListMenu" or "ChTableMenu"; anything else lays nothing out.
    QString channelsMode;
    QPointer<QLabel> hotLabel;

    QScrollArea *scroll = nullptr;
    QWidget *strips = nullptr;
    QMenu *DiagMenu = nullptr;
    QFrame *Shape = nullptr; // the hint's cursor line
    QWidget *HintPnl = nullptr;
    QLabel *HintText = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildMenu();
    void buildSettingMenu(QMenu *setting);
    QCPRange fixedRange(bool right) const;
    void pairStrips();
    TDiagChart *buildStrip(EQ_ARHIV &entry, const EquipObject &o, const ObjectType &type);
    std::vector<const TParameter *> chartedParams() const;
    std::vector<const TParameter *> allParams() const;
    bool closing() const;
    void logError(const QString &text) const;
    void trace(const QString &text) const;
    void setTimeAxisRange();
    // Closing while a loader runs: the loader stops, the window hides and goes when it ends.
    bool deferCloseToLoader();
    void hideHint();
    // The day the window shows: its archive window's chosen day, else the live charts' day.
    QDate windowDay() const;
    struct PrintTexts
    {
        QString subject, tree, date, title, header;
    };
    struct PrintMargins
    {
        double top = 0, left = 0, right = 0, bottom = 0; // percent of the page
    };
    PrintTexts printTexts() const;
    // Prints the strips marked for printing; hp: chart height in printer units, 0 the screen's.
    // Returns the page count, -1 when the job could not start.
    int printMarked(QPrinter &printer, const PrintTexts &texts, const PrintMargins &margins, int hp);
    // The strips marked for saving under a title band, as one picture.
    QImage markedPicture(const QString &title) const;
    void clearMarks();
    // The file dialogs and the strip menu's table items.
    void bindTableCommands();
    // The end of the table commands: no current strip, the move buttons off.
    void releaseCurrent();
    // Writes one strip's table file; false when writing failed part way, which ends the export.
    bool writeTable(const EQ_ARHIV &entry, const QString &path, const QDate &day, TWaitingFrm *wait);
    EQ_ARHIV *entryOf(const QObject *chart);
    void selectEntry(EQ_ARHIV &entry);
    void unselectEntry();
    void setMark(EQ_ARHIV &entry, int mark);
    void markCurrent(int mark);
    void markAll(int mark);
    void clearChartForReload(TDiagChart *chart);
    // Empties the charts and reloads them, once a running load has ended: a page it still adds
    // would otherwise land in the emptied charts and cut the new load short.
    void reloadWhenIdle(const std::vector<TDiagChart *> &charts);
    void startStripDrag(TDiagChart *chart);
    // Mouse and drop events of a strip's chart; true when handled.
    bool stripEvent(TDiagChart *chart, QEvent *event);
    // Mouse events of the value boxes and labels in the links' header bars.
    bool channelEvent(QFrame *control, QEvent *event);

    QVBoxLayout *m_stripLayout = nullptr;
    DiagLoadWindow m_loadWindow{*this};
    bool m_closeWaitsForLoader = false;
    QPoint m_pressAt; // Alt and left button: a drag starts 5 pixels from here
    bool m_dragArmed = false;
    QPointer<QAction> m_savedSizeItem; // the size item before a double click stretched the strips
    int m_savedScroll = 0;
    std::vector<QPointer<TDiagChart>> m_reloadPending; // emptied and reloaded when the load ends
    bool m_reloadWaits = false;
    QStringList m_importFiles; // table files waiting for a stopped load to end
    QPointer<TDiagChart> m_importChart;
    bool m_importWaits = false;
    static QPointer<TDiagChart> s_hoverChart; // the chart the hint shows for, in any window
};

} // namespace duve
