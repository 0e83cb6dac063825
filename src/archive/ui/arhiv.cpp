/*
 * Shows archived telemetry for a chosen day and period in charts hosted by an embedded
 * TDiagnosticFrm. The top row picks the date and the object type, and starts, pauses or clears a
 * load. Two floating panels sit over the charts: a calendar with the day count and the begin and
 * end times, and a tree of stations and devices. Each tree node keeps a weak pointer to its object
 * and an integer mark. Marking a device adds a strip to DiagFrm->chartList, and ApplyBtnClick
 * turns the date and times into an ArhivWindow that sets the charts' axes and starts the loader.
 * chosenDate is mirrored into DiagFrm->archiveDate on every change, and the isLinkWindow mode
 * changes several of these paths.
 */
#include "archive/ui/arhiv.h"

#include "main/links.h"

#include "main/settings.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "telemetry/diagtools.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

// A tree node's object, held weakly.
Q_DECLARE_METATYPE(std::shared_ptr<std::weak_ptr<duve::EquipObject>>)

namespace duve {

namespace {

// Item-data role that holds a node's mark; the node's object is kept under Qt::UserRole itself.
constexpr int kMarkRole = Qt::UserRole + 1;
// Resting value of the day spin box. Any arrow click moves the value away from it, and the handler
// puts it back and reads only the direction, so the box never reaches its range ends.
constexpr int kDateUpDnMiddle = 16000;

// Makes an auto-raised, text-only tool button with its object name, caption and tooltip set.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

// Makes a named label owned by the parent.
QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// "hh:mm" into hours and minutes; false when it is not.
bool hoursMinutes(const QString &text, int &h, int &m)
{
    // Reads characters 0–1 as hours and 3–4 as minutes, whatever sits at position 2. "7:30" fails
    // because "7:" is not a number, and "12:5" fails the length check.
    bool okH = false, okM = false;
    h = text.mid(0, 2).toInt(&okH);
    m = text.mid(3, 2).toInt(&okM);
    return okH && okM && text.size() >= 5;
}

QString monthName(int month)
{
    static const MsgId ids[] = {MsgId::sArhMonth1, MsgId::sArhMonth2,  MsgId::sArhMonth3,  MsgId::sArhMonth4,
                                MsgId::sArhMonth5, MsgId::sArhMonth6,  MsgId::sArhMonth7,  MsgId::sArhMonth8,
                                MsgId::sArhMonth9, MsgId::sArhMonth10, MsgId::sArhMonth11, MsgId::sArhMonth12};
    // Months outside 1..12 give an empty name instead of indexing past the table.
    return month >= 1 && month <= 12 ? msg(ids[month - 1]) : QString();
}

} // namespace

// ---- the period ------------------------------------------------------------------------------

QString arhivTimeText(const QString &typed)
{
    // Normalises partly typed "hh:mm" text. Spaces become zeros and short text is padded, with a
    // colon at position 2. The tens of hours are capped at 2 and the tens of minutes at 5. "9"
    // becomes "90:00" and then "20:00", "13:75" becomes "13:55", and an empty text gives "00:00".
    QString t = typed;
    t.replace(QLatin1Char(' '), QLatin1Char('0'));
    while (t.size() < 5)
        t += t.size() == 2 ? QLatin1Char(':') : QLatin1Char('0');
    // After the padding the text has at least five characters, so indexes 0, 1 and 3 exist.
    if (t[0] > QLatin1Char('2'))
        t[0] = QLatin1Char('2');
    if (t[0] == QLatin1Char('2') && t[1] > QLatin1Char('4'))
        t[1] = QLatin1Char('4');
    // Any hour of 24 counts as the end of the day, so "24:70" and "24:30" both become "24:00".
    if (t.startsWith(QLatin1String("24")))
        return QStringLiteral("24:00");
    if (t[3] > QLatin1Char('5'))
        t[3] = QLatin1Char('5');
    return t;
}

// Turns a day and the begin and end times into seconds counted from one UTC midnight (utcDay). The
// end lies days − 1 days after the begin's day.
ArhivWindow arhivWindow(const QDate &day, int bh, int bm, int eh, int em, int days, bool gmt, const QTimeZone &zone)
{
    ArhivWindow w;
    // Only 1 to 3 days are offered; other counts are pulled into that range.
    days = std::clamp(days, 1, 3);
    if (gmt) {
        w.utcDay = day;
        w.begin = bh * 3600 + bm * 60;
        // In GMT the typed times are already UTC. For begin 08:30, end 24:00 and 2 days: begin =
        // 30600, and end = 86400 + 2·86400 − 86400 = 172800, the end of the second day.
        w.end = eh * 3600 + days * 86400 + em * 60 - 86400;
        return w;
    }
    // The loader's own conversion, so that the axes show what it reads: both bounds from the
    // begin's UTC midnight.
    const TmiUtcPeriod p = TmiConvertPeriod(day, bh * 3600 + bm * 60, eh * 3600 + em * 60, days, zone);
    w.utcDay = p.begDate;
    w.begin = p.begSec;
    // The converted period may start on another UTC date than the one chosen, so the end is
    // counted from p.begDate's midnight across p.days − 1 whole days.
    w.end = (p.days - 1) * 86400 + p.endSec;
    return w;
}

// ---- the window --------------------------------------------------------------------------------

TArhivFrm::TArhivFrm(QWidget *owner, DiagHost *host, const NetworkModel *model)
    : QWidget(owner), m_host(host), m_model(model)
{
    // Builds the top row, then a client area holding the chart frame, then the two floating
    // panels, which are children of this window and placed over the client area.
    setObjectName(QStringLiteral("ArhivFrm"));
    setWindowTitle(QStringLiteral("Архивная ТМИ"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTop();
    layout->addWidget(Panel1);
    ClientPnl = new QWidget(this);
    ClientPnl->setObjectName(QStringLiteral("ClientPnl"));
    ClientPnl->setMinimumSize(200, 150);
    layout->addWidget(ClientPnl, 1);
    auto *inner = new QVBoxLayout(ClientPnl);
    inner->setContentsMargins(0, 0, 0, 0);
    DiagFrm = new TDiagnosticFrm(ClientPnl, host);
    // The chart frame reaches back to this window through archiveWindow.
    DiagFrm->archiveWindow = this;
    inner->addWidget(DiagFrm);
    if (host && host->settings) {
        QPalette pal = DiagFrm->palette();
        const bool scheme = host->settings->OwnerDraw;
        const uint32_t c = host->settings->OwnerDrColor;
        // The stored colour keeps red in its lowest byte, green in the next and blue in the third.
        // Without owner drawing the system button colour is used.
        pal.setColor(QPalette::Window, scheme ? QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF))
                                              : QApplication::palette().color(QPalette::Button));
        DiagFrm->setPalette(pal);
        DiagFrm->setAutoFillBackground(true);
    }
    DiagFrm->show();
    buildCalendarPanel();
    buildEquipPanel();

    // FormCreate: the date from the main window's current day.
    QDate today = host && host->CurrentDate && host->CurrentDate->isValid() ? *host->CurrentDate : QDate();
    if (!today.isValid())
        today = QDateTime::currentDateTimeUtc().date();
    setCalendarDate(today);
    // The type list is filled only when nothing has filled the combo yet.
    if (EquipCmBox->count() == 0)
        CreateTmiTypeList();
}

TArhivFrm::~TArhivFrm()
{
    // The loader is stopped before the strips are removed. Exceptions are swallowed because a
    // destructor must not throw.
    try {
        if (DiagFrm && DiagFrm->tmiLoad)
            DiagFrm->tmiLoad->stop();
        // The links may be gone before this window: its strips go without touching them.
        if (DiagFrm) {
            // Clearing linkWindow before DeleteGraphics keeps the removal of the strips away from
            // a links window that may already be destroyed.
            DiagFrm->linkWindow = nullptr;
            DiagFrm->DeleteGraphics();
        }
    } catch (...) {
    }
}

void TArhivFrm::buildTop()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(33);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 2, 2, 2);
    Label1 = label(Panel1, "Label1", QStringLiteral("   Дата"));
    DataEdit = new QLineEdit(Panel1);
    DataEdit->setObjectName(QStringLiteral("DataEdit"));
    DataEdit->setMaxLength(10);
    // Placeholder text; the constructor replaces it through setCalendarDate.
    DataEdit->setText(QStringLiteral("01.01.2001"));
    DataEdit->setFixedWidth(90);
    DateUpDn = new QSpinBox(Panel1);
    DateUpDn->setObjectName(QStringLiteral("DateUpDn"));
    // A wide range around kDateUpDnMiddle so that one step either way always stays in range.
    DateUpDn->setRange(0, 32767);
    DateUpDn->setValue(kDateUpDnMiddle);
    DateUpDn->setToolTip(QStringLiteral("Изменение даты на один день"));
    DateUpDn->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Only the arrows show; the number itself is never meant to be read.
    DateUpDn->setFixedWidth(18);
    CalendarDownBtn = speedButton(Panel1, "CalendarDownBtn", QStringLiteral("▼"), QStringLiteral("Показать календарь"));
    EquipCmBox = new QComboBox(Panel1);
    EquipCmBox->setObjectName(QStringLiteral("EquipCmBox"));
    EquipCmBox->setMinimumWidth(180);
    EquipBtn =
        speedButton(Panel1, "EquipBtn", QStringLiteral("Оборудование"), QStringLiteral("Показать выбранные объекты "));
    ApplyBtn = speedButton(Panel1, "ApplyBtn", QStringLiteral("Загрузить"), QStringLiteral("Начать загрузку архива"));
    ClearBtn = speedButton(Panel1, "ClearBtn", QStringLiteral("Удалить"), QStringLiteral("Удалить графики"));
    // Clear, Stop and the date caption start inactive or hidden until a load begins.
    ClearBtn->setEnabled(false);
    StopBtn = new QPushButton(msg(MsgId::sArhBreak), Panel1);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    StopBtn->setToolTip(QStringLiteral("Прервать загрузку архива"));
    StopBtn->setFlat(true);
    StopBtn->setEnabled(false);
    ArhDataLbl = label(Panel1, "ArhDataLbl", QStringLiteral(".."));
    ArhDataLbl->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, DataEdit, DateUpDn, CalendarDownBtn, EquipCmBox,
                                                       EquipBtn, ApplyBtn, ClearBtn, StopBtn, ArhDataLbl})
        row->addWidget(w);
    row->addStretch(1);

    // m_settingDate lets code set the date text without re-parsing it; setDateText uses a signal
    // blocker instead.
    connect(DataEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_settingDate)
            DataEditChange();
    });
    // Arrow steps come in as values above or below the middle. The box is put back quietly and the
    // direction becomes a one-day step. 16001 steps forward and 15999 steps back.
    connect(DateUpDn, &QSpinBox::valueChanged, this, [this](int v) {
        if (v == kDateUpDnMiddle)
            return;
        const QSignalBlocker block(DateUpDn);
        DateUpDn->setValue(kDateUpDnMiddle);
        DateUpDnClick(v > kDateUpDnMiddle);
    });
    connect(CalendarDownBtn, &QToolButton::clicked, this, [this] { CalendarDownBtnClick(); });
    // activated fires only on the operator's choice, so setting the index in code, as selectType
    // does, does not clear the charts.
    connect(EquipCmBox, &QComboBox::activated, this, [this] { EquipCmBoxChange(); });
    connect(EquipBtn, &QToolButton::clicked, this, [this] { EquipBtnClick(); });
    connect(ApplyBtn, &QToolButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(ClearBtn, &QToolButton::clicked, this, [this] { ClearBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { StopBtnClick(); });
}

void TArhivFrm::buildCalendarPanel()
{
    CalendarPnl = new QFrame(this);
    CalendarPnl->setObjectName(QStringLiteral("CalendarPnl"));
    // CalendarPnl is declared as a plain widget, so the cast reaches the frame style it was
    // created with.
    static_cast<QFrame *>(CalendarPnl)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    CalendarPnl->setAutoFillBackground(true);
    CalendarPnl->resize(180, 237);
    auto *col = new QVBoxLayout(CalendarPnl);
    col->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    CalendarPrevBtn =
        speedButton(CalendarPnl, "CalendarPrevBtn", QStringLiteral("<"), QStringLiteral("Перейти на месяц назад"));
    CalendarMonthPnl = label(CalendarPnl, "CalendarMonthPnl", QString());
    CalendarMonthPnl->setAlignment(Qt::AlignCenter);
    CalendarMonthPnl->setToolTip(QStringLiteral("Просматриваемый месяц"));
    CalendarNextBtn =
        speedButton(CalendarPnl, "CalendarNextBtn", QStringLiteral(">"), QStringLiteral("Перейти на месяц вперед"));
    bar->addWidget(CalendarPrevBtn);
    bar->addWidget(CalendarMonthPnl, 1);
    bar->addWidget(CalendarNextBtn);
    col->addLayout(bar);
    Calendar = new QCalendarWidget(CalendarPnl);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    // The built-in navigation bar is hidden; the custom month caption and the previous and next
    // buttons take its place.
    Calendar->setNavigationBarVisible(false);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar->setToolTip(QStringLiteral("Дважды щелкните мышью для выбора даты "));
    // The filter catches Escape on the calendar to close the panel.
    Calendar->installEventFilter(this);
    col->addWidget(Calendar, 1);
    auto *days = new QHBoxLayout;
    days->addWidget(label(CalendarPnl, "Label3", QStringLiteral("  Просмотр")));
    DayComboBox = new QComboBox(CalendarPnl);
    DayComboBox->setObjectName(QStringLiteral("DayComboBox"));
    // Index i stands for i + 1 days; DayComboBoxChange relies on this order.
    DayComboBox->addItems({QStringLiteral("1 суток"), QStringLiteral("2 суток"), QStringLiteral("3 суток")});
    DayComboBox->setToolTip(QStringLiteral("Количество суток запрашиваемых для просмотра"));
    DayComboBox->setCurrentIndex(0);
    DayComboBox->setEnabled(true);
    days->addWidget(DayComboBox, 1);
    col->addLayout(days);
    auto *times = new QHBoxLayout;
    times->addWidget(label(CalendarPnl, "Label9", QStringLiteral("с")));
    BegTimeEdt = new QLineEdit(QStringLiteral("00:00"), CalendarPnl);
    BegTimeEdt->setObjectName(QStringLiteral("BegTimeEdt"));
    BegTimeEdt->setMaxLength(5);
    BegTimeEdt->setToolTip(QStringLiteral("Время начала просматриваемого интрвала"));
    times->addWidget(BegTimeEdt);
    times->addWidget(label(CalendarPnl, "Label2", QStringLiteral("по")));
    EndTimeEdt = new QLineEdit(QStringLiteral("24:00"), CalendarPnl);
    EndTimeEdt->setObjectName(QStringLiteral("EndTimeEdt"));
    EndTimeEdt->setMaxLength(5);
    EndTimeEdt->setToolTip(QStringLiteral("Время окончания просматриваемого интрвала"));
    times->addWidget(EndTimeEdt);
    col->addLayout(times);
    TimeLbl = label(CalendarPnl, "TimeLbl", QStringLiteral("Время: GMT"));
    TimeLbl->setAlignment(Qt::AlignCenter);
    TimeLbl->setWordWrap(true);
    col->addWidget(TimeLbl);
    // The panel stays hidden until the calendar button opens it.
    CalendarPnl->hide();

    connect(CalendarPrevBtn, &QToolButton::clicked, this, [this] { CalendarPrevBtnClick(); });
    connect(CalendarNextBtn, &QToolButton::clicked, this, [this] { CalendarNextBtnClick(); });
    connect(Calendar, &QCalendarWidget::selectionChanged, this, [this] { CalendarChange(); });
    // activated (double-click or Enter) picks the date and reloads; a single-click selection only
    // updates the date.
    connect(Calendar, &QCalendarWidget::activated, this, [this] { CalendarDblClick(); });
    connect(Calendar, &QCalendarWidget::currentPageChanged, this, [this] { ShowCalendarMonth(); });
    connect(DayComboBox, &QComboBox::currentIndexChanged, this, [this] { DayComboBoxChange(); });
    // textEdited fires only for typing, so the corrections that BegTimeEdtChange writes back do
    // not call it again.
    connect(BegTimeEdt, &QLineEdit::textEdited, this, [this] { BegTimeEdtChange(BegTimeEdt); });
    connect(EndTimeEdt, &QLineEdit::textEdited, this, [this] { BegTimeEdtChange(EndTimeEdt); });
}

void TArhivFrm::buildEquipPanel()
{
    EquipPnl = new QFrame(this);
    EquipPnl->setObjectName(QStringLiteral("EquipPnl"));
    static_cast<QFrame *>(EquipPnl)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    EquipPnl->setAutoFillBackground(true);
    EquipPnl->resize(329, 367);
    auto *col = new QVBoxLayout(EquipPnl);
    col->setContentsMargins(2, 2, 2, 2);
    EquipToolPnl = new QWidget(EquipPnl);
    EquipToolPnl->setObjectName(QStringLiteral("EquipToolPnl"));
    EquipToolPnl->setCursor(Qt::PointingHandCursor);
    EquipToolPnl->setToolTip(QStringLiteral("Переместить панель со списком оборудования"));
    // The filter turns mouse drags on this tool strip into moves of the whole equipment panel.
    EquipToolPnl->installEventFilter(this);
    auto *bar = new QHBoxLayout(EquipToolPnl);
    bar->setContentsMargins(2, 2, 2, 2);
    CheckBtn = speedButton(EquipToolPnl, "CheckBtn", QStringLiteral("Выбрать"), QStringLiteral("Выбрать"));
    CheckBtn->setCheckable(true); // checked: "flat", the selection is shown and the button removes
    AllUncheckBtn = speedButton(EquipToolPnl, "AllUncheckBtn", QStringLiteral("Снять все"),
                                QStringLiteral("Отменить все выделения"));
    CloseBtn = speedButton(EquipToolPnl, "CloseBtn", QStringLiteral("×"),
                           QStringLiteral("Скрыть панель со списком оборудования"));
    bar->addWidget(CheckBtn);
    bar->addWidget(AllUncheckBtn);
    bar->addStretch(1);
    bar->addWidget(CloseBtn);
    col->addWidget(EquipToolPnl);
    EquipTree = new QTreeWidget(EquipPnl);
    EquipTree->setObjectName(QStringLiteral("EquipTree"));
    EquipTree->setHeaderHidden(true);
    // Device nodes are indented under their station nodes.
    EquipTree->setIndentation(27);
    EquipTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    EquipTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    col->addWidget(EquipTree, 1);
    EquipPnl->hide();

    connect(CheckBtn, &QToolButton::clicked, this, [this] {
        // The button's flat state is the window's own: a click does not toggle it by itself.
        CheckBtn->setChecked(!CheckBtn->isChecked());
        CheckBtnClick();
    });
    connect(AllUncheckBtn, &QToolButton::clicked, this, [this] { AllUncheckBtnClick(); });
    connect(CloseBtn, &QToolButton::clicked, this, [this] { EquipBtnClick(); });
    connect(EquipTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { EquipTreeChange(current); });
    connect(EquipTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *node) { EquipTreeDblClick(node); });
    // A device's check box shows its mark; ticking it marks or unmarks the device as the check
    // button does, so what is ticked is what loads. A refused change puts the box back.
    connect(EquipTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *node, int column) {
        // Only device nodes (those with a parent) have check boxes; station nodes and other
        // columns are ignored.
        if (column != 0 || !node || !node->parent())
            return;
        const bool ticked = node->checkState(0) == Qt::Checked;
        // A box that already agrees with its mark, as after the quiet setMark calls, needs no
        // action.
        if (ticked == (mark(node) >= EquipShown))
            return;
        // CheckBtnClick works on the current item, so the ticked node is made current first.
        EquipTree->setCurrentItem(node);
        CheckBtnClick();
        const bool marked = mark(node) >= EquipShown;
        // CheckBtnClick can decline, for instance when linkCheck rejects the node. The box is then
        // reset quietly to match the mark left behind.
        if ((node->checkState(0) == Qt::Checked) != marked) {
            const QSignalBlocker quiet(EquipTree);
            node->setCheckState(0, marked ? Qt::Checked : Qt::Unchecked);
        }
    });
}

