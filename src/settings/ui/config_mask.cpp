// The alarm mask page: the events of a station or a piece of equipment, each masked or not; the
// masks are kept in the profile.

#include "settings/ui/config_alarm.h"

#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace duve {

namespace {

constexpr int kMaskEventRole = Qt::UserRole;
constexpr int kMaskImageRole = Qt::UserRole + 1;

} // namespace

MaskSheetPage::MaskSheetPage(TConfigFrm &frm) : m_frm(frm)
{
    QWidget *sheet = frm.operatorSheet(PAGE_MASK);
    auto *l = static_cast<QVBoxLayout *>(sheet->layout());
    l->addWidget(alarmPageTitle(sheet, QStringLiteral("MaskTitleLbl"),
                                QStringLiteral("Настройка маскирования текущих тревожных событий")));
    auto *row = new QHBoxLayout;
    AlarmMaskTreeView = new QTreeView(sheet);
    AlarmMaskTreeView->setObjectName(QStringLiteral("AlarmMaskTree"));
    AlarmMaskTreeView->setHeaderHidden(true);
    AlarmMaskTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AlarmMaskTreeView->setMinimumWidth(100);
    AlarmMaskTreeView->resize(233, AlarmMaskTreeView->height());
    AlarmMaskTreeView->setModel(&frm.AlarmMaskTree);
    row->addWidget(AlarmMaskTreeView, 233);
    MaskList = new QTreeWidget(sheet);
    MaskList->setObjectName(QStringLiteral("MaskList"));
    MaskList->setColumnCount(1);
    MaskList->setHeaderLabels({QStringLiteral("Наименование событий")});
    MaskList->setRootIsDecorated(false);
    MaskList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MaskList->setSelectionBehavior(QAbstractItemView::SelectRows);
    MaskList->setSelectionMode(QAbstractItemView::SingleSelection);
    MaskList->setMinimumWidth(100);
    MaskList->header()->resizeSection(0, 250);
    QPalette p = MaskList->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    MaskList->setPalette(p);
    row->addWidget(MaskList, 250);
    l->addLayout(row, 1);
    MaskStatusLbl = new QLabel(sheet);
    MaskStatusLbl->setObjectName(QStringLiteral("MaskStatusLbl"));
    l->addWidget(MaskStatusLbl);

    MaskPopupMenu = new QMenu(sheet);
    MaskPopupMenu->setObjectName(QStringLiteral("MaskPopupMenu"));
    MaskUpdateMenu = MaskPopupMenu->addAction(QStringLiteral("Обновить"));
    MaskUpdateMenu->setObjectName(QStringLiteral("MaskUpdateMenu"));
    connect(MaskUpdateMenu, &QAction::triggered, this, [this] { MaskUpdateMenuClick(); });

    AlarmMaskTreeView->viewport()->installEventFilter(this);
    // The chosen node is the selected one. A click makes its node current before it selects it,
    // the keys select as they move, and the focus only makes a first node current: a selection is
    // the operator's choice, a current node alone is none.
    connect(AlarmMaskTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { treeSelectionChanged(); });
    // A tree built (at the first entry, when the start-up's end found no station yet) shows the
    // masks in force at once.
    connect(&frm.AlarmMaskTree, &QAbstractItemModel::modelReset, this, [this] {
        m_current = QModelIndex();
        MaskList->clear();
        markMaskTree(m_frm.AlarmMaskTree, m_frm.host.settings->AlarmMaskList);
        AlarmMaskTreeView->expandToDepth(0);
    });
    connect(MaskList, &QTreeWidget::itemDoubleClicked, this, [this] { MaskListDblClick(); });
}

void MaskSheetPage::enter()
{
    m_frm.ApplyBtn->setEnabled(false);
    AlarmMaskTreeView->expandToDepth(0);
}

void MaskSheetPage::cancel()
{
    // The rows show the stored masks again, not the discarded marks.
    m_frm.ChangeFlags = 0;
    FillMaskPage(true);
}

void MaskSheetPage::apply(RegistryIniFile *)
{
    ApplyMaskPage();
}

