#pragma once
// The alarm window TAlarmFrm: the tool column with the sound, refresh, docking and severity mask
// buttons and the counters, and the eight pages of alarms, messages, telemetry lines, server
// messages, commands and trouble tickets. One instance for the whole run; the main window docks it
// in its bottom panel or lets it float on top.

#include "alarms/alarmlist.h"
#include "archive/arhread.h"
#include "model/objtypes.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QStandardItemModel;
class QPrinter;

namespace duve {

class AlarmMonitor;
class AlarmSound;
class AlarmRowDelegate;
class CurrentAlarmModel;
class CommandArhModel;
class TChannelPrint;
class TPreviewForm;
enum class ListKind;
struct ListSnapshot;
class Log;
class NetworkModel;
class PastAlarmModel;
class SoundPort;
class TMyData;
struct ShellState;
struct TransportState;

// What the window needs of the objects around it.
struct AlarmFrmContext
{
    AlarmMonitor *monitor = nullptr;
    ShellState *shell = nullptr;
    TransportState *transport = nullptr;
    Log *log = nullptr;
    NetworkModel *model = nullptr;
    TMyData *data = nullptr; // the image lists; may be absent
};

// What the window does to the main window and its neighbours; TMainFrm sets every one.
struct AlarmFrmHooks
{
    // One tick of the equipment-state poll (its ageing queues the removals of expired alarms).
    std::function<void()> equipCheckTick;
    // The object's node becomes the network tree's selected node.
    std::function<void(const EquipObjectPtr &object)> selectTreeNode;
    // The parameter window of an object.
    std::function<void(const EquipObjectPtr &object)> showParameters;
    // Docking into the main window's alarm panel with the window's client height, and floating on
    // top at a screen rectangle.
    std::function<void(int clientHeight)> dockWindow;
    std::function<void(const QRect &frame)> floatWindow;
    // The floating window was closed by its close box: "MsgVisible" off, the tool button released.
    std::function<void()> floatingClosed;
    // The sound block changed (from either side): the main window's menu item and button follow.
    std::function<void(bool blocked, const QString &hint)> soundBlockChanged;
    // The ticket page's clearing: its workers stopped, its lists, labels, hints and note emptied.
    std::function<void()> clearTickets;
    // The network tree window's custom drawing switched on or off (the hidden switch).
    std::function<void()> toggleTreeDrawing;
    // The settings dialog's filter tree marked again from the filter, and its mask page refilled
    // (the masks stored), after the window changed them; nothing while the dialog does not exist.
    std::function<void()> markFilterTree;
    std::function<void()> fillMaskPage;
};

class TAlarmFrm : public QWidget, public ArchiveListView
{
    Q_OBJECT
public:
    explicit TAlarmFrm(AlarmFrmContext context, QWidget *parent = nullptr);
    ~TAlarmFrm() override;

    AlarmFrmHooks hooks;

    // Tool column.
    QWidget *AlarmToolsPnl = nullptr;
    QWidget *AlrmBtnPnl = nullptr;
    QToolButton *SoundBlockBtn = nullptr;
    QToolButton *AlarmSoundBtn = nullptr;
    QToolButton *QueryBtn = nullptr;
    QToolButton *AlrmTuningSpdBtn = nullptr;
    QToolButton *MoreWinBtn = nullptr;
    QToolButton *AlrmCriticalSpdBtn = nullptr;
    QToolButton *AlrmMagorSpdBtn = nullptr;
    QToolButton *AlrmMinorSpdBtn = nullptr;
    QToolButton *AlrmWarningSpdBtn = nullptr;
    QToolButton *AlrmFltrBtn = nullptr;
    QFrame *_CriticPnl = nullptr;
    QFrame *_MagorPnl = nullptr;
    QFrame *_MinorPnl = nullptr;
    QFrame *_WarningPnl = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *CheckPnl = nullptr;
    QLabel *Image6 = nullptr;
    QLabel *Image7 = nullptr;
    QLabel *Image8 = nullptr;
    QLabel *Image5 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *CheckImg = nullptr;
    QLabel *_CriticalLbl = nullptr;
    QLabel *_MagorLbl = nullptr;
    QLabel *_MinorLbl = nullptr;
    QLabel *_WarningLbl = nullptr;
    QLabel *MaskLbl = nullptr;
    QLabel *CheckLbl = nullptr;