// ---- small helpers ---------------------------------------------------------------------------

bool TArhivFrm::closing() const
{
    // True once the host's state says the program is closing; false when there is no host or
    // state.
    return m_host && m_host->state && m_host->state->flClosing.load();
}

bool TArhivFrm::gmt() const
{
    // Without a host or settings the times are taken as GMT.
    return !m_host || !m_host->settings || m_host->settings->IniData.GmtTime;
}

QTimeZone TArhivFrm::zone() const
{
    // Without a host the system zone is used for the local-time conversion.
    return m_host ? m_host->zone : QTimeZone::systemTimeZone();
}

void TArhivFrm::trace(const QString &text) const
{
    // The entry and exit lines only while the application-error category goes to the log file.
    if (!m_host || !m_host->log || closing())
        return;
    // Entry and exit lines are written only while logging is on and the LOG_ERROR bit is set in
    // the category mask.
    const TLogData &d = m_host->log->LogData;
    if (d.on.load() && (d.categories.load() & (1 << LOG_ERROR)))
        m_host->log->line(LOG_ERROR, text);
}

void TArhivFrm::logError(const QString &text) const
{
    // Error lines go to the list even while the program closes.
    if (m_host && m_host->log)
        m_host->log->line(LOG_ERROR, text);
}

// Returns −1 for a null node. A node with no mark stored reads as 0.
int TArhivFrm::mark(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kMarkRole).toInt() : -1;
}

