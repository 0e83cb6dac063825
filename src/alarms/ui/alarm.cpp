/*
 * The alarm window. It has a narrow tool column with sound, refresh, docking, severity-mask and
 * station-filter buttons above severity and mask counters, and beside it a tab control of alarm
 * pages. The constructor builds the tool column, pages, popup menu and lists, then FormCreate
 * applies the settings' colours, fonts, masks and ticket-tab visibility. List models read the
 * monitor's alarm lists, and handlers change the shell's masks or filter before rebuilding rows.
 * Each optional hook is checked before it is called. Alarm sound runs in an AlarmSound loop that a
 * single-shot precise timer wakes and re-arms after each tick.
 */
#include "alarms/ui/alarm.h"

#include "alarms/alarmmonitor.h"
#include "alarms/alarmnote.h"
#include "alarms/alarmsnd.h"
#include "alarms/alarmview.h"
#include "alarms/pastlists.h"
#include "alarms/tickets.h"
#include "alarms/ui/alarmmodel.h"
#include "alarms/ui/alarmsnd_port.h"
#include "alarms/ui/tickets_page.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace duve {

namespace {

// The cleared and archive models share these column captions. There are seven of them, matching
// the seven widths that buildPages gives fitColumns for those two lists.
const QStringList kPastHeaders = {QStringLiteral("Начало(по убыванию)"),
                                  QStringLiteral("Окончание"),
                                  QStringLiteral("ЗС"),
                                  QStringLiteral("Оборудование"),
                                  QStringLiteral("Сообщение"),
                                  QStringLiteral("Номер сообщения"),
                                  QStringLiteral("Описание")};

// The colours in which the window's own severity icons are drawn (0x00BBGGRR): an icon is copied
// from the recoloured image list when the configured colour differs.
constexpr uint32_t kDesignedIconColors[5] = {0, 0xFF8000, 0x00F4F4, 0xFF80FF, 0x8080FF};

// Makes a small auto-raised tool button. The glyph text is what the operator sees while no picture
// is set. buildToolColumn replaces it with an icon when the data module exists, and the four
// severity buttons start with no glyph at all.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &hint, const QString &glyph)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setText(glyph);
    // The fixed size lets two buttons side by side fit the 57-pixel tool column: 25 + 1 spacing +
    // 25 + 2 + 2 margins = 55 pixels.
    b->setFixedSize(25, 24);
    b->setAutoRaise(true);
    return b;
}

// Configures a list view, creating a plain QTreeView only when none is passed in. A subclass such
// as FlatListView can therefore be handed in and get the same settings.
QTreeView *listView(QWidget *parent, const char *name, QTreeView *v = nullptr)
{
    if (!v)
        v = new QTreeView(parent);
    v->setObjectName(QLatin1String(name));
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    // With a custom context-menu policy the view emits customContextMenuRequested. buildPages
    // routes that signal to AlarmListViewMouseDown for each alarm list.
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->setAllColumnsShowFocus(true);
    v->header()->setSectionsClickable(true);
    // Without last-section stretching, the last column keeps the width fitColumns gives it rather
    // than filling the rest of the view.
    v->header()->setStretchLastSection(false);
    return v;
}

// Starting column widths: the given ones, widened where the header's caption or the longest time
// text (with the row's picture) would be cut.
void fitColumns(QTreeView *v, std::initializer_list<int> widths, int timeColumn, const QString &timeSample)
{
    // Header captions and row text can use different fonts, so each is measured with its own
    // metrics.
    const QFontMetrics header(v->header()->font());
    const QFontMetrics rows(v->font());
    int c = 0;
    for (int width : widths) {
        // The caption comes from the model, so the model must be set before this runs; buildPages
        // always sets it first. With no model the caption is empty and the minimum becomes 0 + 24
        // = 24 pixels. Columns past the end of the width list keep their default widths.
        const QString caption = v->model() ? v->model()->headerData(c, Qt::Horizontal).toString() : QString();
        width = std::max(width, header.horizontalAdvance(caption) + 24);
        if (c == timeColumn)
            width = std::max(width, rows.horizontalAdvance(timeSample) + v->iconSize().width() + 28);
        v->setColumnWidth(c++, width);
    }
}

// Makes a bold title label. ApplyMainFont later resets bold from the settings on every title
// except AlrmCurrentLabel.
QLabel *titleLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Converts a stored 0x00BBGGRR colour through rgbFromColorRef and returns QColor's "#rrggbb" name.
// applySchemeColors feeds that name both into palettes and into the tab bar's style sheet.
QString colorName(uint32_t colorRef)
{
    return QColor::fromRgb(rgbFromColorRef(colorRef)).name();
}

} // namespace

TAlarmFrm::TAlarmFrm(AlarmFrmContext context, QWidget *parent) : QWidget(parent), m_ctx(context)
{
    setObjectName(QStringLiteral("AlarmFrm"));
    setWindowTitle(QStringLiteral("События"));
    setMinimumSize(200, 225);
    // The window's base font has a fixed pixel size, so its text does not scale with the screen's
    // DPI setting. ApplyMainFont can replace it later.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The builders create AlarmToolsPnl and AlarmMsgTabCntrl, so they must run before these two
    // widgets are added to the layout. FormCreate runs last because it reaches buttons, labels,
    // delegates and tabs that the builders made.
    buildToolColumn();
    buildPages();
    buildMenu();
    buildLists();
    layout->addWidget(AlarmToolsPnl);
    layout->addWidget(AlarmMsgTabCntrl, 1);

    // Each new window starts with an empty command filter in the monitor's shared lists.
    m_ctx.monitor->lists().CommandFiltr.clear();
    // The row colour is taken from the palette's Base colour, and its shade from DarkerColor. The
    // four delegates copy the pair here, and applySchemeColors hands the same pair to the ticket
    // page's delegate.
    RowColor = palette().color(QPalette::Base).rgb();
    RowShadeColor = DarkerColor(RowColor);
    for (AlarmRowDelegate *d : {m_currentDelegate, m_clearedDelegate, m_archiveDelegate, m_commandDelegate}) {
        d->RowColor = RowColor;
        d->RowShadeColor = RowShadeColor;
    }
    // The start captions: the sort modes are 0 or 1 here.
    m_currentModel->setHeaderText(0, AlarmSortMode == 0 ? QStringLiteral("Начало(по убыванию)")
                                                        : QStringLiteral("Начало(по возрастанию)"));
    m_commandModel->setHeaderText(0, CommandSortMode == 0 ? QStringLiteral("Дата(по убыванию)")
                                                          : QStringLiteral("Дата(по возрастанию)"));
    // FormCreate applies the saved settings once every widget it reaches exists.
    FormCreate();
}

TAlarmFrm::~TAlarmFrm()
{
    // The received-frame list is not touched here: the session that owns it may be gone already.
    if (m_soundPort)
        m_soundPort->stop();
}

