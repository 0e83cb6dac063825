// The parameter window's editing: edit mode, the grid's cells and in-cell editor, the pick list of
// named values, and the control command cycle that sends the edited values.

#include "control/ui/param_frm.h"

#include "control/controlreplies.h"
#include "control/editkeys.h"
#include "control/paramview.h"
#include "control/ui/confirm_dlg.h"
#include "control/ui/paramcells.h"
#include "main/settings.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QWheelEvent>

namespace duve {

namespace {

// Builds a message box request with the attention caption, kept above other windows, and returns
// the code of the button pressed; defaultButton 0 leaves the choice of default to MessageBoxSeam.
int showBox(const QString &text, int buttons, MsgIcon icon, int defaultButton = 0)
{
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.buttons = buttons;
    box.icon = icon;
    box.topMost = true;
    box.defaultButton = defaultButton;
    return MessageBoxSeam::show(box);
}

// Unpacks a colour packed with red in the low byte, then green, then blue; the top byte is
// ignored. For example 0x00123456 gives red 0x56, green 0x34, blue 0x12.
QColor colourRef(uint32_t ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

} // namespace

// Creates the confirmation dialog and the hidden command list view, and wires the edit buttons,
// the two wait timers, the cell delegate, the grid and the pick list. Edit_Btn, Save_Btn,
// Apply_Btn, Undo_Btn, Param_Grid, EditList and Panel_Client are dereferenced here, so they must
// already exist.
void TParamtr_Frm::buildEditing()
{
    ConfirmDlg = new TConfirmDlg(this);
    ListViewCommand = new QTableView(this);
    ListViewCommand->setObjectName(QStringLiteral("ListViewCommand"));
    ListViewCommand->hide();
    Edit_Btn->setCheckable(true);
    Apply_Btn->setEnabled(false);
    Undo_Btn->setEnabled(false);
    // A checkable button flips itself on every click, so its state is reset to whether the grid
    // really has the edit column; Edit_BtnClick may refuse or be cancelled and leave the mode
    // unchanged.
    connect(Edit_Btn, &QToolButton::clicked, this, [this] {
        Edit_BtnClick();
        Edit_Btn->setChecked(isEditing());
    });
    connect(Save_Btn, &QToolButton::clicked, this, [this] { Save_BtnClick(); });
    connect(Apply_Btn, &QToolButton::clicked, this, [this] { Apply_BtnClick(); });
    connect(Undo_Btn, &QToolButton::clicked, this, [this] { Undo_BtnClick(); });
    CommandWaitTmr.onTimer = [this] { CommandWaitTmrTimer(); };
    BlockWaitTmr.onTimer = [this] { BlockWaitTmrTimer(); };

    // The cycle exists only when the host gives all four of control, controlShared, transport and
    // log. Without it, saving, applying, the wait timers and every commit through EditListClick do
    // nothing.
    if (host && host->control && host->controlShared && host->send.transport && host->send.log) {
        // The cycle keeps references to CommandList and to this window as its ControlView, so it
        // edits the same list that commandModel shows and calls back into the ControlView
        // overrides below.
        cycle = std::make_unique<ControlCycle>(*host->send.transport, *host->send.log, *host->controlShared,
                                               *host->control, static_cast<ControlView &>(*this), CommandList);
        cycle->separator = systemDecimalSeparator();
        cycle->typeControls = host->typeControls;
        // The link counts as up only when both host callbacks exist and both return true; a
        // missing callback counts as down.
        cycle->link.connected = [this] {
            return host->send.socketActive && host->send.socketActive() && host->send.clientThreadExists &&
                   host->send.clientThreadExists();
        };
        // A reconnect counts as successful only when the reconnect callback exists and succeeds
        // and the client thread callback then reports a thread.
        cycle->link.reconnect = [this] {
            return host->send.reconnect && host->send.reconnect() && host->send.clientThreadExists &&
                   host->send.clientThreadExists();
        };
        cycle->link.showQueueLength = [this](int length) {
            if (host->send.showQueueLength)
                host->send.showQueueLength(length);
        };
    }
    // The model reads CommandList directly; commandListChanged tells it to refresh after the list
    // changes.
    commandModel = new CommandListModel(CommandList, this);
    ListViewCommand->setModel(commandModel);

    cells = new ParamCellDelegate(Param_Grid);
    cells->separator = systemDecimalSeparator();
    cells->slotAt = [this](int row) { return gridModel.slot(row); };
    cells->currentRow = [this] { return currentGridRow(); };
    // True only in edit mode while the in-cell editor, a grid child named "Param_GridEditor", is
    // visible.
    cells->cellEditing = [this] {
        const auto *editor = Param_Grid->findChild<QWidget *>(QStringLiteral("Param_GridEditor"));
        return isEditing() && editor && editor->isVisible();
    };
    cells->dropDownPressed = [this] { return flDropDown != 0; };
    cells->severityOf = [this](const TParameter &p) {
        const EquipObjectPtr o = objectPT.lock();
        return o && host && host->alarmSeverity ? host->alarmSeverity(*o, p) : 0;
    };
    // Without host settings, a default-constructed MainSettings supplies the tables. The severity
    // is clamped into the table, so with five entries severity 7 uses index 4 and a negative value
    // uses index 0.
    cells->statusColour = [this](int severity, bool text) {
        const MainSettings defaults;
        const MainSettings &s = host && host->settings ? *host->settings : defaults;
        const auto &table = text ? s.StatusTextColors : s.StatusColors;
        return colourRef(table[std::size_t(std::clamp(severity, 0, int(table.size()) - 1))]);
    };
    cells->commitText = [this](int row, const QString &text) { commitTyped(row, text); };
    Param_Grid->setItemDelegate(cells);
    // A row accepts typed text only in edit mode, and only when its parameter has a nonzero
    // control id and editFlags exactly TYPE_LNEDIT.
    gridModel.typedRow = [this](int row) {
        if (!isEditing())
            return false;
        const ParameterPtr p = gridModel.parameter(row);
        return p && p->controlId != 0 && p->editFlags == TYPE_LNEDIT;
    };
    Param_Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Every move of the grid's current index goes through Param_GridSelectCell; an invalid index,
    // as after a model reset, is ignored.
    connect(Param_Grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &) {
                if (now.isValid())
                    Param_GridSelectCell(now.row());
            });
    // These three filters send the viewport's presses, releases and wheel, the grid's keys and the
    // header's releases to eventFilter.
    Param_Grid->viewport()->installEventFilter(this);
    Param_Grid->installEventFilter(this);
    Param_Grid->horizontalHeader()->viewport()->installEventFilter(this);
    buildGridHandlers();