int MaskSheetPage::selectedNode() const
{
    return m_frm.AlarmMaskTree.idOf(m_current);
}

void MaskSheetPage::treeSelectionChanged()
{
    if (m_reverting)
        return;
    QItemSelectionModel *sel = AlarmMaskTreeView->selectionModel();
    const QModelIndexList selected = sel->selectedIndexes();
    const QModelIndex chosen = selected.isEmpty() ? QModelIndex() : selected.constFirst();
    if (m_current == chosen)
        return;
    m_reverting = true;
    if (!chosen.isValid()) {
        // Ctrl+click or Ctrl+Space on the chosen node, or a click below the nodes, takes its
        // selection away: no other node was chosen, so it is selected again and nothing is asked.
        sel->setCurrentIndex(m_current, QItemSelectionModel::ClearAndSelect);
        m_reverting = false;
        return;
    }
    if (AlarmMaskTreeChanging()) {
        m_current = chosen;
        // A selection set without moving the current node takes it along, so that the keys go
        // on from the chosen node.
        if (chosen.isValid() && sel->currentIndex() != chosen)
            sel->setCurrentIndex(chosen, QItemSelectionModel::NoUpdate);
        m_reverting = false;
        AlarmMaskTreeChange();
        return;
    }
    // The node stays: the question's No keeps the pending marks.
    sel->setCurrentIndex(m_current, QItemSelectionModel::ClearAndSelect);
    m_reverting = false;
}

std::vector<MaskRow> MaskSheetPage::rows() const
{
    std::vector<MaskRow> out;
    for (int i = 0; i < MaskList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = MaskList->topLevelItem(i);
        out.push_back(
            MaskRow{item->data(0, kMaskEventRole).toInt(), item->text(0), item->data(0, kMaskImageRole).toInt()});
    }
    return out;
}

void MaskSheetPage::setRowImage(QTreeWidgetItem *item, int image)
{
    item->setData(0, kMaskImageRole, image);
    const QVariant icon = m_frm.host.treeImage ? m_frm.host.treeImage(image) : QVariant();
    item->setIcon(0, icon.canConvert<QIcon>() ? icon.value<QIcon>() : QIcon());
}

void MaskSheetPage::showRows(const std::vector<MaskRow> &list)
{
    MaskList->setUpdatesEnabled(false);
    MaskList->clear();
    QTreeWidgetItem *first = nullptr;
    for (const MaskRow &r : list) {
        auto *item = new QTreeWidgetItem(MaskList, QStringList{r.text});
        item->setData(0, kMaskEventRole, r.event);
        setRowImage(item, r.image);
        if (!first && r.image == IMG_SUPPRESSED)
            first = item;
    }
    MaskList->setUpdatesEnabled(true);
    if (first) {
        MaskList->setCurrentItem(first);
        MaskList->scrollToItem(first, QAbstractItemView::PositionAtTop);
    }
}

bool MaskSheetPage::AlarmMaskTreeChanging()
{
    if (m_frm.ChangeFlags == 0)
        return true;
    MsgRequest q;
    q.text = msgText(MsgId::sPrmUndo1) + QLatin1Char('\r') + msgText(MsgId::sPrmUndo2);
    q.caption = msgText(MsgId::sAtten);
    q.buttons = MB_YESNO;
    q.defaultButton = IDNO;
    q.icon = MsgIcon::Question;
    q.topMost = true;
    return MessageBoxSeam::show(q) == IDYES;
}

void MaskSheetPage::AlarmMaskTreeChange()
{
    m_frm.ChangeFlags = 0;
    m_frm.ApplyBtn->setEnabled(false);
    m_frm.CancelBtn->setEnabled(false);
    MaskList->clear();
    const int id = selectedNode();
    MaskStatusLbl->setText(maskStatusText(m_frm.AlarmMaskTree, id));
    const std::optional<MaskKey> key = maskKeyOf(m_frm.AlarmMaskTree, *m_frm.host.model, id);
    if (!key)
        return;
    showRows(maskRowsOf(*key, m_frm.host.settings->AlarmMaskList));
}