void TAlarmFrm::buildToolColumn()
{
    AlarmToolsPnl = new QWidget(this);
    AlarmToolsPnl->setObjectName(QStringLiteral("AlarmToolsPnl"));
    // A fixed width keeps the tool column from widening when a counter shows a larger number.
    AlarmToolsPnl->setFixedWidth(57);
    auto *column = new QVBoxLayout(AlarmToolsPnl);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    AlrmBtnPnl = new QWidget(AlarmToolsPnl);
    AlrmBtnPnl->setObjectName(QStringLiteral("AlrmBtnPnl"));
    auto *grid = new QGridLayout(AlrmBtnPnl);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    SoundBlockBtn =
        speedButton(AlrmBtnPnl, "SoundBlockBtn", QStringLiteral("Отключить звук совсем"), QStringLiteral("♪"));
    AlarmSoundBtn = speedButton(AlrmBtnPnl, "AlarmSoundBtn", QStringLiteral("Подтвердить текущие аварийные сообщения"),
                                QStringLiteral("✓"));
    QueryBtn =
        speedButton(AlrmBtnPnl, "QueryBtn", QStringLiteral("Обновить список тревожных сообщений"), QStringLiteral("↻"));
    AlrmTuningSpdBtn = speedButton(AlrmBtnPnl, "AlrmTuningSpdBtn", QStringLiteral("Настройки звуковой сигнализации"),
                                   QStringLiteral("⚙"));
    MoreWinBtn =
        speedButton(AlrmBtnPnl, "MoreWinBtn", QStringLiteral("Выделить в отдельное окно"), QStringLiteral("□"));
    AlrmCriticalSpdBtn = speedButton(AlrmBtnPnl, "AlrmCriticalSpdBtn",
                                     QStringLiteral("Маскировать текущие критические события"), QString());
    AlrmMagorSpdBtn =
        speedButton(AlrmBtnPnl, "AlrmMagorSpdBtn", QStringLiteral("Маскировать текущие мажорные события"), QString());
    AlrmMinorSpdBtn =
        speedButton(AlrmBtnPnl, "AlrmMinorSpdBtn", QStringLiteral("Маскировать текущие минорные события"), QString());
    AlrmWarningSpdBtn =
        speedButton(AlrmBtnPnl, "AlrmWarningSpdBtn", QStringLiteral("Маскировать текущие предупреждения"), QString());
    AlrmFltrBtn =
        speedButton(AlrmBtnPnl, "AlrmFltrBtn", QStringLiteral("Фильтр аварий по выбранной ЗС"), QStringLiteral("▼"));
    // The grid has five rows. The left column holds sound block, acknowledge, refresh, sound
    // settings and docking; the right column holds the four severity masks and the station filter.
    const QToolButton *left[] = {SoundBlockBtn, AlarmSoundBtn, QueryBtn, AlrmTuningSpdBtn, MoreWinBtn};
    const QToolButton *right[] = {AlrmCriticalSpdBtn, AlrmMagorSpdBtn, AlrmMinorSpdBtn, AlrmWarningSpdBtn, AlrmFltrBtn};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(const_cast<QToolButton *>(left[row]), row, 0);
        grid->addWidget(const_cast<QToolButton *>(right[row]), row, 1);
    }
    // The hints show at once as the mouse moves over a button (SoundBlockBtnMouseMove).
    for (QToolButton *b : AlrmBtnPnl->findChildren<QToolButton *>()) {
        b->setMouseTracking(true);
        // With mouse tracking and this filter, eventFilter shows a button's tooltip as soon as the
        // mouse moves over it, without the usual delay.
        b->installEventFilter(this);
    }
    column->addWidget(AlrmBtnPnl);

    auto *spacer = new QWidget(AlarmToolsPnl);
    spacer->setObjectName(QStringLiteral("AlrmPanel"));
    spacer->setFixedHeight(2);
    column->addWidget(spacer);

    // Builds one counter. It is a sunken 20-pixel frame with a 16x16 picture and a bold number
    // that starts at "0". The widgets come back through the reference parameters, so the members
    // are set when the call returns. showCounters and showMaskCount update the numbers later.
    const auto counter = [&](const char *panel, const char *image, const char *label, const QString &hint, QFrame *&p,
                             QLabel *&img, QLabel *&lbl) {
        p = new QFrame(AlarmToolsPnl);
        p->setObjectName(QLatin1String(panel));
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setFixedHeight(20);
        p->setToolTip(hint);
        auto *row = new QHBoxLayout(p);
        row->setContentsMargins(1, 1, 1, 1);
        row->setSpacing(1);
        img = new QLabel(p);
        img->setObjectName(QLatin1String(image));
        img->setFixedSize(16, 16);
        lbl = new QLabel(QStringLiteral("0"), p);
        lbl->setObjectName(QLatin1String(label));
        lbl->setAlignment(Qt::AlignCenter);
        lbl->setToolTip(hint);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(15);
        font.setBold(true);
        lbl->setFont(font);
        row->addWidget(img);
        row->addWidget(lbl, 1);
        column->addWidget(p);
    };
    counter("_CriticPnl", "Image6", "_CriticalLbl", QStringLiteral("Число критических событий"), _CriticPnl, Image6,
            _CriticalLbl);
    counter("_MagorPnl", "Image7", "_MagorLbl", QStringLiteral("Число мажорных событий"), _MagorPnl, Image7, _MagorLbl);
    counter("_MinorPnl", "Image8", "_MinorLbl", QStringLiteral("Число минорных событий"), _MinorPnl, Image8, _MinorLbl);
    counter("_WarningPnl", "Image5", "_WarningLbl", QStringLiteral("Число предупреждений"), _WarningPnl, Image5,
            _WarningLbl);
    counter("Panel2", "Image3", "MaskLbl", QStringLiteral("Число масoк аварийных сообщений"), Panel2, Image3, MaskLbl);
    counter("CheckPnl", "CheckImg", "CheckLbl", QStringLiteral("Таймаут проверки соединения с сервером (сек)"),
            CheckPnl, CheckImg, CheckLbl);
    // The pointing cursor marks the mask counter as clickable. A press on MaskLbl or Image3
    // reaches MaskLblMouseDown through the event filters installed at the end of this method.
    Panel2->setCursor(Qt::PointingHandCursor);
    CheckImg->setToolTip(CheckLbl->toolTip());
    // The connection-check counter is built but starts hidden.
    CheckPnl->hide();
    column->addStretch(1);

    // Pictures come only from the data module's image lists. Without the module the buttons keep
    // their glyphs and the counters have no picture.
    if (m_ctx.data) {
        // Severity pictures sit at tree-list indices 1 to 4, from warning (1) up to critical (4),
        // and the mask picture at 8. UpdateSeverityIcon uses the same 1–4 order.
        const auto put = [this](QLabel *img, int index) {
            img->setPixmap(QPixmap::fromImage(m_ctx.data->AlarmImg_Tree.image(index)));
        };
        put(Image6, 4);
        put(Image7, 3);
        put(Image8, 2);
        put(Image5, 1);
        put(Image3, 8);
        for (auto [button, index] : {std::pair{AlrmCriticalSpdBtn, 4}, std::pair{AlrmMagorSpdBtn, 3},
                                     std::pair{AlrmMinorSpdBtn, 2}, std::pair{AlrmWarningSpdBtn, 1}})
            button->setIcon(QIcon(QPixmap::fromImage(m_ctx.data->AlarmImg_Tree.image(index))));
        // The other buttons show their pictures instead of their glyphs.
        for (auto [button, index] :
             {std::pair{SoundBlockBtn, int(TMyData::ShowSoundOff)},
              std::pair{AlarmSoundBtn, int(TMyData::ShowAcknowledge)}, std::pair{QueryBtn, int(TMyData::ShowRefresh)},
              std::pair{AlrmTuningSpdBtn, int(TMyData::ShowSoundTuning)},
              std::pair{MoreWinBtn, int(TMyData::ShowOwnWindow)},
              std::pair{AlrmFltrBtn, int(TMyData::ShowStationFilter)}})
            button->setIcon(QIcon(QPixmap::fromImage(m_ctx.data->ImgList_ShowTools.image(index))));
    }

    // Each lambda has this window as its context object, so the connection ends when the window is
    // destroyed.
    connect(SoundBlockBtn, &QToolButton::clicked, this, [this] { SoundBlockBtnClick(); });
    connect(AlarmSoundBtn, &QToolButton::clicked, this, [this] { AlarmSoundBtnClick(); });
    connect(QueryBtn, &QToolButton::clicked, this, [this] { QueryBtnClick(); });
    connect(AlrmTuningSpdBtn, &QToolButton::clicked, this, [this] { AlrmTuningSpdBtnClick(); });
    connect(MoreWinBtn, &QToolButton::clicked, this, [this] { MoreWinBtnClick(); });
    connect(AlrmCriticalSpdBtn, &QToolButton::clicked, this, [this] { AlrmCriticalSpdBtnClick(); });
    connect(AlrmMagorSpdBtn, &QToolButton::clicked, this, [this] { AlrmMagorSpdBtnClick(); });
    connect(AlrmMinorSpdBtn, &QToolButton::clicked, this, [this] { AlrmMinorSpdBtnClick(); });
    connect(AlrmWarningSpdBtn, &QToolButton::clicked, this, [this] { AlrmWarningSpdBtnClick(); });
    connect(AlrmFltrBtn, &QToolButton::clicked, this, [this] { AlrmFltrBtnClick(); });
    MaskLbl->installEventFilter(this);
    Image3->installEventFilter(this);
}

