/*
 * Implements the stay-on-top window that shows one device's parameters in a grid and keeps them
 * current. SetObjectType attaches a device: it links the device's clientFrm back to this window,
 * fills the grid model and sends a state request. Window messages (telemetry, alarm, block,
 * control answers) come in through event() and redraw the grid, title and buttons. UpdateTmr
 * re-sends the request each polling period. ProgressTmr drives the progress bar while an answer is
 * awaited, and a bar value of zero means nothing is outstanding. Recording writes every refreshed
 * block to a text file. Closing, unbinding and ObtainParamWindow all check for pending edits
 * first, and a window with edits keeps its device.
 */
#include "control/ui/param_frm.h"

#include "control/paramview.h"
#include "main/my_data.h"
#include "main/settings.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"
#include "views/ui/wait.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace duve {

namespace {

// Indices into the host's image lists, passed to setPicture. kLevelImageBase plus an alarm level
// picks the level icon from the edit images.
constexpr int kPollingOnImage = 66;
constexpr int kPollingOffImage = 65;
constexpr int kBoundImage = 72;
constexpr int kUnboundImage = 71;
constexpr int kRecordingImage = 73;
constexpr int kPausedImage = 74;
constexpr int kStoppedImage = 75;
constexpr int kLevelImageBase = 10;

QColor colourOf(uint32_t colorRef)
{
    // Takes a packed colour value from the settings and converts it through rgbFromColorRef into a
    // QColor.
    return QColor::fromRgb(rgbFromColorRef(colorRef));
}

// Group rows: names without markers, members indented, headers bold with their open mark.
class ParamGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Changes only column 0. A header row gets bold text and a "− " or "+ " mark from OpenRole. It
    // is indented one level less than its depth, so members sit under it. Example: a header at
    // depth 1 gets no indent, and its member at depth 2 gets 8 spaces.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != 0)
            return;
        const int depth = index.data(ParamGridModel::DepthRole).toInt();
        const bool header = index.data(ParamGridModel::HeaderRole).toBool();
        if (header) {
            option->font.setBold(true);
            option->text =
                (index.data(ParamGridModel::OpenRole).toBool() ? QStringLiteral("− ") : QStringLiteral("+ ")) +
                option->text;
        }
        const int indent = header ? depth - 1 : depth;
        if (indent > 0)
            option->text = QString(indent * 4, QLatin1Char(' ')) + option->text;
    }
};

// Each button gets a fixed 31×30 size and is added as a tool bar widget, so the bar creates a
// QAction for it. That action is what can hide it later.
QToolButton *toolButton(QToolBar *bar, const char *name, const QString &hint)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setFixedSize(31, 30);
    bar->addWidget(b);
    return b;
}

QAction *paramMenuItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

// Calls the optional pressed callback and then forwards to QLabel. Labels without a callback
// behave like plain labels.
void ClickLabel::mousePressEvent(QMouseEvent *e)
{
    if (pressed)
        pressed(e);
    QLabel::mousePressEvent(e);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *e)
{
    if (released)
        released(e);
    QLabel::mouseReleaseEvent(e);
}

TParamtr_Frm::TParamtr_Frm(std::shared_ptr<ParamFrmHost> h, QWidget *owner) : QWidget(owner), host(std::move(h))
{
    setObjectName(QStringLiteral("Paramtr_Frm"));
    // A separate top-level window that stays on top. WA_DeleteOnClose is off, so closeEvent alone
    // decides whether the window is deleted.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(450, 450);
    move(623, 339);
    // The starting position and font are defaults. The screen check below pulls the window back
    // onto the screen, and ApplyMainFont may replace the font.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    buildForm();
    buildEditing();
    buildModeTools();

    // The file dialog and the menu popup are held as replaceable function objects. Recording and
    // menus therefore call these members, never Qt directly.
    SaveDialog = [this](const QString &proposed) {
        return QFileDialog::getSaveFileName(this, QString(), QDir::current().filePath(proposed),
                                            QStringLiteral("Text (*.txt)"));
    };
    popupMenu = [](QMenu *menu, const QPoint &at) { menu->popup(at); };

    // The timers call back through SeamTimer's onTimer handler, not Qt signals.
    UpdateTmr.onTimer = [this] { UpdateTmrTimer(); };
    ProgressTmr.onTimer = [this] { ProgressTmrTimer(); };

    // The header row and the first, empty row of the grid.
    CurRow = 1;
    // The constructor's SetCheckImgClick turns polling on and sets SetCheckImgTag to 1. Its state
    // request does nothing yet, because no device is attached. FormCreate then sees the tag and
    // turns the timer off again, and FormShow restarts it once the window is visible.
    flDropDown = 0;
    // Polling starts on in every window; FormCreate holds the timer until the window is shown.
    SetCheckImgClick();
    // If the window starts past the available width, its right edge moves to the screen's edge.
    // Example: a 600-pixel-wide screen moves x from 623 to 600 − 450 = 150. If it starts past the
    // available height, y becomes 100.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect full = screen->availableGeometry();
        if (full.width() < x())
            move(full.width() - width(), y());
        if (full.height() < y())
            move(x(), 100);
    }
    FormCreate();
}

TParamtr_Frm::~TParamtr_Frm()
{
    // Closes any recording and unlinks the window from its device and host before the widgets go
    // away.
    FormDestroy();
}

