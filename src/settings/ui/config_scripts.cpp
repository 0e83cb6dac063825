// The scripts page: station choice, script list, description, parameter values and the run.

#include "settings/ui/config_scripts.h"

#include "model/inifile.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "settings/scriptvalues.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace duve {

namespace {

// Turns the two-character escapes "\r" and "\t" stored in a script's note into a real line break
// and a tab, so a note read as one line shows on several lines. For example, the text a\rb becomes
// "a", a newline, then "b". Other backslash sequences are left as they are.
QString scriptsNoteText(QString note)
{
    note.replace(QLatin1String("\\r"), QLatin1String("\n"));
    note.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return note;
}

// The station combo shows the dialog's station entries as they are now: a rename shows at once.
class ScriptsStationModel : public QAbstractListModel
{
public:
    // Keeps a reference to the dialog's StationCombo rather than a copy, so that combo must
    // outlive this model. Each row is read from it on demand.
    ScriptsStationModel(const StationCombo &combo, QObject *parent) : QAbstractListModel(parent), m_combo(combo) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A list model has rows only under the invalid root index. Child indexes report none.
        return parent.isValid() ? 0 : int(m_combo.entries.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows past the end of the entries, and roles other than display and edit, give an empty
        // QVariant.
        if (!index.isValid() || index.row() >= int(m_combo.entries.size()) ||
            (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        return m_combo.entries[std::size_t(index.row())].text;
    }
    // Called after the dialog's entries change. The empty begin/end reset pair makes every
    // attached view drop its cached rows and read the entries again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const StationCombo &m_combo;
};

} // namespace

// build() must run before ClearScriptPage, which uses the widgets it creates. The event filter on
// the dialog lets the page catch the transport's "list updated" and "note updated" messages.
ScriptsPage::ScriptsPage(TConfigFrm &frm, ScriptsHost h) : host(std::move(h)), m_frm(frm)
{
    setObjectName(QStringLiteral("ScriptsPage"));
    build(frm.adminSheet(PAGE_SCRIPTS));
    frm.installEventFilter(this);
    // Starts with an empty script list, one blank parameter row, and both action buttons disabled.
    ClearScriptPage(true);
}

// The admin sheet must already carry a QVBoxLayout, because the cast result is used without a
// check. The page stacks three parts in it: a fixed-height selection bar, the stretching
// description and parameter tabs, and a fixed-height button bar.
void ScriptsPage::build(QWidget *sheet)
{
    auto *l = qobject_cast<QVBoxLayout *>(sheet->layout());
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    auto *top = new QWidget(sheet);
    top->setObjectName(QStringLiteral("Panel8"));
    top->setFixedHeight(73);
    auto *tl = new QGridLayout(top);
    tl->setContentsMargins(6, 4, 6, 4);
    auto *header = new QLabel(QStringLiteral("Список циклограмм управления"), top);
    QFont hf = header->font();
    hf.setBold(true);
    header->setFont(hf);
    QPalette hp = header->palette();
    hp.setColor(QPalette::WindowText, QColor(0, 0, 128));
    header->setPalette(hp);
    tl->addWidget(header, 0, 0, 1, 4);
    tl->addWidget(new QLabel(QStringLiteral("ЗС"), top), 1, 0);
    ScriptsBox = new QComboBox(top);
    ScriptsBox->setObjectName(QStringLiteral("ScriptsBox"));
    // The model is parented to the combo, so it is deleted with it. It reads m_frm.ScriptsBox, so
    // a station renamed in the dialog shows after the next reset.
    ScriptsBox->setModel(new ScriptsStationModel(m_frm.ScriptsBox, ScriptsBox));
    tl->addWidget(ScriptsBox, 1, 1);
    tl->addWidget(new QLabel(QStringLiteral("Циклограмма"), top), 1, 2);
    ScriptsListCBox = new QComboBox(top);
    ScriptsListCBox->setObjectName(QStringLiteral("ScriptsListCBox"));
    tl->addWidget(ScriptsListCBox, 1, 3);
    ScriptsUpdateBtn = new QPushButton(QStringLiteral("Обновить список"), top);
    ScriptsUpdateBtn->setObjectName(QStringLiteral("ScriptsUpdateBtn"));
    ScriptsUpdateBtn->setToolTip(QStringLiteral("Обновить список циклограмм по выбранной ЗС"));
    ScriptsUpdateBtn->setAutoDefault(false);
    tl->addWidget(ScriptsUpdateBtn, 1, 4);
    tl->setColumnStretch(1, 1);
    tl->setColumnStretch(3, 1);
    l->addWidget(top);

    ScriptPages = new QTabWidget(sheet);
    ScriptPages->setObjectName(QStringLiteral("ScriptPages"));
    auto *noteSheet = new QWidget;
    noteSheet->setObjectName(QStringLiteral("ScriptNoteSht"));
    auto *nl = new QVBoxLayout(noteSheet);
    nl->setContentsMargins(2, 2, 2, 2);
    ScriptsMemo = new QPlainTextEdit(noteSheet);
    ScriptsMemo->setObjectName(QStringLiteral("ScriptsMemo"));
    ScriptsMemo->setReadOnly(true);
    ScriptsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    nl->addWidget(ScriptsMemo);
    ScriptPages->addTab(noteSheet, QStringLiteral("Описание"));

    auto *prmSheet = new QWidget;
    prmSheet->setObjectName(QStringLiteral("ScriptPrmSht"));
    auto *pl = new QHBoxLayout(prmSheet);
    pl->setContentsMargins(2, 2, 2, 2);
    auto *split = new QSplitter(Qt::Horizontal, prmSheet);
    // Starts with one row. Column 0 holds the parameter name and column 1 its value. setRows
    // rebuilds the rows later.
    ScriptsGrid = new QTableWidget(1, 2, split);
    ScriptsGrid->setObjectName(QStringLiteral("ScriptsGrid"));
    ScriptsGrid->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    ScriptsGrid->setColumnWidth(0, 150);
    ScriptsGrid->setColumnWidth(1, 100);
    ScriptsGrid->verticalHeader()->hide();
    ScriptsGrid->verticalHeader()->setDefaultSectionSize(20);
    ScriptsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ScriptsGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    ScriptsGrid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                 QAbstractItemView::SelectedClicked);
    // The right side of the splitter lists the values the selected parameter may take. Checking
    // one of them writes it into the grid's value cell.
    auto *listBox = new QWidget(split);
    auto *ll = new QVBoxLayout(listBox);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new QLabel(QStringLiteral("  Варианты значений:"), listBox));
    ScriptPrmValueList = new QListWidget(listBox);
    ScriptPrmValueList->setObjectName(QStringLiteral("ScriptPrmValueList"));
    ll->addWidget(ScriptPrmValueList);
    split->addWidget(ScriptsGrid);
    split->addWidget(listBox);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    pl->addWidget(split);
    ScriptPages->addTab(prmSheet, QStringLiteral("Параметры"));
    l->addWidget(ScriptPages, 1);