void TAlarmFrm::buildPages()
{
    AlarmMsgTabCntrl = new QTabWidget(this);
    AlarmMsgTabCntrl->setObjectName(QStringLiteral("AlarmMsgTabCntrl"));
    // The tabs sit below the pages. With expanding turned off, each tab is only as wide as its
    // caption.
    AlarmMsgTabCntrl->setTabPosition(QTabWidget::South);
    AlarmMsgTabCntrl->tabBar()->setExpanding(false);
    QFont tabFont(QStringLiteral("Arial"));
    tabFont.setPixelSize(15);
    tabFont.setBold(true);
    AlarmMsgTabCntrl->tabBar()->setFont(tabFont);

    const auto page = [this](const char *name) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        return w;
    };
    const MainSettings &settings = m_ctx.shell->settings;
    // Each model gets its pictures through alarmImage, which returns a null image when there is no
    // data module.
    const auto imageOf = [this](int image) { return alarmImage(image); };

    AlarmCurSheet = page("AlarmCurSheet");
    AlrmCurrentLabel = titleLabel(AlarmCurSheet, "AlrmCurrentLabel", QStringLiteral("  Текущие аварийные сообщения "));
    AlarmListView = listView(AlarmCurSheet, "AlarmListView");
    // Only the current list allows several selected rows. Menu_MaskClick masks each selected row,
    // while selectedCurrent looks only at the current row.
    AlarmListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPixelSize(15);
    listFont.setBold(true);
    AlarmListView->setFont(listFont);
    // The model reads the monitor's live alarm container. sortMode is a pointer, so
    // AlarmListViewColumnClick can flip AlarmSortMode and the model sees the change on its next
    // refresh.
    m_currentModel = new CurrentAlarmModel(m_ctx.monitor->AlarmData(), this);
    m_currentModel->sortMode = &AlarmSortMode;
    m_currentModel->imageOf = imageOf;
    AlarmListView->setModel(m_currentModel);
    m_currentDelegate = new AlarmRowDelegate(settings, this);
    AlarmListView->setItemDelegate(m_currentDelegate);
    // An ended alarm's time carries its mark: "*Снято* 15.12.2026 00:00:00".
    fitColumns(AlarmListView, {170, 250, 300, 350, 100, 400}, 0, QStringLiteral("*Снято* 00.00.0000 00:00:00"));

    // A black strip with white text under the current list. It shows either the selected alarm's
    // note or the value pairs of a value alarm. hideValueLabels runs at the start so that only the
    // note caption can show.
    AlarmNotePnl = new QFrame(AlarmCurSheet);
    AlarmNotePnl->setObjectName(QStringLiteral("AlarmNotePnl"));
    AlarmNotePnl->setFixedHeight(24);
    AlarmNotePnl->setAutoFillBackground(true);
    QPalette notePalette = AlarmNotePnl->palette();
    notePalette.setColor(QPalette::Window, Qt::black);
    notePalette.setColor(QPalette::WindowText, Qt::white);
    AlarmNotePnl->setPalette(notePalette);
    auto *noteRow = new QHBoxLayout(AlarmNotePnl);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(0);
    const auto noteLabel = [&](const char *name, const QString &text) {
        auto *l = new QLabel(text, AlarmNotePnl);
        l->setObjectName(QLatin1String(name));
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        noteRow->addWidget(l);
        return l;
    };
    AlarmNoteCaption = noteLabel("AlarmNoteCaption", QString());
    AlCurLbl = noteLabel("AlCurLbl", QStringLiteral("    Текущее значение : "));
    AlCurValueLbl = noteLabel("AlCurValueLbl", QStringLiteral("0"));
    AlPrevLbl = noteLabel("AlPrevLbl", QStringLiteral("   Было : "));
    AlPrevValueLbl = noteLabel("AlPrevValueLbl", QStringLiteral("0"));
    AlMinLbl = noteLabel("AlMinLbl", QStringLiteral("   Ограничения минимум : "));
    AlMinValueLbl = noteLabel("AlMinValueLbl", QStringLiteral("0"));
    AlMaxLbl = noteLabel("AlMaxLbl", QStringLiteral("   максимум : "));
    AlMaxValueLbl = noteLabel("AlMaxValueLbl", QStringLiteral("0"));
    noteRow->addStretch(1);
    hideValueLabels();
    AlarmCurSheet->layout()->addWidget(AlrmCurrentLabel);
    AlarmCurSheet->layout()->addWidget(AlarmListView);
    AlarmCurSheet->layout()->addWidget(AlarmNotePnl);

    AlarmToArhivSht = page("AlarmToArhivSht");
    AlrmToArhLabel = titleLabel(AlarmToArhivSht, "AlrmToArhLabel", QStringLiteral("  Снятые аварийные сообщения "));
    AlrmToArhListView = listView(AlarmToArhivSht, "AlrmToArhListView");
    // The cleared list reads the monitor's AlarmToArhiv list, and its order comes from the
    // window's own ToArhSortMode.
    m_clearedModel = new PastAlarmModel(m_ctx.monitor->lists().AlarmToArhiv, kPastHeaders, this);
    m_clearedModel->imageOf = imageOf;
    m_clearedModel->sortMode = &ToArhSortMode;
    AlrmToArhListView->setModel(m_clearedModel);
    m_clearedDelegate = new AlarmRowDelegate(settings, this);
    // In the past lists the station sits in column 2, after the begin and end times.
    m_clearedDelegate->stationColumn = 2;
    m_clearedDelegate->currentList = false;
    AlrmToArhListView->setItemDelegate(m_clearedDelegate);
    AlarmToArhivSht->layout()->addWidget(AlrmToArhLabel);
    AlarmToArhivSht->layout()->addWidget(AlrmToArhListView);

    AlarmArhivSheet = page("AlarmArhivSheet");
    ArhivLbl = titleLabel(AlarmArhivSheet, "ArhivLbl", QStringLiteral("  Архив аварийных сообщений :"));
    AlrmArhListView = listView(AlarmArhivSheet, "AlrmArhListView");
    m_archiveModel = new PastAlarmModel(m_ctx.monitor->lists().AlarmArhiv, kPastHeaders, this);
    m_archiveModel->imageOf = imageOf;
    m_archiveModel->sortMode = &ArhSortMode;
    AlrmArhListView->setModel(m_archiveModel);
    m_archiveDelegate = new AlarmRowDelegate(settings, this);
    // Only the current and the cleared list colour their station cells.
    m_archiveDelegate->stationColumn = -1;
    m_archiveDelegate->currentList = false;
    AlrmArhListView->setItemDelegate(m_archiveDelegate);
    // The two past lists get seven widths, one per kPastHeaders entry. Their time sample has no
    // ended-mark prefix because only current rows carry that mark.
    for (QTreeView *v : {AlrmToArhListView, AlrmArhListView})
        fitColumns(v, {200, 200, 250, 250, 250, 40, 200}, 0, QStringLiteral("00.00.0000 00:00:00"));
    AlarmArhivSheet->layout()->addWidget(ArhivLbl);
    AlarmArhivSheet->layout()->addWidget(AlrmArhListView);

    AlarmMsgSheet = page("AlarmMsgSheet");
    MsgListView = listView(AlarmMsgSheet, "MsgListView");
    // The message page uses a plain two-column item model instead of an alarm model.
    m_msgModel = new QStandardItemModel(0, 2, this);
    m_msgModel->setHorizontalHeaderLabels({QStringLiteral("Время"), QStringLiteral("Сообщение")});
    MsgListView->setModel(m_msgModel);
    MsgListView->setColumnWidth(0, 220);
    AlarmMsgSheet->layout()->addWidget(MsgListView);

    AlarmTmiSheet = page("AlarmTmiSheet");
    TmiListView = listView(AlarmTmiSheet, "TmiListView");
    // The login and check lists share the TMI page but start hidden.
    LoginList = listView(AlarmTmiSheet, "LoginList");
    CheckList = listView(AlarmTmiSheet, "CheckList");
    LoginList->hide();
    CheckList->hide();
    for (QWidget *w :
         {static_cast<QWidget *>(TmiListView), static_cast<QWidget *>(LoginList), static_cast<QWidget *>(CheckList)})
        AlarmTmiSheet->layout()->addWidget(w);

    MailSheet = page("MailSheet");
    Splitter1 = new QSplitter(Qt::Horizontal, MailSheet);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    MailListView = listView(Splitter1, "MailListView");
    MailMemo = new QPlainTextEdit(Splitter1);
    MailMemo->setObjectName(QStringLiteral("MailMemo"));
    MailMemo->setReadOnly(true);
    Splitter1->addWidget(MailListView);
    Splitter1->addWidget(MailMemo);
    auto *mailBottom = new QWidget(MailSheet);
    mailBottom->setObjectName(QStringLiteral("MailBottomPnl"));
    auto *mailRow = new QHBoxLayout(mailBottom);
    mailRow->setContentsMargins(2, 2, 2, 2);
    MailLoadBtn = new QPushButton(QStringLiteral("Загрузить"), mailBottom);
    MailLoadBtn->setObjectName(QStringLiteral("MailLoadBtn"));
    // The mail buttons start disabled, and the load button also starts hidden.
    MailLoadBtn->setEnabled(false);
    MailLoadBtn->hide();
    MailAllSelBtn = new QPushButton(QStringLiteral("Выделить все"), mailBottom);
    MailAllSelBtn->setObjectName(QStringLiteral("MailAllSelBtn"));
    MailAllSelBtn->setEnabled(false);
    MailDeleteBtn = new QPushButton(QStringLiteral("Удалить"), mailBottom);
    MailDeleteBtn->setObjectName(QStringLiteral("MailDeleteBtn"));
    MailDeleteBtn->setEnabled(false);
    MailTotalLbl = new QLabel(QStringLiteral("Всего:"), mailBottom);
    MailTotalLbl->setObjectName(QStringLiteral("MailTotalLbl"));
    for (QWidget *w : {static_cast<QWidget *>(MailLoadBtn), static_cast<QWidget *>(MailAllSelBtn),
                       static_cast<QWidget *>(MailDeleteBtn), static_cast<QWidget *>(MailTotalLbl)})
        mailRow->addWidget(w);
    mailRow->addStretch(1);
    MailSheet->layout()->addWidget(Splitter1);
    MailSheet->layout()->addWidget(mailBottom);

    MaintncSheet = page("MaintncSheet");
    CommndArhLbl = titleLabel(MaintncSheet, "CommndArhLbl", QStringLiteral("   Архив команд управления:"));
    // The command list passes its own FlatListView, so listView configures that view instead of
    // creating a QTreeView.
    CommndListView = listView(MaintncSheet, "CommndListView", new FlatListView(MaintncSheet));
    m_commandModel = new CommandArhModel(m_ctx.monitor->lists().CommandArhList, this);
    m_commandModel->sortMode = &CommandSortMode;
    m_commandModel->imageOf = imageOf;
    CommndListView->setModel(m_commandModel);
    m_commandDelegate = new AlarmRowDelegate(settings, this);
    // Command rows are flagged so the delegate draws them as commands rather than alarms. Station
    // cells are not coloured, and they take no part in the scheme drawing that FormCreate enables
    // for the current and cleared lists.
    m_commandDelegate->commandRows = true;
    m_commandDelegate->stationColumn = -1;
    m_commandDelegate->currentList = false;
    CommndListView->setItemDelegate(m_commandDelegate);
    // The command list gets eight starting widths, and column 0 is fitted to a date-and-time
    // sample.
    fitColumns(CommndListView, {170, 150, 150, 200, 200, 250, 120, 200}, 0, QStringLiteral("00.00.0000 00:00:00"));
    MaintncSheet->layout()->addWidget(CommndArhLbl);
    MaintncSheet->layout()->addWidget(CommndListView);

    // The ticket page is left empty here. applySchemeColors and AlrmParamShowClick look up its
    // list by the object name TTicket_ListView.
    TTicket_Sheet = page("TTicket_Sheet");

    // Without a data module the tabs get empty icons. Image 4 is used both for the server tab and
    // for the ticket tab.
    const auto tabImage = [this](int index) {
        return m_ctx.data ? QIcon(QPixmap::fromImage(m_ctx.data->AlarmImg_TabCntrl.image(index))) : QIcon();
    };
    AlarmMsgTabCntrl->addTab(AlarmCurSheet, tabImage(0), QStringLiteral("Аварии"));
    AlarmMsgTabCntrl->addTab(AlarmToArhivSht, tabImage(1), QStringLiteral("В архив"));
    AlarmMsgTabCntrl->addTab(AlarmArhivSheet, tabImage(6), QStringLiteral("Из архива"));
    AlarmMsgTabCntrl->addTab(AlarmMsgSheet, tabImage(2), QStringLiteral("Сообщения"));
    AlarmMsgTabCntrl->addTab(AlarmTmiSheet, tabImage(3), QStringLiteral("ТМИ"));
    AlarmMsgTabCntrl->addTab(MailSheet, tabImage(4), QStringLiteral("Сервер"));
    AlarmMsgTabCntrl->addTab(MaintncSheet, tabImage(5), QStringLiteral("Команды"));
    AlarmMsgTabCntrl->addTab(TTicket_Sheet, tabImage(4), QStringLiteral("Trouble Ticket"));
    // Hidden tabs keep their indices. The archive page therefore stays at index 2 and the ticket
    // page at 7, and AlrmTuningSpdBtnClick relies on these raw indices.
    for (QWidget *hidden : {AlarmMsgSheet, AlarmTmiSheet, MailSheet})
        AlarmMsgTabCntrl->setTabVisible(AlarmMsgTabCntrl->indexOf(hidden), false);
    AlarmMsgTabCntrl->setCurrentWidget(AlarmCurSheet);

    connect(AlarmMsgTabCntrl, &QTabWidget::currentChanged, this, [this] { AlarmMsgTabCntrlChange(); });
    connect(AlarmListView->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { AlarmListViewColumnClick(column); });
    // Both selection signals update the note panel. A change of current row without a change of
    // selection still refreshes it.
    connect(AlarmListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { AlarmListViewSelectItem(); });
    connect(AlarmListView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { AlarmListViewSelectItem(); });
    connect(AlarmListView, &QTreeView::doubleClicked, this, [this] { AlarmListViewDblClick(); });
    // A reset loses the selection: the selected alarms are selected again by their keys.
    connect(m_currentModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { selectedKeys(m_keptSelection); });
    // Pairs with the line above: keys are saved while the old rows are still valid and are looked
    // up again once the new rows exist.
    connect(m_currentModel, &QAbstractItemModel::modelReset, this, [this] { reselect(m_keptSelection); });
    // The ticket list is not in this set; only these five lists open the shared popup menu.
    for (QTreeView *v : {AlarmListView, AlrmToArhListView, AlrmArhListView, MailListView, CommndListView})
        connect(v, &QTreeView::customContextMenuRequested, this,
                [this, v](const QPoint &pos) { AlarmListViewMouseDown(v, pos); });
}