void MaskSheetPage::MaskListDblClick()
{
    QTreeWidgetItem *item = MaskList->currentItem();
    if (!item)
        return;
    setRowImage(item, item->data(0, kMaskImageRole).toInt() == IMG_SUPPRESSED ? IMG_NORMAL : IMG_SUPPRESSED);
    m_frm.ChangeFlags = 1;
    m_frm.ApplyBtn->setEnabled(true);
    m_frm.CancelBtn->setEnabled(true);
    bool any = false;
    for (const MaskRow &r : rows())
        any = any || r.image == IMG_SUPPRESSED;
    const int id = selectedNode();
    if (id > m_frm.AlarmMaskTree.root())
        markMaskPath(m_frm.AlarmMaskTree, id, any);
}

void MaskSheetPage::AlarmMaskTreeMouseDown(Qt::MouseButton button)
{
    // The menu always opens at the tree's top left corner.
    if (button == Qt::RightButton)
        MaskPopupMenu->popup(AlarmMaskTreeView->mapToGlobal(QPoint(0, 0)));
}

bool MaskSheetPage::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == AlarmMaskTreeView->viewport() && e->type() == QEvent::MouseButtonPress)
        AlarmMaskTreeMouseDown(static_cast<QMouseEvent *>(e)->button());
    return QObject::eventFilter(watched, e);
}

void MaskSheetPage::MaskUpdateMenuClick()
{
    FillMaskPage(true);
}

void MaskSheetPage::FillMaskPage(bool save)
{
    const std::vector<ALARM_FILTR> &masks = m_frm.host.settings->AlarmMaskList;
    try {
        m_frm.fillTreeOnce(m_frm.AlarmMaskTree, TREE_TYPES | TREE_EQUIPMENT);
        if (save)
            m_frm.SaveAlarmMasks();
    } catch (...) {
    }
    markMaskTree(m_frm.AlarmMaskTree, masks);
    const bool pending = m_frm.isVisible() && m_frm.PageControl->isVisibleTo(&m_frm) &&
                         m_frm.PageControl->currentIndex() == PAGE_MASK && m_frm.ChangeFlags != 0;
    if (pending)
        return;
    const std::optional<MaskKey> key = maskKeyOf(m_frm.AlarmMaskTree, *m_frm.host.model, selectedNode());
    if (!key)
        return;
    std::vector<MaskRow> list = rows();
    remarkMaskRows(list, *key, masks);
    for (int i = 0; i < MaskList->topLevelItemCount() && i < int(list.size()); ++i)
        setRowImage(MaskList->topLevelItem(i), list[std::size_t(i)].image);
}

void MaskSheetPage::ApplyMaskPage()
{
    if (m_frm.ChangeFlags == 0)
        return;
    std::vector<ALARM_FILTR> &masks = m_frm.host.settings->AlarmMaskList;
    if (const std::optional<MaskKey> key = maskKeyOf(m_frm.AlarmMaskTree, *m_frm.host.model, selectedNode()))
        applyMaskRows(masks, *key, rows());
    // Stored on every apply, whether or not the alarm window is there to show them.
    m_frm.SaveAlarmMasks();
    const AlarmPagesHost &h = m_frm.host.alarmPages;
    if (h.alarmWindowExists && h.alarmWindowExists() && h.showMaskState)
        h.showMaskState(int(masks.size()));
    if (h.FilterAlarmList)
        h.FilterAlarmList();
}

void TConfigFrm::FillMaskPage(bool save)
{
    if (auto *page = dynamic_cast<MaskSheetPage *>(operatorPage(PAGE_MASK)))
        page->FillMaskPage(save);
}

void TConfigFrm::SaveAlarmMasks()
{
    duve::SaveAlarmMasks(host.settings->MainWin.RegistryRoot, host.settings->AlarmMaskList);
}

void addAlarmPages(TConfigFrm &frm)
{
    frm.setOperatorPage(PAGE_FILTR, std::make_unique<FiltrSheetPage>(frm));
    frm.setOperatorPage(PAGE_MASK, std::make_unique<MaskSheetPage>(frm));
    frm.setOperatorPage(PAGE_SOUND, std::make_unique<SoundSheetPage>(frm));
}

} // namespace duve