// Stores the mark and, for device nodes, ticks the box when the mark is 3 or more. Station nodes
// keep no box.
static void setMark(QTreeWidgetItem *node, int mark)
{
    // Quiet: only the operator's own ticks of a box are taken as a mark's change.
    const QSignalBlocker quiet(node->treeWidget());
    node->setData(0, kMarkRole, mark);
    if (node->parent())
        node->setCheckState(0, mark >= 3 ? Qt::Checked : Qt::Unchecked);
}

static EquipObjectPtr nodeObject(const QTreeWidgetItem *node)
{
    if (!node)
        return nullptr;
    // The node holds a shared_ptr to a weak_ptr, the type registered with Q_DECLARE_METATYPE. The
    // tree does not keep the object alive, and once the object is gone the node yields null.
    const auto holder = node->data(0, Qt::UserRole).value<std::shared_ptr<std::weak_ptr<EquipObject>>>();
    return holder ? holder->lock() : nullptr;
}

static void setNodeObject(QTreeWidgetItem *node, const EquipObjectPtr &o)
{
    node->setData(0, Qt::UserRole,
                  QVariant::fromValue(std::make_shared<std::weak_ptr<EquipObject>>(std::weak_ptr<EquipObject>(o))));
}

// A device's node: its name and its number in two digits.
static QString arhivEquipText(const EquipObject &o)
{
    // The number is padded to two digits: "Pump" with number 7 gives "Pump #07", and 123 stays
    // "#123".
    return o.Name + QStringLiteral(" #") + QStringLiteral("%1").arg(o.Number, 2, 10, QLatin1Char('0'));
}

// The nodes carry the names they had when the tree was filled, often before the server named the
// stations and devices: show the current ones.
static void refreshArhivNodeNames(QTreeWidget *tree)
{
    // Signals are blocked so the renames do not reach the itemChanged handler, which reacts to
    // check boxes.
    const QSignalBlocker quiet(tree);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *s = tree->topLevelItem(i);
        // Only station nodes whose text differs are rewritten, which spares repaints of unchanged
        // nodes.
        if (const EquipObjectPtr station = nodeObject(s); station && s->text(0) != station->Name)
            s->setText(0, station->Name);
        for (int k = 0; k < s->childCount(); ++k) {
            QTreeWidgetItem *n = s->child(k);
            if (const EquipObjectPtr o = nodeObject(n)) {
                const QString text = arhivEquipText(*o);
                if (n->text(0) != text)
                    n->setText(0, text);
            }
        }
    }
}

void TArhivFrm::markNode(QTreeWidgetItem *node, int mark)
{
    if (node)
        setMark(node, mark);
}