void TAlarmFrm::buildMenu()
{
    // A single popup serves all the lists. AlarmListViewMouseDown shows, hides and enables its
    // items for the list that was clicked before each popup.
    MenuClearing = new QMenu(this);
    MenuClearing->setObjectName(QStringLiteral("MenuClearing"));
    const auto item = [this](const char *name, const QString &text) {
        QAction *a = MenuClearing->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    AlrmParamShow = item("AlrmParamShow", QStringLiteral("Параметры объекта"));
    MenuListClear = item("MenuListClear", QStringLiteral("Очистить список"));
    Menu_Print = item("Menu_Print", QStringLiteral("Печать списка..."));
    Menu_Print->setVisible(false);
    // The print item starts hidden and disabled. AlarmListViewMouseDown turns it on for the
    // archive and command lists.
    Menu_Print->setEnabled(false);
    Menu_Print->setToolTip(QStringLiteral("Печать списка"));
    Menu_Save = item("Menu_Save", QStringLiteral("Сохранить в файл..."));
    Menu_Clipboard = item("Menu_Clipboard", QStringLiteral("Копировать в буфер"));
    Menu_Clipboard->setVisible(false);
    Menu_Mask = item("Menu_Mask", QStringLiteral("Маскировать"));
    Menu_Mask->setVisible(false);
    Menu_MaskClear = item("Menu_MaskClear", QStringLiteral("Снять маски"));
    Menu_Update = item("Menu_Update", QStringLiteral("Обновить"));
    Menu_Update->setVisible(false);
    Menu_EditTicket = item("Menu_EditTicket", QStringLiteral("Edit Ticket..."));
    Menu_EditTicket->setVisible(false);
    if (m_ctx.data) {
        const auto icon = [this](int index) {
            return QIcon(QPixmap::fromImage(m_ctx.data->AlarmImg_Tree.image(index)));
        };
        MenuListClear->setIcon(icon(27));
        Menu_Print->setIcon(icon(31));
        Menu_Save->setIcon(icon(32));
        Menu_Mask->setIcon(icon(9));
        Menu_MaskClear->setIcon(icon(8));
    }
    connect(AlrmParamShow, &QAction::triggered, this, [this] { AlrmParamShowClick(); });
    connect(Menu_Mask, &QAction::triggered, this, [this] { Menu_MaskClick(); });
    connect(Menu_MaskClear, &QAction::triggered, this, [this] { Menu_MaskClearClick(); });
    // The menu's refresh item runs the same path as the refresh button, including the ticket
    // page's veto.
    connect(Menu_Update, &QAction::triggered, this, [this] { QueryBtnClick(); });
}

QImage TAlarmFrm::alarmImage(int image) const
{
    // Returns a null image when there is no data module, so models can draw rows without pictures.
    return m_ctx.data ? m_ctx.data->AlarmImg_Tree.image(image) : QImage();
}

void TAlarmFrm::logError(const QString &text)
{
    // Nothing is logged when no log is attached or while the transport is closing, so shutdown
    // errors stay out of the log.
    if (m_ctx.log && !m_ctx.transport->flClosing.load())
        m_ctx.log->line(LOG_ERROR, text);
}

QRgb TAlarmFrm::DarkerColor(QRgb color)
{
    // Forwards to the namespace function so that the window and other code darken colours the same
    // way.
    return duve::DarkerColor(color);
}

// ---- creation, colours, fonts ----

void TAlarmFrm::FormCreate()
{
    // Every failure is swallowed here. Steps after a throwing step are skipped without any
    // message, and the window keeps its built defaults.
    try {
        const MainSettings &s = m_ctx.shell->settings;
        // Only severities whose configured colour differs from the designed one get a new picture.
        // For example, if StatusColors[2] is 0x00F4F4, severity 2 keeps the picture built in
        // buildToolColumn. Index 0 of both arrays is never used.
        for (int k = 1; k <= 4; ++k)
            if (s.StatusColors[std::size_t(k)] != kDesignedIconColors[k])
                UpdateSeverityIcon(k);
        ApplyMainFont();
        applySchemeColors();
        const int32_t mask = s.AlarmTypeMask;
        // A set bit in the alarm-type mask makes its button sunken (auto-raise off), and the
        // tooltip then offers to show that severity again. A clear bit leaves the button flat, and
        // the tooltip offers to hide it.
        const auto button = [mask](QToolButton *b, int32_t bit, const QString &words) {
            const bool set = mask & bit;
            b->setAutoRaise(!set);
            b->setToolTip((set ? QStringLiteral("Показать ") : QStringLiteral("Скрыть ")) + QStringLiteral("текущие") +
                          words);
        };
        button(AlrmCriticalSpdBtn, 8, QStringLiteral(" критические события"));
        button(AlrmMagorSpdBtn, 4, QStringLiteral(" мажорные события"));
        button(AlrmMinorSpdBtn, 2, QStringLiteral(" минорные события"));
        button(AlrmWarningSpdBtn, 1, QStringLiteral(" предупреждения"));
        // The archive delegate is left out, so archive rows never use scheme drawing.
        const bool scheme = s.OwnerDraw;
        for (AlarmRowDelegate *d : {m_currentDelegate, m_clearedDelegate, m_commandDelegate})
            d->ownerDraw = scheme;
        // The ticket tab is shown unless the configured ticket level equals 888.
        AlarmMsgTabCntrl->setTabVisible(AlarmMsgTabCntrl->indexOf(TTicket_Sheet), s.IniData.TTicketLevel != 888);
        showMaskCount(int(s.AlarmMaskList.size()));
        // The sound button's look and tooltip follow the shell's block flag as it is at creation.
        const bool blocked = m_ctx.shell->flSoundBlock.load();
        SoundBlockBtn->setAutoRaise(blocked);
        SoundBlockBtn->setToolTip(blocked ? msgText(MsgId::sSndUnBlk) : msgText(MsgId::sSndBlk));
    } catch (...) {
    }
}

void TAlarmFrm::applyColors()
{
    // Re-applies colours after the settings change. Only the three scheme-drawn lists are
    // repainted here.
    const bool scheme = m_ctx.shell->settings.OwnerDraw;
    // The lists whose rows follow the scheme, as the window's showing sets them.
    for (AlarmRowDelegate *d : {m_currentDelegate, m_clearedDelegate, m_commandDelegate})
        d->ownerDraw = scheme;
    applySchemeColors();
    for (QTreeView *v : {AlarmListView, AlrmToArhListView, CommndListView})
        v->viewport()->update();
    AlarmMsgTabCntrl->update();
    update();
}

void TAlarmFrm::applySchemeColors()
{
    const MainSettings &s = m_ctx.shell->settings;
    // With the scheme off, the background falls back to the palette's Button colour and the text
    // to its WindowText colour, so switching the scheme off restores the system look.
    const QString back = s.OwnerDraw ? colorName(s.OwnerDrColor) : palette().color(QPalette::Button).name();
    const QString text = s.OwnerDraw ? colorName(s.OwnerDrTextColor) : palette().color(QPalette::WindowText).name();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(back));
    setPalette(p);
    // The pages show the window's colour around their lists and titles.
    for (int i = 0; i < AlarmMsgTabCntrl->count(); ++i) {
        // Each page fills its own background, so the window colour shows around lists and titles
        // on every tab, hidden ones included.
        QWidget *page = AlarmMsgTabCntrl->widget(i);
        page->setAutoFillBackground(true);
        QPalette pp = page->palette();
        pp.setColor(QPalette::Window, QColor(back));
        page->setPalette(pp);
    }
    // The ticket page builds its list into its sheet after the window: it takes the colours once
    // it exists (the window's showing). Scheme off: the lists take the system's window colour.
    auto *tickets = TTicket_Sheet->findChild<QTreeView *>(QStringLiteral("TTicket_ListView"));
    for (QTreeView *v : {AlarmListView, AlrmToArhListView, AlrmArhListView, CommndListView, tickets}) {
        if (!v)
            continue;
        QPalette vp = v->palette();
        // Scheme on: the lists' base takes the scheme background. Scheme off: it takes a
        // default-constructed QPalette's Base, so colours set earlier are undone.
        vp.setColor(QPalette::Base, s.OwnerDraw ? QColor(back) : QPalette().color(QPalette::Base));
        // The corner between the two scroll bars is filled with the list's window colour: the
        // bars' own, not the scheme's dark ground, so that no dark square sits beside them.
        vp.setColor(QPalette::Window, QPalette().color(QPalette::Window));
        v->setPalette(vp);
    }
    // The dynamic_cast gives null when the ticket list has no TicketRowDelegate, and then its row
    // colours are left alone.
    if (auto *rows = tickets ? dynamic_cast<TicketRowDelegate *>(tickets->itemDelegate()) : nullptr) {
        rows->rowColor = QColor::fromRgb(RowColor);
        rows->rowShadeColor = QColor::fromRgb(RowShadeColor);
    }
    // These labels take the scheme's text colour, or the system WindowText when the scheme is off.
    for (QLabel *l : {_CriticalLbl, _MagorLbl, _MinorLbl, _WarningLbl, MaskLbl, CheckLbl, CommndArhLbl, ArhivLbl,
                      AlrmToArhLabel, AlrmCurrentLabel}) {
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, QColor(text));
        l->setPalette(lp);
    }
    if (s.OwnerDraw) {
        // The tab bar gets a style sheet only with the scheme on. Clearing it otherwise returns
        // the tabs to the system style. %1 and %2 are filled with the background and text colour
        // names.
        AlarmMsgTabCntrl->tabBar()->setStyleSheet(
            QStringLiteral(
                "QTabBar::tab { background: %1; color: %2; padding: 2px 8px; }"
                "QTabBar::tab:selected { background: palette(highlight); color: palette(highlighted-text); }")
                .arg(back, text));
    } else {
        AlarmMsgTabCntrl->tabBar()->setStyleSheet(QString());
    }
}