    // The list's keys and focus loss, and presses on its viewport, also go to eventFilter.
    EditList->installEventFilter(this);
    EditList->viewport()->installEventFilter(this);
    // Moving the selection with the keyboard picks the item at once, as a click does.
    connect(EditList, &QListWidget::currentRowChanged, this, [this](int row) {
        // Rows set by the window itself (m_pickListSilent), the cleared row -1 and changes while
        // the list is hidden do not commit.
        if (m_pickListSilent || row < 0 || !EditList->isVisible())
            return;
        // Marks the commit so that the itemClicked which follows the same press does not commit a
        // second time.
        m_pickCommitted = true;
        EditListClick(EditList);
    });
    // Skips once after currentRowChanged has already committed. A click on the item that is
    // already current changes no row, so it commits here.
    connect(EditList, &QListWidget::itemClicked, this, [this] {
        if (m_pickCommitted) {
            m_pickCommitted = false;
            return;
        }
        EditListClick(EditList);
    });
    // A double-click or Enter on an item closes the list and gives the focus back to the grid.
    connect(EditList, &QListWidget::itemActivated, this, [this] {
        EditList->hide();
        Param_Grid->setFocus();
    });
}

// ---- ControlView ----

void TParamtr_Frm::showBlockLabel(const QString &text)
{
    // ProgressTmr runs only while the block label is shown; hideBlockLabel stops it and empties
    // the bar.
    BlockLbl->setText(text);
    BlockLbl->show();
    ProgressTmr.start();
}

void TParamtr_Frm::hideBlockLabel()
{
    BlockLbl->hide();
    ProgressTmr.stop();
    ProgressBar->setValue(0);
}

void TParamtr_Frm::resetProgress()
{
    ProgressBar->setValue(0);
}

// The cycle switches the timers through these two calls; the timers' handlers then call back into
// the cycle.
void TParamtr_Frm::setCommandWait(bool on)
{
    CommandWaitTmr.setEnabled(on);
}

void TParamtr_Frm::setBlockWait(bool on)
{
    BlockWaitTmr.setEnabled(on);
}

// Dropped when the host gives no showMsgName.
void TParamtr_Frm::showStatus(const QString &line)
{
    if (host && host->send.showMsgName)
        host->send.showMsgName(line);
}

// Only the request and its text reach the host, and only when it gives showWaiting.
void TParamtr_Frm::showWait(const Control &request, const QString &text, int)
{
    if (host && host->send.showWaiting)
        host->send.showWaiting(request, text);
}

bool TParamtr_Frm::confirm(const QString &text)
{
    return ConfirmDlg->ask(text);
}

void TParamtr_Frm::beep()
{
    QApplication::beep();
}

// Save and Undo are enabled exactly when the list has entries. Apply is recomputed for the current
// row, and the viewport is repainted so that changed cells are drawn again.
void TParamtr_Frm::commandListChanged()
{
    if (commandModel)
        commandModel->listChanged();
    const bool any = !IsCommandListEmpty();
    Save_Btn->setEnabled(any);
    Undo_Btn->setEnabled(any);
    updateApplyButton();
    Param_Grid->viewport()->update();
}

void TParamtr_Frm::showValues()
{
    ShowParametr(false);
    Param_Grid->viewport()->update();
}

// Rebuilds the mode menu in its blocked form only when it is not already showing Blocked_Menu.
void TParamtr_Frm::showBlocked()
{
    if (const EquipObjectPtr o = objectPT.lock(); o && Work_BtnItem != Blocked_Menu)
        setModeMenu(*o, true);
}

// Restores the mode menu, then asks once for the object's state, but only when the host reports
// neither a station alarm nor a no-answer alarm. An object without a station gets no request.
void TParamtr_Frm::blockReleased()
{
    const EquipObjectPtr o = objectPT.lock();
    if (!o)
        return;
    setModeMenu(*o, false);
    const EquipObjectPtr station = o->sttnPT.lock();
    if (station && host && host->stationAlarmAbsent && host->noAnswerAlarmAbsent &&
        host->stationAlarmAbsent(*station) && host->noAnswerAlarmAbsent(*o))
        SendObjectControl(false);
}

// Writes only while recording is on and the file is still good.
void TParamtr_Frm::record(const QString &text)
{
    if (flRecord && RecFile && RecFile->good())
        recordText(text);
}

// ---- edit mode ----

void TParamtr_Frm::Edit_BtnClick()
{
    // Toggles edit mode. Any station access below 10 hides the edit bar and refuses. Entering edit
    // mode is refused while any session holds the block. Leaving it first discards the edits, with
    // the operator's consent.
    const EquipObjectPtr o = objectPT.lock();
    if (!o)
        return;
    try {
        const EquipObjectPtr station = o->sttnPT.lock();
        const QString user = host && host->send.transport ? host->send.transport->userName() : QString();
        if (station && station->Access < 10) {
            Edit_ControlBar->hide();
            showBox(msgFormat(msgText(MsgId::sPrmDenied), {user, station->Name, QString::number(station->Number)}),
                    MB_OK, MsgIcon::Information);
            return;
        }
        const int32_t session = host && host->send.transport ? host->send.transport->SessionID.load() : 0;
        if (!isEditing()) {
            if (o->Block.SessionID != 0) {
                QString text = msgText(MsgId::sPrmBlocked);
                // The same message gains the words naming another user only when the block's
                // session is not this transport's session.
                if (o->Block.SessionID != session)
                    text += QStringLiteral(" другим пользователем");
                showBox(text, MB_OK, MsgIcon::Information);
                return;
            }
            // Entering always starts from an empty command list, even if the checks below then
            // refuse or are cancelled.
            CommandList.clear();
            commandListChanged();
            // After the access check above, any object with a station arrives here with station
            // Access of at least 10, so only an object without a station (Station 0) can be
            // refused, when its own Access is 1 or less.
            const bool allowed = (station && station->Access > 1) || (o->Station == 0 && !station && o->Access > 1);
            if (!allowed) {
                showBox(msgText(MsgId::sPrmDenied1), MB_OK, MsgIcon::Warning);
            } else {
                // A station alarm asks the operator, with No as the default; any answer but Yes
                // keeps the grid out of edit mode.
                if (station && host && host->stationAlarmAbsent && !host->stationAlarmAbsent(*station)) {
                    const QString q = msgText(MsgId::sStation) + QLatin1Char(' ') + station->Name +
                                      msgText(MsgId::sPrmNotResp1) + QLatin1Char('\r') + msgText(MsgId::sPrmNotResp2);
                    if (showBox(q, MB_YESNO, MsgIcon::Information, IDNO) != IDYES)
                        return;
                }
                // The same question for the device's own no-answer alarm, asked only for an object
                // that has a type.
                if (station && o->myType.lock() && host && host->noAnswerAlarmAbsent &&
                    !host->noAnswerAlarmAbsent(*o)) {
                    const QString q = msgText(MsgId::sPrmThisEqp) + msgText(MsgId::sPrmNotResp1) + QLatin1Char('\r') +
                                      msgText(MsgId::sPrmNotResp2);
                    if (showBox(q, MB_YESNO, MsgIcon::Information, IDNO) != IDYES)
                        return;
                }
                Edit_Btn->setChecked(true);
                Edit_Btn->setToolTip(msgText(MsgId::sPrmCloseEdt));
                fillPickList();
                // The third column is what makes isEditing true. It is as wide as a scroll bar,
                // and the value column takes what is left of the viewport, at least 20 pixels.
                gridModel.setColumns(3);
                const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
                Param_Grid->setColumnWidth(2, scroll);
                Param_Grid->setColumnWidth(1,
                                           std::max(20, Param_Grid->viewport()->width() - Param_Grid->columnWidth(0) -
                                                            Param_Grid->columnWidth(2)));
                logLine(LOG_ERROR,
                        QStringLiteral("TParamtr_Frm ClientH=%1 H=%2 Row*H=%3")
                            .arg(Param_Grid->viewport()->height())
                            .arg(Param_Grid->height())
                            .arg(gridModel.rowCount() * (Param_Grid->verticalHeader()->defaultSectionSize() + 1)));
            }
        } else {
            // Leaving: the edits are undone with the operator's consent and this session's block released.
            if (!discardEdits(true))
                return;
            EditList->hide();
            Edit_Btn->setChecked(false);
            Edit_Btn->setToolTip(msgText(MsgId::sPrmOpenEdt));
            // The cell editor closes without committing what it holds.
            const QModelIndex current = Param_Grid->currentIndex();
            Param_Grid->reset();
            gridModel.setColumns(2);
            if (current.isValid())
                Param_Grid->setCurrentIndex(gridModel.index(current.row(), 1));
            Param_Grid->setColumnWidth(1, std::max(20, Param_Grid->viewport()->width() - Param_Grid->columnWidth(0)));
        }
        if (isVisible())
            Param_Grid->setFocus();
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::Edit_BtnClick ") + QString::fromLocal8Bit(e.what()));
    }
}

// The order of the checks matters. Unsent edits keep the window first. Then a block held only for
// the program's own release, with no control answer awaited, lets it go even though
// Block.SessionID is nonzero.
bool TParamtr_Frm::keepsControl() const
{
    if (!IsCommandListEmpty())
        return true;
    const EquipObjectPtr o = objectPT.lock();
    if (!o)
        return false;
    // A block held only until the program's own release is answered is nothing to stay for.
    if (cycle && cycle->heldOnlyForRelease() && !cycle->awaitsControlAnswer())
        return false;
    if (o->Block.SessionID != 0)
        return true;
    return cycle && (cycle->blockRequested() || cycle->releasing() || cycle->awaitsControlAnswer());
}

// Any nonzero block session counts, except while the cycle holds the device only until its own
// release is answered.
bool TParamtr_Frm::blockedForChoice() const
{
    const EquipObjectPtr o = objectPT.lock();
    return o && o->Block.SessionID != 0 && !(cycle && cycle->heldOnlyForRelease());
}

// With ask false, or with no edits, nothing is asked. The do-while runs at least once, so even an
// empty list gets one undo from the cycle; the result is what the last undo returned.
bool TParamtr_Frm::discardEdits(bool ask)
{
    if (ask && !CommandList.empty()) {
        const QString q = msgText(MsgId::sPrmUndo1) + QLatin1Char('\r') + msgText(MsgId::sPrmUndo2);
        if (showBox(q, MB_YESNO, MsgIcon::Question, IDNO) != IDYES)
            return false;
    }
    if (!cycle) {
        CommandList.clear();
        return true;
    }
    // The last undo releases a block this session holds or asked for, once.
    bool sent = true;
    do {
        sent = cycle->Undo_BtnClick();
    } while (!CommandList.empty());
    return sent;
}

// Undoes one step through the cycle. Save and Undo turn off once the list is empty; an exception
// is logged without its message.
void TParamtr_Frm::Undo_BtnClick()
{
    try {
        if (cycle)
            cycle->Undo_BtnClick();
        if (IsCommandListEmpty()) {
            Undo_Btn->setEnabled(false);
            Save_Btn->setEnabled(false);
        }
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::Undo_BtnClick..."));
    }
}

void TParamtr_Frm::Save_BtnClick()
{
    try {
        if (cycle)
            cycle->Save_BtnClick();
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::Save_BtnClick ") + QString::fromLocal8Bit(e.what()));
    }
}

// Applies the current row's parameter, looked up by its key; nothing happens on a row without a
// parameter or without a cycle.
void TParamtr_Frm::Apply_BtnClick()
{
    try {
        const ParameterPtr p = gridModel.parameter(currentGridRow());
        if (cycle && p)
            cycle->Apply_BtnClick(true, p->key);
    } catch (...) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::Apply_BtnClick..."));
    }
}