EquipObjectPtr TArhivFrm::objectOfNode(const QTreeWidgetItem *node)
{
    return nodeObject(node);
}

void TArhivFrm::setObjectOfNode(QTreeWidgetItem *node, const EquipObjectPtr &o)
{
    setNodeObject(node, o);
}

void TArhivFrm::setDateText(const QDate &d, bool fourDigitYear)
{
    // Blocks textChanged so that writing the date does not send DataEditChange back into the
    // calendar.
    const QSignalBlocker block(DataEdit);
    // With fourDigitYear the year is zero-padded to four digits; otherwise it is printed as a
    // plain number.
    DataEdit->setText(fourDigitYear ? QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year())
                                    : QString::asprintf("%02d.%02d.%d", d.day(), d.month(), d.year()));
}

void TArhivFrm::setCalendarDate(const QDate &date)
{
    // An invalid date leaves the calendar, the text and chosenDate as they were.
    if (!date.isValid())
        return;
    chosenDate = date;
    {
        // The calendar's signals are blocked so that CalendarChange does not run. chosenDate and
        // the text are set directly here instead.
        const QSignalBlocker block(Calendar);
        Calendar->setSelectedDate(date);
        Calendar->setCurrentPage(date.year(), date.month());
    }
    setDateText(date);
    DiagFrm->archiveDate = date;
    ShowCalendarMonth();
}

// ---- TmiArchiveView --------------------------------------------------------------------------

void TArhivFrm::setDateCaption(const QString &text)
{
    ArhDataLbl->setText(text);
}

void TArhivFrm::setLoading(bool loading)
{
    // Load and Stop are never enabled together.
    ApplyBtn->setEnabled(!loading);
    StopBtn->setEnabled(loading);
}

QString TArhivFrm::dayComboText() const
{
    return DayComboBox->currentText();
}

QString TArhivFrm::begTimeText() const
{
    return BegTimeEdt->text();
}

QString TArhivFrm::endTimeText() const
{
    return EndTimeEdt->text();
}

// ---- types and equipment -----------------------------------------------------------------------

void TArhivFrm::CreateTmiTypeList()
{
    trace(QStringLiteral("TArhivFrm::CreateTmiTypeList GO IN"));
    try {
        // Starts from scratch: the weakly held type is dropped and both lists and all strips are
        // removed before the types are read again.
        type.reset();
        EquipCmBox->clear();
        EquipTree->clear();
        DiagFrm->DeleteGraphics();
        trace(QStringLiteral("TArhivFrm::CreateTmiTypeList AllDiagnosticFrm->DeleteGraphics() called OK..."));
        if (m_model) {
            for (const ObjectTypePtr &t : m_model->ObjectTypeList) {
                // Types with no parameters have nothing to chart and are left out.
                if (!t || !t->Params || t->Params->empty())
                    continue;
                // Sorted by caption.
                int at = 0;
                // An insertion sort by caption under the current locale. A name equal to one
                // already listed goes after it.
                while (at < EquipCmBox->count() && QString::localeAwareCompare(EquipCmBox->itemText(at), t->Name) <= 0)
                    ++at;
                EquipCmBox->insertItem(at, t->Name, t->TypeNum);
            }
        }
        // No type is selected after filling; the operator's first choice triggers
        // EquipCmBoxChange.
        EquipCmBox->setCurrentIndex(-1);
    } catch (const std::exception &e) {
        logError(QStringLiteral("TArhivFrm::CreateTmiTypeList ERROR: ") + QString::fromLocal8Bit(e.what()));
    }
    trace(QStringLiteral("TArhivFrm::CreateTmiTypeList GO OUT"));
}

bool TArhivFrm::selectType(int32_t typeNum)
{
    // The combo's item data is the type number, so this looks the type up by number. Returns false
    // if the type is not listed, and the combo then keeps its selection.
    const int at = EquipCmBox->findData(typeNum);
    if (at < 0)
        return false;
    EquipCmBox->setCurrentIndex(at);
    return true;
}

void TArhivFrm::EquipCmBoxChange()
{
    trace(QStringLiteral("TArhivFrm::EquipCmBoxChange GO IN"));
    try {
        // Every type change first clears the strips and their loads.
        ClearBtnClick();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TArhivFrm::EquipCmBoxChange Error of ClearBtnClick Calling: ") +
                 QString::fromLocal8Bit(e.what()));
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The type is looked up by the number stored with the chosen item; it is null when nothing is
    // chosen.
    const ObjectTypePtr t =
        m_model && EquipCmBox->currentIndex() >= 0 ? m_model->FindType(EquipCmBox->currentData().toInt()) : nullptr;
    // The tree is emptied only when a type is actually chosen.
    if (EquipCmBox->currentIndex() >= 0) {
        EquipTree->clear();
        if (!t)
            logError(QStringLiteral("TArhivFrm::EquipCmBoxChange Error: BAD READ PTR syst"));
    }
    if (t && t->Params && t->hasObjects() && DiagFrm) {
        // The chart frame gets the type's first object.
        DiagFrm->object = t->Objects->front();
        type = t;
        DiagFrm->ShowDiagnosticTools();
        // A hidden window with m_listWhenShown set defers the listing to setVisible and only marks
        // it pending.
        if (m_listWhenShown && isHidden()) {
            m_equipPending = true;
        } else {
            listEquipment(*t);
            // The link window's strips outlive a type choice: the new tree marks them, and the
            // chosen link's members and master, as a choice of the link does.
            if (isLinkWindow()) {
                markShownDevices();
                ChannelBoxChange();
            }
        }
    }
    // Outside the link window the equipment panel opens at the right edge, just below the top row.
    // With width 800 and panel width 329 it goes to x = 469; a narrow window keeps it at x = 1.
    if (EquipPnl->isHidden() && !isLinkWindow()) {
        EquipPnl->move(std::max(1, width() - EquipPnl->width() - 2), Panel1->height());
        EquipPnl->show();
        EquipPnl->raise();
    }
    QGuiApplication::restoreOverrideCursor();
    trace(QStringLiteral("TArhivFrm::EquipCmBoxChange Finally GO OUT"));
}

void TArhivFrm::listEquipment(const ObjectType &t)
{
    // Any pending listing is taken as done here, even if the type has no objects.
    m_equipPending = false;
    if (!t.Objects)
        return;
    // flLoaded keeps the no-access log lines quiet while the start-up is still listing.
    const bool loaded = m_host && m_host->state && m_host->state->flLoaded.load();
    // Every station's node and every listed device, looked up once: a walk of the tree per
    // device made filling the tree grow with the square of the devices.
    QHash<int32_t, QTreeWidgetItem *> stationNodes;
    QSet<const EquipObject *> listedObjects;
    for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *s = EquipTree->topLevelItem(i);
        // Collects the existing station nodes by number and the devices already listed, so that a
        // repeated call adds only devices that are new.
        if (const EquipObjectPtr so = nodeObject(s); so && !stationNodes.contains(so->Number))
            stationNodes.insert(so->Number, s); // the first node of a number wins
        for (int j = 0; j < s->childCount(); ++j)
            if (const EquipObjectPtr listedObject = nodeObject(s->child(j)))
                listedObjects.insert(listedObject.get());
    }
    for (const EquipObjectPtr &o : *t.Objects) {
        // Objects with station number 0 are not listed under any station.
        if (!o || o->Station == 0)
            continue;
        const EquipObjectPtr station = o->sttnPT.lock();
        if (!station) {
            logError(QStringLiteral("TArhivFrm::EquipCmBoxChange Error: BAD READ PTR eqIT->sttnPT"));
            continue;
        }
        // A station the operator may not see stays out of the panel, also while the start-up
        // runs (its devices' names and numbers are not his to browse).
        if (station->Access == 0) {
            if (loaded && m_host && m_host->log && !closing())
                m_host->log->line(LOG_ERROR,
                                  QStringLiteral("TArhivFrm::EquipCmBoxChange: No Users Grants for Station #") +
                                      QString::number(o->Station) + QLatin1Char(' ') + station->Name);
            continue;
        }
        // Station nodes are made the first time one of their devices is met, so stations without
        // listed devices get no node.
        QTreeWidgetItem *stationNode = stationNodes.value(o->Station);
        if (!stationNode) {
            stationNode = new QTreeWidgetItem(EquipTree, {station->Name});
            setNodeObject(stationNode, station);
            setMark(stationNode, StationNormal);
            stationNodes.insert(station->Number, stationNode);
        }
        // A device already in the tree keeps its node and its mark.
        if (listedObjects.contains(o.get()))
            continue;
        auto *node = new QTreeWidgetItem(stationNode, {arhivEquipText(*o)});
        setNodeObject(node, o);
        // New devices start unmarked.
        setMark(node, EquipHidden);
        listedObjects.insert(o.get());
    }
}

