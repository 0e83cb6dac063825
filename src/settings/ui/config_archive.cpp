// The archive query pages: time window, station trees and the start of the archive readers.

#include "settings/ui/config_archive.h"

#include "archive/arhquery.h"
#include "platform/msgbox.h"
#include "settings/archivequery.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace duve {

// The alarm window as the readers the pages start see it: every call goes on to the alarm window
// of the moment, and a reader's end stops the dialog's wait indicator. The readers are cut off
// when this goes with the dialog.
class ArchiveViewProxy : public QObject, public ArchiveListView
{
public:
    // The proxy is parented to the dialog frame, so it is destroyed with it. The view function is
    // asked again on every call, so a replaced alarm window is followed. An empty function, or one
    // that returns null, turns every forwarded call into a no-op.
    ArchiveViewProxy(TConfigFrm &frm, std::function<ArchiveListView *()> view)
        : QObject(&frm), m_frm(frm), m_view(std::move(view))
    {}
    // The readers' context is the proxy itself, not the alarm window it forwards to. It therefore
    // stays the same object, living as long as the dialog, however often the window changes.
    QObject *archiveContext() override { return this; }
    void beginCommandLoad(const QString &label) override
    {
        if (ArchiveListView *v = target())
            v->beginCommandLoad(label);
    }
    void beginEventLoad(const QString &label) override
    {
        if (ArchiveListView *v = target())
            v->beginEventLoad(label);
    }
    void ShowCommands(std::vector<COMMND_ARH> page) override
    {
        if (ArchiveListView *v = target())
            v->ShowCommands(std::move(page));
    }
    void AddArchiveRows(std::vector<ALARM_DATA> page) override
    {
        if (ArchiveListView *v = target())
            v->AddArchiveRows(std::move(page));
    }
    // With no alarm window at the moment, both row counts read as 0.
    int commandRowCount() const override { return target() ? target()->commandRowCount() : 0; }
    int archiveRowCount() const override { return target() ? target()->archiveRowCount() : 0; }
    void showCommandSummary(const QString &text) override
    {
        // The wait indicator stops before the target check, so the dialog's wait ends even when no
        // alarm window is there to show the summary.
        m_frm.stopWaitIndicator();
        if (ArchiveListView *v = target())
            v->showCommandSummary(text);
    }
    void showEventSummary(const QString &text) override
    {
        m_frm.stopWaitIndicator();
        if (ArchiveListView *v = target())
            v->showEventSummary(text);
    }

private:
    // Both an empty function and a function returning null give null here, and each forwarder
    // checks for that.
    ArchiveListView *target() const { return m_view ? m_view() : nullptr; }
    TConfigFrm &m_frm;
    std::function<ArchiveListView *()> m_view;
};

namespace {

// Day and month are padded to two digits and the year is written unpadded. Day 5 of month 3 gives
// "05.03." followed by the year.
QString archiveDayText(const QDate &d)
{
    return QStringLiteral("%1.%2.%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

void archivePageBox(const QString &text, MsgIcon icon)
{
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.icon = icon;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

// Meant to be called inside catch (...) with std::current_exception(). A std::exception yields its
// what() text read as UTF-8; anything else yields the fixed text.
QString archiveErrorText(const std::exception_ptr &e)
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

// The tree model is one of the frame's two station trees, chosen by the page kind, so the frame
// and the page share its marks. build() runs here, so every widget member is set as soon as the
// page exists.
ArchiveQueryPage::ArchiveQueryPage(TConfigFrm &f, bool cmd, ArchivePagesHost h, ArchiveViewProxy *view)
    : QObject(&f), frm(f), commands(cmd), host(std::move(h)), tree(cmd ? f.CommndSttnTree : f.CheckTree), m_view(view)
{
    build();
}

// The validator admits only digits, spaces and dots up to 10 characters, so partly typed dates
// pass. Whether the text is a real date is decided later, by stepQueryDate and readQueryInstant.
// This maker serves both the begin and end date fields, and any edit in either enables Apply.
QLineEdit *ArchiveQueryPage::dateEdit(QWidget *parent, const char *name, const QString &text)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(10);
    e->setFixedWidth(80);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 .]{0,10}")), e));
    connect(e, &QLineEdit::textChanged, this, [this] { BegDateEdtChange(); });
    return e;
}

// Like dateEdit but for hh:mm: up to 5 characters of digits, spaces and colons, and every edit
// enables Apply.
QLineEdit *ArchiveQueryPage::timeEdit(QWidget *parent, const char *name, const QString &text)
{
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(5);
    e->setFixedWidth(48);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 :]{0,5}")), e));
    connect(e, &QLineEdit::textChanged, this, [this] { BegDateEdtChange(); });
    return e;
}

// Builds two stacked buttons, up first and then down. Each captures its field and direction and
// calls the date stepper or the time stepper according to date.
QWidget *ArchiveQueryPage::arrows(QWidget *parent, const char *name, QLineEdit *field, bool date)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QLatin1String(name));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    for (bool up : {true, false}) {
        auto *b = new QToolButton(box);
        b->setObjectName(up ? QStringLiteral("Up") : QStringLiteral("Down"));
        b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        l->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, field, date, up] {
            if (date)
                BegDateUpDnClick(field, up);
            else
                BegTimeUpDnClick(field, up);
        });
    }
    return box;
}