// Exceptions from the cycle's command wait are swallowed without a log.
void TParamtr_Frm::CommandWaitTmrTimer()
{
    try {
        if (cycle)
            cycle->CommandWaitTmrTimer();
    } catch (...) {
    }
}

// Without a cycle the timer stops itself, so it does not keep firing every 180 seconds.
void TParamtr_Frm::BlockWaitTmrTimer()
{
    try {
        if (cycle)
            cycle->BlockWaitTmrTimer();
        else
            BlockWaitTmr.stop();
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::BlockWaitTmrTimer ") + QString::fromLocal8Bit(e.what()));
    }
}

// ---- rows, pick list and commits ----

void TParamtr_Frm::updateApplyButton()
{
    PrmValue *slot = gridModel.slot(currentGridRow());
    const ParameterPtr p = slot ? slot->param.lock() : nullptr;
    Apply_Btn->setEnabled(p && !(p->editFlags & TYPE_NOEDIT) && !slot->changed && slot->received);
}

// Fills the list only for combo or typed parameters; other edit types return before the list is
// cleared. Each item keeps its index in namedValues, because names not offered are skipped: for
// values A offered, B not, C offered, the rows are A (0) and C (2).
void TParamtr_Frm::fillPickList()
{
    const ParameterPtr p = CurParam;
    if (!p || !(p->editFlags == TYPE_CBEDIT || p->editFlags == TYPE_LNEDIT))
        return;
    EditList->clear();
    if (!p->namedValues)
        return;
    for (int i = 0; i < p->namedValues->size(); ++i) {
        const TParameterValue &v = p->namedValues->at(i);
        if (!v.offered)
            continue;
        auto *item = new QListWidgetItem(v.name, EditList);
        item->setData(Qt::UserRole, i);
    }
}