void TParamtr_Frm::buildForm()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Title_Pnl = new QFrame(this);
    Title_Pnl->setObjectName(QStringLiteral("Title_Pnl"));
    Title_Pnl->setFixedHeight(28);
    Title_Pnl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Title_Pnl->setAutoFillBackground(true);
    auto *titleRow = new QHBoxLayout(Title_Pnl);
    titleRow->setContentsMargins(2, 2, 2, 2);
    // Clicking this with the left button toggles whether the window is bound to its device; see
    // SetWindowImgClick.
    SetWindowImg = new ClickLabel(Title_Pnl);
    SetWindowImg->setObjectName(QStringLiteral("SetWindowImg"));
    SetWindowImg->setFixedSize(24, 24);
    SetWindowImg->setCursor(Qt::PointingHandCursor);
    SetWindowImg->setToolTip(QStringLiteral("Закрепить окно за объектом"));
    SetWindowImg->pressed = [this](QMouseEvent *e) {
        if (e->button() == Qt::LeftButton)
            SetWindowImgClick();
    };
    Title_Lbl = new QLabel(Title_Pnl);
    Title_Lbl->setObjectName(QStringLiteral("Title_Lbl"));
    QFont tf(QStringLiteral("Arial"));
    tf.setPixelSize(12);
    tf.setBold(true);
    Title_Lbl->setFont(tf);
    titleRow->addWidget(SetWindowImg);
    titleRow->addWidget(Title_Lbl, 1);
    root->addWidget(Title_Pnl);

    Edit_ControlBar = new QWidget(this);
    Edit_ControlBar->setObjectName(QStringLiteral("Edit_ControlBar"));
    auto *barRow = new QHBoxLayout(Edit_ControlBar);
    barRow->setContentsMargins(0, 0, 0, 0);
    Edit_ToolBar = new QToolBar(Edit_ControlBar);
    Edit_ToolBar->setObjectName(QStringLiteral("Edit_ToolBar"));
    Edit_ToolBar->setIconSize(QSize(24, 24));
    barRow->addWidget(Edit_ToolBar);
    Work_Btn = toolButton(Edit_ToolBar, "Work_Btn", QStringLiteral("Рабочий режим"));
    Work_Btn->setCheckable(true);
    Work_Btn->setFixedSize(QSize(120, 30));
    Work_Btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button's main part shows the device mode, and its arrow opens Work_PpMenu.
    Work_Btn->setPopupMode(QToolButton::MenuButtonPopup);
    SaveInBase_Btn = toolButton(Edit_ToolBar, "SaveInBase_Btn", QString());
    SaveInBase_Btn->setCheckable(true);
    Edit_Btn = toolButton(Edit_ToolBar, "Edit_Btn", QStringLiteral("Вкл./Выкл. режим редактирования"));
    Save_Btn = toolButton(Edit_ToolBar, "Save_Btn", QStringLiteral("Выдать команду управления"));
    Apply_Btn = toolButton(Edit_ToolBar, "Apply_Btn", QStringLiteral("Подтвердить текущее значение"));
    Undo_Btn = toolButton(Edit_ToolBar, "Undo_Btn", QStringLiteral("Отменить последнее изменение"));
    Explorer_Btn = toolButton(Edit_ToolBar, "Explorer_Btn", QString());
    CmdDownBtn = toolButton(Edit_ToolBar, "CmdDownBtn", QString());
    CmdUpBtn = toolButton(Edit_ToolBar, "CmdUpBtn", QString());
    TableAdd_Btn = toolButton(Edit_ToolBar, "TableAdd_Btn", QString());
    TableDel_Btn = toolButton(Edit_ToolBar, "TableDel_Btn", QString());
    CommandToolBtn = toolButton(Edit_ToolBar, "CommandToolBtn", QString());
    // The tool bar's own actions hide its widgets.
    for (QAction *a : Edit_ToolBar->actions()) {
        QWidget *w = Edit_ToolBar->widgetForAction(a);
        if (w == Explorer_Btn || w == CmdDownBtn || w == CmdUpBtn || w == TableAdd_Btn || w == TableDel_Btn ||
            w == CommandToolBtn)
            a->setVisible(false);
    }
    // Stays disabled until there is something to send; SetObjectType disables it again for each
    // new device.
    Save_Btn->setEnabled(false);
    root->addWidget(Edit_ControlBar);

    Work_PpMenu = new QMenu(this);
    Work_PpMenu->setObjectName(QStringLiteral("Work_PpMenu"));
    NotInstall_Menu = paramMenuItem(Work_PpMenu, "NotInstall_Menu", QStringLiteral("Не установлен"));
    Standby_Menu = paramMenuItem(Work_PpMenu, "Standby_Menu", QStringLiteral("Технологический"));
    Work_Menu = paramMenuItem(Work_PpMenu, "Work_Menu", QStringLiteral("Рабочий"));
    Blocked_Menu = paramMenuItem(Work_PpMenu, "Blocked_Menu", QStringLiteral("Заблокирован"));
    Unknown_Menu = paramMenuItem(Work_PpMenu, "Unknown_Menu", QStringLiteral("Неизвестен"));
    for (QAction *a : Work_PpMenu->actions())
        a->setCheckable(true);
    // Blocked and Unknown are only shown by setModeMenu as the current state and cannot be chosen.
    Blocked_Menu->setEnabled(false);
    Unknown_Menu->setEnabled(false);
    Work_Btn->setMenu(Work_PpMenu);

    Panel_Client = new QWidget(this);
    Panel_Client->setObjectName(QStringLiteral("Panel_Client"));
    auto *client = new QVBoxLayout(Panel_Client);
    client->setContentsMargins(0, 0, 0, 0);
    Param_Grid = new QTableView(Panel_Client);
    Param_Grid->setObjectName(QStringLiteral("Param_Grid"));
    // The grid is read-only: cells are not edited in place, and one cell at a time is selected.
    Param_Grid->setModel(&gridModel);
    Param_Grid->setItemDelegate(new ParamGridDelegate(Param_Grid));
    Param_Grid->verticalHeader()->hide();
    Param_Grid->setShowGrid(true);
    Param_Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Param_Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Param_Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The vertical scroll bar is always on, so its width never changes. FormShow can then give the
    // value column the viewport's remaining width without the layout jumping.
    Param_Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Param_Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont gf(QStringLiteral("Arial"));
    gf.setPixelSize(15);
    gf.setBold(true);
    Param_Grid->setFont(gf);
    client->addWidget(Param_Grid);
    EditList = new QListWidget(Panel_Client);
    EditList->setObjectName(QStringLiteral("EditList"));
    // The pick list reads as part of the grid.
    EditList->setFont(gf);
    EditList->hide();
    root->addWidget(Panel_Client, 1);

    TmiTime_Pnl = new QFrame(this);
    TmiTime_Pnl->setObjectName(QStringLiteral("TmiTime_Pnl"));
    TmiTime_Pnl->setFixedHeight(21);
    TmiTime_Pnl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *timeRow = new QHBoxLayout(TmiTime_Pnl);
    timeRow->setContentsMargins(1, 0, 1, 0);
    RecBtn = new ClickLabel(TmiTime_Pnl);
    RecBtn->setObjectName(QStringLiteral("RecBtn"));
    RecBtn->setFixedSize(24, 19);
    RecBtn->setCursor(Qt::PointingHandCursor);
    RecBtn->setToolTip(QStringLiteral("Протоколирование состояния объекта выключено"));
    TmiTime_Lbl = new ClickLabel(QStringLiteral(" Время:"), TmiTime_Pnl);
    TmiTime_Lbl->setObjectName(QStringLiteral("TmiTime_Lbl"));
    TmiTime_Lbl->setCursor(Qt::PointingHandCursor);
    TmiTime_Lbl->setFont(gf);
    TmiTime_Lbl->setToolTip(QStringLiteral("Время последней ТМИ. Нажмите для обновления."));
    BlockLbl = new ClickLabel(QStringLiteral(" Запрос блокировки объекта..."), TmiTime_Pnl);
    BlockLbl->setObjectName(QStringLiteral("BlockLbl"));
    BlockLbl->setAutoFillBackground(true);
    {
        QPalette p = BlockLbl->palette();
        p.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
        BlockLbl->setPalette(p);
    }
    BlockLbl->hide();
    // The window's width follows its columns: a longer title, time or block text is cut short
    // rather than widening it.
    for (QLabel *l :
         {static_cast<QLabel *>(Title_Lbl), static_cast<QLabel *>(TmiTime_Lbl), static_cast<QLabel *>(BlockLbl)})
        l->setMinimumWidth(1);
    timeRow->addWidget(RecBtn);
    timeRow->addWidget(TmiTime_Lbl, 1);
    timeRow->addWidget(BlockLbl);
    root->addWidget(TmiTime_Pnl);

    Progress_Pnl = new QFrame(this);
    Progress_Pnl->setObjectName(QStringLiteral("Progress_Pnl"));
    Progress_Pnl->setFixedHeight(26);
    auto *progressRow = new QHBoxLayout(Progress_Pnl);
    progressRow->setContentsMargins(1, 1, 1, 1);
    SetCheckImg = new ClickLabel(Progress_Pnl);
    SetCheckImg->setObjectName(QStringLiteral("SetCheckImg"));
    SetCheckImg->setFixedSize(24, 24);
    SetCheckImg->setCursor(Qt::PointingHandCursor);
    SetCheckImg->setToolTip(QStringLiteral("Включить/выключить опрос состояния"));
    ProgressBar = new QProgressBar(Progress_Pnl);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    progressRow->addWidget(SetCheckImg);
    progressRow->addWidget(ProgressBar, 1);
    root->addWidget(Progress_Pnl);

    PopupMenuUpdate = new QMenu(this);
    PopupMenuUpdate->setObjectName(QStringLiteral("PopupMenuUpdate"));
    // Menu data holds seconds. Update5secClick multiplies the seconds by 1000 for the timer. The
    // one-minute item starts checked and is remembered as m_periodItem.
    const std::pair<const char *, int> periods[] = {{"5 сек.", 5},    {"10 сек.", 10}, {"15 сек.", 15},
                                                    {"20 сек.", 20},  {"30 сек.", 30}, {"1 мин.", 60},
                                                    {"1,5 мин.", 90}, {"2 мин.", 120}};
    for (const auto &[text, seconds] : periods) {
        QAction *a = PopupMenuUpdate->addAction(QString::fromUtf8(text));
        a->setObjectName(QStringLiteral("Update%1sec").arg(seconds));
        a->setData(seconds);
        a->setCheckable(true);
        if (seconds == 60) {
            a->setChecked(true);
            m_periodItem = a;
        }
        connect(a, &QAction::triggered, this, [this, a] { Update5secClick(a); });
    }

    RecordMenu = new QMenu(this);
    RecordMenu->setObjectName(QStringLiteral("RecordMenu"));
    RecMenu = paramMenuItem(RecordMenu, "RecMenu", QStringLiteral("Запись..."));
    PauseMenu = paramMenuItem(RecordMenu, "PauseMenu", QStringLiteral("Пауза"));
    StopMenu = paramMenuItem(RecordMenu, "StopMenu", QStringLiteral("Стоп"));
    PauseMenu->setEnabled(false);
    StopMenu->setEnabled(false);
    connect(RecMenu, &QAction::triggered, this, [this] { RecMenuClick(); });
    connect(PauseMenu, &QAction::triggered, this, [this] { PauseMenuClick(); });
    connect(StopMenu, &QAction::triggered, this, [this] { StopMenuClick(); });

    // Any mouse button on the recording icon opens the Record/Pause/Stop menu at the click point.
    RecBtn->pressed = [this](QMouseEvent *e) { popupMenu(RecordMenu, RecBtn->mapToGlobal(e->position().toPoint())); };
    // On the polling icon, the right button opens the period menu and the left button toggles
    // polling.
    SetCheckImg->pressed = [this](QMouseEvent *e) {
        if (e->button() == Qt::RightButton)
            popupMenu(PopupMenuUpdate, SetCheckImg->mapToGlobal(e->position().toPoint()));
        else if (e->button() == Qt::LeftButton)
            SetCheckImgClick();
    };
    // The panel looks pressed while the mouse is down. A refresh happens only when the left button
    // is released inside the label, so dragging off the label cancels it.
    TmiTime_Lbl->pressed = [this](QMouseEvent *) { TmiTime_Pnl->setFrameShadow(QFrame::Sunken); };
    TmiTime_Lbl->released = [this](QMouseEvent *e) {
        TmiTime_Pnl->setFrameShadow(QFrame::Raised);
        if (e->button() == Qt::LeftButton && TmiTime_Lbl->rect().contains(e->position().toPoint()))
            TmiTime_LblClick();
    };
    // The block label only restores the panel frame; it starts no action.
    BlockLbl->released = [this](QMouseEvent *) { TmiTime_Pnl->setFrameShadow(QFrame::Raised); };

    if (host && host->networkImages)
        setPicture(RecBtn, kStoppedImage);
    setPicture(SetWindowImg, kUnboundImage);
}

