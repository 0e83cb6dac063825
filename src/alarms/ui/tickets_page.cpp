/*
 * Builds the trouble-ticket page from several parts: a tool row, a hint row, the event list with
 * its row delegate, a note panel with a number list, and a popup calendar. It wires their signals
 * to the handlers below. The views show models owned by the TroubleTickets book, and operator
 * actions become book calls such as startDayLoad, startNoteJob and setTicketNumber. The page
 * registers as the book's view and offers showTicket* and similar methods that put results on
 * screen. Integer tag fields carry state between clicks, and two timers drive the tab blink and
 * the Load animation.
 */
#include "alarms/ui/tickets_page.h"

#include "main/my_data.h"
#include "transport/messages.h"

#include <QAction>
#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace duve {

namespace {

constexpr int kTicketTextLimit = 60; // the width of the ticket column

// The Load button's four animation frames: a dot going round.
QIcon loadFrame(int frame)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.5));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    static const QPointF spots[4] = {{8, 3}, {13, 8}, {8, 13}, {3, 8}};
    p.setBrush(QColor(0x00, 0x60, 0xC0));
    p.setPen(Qt::NoPen);
    // Frame 1 puts the dot at the top, 2 right, 3 bottom, 4 left, so counting 1 to 4 moves it
    // clockwise; frame 0 would draw the same as frame 4.
    p.drawEllipse(spots[(frame + 3) % 4], 2.5, 2.5);
    return QIcon(pm);
}

QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// The page's tab picture. A blinking tab swaps two pictures of one size, which the tab bar redraws
// in the tab alone; the tab widget's own call lays the whole widget out again and repaints every
// page under the tabs, twice a second for as long as a ticket waits.
void setSheetIcon(QTabWidget &tabs, int index, const QIcon &icon)
{
    // The tab-bar path is taken only to swap one real picture for another; a first icon, a null
    // icon or an index of -1 goes through the tab widget.
    if (index >= 0 && !icon.isNull() && !tabs.tabIcon(index).isNull())
        tabs.tabBar()->setTabIcon(index, icon);
    else
        tabs.setTabIcon(index, icon);
}

} // namespace

// ---- drawing ----

TicketRowDelegate::TicketRowDelegate(const MainSettings &settings, TMyData *data, QObject *parent)
    : QStyledItemDelegate(parent), m_settings(settings), m_data(data)
{}

void TicketRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Rows without an event id get neither the severity colours nor the notes-column image.
    const bool hasRecord = index.data(AlarmEventIdRole).isValid();
    const int severity = index.data(AlarmSeverityRole).toInt();
    const bool active = index.data(AlarmActiveRole).toBool();
    // The first, third, ... row is shaded, and its severity colour lightened with it.
    const bool shaded = index.row() % 2 == 0;
    const QColor back = shaded ? rowShadeColor : rowColor;
    const bool selected = option.state & QStyle::State_Selected;
    QColor fill = back;
    QColor text = option.palette.color(QPalette::Text);
    if (selected) {
        fill = option.palette.color(QPalette::Highlight);
        text = option.palette.color(QPalette::HighlightedText);
    } else if (hasRecord && active && index.column() >= TC_TICKET && index.column() <= TC_TIME && severity >= 1 &&
               severity <= 4) {
        const uint32_t sev = m_settings.StatusColors[std::size_t(severity)];
        // Shaded rows take the lightened severity colour, so the row alternation stays visible
        // inside coloured rows.
        fill = QColor(rgbFromColorRef(shaded ? lightenTicketColor(sev) : sev));
        text = QColor(rgbFromColorRef(m_settings.StatusTextColors[std::size_t(severity)]));
    }
    // save and restore keep the pen and font set below from carrying over to the next cell the
    // view paints.
    painter->save();
    painter->fillRect(option.rect, fill);
    QRect r = option.rect;
    // In the notes column the severity image comes first and the text starts after it: a 16-pixel
    // image in a cell at x 0 is drawn at 2 and the text begins at 0+16+2+2 = 20. Other columns
    // only indent the text by 6.
    if (index.column() == TC_NOTES) {
        if (m_data && hasRecord) {
            const QImage img = m_data->AlarmImg_Tree.image(severity);
            if (!img.isNull()) {
                painter->drawImage(QPoint(r.left() + 2, r.top() + (r.height() - img.height()) / 2), img);
                r.setLeft(r.left() + img.width() + 2);
            }
        }
        r.setLeft(r.left() + 2);
    } else {
        r.setLeft(r.left() + 6);
    }
    painter->setPen(text);
    painter->setFont(option.font);
    // Text wider than what is left of the cell is cut with an ellipsis at the right.
    const QString shown = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width());
    painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shown);
    // The dotted focus frame is drawn only on the notes cell; a focused cell in any other column
    // shows none.
    if ((option.state & QStyle::State_HasFocus) && index.column() == TC_NOTES) {
        painter->setPen(QPen(text, 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

// ---- the page ----

TTicketPage::TTicketPage(TroubleTickets &book, const MainSettings &settings, TMyData *data, QWidget *sheet,
                         QTabWidget *tabs, QMenu *popup)
    : QWidget(sheet), m_book(book), m_settings(settings), m_data(data), m_sheet(sheet), m_tabs(tabs), m_popup(popup)
{
    setObjectName(QStringLiteral("TTicket_Page"));
    // With a sheet given, the page fills it: the sheet gets a margin-free vertical layout if it
    // has none, and the page is added to it.
    if (sheet) {
        if (!sheet->layout()) {
            auto *l = new QVBoxLayout(sheet);
            l->setContentsMargins(0, 0, 0, 0);
        }
        sheet->layout()->addWidget(this);
    }
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(2);

    // Each widget gets its member's name as object name; the popup's actions are later looked up
    // by such names with findChild.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    const auto tool = [&](const char *name, const QString &text, const QString &tip) {
        auto *b = new QToolButton(this);
        named(b, name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };

    // Tool panel.
    TTicket_ToolPnl = named(new QWidget(this), "TTicket_ToolPnl");
    auto *toolRow = new QHBoxLayout(TTicket_ToolPnl);
    toolRow->setContentsMargins(4, 2, 4, 2);
    TTicket_TotalLbl = static_cast<QLabel *>(named(new QLabel(QStringLiteral("Total:"), this), "TTicket_TotalLbl"));
    TTicket_CalendarBtn = tool("TTicket_CalendarBtn", QStringLiteral("..."), QStringLiteral("Calendar"));
    TTicket_LoadBtn =
        static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Load..."), this), "TTicket_LoadBtn"));
    // Frame 1 is also the resting frame that resetLoadButton puts back.
    TTicket_LoadBtn->setIcon(loadFrame(1));
    TTicket_NoteBtn = tool("TTicket_NoteBtn", QStringLiteral("Notes"), QStringLiteral("Notes"));
    TTicket_NoteBtn->setCheckable(true);
    toolRow->addWidget(TTicket_TotalLbl);
    toolRow->addStretch(1);
    toolRow->addWidget(TTicket_CalendarBtn);
    toolRow->addWidget(TTicket_LoadBtn);
    toolRow->addWidget(TTicket_NoteBtn);
    main->addWidget(TTicket_ToolPnl);

    // Hint panel.
    TTicket_HintPnl = named(new QFrame(this), "TTicket_HintPnl");
    static_cast<QFrame *>(TTicket_HintPnl)->setFrameShape(QFrame::StyledPanel);
    auto *hintRow = new QHBoxLayout(TTicket_HintPnl);
    hintRow->setContentsMargins(6, 2, 2, 2);
    const auto hintLabel = [&](const char *name) {
        auto *l = static_cast<QLabel *>(named(new QLabel(this), name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    TTicket_HintEquipBodyLbl = hintLabel("TTicket_HintEquipBodyLbl");
    TTicket_HintEventBodyLbl = hintLabel("TTicket_HintEventBodyLbl");
    TTicket_HintDescBodyLbl = hintLabel("TTicket_HintDescBodyLbl");
    TTicket_HintLoadLbl = static_cast<QLabel *>(named(new QLabel(this), "TTicket_HintLoadLbl"));
    TTicket_HintInfoLbl = static_cast<QLabel *>(named(new QLabel(this), "TTicket_HintInfoLbl"));
    // The load and info labels stay hidden until showTicketLoadHint or showTicketInfoHint fills
    // them.
    for (QLabel *l : {TTicket_HintLoadLbl, TTicket_HintInfoLbl}) {
        l->setFrameShape(QFrame::Box);
        l->setMargin(2);
        l->hide();
    }
    TTicket_HintInfoLbl->setToolTip(QStringLiteral("Ticket numbers: click to show or hide their list"));
    TTicket_HintInfoLbl->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; eventFilter turns a mouse release on this label into
    // TTicket_HintInfoLblClick.
    TTicket_HintInfoLbl->installEventFilter(this);
    hintRow->addWidget(TTicket_HintEquipBodyLbl);
    hintRow->addWidget(TTicket_HintEventBodyLbl);
    hintRow->addWidget(TTicket_HintDescBodyLbl, 1);
    hintRow->addWidget(TTicket_HintLoadLbl);
    hintRow->addWidget(TTicket_HintInfoLbl);
    main->addWidget(TTicket_HintPnl);

    // The list and the note panel.
    TTicket_Splitter = static_cast<QSplitter *>(named(new QSplitter(Qt::Horizontal, this), "TTicket_Splitter"));
    TTicket_ListView = static_cast<QTreeView *>(named(new QTreeView(TTicket_Splitter), "TTicket_ListView"));
    TTicket_ListView->setRootIsDecorated(false);
    TTicket_ListView->setUniformRowHeights(true);
    TTicket_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    TTicket_ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    TTicket_ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list shows the book's event model itself; its row numbers are passed to eventAt to reach
    // an event.
    TTicket_ListView->setModel(m_book.events());
    m_delegate = new TicketRowDelegate(m_settings, m_data, this);
    TTicket_ListView->setItemDelegate(m_delegate);
    TTicket_ListView->header()->setSectionsClickable(true);
    TTicket_ListView->header()->setSortIndicatorShown(false);
    // One width per column, TC_COUNT entries in column order.
    const int widths[TC_COUNT] = {70, 160, 130, 150, 150, 100, 150, 150, 250, 90};
    for (int c = 0; c < TC_COUNT; ++c)
        TTicket_ListView->setColumnWidth(c, widths[c]);
    // The event model's filter picture is set only when image data is available.
    if (m_data)
        m_book.events()->filterImage = m_data->AlarmImg_Tree.image(23);

    TTicket_NotePnl = named(new QWidget(TTicket_Splitter), "TTicket_NotePnl");
    auto *note = new QVBoxLayout(TTicket_NotePnl);
    note->setContentsMargins(2, 0, 0, 0);
    TTicket_NoteUserLbl = static_cast<QLabel *>(named(new QLabel(TTicket_NotePnl), "TTicket_NoteUserLbl"));
    TTicket_NoteNumList = static_cast<QTreeView *>(named(new QTreeView(TTicket_NotePnl), "TTicket_NoteNumList"));
    TTicket_NoteNumList->setRootIsDecorated(false);
    // The number list shows the book's numbers model; selectedNumber maps its rows straight onto
    // tcktNumberList, and it stays hidden until HintInfoTag becomes 1.
    TTicket_NoteNumList->setModel(m_book.numbers());
    TTicket_NoteNumList->setSelectionBehavior(QAbstractItemView::SelectRows);
    TTicket_NoteNumList->setContextMenuPolicy(Qt::CustomContextMenu);
    TTicket_NoteNumList->hide();
    TTicket_NoteMemo = static_cast<QPlainTextEdit *>(named(new QPlainTextEdit(TTicket_NotePnl), "TTicket_NoteMemo"));
    auto *navRow = new QHBoxLayout;
    TTicket_NoteFirstBtn = tool("TTicket_NoteFirstBtn", QStringLiteral("|<"), QStringLiteral("First note"));
    TTicket_NotePrevBtn = tool("TTicket_NotePrevBtn", QStringLiteral("<"), QStringLiteral("Previous note"));
    TTicket_NoteCntLbl =
        static_cast<QLabel *>(named(new QLabel(QStringLiteral(".."), TTicket_NotePnl), "TTicket_NoteCntLbl"));
    TTicket_NoteCntLbl->setAlignment(Qt::AlignCenter);
    TTicket_NoteNextBtn = tool("TTicket_NoteNextBtn", QStringLiteral(">"), QStringLiteral("Next note"));
    TTicket_NoteLastBtn = tool("TTicket_NoteLastBtn", QStringLiteral(">|"), QStringLiteral("Last note"));
    TTicket_NoteQueryBtn = tool("TTicket_NoteQueryBtn", QStringLiteral("?"), QStringLiteral("Load notes"));
    TTicket_NoteAddBtn = tool("TTicket_NoteAddBtn", QStringLiteral("+"), QStringLiteral("Save as a new note"));
    TTicket_NoteDelBtn = tool("TTicket_NoteDelBtn", QStringLiteral("x"), QStringLiteral("Remove the note"));
    for (QWidget *w : std::initializer_list<QWidget *>{TTicket_NoteFirstBtn, TTicket_NotePrevBtn, TTicket_NoteCntLbl,
                                                       TTicket_NoteNextBtn, TTicket_NoteLastBtn})
        navRow->addWidget(w);
    navRow->addStretch(1);
    for (QWidget *w : {TTicket_NoteQueryBtn, TTicket_NoteAddBtn, TTicket_NoteDelBtn})
        navRow->addWidget(w);
    note->addWidget(TTicket_NoteUserLbl);
    note->addWidget(TTicket_NoteNumList, 1);
    note->addWidget(TTicket_NoteMemo, 1);
    note->addLayout(navRow);
    // The note panel starts hidden; the Notes button or a click on the info label opens it.
    TTicket_NotePnl->hide();
    // Extra width is shared 3 to 1 between the list and the note panel.
    TTicket_Splitter->setStretchFactor(0, 3);
    TTicket_Splitter->setStretchFactor(1, 1);
    main->addWidget(TTicket_Splitter, 1);

    TTicket_MonthCalendar = static_cast<QCalendarWidget *>(named(new QCalendarWidget(this), "TTicket_MonthCalendar"));
    // As a Qt::Popup the calendar is its own top-level window, placed by TTicket_CalendarBtnClick
    // and closed when the user clicks outside it.
    TTicket_MonthCalendar->setWindowFlags(Qt::Popup);
    TTicket_MonthCalendar->hide();

    // An Edit Ticket action already in the given popup is reused; without one a hidden action is
    // added, and a popup is created when none was given, so from here on m_popup and
    // Menu_EditTicket are both set.
    Menu_EditTicket = m_popup ? m_popup->findChild<QAction *>(QStringLiteral("Menu_EditTicket")) : nullptr;
    if (!Menu_EditTicket) {
        if (!m_popup)
            m_popup = new QMenu(this);
        Menu_EditTicket = m_popup->addAction(QStringLiteral("Edit Ticket..."));
        Menu_EditTicket->setObjectName(QStringLiteral("Menu_EditTicket"));
        Menu_EditTicket->setVisible(false);
    }

    // At 500 ms the tab icon swaps twice a second; the 400 ms animation timer moves the Load dot
    // one step per tick.
    m_blink = new QTimer(this);
    m_blink->setInterval(500);
    m_anim = new QTimer(this);
    m_anim->setInterval(400);
    // The label's normal text colour, kept so animate can alternate it with gray and
    // resetLoadButton can restore it.
    m_loadColor = TTicket_HintLoadLbl->palette().color(QPalette::WindowText);

    connect(Menu_EditTicket, &QAction::triggered, this, &TTicketPage::Menu_EditTicketClick);
    connect(TTicket_NoteBtn, &QToolButton::clicked, this, &TTicketPage::TTicket_NoteBtnClick);
    connect(TTicket_NoteQueryBtn, &QToolButton::clicked, this, &TTicketPage::TTicket_NoteQueryBtnClick);
    connect(TTicket_NoteAddBtn, &QToolButton::clicked, this, &TTicketPage::TTicket_NoteAddBtnClick);
    connect(TTicket_NoteDelBtn, &QToolButton::clicked, this, &TTicketPage::TTicket_NoteDelBtnClick);
    // The lambdas read the Note*Tag members when the button is clicked, so each press uses the
    // tags of the note shown at that moment.
    connect(TTicket_NoteFirstBtn, &QToolButton::clicked, this, [this] { TTicket_NoteNavClick(NoteFirstTag); });
    connect(TTicket_NotePrevBtn, &QToolButton::clicked, this, [this] { TTicket_NoteNavClick(NotePrevTag); });
    connect(TTicket_NoteNextBtn, &QToolButton::clicked, this, [this] { TTicket_NoteNavClick(NoteNextTag); });
    connect(TTicket_NoteLastBtn, &QToolButton::clicked, this, [this] { TTicket_NoteNavClick(NoteLastTag); });
    connect(TTicket_LoadBtn, &QPushButton::clicked, this, &TTicketPage::TTicket_LoadBtnClick);
    connect(TTicket_CalendarBtn, &QToolButton::clicked, this, &TTicketPage::TTicket_CalendarBtnClick);
    connect(TTicket_MonthCalendar, &QCalendarWidget::activated, this, &TTicketPage::TTicket_MonthCalendarDblClick);
    connect(TTicket_ListView->header(), &QHeaderView::sectionClicked, this, &TTicketPage::TTicket_ListViewColumnClick);
    // The view has a selection model only after setModel above, so this connection has to follow
    // it.
    connect(TTicket_ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TTicketPage::TTicket_ListViewSelectItem);
    connect(TTicket_ListView, &QTreeView::customContextMenuRequested, this, &TTicketPage::TTicket_ListViewMouseDown);
    connect(TTicket_NoteNumList, &QTreeView::customContextMenuRequested, this,
            &TTicketPage::TTicket_NoteNumListMouseDown);
    // A double-click opens the parameters of the selected event, and only when a showParameters
    // callback is set.
    connect(TTicket_ListView, &QTreeView::doubleClicked, this, [this] {
        if (const ALARM_DATA *e = selectedEvent(); e && showParameters)
            showParameters(*e);
    });
    // Each tick flips m_blinkFrame and shows picture 7 for 1 and picture 4 for 0; picture 4 is
    // also what the tab keeps once blinking stops.
    connect(m_blink, &QTimer::timeout, this, [this] {
        if (!m_tabs || !m_sheet)
            return;
        m_blinkFrame ^= 1;
        if (m_data)
            setSheetIcon(*m_tabs, m_tabs->indexOf(m_sheet),
                         QPixmap::fromImage(m_data->AlarmImg_TabCntrl.image(m_blinkFrame ? 7 : 4)));
    });
    connect(m_anim, &QTimer::timeout, this, &TTicketPage::animate);
    if (m_tabs) {
        // Only a switch to this page's own tab stops the blink and refreshes the hint; switching
        // to another tab leaves the blink running.
        connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
            if (!ticketTabActive())
                return;
            // Looking at the page stops its blinking.
            m_blink->stop();
            m_blinkOn = false;
            if (m_data)
                setSheetIcon(*m_tabs, m_tabs->indexOf(m_sheet), QPixmap::fromImage(m_data->AlarmImg_TabCntrl.image(4)));
            ShowTicketHint(selectedEvent());
        });
    }
    m_book.view = this;
}

TTicketPage::~TTicketPage()
{
    // The pointer is cleared only while it still names this page, so a newer page's registration
    // survives.
    if (m_book.view == this)
        m_book.view = nullptr;
}

// While the number list is shown a refresh also reloads the numbers: No refuses the refresh, and
// so does Yes when the lowest bit of TicketListFlags is set; otherwise the number load starts and
// the refresh may go ahead. With the list hidden the refresh is always allowed.
bool TTicketPage::ticketRefreshAllowed()
{
    if (!TTicket_NoteNumList->isVisible())
        return true;
    if (ask(QStringLiteral("Do You want to update the List of Trouble Tickets Number?"), MB_YESNO, MsgIcon::Warning) !=
        IDYES)
        return false;
    if (m_book.TicketListFlags & 1)
        return false;
    m_book.startNumberLoad();
    return true;
}

QString TTicketPage::loginUser() const
{
    // Empty when the book has no userName hook.
    return m_book.hooks.userName ? m_book.hooks.userName() : QString();
}

// Every question on the page goes through here: a topmost box with the attention caption, shown by
// MessageBoxSeam::show, returning its button code such as IDYES or IDCANCEL.
int TTicketPage::ask(const QString &text, int buttons, MsgIcon icon, int defaultButton) const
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

const ALARM_DATA *TTicketPage::selectedEvent() const
{
    const QModelIndex i = TTicket_ListView->currentIndex();
    // A current index alone is not enough: the row must also be selected, so after the selection
    // is cleared this returns null even though the view keeps a current index.
    if (!i.isValid() || !TTicket_ListView->selectionModel()->isRowSelected(i.row(), {}))
        return nullptr;
    return m_book.events()->eventAt(i.row());
}

const ALARM_DATA *TTicketPage::selectedNumber() const
{
    const QModelIndex i = TTicket_NoteNumList->currentIndex();
    // A row at or past the end of tcktNumberList gives null.
    if (!i.isValid() || i.row() >= int(m_book.tcktNumberList.size()))
        return nullptr;
    return &m_book.tcktNumberList[std::size_t(i.row())];
}

bool TTicketPage::ticketTabActive() const
{
    return m_tabs && m_sheet && m_tabs->currentWidget() == m_sheet;
}

void TTicketPage::startTicketBlink()
{
    // Calls while already blinking do nothing. Starting at frame 1 with picture 7 means the first
    // tick flips to 0 and shows picture 4, so the two alternate from the start.
    if (m_blinkOn)
        return;
    m_blinkOn = true;
    m_blinkFrame = 1;
    if (m_tabs && m_sheet && m_data)
        setSheetIcon(*m_tabs, m_tabs->indexOf(m_sheet), QPixmap::fromImage(m_data->AlarmImg_TabCntrl.image(7)));
    m_blink->start();
}

void TTicketPage::showTicketTotal(const QString &text)
{
    TTicket_TotalLbl->setText(text);
}

void TTicketPage::showTicketInfoHint(int count)
{
    // The info label is shown here and hidden nowhere on this page, so it stays once a count has
    // arrived.
    TTicket_HintInfoLbl->setText(QString::number(count));
    TTicket_HintInfoLbl->show();
}

void TTicketPage::showTicketLoadHint(const QString &text)
{
    TTicket_HintLoadLbl->setText(text);
    TTicket_HintLoadLbl->show();
}

void TTicketPage::ticketLoadEnded()
{
    resetLoadButton();
}

// Puts the Load button and hint back to rest: LoadBtnTag 0 makes the next click start a load, the
// dot returns to frame 1, and the load label regains its colour and hides.
void TTicketPage::resetLoadButton()
{
    LoadBtnTag = 0;
    m_anim->stop();
    m_frame = 1;
    TTicket_LoadBtn->setIcon(loadFrame(1));
    TTicket_LoadBtn->setText(QStringLiteral("Load"));
    QPalette pal = TTicket_HintLoadLbl->palette();
    pal.setColor(QPalette::WindowText, m_loadColor);
    TTicket_HintLoadLbl->setPalette(pal);
    TTicket_HintLoadLbl->hide();
}

void TTicketPage::animate()
{
    // The animation ends itself when the book's load flag drops, so the button returns to Load
    // within one 400 ms tick even without a call to ticketLoadEnded.
    if (!m_book.TicketLoadRunning.load()) {
        resetLoadButton();
        return;
    }
    // Frames run 1, 2, 3, 4, 1 and so on; the label shows its own colour on odd frames and gray on
    // even ones, so it flashes with an 800 ms period.
    m_frame = m_frame >= 4 ? 1 : m_frame + 1;
    TTicket_LoadBtn->setIcon(loadFrame(m_frame));
    QPalette pal = TTicket_HintLoadLbl->palette();
    pal.setColor(QPalette::WindowText, m_frame % 2 ? m_loadColor : QColor(Qt::gray));
    TTicket_HintLoadLbl->setPalette(pal);
}

void TTicketPage::setTags(const NoteTags &t)
{
    // These members are what the navigation and delete buttons read on their next click.
    NoteCntTag = t.counter;
    NoteFirstTag = t.first;
    NotePrevTag = t.prev;
    NoteNextTag = t.next;
    NoteLastTag = t.last;
    NoteDelTag = t.del;
}

void TTicketPage::showTicketNote(const TicketNoteResult &r, const NoteTags &tags)
{
    TTicket_NoteUserLbl->setText(QStringLiteral("User: ") + r.note.user + QStringLiteral("\nIP: ") + r.note.host +
                                 QStringLiteral("\nDate: ") + r.note.date);
    TTicket_NoteMemo->setPlainText(r.note.note);
    // The counter shows position over count, e.g. 2/5 for the second of five notes.
    TTicket_NoteCntLbl->setText(QStringLiteral("%1/%2").arg(r.position).arg(r.count));
    setTags(tags);
}

void TTicketPage::showNoTicketNotes()
{
    TTicket_NoteMemo->setPlainText(QStringLiteral("No notes"));
    TTicket_NoteCntLbl->setText(QStringLiteral("0"));
    setTags(NoteTags());
}

void TTicketPage::ticketNoteAdded()
{
    // After an add the new note is counted as one past NoteLastTag: with NoteLastTag 4 the tags
    // are rebuilt by noteTagsFor(5, 5, 0).
    const int count = NoteLastTag + 1;
    setTags(noteTagsFor(count, count, 0));
}

void TTicketPage::ticketNumbersChanged()
{
    // Only the first six columns of the number list are fitted to their contents.
    for (int c = 0; c < 6; ++c)
        TTicket_NoteNumList->resizeColumnToContents(c);
}

// ---- hint and selection ----

void TTicketPage::ShowTicketHint(const ALARM_DATA *event)
{
    // QStringList::value gives an empty string past the end, so a list with fewer than three texts
    // clears the remaining labels.
    const QStringList t = m_book.hintTexts(event);
    TTicket_HintEquipBodyLbl->setText(t.value(0));
    TTicket_HintEventBodyLbl->setText(t.value(1));
    TTicket_HintDescBodyLbl->setText(t.value(2));
}

void TTicketPage::TTicket_ListViewSelectItem()
{
    ShowTicketHint(selectedEvent());
    // A new selection brings the note panel back from the number list to the memo and clears the
    // memo, counter and tags, so navigation cannot reach notes of the previous event.
    if (TTicket_NoteNumList->isVisible()) {
        TTicket_NoteNumList->hide();
        TTicket_NoteMemo->show();
        HintInfoTag = 0;
    }
    TTicket_NoteMemo->clear();
    TTicket_NoteCntLbl->setText(QStringLiteral(".."));
    TTicket_NoteUserLbl->setText(QStringLiteral("User: ") + loginUser());
    setTags(NoteTags());
}

void TTicketPage::TTicket_ListViewColumnClick(int column)
{
    // Header clicks act on the selected event's ticket id; with no selection a header click does
    // nothing.
    const ALARM_DATA *e = selectedEvent();
    if (!e)
        return;
    m_book.ticketColumnClicked(column, e->TicketId);
}

void TTicketPage::TTicket_ListViewMouseDown(const QPoint &pos)
{
    if (!m_popup)
        return;
    // The popup is shared, so each opening sets its named actions again: list commands need at
    // least one row, Clear and Update are always on, and the mask actions are hidden. Names the
    // popup lacks are skipped.
    const bool rows = m_book.events()->rowCount() > 0;
    const auto set = [this](const char *name, bool visible, bool enabled) {
        if (QAction *a = m_popup->findChild<QAction *>(QString::fromLatin1(name))) {
            a->setVisible(visible);
            a->setEnabled(enabled);
        }
    };
    for (const char *n : {"Menu_Print", "Menu_Save", "Menu_Clipboard", "AlrmParamShow"})
        set(n, true, rows);
    set("MenuListClear", true, true);
    set("Menu_Update", true, true);
    set("Menu_Mask", false, false);
    set("Menu_MaskClear", false, false);
    const QModelIndex under = TTicket_ListView->indexAt(pos);
    const ALARM_DATA *e = under.isValid() ? m_book.events()->eventAt(under.row()) : nullptr;
    // Edit Ticket follows the row under the pointer, not the selection; its ticket id waits in
    // EditTicketTag for Menu_EditTicketClick, and a click on empty space hides the action.
    EditTicketTag = e ? e->TicketId : 0;
    Menu_EditTicket->setVisible(e != nullptr);
    Menu_EditTicket->setEnabled(e != nullptr);
    m_popup->popup(TTicket_ListView->viewport()->mapToGlobal(pos));
}

// The number list offers only the refresh; with this list shown the refresh first offers to
// reload the numbers.
void TTicketPage::TTicket_NoteNumListMouseDown(const QPoint &pos)
{
    if (!m_popup)
        return;
    // Every action but Menu_Update is hidden here; a later list menu shows again only the actions
    // it names.
    for (QAction *a : m_popup->actions()) {
        const bool update = a->objectName() == QLatin1String("Menu_Update");
        a->setVisible(update);
        if (update)
            a->setEnabled(true);
    }
    m_popup->popup(TTicket_NoteNumList->viewport()->mapToGlobal(pos));
}

// ---- operator commands ----

void TTicketPage::Menu_EditTicketClick()
{
    // Events keep arriving while a dialog is open and may move the list: the event is found again
    // by its id after every dialog, never held across one.
    const int64_t id = EditTicketTag;
    const ALARM_DATA *e = m_book.eventById(id);
    // A row gone since the menu opened leaves nothing to edit.
    if (!e)
        return;
    const QString before = e->Ticket;
    const QString caption = QStringLiteral("Enter new number");
    const QString prompt = QStringLiteral("Ticket Number (55 chars):");
    std::optional<QString> answer;
    // An installed inputQuery replaces the Qt dialog; either way a cancel leaves answer empty, and
    // value_or then passes on the unchanged number.
    if (inputQuery) {
        answer = inputQuery(caption, prompt, before);
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, before, &ok);
        if (ok)
            answer = text;
    }
    const QString text = answer.value_or(before);
    // The database keeps 60 characters: a longer number is refused rather than cut.
    if (text.isEmpty() || text.size() > kTicketTextLimit) {
        // Both an empty number and one of 61 or more characters stop here; the box only informs,
        // its answer is not read.
        ask(QStringLiteral("Wrong Ticket Number"), MB_YESNO, MsgIcon::Question);
        return;
    }
    // The number is stored by ticket id, not through the pointer found before the dialog.
    m_book.setTicketNumber(id, text);
}

void TTicketPage::TTicket_NoteBtnClick()
{
    // The button's checked state follows the panel, so it also matches after
    // TTicket_HintInfoLblClick opens the panel.
    const bool show = !TTicket_NotePnl->isVisible();
    TTicket_NotePnl->setVisible(show);
    TTicket_NoteBtn->setChecked(show);
}

void TTicketPage::TTicket_NoteQueryBtnClick()
{
    // With the number list shown there are three answers: Cancel does nothing, Yes loads notes of
    // the selected number, and No hides the list and goes on to load notes of the selected event.
    if (TTicket_NoteNumList->isVisible()) {
        const int a = ask(QStringLiteral("Do You want to load Notes for selected Trouble Ticket Number?"),
                          MB_YESNOCANCEL, MsgIcon::Warning);
        if (a == IDCANCEL)
            return;
        if (a == IDYES) {
            const ALARM_DATA *n = selectedNumber();
            if (!n) {
                ask(QStringLiteral("Please, select a List Item."), MB_OK, MsgIcon::Warning);
                return;
            }
            // The list keeps the upper half; the note shows below it.
            TTicket_NoteMemo->show();
            TTicket_NoteUserLbl->setText(QStringLiteral("User: ") + loginUser());
            TTicket_NoteMemo->setPlainText(QStringLiteral("Please wait..."));
            if (!m_book.startNoteJob(*n, TTroubleTicketNote::Load, 0))
                TTicket_NoteMemo->setPlainText(QStringLiteral("..."));
            return;
        }
        TTicket_NoteNumList->hide();
        TTicket_NoteMemo->show();
        HintInfoTag = 0;
    }
    const ALARM_DATA *e = selectedEvent();
    if (!e)
        return;
    TTicket_NoteUserLbl->setText(QStringLiteral("User: ") + loginUser());
    TTicket_NoteMemo->setPlainText(QStringLiteral("Please wait..."));
    if (!m_book.startNoteJob(*e, TTroubleTicketNote::Load, 0))
        TTicket_NoteMemo->setPlainText(QStringLiteral("..."));
}

void TTicketPage::TTicket_NoteNavClick(int tag)
{
    // While numbers are listed every tag goes to the selected number's job unchecked; for events a
    // tag of 0 or less, or one equal to NoteCntTag, starts nothing.
    if (TTicket_NoteNumList->isVisible()) {
        if (const ALARM_DATA *n = selectedNumber()) {
            TTicket_NoteMemo->setPlainText(QStringLiteral("Please wait..."));
            if (!m_book.startNoteJob(*n, TTroubleTicketNote::Load, tag))
                TTicket_NoteMemo->setPlainText(QStringLiteral("..."));
        }
        return;
    }
    if (tag <= 0 || tag == NoteCntTag)
        return;
    const ALARM_DATA *e = selectedEvent();
    if (!e)
        return;
    TTicket_NoteMemo->setPlainText(QStringLiteral("Please wait..."));
    if (!m_book.startNoteJob(*e, TTroubleTicketNote::Load, tag))
        TTicket_NoteMemo->setPlainText(QStringLiteral("..."));
}

void TTicketPage::TTicket_NoteAddBtnClick()
{
    const QString text = TTicket_NoteMemo->toPlainText();
    if (text.isEmpty()) {
        ask(QStringLiteral("Blank Ticket Note will not be saved"), MB_OK, MsgIcon::Warning);
        return;
    }
    const ALARM_DATA *selected = selectedEvent();
    // Without a selected event the text stays in the memo and nothing is saved.
    if (!selected)
        return;
    const int64_t id = selected->TicketId;
    if (ask(QStringLiteral("Do You want to save new Trouble Ticket Note?"), MB_YESNO, MsgIcon::Warning) != IDYES)
        return;
    // The note goes to the event asked about, found again after the question.
    if (const ALARM_DATA *e = m_book.eventById(id))
        m_book.startNoteJob(*e, TTroubleTicketNote::Add, 0, text);
}

void TTicketPage::TTicket_NoteDelBtnClick()
{
    // No is the default button and only clears the memo for a new note; Yes deletes the note whose
    // id is in NoteDelTag, refused when that id is 0; Cancel leaves all as is. The \r characters
    // separate the lines of the message.
    const int a =
        ask(QStringLiteral("Do You want to remove selected Note from database?\rYES\t - selected note will be "
                           "removed from database\rNO\t - note field will be cleared for new info"),
            MB_YESNOCANCEL, MsgIcon::Warning, IDNO);
    if (a == IDYES) {
        if (NoteDelTag == 0) {
            ask(QStringLiteral("Sorry, wrong Note ID - 0"), MB_OK, MsgIcon::Warning);
            return;
        }
        if (const ALARM_DATA *e = selectedEvent())
            m_book.startNoteJob(*e, TTroubleTicketNote::Delete, NoteDelTag);
    } else if (a == IDNO) {
        TTicket_NoteMemo->clear();
        TTicket_NoteUserLbl->setText(QStringLiteral("User: ") + loginUser());
    }
}

void TTicketPage::TTicket_HintInfoLblClick()
{
    // HintInfoTag 1 shows the number list, 0 the memo. With the panel open a click swaps the two;
    // with it closed the panel opens straight onto the number list.
    if (TTicket_NotePnl->isVisible()) {
        HintInfoTag ^= 1;
    } else {
        HintInfoTag = 1;
        TTicket_NotePnl->show();
        TTicket_NoteBtn->setChecked(true);
    }
    TTicket_NoteNumList->setVisible(HintInfoTag == 1);
    TTicket_NoteMemo->setVisible(HintInfoTag != 1);
}

bool TTicketPage::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == TTicket_HintInfoLbl && e->type() == QEvent::MouseButtonRelease)
        TTicket_HintInfoLblClick();
    // The release is still handed on, so the label receives it as usual after the click handler
    // has run.
    return QWidget::eventFilter(watched, e);
}

void TTicketPage::startLoad(const QDate &day)
{
    // The button reads Stop before the book is asked; if startDayLoad refuses, the button goes
    // back to rest at once.
    TTicket_LoadBtn->setText(QStringLiteral("Stop"));
    showTicketLoadHint(QStringLiteral("Please wait..."));
    if (!m_book.startDayLoad(day)) {
        resetLoadButton();
        return;
    }
    // The dot restarts at frame 1 for every load.
    m_frame = 1;
    m_anim->start();
}

void TTicketPage::TTicket_LoadBtnClick()
{
    // LoadBtnTag flips on each click: 0 to 1 starts a load, 1 to 0 stops the running one.
    LoadBtnTag ^= 1;
    if (LoadBtnTag == 0) {
        // "Stop": the load ends at its next check.
        m_book.stopDayLoad();
        resetLoadButton();
        return;
    }
    TTicket_LoadBtn->setText(QStringLiteral("Stop"));
    showTicketLoadHint(QStringLiteral("Please wait..."));
    // The calendar's day is used only after a confirmed calendar choice has set CalendarTag to 1;
    // otherwise the book's server date.
    const QDate day = CalendarTag == 1 ? TTicket_MonthCalendar->selectedDate() : m_book.serverDate();
    if (ask(QStringLiteral("Do you want to load data for %1 ?").arg(dateText(day)), MB_YESNO, MsgIcon::Warning) !=
        IDYES) {
        // Declining returns the button to rest, which also sets LoadBtnTag back to 0.
        resetLoadButton();
        return;
    }
    startLoad(day);
}

void TTicketPage::TTicket_CalendarBtnClick()
{
    if (TTicket_MonthCalendar->isVisible()) {
        TTicket_MonthCalendar->hide();
        return;
    }
    // The calendar opens just below the button: its top-left corner at the button's bottom-left
    // corner, in screen coordinates.
    TTicket_MonthCalendar->move(TTicket_CalendarBtn->mapToGlobal(QPoint(0, TTicket_CalendarBtn->height())));
    TTicket_MonthCalendar->show();
    TTicket_MonthCalendar->setFocus();
}

void TTicketPage::TTicket_MonthCalendarDblClick(const QDate &date)
{
    // Reached through QCalendarWidget::activated, a double-click or Enter on a day. A running load
    // is stopped only after the operator agrees; refusing leaves the load and CalendarTag
    // untouched.
    if (m_book.TicketLoadRunning.load()) {
        if (ask(QStringLiteral("The Ticket Loading Thread is activated now.\rDo You want stop it and start new Thread "
                               "for ") +
                    dateText(date) + QStringLiteral(" ?"),
                MB_YESNO, MsgIcon::Question) != IDYES)
            return;
        m_book.stopDayLoad();
    }
    if (ask(QStringLiteral("Do You want to start Ticket Loading Thread for ") + dateText(date) + QStringLiteral(" ?"),
            MB_YESNO, MsgIcon::Question) != IDYES) {
        // Declining drops the calendar choice, so the next Load uses the server date again.
        CalendarTag = 0;
        return;
    }
    CalendarTag = 1;
    TTicket_MonthCalendar->hide();
    // LoadBtnTag 1 makes the next Load click act as Stop for this load.
    LoadBtnTag = 1;
    startLoad(date);
}

} // namespace duve
