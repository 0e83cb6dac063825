// The alarm window's past, command, message, telemetry, connection and server lists, and what its
// popup menu does to the list of the active page: save, print, clear and copy.

#include "alarms/alarmmonitor.h"
#include "alarms/alarmnote.h"
#include "alarms/commandlist.h"
#include "alarms/listexport.h"
#include "alarms/pastlists.h"
#include "alarms/tickets.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "archive/eventload.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "main/names.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimeZone>
#include <QTimer>
#include <QTreeView>

namespace duve {

namespace {

// Watches the presses on the three telemetry views for the administrator's Ctrl-click.
class TmiPressFilter : public QObject
{
public:
    // The filter is parented to the view it watches, so it is deleted with that view, and the main
    // window never has to remove it.
    TmiPressFilter(TAlarmFrm *frm, QTreeView *view) : QObject(view), m_frm(frm), m_view(view) {}
    // Returns false for every event, so a press still reaches the view and selects its row; the
    // Ctrl-click switch acts alongside the normal click.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            m_frm->TmiListViewMouseDown(m_view, static_cast<QMouseEvent *>(e)->modifiers());
        return false;
    }

private:
    TAlarmFrm *m_frm;
    QTreeView *m_view;
};

// A model with no rows and the two given column captions, owned by the parent, so it lives as long
// as the window.
QStandardItemModel *twoColumns(QObject *parent, const QString &first, const QString &second)
{
    auto *m = new QStandardItemModel(0, 2, parent);
    m->setHorizontalHeaderLabels({first, second});
    return m;
}

// Neither item is editable, so a double click on a message row opens no editor.
QList<QStandardItem *> textRow(const QString &caption, const QString &text)
{
    auto *c = new QStandardItem(caption);
    auto *t = new QStandardItem(text);
    c->setEditable(false);
    t->setEditable(false);
    return {c, t};
}

} // namespace

// The telemetry, connection, login and server models are made here and set on their views; the
// signal wiring and the message timer follow, so this runs once the views and menu actions exist.
void TAlarmFrm::buildLists()
{
    m_tmiModel = twoColumns(this, QStringLiteral("Время"), QStringLiteral("Сообщение"));
    TmiListView->setModel(m_tmiModel);
    m_loginModel = twoColumns(this, QStringLiteral("Время"), QStringLiteral("Событие"));
    LoginList->setModel(m_loginModel);
    m_checkModel = twoColumns(this, QStringLiteral("Время"), QStringLiteral("Проверка соединения"));
    CheckList->setModel(m_checkModel);
    m_mailModel = twoColumns(this, QStringLiteral("Время"), QStringLiteral("Сообщение"));
    MailListView->setModel(m_mailModel);
    MailListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QTreeView *v : {TmiListView, LoginList, CheckList, MailListView})
        v->setColumnWidth(0, 150);
    // The text column takes the rest of the width.
    for (QTreeView *v : {MsgListView, TmiListView, LoginList, CheckList, MailListView})
        v->header()->setStretchLastSection(true);
    // The splitter between the server list and its memo gets the sheet's spare height, not the
    // buttons beside it.
    if (auto *mailLayout = qobject_cast<QBoxLayout *>(MailSheet->layout()))
        mailLayout->setStretchFactor(Splitter1, 1);
    // Each of the three views that take turns on the telemetry page gets its own filter, which
    // tells TmiListViewMouseDown which view was pressed.
    for (QTreeView *v : {TmiListView, LoginList, CheckList})
        v->viewport()->installEventFilter(new TmiPressFilter(this, v));
    // Tells the telemetry packet list that a view exists to show its rows.
    if (m_ctx.monitor->packets)
        m_ctx.monitor->packets->viewExists = true;

    connect(AlrmToArhListView->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { AlrmToArhListViewColumnClick(column); });
    connect(AlrmArhListView->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { AlrmArhListViewColumnClick(column); });
    connect(CommndListView->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { CommndListViewColumnClick(column); });
    connect(MsgListView->header(), &QHeaderView::sectionClicked, this, [this] { MsgListViewColumnClick(); });
    connect(TmiListView->header(), &QHeaderView::sectionClicked, this, [this] { TmiListViewColumnClick(); });
    connect(MailListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { MailListViewChange(); });
    connect(MailListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { MailListViewChange(); });
    connect(MailAllSelBtn, &QPushButton::clicked, this, [this] { MailAllSelBtnClick(); });
    connect(MailDeleteBtn, &QPushButton::clicked, this, [this] { MailDeleteBtnClick(); });
    connect(Menu_Save, &QAction::triggered, this, [this] { Menu_SaveClick(); });
    connect(Menu_Print, &QAction::triggered, this, [this] { Menu_PrintClick(); });
    connect(MenuListClear, &QAction::triggered, this, [this] { MenuListClearClick(); });
    connect(Menu_Clipboard, &QAction::triggered, this, [this] { Menu_ClipboardClick(); });
    Image6->installEventFilter(this);

    // Cancelling the dialog returns an empty path, which Menu_SaveClick takes as "do not save";
    // the proposed name starts in the current directory.
    SaveDialog = [this](const QString &proposed) {
        return QFileDialog::getSaveFileName(this, QString(), QDir::current().filePath(proposed),
                                            QStringLiteral("Text file (*.txt)"));
    };

    // The tick that drains the log into the message list, turns the check icon and trims the
    // lists; at 200 ms, at most five log lines reach the list each second.
    MsgListTmr = new QTimer(this);
    MsgListTmr->setObjectName(QStringLiteral("MsgListTmr"));
    MsgListTmr->setInterval(200);
    connect(MsgListTmr, &QTimer::timeout, this, [this] { MsgListTmrTimer(); });
    MsgListTmr->start();
}