void ArchiveQueryPage::build()
{
    // The sheet's layout is taken to be a QVBoxLayout; the title, the field column and the tree
    // are appended to it.
    QWidget *sheet = frm.operatorSheet(commands ? PAGE_COMMND : PAGE_ARHIV);
    auto *l = static_cast<QVBoxLayout *>(sheet->layout());
    auto *title = new QLabel(commands ? QStringLiteral("Настройка запроса к архиву команд управления")
                                      : QStringLiteral("Настройка параметров запроса к архиву аварийных сообщений"),
                             sheet);
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    l->addWidget(title);

    // The dates start on the server's day; the default window is that whole day.
    const QDate day = host.ServerDate && host.ServerDate->isValid() ? *host.ServerDate : QDate();
    // Without a valid server date, the date fields start from fixed texts instead.
    const QString begDate = day.isValid() ? archiveDayText(day) : QStringLiteral("10.10.2001");
    const QString endDate = day.isValid() ? archiveDayText(day) : QStringLiteral(" 1. 1.2001");
    // This prefix tells the two pages' widget names apart. The command page's begin date field
    // becomes "CommndBegDateEdt", while the alarm page's stays "BegDateEdt".
    const QString p = commands ? QStringLiteral("Commnd") : QString();

    auto *row = new QHBoxLayout;
    auto *fields = new QVBoxLayout;
    // Builds one group box and, by the begin flag, stores its edits in the Beg* or End* members.
    // Called once for each flag, it fills all four field members.
    const auto group = [&](const QString &caption, bool begin) {
        auto *g = new QGroupBox(caption, sheet);
        auto *gl = new QGridLayout(g);
        const QByteArray which = begin ? "Beg" : "End";
        QLineEdit *date = dateEdit(g, (p.toLatin1() + which + "DateEdt").constData(), begin ? begDate : endDate);
        // With the begin time at 00:00 and the end time at 24:00, the default window spans whole
        // days.
        QLineEdit *time = timeEdit(g, (p.toLatin1() + which + "TimeEdt").constData(),
                                   begin ? QStringLiteral("00:00") : QStringLiteral("24:00"));
        gl->addWidget(new QLabel(QStringLiteral("Дата"), g), 0, 0);
        gl->addWidget(date, 0, 1);
        gl->addWidget(arrows(g, (p.toLatin1() + which + "DateUpDn").constData(), date, true), 0, 2);
        gl->addWidget(new QLabel(QStringLiteral("Время"), g), 1, 0);
        gl->addWidget(time, 1, 1);
        gl->addWidget(arrows(g, (p.toLatin1() + which + "TimeUpDn").constData(), time, false), 1, 2);
        (begin ? BegDateEdt : EndDateEdt) = date;
        (begin ? BegTimeEdt : EndTimeEdt) = time;
        fields->addWidget(g);
    };
    group(QStringLiteral("Начало"), true);
    group(QStringLiteral("Окончание"), false);
    TimeLbl = new QLabel(QStringLiteral("Время сервера (UTC)"), sheet);
    TimeLbl->setObjectName(commands ? QStringLiteral("CommndTimeLbl") : QStringLiteral("AlarmTimeLbl"));
    QFont bf = TimeLbl->font();
    bf.setBold(true);
    TimeLbl->setFont(bf);
    fields->addWidget(TimeLbl);
    auto *buttons = new QHBoxLayout;
    CheckBtn = new QToolButton(sheet);
    CheckBtn->setObjectName(commands ? QStringLiteral("CommndCheckBtn") : QStringLiteral("CheckBtn"));
    CheckBtn->setText(QStringLiteral("✓"));
    CheckBtn->setToolTip(QStringLiteral("Отметить"));
    // The button's checked state is not a toggle of its own. checkFlat sets it after every click
    // and selection change to show the current node's mark.
    CheckBtn->setCheckable(true);
    UncheckBtn = new QToolButton(sheet);
    UncheckBtn->setObjectName(commands ? QStringLiteral("CommndUncheckBtn") : QStringLiteral("UncheckBtn"));
    UncheckBtn->setText(QStringLiteral("✗"));
    UncheckBtn->setToolTip(QStringLiteral("Снять все отметки"));
    buttons->addWidget(CheckBtn);
    buttons->addWidget(UncheckBtn);
    buttons->addStretch(1);
    fields->addLayout(buttons);
    fields->addStretch(1);
    row->addLayout(fields);

    TreeView = new QTreeView(sheet);
    TreeView->setObjectName(commands ? QStringLiteral("CommndSttnTree") : QStringLiteral("CheckTree"));
    // The model belongs to the frame, so its marks outlive this view.
    TreeView->setModel(&tree);
    TreeView->header()->hide();
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setExpandsOnDoubleClick(true);
    row->addWidget(TreeView, 1);
    l->addLayout(row, 1);

    // A page shown by a menu command without its entry still gets its tree.
    sheet->installEventFilter(this);
    connect(CheckBtn, &QToolButton::clicked, this, [this] { CheckBtnClick(); });
    connect(UncheckBtn, &QToolButton::clicked, this, [this] { UncheckBtnClick(); });
    connect(TreeView, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &i) { CheckTreeDblClick(tree.idOf(i)); });
    // Moving the current node refreshes the check button's state.
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { checkFlat(); });
}