// CurRow is one-based while the model's rows are zero-based. A row without a parameter keeps the
// previous CurParam, so the pick list and the commits still refer to it.
void TParamtr_Frm::Param_GridSelectCell(int row)
{
    const int old = currentGridRow();
    if (row != old && EditList->isVisible())
        EditList->hide();
    // The row just left shows the value it keeps, not a text that was refused or never committed.
    if (row != old && isEditing() && old >= 0 && old < gridModel.rowCount())
        writeBackRow(old);
    // The current cell is kept in the value column. Setting it fires currentChanged again for the
    // same row, and that second call finds column 1 and goes no further.
    if (Param_Grid->currentIndex().column() != 1)
        Param_Grid->setCurrentIndex(gridModel.index(row, 1));
    CurRow = row + 1;
    if (const ParameterPtr p = gridModel.parameter(row))
        CurParam = p;
    Save_Btn->setEnabled(!IsCommandListEmpty());
    Undo_Btn->setEnabled(!IsCommandListEmpty());
    updateApplyButton();
    fillPickList();
    Param_Grid->viewport()->update();
}

// Places the list under the current row's last cell, in Panel_Client coordinates, and highlights
// the item whose text equals the cell's text. offered stays -1 for a parameter without named
// values; otherwise it counts the list's items.
void TParamtr_Frm::ShowPickList()
{
    const ParameterPtr p = CurParam;
    if (!isEditing() || !p || p->controlId == 0) {
        EditList->hide();
        return;
    }
    const int row = currentGridRow();
    const QModelIndex last = gridModel.index(row, gridModel.columnCount() - 1);
    const QRect cellInGrid = Param_Grid->visualRect(last);
    const QPoint origin = Param_Grid->viewport()->mapTo(Panel_Client, QPoint(0, 0));
    PickListPlace place;
    place.cell = cellInGrid.translated(origin);
    place.grid = Param_Grid->geometry();
    place.areaBottom = Panel_Client->height();
    place.nameColumn = Param_Grid->columnWidth(0);
    place.valueColumns = Param_Grid->columnWidth(1) + Param_Grid->columnWidth(2);
    place.scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    place.gridScrolls = Param_Grid->verticalScrollBar()->maximum() > 0;
    const QFontMetrics fm(EditList->font());
    place.textHeight = fm.height();
    place.offered = -1;
    const QString cellText = gridModel.valueText(row);
    // The silent flag keeps the current-row changes below from committing, and it is restored when
    // the function returns.
    const QScopedValueRollback<bool> silent(m_pickListSilent, true);
    EditList->clearSelection();
    EditList->setCurrentRow(-1);
    if (p->namedValues) {
        place.offered = 0;
        for (int i = 0; i < EditList->count(); ++i) {
            QListWidgetItem *item = EditList->item(i);
            place.widestName = std::max(place.widestName, fm.horizontalAdvance(item->text()));
            ++place.offered;
            if (item->text() == cellText) {
                EditList->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            }
        }
    }
    EditList->setGeometry(pickListGeometry(place));
    EditList->show();
    EditList->raise();
}