void TParamtr_Frm::FormCreate()
{
    // Rows are sized from the grid font's height plus 8 pixels of padding.
    Param_Grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(Param_Grid->font()).height() + 8);
    // Turns polling off if the constructor turned it on, so no request goes out before the window
    // is shown. The progress bar is cleared so UpdateTmrTimer does not wait on it.
    if (SetCheckImgTag) {
        UpdateTmr.setEnabled(!UpdateTmr.isEnabled());
        ProgressBar->setValue(0);
    }
    ApplyMainFont();
}

void TParamtr_Frm::FormShow()
{
    // Both columns start at half the grid; later the operator's width of the names stays.
    if (!m_columnsSized && isVisible()) {
        Param_Grid->setColumnWidth(0, Param_Grid->viewport()->width() / 2);
        m_columnsSized = true;
    }
    const int w0 = Param_Grid->columnWidth(0);
    // The value column takes what the names column and any third column leave. Example: a
    // 400-pixel viewport with columns of 200 and 40 gives 160. It never goes below 20.
    int w1 = Param_Grid->viewport()->width() - w0;
    // The drop-down column as wide as the header lets it be, not as asked.
    if (gridModel.columnCount() > 2)
        w1 -= Param_Grid->columnWidth(2);
    Param_Grid->setColumnWidth(0, w0);
    Param_Grid->setColumnWidth(1, std::max(20, w1));
    // Resumes polling held by FormCreate, but only if the operator has polling on
    // (SetCheckImgTag).
    if (SetCheckImgTag && !UpdateTmr.isEnabled()) {
        UpdateTmr.start();
        ProgressBar->setValue(0);
    }
}