// Uses the host's zone when one is given, and the system zone otherwise.
QTimeZone ArchiveQueryPage::zone() const
{
    return host.zone ? host.zone() : QTimeZone::systemTimeZone();
}

// Entering the page enables Apply at once, so a query can be run on the default window.
void ArchiveQueryPage::enter()
{
    frm.ApplyBtn->setEnabled(true);
    fillTree();
}

void ArchiveQueryPage::fillTree()
{
    // A tree with at least two nodes counts as filled already. Repeated enters and Show events
    // therefore leave the existing tree and its marks alone.
    if (tree.nodeCount() >= 2)
        return;
    // The command tree holds stations only. The alarm tree adds types and equipment below each
    // station.
    frm.fillTreeOnce(tree, commands ? 0 : TREE_TYPES | TREE_EQUIPMENT);
    // Types under a station in the order of their names.
    if (!commands)
        tree.sortLevel(2, [](const StationNode &a, const StationNode &b) { return typeTextLess(a.text, b.text); });
    // Only the root is expanded, which shows the stations.
    TreeView->expand(tree.indexOf(tree.root()));
}

bool ArchiveQueryPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only the Show event of this page's own sheet fills the tree. Every event, that one included,
    // still goes on to the base filter.
    if (event->type() == QEvent::Show && watched == frm.operatorSheet(commands ? PAGE_COMMND : PAGE_ARHIV))
        fillTree();
    return QObject::eventFilter(watched, event);
}

// The registry file is not used; each page kind has its own apply path.
void ArchiveQueryPage::apply(RegistryIniFile *)
{
    if (commands)
        ApplyCommndPage();
    else
        ApplyArhivPage();
}

void ArchiveQueryPage::BegDateEdtChange()
{
    frm.ApplyBtn->setEnabled(true);
}

// Whether the field is the end time is passed on to stepQueryTime, which steps the text up or
// down.
void ArchiveQueryPage::BegTimeUpDnClick(QLineEdit *field, bool up)
{
    if (field)
        field->setText(stepQueryTime(field->text(), up, field == EndTimeEdt));
}