// Text for another row, or text equal to the last accepted value, is ignored, so closing the
// editor on an unchanged value makes no new command. Otherwise the cell takes the text and it is
// committed as coming from the grid.
void TParamtr_Frm::commitTyped(int row, const QString &text)
{
    if (row != currentGridRow() || text == NewValueText)
        return;
    gridModel.setValueText(row, text);
    EditListClick(Param_Grid);
}

// The cell shows the slot's edited value while it is changed, else the device's; a slot without a
// value leaves the cell empty.
void TParamtr_Frm::writeBackRow(int row)
{
    PrmValue *slot = gridModel.slot(row);
    const ParameterPtr p = slot ? slot->param.lock() : nullptr;
    if (!slot || !p)
        return;
    const PrmBuffer *v = shownValue(*slot);
    gridModel.setValueText(row, v ? prmValueText(*p, *v, systemDecimalSeparator()) : QString());
}

// For example, with rows 20 high and a viewport 300 wide, the name column may range from 40 to
// 220. A drag to 250 sets it to 220, and the value column gets 80, less the edit column's width in
// edit mode.
void TParamtr_Frm::Param_GridMouseUp()
{
    const int rowHeight = Param_Grid->verticalHeader()->defaultSectionSize();
    const int width = Param_Grid->viewport()->width();
    const int lowest = 2 * rowHeight;
    const int highest = std::max(lowest, width - 4 * rowHeight);
    const int name = std::clamp(Param_Grid->columnWidth(0), lowest, highest);
    Param_Grid->setColumnWidth(0, name);
    int value = width - name;
    if (isEditing())
        value -= Param_Grid->columnWidth(2);
    Param_Grid->setColumnWidth(1, std::max(20, value));
}