    auto *bottom = new QWidget(sheet);
    bottom->setObjectName(QStringLiteral("Panel9"));
    bottom->setFixedHeight(29);
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(6, 2, 6, 2);
    ScriptGetBtn = new QPushButton(QStringLiteral("Обновить описание"), bottom);
    ScriptGetBtn->setObjectName(QStringLiteral("ScriptGetBtn"));
    ScriptsRunBtn = new QPushButton(QStringLiteral("Выполнить"), bottom);
    ScriptsRunBtn->setObjectName(QStringLiteral("ScriptsRunBtn"));
    for (QPushButton *b : {ScriptGetBtn, ScriptsRunBtn}) {
        b->setAutoDefault(false);
        bl->addWidget(b);
    }
    bl->addStretch(1);
    l->addWidget(bottom);

    // activated fires only on a user's choice, not on setCurrentIndex. The index goes into the
    // dialog's StationCombo first, because chosenStation reads the choice from there.
    connect(ScriptsBox, &QComboBox::activated, this, [this](int index) {
        m_frm.ScriptsBox.selected = index;
        ScriptsBoxChange();
    });
    connect(ScriptsListCBox, &QComboBox::activated, this, [this] { ScriptsListCBoxChange(); });
    connect(ScriptsUpdateBtn, &QPushButton::clicked, this, [this] { ScriptsUpdateBtnClick(); });
    connect(ScriptGetBtn, &QPushButton::clicked, this, [this] { ScriptGetBtnClick(); });
    connect(ScriptsRunBtn, &QPushButton::clicked, this, [this] { ScriptsRunBtnClick(); });
    // Qt passes the row first, counting from 0. The page's handlers take the column first and
    // count rows from 1, hence the swap and the +1. Changes made while m_filling is set are the
    // page's own and are ignored.
    connect(ScriptsGrid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (!m_filling)
            ScriptsGridSelectCell(column, row + 1);
    });
    connect(ScriptsGrid, &QTableWidget::cellDoubleClicked, this, [this] { ScriptsGridDblClick(); });
    // itemChanged also fires when the page writes a cell itself. m_filling tells those writes
    // apart from a user's edit.
    connect(ScriptsGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && item)
            ScriptsGridSetEditText(item->column(), item->row() + 1, item->text());
    });
    // A list item's check change arrives as itemChanged. Only user clicks go on to the handler.
    connect(ScriptPrmValueList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_filling)
            ScriptPrmValueListClickCheck(item);
    });
}