    // Pages.
    QTabWidget *AlarmMsgTabCntrl = nullptr;
    QWidget *AlarmCurSheet = nullptr;
    QWidget *AlarmToArhivSht = nullptr;
    QWidget *AlarmArhivSheet = nullptr;
    QWidget *AlarmMsgSheet = nullptr;
    QWidget *AlarmTmiSheet = nullptr;
    QWidget *MailSheet = nullptr;
    QWidget *MaintncSheet = nullptr;
    QWidget *TTicket_Sheet = nullptr; // the trouble-ticket panes go into its layout
    QLabel *AlrmCurrentLabel = nullptr;
    QLabel *AlrmToArhLabel = nullptr;
    QLabel *ArhivLbl = nullptr;
    QLabel *CommndArhLbl = nullptr;
    QTreeView *AlarmListView = nullptr;
    QTreeView *AlrmToArhListView = nullptr;
    QTreeView *AlrmArhListView = nullptr;
    QTreeView *MsgListView = nullptr;
    QTreeView *TmiListView = nullptr;
    QTreeView *LoginList = nullptr;
    QTreeView *CheckList = nullptr;
    QTreeView *MailListView = nullptr;
    QSplitter *Splitter1 = nullptr;
    QPlainTextEdit *MailMemo = nullptr;
    QPushButton *MailLoadBtn = nullptr;
    QPushButton *MailAllSelBtn = nullptr;
    QPushButton *MailDeleteBtn = nullptr;
    QLabel *MailTotalLbl = nullptr;
    QTreeView *CommndListView = nullptr;

    // The value panel under the current list.
    QFrame *AlarmNotePnl = nullptr;
    QLabel *AlarmNoteCaption = nullptr; // the panel's caption
    QLabel *AlCurLbl = nullptr;
    QLabel *AlCurValueLbl = nullptr;
    QLabel *AlPrevLbl = nullptr;
    QLabel *AlPrevValueLbl = nullptr;
    QLabel *AlMinLbl = nullptr;
    QLabel *AlMinValueLbl = nullptr;
    QLabel *AlMaxLbl = nullptr;
    QLabel *AlMaxValueLbl = nullptr;

    // The popup menu the lists share.
    QMenu *MenuClearing = nullptr;
    QAction *AlrmParamShow = nullptr;
    QAction *MenuListClear = nullptr;
    QAction *Menu_Print = nullptr;
    QAction *Menu_Save = nullptr;
    QAction *Menu_Clipboard = nullptr;
    QAction *Menu_Mask = nullptr;
    QAction *Menu_MaskClear = nullptr;
    QAction *Menu_Update = nullptr;
    QAction *Menu_EditTicket = nullptr;

    CurrentAlarmModel *currentModel() const { return m_currentModel; }
    PastAlarmModel *clearedModel() const { return m_clearedModel; }
    PastAlarmModel *archiveModel() const { return m_archiveModel; }
    CommandArhModel *commandModel() const { return m_commandModel; }

    // Sort modes and mask words of the lists (SevMaskCur is the settings' AlarmTypeMask).
    int AlarmSortMode = 0;
    int ToArhSortMode = 0;
    int ArhSortMode = 0;
    int CommandSortMode = 0;
    int32_t ToArhTypeMask = 0;
    int32_t ArhTypeMask = 0;
    QRgb RowColor = 0xFFFFFFFF;
    QRgb RowShadeColor = 0xFFDFDFDF;