void TArhivFrm::setVisible(bool visible)
{
    // Listed before the window first paints: the operator sees the full panel at once.
    if (visible && m_equipPending)
        if (const ObjectTypePtr t = type.lock())
            listEquipment(*t);
    QWidget::setVisible(visible);
}

void TArhivFrm::rightsChanged()
{
    const ObjectTypePtr t = type.lock();
    // A pending listing will pick up the new rights when the window shows. Without a type, or in
    // the link window, there is nothing to rebuild here.
    if (m_equipPending || !t || isLinkWindow())
        return;
    // Blocks signals so that clearing and refilling the tree does not change the current item or
    // the check-box handling.
    const QSignalBlocker quiet(EquipTree);
    EquipTree->clear();
    listEquipment(*t);
    // The devices with strips keep their ticks.
    markShownDevices();
}

void TArhivFrm::markShownDevices()
{
    // Devices whose strips are still in chartList get the EquipShown mark again after a rebuild.
    // Strips whose object has expired are skipped.
    QSet<const EquipObject *> shown;
    for (const EQ_ARHIV &strip : DiagFrm->chartList)
        if (const EquipObjectPtr o = strip.object.lock())
            shown.insert(o.get());
    for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *s = EquipTree->topLevelItem(i);
        for (int j = 0; j < s->childCount(); ++j)
            if (const EquipObjectPtr o = nodeObject(s->child(j)); o && shown.contains(o.get()))
                setMark(s->child(j), EquipShown);
    }
}

void TArhivFrm::objectRenamed(const EquipObject &object)
{
    // A device is listed only under its station's node: the stations are few, their devices too.
    const QSignalBlocker quiet(EquipTree);
    for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *s = EquipTree->topLevelItem(i);
        const EquipObjectPtr station = nodeObject(s);
        if (!station)
            continue;
        // An object with TypeEQ 0 is matched against the station nodes only. The match is by
        // address, not by name or number.
        if (object.TypeEQ == 0) {
            if (station.get() == &object)
                s->setText(0, object.Name);
            continue;
        }
        // A device is searched only under the station node whose number matches its Station.
        if (station->Number != object.Station)
            continue;
        for (int k = 0; k < s->childCount(); ++k)
            if (nodeObject(s->child(k)).get() == &object)
                s->child(k)->setText(0, arhivEquipText(object));
    }
}

void TArhivFrm::stationRemoved()
{
    // The loader is stopped first, then EquipCmBoxChange clears the strips and lists the current
    // type's devices again.
    if (DiagFrm && DiagFrm->tmiLoad)
        DiagFrm->tmiLoad->stop();
    EquipCmBoxChange();
}

void TArhivFrm::EquipBtnClick()
{
    try {
        // Before the panel is toggled it is pulled back inside the window horizontally. It is also
        // moved to the client area's top if it sticks out above or below it.
        QRect r = EquipPnl->geometry();
        if (r.left() < 0)
            r.moveLeft(1);
        else if (r.left() > width() - r.width())
            r.moveLeft(std::max(1, width() - r.width()));
        if (r.top() < ClientPnl->y() || r.bottom() > ClientPnl->height())
            r.moveTop(ClientPnl->y());
        EquipPnl->move(r.topLeft());
        for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *s = EquipTree->topLevelItem(i);
            const EquipObjectPtr station = nodeObject(s);
            // Devices of stations that are now without access are dropped from the tree before it
            // is shown.
            if (station && station->Access == 0)
                qDeleteAll(s->takeChildren());
        }
        // Toggles the panel: hidden becomes visible and visible becomes hidden.
        EquipPnl->setVisible(EquipPnl->isHidden());
        if (EquipPnl->isVisible())
            refreshArhivNodeNames(EquipTree);
        // Brings the check button up to date with the current node.
        if (QTreeWidgetItem *n = EquipTree->currentItem())
            EquipTreeChange(n);
        if (EquipPnl->isVisible()) {
            EquipPnl->raise();
            // Only one floating panel is open at a time.
            CalendarPnl->hide();
            EquipBtn->setToolTip(QStringLiteral("Скрыть выбранные объекты"));
            EquipTree->setFocus();
        } else {
            EquipBtn->setToolTip(QStringLiteral("Показать выделенные объекты"));
        }
    } catch (...) {
    }
}

void TArhivFrm::EquipTreeChange(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // For a device node the button is pressed while the device carries any mark above EquipHidden.
    if (node->parent()) {
        CheckBtn->setEnabled(true);
        CheckBtn->setChecked(mark(node) > EquipHidden);
        return;
    }
    // A station's button is pressed only when every device under it is marked. A station with no
    // devices counts as pressed.
    bool all = true;
    for (int i = 0; i < node->childCount(); ++i)
        all = all && mark(node->child(i)) > EquipHidden;
    CheckBtn->setChecked(all);
}

void TArhivFrm::EquipTreeDblClick(QTreeWidgetItem *node)
{
    try {
        // Double-clicking a device toggles its mark as the check button would; station nodes are
        // ignored.
        if (node && node->parent()) {
            EquipTree->setCurrentItem(node);
            CheckBtnClick();
        }
    } catch (...) {
    }
}

void TArhivFrm::addStrip(const EquipObjectPtr &o, int32_t linkId)
{
    EQ_ARHIV strip;
    // Sort keys are multiples of ten in list order; the third strip gets 20. ApplyBtnClick
    // renumbers them the same way.
    strip.sortKey = 10 * int32_t(DiagFrm->chartList.size());
    strip.object = o;
    strip.linkId = linkId;
    DiagFrm->chartList.push_back(std::move(strip));
}

void TArhivFrm::removeStrip(const EquipObjectPtr &o)
{
    auto &list = DiagFrm->chartList;
    // The strip is found by the object it belongs to. If none matches, nothing changes.
    auto it = std::find_if(list.begin(), list.end(), [&](const EQ_ARHIV &e) { return e.object.lock() == o; });
    if (it == list.end())
        return;
    // Freeing a strip lays the window out one chart a row; the operator's layout comes back after.
    const int32_t single = DiagFrm->config.Single;
    DeleteChartStrip(*it);
    list.erase(it);
    if (list.empty())
        ClearBtnClick();
    if (DiagFrm->config.Single != single) {
        DiagFrm->config.Single = single;
        DiagFrm->applyRowLayout();
    } else if (!list.empty()) {
        DiagFrm->layoutStrips();
    }
}

void TArhivFrm::CheckBtnClick()
{
    if (!DiagFrm)
        return;
    QTreeWidgetItem *node = EquipTree->currentItem();
    if (!node)
        return;
    // In the link window a node must first pass linkCheck, and new strips carry the chosen link's
    // Id and the EquipLink mark. Elsewhere the Id is 0 and the mark is EquipShown.
    const bool links = isLinkWindow();
    if (links && !linkCheck(node))
        return;
    const CHANNEL *chosen = links ? chosenLink() : nullptr;
    const int32_t linkId = chosen ? chosen->Id : 0;
    const int addedMark = links ? EquipLink : EquipShown;
    if (node->parent()) {
        const EquipObjectPtr o = nodeObject(node);
        if (!o)
            return;
        // A device whose mark is below EquipShown gets a strip. A device with EquipShown or above
        // loses its strip and its mark.
        if (mark(node) < EquipShown) {
            CheckBtn->setChecked(true);
            addStrip(o, linkId);
            setMark(node, addedMark);
            ApplyBtn->setEnabled(true);
            if (links)
                SortChannelCharts();
        } else {
            removeStrip(o);
            CheckBtn->setChecked(false);
            setMark(node, EquipHidden);
        }
        return;
    }
    // On a station node a pressed button means all its devices are shown, and the click removes
    // all of them. Otherwise only the unmarked devices are added, and devices that already have
    // strips are left alone.
    const bool flat = CheckBtn->isChecked();
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        const EquipObjectPtr o = nodeObject(child);
        if (o) {
            if (flat) {
                setMark(child, EquipHidden);
                removeStrip(o);
            } else if (mark(child) == EquipHidden) {
                addStrip(o, linkId);
                setMark(child, addedMark);
                ApplyBtn->setEnabled(true);
            }
        } else if (mark(child) > EquipHidden) {
            setMark(child, EquipHidden);
        }
    }
    // The button and the node's expansion follow the new state: expanded after adding, collapsed
    // after removing.
    CheckBtn->setChecked(!flat);
    node->setExpanded(!flat);
    // The link window re-sorts its charts and saves its channel entries after a station-wide
    // change.
    if (links) {
        SortChannelCharts();
        SaveChannels();
    }
}