// The transport posts WM_UPDATE_SCRPTS and WM_UPDATE_SCR_NOTE to the dialog as custom event types,
// with wParam carrying the station number. Those two events are consumed here. Every other event
// goes on to the dialog unchanged.
bool ScriptsPage::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == &m_frm) {
        const int type = int(e->type());
        if (type == WM_UPDATE_SCRPTS || type == WM_UPDATE_SCR_NOTE) {
            const auto *m = static_cast<WindowMessageEvent *>(e);
            if (type == WM_UPDATE_SCRPTS)
                OnScriptsUpdated(int32_t(m->wParam()));
            else
                OnScriptNoteUpdated(int32_t(m->wParam()));
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

bool ScriptsPage::isAdministrator() const
{
    // Without a transport there is no user role, so the page treats the user as not an
    // administrator.
    return m_frm.host.transport && m_frm.host.transport->UserRole.load() == 1;
}

void ScriptsPage::enter()
{
    syncStationCombo();
}

void ScriptsPage::stationsRenamed()
{
    syncStationCombo();
}

// The combo shows the dialog's station entries; the chosen one stays chosen.
void ScriptsPage::syncStationCombo()
{
    // Blocks the combo's index signals while its rows are rebuilt and the saved choice is set
    // again. A reset alone leaves the combo with no current item.
    const QSignalBlocker block(ScriptsBox);
    static_cast<ScriptsStationModel *>(ScriptsBox->model())->reset();
    ScriptsBox->setCurrentIndex(m_frm.ScriptsBox.selected);
}

// Gives null for an out-of-range choice, for a station object that no longer exists, and for a
// station whose Number is below 1. Each caller therefore treats all three as "no station".
EquipObjectPtr ScriptsPage::chosenStation() const
{
    const StationCombo &c = m_frm.ScriptsBox;
    if (c.selected < 0 || c.selected >= int(c.entries.size()))
        return nullptr;
    EquipObjectPtr s = c.entries[std::size_t(c.selected)].station.lock();
    return s && s->Number >= 1 ? s : nullptr;
}

QString ScriptsPage::chosenStationText() const
{
    const StationCombo &c = m_frm.ScriptsBox;
    return c.selected >= 0 && c.selected < int(c.entries.size()) ? c.entries[std::size_t(c.selected)].text : QString();
}

// The combo item stores the script's station and index in its user roles. A script is matched on
// these and on the item's text, so an item with no match in the current ScriptList gives null. The
// pointer points into that list and stays valid only until the list is replaced.
_SCRIPT *ScriptsPage::chosenScript()
{
    const int i = ScriptsListCBox->currentIndex();
    if (i < 0 || !host.scripts || !*host.scripts)
        return nullptr;
    const int32_t station = ScriptsListCBox->itemData(i, Qt::UserRole).toInt();
    const int32_t index = ScriptsListCBox->itemData(i, Qt::UserRole + 1).toInt();
    const QString name = ScriptsListCBox->itemText(i);
    for (_SCRIPT &s : **host.scripts)
        if (s.station == station && s.index == index && s.name == name)
            return &s;
    return nullptr;
}

// Asks whether to drop the parameter values already entered. No is the default button. The result
// is true only for Yes, which means "discard and go on".
bool ScriptsPage::undoQuestion() const
{
    MsgRequest q;
    q.text = msgText(MsgId::sPrmUndo1) + QLatin1Char('\r') + msgText(MsgId::sPrmUndo2);
    q.caption = msgText(MsgId::sAtten);
    q.buttons = MB_YESNO;
    q.icon = MsgIcon::Question;
    q.topMost = true;
    q.defaultButton = IDNO;
    return MessageBoxSeam::show(q) == IDYES;
}

void ScriptsPage::warn(const QString &text) const
{
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

bool ScriptsPage::send(const Control &request, const QString &waitText, const QString &logText)
{
    // When the dialog offers no awaitLink source, a default AwaitLink is passed instead.
    return sendScriptRequest(*m_frm.host.transport, *m_frm.host.log, request,
                             m_frm.host.awaitLink ? m_frm.host.awaitLink() : AwaitLink{}, waitText, logText);
}

// Brings up the scripts page for the station with the given Number. The dialog is shown and raised
// only when the combo holds an entry for that station. If none matches, the page is switched but
// nothing is selected.
void ScriptsPage::ScriptsMenuClick(int32_t station)
{
    try {
        if (!isAdministrator() || station <= 0)
            return;
        m_frm.PageControl->hide();
        m_frm.AdminPageCntrl->show();
        m_frm.AdminPageCntrl->raise();
        m_frm.selectPage(m_frm.AdminPageCntrl, PAGE_SCRIPTS);
        m_frm.PageControlChange(m_frm.AdminPageCntrl);
        const std::vector<StationComboEntry> &entries = m_frm.ScriptsBox.entries;
        int found = -1;
        // The first entry whose live station has this Number is taken. Entries whose station no
        // longer exists are skipped.
        for (std::size_t i = 0; i < entries.size() && found < 0; ++i)
            if (const EquipObjectPtr s = entries[i].station.lock(); s && s->Number == station)
                found = int(i);
        if (found < 0)
            return;
        m_frm.ScriptsBox.selected = found;
        syncStationCombo();
        ScriptsBoxChange();
        m_frm.show();
        m_frm.raise();
    } catch (...) {
    }
}

// Changing the station drops any entered values, so the user is asked first. ScriptsBoxTag holds
// the Number of the station whose scripts are shown.
void ScriptsPage::ScriptsBoxChange()
{
    try {
        // When the user keeps the values, the combo is set back to the entry of the station still
        // shown (ScriptsBoxTag). If that station is gone, the new choice stays in the dialog, but
        // the page keeps the old script.
        if (ScriptValuesEntered() && !undoQuestion()) {
            const std::vector<StationComboEntry> &entries = m_frm.ScriptsBox.entries;
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (const EquipObjectPtr s = entries[i].station.lock(); s && s->Number == ScriptsBoxTag) {
                    m_frm.ScriptsBox.selected = int(i);
                    syncStationCombo();
                    break;
                }
            return;
        }
        const EquipObjectPtr station = chosenStation();
        ScriptsBoxTag = station ? station->Number : 0;
        ClearScriptPage(true);
        FillScriptList();
        // An empty list means no answer has been stored for this station yet, so the list is
        // requested. The answer arrives later as WM_UPDATE_SCRPTS.
        if (ScriptsListCBox->count() == 0)
            ScriptsUpdateBtnClick();
    } catch (...) {
    }
}

void ScriptsPage::ScriptsUpdateBtnClick()
{
    try {
        const EquipObjectPtr station = chosenStation();
        if (!isAdministrator() || !station)
            return;
        // The same text serves as the wait message and the log line: the message text, the
        // station's combo text, then " #" and its Number, for example "... #5".
        const QString text = msgText(MsgId::sCfgGetScrpts) + chosenStationText() + QStringLiteral(" #") +
                             QString::number(station->Number);
        send(scriptListRequest(*m_frm.host.transport, station->Number), text, text);
    } catch (...) {
    }
}

// An answer for a station other than the one chosen is ignored, since the user may have switched
// stations while waiting. A matching answer replaces the list, and the page shows no script until
// one is chosen again.
void ScriptsPage::OnScriptsUpdated(int32_t station)
{
    try {
        const EquipObjectPtr chosen = chosenStation();
        if (!chosen || chosen->Number != station)
            return;
        ClearScriptPage(true);
        FillScriptList();
    } catch (...) {
    }
}

// With withList false, the script list and ScriptsListTag survive, so only the chosen script's
// view is reset. Either way the description tab comes to the front, both buttons are disabled and
// the grid shrinks to one blank row.
void ScriptsPage::ClearScriptPage(bool withList)
{
    try {
        if (withList) {
            ScriptsListCBox->clear();
            ScriptsListCBox->setCurrentIndex(-1);
            ScriptsListTag = 0;
        }
        ScriptPages->setCurrentIndex(0);
        ScriptGetBtn->setEnabled(false);
        ScriptsRunBtn->setEnabled(false);
        ScriptsMemo->clear();
        setRows(1);
        ScriptsGrid->setCurrentCell(0, 1);
        ScriptPrmValueList->clear();
    } catch (...) {
    }
}

// Only scripts whose station matches the chosen station's Number are listed. Nothing is added when
// there is no stored list or no valid station.
void ScriptsPage::FillScriptList()
{
    const EquipObjectPtr station = chosenStation();
    if (!host.scripts || !*host.scripts || !station)
        return;
    std::vector<const _SCRIPT *> list;
    for (const _SCRIPT &s : **host.scripts)
        if (s.station == station->Number)
            list.push_back(&s);
    // The combo lists its scripts sorted by name.
    std::stable_sort(list.begin(), list.end(), [](const _SCRIPT *a, const _SCRIPT *b) { return a->name < b->name; });
    // Signals are blocked while the items are added and the selection cleared. With no current
    // item, the user has to pick a script, and that pick fires activated.
    const QSignalBlocker block(ScriptsListCBox);
    for (const _SCRIPT *s : list) {
        ScriptsListCBox->addItem(s->name);
        // The station and index ride along as item data so chosenScript can find the script again,
        // even when two stations list the same name.
        ScriptsListCBox->setItemData(ScriptsListCBox->count() - 1, s->station, Qt::UserRole);
        ScriptsListCBox->setItemData(ScriptsListCBox->count() - 1, s->index, Qt::UserRole + 1);
    }
    ScriptsListCBox->setCurrentIndex(-1);
}

// True when any parameter row holds a value the checks accepted. An empty grid gives false.
bool ScriptsPage::ScriptValuesEntered() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row &r) { return r.entered; });
}

