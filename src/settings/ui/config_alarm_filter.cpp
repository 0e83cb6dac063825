// The current-alarm filter page: stations, types and equipment marked in a tree, applied as the
// alarm window's filter.

#include "settings/ui/config_alarm.h"

#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

namespace duve {

namespace {

// Turns a caught exception into log text: the `what()` of a `std::exception`, or a fixed text for
// anything else, so that every `catch (...)` below can log what it caught.
QString filterPageErrorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// A page's title: navy bold on the hint colour.
QLabel *alarmPageTitle(QWidget *sheet, const QString &name, const QString &text)
{
    auto *title = new QLabel(text, sheet);
    title->setObjectName(name);
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(25);
    // The label paints its own background only with auto-fill on; the Window colour is taken from
    // the palette's tooltip base and the text is set to navy.
    title->setAutoFillBackground(true);
    QPalette p = title->palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    title->setPalette(p);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    return title;
}

QToolButton *alarmPageButton(QWidget *sheet, const QString &name, const QString &hint, const QVariant &icon)
{
    auto *b = new QToolButton(sheet);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setFixedSize(25, 25);
    // An empty `QVariant`, or one that does not convert to `QIcon`, leaves the button without a
    // picture.
    if (icon.canConvert<QIcon>())
        b->setIcon(icon.value<QIcon>());
    return b;
}

FiltrSheetPage::FiltrSheetPage(TConfigFrm &frm) : m_frm(frm)
{
    QWidget *sheet = frm.operatorSheet(PAGE_FILTR);
    // The sheet's layout is taken to be the vertical layout the frame gave the sheet; the cast
    // does not check it.
    auto *l = static_cast<QVBoxLayout *>(sheet->layout());
    l->addWidget(alarmPageTitle(sheet, QStringLiteral("FiltrTitleLbl"),
                                QStringLiteral("Настройка фильтра текущих аварийных сообщений")));
    auto *row = new QHBoxLayout;
    auto *strip = new QVBoxLayout;
    // Without a `treeImage` callback the buttons get an empty `QVariant` and so no picture.
    const auto image = [&frm](int i) { return frm.host.treeImage ? frm.host.treeImage(i) : QVariant(); };
    FiltrCheckBtn = alarmPageButton(sheet, QStringLiteral("FiltrCheckBtn"), QStringLiteral("Отметить / снять отметку"),
                                    image(IMG_MARKED));
    FiltrUncheckBtn = alarmPageButton(sheet, QStringLiteral("FiltrUncheckBtn"), QStringLiteral("Снять все отметки"),
                                      image(IMG_UNMARKED));
    strip->addWidget(FiltrCheckBtn);
    strip->addWidget(FiltrUncheckBtn);
    strip->addStretch(1);
    row->addLayout(strip);
    FiltrCheckTreeView = new QTreeView(sheet);
    FiltrCheckTreeView->setObjectName(QStringLiteral("FiltrCheckTree"));
    FiltrCheckTreeView->setHeaderHidden(true);
    FiltrCheckTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FiltrCheckTreeView->setModel(&frm.FiltrCheckTree);
    row->addWidget(FiltrCheckTreeView, 1);
    // Stretch 1 gives the button strip and the tree the sheet's spare height below the
    // fixed-height title.
    l->addLayout(row, 1);

    connect(FiltrCheckBtn, &QToolButton::clicked, this, [this] { FiltrCheckBtnClick(); });
    connect(FiltrUncheckBtn, &QToolButton::clicked, this, [this] { FiltrUncheckBtnClick(); });
    connect(FiltrCheckTreeView, &QTreeView::doubleClicked, this, [this] { FiltrCheckTreeDblClick(); });
    // The selection model exists only once the model is set, so this connection has to follow
    // `setModel`.
    connect(FiltrCheckTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { FiltrCheckTreeChange(); });
    // A refill takes the root open again.
    connect(&frm.FiltrCheckTree, &QAbstractItemModel::modelReset, this,
            [this] { FiltrCheckTreeView->expandToDepth(0); });
}

void FiltrSheetPage::enter()
{
    m_frm.ApplyBtn->setEnabled(false);
    FiltrCheckTreeView->expandToDepth(0);
}

void FiltrSheetPage::cancel()
{
    // Two separate tries: a failure while unmarking still lets the stored filter be marked again.
    // Without a stored filter list the tree stays all unmarked.
    try {
        filterUncheckAll(m_frm.FiltrCheckTree);
    } catch (...) {
        logError(QStringLiteral("Error TConfigFrm::CancelBtnClick[AlarmFiltrUncheck] ") +
                 filterPageErrorText(std::current_exception()));
    }
    try {
        if (m_frm.host.alarmPages.AlarmFiltrList)
            m_frm.MarkFilterTree(*m_frm.host.alarmPages.AlarmFiltrList);
    } catch (...) {
        logError(QStringLiteral("Error TConfigFrm::CancelBtnClick[CurntFiltrCheck] ") +
                 filterPageErrorText(std::current_exception()));
    }
}

void FiltrSheetPage::apply(RegistryIniFile *)
{
    ApplyFiltrPage();
}

int FiltrSheetPage::selectedNode() const
{
    // -1 or another negative id when nothing is selected, which the check button's refusal relies
    // on.
    return m_frm.FiltrCheckTree.idOf(FiltrCheckTreeView->currentIndex());
}

void FiltrSheetPage::changed()
{
    m_frm.ChangeFlags = 1;
    m_frm.CancelBtn->setEnabled(true);
    m_frm.ApplyBtn->setEnabled(true);
}

void FiltrSheetPage::FiltrCheckBtnClick()
{
    // The change is recorded before the selection is checked, so a click with nothing selected
    // still enables "Применить" and "Отменить".
    changed();
    const int id = selectedNode();
    if (id < 0) {
        MsgRequest box;
        box.text = msgText(MsgId::sCfgFltrSelct);
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Information;
        box.topMost = true;
        MessageBoxSeam::show(box);
        return;
    }
    filterCheckNode(m_frm.FiltrCheckTree, id);
}

void FiltrSheetPage::FiltrUncheckBtnClick()
{
    changed();
    filterUncheckAll(m_frm.FiltrCheckTree);
}

void FiltrSheetPage::FiltrCheckTreeDblClick()
{
    changed();
    const int id = selectedNode();
    // The button's raised look follows the node's mark only when the double click changed
    // something.
    if (filterDblClickNode(m_frm.FiltrCheckTree, id))
        FiltrCheckBtn->setAutoRaise(m_frm.FiltrCheckTree.marked(id));
}

void FiltrSheetPage::FiltrCheckTreeChange()
{
    const int id = selectedNode();
    // Only ids above the root's change the button's look. The root itself and -1 (no selection)
    // leave the button as it was.
    if (id > m_frm.FiltrCheckTree.root())
        FiltrCheckBtn->setAutoRaise(m_frm.FiltrCheckTree.marked(id));
}

void FiltrSheetPage::ApplyFiltrPage()
{
    // Without a recorded change, Apply leaves the filter and the alarm window untouched.
    if (m_frm.ChangeFlags == 0)
        return;
    const AlarmPagesHost &h = m_frm.host.alarmPages;
    FilterPageResult built;
    try {
        // The selection is cleared first, so after a failed build it stays empty while the stored
        // list keeps the old filter.
        m_frm.state.FilterSelection.clear();
        built = buildFilterSelection(m_frm.FiltrCheckTree);
        m_frm.state.FilterSelection = built.selection;
    } catch (...) {
        // The filter and the alarm window stay as they were.
        logError(QStringLiteral("Error TConfigFrm::ApplyBtnClick[create new AlarmFiltr] ") +
                 filterPageErrorText(std::current_exception()));
        return;
    }
    try {
        if (h.AlarmFiltrList)
            *h.AlarmFiltrList = m_frm.state.FilterSelection;
        // An empty selection switches the filter indicator off and shows the generic filter text.
        // Otherwise the hint from the build is shown.
        const bool on = !m_frm.state.FilterSelection.empty();
        if (h.showFilterState)
            h.showFilterState(on, on ? built.hint : msgText(MsgId::sFltr));
        // The alarm list is filtered only after the stored list has been replaced, so the new
        // filter is the one used.
        if (h.FilterAlarmList)
            h.FilterAlarmList();
    } catch (...) {
        logError(QStringLiteral("Error TConfigFrm::ApplyBtnClick[new AlarmFiltr] ") +
                 filterPageErrorText(std::current_exception()));
    }
}

void FiltrSheetPage::logError(const QString &text)
{
    // While the transport is closing, errors go unlogged. `transport` and `log` must both be set
    // in the host.
    if (!m_frm.host.transport->flClosing)
        m_frm.host.log->line(LOG_ERROR, text);
}

} // namespace duve