void ArchiveQueryPage::BegDateUpDnClick(QLineEdit *field, bool up)
{
    if (!field)
        return;
    // An empty result means the text could not be read as a date. The field is then left as it is
    // and a warning names the text.
    if (const std::optional<QString> next = stepQueryDate(field->text(), up)) {
        field->setText(*next);
        return;
    }
    archivePageBox(msgText(MsgId::sCfgDate_Error) + QStringLiteral("\r'%1' is not a valid date").arg(field->text()),
                   MsgIcon::Warning);
}

int ArchiveQueryPage::selectedNode() const
{
    const QModelIndex i = TreeView->currentIndex();
    // No current node gives -1, which callers read as nothing selected.
    return i.isValid() ? tree.idOf(i) : -1;
}

void ArchiveQueryPage::checkFlat()
{
    const int n = selectedNode();
    // Only node ids above zero can show as checked; no selection (-1) and id 0 leave the button
    // unchecked.
    CheckBtn->setChecked(n > 0 && tree.marked(n));
}

// A node and everything below it take the mark.
void ArchiveQueryPage::markDown(int node, bool on)
{
    // The recursion goes as deep as the tree, which is station, type and equipment on the alarm
    // page.
    tree.setMarked(node, on);
    if (const StationNode *n = tree.node(node))
        for (int c : n->children)
            markDown(c, on);
}

// A marked node's type and station take the mark too.
void ArchiveQueryPage::markAncestors(int node)
{
    // The walk ends once a parent id is not above zero, so the topmost node is never marked by
    // this.
    for (int id = tree.node(node)->parent; id > 0; id = tree.node(id)->parent)
        tree.setMarked(id, true);
}

// Going up from an unmarked node: a parent none of whose children is marked any more loses its mark.
void ArchiveQueryPage::markUp(int node)
{
    // The walk stops at the first ancestor that still has a marked child, because nothing above it
    // can change. For example, unmarking one device while a sibling device stays marked leaves its
    // type and station marked.
    for (int id = tree.node(node)->parent; id > 0; id = tree.node(id)->parent) {
        const StationNode *parent = tree.node(id);
        const bool any =
            std::any_of(parent->children.begin(), parent->children.end(), [this](int c) { return tree.marked(c); });
        if (any)
            return;
        tree.setMarked(id, false);
    }
}

// On the command page, the root marks every station (it never unmarks), a station toggles, and
// deeper nodes are ignored. On the alarm page, the root marks everything. Marking a station marks
// its whole subtree, but unmarking a station clears only the station itself. A type or device
// toggles its subtree and then fixes its ancestors.
void ArchiveQueryPage::CheckBtnClick()
{
    const int n = selectedNode();
    // Clicking the checkable button has already flipped it, so checkFlat runs again after the
    // message to undo that flip.
    if (n < 0) {
        archivePageBox(msgText(commands ? MsgId::sCfgCmdSelZs : MsgId::sCfgAlrmSelZs), MsgIcon::Information);
        checkFlat();
        return;
    }
    try {
        if (commands) {
            if (n == tree.root()) {
                for (int s : tree.node(tree.root())->children)
                    tree.setMarked(s, true);
            } else if (tree.level(n) == 1) {
                tree.setMarked(n, !tree.marked(n));
            }
        } else if (n != tree.root()) {
            const bool on = !tree.marked(n);
            const int level = tree.level(n);
            if (level == 1) {
                if (on)
                    markDown(n, true);
                else
                    tree.setMarked(n, false);
            } else if (on) {
                markDown(n, true);
                markAncestors(n);
            } else {
                markDown(n, false);
                markUp(n);
            }
        } else {
            // The root: every station with everything below it.
            for (int s : tree.node(tree.root())->children)
                markDown(s, true);
        }
    } catch (...) {
        // An error is only logged, and checkFlat still brings the button in line with whatever
        // marks were set.
        if (frm.host.log)
            frm.host.log->line(LOG_ERROR, QStringLiteral("Error TConfigFrm::CheckBtnClick ") +
                                              archiveErrorText(std::current_exception()));
    }
    checkFlat();
}

void ArchiveQueryPage::UncheckBtnClick()
{
    // Every node of the tree, root included, loses its mark.
    for (int id : tree.walk())
        tree.setMarked(id, false);
    checkFlat();
}