bool ScriptsPage::rowEntered(int row) const
{
    // Rows count from 1. Row 0 and rows past the last parameter are never entered.
    return row >= 1 && row <= int(m_rows.size()) && m_rows[std::size_t(row - 1)].entered;
}

QString ScriptsPage::cellText(int column, int row) const
{
    const QTableWidgetItem *item = ScriptsGrid->item(row - 1, column);
    return item ? item->text() : QString();
}

void ScriptsPage::setCell(int column, int row, const QString &text)
{
    // The previous m_filling value is restored rather than cleared. A write made during a larger
    // fill then leaves the fill's guard up until that fill ends.
    const bool was = m_filling;
    m_filling = true;
    QTableWidgetItem *item = ScriptsGrid->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        ScriptsGrid->setItem(row - 1, column, item);
    }
    item->setText(text);
    m_filling = was;
}

// count parameter rows, all empty and unmarked; the name column is never edited or selected.
void ScriptsPage::setRows(int count)
{
    const bool was = m_filling;
    m_filling = true;
    // Setting the count to 0 first drops every old item, so no earlier name or value survives into
    // the new rows.
    ScriptsGrid->setRowCount(0);
    ScriptsGrid->setRowCount(count);
    m_rows.assign(std::size_t(count), Row{});
    for (int r = 0; r < count; ++r) {
        auto *name = new QTableWidgetItem;
        name->setFlags(Qt::ItemIsEnabled);
        ScriptsGrid->setItem(r, 0, name);
        // Only a parameter's value is edited; FillScriptsGrid opens those cells.
        auto *value = new QTableWidgetItem;
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ScriptsGrid->setItem(r, 1, value);
    }
    m_filling = was;
}