void TArhivFrm::AllUncheckBtnClick()
{
    try {
        // In the link window the operator must confirm; No is the default answer.
        if (isLinkWindow()) {
            MsgRequest box;
            box.text = msg(MsgId::sArhAllDelt);
            box.caption = msg(MsgId::sAtten);
            box.buttons = MB_YESNO;
            box.icon = MsgIcon::Question;
            box.topMost = true;
            box.defaultButton = IDNO;
            if (MessageBoxSeam::show(box) != IDYES)
                return;
        }
        // Every station returns to StationNormal and every device to EquipHidden, EquipLink
        // included.
        for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *s = EquipTree->topLevelItem(i);
            setMark(s, StationNormal);
            for (int j = 0; j < s->childCount(); ++j)
                setMark(s->child(j), EquipHidden);
        }
        CheckBtn->setChecked(false);
        // Each strip's widgets are destroyed before the list itself is cleared.
        for (EQ_ARHIV &e : DiagFrm->chartList)
            DeleteChartStrip(e);
        DiagFrm->chartList.clear();
        // Equipment masters had their strips; station masters stay.
        if (isLinkWindow() && linkRole.links)
            for (CHANNEL &c : linkRole.links->items)
                if (!c.FromServer && c.hasChosenMaster() && c.ChosenMaster.type != 0) {
                    c.ChosenMaster = {};
                    c.MasterLevel = 0;
                }
    } catch (...) {
    }
}

void TArhivFrm::DeleteChartStrip(EQ_ARHIV &strip)
{
    // A strip whose widgets were never built has nothing to delete.
    if (!strip.cntrl.panel)
        return;
    // While Single is 0 the layout switches to one chart a row before any strip is removed.
    // removeStrip saves and restores the operator's value around this.
    if (DiagFrm->config.Single == 0) {
        DiagFrm->config.Single = 1;
        DiagFrm->applyRowLayout();
    }
    // markBtn and panel are guarded pointers, so data() is null, and the delete does nothing, once
    // they are already gone.
    delete strip.cntrl.markBtn.data();
    if (TDiagChart *c = strip.cntrl.Graphics) {
        // The chart is tagged as no longer live before its data goes.
        c->setTag(ChartNoLive);
        c->legendText = nullptr;
        if (DiagFrm->host && DiagFrm->host->feed)
            std::erase_if(DiagFrm->host->feed->AddValueListPT,
                          [c](const _ChartValueAdd &v) { return v.chart == static_cast<TmiChart *>(c); });
        c->clearSeries();
        c->clearGraphs();
        if (const EquipObjectPtr o = strip.object.lock(); o && DiagFrm->host && DiagFrm->host->liveCharts)
            DiagFrm->host->liveCharts->clear(*o, c);
        delete c;
    }
    delete strip.cntrl.panel.data();
    // Resetting cntrl makes a second call on the same strip return early.
    strip.cntrl = {};
}

// ---- loading -----------------------------------------------------------------------------------

void TArhivFrm::ApplyBtnClick()
{
    // calendarTag is 1 for the whole call, so that CalendarChange ignores the selection changes
    // made while loading. Restore sets it back to 0 on every return, and it restores the wait
    // cursor only if this call set one.
    calendarTag = 1;
    struct Restore
    {
        TArhivFrm *w;
        bool cursor = false;
        ~Restore()
        {
            w->calendarTag = 0;
            if (cursor)
                QGuiApplication::restoreOverrideCursor();
        }
    } restore{this};
    if (!DiagFrm)
        return;
    // In the link window with entries present, Apply builds the link groups' live strips and
    // starts no archive load.
    if (isLinkWindow() && !DiagFrm->chartList.empty()) {
        // The link window's "Создать": the link groups' strips from their entries, live.
        SortChannelCharts();
        EquipPnl->hide();
        if (DiagFrm->CreateChannelGraphics())
            DiagFrm->fitLinkGroups();
        return;
    }
    // With no strips there is nothing to load: the operator is warned and the equipment panel is
    // opened.
    if (DiagFrm->chartList.empty()) {
        MsgRequest box;
        box.text = msg(MsgId::sArhNoEquip);
        box.caption = msg(MsgId::sAtten);
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
        if (EquipPnl->isHidden())
            EquipBtnClick();
        return;
    }
    // A running load is stopped before its period and charts are replaced.
    if (DiagFrm->tmiLoad)
        DiagFrm->tmiLoad->stop();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    restore.cursor = true;
    EquipPnl->hide();
    CalendarPnl->hide();
    // The date text is locked during a load; ClearBtnClick unlocks it.
    DataEdit->setReadOnly(true);

    // A time that fails to parse falls back to 00:00 for the begin and 24:00 for the end.
    int bh = 0, bm = 0, eh = 24, em = 0;
    const bool begOk = hoursMinutes(BegTimeEdt->text(), bh, bm);
    const bool endOk = hoursMinutes(EndTimeEdt->text(), eh, em);
    if (!begOk)
        bh = bm = 0;
    if (!endOk) {
        eh = 24;
        em = 0;
    }
    // The day count comes from DiagFrm->dayCount, which DayComboBoxChange sets, and is clamped to
    // 1..3 as in arhivWindow.
    const int days = std::clamp(int(DiagFrm->dayCount), 1, 3);
    const ArhivWindow window = arhivWindow(chosenDate, bh, bm, eh, em, days, gmt(), zone());
    DiagFrm->config.BegSec = window.begin;
    DiagFrm->config.EndSec = window.end;
    // The load's first moment in UTC: the window's UTC midnight plus begin seconds. A begin of
    // 30600 gives 08:30 UTC on utcDay.
    BeginTm = QDateTime(window.utcDay, QTime(0, 0), Qt::UTC).addSecs(window.begin);
    // Sort keys are renumbered by list position. Charts already built are emptied and given the
    // new axis range, and strips whose object has expired are left as they are.
    for (std::size_t k = 0; k < DiagFrm->chartList.size(); ++k) {
        EQ_ARHIV &e = DiagFrm->chartList[k];
        e.sortKey = int32_t(k) * 10;
        if (TDiagChart *c = e.cntrl.Graphics; c && !e.object.expired()) {
            c->clearSeries();
            c->xAxis->setRange(window.begin, window.end);
        }
    }
    DiagFrm->CreateGraphics();
    if (!DiagFrm->chartList.empty()) {
        try {
            DiagFrm->applyTimeWindow();
            DiagFrm->ShowDiagnosticTools();
        } catch (...) {
        }
    }
    ApplyBtn->setEnabled(false);
    ClearBtn->setEnabled(true);
    // The caption shows the chosen date followed by the waiting text until the loader replaces it
    // through setDateCaption.
    ArhDataLbl->setText(QString::asprintf("%02d.%02d.%d ", chosenDate.day(), chosenDate.month(), chosenDate.year()) +
                        msg(MsgId::sArhWaiting) + QStringLiteral("..."));
    if (!isLinkWindow()) {
        ArhDataLbl->show();
        // The host's MaxWidthMenu is enabled only for 2 or 3 days (combo index 1 or 2).
        if (m_host && m_host->tools && m_host->tools->MaxWidthMenu)
            m_host->tools->MaxWidthMenu->setEnabled(DayComboBox->currentIndex() >= 1);
    }
    StopBtn->setText(msg(MsgId::sArhBreak));
    StopBtn->setToolTip(QStringLiteral("Прервать загрузку архива"));
    StopBtn->setEnabled(true);
    EquipPnl->hide();
    if (!isLinkWindow()) {
        // The loader receives the typed local or GMT period and does its own conversion;
        // arhivWindow follows the same conversion so that the axes match it.
        TmiLoadPeriod period;
        period.date = chosenDate;
        period.begHour = bh;
        period.begMinute = bm;
        period.endHour = eh;
        period.endMinute = em;
        period.days = days;
        DiagFrm->StartTmiLoad(period);
    }
}