    // Handlers.
    void FormCreate();
    void FormShow();
    void AlarmMsgTabCntrlChange();
    void MoreWinBtnClick();
    void UpdateListItems();
    void UpdateSeverityIcon(int severity);
    void ApplyMainFont();
    // The colour scheme (or the system colours) on the window, its lists and labels; repainted.
    void applyColors();
    static QRgb DarkerColor(QRgb color);
    void ShowMaskButtons(int32_t mask, int list);

    void AlarmListViewColumnClick(int column);
    void AlarmListViewSelectItem();
    void AlarmListViewDblClick();
    void AlarmListViewMouseDown(QTreeView *list, const QPoint &pos);
    void AlrmParamShowClick();

    void AlrmCriticalSpdBtnClick();
    void AlrmMagorSpdBtnClick();
    void AlrmMinorSpdBtnClick();
    void AlrmWarningSpdBtnClick();
    void AlrmFltrBtnClick();
    // A chart strip's "Отфильтровать": the current list shows only that device's alarms.
    void filterByDevice(int32_t station, int32_t type, int32_t number);
    void Menu_MaskClick();
    void Menu_MaskClearClick();
    void AlrmTuningSpdBtnClick();
    void MaskLblMouseDown();

    void SoundBlockBtnClick();
    void AlarmSoundBtnClick();
    void QueryBtnClick();

    // The sound loop: created suspended on first need, resumed unless the sound is blocked.
    void startAlarmSound();
    AlarmSound *alarmSound() const { return m_sound.get(); }
    // Drives the sound loop once (its timer does so at the loop's next due time).
    void soundTick();

    // The alarm counters of the tool column.
    void showCounters(const AlarmSevCount &counts);
    void showMaskCount(int count);
    void hideValueLabels();
    // The current and the cleared list take their records' rows again.
    void refreshCurrentRows();
    // A station diagram's filter: the filtered captions and button, the current page shown.
    void showDiagramFilter();
    // Every station diagram's objects back to their state colours without alarms.
    static void resetDiagramStatus(NetworkModel &model);
    // The same once control returns to the event loop: a burst of events costs one refresh.
    void scheduleCurrentRefresh();
    void refreshClearedRows();
    void refreshArchiveRows();
    void showClearedTitle(const QString &text);
    // A new registration: the cleared, archive and command lists are emptied with their filters.
    void clearArchiveLists();

    // The past lists: rebuilt from their records under their mask and column filter (true: the
    // cleared list), and their header clicks.
    void FillArhListView(bool cleared);
    void AlrmToArhListViewColumnClick(int column);
    void AlrmArhListViewColumnClick(int column);
    // The command list: rows for the records that pass CommandFiltr, none for the others.
    void FillCommandList();
    void ClearCommandFilter();
    void CommndListViewColumnClick(int column);
    // The archive readers' steps (ArchiveListView).
    QObject *archiveContext() override { return this; }
    void beginCommandLoad(const QString &label) override;
    void beginEventLoad(const QString &label) override;
    void ShowCommands(std::vector<COMMND_ARH> page) override;
    void AddArchiveRows(std::vector<ALARM_DATA> page) override;
    int commandRowCount() const override;
    int archiveRowCount() const override;
    void showCommandSummary(const QString &text) override;
    void showEventSummary(const QString &text) override;
    // The server time switch: every row of the past and command lists that have rows is made again.
    void remakeListRows();

    // Save, print, clear and copy of the active page's list.
    void Menu_SaveClick();
    void Menu_PrintClick();
    void MenuListClearClick();
    void Menu_ClipboardClick();
    // The operator's choice of a file to save to; empty when cancelled. Tests replace it.
    std::function<QString(const QString &proposed)> SaveDialog;
    // The list report and its preview (made after the main window shows; may be absent).
    QPointer<TChannelPrint> ChannelPrint;
    QPointer<TPreviewForm> PreviewForm;
    // Makes and binds them at once when the print command comes before they were made.
    std::function<void()> needListPrint;
    // The list of a page as its view shows it; false for a page without a list.
    bool listSnapshot(QWidget *page, ListKind &kind, ListSnapshot &out) const;