// The script shown is kept in ScriptsListTag as its index. Choosing another script drops entered
// values, so the same undo question is asked.
void ScriptsPage::ScriptsListCBoxChange()
{
    try {
        if (ScriptValuesEntered() && !undoQuestion()) {
            const QSignalBlocker block(ScriptsListCBox);
            // When the user keeps the values, the item whose stored index equals ScriptsListTag is
            // made current again. Only the index is compared.
            for (int i = 0; i < ScriptsListCBox->count(); ++i)
                if (ScriptsListCBox->itemData(i, Qt::UserRole + 1).toInt() == ScriptsListTag) {
                    ScriptsListCBox->setCurrentIndex(i);
                    break;
                }
            return;
        }
        _SCRIPT *script = chosenScript();
        // No request is made while the transport is closing. A cleared tag means no script is
        // shown.
        if (!script || (m_frm.host.transport && m_frm.host.transport->flClosing)) {
            ScriptsListTag = 0;
            return;
        }
        ClearScriptPage(false);
        ScriptGetBtn->setEnabled(true);
        ScriptsListTag = script->index;
        // A script with no description yet gets one requested without a confirmation box.
        // OnScriptNoteUpdated fills the page when the answer arrives.
        if (script->note.isEmpty()) {
            RequestScriptNote(ScriptsListCBox->currentIndex(), false);
            return;
        }
        // A script that has parameters gets its grid filled. One with a note but no parameters can
        // run straight away, and the grid keeps its single blank row.
        if (script->params) {
            FillScriptsGrid();
            return;
        }
        ScriptsRunBtn->setEnabled(true);
    } catch (...) {
    }
}

void ScriptsPage::ScriptGetBtnClick()
{
    try {
        if (ScriptsListCBox->currentIndex() >= 0)
            RequestScriptNote(ScriptsListCBox->currentIndex(), true);
    } catch (...) {
    }
}