void TArhivFrm::StopBtnClick()
{
    // Nothing to pause or resume without a loader.
    if (!DiagFrm || !DiagFrm->tmiLoad || !DiagFrm->tmiLoad->loader())
        return;
    const std::shared_ptr<TTmiLoad> l = DiagFrm->tmiLoad->loader();
    // A running loader is paused and the button offers to continue; a paused one is resumed and
    // the button offers to stop again.
    if (l->flRun) {
        DiagFrm->PauseTmiLoad(true);
        StopBtn->setText(msg(MsgId::sArhNext));
        StopBtn->setToolTip(msg(MsgId::sArhNext) + QStringLiteral(" загрузку архива"));
    } else {
        DiagFrm->PauseTmiLoad(false);
        StopBtn->setText(msg(MsgId::sArhBreak));
        StopBtn->setToolTip(QStringLiteral("Прервать загрузку архива"));
    }
}

void TArhivFrm::ClearBtnClick()
{
    trace(QStringLiteral("TArhivFrm::ClearBtnClick GO IN"));
    if (DiagFrm) {
        DataEdit->setReadOnly(false);
        // The loader is told to stop and goes by itself; the strips go now, and the loader's
        // calls find them gone (no wait on this thread).
        if (DiagFrm->tmiLoad)
            DiagFrm->tmiLoad->stop();
        try {
            DiagFrm->DeleteGraphics();
        } catch (...) {
            logError(QStringLiteral("TArhivFrm::ClearBtnClick Error Calling of AllDiagnosticFrm->DeleteGraphics"));
        }
    }
    for (int i = 0; i < EquipTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *s = EquipTree->topLevelItem(i);
        for (int j = 0; j < s->childCount(); ++j)
            if (mark(s->child(j)) == EquipShown)
                setMark(s->child(j), EquipHidden);
    }
    // Outside the link window the equipment panel reopens after a clear, provided there are
    // stations to pick from.
    if (!isLinkWindow() && EquipPnl->isHidden() && EquipTree->topLevelItemCount() > 0) {
        EquipPnl->show();
        EquipPnl->raise();
    }
    ApplyBtn->setEnabled(true);
    ClearBtn->setEnabled(false);
    StopBtn->setEnabled(false);
    ArhDataLbl->setText(QStringLiteral(" "));
    ArhDataLbl->hide();
    trace(QStringLiteral("TArhivFrm::ClearBtnClick Finally GO OUT"));
}

// ---- date, time and panels ---------------------------------------------------------------------

void TArhivFrm::ShowCalendarMonth()
{
    // The caption follows the month shown, which can differ from the chosen date's month after
    // browsing.
    CalendarMonthPnl->setText(monthName(Calendar->monthShown()) + QLatin1Char(' ') +
                              QString::number(Calendar->yearShown()));
}

void TArhivFrm::CalendarDownBtnClick()
{
    try {
        if (CalendarPnl->isVisible()) {
            CalendarPnl->hide();
            CalendarDownBtn->setToolTip(QStringLiteral("Показать календарь"));
        } else {
            // The calendar opens 80 pixels left of its button, never past the window's left edge,
            // just below the top row. The equipment panel is closed.
            CalendarPnl->move(std::max(0, CalendarDownBtn->mapTo(this, QPoint(0, 0)).x() - 80), Panel1->height());
            CalendarPnl->show();
            CalendarPnl->raise();
            ShowCalendarMonth();
            EquipPnl->hide();
            CalendarDownBtn->setToolTip(QStringLiteral("Скрыть календарь"));
        }
    } catch (...) {
    }
}

void TArhivFrm::CalendarPrevBtnClick()
{
    Calendar->showPreviousMonth();
    ShowCalendarMonth();
}

void TArhivFrm::CalendarNextBtnClick()
{
    Calendar->showNextMonth();
    ShowCalendarMonth();
}

void TArhivFrm::CalendarChange()
{
    // A load in progress and the loading's own stepping leave the chosen date alone.
    const std::shared_ptr<TTmiLoad> l = DiagFrm && DiagFrm->tmiLoad ? DiagFrm->tmiLoad->loader() : nullptr;
    // The chosen date follows the calendar only when there are no strips, or when neither
    // ApplyBtnClick (calendarTag) nor a running loader is at work. Otherwise the selection changes
    // without moving the date being loaded.
    if (!DiagFrm || DiagFrm->chartList.empty() || (calendarTag == 0 && (!l || !l->flRun))) {
        chosenDate = Calendar->selectedDate();
        DiagFrm->archiveDate = chosenDate;
        setDateText(chosenDate, false);
    }
}

void TArhivFrm::CalendarDblClick()
{
    // Double-clicking a day picks it, closes the calendar and reloads. Running loads are stopped,
    // and every chart is re-tagged and emptied first.
    chosenDate = Calendar->selectedDate();
    DiagFrm->archiveDate = chosenDate;
    setDateText(chosenDate);
    CalendarPnl->hide();
    DataEdit->setFocus();
    if (!DiagFrm)
        return;
    if (DiagFrm->tmiLoad)
        DiagFrm->tmiLoad->stop();
    for (EQ_ARHIV &e : DiagFrm->chartList)
        if (TDiagChart *c = e.cntrl.Graphics) {
            c->setTag(0);
            c->clearSeries();
            c->requestReplot();
        }
    // ApplyBtnClick warns and opens the equipment panel when there are no strips to load.
    ApplyBtnClick();
}

void TArhivFrm::CalendarKeyPress(int key)
{
    if (key != Qt::Key_Escape)
        return;
    // Escape closes the calendar first; if the calendar is already closed, it closes the equipment
    // panel.
    if (CalendarPnl->isVisible())
        CalendarPnl->hide();
    else if (EquipPnl->isVisible())
        EquipPnl->hide();
    DataEdit->setFocus();
}

void TArhivFrm::DataEditChange()
{
    // Parses "dd.mm.yyyy" part by part on top of the calendar's current date.
    QString text = DataEdit->text();
    text.replace(QLatin1Char(' '), QLatin1Char('0'));
    QDate d = Calendar->selectedDate();
    const int firstDot = text.indexOf(QLatin1Char('.'));
    // Each part is given to the calendar on its own; a part it refuses stays as it was.
    if (firstDot >= 0) {
        bool ok = false;
        const int day = text.left(firstDot).toInt(&ok);
        // Each part is taken only if it gives a valid date together with the others. With 15 March
        // selected, "31.04" first gives 31 March; April 31 is then invalid, so the month stays
        // March.
        if (ok && QDate(d.year(), d.month(), day).isValid())
            d = QDate(d.year(), d.month(), day);
        const int secondDot = text.indexOf(QLatin1Char('.'), firstDot + 1);
        const int month = text.mid(firstDot + 1, secondDot < 0 ? -1 : secondDot - firstDot - 1).toInt(&ok);
        if (ok && QDate(d.year(), month, d.day()).isValid())
            d = QDate(d.year(), month, d.day());
    }
    bool ok = false;
    // The year is the text after the last dot. Without any dot the whole text is read as the year,
    // since lastIndexOf returns −1.
    const int year = text.mid(text.lastIndexOf(QLatin1Char('.')) + 1).toInt(&ok);
    if (ok && QDate(year, d.month(), d.day()).isValid())
        d = QDate(year, d.month(), d.day());
    // Blocking the calendar keeps CalendarChange from writing the date back into the text being
    // typed.
    const QSignalBlocker block(Calendar);
    Calendar->setSelectedDate(d);
    Calendar->setCurrentPage(d.year(), d.month());
    chosenDate = d;
    DiagFrm->archiveDate = d;
}