    // The message, telemetry, connection and server lists.
    QTimer *MsgListTmr = nullptr;
    int MsgListTag = 0; // MsgListView frozen
    int TmiListTag = 0; // TmiListView frozen
    int CheckPnlTag = 1;
    int CheckImgTag = 1;
    int CheckLblTag = 8;
    void MsgListTmrTimer();
    void MsgListViewColumnClick();
    void TmiListViewColumnClick();
    void TmiListViewMouseDown(QTreeView *view, Qt::KeyboardModifiers modifiers);
    // The administrator's switch: the message and telemetry tabs and the check panel together.
    void showServiceTabs(bool on);
    void addLoginRow(const QString &caption, const QString &text);
    void addCheckRow(const QString &caption, const QString &text);
    // The operator-message answer's row: time text, message.
    void addServerMessage(const QString &time, const QString &text);
    void MailListViewChange();
    void MailAllSelBtnClick();
    void MailDeleteBtnClick();
    void Image6DblClick();

    // The ticket messages (trouble tickets fill these); unset: the alarm copy is dropped.
    std::function<void(qintptr, qintptr)> WmTTicketCreate;
    std::function<void(qintptr, qintptr)> WmTTicketClear;
    std::function<void(qintptr, qintptr)> WmTTicketUpdate;
    // The refresh's question on the ticket-number list, when that list is shown; false stops it.
    std::function<bool()> ticketRefreshAllowed;
    // The settings dialog on a page (0 sound, 2 archive, -1 the mask page); unset: no dialog.
    std::function<void(int page)> showSettingsPage;

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildToolColumn();
    void buildPages();
    void buildMenu();
    void severityButtonClick(QToolButton *button, int32_t bit, const QString &clickWords);
    void applySchemeColors();
    void setValuePair(QLabel *label, QLabel *value, int action, const QString &text);
    void selectedKeys(std::vector<AlarmKey> &out) const;
    void reselect(const std::vector<AlarmKey> &keys);
    void logError(const QString &text);
    QImage alarmImage(int image) const;
    QTreeView *activeAlarmList() const;
    ALARM_DATA *selectedCurrent() const;

    AlarmFrmContext m_ctx;
    CurrentAlarmModel *m_currentModel = nullptr;
    PastAlarmModel *m_clearedModel = nullptr;
    PastAlarmModel *m_archiveModel = nullptr;
    CommandArhModel *m_commandModel = nullptr;
    QStandardItemModel *m_msgModel = nullptr;
    QStandardItemModel *m_tmiModel = nullptr;
    QStandardItemModel *m_loginModel = nullptr;
    QStandardItemModel *m_checkModel = nullptr;
    QStandardItemModel *m_mailModel = nullptr;
    int m_tickBusy = 0;
    void buildLists();
    void pastColumnClick(bool cleared, int column);
    void showTmiRows();
    void trimRows(QStandardItemModel *model, int limit);
    AlarmRowDelegate *m_currentDelegate = nullptr;
    AlarmRowDelegate *m_clearedDelegate = nullptr;
    AlarmRowDelegate *m_archiveDelegate = nullptr;
    AlarmRowDelegate *m_commandDelegate = nullptr;
    std::vector<AlarmKey> m_keptSelection;
    std::unique_ptr<SoundPort> m_soundPort;
    std::unique_ptr<AlarmSound> m_sound;
    QTimer *m_soundTimer = nullptr;
    void scheduleSound();
    QTimer *m_refreshTimer = nullptr;
    // What the last rebuild of the current rows took: when that is more than a frame, a burst of
    // events over a long list spaces the rebuilds by a few times it, so the window keeps most of
    // its time for the operator.
    qint64 m_refreshCostMs = 0;
};

} // namespace duve