// Requests the description for the combo item at item. Nothing is sent unless that item is still
// the current one and the user is an administrator. Scripts whose names isPlainScriptName refuses
// are never requested. With ask true, from the button, the user confirms first.
void ScriptsPage::RequestScriptNote(int item, bool ask)
{
    try {
        if (!isAdministrator() || item < 0 || item >= ScriptsListCBox->count() ||
            item != ScriptsListCBox->currentIndex())
            return;
        const _SCRIPT *script = chosenScript();
        if (!script || !isPlainScriptName(script->name))
            return;
        const QString stationText = chosenStationText();
        if (ask) {
            MsgRequest q;
            q.text = msgText(MsgId::sCfgScriptNote) + QStringLiteral("\r'") + script->name + QStringLiteral("' ") +
                     msgText(MsgId::sCfgScriptFor) + stationText + QLatin1Char('?');
            q.caption = msgText(MsgId::sAtten);
            q.buttons = MB_YESNO;
            q.icon = MsgIcon::Question;
            q.topMost = true;
            if (MessageBoxSeam::show(q) != IDYES)
                return;
        }
        const QString number = QString::number(script->station);
        const QString waitText = msgText(MsgId::sCfgNoteScript) + QLatin1Char('\r') + stationText +
                                 QStringLiteral(" #") + number + QStringLiteral("\r: ") + script->name;
        const QString logText = msgText(MsgId::sCfgNoteScript) + QStringLiteral(" '") + script->name +
                                QStringLiteral("' Sttn: ") + stationText + QStringLiteral(" #") + number +
                                QLatin1Char('.');
        send(scriptNoteRequest(*m_frm.host.transport, script->name, script->station), waitText, logText);
    } catch (...) {
    }
}

// Called when the station reports that a description file was written. The memo is emptied first,
// so a stale description never stays beside a failed load.
void ScriptsPage::OnScriptNoteUpdated(int32_t station)
{
    try {
        ScriptsMemo->clear();
        const EquipObjectPtr chosen = chosenStation();
        _SCRIPT *script = chosenScript();
        if (!chosen || chosen->Number != station || !script || !host.equipmentFolder)
            return;
        // The file the list's plain name gives, in the "Equipment" folder and nowhere else.
        if (!isPlainScriptName(script->name))
            return;
        // The file path is the "Equipment" folder joined with the script's name, for example
        // Equipment/name. Both a missing file and an unreadable file leave the page empty.
        const QString path = QDir(host.equipmentFolder()).filePath(script->name);
        if (!QFileInfo(path).isFile())
            return;
        IniFile ini;
        if (!ini.load(path))
            return;
        const QString structText = ini.readString(QStringLiteral("BASE"), QStringLiteral("Struct"));
        StructCounts counts;
        // Without a readable [BASE] Struct entry there is no parameter table. The memo shows a
        // message with the file's path instead. The run is allowed only when the file has both a
        // [program] and a [code] section.
        if (structText.isEmpty() || !ParseDottedNumbers(structText, counts)) {
            ScriptsMemo->setPlainText(msgText(MsgId::sScriptNoBase) + QLatin1Char('\n') +
                                      QDir::toNativeSeparators(path));
            ScriptsRunBtn->setEnabled(ini.sectionExists(QStringLiteral("program")) &&
                                      ini.sectionExists(QStringLiteral("code")));
            return;
        }
        // The existing parameter list is reused and emptied, so code holding the shared pointer
        // sees the new table.
        if (!script->params)
            script->params = std::make_shared<ParameterList>();
        else
            script->params->clear();
        // Both a missing Name and an empty Name become "Note undefined". The note is then never
        // empty, so choosing this script again does not ask the station for it.
        script->note = ini.readString(QStringLiteral("BASE"), QStringLiteral("Name"), QStringLiteral("Note undefined"));
        if (script->note.isEmpty())
            script->note = QStringLiteral("Note undefined");
        ReadParameterTable(*script->params, ini, nullptr);
        FillScriptsGrid();
    } catch (...) {
    }
}