void TAlarmFrm::FormShow()
{
    // Colours are applied again each time the window is shown. This lets the ticket list, which is
    // built after the constructor, pick them up.
    applySchemeColors();
}

void TAlarmFrm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The base handler runs first so the widget is in its shown state before colours change.
    FormShow();
}

void TAlarmFrm::UpdateSeverityIcon(int severity)
{
    // The range check guards the two arrays below, which are indexed 1 to 4. A missing data module
    // leaves the current pictures unchanged.
    if (!m_ctx.data || severity < 1 || severity > 4)
        return;
    const QPixmap picture = QPixmap::fromImage(m_ctx.data->AlarmImg_Tree.image(severity));
    // Index 1 is warning and index 4 is critical, matching the tree-list order used in
    // buildToolColumn.
    QLabel *image[] = {nullptr, Image5, Image8, Image7, Image6};
    QToolButton *button[] = {nullptr, AlrmWarningSpdBtn, AlrmMinorSpdBtn, AlrmMagorSpdBtn, AlrmCriticalSpdBtn};
    image[severity]->setPixmap(picture);
    button[severity]->setIcon(QIcon(picture));
}

void TAlarmFrm::ApplyMainFont()
{
    const TMainWin &mw = m_ctx.shell->settings.MainWin;
    // Nothing changes unless both a positive size and a family name are configured. A partial
    // setting leaves every font as built.
    if (mw.MainFontSize <= 0 || mw.MainFont.isEmpty())
        return;
    const QWidget *controls[] = {this,          AlarmMsgTabCntrl,  _CriticalLbl,     _MagorLbl,
                                 _MinorLbl,     _WarningLbl,       MaskLbl,          CheckLbl,
                                 CommndArhLbl,  ArhivLbl,          AlrmCurrentLabel, AlrmToArhLabel,
                                 AlarmListView, AlrmToArhListView, AlrmArhListView,  CommndListView};
    for (const QWidget *c : controls) {
        QWidget *w = const_cast<QWidget *>(c);
        QFont f = w->font();
        f.setFamily(mw.MainFont);
        f.setPointSize(mw.MainFontSize);
        // AlrmCurrentLabel keeps its own bold state. Every other control here takes the configured
        // boldness.
        if (w != AlrmCurrentLabel)
            f.setBold(mw.MainFontBold != 0);
        w->setFont(f);
    }
}

// ---- tabs ----

void TAlarmFrm::AlarmMsgTabCntrlChange()
{
    // Any exception is swallowed. A failure leaves the title and menu item as the previous page
    // set them.
    try {
        QString title = QStringLiteral("События");
        AlrmParamShow->setVisible(false);
        QWidget *page = AlarmMsgTabCntrl->currentWidget();
        const auto selectedIn = [](QTreeView *v) { return v->selectionModel() && v->selectionModel()->hasSelection(); };
        const int32_t cur = m_ctx.shell->settings.AlarmTypeMask;
        // The parameters menu item is hidden first and shown again only on the three alarm lists,
        // enabled when that list has a selection.
        if (page == TTicket_Sheet) {
            title = QStringLiteral("Trouble Tickets");
        } else if (page == AlarmCurSheet) {
            title = QStringLiteral("Текущие аварийные события");
            AlrmParamShow->setVisible(true);
            AlrmParamShow->setEnabled(selectedIn(AlarmListView));
            // The mask buttons show the mask of the list on screen. The current, TMI, mail and
            // command pages show the shell's mask, the cleared page ToArhTypeMask, and the archive
            // page ArhTypeMask. The ticket and message pages leave the buttons as they were.
            ShowMaskButtons(cur, 0);
        } else if (page == AlarmToArhivSht) {
            title = QStringLiteral("Cнятые аварийные события");
            AlrmParamShow->setVisible(true);
            AlrmParamShow->setEnabled(selectedIn(AlrmToArhListView));
            ShowMaskButtons(ToArhTypeMask, 1);
        } else if (page == AlarmArhivSheet) {
            title = QStringLiteral("Архивные аварийные события");
            AlrmParamShow->setVisible(true);
            AlrmParamShow->setEnabled(selectedIn(AlrmArhListView));
            ShowMaskButtons(ArhTypeMask, 2);
        } else if (page == AlarmMsgSheet) {
            title = QStringLiteral("Протокол работы приложения");
        } else if (page == AlarmTmiSheet) {
            title = QStringLiteral("Полученные данные от сервера");
            ShowMaskButtons(cur, 0);
        } else if (page == MailSheet) {
            title = QStringLiteral("Почтовые сообщения");
            ShowMaskButtons(cur, 0);
        } else if (page == MaintncSheet) {
            title = QStringLiteral("Архивные команды управления");
            ShowMaskButtons(cur, 0);
        }
        setWindowTitle(title);
    } catch (...) {
    }
}

void TAlarmFrm::ShowMaskButtons(int32_t mask, int list)
{
    // A list number outside 0 to 2 gives an empty word, and the tooltip then names no list.
    const QString word = list == 0   ? QStringLiteral("текущих")
                         : list == 1 ? QStringLiteral("снятых")
                         : list == 2 ? QStringLiteral("архивных")
                                     : QString();
    const auto set = [&](QToolButton *b, int32_t bit, const QString &words) {
        // The bits are 8 critical, 4 major, 2 minor and 1 warning, the same bits
        // severityButtonClick toggles.
        const bool on = mask & bit;
        b->setAutoRaise(!on);
        b->setToolTip((on ? QStringLiteral("Убрать") : QStringLiteral("Активизировать")) +
                      QStringLiteral(" маскирование ") + word + words);
    };
    set(AlrmCriticalSpdBtn, 8, QStringLiteral(" критических событий"));
    set(AlrmMagorSpdBtn, 4, QStringLiteral(" мажорных событий"));
    set(AlrmMinorSpdBtn, 2, QStringLiteral(" минорных событий"));
    set(AlrmWarningSpdBtn, 1, QStringLiteral(" предупреждений"));
}

// ---- docking ----