void ArchiveQueryPage::CheckTreeDblClick(int node)
{
    // A double click enables Apply even when it changes nothing.
    frm.ApplyBtn->setEnabled(true);
    if (node <= 0)
        return;
    // On the command page a double click toggles only stations. On the alarm page it acts only on
    // level-3 nodes, marking ancestors on the way up or clearing them by markUp.
    if (commands) {
        if (tree.level(node) == 1)
            tree.setMarked(node, !tree.marked(node));
        checkFlat();
        return;
    }
    if (tree.level(node) != 3)
        return;
    if (!tree.marked(node)) {
        tree.setMarked(node, true);
        markAncestors(node);
    } else {
        tree.setMarked(node, false);
        markUp(node);
    }
    checkFlat();
}

void ArchiveQueryPage::refuse(const QString &text)
{
    // The wait is stopped before the box, so the indicator does not keep turning behind the
    // warning.
    frm.stopWaitIndicator();
    archivePageBox(text, MsgIcon::Warning);
}

bool ArchiveQueryPage::readWindow(bool log, int32_t &begin, int32_t &end)
{
    // GMT mode comes from the settings' ini data and is off when there are no settings. The begin
    // field is read with the page's commands flag as readQueryInstant's third argument, while the
    // end field always passes true.
    const bool gmt = frm.host.settings && frm.host.settings->IniData.GmtTime;
    const QTimeZone z = zone();
    const QueryInstant b = readQueryInstant(BegDateEdt->text(), BegTimeEdt->text(), commands, gmt, z);
    if (!b.error.isEmpty()) {
        refuse(b.error);
        return false;
    }
    // The zone log lines are skipped while the transport is closing or when log is false, as it is
    // on the command page.
    const bool closing = frm.host.transport && frm.host.transport->flClosing.load();
    if (log && frm.host.log && !closing)
        frm.host.log->line(LOG_ERROR, queryZoneLogLine(b.secs, z));
    const QueryInstant e = readQueryInstant(EndDateEdt->text(), EndTimeEdt->text(), true, gmt, z);
    if (!e.error.isEmpty()) {
        refuse(e.error);
        return false;
    }
    if (log && frm.host.log && !closing)
        frm.host.log->line(LOG_ERROR, queryZoneLogLine(e.secs, z));
    // The begin instant must come strictly before the end instant; an equal begin and end is
    // refused too.
    if (b.secs >= e.secs) {
        refuse(msgText(MsgId::sCfgDateInvld1) + QLatin1Char('\r') + msgText(MsgId::sCfgDateInvld2));
        return false;
    }
    begin = b.secs;
    end = e.secs;
    return true;
}

// The question defaults to No. Answering No stops the wait, while Yes leaves it turning for the
// reader, whose summary ends it through the proxy.
bool ArchiveQueryPage::ask(int32_t begin, int32_t end)
{
    MsgRequest q;
    q.text = queryQuestion(begin, end);
    q.caption = msgText(MsgId::sAtten);
    q.buttons = MB_YESNO;
    q.icon = MsgIcon::Question;
    q.defaultButton = IDNO;
    q.topMost = true;
    if (MessageBoxSeam::show(q) == IDYES)
        return true;
    frm.stopWaitIndicator();
    return false;
}

void ArchiveQueryPage::ApplyArhivPage()
{
    // The wait starts first; every refusal below goes through refuse or the catch block, which
    // stop it again.
    frm.startWaitIndicator();
    std::vector<ALARM_FILTR> selection;
    try {
        appendTreeSelection(tree, selection, true);
    } catch (...) {
        const QString text = archiveErrorText(std::current_exception());
        if (frm.host.log)
            frm.host.log->line(LOG_ERROR,
                               QStringLiteral("Error TConfigFrm::ApplyBtnClick[create AlarmFromArhFiltr] ") + text);
        refuse(text);
        return;
    }
    // The previous result goes before any check.
    m_view->beginEventLoad(msgText(MsgId::sEvntFrom) + QStringLiteral(" :"));
    // The frame's state takes the selection even when it is empty, so an empty query also replaces
    // the one stored before.
    frm.state.ArchiveSelection = selection;
    if (selection.empty()) {
        refuse(msgText(MsgId::sCfgAlrmSelZs));
        return;
    }
    int32_t begin = 0, end = 0;
    if (!readWindow(true, begin, end) || !ask(begin, end))
        return;
    try {
        // A missing reader is thrown on purpose, so that it takes the same stop-and-log path as a
        // reader that fails to start.
        ArchiveQueries *q = host.queries ? host.queries() : nullptr;
        if (!q)
            throw std::runtime_error("no archive reader");
        q->startEvents(*m_view, begin, end, std::move(selection));
    } catch (...) {
        // A reader that cannot start has nothing to end the wait.
        frm.stopWaitIndicator();
        if (frm.host.log)
            frm.host.log->line(LOG_ERROR, QStringLiteral("TConfigFrm::ApplyBtnClick AlarmLoad error: ") +
                                              archiveErrorText(std::current_exception()));
    }
}