void ScriptsPage::FillScriptsGrid()
{
    // Shows the chosen script's note and one grid row per parameter, at least one row. Only the
    // value cells of real parameters become editable.
    _SCRIPT *script = chosenScript();
    if (!script)
        return;
    ScriptsMemo->setPlainText(scriptsNoteText(script->note));
    // The flag stays up across the whole fill. The current-cell and item-changed signals raised
    // while rows are rebuilt are then not taken for user actions.
    m_filling = true;
    ScriptPrmValueList->clear();
    const ParameterList *params = script->params.get();
    const int count = params && !params->empty() ? int(params->size()) : 1;
    setRows(count);
    if (params)
        for (std::size_t k = 0; k < params->size(); ++k) {
            m_rows[k].param = (*params)[k];
            setCell(0, int(k) + 1, (*params)[k]->displayName);
            ScriptsGrid->item(int(k), 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        }
    ScriptsGrid->setCurrentCell(0, 1);
    m_filling = false;
    // A script without parameters runs as its bare name.
    if (!params || params->empty()) {
        ScriptsRunBtn->setEnabled(true);
        return;
    }
    // Selects the first value cell on purpose, so the value list shows the first parameter's
    // choices.
    ScriptsGridSelectCell(1, 1);
}

// Fills the value list for the parameter in this row, with the cell's current text marking which
// entry is checked. The name column (0) is refused with false. A row without a parameter just
// empties the list.
bool ScriptsPage::ScriptsGridSelectCell(int column, int row)
{
    if (column < 1 || row < 1)
        return false;
    try {
        m_filling = true;
        ScriptPrmValueList->clear();
        const ParameterPtr p = row <= int(m_rows.size()) ? m_rows[std::size_t(row - 1)].param : nullptr;
        if (p) {
            for (const ScriptListItem &i : scriptValueList(*p, cellText(1, row))) {
                auto *item = new QListWidgetItem(i.text, ScriptPrmValueList);
                item->setData(Qt::UserRole, i.namedValue);
                // Entries with a negative named-value index are shown greyed out and cannot be
                // checked. The others carry their index so a check can find the value again.
                if (i.namedValue < 0) {
                    item->setFlags(Qt::NoItemFlags);
                } else {
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                    item->setCheckState(i.checked ? Qt::Checked : Qt::Unchecked);
                    if (i.checked)
                        ScriptPrmValueList->scrollToItem(item);
                }
            }
        }
        m_filling = false;
    } catch (...) {
        m_filling = false;
    }
    return true;
}

// Counts entered rows from the top, stopping at the first unentered one. The button is enabled
// only when every parameter row is entered. For example, with three parameters marked entered,
// entered and not entered, marked is 2 and rowCount() is 4, so the button stays disabled.
void ScriptsPage::runButtonRule()
{
    int marked = 0;
    while (marked < int(m_rows.size()) && m_rows[std::size_t(marked)].entered)
        ++marked;
    ScriptsRunBtn->setEnabled(marked + 1 == rowCount());
}

// Writes the accepted text into the value cell of the 1-based row and marks the row. setCell
// raises m_filling, so the write does not come back as a user edit.
void ScriptsPage::accepted(int row, const QString &text)
{
    setCell(1, row, text);
    m_rows[std::size_t(row - 1)].entered = true;
    runButtonRule();
}

// Opens the input box for the current row's parameter, with the cell's text as the default. A row
// with no parameter, or no current row (currentRow -1 gives 0), does nothing.
void ScriptsPage::ScriptsGridDblClick()
{
    try {
        const int row = ScriptsGrid->currentRow() + 1;
        if (row < 1 || row > int(m_rows.size()) || !m_rows[std::size_t(row - 1)].param)
            return;
        const ParameterPtr p = m_rows[std::size_t(row - 1)].param;
        const QString current = cellText(1, row);
        std::optional<QString> typed;
        // Without an input box, typed stays empty and the current text is checked as if the dialog
        // had been cancelled.
        if (host.inputQuery)
            typed = host.inputQuery(QStringLiteral("Введите значение параметра"), scriptValuePrompt(*p), current);
        // Cancel gives back the default, checked like typed text.
        const ScriptValueCheck check = checkScriptValue(*p, ScriptEntry::Dialog, typed.value_or(current));
        // A refusal with no message changes nothing silently. Any outcome other than Accepted
        // leaves the cell and its mark as they were.
        if (check.outcome == ScriptValueCheck::Refused && !check.message.isEmpty())
            warn(check.message);
        if (check.outcome == ScriptValueCheck::Accepted)
            accepted(row, check.text);
    } catch (...) {
    }
}

// Checks text the user typed into a value cell in place. An accepted value may come back altered
// in check.text, and that form is what is stored.
void ScriptsPage::ScriptsGridSetEditText(int column, int row, const QString &text)
{
    try {
        if (column < 1 || row < 1 || row > int(m_rows.size()) || !m_rows[std::size_t(row - 1)].param)
            return;
        const ScriptValueCheck check =
            checkScriptValue(*m_rows[std::size_t(row - 1)].param, ScriptEntry::InPlace, text);
        if (check.outcome == ScriptValueCheck::Accepted) {
            accepted(row, check.text);
            return;
        }
        // A refused or emptied cell holds no value: what is shown is what would be sent.
        if (check.outcome == ScriptValueCheck::Refused)
            warn(check.message);
        // Any outcome other than Accepted clears the cell and its mark. One unentered row is
        // enough to disable the run button.
        setCell(1, row, QString());
        m_rows[std::size_t(row - 1)].entered = false;
        ScriptsRunBtn->setEnabled(false);
    } catch (...) {
    }
}

// Reacts to a check-state change in the value list. The row is the grid's current row, the one the
// list was filled for.
void ScriptsPage::ScriptPrmValueListClickCheck(QListWidgetItem *item)
{
    try {
        if (!item)
            return;
        const int row = ScriptsGrid->currentRow() + 1;
        if (row < 1 || row > int(m_rows.size()) || !m_rows[std::size_t(row - 1)].param)
            return;
        const ParameterPtr p = m_rows[std::size_t(row - 1)].param;
        ScriptPrmValueList->setCurrentItem(item);
        if (item->checkState() == Qt::Checked) {
            const int named = item->data(Qt::UserRole).toInt();
            // The named-value index must lie within the parameter's namedValues. The stored text
            // is the value's number, not its display name.
            if (named >= 0 && p->namedValues && named < p->namedValues->size())
                accepted(row, QString::number(p->namedValues->at(named).value));
            // Only one value may be checked. Unchecking the others under m_filling keeps their
            // itemChanged signals from clearing the cell that was just set.
            m_filling = true;
            for (int i = 0; i < ScriptPrmValueList->count(); ++i)
                if (ScriptPrmValueList->item(i) != item && ScriptPrmValueList->item(i)->checkState() != Qt::Unchecked)
                    ScriptPrmValueList->item(i)->setCheckState(Qt::Unchecked);
            m_filling = false;
            return;
        }
        // Unchecking the checked value leaves the parameter without a value.
        setCell(1, row, QString());
        m_rows[std::size_t(row - 1)].entered = false;
        ScriptsRunBtn->setEnabled(false);
    } catch (...) {
        m_filling = false;
    }
}

// Builds the command as the script's name followed by each row's value, separated by single
// spaces. For example, a script with two values 5 and 10 gives "name 5 10". The command is then
// confirmed and sent to the script's station.
void ScriptsPage::ScriptsRunBtnClick()
{
    try {
        if (!isAdministrator())
            return;
        const _SCRIPT *script = chosenScript();
        if (!script)
            return;
        QString command = script->name;
        if (script->params && !script->params->empty()) {
            // Rows run from 1 to rowCount()-1, which covers each parameter row once.
            for (int r = 1; r < rowCount(); ++r) {
                const Row &row = m_rows[std::size_t(r - 1)];
                // The value sent is the one checked: the cell's text is checked again as it stands.
                const QString text = cellText(1, r);
                const ScriptValueCheck check =
                    row.param ? checkScriptValue(*row.param, ScriptEntry::List, text) : ScriptValueCheck{};
                // The cell's text must still pass the List check unchanged. A row that is
                // unmarked, refused, or whose text the check would alter stops the run with a
                // warning naming that parameter.
                if (!row.entered || check.outcome != ScriptValueCheck::Accepted || check.text != text) {
                    warn(QStringLiteral("Некорректное значение параметра: ") + cellText(0, r));
                    return;
                }
                command += QLatin1Char(' ') + text;
            }
        }
        // kScriptCommandMax is compared with the command's length in characters, before the user
        // is asked.
        if (command.size() > kScriptCommandMax) {
            warn(scriptCommandTooLong(int(command.size())));
            return;
        }
        const QString stationText = chosenStationText();
        MsgRequest q;
        q.text = msgText(MsgId::sCfgRunScript) + QLatin1Char('\r') + command + QLatin1Char('\r') +
                 msgText(MsgId::sCfgScriptFor) + stationText + QLatin1Char('?');
        q.caption = msgText(MsgId::sAtten);
        q.buttons = MB_YESNO;
        q.icon = MsgIcon::Question;
        q.topMost = true;
        if (MessageBoxSeam::show(q) != IDYES)
            return;
        // scriptRunRequest gives nothing when the command does not fit the request. The warning
        // then reports the length of its CP1251 encoding.
        const std::optional<Control> request = scriptRunRequest(*m_frm.host.transport, script->station, command);
        if (!request) {
            warn(scriptCommandTooLong(int(toCp1251(command).size())));
            return;
        }
        const QString text = msgText(MsgId::sCfgScriptRun) + QLatin1Char('\r') + stationText + QStringLiteral(" #") +
                             QString::number(script->station) + QLatin1Char('\r') + command;
        send(*request, text, text);
    } catch (...) {
    }
}

// The dialog takes ownership of the page. The returned pointer stays valid only while the dialog
// keeps it.
ScriptsPage *addScriptsPage(TConfigFrm &frm, ScriptsHost host)
{
    auto page = std::make_unique<ScriptsPage>(frm, std::move(host));
    ScriptsPage *p = page.get();
    frm.setAdminPage(PAGE_SCRIPTS, std::move(page));
    return p;
}

} // namespace duve