void TArhivFrm::DateUpDnClick(bool up)
{
    try {
        QDate d = Calendar->selectedDate();
        // A backward step starts from the calendar's selection; a forward step starts from the
        // chosen date.
        if (!up) {
            d = d.addDays(-1);
        } else {
            // Forward steps from the chosen date, whatever month the calendar was browsed to.
            if (d.day() != chosenDate.day())
                d = chosenDate;
            d = d.addDays(1);
        }
        {
            const QSignalBlocker block(Calendar);
            Calendar->setSelectedDate(d);
            Calendar->setCurrentPage(d.year(), d.month());
        }
        ShowCalendarMonth();
        chosenDate = d;
        DiagFrm->archiveDate = d;
        setDateText(d);
        // With strips present each step reloads the new day at once.
        if (DiagFrm && !DiagFrm->chartList.empty())
            ApplyBtnClick();
    } catch (...) {
        // ApplyBtnClick sets a wait cursor; if an exception escapes, the cursor is restored here.
        QGuiApplication::restoreOverrideCursor();
    }
}

void TArhivFrm::DayComboBoxChange()
{
    const int i = DayComboBox->currentIndex();
    // Index 0..2 becomes 1..3 days; any other index, including −1, changes nothing.
    if (i >= 0 && i <= 2 && DiagFrm) {
        DiagFrm->dayCount = i + 1;
        DiagFrm->archiveDayIndex = i;
    }
}

void TArhivFrm::BegTimeEdtChange(QLineEdit *sender)
{
    if (!sender)
        return;
    // Corrects the typed text with arhivTimeText. The cursor, or the start of the selection, is
    // kept as far as the new text allows.
    const QString fixed = arhivTimeText(sender->text());
    if (fixed != sender->text()) {
        const int at = sender->hasSelectedText() ? sender->selectionStart() : sender->cursorPosition();
        sender->setText(fixed);
        if (at > 0)
            sender->setCursorPosition(std::min(at, int(fixed.size())));
    }
    int bh, bm, eh, em;
    const int days = DiagFrm ? std::clamp(int(DiagFrm->dayCount), 1, 3) : 1;
    // Both fields are read again, whichever of them was edited, because validity depends on the
    // pair.
    const bool ok = hoursMinutes(BegTimeEdt->text(), bh, bm) && hoursMinutes(EndTimeEdt->text(), eh, em);
    const int begin = ok ? bh * 3600 + bm * 60 : 0;
    // The end is counted across the extra days. Begin 22:00 and end 06:00 give 79200 and 21600 for
    // 1 day, which is invalid. For 2 days the end is 108000, which is valid.
    const int end = ok ? eh * 3600 + days * 86400 + em * 60 - 86400 : 0;
    // A valid pair clears the highlight on both fields; an invalid pair highlights only the field
    // being edited.
    if (ok && begin < end) {
        BegTimeEdt->setStyleSheet(QString());
        EndTimeEdt->setStyleSheet(QString());
    } else {
        sender->setStyleSheet(QStringLiteral("background: yellow"));
    }
}

// ---- events --------------------------------------------------------------------------------------

void TArhivFrm::FormShow()
{
    trace(QStringLiteral("TArhivFrm::FormShow GO IN"));
    try {
        // The host's diagnostic label shows this window's title.
        if (m_host && m_host->tools && m_host->tools->DiagLbl)
            m_host->tools->DiagLbl->setText(QStringLiteral(" ") + windowTitle());
        if (DiagFrm && m_host && m_host->tools)
            DiagFrm->ShowDiagnosticTools();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TArhivFrm::FormShow Error: ") + QString::fromLocal8Bit(e.what()));
    }
    trace(QStringLiteral("TArhivFrm::FormShow GO OUT"));
}

void TArhivFrm::FormActivate()
{
    trace(QStringLiteral("TArhivFrm::FormActivate GO IN"));
    try {
        // Only windows that do not live in the main window's client area make themselves the
        // host's active chart form on activation.
        const bool inClient = m_host && m_host->settings && m_host->settings->MainWin.ChildInClient;
        if (!inClient && m_host) {
            if (DiagFrm && m_host->tools)
                DiagFrm->ShowDiagnosticTools();
            if (m_host->ActiveChartForm)
                *m_host->ActiveChartForm = this;
        }
        if (m_host && m_host->tools && m_host->tools->DiagLbl)
            m_host->tools->DiagLbl->setText(QStringLiteral(" ") + windowTitle());
    } catch (const std::exception &e) {
        logError(QStringLiteral("TArhivFrm::FormActivate Error: ") + QString::fromLocal8Bit(e.what()));
    }
    trace(QStringLiteral("TArhivFrm::FormActivate GO OUT"));
}

void TArhivFrm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The start-up's link window reads the store on its first showing; a window the network tree
    // made has read it already (LoadChannels reads once per window).
    if (isLinkWindow())
        LoadChannels();
    // Station and device names may have changed while the window was hidden.
    refreshArhivNodeNames(EquipTree);
    FormShow();
}

void TArhivFrm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Runs FormActivate only when the window gains activation, not when it loses it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TArhivFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The floating panels stay inside the window.
    for (QWidget *p : {EquipPnl, CalendarPnl}) {
        if (!p)
            continue;
        QPoint at = p->pos();
        at.setX(std::clamp(at.x(), 0, std::max(0, width() - p->width())));
        at.setY(std::clamp(at.y(), Panel1->height(), std::max(Panel1->height(), height() - p->height() / 2)));
        p->move(at);
    }
}

bool TArhivFrm::eventFilter(QObject *watched, QEvent *event)
{
    // A link group's header spans the group's width, above its strips.
    if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("GroupPnl"))
        if (auto *g = qobject_cast<QFrame *>(watched))
            if (auto *h = g->findChild<QWidget *>(QStringLiteral("HeaderPnl"), Qt::FindDirectChildrenOnly))
                h->setGeometry(g->contentsRect().left(), g->contentsRect().top(), g->contentsRect().width(),
                               h->height());
    // In the link window headerEvent can consume events on any watched widget before the checks
    // below.
    if (auto *w = qobject_cast<QWidget *>(watched); w && isLinkWindow() && headerEvent(w, event))
        return true;
    if (watched == Calendar && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only Escape is taken from the calendar; other keys reach it as usual.
        if (key == Qt::Key_Escape) {
            CalendarKeyPress(key);
            return true;
        }
    }
    const QEvent::Type type = event->type();
    if (watched == EquipToolPnl &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        auto *me = static_cast<QMouseEvent *>(event);
        switch (type) {
        case QEvent::MouseButtonPress:
            // A press on the tool strip starts a drag and records where the strip was grabbed.
            m_dragging = true;
            m_dragStart = me->position().toPoint();
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                if (EquipToolPnl->cursor().shape() != Qt::ClosedHandCursor)
                    EquipToolPnl->setCursor(Qt::ClosedHandCursor);
                // The panel's new top-left is the cursor in window coordinates minus the grab
                // offset. While dragging, a move outside the allowed area is skipped rather than
                // clamped.
                const QPoint p = mapFromGlobal(me->globalPosition().toPoint()) - m_dragStart;
                if (p.x() >= 0 && p.x() <= width() - EquipPnl->width() / 2 && p.y() >= Panel1->height() &&
                    p.y() <= height() - EquipPnl->height() / 2)
                    EquipPnl->move(p);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                // On release the position is clamped. An x past width − half the panel's width
                // snaps to width − panel width. A y below the top row's height is raised to it,
                // and a y past height − half the panel's height is held there.
                QPoint p = mapFromGlobal(me->globalPosition().toPoint()) - m_dragStart;
                if (p.x() < 0)
                    p.setX(0);
                if (p.x() > width() - EquipPnl->width() / 2)
                    p.setX(width() - EquipPnl->width());
                if (p.y() < Panel1->height())
                    p.setY(Panel1->height());
                if (p.y() > height() - EquipPnl->height() / 2)
                    p.setY(height() - EquipPnl->height() / 2);
                EquipPnl->move(p);
            }
            // A release ends any drag and gives the strip back its pointing-hand cursor.
            m_dragging = false;
            EquipToolPnl->setCursor(Qt::PointingHandCursor);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace duve