void TParamtr_Frm::wheelEvent(QWheelEvent *e)
{
    if (FormMouseWheel(e->globalPosition().toPoint(), e->angleDelta().y()))
        e->accept();
    else
        QWidget::wheelEvent(e);
}

// The wheel reaches the diagram only when the pointer lies outside this window's frame and the
// host gives mimicWheel. An exception counts as not taken.
bool TParamtr_Frm::FormMouseWheel(const QPoint &globalPos, int delta)
{
    try {
        // The wheel over this window itself never scrolls the diagram.
        if (frameGeometry().contains(globalPos) || !host || !host->mimicWheel)
            return false;
        return host->mimicWheel(globalPos, delta);
    } catch (...) {
        return false;
    }
}

// Over the grid the diagram moves by the system's wheel lines, not by the wheel's delta.
bool TParamtr_Frm::Param_GridMouseWheelDown(const QPoint &globalPos)
{
    return FormMouseWheel(globalPos, QApplication::wheelScrollLines());
}

bool TParamtr_Frm::Param_GridMouseWheelUp(const QPoint &globalPos)
{
    return FormMouseWheel(globalPos, -QApplication::wheelScrollLines());
}

// Commits the current row's value. It needs a loaded transport and a cycle. The grid sender
// converts the cell's text, matched against the offered names for a combo; the list sender takes
// the picked name. Whether the conversion is accepted or refused, its result goes to the cycle.
void TParamtr_Frm::EditListClick(QObject *sender)
{
    if (!host || !host->send.transport || !host->send.transport->flLoaded.load() || !cycle)
        return;
    const int row = currentGridRow();
    PrmValue *slot = gridModel.slot(row);
    const ParameterPtr p = slot ? slot->param.lock() : nullptr;
    if (!slot || !p)
        return;
    const TParameterValue *named = nullptr;
    const QString cellText = gridModel.valueText(row);
    // Only the value sent is shown until its answer comes; a second value waits for that answer.
    if (cycle->awaitsAnswer(p->key)) {
        writeBackRow(row);
        QApplication::beep();
        const QString text = QStringLiteral("Значение параметра \"%1\" не изменено: еще не получен ответ на "
                                            "команду управления, выданную для него.")
                                 .arg(cycle->captionOf(*p));
        showStatus(text);
        logLine(LOG_ERROR, text);
        return;
    }
    // Save turns on here, before the value is converted.
    Save_Btn->setEnabled(true);
    if (sender == Param_Grid) {
        if (p->editFlags == TYPE_CBEDIT && p->namedValues) {
            // Only a name the type offers, the first that begins with the text.
            named = findOfferedValue(*p, cellText);
            // A text that matches an offered name opens the list and highlights the matching item
            // by name, through each item's stored index, without committing again.
            if (named) {
                if (!EditList->isVisible())
                    ShowPickList();
                const QScopedValueRollback<bool> silent(m_pickListSilent, true);
                for (int i = 0; i < EditList->count(); ++i)
                    if (p->namedValues->at(EditList->item(i)->data(Qt::UserRole).toInt()).name == named->name)
                        EditList->setCurrentRow(i);
            } else if (!cellText.isEmpty()) {
                if (!EditList->isVisible())
                    ShowPickList();
                const QScopedValueRollback<bool> silent(m_pickListSilent, true);
                EditList->clearSelection();
                return;
            }
        }
    } else if (sender == EditList) {
        QListWidgetItem *item = EditList->currentItem();
        if (item && p->namedValues) {
            const int at = item->data(Qt::UserRole).toInt();
            // An index outside namedValues leaves named null, and the cell's text is converted as
            // it stands.
            if (at >= 0 && at < p->namedValues->size()) {
                named = &p->namedValues->at(at);
                gridModel.setValueText(row, named->name);
            }
        }
    }
    EditContext context;
    context.separator = systemDecimalSeparator();
    context.rowStillCurrent = true;
    const EditResult result = ConvertEditedValue(*slot, gridModel.valueText(row), named, context);
    if (result.accepted) {
        NewValueText = result.newValueText;
        gridModel.setValueText(row, NewValueText);
    } else {
        // Refused input does not stay in the cell: it shows the value that is kept.
        writeBackRow(row);
    }
    cycle->commit(p->key, result);
    Param_Grid->viewport()->update();
}