void TParamtr_Frm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TParamtr_Frm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Column widths are recomputed on every resize while the window is shown, so the value column
    // keeps filling the width.
    if (isVisible())
        FormShow();
}

bool TParamtr_Frm::closing() const
{
    // True once the transport is shutting down. Logging is skipped from then on.
    return host && host->send.transport && host->send.transport->flClosing.load();
}

void TParamtr_Frm::logLine(int category, const QString &text) const
{
    if (!host || !host->send.log || closing())
        return;
    host->send.log->line(category, text);
}

void TParamtr_Frm::setPicture(QLabel *label, int image)
{
    // Without the host's network images, pictures are left unchanged.
    if (!host || !host->networkImages)
        return;
    label->setPixmap(QPixmap::fromImage(host->networkImages->image(image)));
    label->update();
}

void TParamtr_Frm::setTitleColours(int level)
{
    // Falls back to built-in settings when the host has none. A level outside StatusColors uses
    // entry 0. Example: level −1 or level 7 with 5 colours takes colour 0.
    const MainSettings defaults;
    const MainSettings &s = host && host->settings ? *host->settings : defaults;
    const std::size_t at = level >= 0 && level < int(s.StatusColors.size()) ? std::size_t(level) : 0;
    QPalette p = Title_Pnl->palette();
    p.setColor(QPalette::Window, colourOf(s.StatusColors[at]));
    Title_Pnl->setPalette(p);
    QPalette lp = Title_Lbl->palette();
    lp.setColor(QPalette::WindowText, colourOf(s.StatusTextColors[at]));
    Title_Lbl->setPalette(lp);
}

void TParamtr_Frm::setModeMenu(const EquipObject &o, bool blockedShown)
{
    // modeMenuIndex maps 0, 1 and 2 to Not installed, Work and Standby, which is a different order
    // from the menu. A negative index checks Unknown, with the raw mode shown in brackets.
    QAction *items[] = {NotInstall_Menu, Work_Menu, Standby_Menu};
    const int index = modeMenuIndex(o.Mode);
    for (QAction *a : {NotInstall_Menu, Standby_Menu, Work_Menu, Unknown_Menu})
        a->setChecked(false);
    QAction *chosen = index >= 0 ? items[index] : Unknown_Menu;
    if (index < 0)
        Unknown_Menu->setText(msgText(MsgId::sUndef) + QStringLiteral(" [%1]").arg(o.Mode));
    chosen->setChecked(true);
    // A blocked device keeps its real mode checked in the menu, but the button shows the Blocked
    // item.
    if (blockedShown)
        chosen = Blocked_Menu;
    Work_BtnItem = chosen;
    Work_Btn->setText(chosen->text());
    Work_Btn->setIcon(chosen->icon());
    Work_Btn->setChecked(true);
}