void TAlarmFrm::MoreWinBtnClick()
{
    try {
        // Before toggling, the flag is first made to match the real parent. A window with a parent
        // therefore always goes out to float, and one without a parent always docks. For example,
        // flag 0 with a parent becomes 1 and then toggles to 0, so the window floats.
        int32_t &flag = m_ctx.shell->settings.MainWin.ChildMsgInClient;
        const bool hasParent = parentWidget() != nullptr;
        if (flag == 1 && !hasParent)
            flag = 0;
        else if (flag == 0 && hasParent)
            flag = 1;
        flag = flag ? 0 : 1;
        if (flag == 1) {
            // The docking hook receives the current height so the client area can reserve it.
            if (hooks.dockWindow)
                hooks.dockWindow(height());
            MoreWinBtn->setAutoRaise(true);
            MoreWinBtn->setToolTip(QStringLiteral("Выделить в отдельное окно"));
            // A minimized or maximized window is set back to its normal state so it fits the
            // client area.
            if (isVisible() && (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
                setWindowState(Qt::WindowNoState);
        } else {
            const QPoint at = SoundBlockBtn->mapToGlobal(SoundBlockBtn->pos());
            // The floating frame adds a title-bar height to the window's own size, so the client
            // part keeps its current size.
            const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
            const QRect frame(at, QSize(width(), height() + caption));
            if (hooks.floatWindow)
                hooks.floatWindow(frame);
            MoreWinBtn->setAutoRaise(false);
            MoreWinBtn->setToolTip(QStringLiteral("Вернуть в клиентское окно"));
        }
        // Moving the window changes no data, but the views take their rows again.
        UpdateListItems();
    } catch (const std::exception &e) {
        if (m_ctx.transport->flLoaded.load())
            logError(QStringLiteral("Error TAlarmFrm::MoreWinBtnClick... ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::UpdateListItems()
{
    // The lists find their records through their models: moving the window changes no row; the
    // views only take the rows again.
    try {
        refreshCurrentRows();
        refreshClearedRows();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TAlarmFrm::UpdateListItems Error... ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::closeEvent(QCloseEvent *e)
{
    // The floating window's close box only hides it.
    if (isWindow()) {
        // Ignoring the close event keeps the floating window alive. It is only hidden, and
        // MsgVisible = 0 records that it is no longer shown.
        e->ignore();
        hide();
        m_ctx.shell->settings.MainWin.MsgVisible = 0;
        if (hooks.floatingClosed)
            hooks.floatingClosed();
        return;
    }
    QWidget::closeEvent(e);
}

bool TAlarmFrm::event(QEvent *e)
{
    // The ticket messages are posted as custom event types. Each one is consumed here, returning
    // true, whether or not a handler is set, so QWidget::event never sees it.
    switch (int(e->type())) {
    case WM_TTICKET_CREATE:
    case WM_TTICKET_CLEAR:
    case WM_TTICKET_UPDATE: {
        // The static cast assumes these event types arrive only as WindowMessageEvent objects.
        const auto *m = static_cast<WindowMessageEvent *>(e);
        // The handler is chosen from message(), which carries the same three codes as the event
        // type.
        const std::function<void(qintptr, qintptr)> &handler = m->message() == WM_TTICKET_CREATE  ? WmTTicketCreate
                                                               : m->message() == WM_TTICKET_CLEAR ? WmTTicketClear
                                                                                                  : WmTTicketUpdate;
        // With no handler set, create and clear messages hand their lParam to the monitor's
        // takeTicketAlarm. Update messages are simply dropped.
        if (handler)
            handler(m->wParam(), m->lParam());
        else if (m->message() != WM_TTICKET_UPDATE)
            m_ctx.monitor->takeTicketAlarm(m->lParam()); // nothing to show it in: the copy goes
        return true;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

bool TAlarmFrm::eventFilter(QObject *watched, QEvent *e)
{
    // Presses on the mask number or its picture both open the mask settings.
    if (e->type() == QEvent::MouseButtonPress && (watched == MaskLbl || watched == Image3))
        MaskLblMouseDown();
    if (e->type() == QEvent::MouseButtonDblClick && watched == Image6)
        Image6DblClick();
    if (e->type() == QEvent::MouseMove) {
        auto *button = qobject_cast<QToolButton *>(watched);
        // Only the grid's tool buttons show their tooltip at once. The tip appears at the cursor's
        // global position.
        if (button && button->parentWidget() == AlrmBtnPnl)
            QToolTip::showText(button->mapToGlobal(static_cast<QMouseEvent *>(e)->position().toPoint()),
                               button->toolTip(), button);
    }
    // The base filter's result is returned, so the watched widgets still get every event.
    return QWidget::eventFilter(watched, e);
}

// ---- rows ----

void TAlarmFrm::selectedKeys(std::vector<AlarmKey> &out) const
{
    // The output is cleared first, so an empty selection or a missing selection model yields no
    // keys.
    out.clear();
    if (!AlarmListView->selectionModel())
        return;
    // Rows at or beyond the model's row count are skipped, so a stale selection cannot read past
    // the records.
    for (const QModelIndex &i : AlarmListView->selectionModel()->selectedRows())
        if (i.row() < m_currentModel->rowCount())
            out.push_back(m_currentModel->keyAt(i.row()));
}

void TAlarmFrm::reselect(const std::vector<AlarmKey> &keys)
{
    QItemSelectionModel *sel = AlarmListView->selectionModel();
    // The blocker stops each reselection from firing selectionChanged, and with it
    // AlarmListViewSelectItem, once per key.
    const QSignalBlocker block(sel);
    for (const AlarmKey &key : keys) {
        const int row = m_currentModel->rowOf(key);
        // Keys whose alarm is gone after the reset are skipped.
        if (row < 0)
            continue;
        const QModelIndex i = m_currentModel->index(row, 0);
        sel->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The current index moves to the last key found without changing the selection, so
        // selectedCurrent sees a selected current row.
        sel->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    }
}

void TAlarmFrm::refreshCurrentRows()
{
    QElapsedTimer cost;
    // The rebuild time is kept so that scheduleCurrentRefresh can space later rebuilds by what the
    // last one cost.
    cost.start();
    m_currentModel->refresh();
    m_refreshCostMs = cost.elapsed();
    // A row rebuilt for the alarm last selected (a refresh, the table, a mask command) is selected
    // again, once: a later deselection by the operator stays.
    const ALARM_DATA &remembered = m_ctx.monitor->lists().SelectedAlarm;
    // A station number of zero or below means no alarm has been remembered.
    if (remembered.Alarm.numzs <= 0)
        return;
    ALARM_DATA *alarm = m_ctx.monitor->AlarmData().find(remembered.key());
    if (!alarm || !alarm->Row || !alarm->Row->selected)
        return;
    // The row's flag is cleared before reselecting, so the reselection happens once. If the
    // operator deselects afterwards, later refreshes leave the row alone.
    alarm->Row->selected = false;
    const int row = m_currentModel->rowOf(alarm->key());
    QItemSelectionModel *sel = AlarmListView->selectionModel();
    // A row that is missing or already selected is left alone, which avoids a second selection
    // event.
    if (row < 0 || !sel || sel->isRowSelected(row, {}))
        return;
    const QModelIndex i = m_currentModel->index(row, 0);
    sel->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
}

void TAlarmFrm::scheduleCurrentRefresh()
{
    // The timer is created on first use and is single-shot, so each scheduled refresh rebuilds
    // once.
    if (!m_refreshTimer) {
        m_refreshTimer = new QTimer(this);
        m_refreshTimer->setSingleShot(true);
        m_refreshTimer->setInterval(0);
        connect(m_refreshTimer, &QTimer::timeout, this, [this] { refreshCurrentRows(); });
    }
    // Calls made while a refresh is pending add nothing; they all merge into one rebuild.
    if (!m_refreshTimer->isActive()) {
        // A rebuild that fits in a frame follows at once; a longer one keeps its distance.
        m_refreshTimer->setInterval(m_refreshCostMs < 16 ? 0 : int(std::min<qint64>(m_refreshCostMs * 4, 250)));
        m_refreshTimer->start();
    }
}

void TAlarmFrm::refreshClearedRows()
{
    // A cleared alarm arrives with its row when the filter lets it through; the mask is the
    // window's, so the rebuild applies both.
    FillArhListView(true);
}

void TAlarmFrm::refreshArchiveRows()
{
    // The archive model rebuilds from the archive list as it stands, applying no mask here.
    m_archiveModel->refresh();
}

void TAlarmFrm::showClearedTitle(const QString &text)
{
    // Lets callers replace the cleared list's title, for example with a count or a filter
    // description.
    AlrmToArhLabel->setText(text);
}

void TAlarmFrm::clearArchiveLists()
{
    AlarmLists &lists = m_ctx.monitor->lists();
    // Each list is emptied only when its view shows rows. Emptying it also drops the matching
    // shell filter list and returns the station and equipment captions to their plain text.
    if (m_clearedModel->rowCount() > 0) {
        lists.AlarmToArhiv.clear();
        m_ctx.shell->ToArhFiltrList.clear();
        refreshClearedRows();
        m_clearedModel->setHeaderText(2, msgText(MsgId::sStation));
        m_clearedModel->setHeaderText(3, msgText(MsgId::sEquip));
        // The same titles as the lists' own clearing gives them.
        AlrmToArhLabel->setText(emptyClearedTitle());
    }
    if (m_archiveModel->rowCount() > 0) {
        lists.AlarmArhiv.clear();
        m_ctx.shell->ArhFiltrList.clear();
        refreshArchiveRows();
        m_archiveModel->setHeaderText(2, msgText(MsgId::sStation));
        m_archiveModel->setHeaderText(3, msgText(MsgId::sEquip));
        ArhivLbl->setText(emptyArchiveTitle());
    }
    if (m_commandModel->rowCount() > 0) {
        // Command rows have no filter list to clear, and their captions stay as they are.
        lists.CommandArhList.clear();
        m_commandModel->refresh();
        CommndArhLbl->setText(emptyCommandTitle());
    }
}

void TAlarmFrm::showCounters(const AlarmSevCount &c)
{
    // The array is indexed by the CNT_ constants, one number per severity counter.
    _CriticalLbl->setText(QString::number(c[CNT_CRITICAL]));
    _MagorLbl->setText(QString::number(c[CNT_MAJOR]));
    _MinorLbl->setText(QString::number(c[CNT_MINOR]));
    _WarningLbl->setText(QString::number(c[CNT_WARNING]));
}

void TAlarmFrm::showMaskCount(int count)
{
    MaskLbl->setText(QString::number(count));
}

void TAlarmFrm::hideValueLabels()
{
    for (QLabel *l :
         {AlCurLbl, AlCurValueLbl, AlPrevLbl, AlPrevValueLbl, AlMinLbl, AlMinValueLbl, AlMaxLbl, AlMaxValueLbl})
        l->hide();
}

ALARM_DATA *TAlarmFrm::selectedCurrent() const
{
    // Returns a record only when the current row is also selected. A current row the operator has
    // deselected, for example with a ctrl-click, gives null, and callers treat that as no
    // selection.
    const QModelIndex current = AlarmListView->currentIndex();
    if (!current.isValid() || !AlarmListView->selectionModel()->isRowSelected(current.row(), {}))
        return nullptr;
    return m_currentModel->record(current.row());
}

// ---- current list ----

void TAlarmFrm::AlarmListViewColumnClick(int column)
{
    // Clicking the time column flips the sort order between 0 and 1, renames the caption to match,
    // and rebuilds the rows. It does not filter.
    if (column == 0) {
        AlarmSortMode = AlarmSortMode == 0 ? 1 : 0;
        m_currentModel->setHeaderText(0, alarmSortCaption(AlarmSortMode));
        refreshCurrentRows();
        return;
    }
    // Only columns 1 to 3 build a station or equipment filter. Clicks on other columns are
    // ignored.
    if (column < 1 || column > 3)
        return;
    try {
        std::vector<ALARM_FILTR> &filter = *m_ctx.monitor->AlarmFiltrList;
        std::optional<SelectedAlarmRow> row;
        // The selected row is copied as plain values. The station name is added only when the
        // alarm is flagged as a station alarm and its station object still exists.
        if (const ALARM_DATA *r = selectedCurrent()) {
            SelectedAlarmRow s{r->Alarm.numzs, r->Alarm.typeeq, r->Alarm.numeq, QString()};
            if (r->Flags & AF_STATION)
                if (const EquipObjectPtr station = r->sttnPT.lock())
                    s.stationName = station->Name;
            row = s;
        }
        // columnFilterStep decides the whole step from the current filter, the row and the column.
        // This method only applies its captions, filter and button state.
        const ColumnFilterStep step = columnFilterStep(filter, row, column);
        // When a station must be chosen first, a warning is shown and nothing changes.
        if (step.askForStation) {
            MsgRequest box;
            box.text = QStringLiteral("Выберите в списке аварий ЗС для построения фильтра");
            box.caption = kAtten;
            box.icon = MsgIcon::Warning;
            box.topMost = true;
            MessageBoxSeam::show(box);
            return;
        }
        if (step.stationCaption)
            m_currentModel->setHeaderText(1, *step.stationCaption);
        if (step.equipmentCaption)
            m_currentModel->setHeaderText(2, *step.equipmentCaption);
        // A changed filter replaces the monitor's list and re-applies visibility. The filter
        // button stays sunken while the filter is non-empty, and its tooltip then names the
        // station.
        if (step.changed) {
            filter = step.filter;
            applyAlarmVisibility(*m_ctx.monitor, m_ctx.shell->settings, filter);
            AlrmFltrBtn->setAutoRaise(filter.empty());
            AlrmFltrBtn->setToolTip(filter.empty() ? kFilterOffHint : kFilterOnHint + step.stationName);
        }
        // The dialog's filter tree shows the filter the list now has.
        if ((row || step.changed) && hooks.markFilterTree)
            hooks.markFilterTree();
        refreshCurrentRows();
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error TAlarmFrm::AlarmListViewColumnClick... ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::setValuePair(QLabel *label, QLabel *value, int action, const QString &text)
{
    // Any action other than Hide or Show leaves the pair exactly as it was.
    if (action == ValuePair::Hide) {
        label->hide();
        value->hide();
    } else if (action == ValuePair::Show) {
        value->setText(text);
        label->show();
        value->show();
    }
}

void TAlarmFrm::AlarmListViewSelectItem()
{
    try {
        const ALARM_DATA *r = selectedCurrent();
        // With no selected current row the value pairs are hidden, but the note caption keeps its
        // text.
        if (!r) {
            hideValueLabels();
            return;
        }
        // A copy of the selected alarm is kept in the lists. refreshCurrentRows uses it to select
        // the alarm's rebuilt row again.
        m_ctx.monitor->lists().SelectedAlarm = *r;
        AlarmNoteCaption->clear();
        const ObjectTypePtr type = r->typePT.lock();
        // Parameters are offered only when the equipment still exists and its type has a non-empty
        // parameter list. AlrmParamShowClick applies the same test before opening them.
        AlrmParamShow->setEnabled(!r->equipPT.expired() && type && type->Params && !type->Params->empty());
        // A value alarm fills the strip with its value pairs instead of a note. The caption was
        // already cleared above.
        if (isValueAlarm(*r)) {
            const std::array<ValuePair, 4> pairs = alarmValuePanel(*r);
            setValuePair(AlCurLbl, AlCurValueLbl, pairs[VP_CURRENT].action, pairs[VP_CURRENT].text);
            setValuePair(AlPrevLbl, AlPrevValueLbl, pairs[VP_PREVIOUS].action, pairs[VP_PREVIOUS].text);
            setValuePair(AlMinLbl, AlMinValueLbl, pairs[VP_MINIMUM].action, pairs[VP_MINIMUM].text);
            setValuePair(AlMaxLbl, AlMaxValueLbl, pairs[VP_MAXIMUM].action, pairs[VP_MAXIMUM].text);
            return;
        }
        const TypeAlarm *event = r->eventPT();
        // A note is shown only when the event has note text and the alarm's type still exists.
        // Value labels are hidden so the note has the strip to itself.
        if (event && !event->note.isEmpty() && type) {
            QString note;
            MakeAlarmNote(r, note);
            AlarmNoteCaption->setText(QStringLiteral("   ") + note);
        }
        hideValueLabels();
    } catch (...) {
    }
}

void TAlarmFrm::AlarmListViewDblClick()
{
    try {
        const ALARM_DATA *r = selectedCurrent();
        if (!r)
            return;
        // A double click selects the alarm's equipment in the tree, provided the equipment still
        // exists and the hook is set.
        if (const EquipObjectPtr object = r->equipPT.lock(); object && hooks.selectTreeNode)
            hooks.selectTreeNode(object);
    } catch (...) {
    }
}

void TAlarmFrm::AlarmListViewMouseDown(QTreeView *list, const QPoint &pos)
{
    try {
        // A list with no rows offers its save, mask and clear items disabled.
        const bool hasRows = list->model() && list->model()->rowCount() > 0;
        Menu_Print->setVisible(false);
        Menu_Save->setVisible(true);
        Menu_Save->setEnabled(hasRows);
        Menu_Clipboard->setVisible(true);
        // The archive and command lists also offer printing.
        if (list == AlrmArhListView || list == CommndListView) {
            Menu_Print->setVisible(true);
            Menu_Print->setEnabled(true);
        } else if (list == AlarmListView) {
            // The current list cannot be cleared from the menu; instead it offers masking,
            // unmasking when masks exist, and refresh.
            MenuListClear->setVisible(false);
            Menu_Mask->setVisible(true);
            Menu_Mask->setEnabled(hasRows);
            Menu_MaskClear->setVisible(true);
            Menu_MaskClear->setEnabled(!m_ctx.shell->settings.AlarmMaskList.empty());
            Menu_Update->setVisible(true);
        } else {
            MenuListClear->setVisible(true);
            MenuListClear->setEnabled(hasRows);
            Menu_Mask->setVisible(false);
            Menu_MaskClear->setVisible(false);
            Menu_Update->setVisible(false);
        }
        // The menu opens at the click point, mapped from viewport to screen coordinates.
        MenuClearing->popup(list->viewport()->mapToGlobal(pos));
    } catch (...) {
    }
}

void TAlarmFrm::AlrmParamShowClick()
{
    try {
        QWidget *page = AlarmMsgTabCntrl->currentWidget();
        EquipObjectPtr equip;
        ObjectTypePtr type;
        // Each page finds its alarm in its own way. The current page uses selectedCurrent, the
        // past pages use their model at a current and selected row, and the ticket page uses its
        // model's event.
        if (page == AlarmCurSheet) {
            if (const ALARM_DATA *r = selectedCurrent()) {
                equip = r->equipPT.lock();
                type = r->typePT.lock();
            }
        } else if (page == AlarmToArhivSht || page == AlarmArhivSheet) {
            QTreeView *v = page == AlarmToArhivSht ? AlrmToArhListView : AlrmArhListView;
            PastAlarmModel *m = page == AlarmToArhivSht ? m_clearedModel : m_archiveModel;
            const QModelIndex i = v->currentIndex();
            if (i.isValid() && v->selectionModel()->isRowSelected(i.row(), {})) {
                equip = m->equipAt(i.row());
                type = m->typeAt(i.row());
            }
        } else if (page == TTicket_Sheet) {
            // The ticket page's list: the event of its selected row.
            auto *v = TTicket_Sheet->findChild<QTreeView *>(QStringLiteral("TTicket_ListView"));
            const auto *m = v ? dynamic_cast<const TicketEventModel *>(v->model()) : nullptr;
            const QModelIndex i = v ? v->currentIndex() : QModelIndex();
            if (m && i.isValid() && v->selectionModel()->isRowSelected(i.row(), {})) {
                if (const ALARM_DATA *e = m->eventAt(i.row())) {
                    equip = e->equipPT.lock();
                    type = e->typePT.lock();
                }
            }
        } else {
            // Other pages have no alarm to show parameters for.
            return;
        }
        // The equipment and its type must both still exist, and the type must have parameters.
        if (!equip || !type || !type->Params || type->Params->empty())
            return;
        if (hooks.showParameters)
            hooks.showParameters(equip);
    } catch (...) {
    }
}

// ---- masks and filter ----

void TAlarmFrm::severityButtonClick(QToolButton *button, int32_t bit, const QString &clickWords)
{
    try {
        QWidget *page = AlarmMsgTabCntrl->currentWidget();
        int32_t mask = 0;
        QString word;
        if (page == AlarmCurSheet) {
            int32_t &m = m_ctx.shell->settings.AlarmTypeMask;
            // XOR flips one severity bit. For example, mask 10 (critical + minor) with bit 2
            // becomes 8, so minor alarms are shown again.
            m ^= bit;
            mask = m;
            word = QStringLiteral("текущие");
            // The current list's mask belongs to the shell's settings, so the monitor filters its
            // alarms again before the rows are rebuilt. The past lists keep masks of their own in
            // this window.
            m_ctx.monitor->FilterAlarmList();
            refreshCurrentRows();
        } else if (page == AlarmToArhivSht) {
            ToArhTypeMask ^= bit;
            mask = ToArhTypeMask;
            word = QStringLiteral("снятые");
            FillArhListView(true);
        } else if (page == AlarmArhivSheet) {
            ArhTypeMask ^= bit;
            mask = ArhTypeMask;
            word = QStringLiteral("архивные");
            FillArhListView(false);
        } else {
            // Pages without a severity mask leave the button unchanged.
            return;
        }
        const bool set = mask & bit;
        button->setAutoRaise(!set);
        button->setToolTip((set ? QStringLiteral("Показать ") : QStringLiteral("Скрыть ")) + word + clickWords);
    } catch (...) {
    }
}

void TAlarmFrm::AlrmCriticalSpdBtnClick()
{
    severityButtonClick(AlrmCriticalSpdBtn, 8, QStringLiteral(" критические события"));
}

void TAlarmFrm::AlrmMagorSpdBtnClick()
{
    severityButtonClick(AlrmMagorSpdBtn, 4, QStringLiteral(" мажорные события"));
}

void TAlarmFrm::AlrmMinorSpdBtnClick()
{
    severityButtonClick(AlrmMinorSpdBtn, 2, QStringLiteral(" минорные события"));
}

void TAlarmFrm::AlrmWarningSpdBtnClick()
{
    severityButtonClick(AlrmWarningSpdBtn, 1, QStringLiteral(" предупреждения"));
}

void TAlarmFrm::AlrmFltrBtnClick()
{
    try {
        std::vector<ALARM_FILTR> &filter = *m_ctx.monitor->AlarmFiltrList;
        // With a filter active, the button clears it: captions return to their plain text, the
        // alarms are listed again without the filter, and the dialog's filter tree is marked.
        if (!filter.empty()) {
            m_currentModel->setHeaderText(1, kStationCaption);
            m_currentModel->setHeaderText(2, kEquipCaption);
            AlrmFltrBtn->setAutoRaise(true);
            AlrmFltrBtn->setToolTip(kFilterOffHint);
            filter.clear();
            relistWithoutFilter(*m_ctx.monitor, m_ctx.shell->settings);
            refreshCurrentRows();
            if (hooks.markFilterTree)
                hooks.markFilterTree();
        } else {
            try {
                // With no filter, the button does what a click on the station column does: it
                // builds a filter from the selected row.
                AlarmListViewColumnClick(1);
            } catch (const std::exception &e) {
                if (m_ctx.transport->flLoaded.load())
                    logError(QStringLiteral("Error AlrmFltrBtnClick call AlarmListViewColumnClick... ") +
                             QString::fromLocal8Bit(e.what()));
            }
        }
        // In both cases the current list is brought forward so the result can be seen.
        AlarmMsgTabCntrl->setCurrentWidget(AlarmCurSheet);
    } catch (...) {
    }
}

void TAlarmFrm::Menu_MaskClick()
{
    try {
        std::vector<AlarmKey> keys;
        // Alarms are masked by key rather than by row.
        selectedKeys(keys);
        bool masked = false;
        for (const AlarmKey &key : keys) {
            if (!maskAlarm(*m_ctx.monitor, m_ctx.shell->settings, key))
                continue;
            masked = true;
            // The counter is updated after each alarm that gets masked. Alarms that maskAlarm
            // refuses leave it unchanged.
            showMaskCount(int(m_ctx.shell->settings.AlarmMaskList.size()));
            hideValueLabels();
        }
        refreshCurrentRows();
        if (masked && hooks.fillMaskPage)
            hooks.fillMaskPage();
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error TAlarmFrm::Menu_MaskClick... ") + QString::fromLocal8Bit(e.what()));
    }
    // The table is requested again even after a failure, since this call is outside the try.
    QueryBtnClick();
}

void TAlarmFrm::Menu_MaskClearClick()
{
    try {
        // The item is disabled at once. AlarmListViewMouseDown enables it again only while masks
        // exist.
        Menu_MaskClear->setEnabled(false);
        clearAlarmMasks(*m_ctx.monitor, m_ctx.shell->settings);
        showMaskCount(0);
        if (hooks.fillMaskPage)
            hooks.fillMaskPage();
        QueryBtnClick();
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error TAlarmFrm::Menu_MaskClearClick... ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::AlrmTuningSpdBtnClick()
{
    if (!showSettingsPage)
        return;
    try {
        const int page = AlarmMsgTabCntrl->currentIndex();
        // Tab index 0 passes 0, index 2 passes 2, and any other tab passes -2. MaskLblMouseDown
        // passes -1.
        showSettingsPage(page == 0 ? 0 : page == 2 ? 2 : -2);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error TAlarmFrm::AlrmTuningSpdBtnClick... ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::MaskLblMouseDown()
{
    if (showSettingsPage)
        showSettingsPage(-1);
}

// ---- sound ----

void TAlarmFrm::startAlarmSound()
{
    // The sound loop and its timer are made once, on first use. The loop holds references to the
    // shell's alarm and block flags and to the transport's closing flag, so it sees changes to
    // them without further calls.
    if (!m_sound) {
        m_soundPort = makeSoundPort();
        ShellState &shell = *m_ctx.shell;
        m_sound = std::make_unique<AlarmSound>(*m_soundPort, *m_ctx.log, shell.flSoundAlarm, shell.flSoundBlock,
                                               m_ctx.transport->flClosing);
        m_sound->SoundPlay = &shell.settings.IniData.SoundPlay;
        m_sound->SoundFile = &shell.settings.IniData.SoundFile;
        m_sound->workFolder = shell.WorkFolder;
        m_soundTimer = new QTimer(this);
        m_soundTimer->setObjectName(QStringLiteral("AlarmSoundTmr"));
        m_soundTimer->setSingleShot(true);
        // Fired early, as a coarse timer may be, it would find the step not yet due and wake
        // again a few milliseconds later.
        m_soundTimer->setTimerType(Qt::PreciseTimer);
        connect(m_soundTimer, &QTimer::timeout, this, [this] { soundTick(); });
    }
    // A blocked loop is not resumed here; SoundBlockBtnClick resumes it when the block is lifted.
    if (!m_ctx.shell->flSoundBlock.load())
        m_sound->resume();
    scheduleSound();
}

void TAlarmFrm::soundTick()
{
    // The timer's wake-up is rescheduled even when there is no loop; scheduleSound then returns at
    // once.
    if (m_sound)
        m_sound->tick();
    scheduleSound();
}

void TAlarmFrm::scheduleSound()
{
    if (!m_sound || !m_soundTimer)
        return;
    // The timer runs only up to the loop's next step; a suspended loop waits for resume().
    const int64_t due = m_sound->nextDueMs();
    if (due < 0) {
        m_soundTimer->stop();
        return;
    }
    // The wait is clamped between 1 ms and kWaitMs. For example, a step due at 5000 ms when the
    // clock reads 4990 gives 10 ms. An overdue step gives 1 ms, and a distant one waits kWaitMs
    // and checks again.
    const int64_t wait = due - Clock::current()->ticksMs();
    m_soundTimer->start(int(std::clamp<int64_t>(wait, 1, AlarmSound::kWaitMs)));
}

void TAlarmFrm::SoundBlockBtnClick()
{
    try {
        std::atomic<bool> &block = m_ctx.shell->flSoundBlock;
        // Toggles the shared flag. Blocking needs no call to the loop, because the loop reads this
        // flag itself.
        block = !block.load();
        const bool blocked = block.load();
        // The first click creates the loop, and startAlarmSound resumes it only when sound is not
        // blocked.
        if (!m_sound) {
            startAlarmSound();
        } else if (!blocked) {
            m_sound->resume();
            scheduleSound();
        }
        const QString text = blocked ? msgText(MsgId::sSndUnBlk) : msgText(MsgId::sSndBlk);
        SoundBlockBtn->setToolTip(text);
        SoundBlockBtn->setAutoRaise(blocked);
        if (hooks.soundBlockChanged)
            hooks.soundBlockChanged(blocked, text);
    } catch (const std::exception &e) {
        logError(QStringLiteral("Error TAlarmFrm::SoundBlockBtnClick... ") + QString::fromLocal8Bit(e.what()));
    }
}

void TAlarmFrm::AlarmSoundBtnClick()
{
    try {
        *m_ctx.monitor->flSoundAlarm = false;
        bool anyEnded = false;
        for (ALARM_DATA &alarm : m_ctx.monitor->AlarmData()) {
            alarm.Flags &= ~AF_UNACK;
            if (alarm.Row)
                alarm.Row->image = severityImage(alarm.Alarm.seta);
            // An alarm with a non-zero end time has ended, and such alarms lead to the question
            // below.
            if (alarm.e_utime != 0)
                anyEnded = true;
        }
        refreshCurrentRows();
        // With no ended alarms the acknowledgement is all that happens.
        if (!anyEnded)
            return;
        MsgRequest box;
        box.text = msgText(MsgId::sAlrmErase);
        box.caption = kAtten;
        box.buttons = MB_YESNO;
        box.icon = MsgIcon::Question;
        box.topMost = true;
        // Ended alarms are removed only when the operator answers yes.
        if (MessageBoxSeam::show(box) != IDYES)
            return;
        // The selection is read before any row is dropped, so the value strip can be hidden when
        // the selected alarm loses its row.
        const ALARM_DATA *selected = selectedCurrent();
        const int64_t now = Clock::current()->ticksMs();
        for (ALARM_DATA &alarm : m_ctx.monitor->AlarmData()) {
            if (alarm.e_utime == 0)
                continue;
            // Aged out as of now: the poll's tick below queues its removal.
            alarm.Age = 10000;
            // The age start is pushed back by Age minutes, so the alarm counts as that old
            // already: 10000 minutes is 600,000,000 ms before now. Clearing removalQueued lets the
            // next poll queue the removal.
            alarm.ageStartMs = now - int64_t(alarm.Age) * 60 * 1000;
            alarm.removalQueued = false;
            if (alarm.Row) {
                if (&alarm == selected)
                    hideValueLabels();
                // Dropping the row removes the alarm from the view before the monitor removes its
                // record.
                alarm.Row.reset();
            }
        }
        refreshCurrentRows();
        // The equipment-check hook runs one tick at once instead of waiting for its timer.
        if (hooks.equipCheckTick)
            hooks.equipCheckTick();
    } catch (const std::exception &e) {
        if (m_ctx.transport->flLoaded.load())
            logError(QStringLiteral("Error TAlarmFrm::AlarmSoundBtnClick... ") + QString::fromLocal8Bit(e.what()));
    }
}

// ---- refresh ----

void TAlarmFrm::QueryBtnClick()
{
    // When the ticket page vetoes a refresh, nothing is reset or requested.
    if (ticketRefreshAllowed && !ticketRefreshAllowed())
        return;
    try {
        AlarmNoteCaption->clear();
        // The view and the diagram status are reset and the rows rebuilt before the table is
        // requested, so the list starts empty until the answer arrives.
        resetCurrentView(*m_ctx.monitor, *m_ctx.model);
        resetDiagramStatus(*m_ctx.model);
        refreshCurrentRows();
        // Asks the monitor for the alarm table again; its rows come back through the monitor's own
        // path.
        m_ctx.monitor->GetAlarmTable();
    } catch (const std::exception &e) {
        logError(QStringLiteral("TAlarmFrm::QueryBtnClick Alarm Table update error... ") +
                 QString::fromLocal8Bit(e.what()));
    }
}

} // namespace duve