// gridEvent sees every event first. Presses on the drop-down column and Enter toggle the pick
// list; the list closes on Enter, Escape or loss of focus; a header release resizes the columns.
// An exception lets the event pass on to QWidget.
bool TParamtr_Frm::eventFilter(QObject *watched, QEvent *e)
{
    try {
        if (gridEvent(watched, e))
            return true;
        if (watched == Param_Grid->viewport() && e->type() == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(e);
            const QModelIndex at = Param_Grid->indexAt(m->position().toPoint());
            // In edit mode, a press on the third column moves the current cell to the value column
            // and is always taken. Only a parameter with the TYPE_CBEDIT bit gets the list, with
            // flDropDown set so that the delegate draws the button pressed until the release.
            if (at.isValid() && at.column() == 2 && isEditing()) {
                Param_Grid->setCurrentIndex(gridModel.index(at.row(), 1));
                const ParameterPtr p = gridModel.parameter(at.row());
                if (p && (p->editFlags & TYPE_CBEDIT)) {
                    flDropDown = 1;
                    if (EditList->isVisible()) {
                        EditList->hide();
                    } else {
                        ShowPickList();
                        EditList->setFocus();
                    }
                    Param_Grid->viewport()->update();
                }
                return true;
            }
        } else if (watched == Param_Grid->viewport() && e->type() == QEvent::MouseButtonRelease) {
            if (flDropDown) {
                flDropDown = 0;
                Param_Grid->viewport()->update();
            }
        } else if (watched == Param_Grid && e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            const ParameterPtr p = CurParam;
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            // Enter toggles the list only for a combo parameter in edit mode; other keys reach the
            // grid and its editor.
            if (p && p->editFlags == TYPE_CBEDIT && isEditing() && enter) {
                if (EditList->isVisible()) {
                    EditList->hide();
                } else {
                    ShowPickList();
                    EditList->setFocus();
                }
                return true;
            }
        } else if (watched == EditList && e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
                flDropDown = 0;
                EditList->hide();
                Param_Grid->setFocus();
                return true;
            }
        } else if (watched == EditList && e->type() == QEvent::FocusOut) {
            EditList->hide();
        } else if (watched == EditList->viewport() && e->type() == QEvent::MouseButtonPress) {
            // A press clears the flag. If the press then changes the current row,
            // currentRowChanged commits and sets the flag again, so the itemClicked that follows
            // skips; a press on the current item leaves the flag clear and the click commits.
            m_pickCommitted = false;
        } else if (watched == Param_Grid->horizontalHeader()->viewport() && e->type() == QEvent::MouseButtonRelease) {
            Param_GridMouseUp();
        } else if (watched == Param_Grid->viewport() && e->type() == QEvent::Wheel) {
            const auto *w = static_cast<QWheelEvent *>(e);
            const QPoint at = w->globalPosition().toPoint();
            // A negative delta, the wheel turned toward the user, counts as down. The diagram then
            // gets plus the system's wheel lines, for example 3, rather than steps of 120; up
            // gives -3.
            if (w->angleDelta().y() < 0 ? Param_GridMouseWheelDown(at) : Param_GridMouseWheelUp(at))
                return true;
        }
    } catch (...) {
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace duve