// ---- cleared and archived lists ----

void TAlarmFrm::FillArhListView(bool cleared)
{
    // Any exception from filling is logged with the method's name and the list stays as the last
    // refresh left it.
    try {
        AlarmLists &lists = m_ctx.monitor->lists();
        PastRowTexts texts;
        // The monitor's time-text hook wins when it is set and returns true; otherwise the text
        // follows the GMT setting.
        texts.timeText = [this](int64_t time) {
            QString text;
            if (m_ctx.monitor->hooks.makeTimeText && m_ctx.monitor->hooks.makeTimeText(time, text))
                return text;
            MakeTimeText(time, text, nullptr, m_ctx.shell->settings.IniData.GmtTime);
            return text;
        };
        texts.makeNote = [](const ALARM_DATA &alarm, QString &note) { return MakeAlarmNote(&alarm, note); };
        // The cleared list's title gets both counts: rows shown under the mask and filter, and
        // records held.
        if (cleared) {
            fillPastList(lists.AlarmToArhiv, ToArhTypeMask, m_ctx.shell->ToArhFiltrList, texts);
            m_clearedModel->refresh();
            AlrmToArhLabel->setText(clearedListTitle(m_clearedModel->rowCount(), int(lists.AlarmToArhiv.size())));
        } else {
            // The selected record is taken before the refill, because its row number can change;
            // its record is then found again in the new rows.
            const ALARM_DATA *selected = nullptr;
            const QModelIndex i = AlrmArhListView->currentIndex();
            if (i.isValid() && AlrmArhListView->selectionModel()->isRowSelected(i.row(), {}))
                selected = m_archiveModel->record(i.row());
            fillPastList(lists.AlarmArhiv, ArhTypeMask, m_ctx.shell->ArhFiltrList, texts);
            m_archiveModel->refresh();
            // The row that was selected stays selected while it is in the list.
            if (const int row = selected ? m_archiveModel->rowOf(selected) : -1; row >= 0)
                AlrmArhListView->setCurrentIndex(m_archiveModel->index(row, 0));
            // The archive title is built from its own current text and the new row count, so the
            // reader's label survives a refilter.
            ArhivLbl->setText(archiveListTitle(ArhivLbl->text(), m_archiveModel->rowCount()));
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TAlarmFrm::FillArhListView ") + QString::fromLocal8Bit(e.what()));
    }
}

// One handler for the headers of both past lists: columns 0 and 1 step the sort mode, and any
// other column steps the station/equipment filter, with the selected record as its subject.
void TAlarmFrm::pastColumnClick(bool cleared, int column)
{
    try {
        QTreeView *view = cleared ? AlrmToArhListView : AlrmArhListView;
        PastAlarmModel *model = cleared ? m_clearedModel : m_archiveModel;
        int &sortMode = cleared ? ToArhSortMode : ArhSortMode;
        std::vector<ALARM_FILTR> &filter = cleared ? m_ctx.shell->ToArhFiltrList : m_ctx.shell->ArhFiltrList;
        // A sort click only changes the order and the two time captions; the filter and the
        // records are untouched.
        if (column == 0 || column == 1) {
            const PastSortStep step = pastSortStep(sortMode, column);
            sortMode = step.sortMode;
            model->setHeaderText(0, step.beginCaption);
            model->setHeaderText(1, step.endCaption);
            model->refresh();
            return;
        }
        const QModelIndex current = view->currentIndex();
        const bool hasSelection = current.isValid() && view->selectionModel()->isRowSelected(current.row(), {});
        // With nothing selected, the cleared list uses its first row as the subject; the archive
        // list gets no subject (row -1).
        int row = hasSelection ? current.row() : (cleared && model->rowCount() > 0 ? 0 : -1);
        std::optional<AlarmKey> key;
        if (const ALARM_DATA *r = row >= 0 ? model->record(row) : nullptr) {
            AlarmKey k = r->key();
            // The key carries the station object's Number when the station still exists; otherwise
            // it keeps the number stored in the record.
            if (const EquipObjectPtr station = r->sttnPT.lock())
                k.station = station->Number;
            key = k;
        }
        const PastFilterStep step = pastFilterStep(filter, key, column, cleared, hasSelection);
        // pastFilterStep asks for a station when the click needs a subject it does not have; the
        // operator is warned and nothing changes.
        if (step.askForStation) {
            MsgRequest box;
            box.text = msgText(MsgId::sSelSttn);
            box.caption = kAtten;
            box.icon = MsgIcon::Warning;
            box.topMost = true;
            MessageBoxSeam::show(box);
            return;
        }
        if (step.selectFirstRow)
            view->setCurrentIndex(model->index(0, 0));
        if (step.stationCaption)
            model->setHeaderText(2, *step.stationCaption);
        if (step.equipmentCaption)
            model->setHeaderText(3, *step.equipmentCaption);
        // The stored filter is replaced only when the step changed it, and only then is the list
        // rebuilt, so an unchanged filter costs no refill.
        if (step.changed) {
            filter = step.filter;
            FillArhListView(cleared);
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TAlarmFrm::ColumnClick ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::AlrmToArhListViewColumnClick(int column)
{
    pastColumnClick(true, column);
}

void TAlarmFrm::AlrmArhListViewColumnClick(int column)
{
    pastColumnClick(false, column);
}

// ---- command list ----

void TAlarmFrm::FillCommandList()
{
    // Rows are cached on the records: a passing record keeps an existing Row and gets one made
    // only if it has none, while a failing one loses its Row, which keeps it out of the model's
    // rows.
    try {
        AlarmLists &lists = m_ctx.monitor->lists();
        const bool gmt = m_ctx.shell->settings.IniData.GmtTime;
        // The zone is asked once: asking reads the system's zone files.
        const QTimeZone zone = gmt ? QTimeZone() : QTimeZone::systemTimeZone();
        // The zone is chosen once for the whole pass and handed to the row maker, so every row of
        // one refill uses the same time mode.
        CommandRowMaker rowTexts(gmt, zone);
        for (COMMND_ARH &c : lists.CommandArhList) {
            if (commandPasses(c, lists.CommandFiltr)) {
                if (!c.Row)
                    c.Row = rowTexts(c);
            } else {
                c.Row.reset();
            }
        }
        m_commandModel->refresh();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TAlarmFrm::FillCommandList ") + QString::fromLocal8Bit(e.what()));
    }
}

// Only the filter and the marks in captions 1 and up are removed; caption 0 is the sort caption
// and keeps its text.
void TAlarmFrm::ClearCommandFilter()
{
    m_ctx.monitor->lists().CommandFiltr.clear();
    for (int c = 1; c < m_commandModel->columnCount(); ++c)
        m_commandModel->setHeaderText(c, withoutMarks(m_commandModel->headerText(c)));
}

// Column 0 reverses the date order while keeping the middle row in place on screen; any other
// column filters on the selected record's value in that column.
void TAlarmFrm::CommndListViewColumnClick(int column)
{
    try {
        if (column == 0) {
            // The row in the middle of the window stays where it is on the screen.
            const QModelIndex top = CommndListView->indexAt(QPoint(1, 1));
            const int rowHeight = top.isValid() ? CommndListView->visualRect(top).height() : 0;
            // With rows of 20 pixels in a 400-pixel viewport, 20 rows are visible, so a top row of
            // 100 makes 110 the middle row.
            const int visible = rowHeight > 0 ? CommndListView->viewport()->height() / rowHeight : 0;
            const int middle = top.isValid() ? top.row() + visible / 2 : -1;
            int before = 0;
            if (middle >= 0)
                before = CommndListView->visualRect(m_commandModel->index(middle, 0)).top();
            CommandSortMode = CommandSortMode == 0 ? 1 : 0;
            {
                // Item views lay every row out again on any header change of their model; the new
                // caption only matters to the header, so the header alone is told of it.
                const QSignalBlocker quiet(m_commandModel);
                m_commandModel->setHeaderText(0, msgText(CommandSortMode == 0 ? MsgId::sBDateDn : MsgId::sBDateUp));
            }
            CommndListView->header()->headerDataChanged(Qt::Horizontal, 0, 0);
            // The same rows in the other direction: no record's texts or key change by the click.
            // A selected row would now show another record: the selection goes, as after a refill.
            CommndListView->selectionModel()->clear();
            // reverseOrder gives the middle record's row in the new order, or a negative value
            // when there was no middle row, in which case the scroll position is left as it is.
            if (const int r = m_commandModel->reverseOrder(middle); r >= 0) {
                const int after = CommndListView->visualRect(m_commandModel->index(r, 0)).top();
                QScrollBar *bar = CommndListView->verticalScrollBar();
                // The view scrolls per item: a row's distance is one step.
                const int step = rowHeight > 0 ? (after - before) / rowHeight : 0;
                bar->setValue(bar->value() + step);
            }
            return;
        }
        const QModelIndex current = CommndListView->currentIndex();
        // A filter click needs a selected row: with none, the click is ignored.
        if (!current.isValid() || !CommndListView->selectionModel()->isRowSelected(current.row(), {}))
            return;
        const COMMND_ARH *selected = m_commandModel->record(current.row());
        if (!selected)
            return;
        // The step is given the filter, the selected record, the current captions and the column;
        // its captions, including the equipment caption of column 4, are applied before the list
        // is refilled under the filter.
        const CommandFilterStep step =
            commandFilterStep(m_ctx.monitor->lists().CommandFiltr, *selected, m_commandModel->headers(), column);
        if (step.caption)
            m_commandModel->setHeaderText(column, *step.caption);
        if (step.equipmentCaption)
            m_commandModel->setHeaderText(4, *step.equipmentCaption);
        FillCommandList();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TAlarmFrm::CommndListViewColumnClick ") + QString::fromLocal8Bit(e.what()));
    }
}

// ---- the archive readers' steps ----

void TAlarmFrm::beginCommandLoad(const QString &label)
{
    // The records are cleared and the model refreshed before anything else, so no row is left
    // pointing at a deleted record; the filter from the last load goes with them.
    m_ctx.monitor->lists().CommandArhList.clear();
    m_commandModel->refresh();
    CommndArhLbl->setText(label);
    ClearCommandFilter();
}

void TAlarmFrm::beginEventLoad(const QString &label)
{
    // A new event load starts without a filter, with the station and equipment captions back to
    // their plain texts.
    m_ctx.monitor->lists().AlarmArhiv.clear();
    m_ctx.shell->ArhFiltrList.clear();
    m_archiveModel->setHeaderText(2, QStringLiteral("ЗС"));
    m_archiveModel->setHeaderText(3, QStringLiteral("Оборудование"));
    m_archiveModel->refresh();
    ArhivLbl->setText(label);
}

// Each page of the command reader is moved into the list, which keeps the records in place as it
// grows, so the model can hold pointers to them.
void TAlarmFrm::ShowCommands(std::vector<COMMND_ARH> page)
{
    try {
        // Only the page's records are filled and shown: the rows before them stand as they are,
        // and refilling the whole list for every page would cost the square of the rows.
        AlarmLists &lists = m_ctx.monitor->lists();
        std::list<COMMND_ARH> &list = lists.CommandArhList;
        const bool gmt = m_ctx.shell->settings.IniData.GmtTime;
        const QTimeZone zone = gmt ? QTimeZone() : QTimeZone::systemTimeZone();
        CommandRowMaker rowTexts(gmt, zone);
        std::vector<const COMMND_ARH *> added;
        added.reserve(page.size());
        for (COMMND_ARH &c : page) {
            COMMND_ARH &record = list.emplace_back(std::move(c));
            // A record that fails the current filter is stored with no Row and no row in the view;
            // a later FillCommandList shows it when the filter lets it through.
            if (commandPasses(record, lists.CommandFiltr)) {
                if (!record.Row)
                    record.Row = rowTexts(record);
                added.push_back(&record);
            } else {
                record.Row.reset();
            }
        }
        m_commandModel->append(added);
    } catch (const std::exception &e) {
        logError(QStringLiteral("TArchivCommandRead::ShowCommands ") + QString::fromLocal8Bit(e.what()));
    }
}

// Unlike the command pages, every archive record gets its row texts and a row at once; the mask
// and column filter apply only when FillArhListView rebuilds the list.
void TAlarmFrm::AddArchiveRows(std::vector<ALARM_DATA> page)
{
    try {
        PastRowTexts texts;
        texts.timeText = [this](int64_t time) {
            QString text;
            if (m_ctx.monitor->hooks.makeTimeText && m_ctx.monitor->hooks.makeTimeText(time, text))
                return text;
            MakeTimeText(time, text, nullptr, m_ctx.shell->settings.IniData.GmtTime);
            return text;
        };
        texts.makeNote = [](const ALARM_DATA &alarm, QString &note) { return MakeAlarmNote(&alarm, note); };
        ArchiveRowMaker rowTexts(std::move(texts));
        std::list<ALARM_DATA> &archive = m_ctx.monitor->lists().AlarmArhiv;
        std::vector<const ALARM_DATA *> added;
        added.reserve(page.size());
        for (ALARM_DATA &a : page) {
            a.Row = rowTexts(a);
            // The flag is set before the record is moved into the list, so the stored record
            // carries it.
            a.Flags |= AF_LISTED;
            added.push_back(&archive.emplace_back(std::move(a)));
        }
        // The rows shown before stay as they are: only the page's rows are inserted.
        m_archiveModel->append(added);
    } catch (const std::exception &e) {
        logError(QStringLiteral("TArchivEventRead::AddArchiveRow ") + QString::fromLocal8Bit(e.what()));
    }
}

// The readers ask for the counts to build their summary texts.
int TAlarmFrm::commandRowCount() const
{
    return m_commandModel->rowCount();
}

int TAlarmFrm::archiveRowCount() const
{
    return m_archiveModel->rowCount();
}

// The summary replaces the load label and brings the command page forward.
void TAlarmFrm::showCommandSummary(const QString &text)
{
    CommndArhLbl->setText(text);
    AlarmMsgTabCntrl->setCurrentWidget(MaintncSheet);
}

void TAlarmFrm::showEventSummary(const QString &text)
{
    ArhivLbl->setText(text);
    AlarmMsgTabCntrl->setCurrentWidget(AlarmArhivSheet);
}

// Dropping the cached Row texts makes the refill format every row again with the current time
// mode.
void TAlarmFrm::remakeListRows()
{
    // A list without rows shows no time: its rows get the new mode when they are made.
    AlarmLists &lists = m_ctx.monitor->lists();
    // A list with no rows is skipped: its cached texts stay, and FillArhListView or
    // FillCommandList would give it rows it did not show before.
    if (m_clearedModel->rowCount() > 0) {
        for (ALARM_DATA &a : lists.AlarmToArhiv)
            a.Row.reset();
        FillArhListView(true);
    }
    if (m_archiveModel->rowCount() > 0) {
        for (ALARM_DATA &a : lists.AlarmArhiv)
            a.Row.reset();
        FillArhListView(false);
    }
    if (m_commandModel->rowCount() > 0) {
        for (COMMND_ARH &c : lists.CommandArhList)
            c.Row.reset();
        FillCommandList();
    }
}

// ---- save, print, clear, copy ----

bool TAlarmFrm::listSnapshot(QWidget *page, ListKind &kind, ListSnapshot &out) const
{
    // Maps the page to its list and title; the server page has no title, and the ticket page's
    // list and total label are found by object name.
    QTreeView *view = nullptr;
    QLabel *title = nullptr;
    if (page == AlarmCurSheet) {
        kind = ListKind::Current;
        view = AlarmListView;
        title = AlrmCurrentLabel;
    } else if (page == AlarmToArhivSht) {
        kind = ListKind::Cleared;
        view = AlrmToArhListView;
        title = AlrmToArhLabel;
    } else if (page == AlarmArhivSheet) {
        kind = ListKind::Archive;
        view = AlrmArhListView;
        title = ArhivLbl;
    } else if (page == MaintncSheet) {
        kind = ListKind::Commands;
        view = CommndListView;
        title = CommndArhLbl;
    } else if (page == MailSheet) {
        kind = ListKind::Server;
        view = MailListView;
    } else if (page == TTicket_Sheet) {
        kind = ListKind::Tickets;
        view = TTicket_Sheet->findChild<QTreeView *>(QStringLiteral("TTicket_ListView"));
        title = TTicket_Sheet->findChild<QLabel *>(QStringLiteral("TTicket_TotalLbl"));
    }
    // Pages without a list (messages, telemetry) or a ticket page whose list has no model yet give
    // false, and out is left untouched.
    if (!view || !view->model())
        return false;
    const QAbstractItemModel *m = view->model();
    out = ListSnapshot();
    out.title = title ? title->text() : QString();
    for (int c = 0; c < m->columnCount(); ++c)
        out.headers << m->headerData(c, Qt::Horizontal).toString();
    // Only the ticket model is read beyond its texts: rows backed by an event add the event's seta
    // and Age.
    const auto *tickets = dynamic_cast<const TicketEventModel *>(m);
    for (int r = 0; r < m->rowCount(); ++r) {
        ListSnapshot::Row row;
        const QVariant image = m->index(r, 0).data(AlarmImageRole);
        // A row without an image role gets -1.
        row.image = image.isValid() ? image.toInt() : -1;
        row.caption = m->index(r, 0).data().toString();
        for (int c = 1; c < m->columnCount(); ++c)
            row.subItems << m->index(r, c).data().toString();
        if (tickets) {
            if (const ALARM_DATA *e = tickets->eventAt(r)) {
                row.seta = e->Alarm.seta;
                row.notes = e->Age;
            } else {
                // A ticket row without an event takes its image number from the severity role.
                row.image = m->index(r, 0).data(AlarmSeverityRole).toInt();
            }
        }
        out.rows.push_back(std::move(row));
    }
    return true;
}

void TAlarmFrm::Menu_SaveClick()
{
    ListKind kind;
    ListSnapshot list;
    QWidget *page = AlarmMsgTabCntrl->currentWidget();
    // The message and telemetry pages are never saved, even though the snapshot refuses them too.
    if (page == AlarmMsgSheet || page == AlarmTmiSheet || !listSnapshot(page, kind, list))
        return;
    // The proposed name comes from the list's kind and the shell's CurrentDate; an unset
    // SaveDialog saves nothing.
    const QString proposed = exportFileName(kind, m_ctx.shell->CurrentDate);
    const QString path = SaveDialog ? SaveDialog(proposed) : QString();
    if (path.isEmpty())
        return;
    // The wait cursor covers building and writing the text and is restored before any message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The export heading gets the current time in the system's short format and the user's name.
    const QString text =
        exportText(kind, list, QLocale::system().toString(Clock::current()->now(), QLocale::ShortFormat),
                   m_ctx.transport->userName());
    QString error;
    // The text is written in cp1251, not UTF-8.
    const bool written = writeExportFile(path, toCp1251(text), &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        // The operator must not take an unwritten list for a saved one.
        const QString line = QStringLiteral("Не удалось сохранить список в файл ") + QDir::toNativeSeparators(path) +
                             QStringLiteral(": ") + error;
        logError(QStringLiteral("TAlarmFrm::Menu_SaveClick ") + line);
        MsgRequest box;
        box.text = line;
        box.caption = kAtten;
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
    }
}

void TAlarmFrm::Menu_PrintClick()
{
    try {
        // The report and preview are made on first use when needListPrint is set; if they still do
        // not exist, the print command does nothing.
        if ((!ChannelPrint || !PreviewForm) && needListPrint)
            needListPrint();
        if (!ChannelPrint || !PreviewForm)
            return;
        QWidget *page = AlarmMsgTabCntrl->currentWidget();
        QTreeView *view = nullptr;
        QLabel *title = nullptr;
        if (page == MaintncSheet) {
            view = CommndListView;
            title = CommndArhLbl;
        } else if (page == AlarmArhivSheet) {
            view = AlrmArhListView;
            title = ArhivLbl;
        } else {
            Menu_Print->setEnabled(false);
            return;
        }
        ChannelPrint->SetListView(view);
        QString text = title->text();
        // Leading spaces of the list's title are dropped for the report title.
        while (text.startsWith(u' '))
            text.remove(0, 1);
        ChannelPrint->QRTitleLbl->setText(text);
        QWidget *main = window();
        // The preview is centred on the main window's frame: a frame at 100,50 of 1200×800 and a
        // 600×400 preview put the preview at 400,250.
        const QRect m = main->frameGeometry();
        PreviewForm->move(m.left() + m.width() / 2 - PreviewForm->width() / 2,
                          m.top() + m.height() / 2 - PreviewForm->height() / 2);
        // Changing the flag hides a shown window, so show comes after it.
        PreviewForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        PreviewForm->show();
        ChannelPrint->Preview();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TAlarmFrm::Menu_PrintClick ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::MenuListClearClick()
{
    try {
        QWidget *page = AlarmMsgTabCntrl->currentWidget();
        AlarmLists &lists = m_ctx.monitor->lists();
        // The ticket page is cleared by the main window's hook and then asked for again by the
        // refresh button's handler.
        if (page == TTicket_Sheet) {
            if (hooks.clearTickets)
                hooks.clearTickets();
            QueryBtnClick();
        } else if (page == MailSheet) {
            // Clearing the server list also empties the memo, disables both buttons and drops the
            // count from the total label.
            m_mailModel->removeRows(0, m_mailModel->rowCount());
            MailMemo->clear();
            MailAllSelBtn->setEnabled(false);
            MailDeleteBtn->setEnabled(false);
            MailTotalLbl->setText(QStringLiteral("Всего:"));
        } else if (page == AlarmArhivSheet) {
            // The view goes with its records: no row outlives its record.
            lists.AlarmArhiv.clear();
            // The refresh comes after the records are cleared, so the model drops the rows that
            // pointed to them; the station filter goes and the captions lose their filter marks.
            m_archiveModel->refresh();
            m_ctx.shell->ArhFiltrList.clear();
            m_archiveModel->setHeaderText(2, msgText(MsgId::sStation));
            m_archiveModel->setHeaderText(3, msgText(MsgId::sEquip));
            ArhivLbl->setText(emptyArchiveTitle());
        } else if (page == AlarmToArhivSht) {
            lists.AlarmToArhiv.clear();
            m_clearedModel->refresh();
            m_ctx.shell->ToArhFiltrList.clear();
            m_clearedModel->setHeaderText(2, msgText(MsgId::sStation));
            m_clearedModel->setHeaderText(3, msgText(MsgId::sEquip));
            AlrmToArhLabel->setText(emptyClearedTitle());
        } else if (page == MaintncSheet) {
            // Only the records and the title are reset here; the command filter and its caption
            // marks stay, and apply to the next records.
            lists.CommandArhList.clear();
            m_commandModel->refresh();
            CommndArhLbl->setText(emptyCommandTitle());
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TAlarmFrm::MenuListClearClick ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::Menu_ClipboardClick()
{
    // Copying works on the current, cleared, archive, command and ticket pages; the server list is
    // not copied, although listSnapshot could read it.
    QWidget *page = AlarmMsgTabCntrl->currentWidget();
    if (page != AlarmCurSheet && page != AlarmToArhivSht && page != AlarmArhivSheet && page != MaintncSheet &&
        page != TTicket_Sheet)
        return;
    ListKind kind;
    ListSnapshot list;
    if (!listSnapshot(page, kind, list))
        return;
    QGuiApplication::clipboard()->setText(clipboardText(kind, list));
}

// ---- message, telemetry and connection lists ----

void TAlarmFrm::trimRows(QStandardItemModel *model, int limit)
{
    // At most ten rows are removed per call, from the bottom, where the oldest rows are because
    // new ones go in at the top. With 215 rows and a limit of 200, one tick removes ten and the
    // next removes five.
    for (int i = 0; i < 10 && model->rowCount() > limit; ++i) {
        // Removing stops as soon as the program is closing.
        if (m_ctx.transport->flClosing.load())
            return;
        model->removeRow(model->rowCount() - 1);
    }
}

void TAlarmFrm::showTmiRows()
{
    TmiPacketList *packets = m_ctx.monitor->packets;
    // A frozen telemetry list (TmiListTag set by its header click) keeps its rows.
    if (!packets || TmiListTag != 0)
        return;
    const QList<TmiRow> rows = packets->rows();
    // The rows are compared text by text; an unchanged list is left alone, so a tick with no new
    // packets does not rebuild the view and keeps its selection.
    bool same = rows.size() == m_tmiModel->rowCount();
    for (int r = 0; same && r < rows.size(); ++r)
        same = m_tmiModel->item(r, 0)->text() == rows[r].time && m_tmiModel->item(r, 1)->text() == rows[r].text;
    if (same)
        return;
    m_tmiModel->removeRows(0, m_tmiModel->rowCount());
    for (const TmiRow &row : rows)
        m_tmiModel->appendRow(textRow(row.time, row.text));
}

void TAlarmFrm::MsgListTmrTimer()
{
    TransportState &state = *m_ctx.transport;
    Log *log = m_ctx.log;
    // While closing, or with no log, the tick does nothing at all.
    if (state.flClosing.load() || !log)
        return;
    if (state.flLoaded.load()) {
        // CheckPnlTag counts from CheckImgTag to CheckLblTag and wraps; with the defaults 1 and 8
        // that is eight positions.
        if (++CheckPnlTag > CheckLblTag)
            CheckPnlTag = CheckImgTag;
        if (CheckImg->isVisible()) {
            // The check icon turns one step a tick.
            QPixmap picture(16, 16);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 128, 0), 2));
            p.drawEllipse(QRectF(2, 2, 12, 12));
            p.setBrush(QColor(0, 160, 0));
            // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: position
            // 1 draws the 45° slice just clockwise of twelve o'clock, and each next position
            // starts 45° further clockwise, so eight positions make a full turn.
            p.drawPie(QRectF(2, 2, 12, 12), 90 * 16 - (CheckPnlTag - CheckImgTag) * 45 * 16, -45 * 16);
            p.end();
            CheckImg->setPixmap(picture);
        }
    }
    // Entry and exit are traced to the log file only when the file takes error-level lines.
    const bool traced = log->fileWants(1 << LOG_ERROR);
    // A tick that starts while another is still running logs that it is busy and leaves;
    // m_tickBusy is set before the work and lowered on each way out, never below zero.
    if (m_tickBusy != 0) {
        log->PutMsgInList(QStringLiteral("TAlarmFrm::MsgListTmrTimer is Busy..."));
        return;
    }
    ++m_tickBusy;
    if (traced)
        log->fileOnly(LOG_ERROR, QStringLiteral("TAlarmFrm::MsgListTmrTimer GO IN..."));
    const auto done = [&] {
        if (m_tickBusy > 0)
            --m_tickBusy;
    };
    showTmiRows();
    // While the message list is frozen no line is shown; to keep the log's list bounded, one line
    // is dropped per tick while it is over Log::ListLimit, and the header shows the count after a
    // colon.
    if (MsgListTag != 0) {
        if (log->listSize() > Log::ListLimit) {
            LOG_DATA dropped;
            log->takeListLine(dropped);
        }
        if (m_msgModel->columnCount() >= 2) {
            QString caption = m_msgModel->headerData(1, Qt::Horizontal).toString();
            // The old count is cut off at the colon first, so counts do not pile up in the
            // caption.
            const qsizetype colon = caption.indexOf(u':');
            if (colon >= 0)
                caption.truncate(colon);
            m_msgModel->setHeaderData(1, Qt::Horizontal,
                                      caption + QStringLiteral(": ") + QString::number(log->listSize()));
        }
        done();
        return;
    }
    if (log->listSize() == 0) {
        done();
        return;
    }
    const QModelIndex current = MsgListView->currentIndex();
    // The selected row is read before the insert: row 0 or no selection means the operator is
    // following the newest line.
    const int selected =
        current.isValid() && MsgListView->selectionModel()->isRowSelected(current.row(), {}) ? current.row() : 0;
    try {
        LOG_DATA line;
        // One line is moved from the log per tick, newest at the top.
        if (log->takeListLine(line)) {
            const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
            // The caption is time with hundredths, day and month, then in brackets the lines still
            // waiting and, when the log's queue is on, the queue size; for example 09:05:03.07
            // followed by the day and month and then [12,3].
            QString caption = two(line.hours) + u':' + two(line.minutes) + u':' + two(line.seconds) + u'.' +
                              two(line.hundredths) + u' ' + two(line.day) + u'.' + two(line.month) +
                              QStringLiteral(" [") + QString::number(log->listSize());
            if (log->LogData.on.load() && log->queueExists())
                caption += u',' + QString::number(log->queueSize());
            caption += u']';
            m_msgModel->insertRow(0, textRow(caption, line.text));
            // Only when following the newest line does the current row move to the new one;
            // otherwise the operator's row keeps its place.
            if (selected <= 0)
                MsgListView->setCurrentIndex(m_msgModel->index(0, 0));
        }
    } catch (const std::exception &e) {
        // An error while inserting goes only to the log file, so it does not feed the list it came
        // from.
        log->fileOnly(LOG_ERROR, QStringLiteral("TAlarmFrm::MsgListTmrTimer Insert Msg Exception ") +
                                     QString::fromLocal8Bit(e.what()));
    }
    // The message list keeps up to 200 rows, and the connection and login lists up to 100 each.
    trimRows(m_msgModel, 200);
    trimRows(m_checkModel, 100);
    trimRows(m_loginModel, 100);
    done();
    if (traced && !state.flClosing.load())
        log->fileOnly(LOG_ERROR, QStringLiteral("TAlarmFrm::MsgListTmrTimer GO OUT..."));
}

void TAlarmFrm::MsgListViewColumnClick()
{
    // Each header click freezes or unfreezes the message list; unfreezing removes the count from
    // the caption.
    MsgListTag ^= 1;
    if (MsgListTag == 0 && m_msgModel->columnCount() >= 2) {
        QString caption = m_msgModel->headerData(1, Qt::Horizontal).toString();
        const qsizetype colon = caption.indexOf(u':');
        if (colon >= 0)
            caption.truncate(colon);
        m_msgModel->setHeaderData(1, Qt::Horizontal, caption);
    }
}

void TAlarmFrm::TmiListViewColumnClick()
{
    TmiListTag ^= 1;
    // The freeze is also handed to the packet list as its pauseTag.
    if (m_ctx.monitor->packets)
        m_ctx.monitor->packets->pauseTag = TmiListTag;
    QString caption = m_tmiModel->headerData(1, Qt::Horizontal).toString();
    if (TmiListTag != 0) {
        // A frozen telemetry list is marked by three asterisks before its caption; unfreezing
        // strips every leading asterisk.
        caption = QStringLiteral("***") + caption;
    } else {
        while (caption.startsWith(u'*'))
            caption.remove(0, 1);
    }
    m_tmiModel->setHeaderData(1, Qt::Horizontal, caption);
}

void TAlarmFrm::TmiListViewMouseDown(QTreeView *view, Qt::KeyboardModifiers modifiers)
{
    // Only a user with a nonzero UserRole switches the view, and only with Ctrl held.
    if (m_ctx.transport->UserRole.load() == 0 || !(modifiers & Qt::ControlModifier))
        return;
    // The three views take turns on one page: telemetry, then logins, then connection checks, then
    // telemetry again; only the chosen one is visible.
    QTreeView *next = view == TmiListView ? LoginList : view == LoginList ? CheckList : TmiListView;
    for (QTreeView *v : {TmiListView, LoginList, CheckList})
        v->setVisible(v == next);
}

void TAlarmFrm::showServiceTabs(bool on)
{
    // The two service tabs are hidden by visibility, not removed, so their indexes do not shift.
    for (QWidget *page : {AlarmMsgSheet, AlarmTmiSheet})
        AlarmMsgTabCntrl->setTabVisible(AlarmMsgTabCntrl->indexOf(page), on);
    CheckPnl->setVisible(on);
}

void TAlarmFrm::addLoginRow(const QString &caption, const QString &text)
{
    // Both lists take their newest row at the top; the timer trims them to 100 rows.
    m_loginModel->insertRow(0, textRow(caption, text));
}

void TAlarmFrm::addCheckRow(const QString &caption, const QString &text)
{
    m_checkModel->insertRow(0, textRow(caption, text));
}

// ---- server messages ----

void TAlarmFrm::addServerMessage(const QString &time, const QString &text)
{
    // Image 25 is stored in the image role as well as set as an icon; the image number is what
    // MailListViewChange tests, and the icon is set only when the image lists exist.
    QList<QStandardItem *> row = textRow(time, text);
    row[0]->setData(25, AlarmImageRole);
    if (m_ctx.data)
        row[0]->setIcon(QIcon(QPixmap::fromImage(m_ctx.data->AlarmImg_Tree.image(25))));
    // Server messages are added at the bottom, unlike the other lists, and are never trimmed.
    m_mailModel->appendRow(row);
    MailAllSelBtn->setEnabled(true);
    MailTotalLbl->setText(QStringLiteral("Всего: ") + QString::number(m_mailModel->rowCount()));
}

void TAlarmFrm::MailListViewChange()
{
    try {
        const QModelIndex current = MailListView->currentIndex();
        // The memo shows the text of the current row only when that row is selected.
        if (current.isValid() && MailListView->selectionModel()->isRowSelected(current.row(), {})) {
            QStandardItem *caption = m_mailModel->item(current.row(), 0);
            if (QStandardItem *text = m_mailModel->item(current.row(), 1)) {
                MailMemo->setPlainText(text->text());
                // The first time a row is shown, its image changes from 25 to 28, so rows already
                // opened are told apart from the others.
                if (caption->data(AlarmImageRole).toInt() == 25) {
                    caption->setData(28, AlarmImageRole);
                    if (m_ctx.data)
                        caption->setIcon(QIcon(QPixmap::fromImage(m_ctx.data->AlarmImg_Tree.image(28))));
                }
            }
        }
        // The delete button follows the selection on every change; any exception here is swallowed
        // so a selection change can never fail.
        MailDeleteBtn->setEnabled(MailListView->selectionModel()->hasSelection());
    } catch (...) {
    }
}

void TAlarmFrm::MailAllSelBtnClick()
{
    // After selecting every row, the select-all button is enabled only if some rows could not be
    // selected.
    MailListView->selectAll();
    const int selected = int(MailListView->selectionModel()->selectedRows().size());
    MailAllSelBtn->setEnabled(selected != m_mailModel->rowCount());
    MailDeleteBtn->setEnabled(selected > 0);
}

void TAlarmFrm::MailDeleteBtnClick()
{
    MailDeleteBtn->setEnabled(false);
    // The selection is read again on each pass, because removing a row shifts the row numbers of
    // the rows after it.
    for (;;) {
        const QModelIndexList rows = MailListView->selectionModel()->selectedRows();
        if (rows.isEmpty())
            break;
        m_mailModel->removeRow(rows.first().row());
    }
    MailAllSelBtn->setEnabled(m_mailModel->rowCount() > 0);
    MailMemo->clear();
    // The total label loses its count after a delete; addServerMessage writes it again with the
    // next message.
    MailTotalLbl->setText(QStringLiteral("Всего:"));
}

void TAlarmFrm::Image6DblClick()
{
    // The hidden switch flips custom drawing of the current and cleared lists, repaints both and
    // passes the switch on to the network tree window.
    for (AlarmRowDelegate *d : {m_currentDelegate, m_clearedDelegate})
        d->ownerDraw = !d->ownerDraw;
    AlarmListView->viewport()->update();
    AlrmToArhListView->viewport()->update();
    if (hooks.toggleTreeDrawing)
        hooks.toggleTreeDrawing();
}

} // namespace duve