void ArchiveQueryPage::ApplyCommndPage()
{
    // Any running command reader is stopped before anything else, and errors from stopping it are
    // ignored. Unlike the alarm page, this page does not clear the previous list before its
    // checks.
    ArchiveQueries *q = host.queries ? host.queries() : nullptr;
    try {
        if (q && q->CommandRead())
            q->CommandRead()->stop();
    } catch (...) {
    }
    frm.startWaitIndicator();
    int32_t begin = 0, end = 0;
    if (!readWindow(false, begin, end) || !ask(begin, end))
        return;
    std::vector<ALARM_FILTR> stations;
    try {
        // Only marked stations whose objects still exist count. Each becomes a filter with the
        // station number and -1 in the other three fields.
        for (int s : tree.node(tree.root())->children)
            if (const EquipObjectPtr o = tree.node(s)->object.lock(); o && tree.marked(s))
                stations.push_back(ALARM_FILTR{o->Number, -1, -1, -1});
    } catch (...) {
        const QString text = archiveErrorText(std::current_exception());
        if (frm.host.log)
            frm.host.log->line(
                LOG_ERROR, QStringLiteral("Error TConfigFrm::ApplyBtnClick[create new CommandFromArhFiltr] ") + text);
        refuse(text);
        return;
    }
    if (stations.empty()) {
        refuse(msgText(MsgId::sCfgCmdSelZs));
        return;
    }
    try {
        if (!q)
            throw std::runtime_error("no archive reader");
        q->startCommands(*m_view, begin, end, std::move(stations));
    } catch (...) {
        frm.stopWaitIndicator();
        if (frm.host.log)
            frm.host.log->line(LOG_ERROR, QStringLiteral("TConfigFrm::ApplyBtnClick AlarmLoad error: ") +
                                              archiveErrorText(std::current_exception()));
    }
}

void addArchivePages(TConfigFrm &frm, ArchivePagesHost host)
{
    // One proxy serves both pages and is owned by the frame as a QObject child. The alarm page is
    // built first, then the command page.
    auto *view = new ArchiveViewProxy(frm, host.listView);
    for (bool commands : {false, true}) {
        auto page = std::make_unique<ArchiveQueryPage>(frm, commands, host, view);
        // Owned by the frame's page table; the QObject side only receives the controls' signals.
        page->setParent(nullptr);
        frm.setOperatorPage(commands ? PAGE_COMMND : PAGE_ARHIV, std::move(page));
    }
}

ArchiveQueryPage *archivePageOf(TConfigFrm &frm, bool commands)
{
    // Gives null when the slot holds no page or a page of another class.
    return dynamic_cast<ArchiveQueryPage *>(frm.operatorPage(commands ? PAGE_COMMND : PAGE_ARHIV));
}

// Missing pages are skipped. For each page the label changes and the begin pair and then the end
// pair are converted, the end flag telling switchQueryPair which pair it is. The zone is chosen by
// the same rule as ArchiveQueryPage::zone().
void switchArchiveQueryTimes(TConfigFrm &frm, bool toGmt, const QString &label)
{
    for (bool commands : {false, true}) {
        ArchiveQueryPage *p = archivePageOf(frm, commands);
        if (!p)
            continue;
        p->TimeLbl->setText(label);
        const QTimeZone z = p->host.zone ? p->host.zone() : QTimeZone::systemTimeZone();
        for (bool end : {false, true}) {
            QLineEdit *date = end ? p->EndDateEdt : p->BegDateEdt;
            QLineEdit *time = end ? p->EndTimeEdt : p->BegTimeEdt;
            const QueryPair r = switchQueryPair(QueryPair{date->text(), time->text()}, end, toGmt, z);
            date->setText(r.date);
            time->setText(r.time);
        }
    }
}

} // namespace duve