bool TParamtr_Frm::SetObjectType(const EquipObjectPtr &x)
{
    if (!x) {
        logLine(LOG_ERROR, QStringLiteral("TParamtr_Frm::SetObjectType error: object = NULL"));
        return false;
    }
    // Network-level objects and above are refused. The error is logged only once the transport has
    // finished loading.
    if (x->TypeEQ >= TYPE_NETWORK) {
        if (host && host->send.transport && host->send.transport->flLoaded.load())
            logLine(LOG_ERROR, QStringLiteral("TParamtr_Frm::SetObjectType error: object->TypeEQ >= TYPE_NETWORK"));
        return false;
    }
    // Edit_BtnClick leaves edit mode with pending commands. If the operator keeps the commands,
    // the check below keeps the current device.
    if (!IsCommandListEmpty() || isEditing()) {
        try {
            Edit_BtnClick();
        } catch (const std::exception &e) {
            logLine(LOG_ERROR, QStringLiteral("TParamtr_Frm::SetObjectType to Edit_BtnClick Error ST:%1 T:%2 N:%3 > %4")
                                   .arg(x->Station)
                                   .arg(x->TypeEQ)
                                   .arg(x->Number)
                                   .arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            logLine(LOG_ERROR, QStringLiteral("TParamtr_Frm::SetObjectType Error[1]..."));
        }
    }
    // Edits belong to their device: when the operator keeps them, the window stays with it.
    if (const EquipObjectPtr shown = objectPT.lock(); shown && shown != x && !IsCommandListEmpty())
        return false;
    // The old device is unlinked only if it still points at this window, because another window
    // may already own it.
    if (const EquipObjectPtr previous = objectPT.lock(); previous && previous->clientFrm == this)
        previous->clientFrm = nullptr;
    objectPT = x;
    x->clientFrm = this;
    // The control cycle, when present, follows the new device.
    if (cycle)
        cycle->setObject(x);
    FillParamRows();
    setTitleColours(x->AlarmLevel);
    setModeMenu(*x, false);
    Title_Lbl->setText(x->Name + QStringLiteral(" #") + QString::number(x->Number));
    const ObjectTypePtr type = x->myType.lock();
    const bool connectTool = type && !type->Connect.isEmpty();
    for (QAction *a : Edit_ToolBar->actions())
        if (Edit_ToolBar->widgetForAction(a) == Explorer_Btn)
            a->setVisible(connectTool);
    Explorer_Btn->setEnabled(false);
    // Failures while filling or selecting the grid are ignored, so the device still gets attached.
    try {
        ShowParametr(false);
        if (gridModel.rowCount() > 0)
            Param_Grid->setCurrentIndex(gridModel.index(0, 1));
    } catch (...) {
    }
    // CurRow is 1-based over the model's rows: CurRow 1 is model row 0. Out of range gives no
    // current parameter.
    CurParam = CurRow > 0 && CurRow <= gridModel.rowCount() ? gridModel.parameter(CurRow - 1) : nullptr;
    Save_Btn->setEnabled(false);
    // A state request goes out at once, but only if neither the station nor the device has its
    // alarm raised. UpdateTmrTimer uses the same rule.
    if (const EquipObjectPtr station = x->sttnPT.lock()) {
        if (host && host->stationAlarmAbsent && host->noAnswerAlarmAbsent && host->stationAlarmAbsent(*station) &&
            host->noAnswerAlarmAbsent(*x))
            SendObjectControl(false);
    }
    if (isMinimized())
        showNormal();
    FormShow();
    return true;
}

void TParamtr_Frm::FillParamRows()
{
    const EquipObjectPtr o = objectPT.lock();
    try {
        // Without a device the grid is emptied; errors during filling are ignored.
        if (!o) {
            gridModel.clear();
            return;
        }
        gridModel.fill(o);
    } catch (...) {
    }
}

void TParamtr_Frm::ShowParametr(bool record)
{
    const EquipObjectPtr o = objectPT.lock();
    if (!o)
        return;
    if (host && host->send.log && !closing())
        host->send.log->fileOnly(LOG_ERROR, QStringLiteral("TParamtr_Frm::ShowParametr GO INTO..."));
    try {
        // A non-zero Block.SessionID means a control block is held, so the mode button shows
        // Blocked.
        setModeMenu(*o, o->Block.SessionID != 0);
        SaveInBase_Btn->setChecked(false);
        if (host && host->editImages)
            SaveInBase_Btn->setIcon(QPixmap::fromImage(host->editImages->image(kLevelImageBase + o->AlarmLevel)));
        SaveInBase_Btn->setToolTip(msgText(MsgId::sCurLevel) + alarmLevelText(o->AlarmLevel) + QLatin1Char('\n') +
                                   msgText(MsgId::sSaveInBs) + QString::number(o->DiffCount) + QLatin1Char('\n') +
                                   msgText(MsgId::sSinkBase));
        const QString caption = paramWindowCaption(*o);
        setWindowTitle(caption);
        Title_Lbl->setText(paramTitleText(*o));
        // File output happens only for telemetry-driven refreshes (record true), while recording
        // is unpaused and the file is still good.
        const bool writing = flRecord && record && RecFile && RecFile->good();
        if (writing)
            recordText(recordBlockHeader(caption));
        const bool gmt = host && host->settings && host->settings->IniData.GmtTime;
        const QString label = TmiTime_Lbl->text();
        // The time label is rebuilt only while its text contains ':', as the initial " Время:"
        // does. The old text is passed in so tmiTimeLabelText can keep its prefix.
        if (label.contains(QLatin1Char(':'))) {
            const QString text = tmiTimeLabelText(label, *o, gmt, host ? host->zone : QTimeZone::systemTimeZone());
            TmiTime_Lbl->setText(text);
            TmiTime_Lbl->setToolTip(QStringLiteral("Время последней ТМИ"));
            if (flRecord && record && RecFile && RecFile->good())
                recordText(text + QStringLiteral("\r\n"));
        }
        const ObjectTypePtr type = o->myType.lock();
        bool address = false;
        std::function<void(const QString &)> sink;
        // The sink checks recording again on each line, because a write failure inside recordText
        // stops the recording partway through the refresh.
        if (flRecord && record && RecFile && RecFile->good())
            sink = [this](const QString &text) {
                if (flRecord && RecFile && RecFile->good())
                    recordText(text);
            };
        // refresh gets a 0-based current row and the system decimal separator. It reports through
        // address whether a row has an address, which enables Explorer_Btn for types that define
        // it.
        gridModel.refresh(CurRow - 1, systemDecimalSeparator(), type ? type->ConnectExe : QString(), &address, sink);
        if (address && type)
            Explorer_Btn->setEnabled(true);
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("TParamtr_Frm::ShowParametr Error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logLine(LOG_ERROR, QStringLiteral("TParamtr_Frm::ShowParametr Error..."));
    }
}

void TParamtr_Frm::SendObjectControl(bool waiting)
{
    const EquipObjectPtr o = objectPT.lock();
    if (!o || !host)
        return;
    try {
        // Only a request that was actually sent starts the progress bar, at 2, and turns the time
        // label magenta. WmTmiReceive clears both.
        if (sendStateRequest(host->send, *o, 0, waiting) != SendResult::Sent)
            return;
        ProgressTmr.start();
        ProgressBar->setValue(2);
        QPalette p = TmiTime_Lbl->palette();
        p.setColor(QPalette::WindowText, Qt::magenta);
        TmiTime_Lbl->setPalette(p);
    } catch (const std::exception &e) {
        logLine(LOG_ERROR,
                QStringLiteral("TParamtr_Frm::SendObjectControl error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logLine(LOG_ERROR, QStringLiteral("TParamtr_Frm::SendObjectControl error..."));
    }
}

bool TParamtr_Frm::shows(qintptr wParam, qintptr lParam) const
{
    const EquipObjectPtr o = objectPT.lock();
    // wParam carries the object type. lParam carries the station in its high 16 bits and the
    // number in its low 16. Example: 0x00030007 means station 3, number 7.
    return o && o->TypeEQ == int32_t(wParam) && o->Station == int32_t((quint32(lParam) >> 16) & 0xFFFF) &&
           o->Number == int32_t(quint32(lParam) & 0xFFFF);
}

void TParamtr_Frm::WmTmiReceive(qintptr wParam, qintptr lParam)
{
    try {
        // The magenta waiting colour is cleared on every telemetry message, even one for another
        // device.
        QPalette p = TmiTime_Lbl->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        TmiTime_Lbl->setPalette(p);
        if (!shows(wParam, lParam))
            return;
        ShowParametr(true);
        // The answer ends the wait: a running progress bar is stopped and reset to 0, so polling
        // may ask again.
        if (ProgressTmr.isEnabled()) {
            ProgressTmr.stop();
            ProgressBar->setValue(0);
        }
        Param_Grid->viewport()->update();
    } catch (...) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::WmTmiReceive..."));
    }
}

void TParamtr_Frm::WmAlarmStatus(qintptr wParam, qintptr lParam)
{
    try {
        if (!shows(wParam, lParam))
            return;
        const EquipObjectPtr o = objectPT.lock();
        if (host && host->editImages)
            SaveInBase_Btn->setIcon(QPixmap::fromImage(host->editImages->image(kLevelImageBase + o->AlarmLevel)));
        SaveInBase_Btn->setToolTip(msgText(MsgId::sCurLevel) + alarmLevelText(o->AlarmLevel) + QLatin1Char('\n') +
                                   msgText(MsgId::sSaveInBs) + QString::number(o->DiffCount) + QLatin1Char('\n') +
                                   msgText(MsgId::sSinkBase));
        setTitleColours(o->AlarmLevel);
        Param_Grid->viewport()->update();
    } catch (...) {
    }
}

void TParamtr_Frm::WmBlockReceive(qintptr wParam, qintptr lParam)
{
    try {
        // The answer ends the request the label announced; the control cycle takes the rest.
        if (cycle)
            cycle->WmBlockReceive(wParam, lParam);
        else
            hideBlockLabel();
        // After an unblock, a full refresh takes away the Blocked display.
        if (wParam == UNBLOCK_EQ)
            ShowParametr(false);
        Param_Grid->viewport()->update();
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::WmBlockReceive ") + QString::fromLocal8Bit(e.what()));
    }
}

void TParamtr_Frm::WmConrolEqReceive(qintptr wParam, qintptr lParam)
{
    try {
        if (cycle)
            cycle->WmConrolEqReceive(wParam, lParam);
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::WmConrolEqReceive ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::WmConrolEqReceive..."));
    }
}

bool TParamtr_Frm::event(QEvent *e)
{
    // Window messages posted by the transport arrive as WindowMessageEvent. The four handled
    // messages are consumed, and every other event goes to QWidget.
    if (auto *m = dynamic_cast<WindowMessageEvent *>(e)) {
        switch (m->message()) {
        case WM_BLOCK_RECEIVE:
            WmBlockReceive(m->wParam(), m->lParam());
            return true;
        case WM_TMI_RECEIVE:
            WmTmiReceive(m->wParam(), m->lParam());
            return true;
        case WM_CNTRLEQ_RECEIVE:
            WmConrolEqReceive(m->wParam(), m->lParam());
            return true;
        case WM_ALARM_STATUS:
            WmAlarmStatus(m->wParam(), m->lParam());
            return true;
        default:
            break;
        }
    }
    return QWidget::event(e);
}

void TParamtr_Frm::UpdateTmrTimer()
{
    const EquipObjectPtr o = objectPT.lock();
    // Each poll asks only when no answer is awaited (bar at 0), nothing is closing, and neither
    // the station nor the device has its alarm raised.
    if (closing() || !o || !host)
        return;
    const EquipObjectPtr station = o->sttnPT.lock();
    if (!station || !host->stationAlarmAbsent || !host->noAnswerAlarmAbsent)
        return;
    if (host->stationAlarmAbsent(*station) && host->noAnswerAlarmAbsent(*o) && ProgressBar->value() == 0)
        SendObjectControl(false);
}

void TParamtr_Frm::ProgressTmrTimer()
{
    // While a block request is out, the label switches between the button colour and its pale
    // yellow background on each tick.
    if (BlockLbl->isVisible()) {
        BlockLblTag = BlockLblTag ? 0 : 1;
        QPalette p = BlockLbl->palette();
        p.setColor(QPalette::Window, BlockLblTag ? palette().color(QPalette::Button) : QColor(0xFF, 0xFF, 0xE1));
        BlockLbl->setPalette(p);
    }
    // The bar advances one step per tick up to its maximum of 100, so the wait lasts 98 ticks from
    // the starting value of 2.
    if (ProgressBar->value() < ProgressBar->maximum()) {
        ProgressBar->setValue(ProgressBar->value() + 1);
    } else if (!BlockLbl->isVisible()) {
        // While a block request is out the label keeps blinking: the window gives up on it only
        // when its wait ends, and says so.
        ProgressTmr.stop();
        ProgressBar->setValue(0);
    }
}

void TParamtr_Frm::SetCheckImgClick()
{
    // Toggles polling. Turning it on asks at once; turning it off also ends any wait on the
    // progress bar. SetCheckImgTag stores the result, so FormCreate and FormShow can hold and
    // restore it.
    UpdateTmr.setEnabled(!UpdateTmr.isEnabled());
    ProgressBar->setValue(0);
    if (UpdateTmr.isEnabled()) {
        SendObjectControl(false);
        setPicture(SetCheckImg, kPollingOnImage);
    } else {
        ProgressTmr.stop();
        setPicture(SetCheckImg, kPollingOffImage);
    }
    SetCheckImgTag = UpdateTmr.isEnabled() ? 1 : 0;
}

void TParamtr_Frm::Update5secClick(QAction *item)
{
    try {
        // A triggered checkable action unchecks itself, so picking the current period again only
        // re-checks it.
        if (item == m_periodItem) {
            item->setChecked(true);
            return;
        }
        const int previous = UpdateTmr.interval();
        item->setChecked(true);
        // setInterval restarts the count from now if polling is on. The other items are unchecked
        // by hand, because the actions are not in an exclusive group.
        UpdateTmr.setInterval(item->data().toInt() * 1000);
        for (QAction *a : PopupMenuUpdate->actions())
            if (a != item)
                a->setChecked(false);
        m_periodItem = item;
        logLine(LOG_ERROR,
                QStringLiteral("State demand timer is changed %1%2").arg(previous).arg(UpdateTmr.interval()));
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::Update5secClick ") + QString::fromLocal8Bit(e.what()));
    }
}

void TParamtr_Frm::TmiTime_LblClick()
{
    try {
        const EquipObjectPtr o = objectPT.lock();
        const ObjectTypePtr type = o ? o->myType.lock() : nullptr;
        if (!type)
            return;
        // If the type has a summary diagnostic, the operator is asked first: "yes" sends the
        // summary request instead. Otherwise a state request is sent with waiting set.
        if (type->SummaryDiag && !type->SummaryDiag->empty()) {
            MsgRequest box;
            box.text = msgText(MsgId::sPrmTotalDiag);
            box.caption = msgText(MsgId::sAtten);
            box.buttons = MB_YESNO;
            box.icon = MsgIcon::Question;
            box.topMost = true;
            if (MessageBoxSeam::show(box) == IDYES) {
                SendSummaryControl(0);
                return;
            }
        }
        SendObjectControl(true);
    } catch (...) {
    }
}

void TParamtr_Frm::SetWindowImgClick()
{
    // Binding hands the window to the host. Unbinding asks to undo the edits, and a refusal leaves
    // the window bound with its bound picture.
    flBound = !flBound;
    if (flBound) {
        if (host && host->bindWindow)
            host->bindWindow(this);
        SetWindowImg->setToolTip(msgText(MsgId::sPrmUnbind));
    } else {
        // The edits are undone with the operator's consent, and this session's block released.
        if (!discardEdits(true)) {
            flBound = true;
            setPicture(SetWindowImg, kBoundImage);
            return;
        }
        SetWindowImg->setToolTip(msgText(MsgId::sPrmBind));
        if (host && host->unbindWindow)
            host->unbindWindow(this);
        // An unbound window closes; closeEvent then decides whether it is deleted.
        close();
    }
    setPicture(SetWindowImg, flBound ? kBoundImage : kUnboundImage);
}

void TParamtr_Frm::ApplyMainFont()
{
    if (!host || !host->settings)
        return;
    const TMainWin &w = host->settings->MainWin;
    if (w.MainFontSize <= 0 || w.MainFont.isEmpty())
        return;
    // The window, grid, title panel and pick list take the main font's boldness. The three labels
    // keep their own. Nothing changes if no font family or size is set.
    const auto apply = [&](QWidget *widget, bool styled) {
        QFont f = widget->font();
        f.setFamily(w.MainFont);
        f.setPointSize(w.MainFontSize);
        if (styled)
            f.setBold(w.MainFontBold != 0);
        widget->setFont(f);
    };
    apply(this, true);
    apply(Param_Grid, true);
    apply(Title_Pnl, true);
    apply(EditList, true);
    apply(TmiTime_Lbl, false);
    apply(BlockLbl, false);
    apply(Title_Lbl, false);
}

// ---- recording ----

void TParamtr_Frm::recordText(const QString &text)
{
    // A missing file or a failed write stops the recording, so later refreshes write nothing.
    if (!RecFile || !RecFile->write(text))
        recordingFailed();
}

void TParamtr_Frm::recordingFailed()
{
    // A recording never ends without the operator knowing.
    const QString name = RecFile ? RecFile->fileName() : QString();
    const QString reason = RecFile ? RecFile->errorString() : QString();
    StopMenuClick();
    MsgRequest box;
    box.text = QStringLiteral("Ошибка записи в файл протокола %1: %2\nПротоколирование остановлено.").arg(name, reason);
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

void TParamtr_Frm::setRecordState(int image, const QString &state)
{
    setPicture(RecBtn, image);
    RecBtn->setToolTip(msgText(MsgId::sPrmLog) + state);
}

void TParamtr_Frm::RecMenuClick()
{
    const EquipObjectPtr o = objectPT.lock();
    if (!o)
        return;
    try {
        // The proposed file name is built from the host's start date if it has one, otherwise from
        // today.
        const QDate start = host && host->startDate ? host->startDate() : QDate::currentDate();
        const QString path = SaveDialog ? SaveDialog(recordingFileName(start, *o)) : QString();
        // A cancelled dialog leaves recording off, and the menu stays as it was.
        if (path.isEmpty()) {
            flRecord = false;
            return;
        }
        auto file = std::make_unique<StateRecording>();
        QString error;
        if (!file->open(path, &error)) {
            flRecord = false;
            MsgRequest box;
            box.text = QStringLiteral("Не удалось создать файл протокола %1: %2").arg(path, error);
            box.caption = msgText(MsgId::sAtten);
            box.icon = MsgIcon::Warning;
            box.topMost = true;
            MessageBoxSeam::show(box);
            return;
        }
        RecFile = std::move(file);
        flRecord = true;
        setPicture(RecBtn, kRecordingImage);
        RecBtn->setToolTip(msgText(MsgId::sPrmLog) + msgText(MsgId::sPrmLogOn) + QLatin1Char('\n') + path);
        RecMenu->setEnabled(false);
        PauseMenu->setEnabled(true);
        StopMenu->setEnabled(true);
        // Recording binds the window to its device, so the shared window is not moved to another
        // device mid-recording.
        if (!flBound)
            SetWindowImgClick();
    } catch (...) {
    }
}

void TParamtr_Frm::PauseMenuClick()
{
    // Pause only stops output. The file stays open and Stop stays available.
    flRecord = !flRecord;
    if (flRecord)
        setRecordState(kRecordingImage, msgText(MsgId::sPrmLogOn));
    else
        setRecordState(kPausedImage, msgText(MsgId::sPrmLogPause));
}

void TParamtr_Frm::StopMenuClick()
{
    // Always returns the menus to the stopped state, whether or not a file was open, so
    // recordingFailed can call it safely.
    flRecord = false;
    setRecordState(kStoppedImage, msgText(MsgId::sPrmLogOff));
    if (RecFile) {
        RecFile->close();
        RecFile.reset();
    }
    RecMenu->setEnabled(true);
    PauseMenu->setEnabled(false);
    StopMenu->setEnabled(false);
}

// ---- closing ----

bool TParamtr_Frm::FormClose()
{
    // Without a device there is nothing to release, so the window just hides.
    const EquipObjectPtr o = objectPT.lock();
    if (!o)
        return false;
    if (!discardEdits(false))
        return false; // the window is only hidden; object, block and timers stay
    if (o->clientFrm == this)
        o->clientFrm = nullptr;
    objectPT.reset();
    // Polling stops, but SetCheckImgTag is kept, so FormShow resumes polling when the window is
    // reused.
    UpdateTmr.stop();
    if (host && host->releaseWindow)
        host->releaseWindow(this);
    flBound = false;
    return true;
}

void TParamtr_Frm::closeEvent(QCloseEvent *e)
{
    // The close is always accepted, so the window hides. It is deleted only after FormClose has
    // released the device.
    e->accept();
    if (FormClose())
        deleteLater();
}

void TParamtr_Frm::FormDestroy()
{
    if (RecFile) {
        RecFile->close();
        RecFile.reset();
    }
    flRecord = false;
    if (const EquipObjectPtr o = objectPT.lock(); o && o->clientFrm == this)
        o->clientFrm = nullptr;
    if (host && host->releaseWindow)
        host->releaseWindow(this);
}

// ---- obtaining a window ----

TParamtr_Frm *ObtainParamWindow(ParamWindowSet &set, const EquipObjectPtr &x, ParamCaller caller)
{
    if (!x || !set.shared)
        return nullptr;
    // A window already bound to the device is reused. An alarm caller does not raise it above
    // other windows.
    if (set.bound) {
        for (const QPointer<TParamtr_Frm> &w : *set.bound) {
            if (w && w->shownObject() == x) {
                w->show();
                if (w->isMinimized())
                    w->showNormal();
                if (caller != ParamCaller::Alarm)
                    w->raise();
                return w;
            }
        }
    }
    QPointer<TParamtr_Frm> &shared = *set.shared;
    // The shared window is created on first use and placed at the main window's right edge, two
    // title-bar heights below its top. Alarm callers shift it 10 pixels further left.
    if (!shared) {
        shared = set.create ? set.create() : new TParamtr_Frm();
        int caption = shared->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        if (set.mainWindow) {
            const QRect m = set.mainWindow->frameGeometry();
            const int right = m.left() + m.width() - shared->width() - (caller == ParamCaller::Alarm ? 10 : 0);
            shared->move(right, m.top() + 2 * caption);
        }
    }
    // A shared window holding a blocked device is not taken over. The operator is told why and
    // gets no window.
    if (shared->blockedForChoice()) {
        MsgRequest box;
        box.text = QStringLiteral("Ранее выбранный Вами объект заблокирован для управления.");
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Information;
        box.topMost = true;
        MessageBoxSeam::show(box);
        return nullptr;
    }
    if (!shared->IsCommandListEmpty() || shared->isEditing())
        shared->Edit_BtnClick();
    // "Нет" to undoing the edits: they stay with their device, and so does the window.
    if (shared->IsCommandListEmpty())
        shared->SetObjectType(x);
    shared->show();
    shared->raise();
    return shared;
}

} // namespace duve
