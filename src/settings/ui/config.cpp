// The settings dialog's frame: its window, the two page controls, the buttons, the change
// protocol, Apply's dispatch and the wait indicator.

#include "settings/ui/config.h"

#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

namespace duve {

namespace {

// Rethrows the stored exception so it can be read. A std::exception gives its what() text, and
// anything else gives a fixed text.
QString configErrorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The eight clock faces of the wait indicator, by resource name.
QPixmap waitClockPicture(const QString &name)
{
    // Built once, on the first call. Each frame is keyed by waitFrameName(frame). A name that is
    // not among them gives a null pixmap.
    static QHash<QString, QPixmap> pictures;
    if (pictures.isEmpty()) {
        for (int frame = 1; frame <= WaitIndicator::kFrames; ++frame) {
            QPixmap pm(23, 23);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 0, 128), 1.5));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(1.5, 1.5, 20, 20));
            // The hand turns 45° per frame. Frame 1 points straight up to (11.5, 4.5), and frame 3
            // points right to (18.5, 11.5).
            const double angle = (frame - 1) * M_PI / 4;
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.drawLine(QPointF(11.5, 11.5), QPointF(11.5 + 7 * std::sin(angle), 11.5 - 7 * std::cos(angle)));
            p.end();
            pictures.insert(duve::waitFrameName(frame), pm);
        }
    }
    return pictures.value(name);
}

// A sheet whose page is not built yet: its caption, and the entry's button rule of its kind.
class CaptionPage : public ConfigPage
{
public:
    CaptionPage(TConfigFrm &frm, int page) : m_frm(frm), m_page(page) {}
    // The colour page is left alone. Every other placeholder page sets Apply from its table's
    // applyOnEntry.
    void enter() override
    {
        if (m_page != PAGE_COLOR)
            m_frm.ApplyBtn->setEnabled(operatorPageInfo(m_page).applyOnEntry);
    }

private:
    TConfigFrm &m_frm;
    int m_page;
};

// Until the links page is built, entering it still brings the server's links.
class LinkTablePage : public ConfigPage
{
public:
    explicit LinkTablePage(TConfigFrm &frm) : m_frm(frm) {}
    // Host has no awaitLink: the request is sent with an empty link.
    void enter() override
    {
        RequestLinkTable(*m_frm.host.transport, *m_frm.host.log, m_frm.PendingRequest,
                         m_frm.host.awaitLink ? m_frm.host.awaitLink() : AwaitLink{});
    }

private:
    TConfigFrm &m_frm;
};

// The label's object name is the sheet name plus "Caption". setOperatorPage and setAdminPage find
// it by that name to hide it once a real page is installed.
QWidget *configCaptionSheet(const char *name, const char *caption)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QLatin1String(name));
    auto *l = new QVBoxLayout(sheet);
    auto *text = new QLabel(QString::fromUtf8(caption), sheet);
    text->setObjectName(QLatin1String(name) + QStringLiteral("Caption"));
    text->setAlignment(Qt::AlignCenter);
    l->addWidget(text);
    return sheet;
}

} // namespace

// Sheets are built first, then placeholder handlers are set for every operator page and three
// admin pages. The choosers and tree pictures come next, and the page builders run last, after all
// of these are set.
TConfigFrm::TConfigFrm(ConfigHost h, QWidget *parent) : QDialog(parent), host(std::move(h))
{
    setObjectName(QStringLiteral("ConfigFrm"));
    setWindowTitle(QStringLiteral("Параметры"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    buildFrame();
    WaitFrame = 1;
    m_waitFrameName = duve::waitFrameName(1);
    for (int p = 0; p < OPERATOR_PAGE_COUNT; ++p)
        m_operatorPages[std::size_t(p)] = std::make_unique<CaptionPage>(*this, p);
    m_adminPages[PAGE_USER] = std::make_unique<ConfigPage>();
    m_adminPages[PAGE_CHANNELS] = std::make_unique<LinkTablePage>(*this);
    m_adminPages[PAGE_SCRIPTS] = std::make_unique<ConfigPage>();
    // Gives nullopt when the dialog is cancelled or returns no file.
    chooseLogFile = [this](const QString &folder, const QString &file) -> std::optional<QString> {
        QFileDialog dlg(this, QString(), folder, QStringLiteral("Text files (*.txt)"));
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.selectFile(file);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        return dlg.selectedFiles().constFirst();
    };
    chooseColor = [this](const QColor &start) -> std::optional<QColor> {
        // An invalid colour is how QColorDialog reports a cancel.
        const QColor c = QColorDialog::getColor(start, this);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    };
    chooseFont = [this](const QFont &start) -> std::optional<QFont> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, start, this);
        return ok ? std::optional<QFont>(f) : std::nullopt;
    };
    // All four trees take their pictures from the host's image source.
    for (StationTreeModel *t : {&CheckTree, &FiltrCheckTree, &CommndSttnTree, &AlarmMaskTree})
        t->imageOf = host.treeImage;
    addLogPage(*this);
    addPalettePage(*this);
    addAlarmPages(*this);
    ChangeFlags = 0;
    // One tick a second, each turning the wait clock one frame and checking for an overdue
    // request.
    WaitTmr.setInterval(1000);
    connect(&WaitTmr, &QTimer::timeout, this, [this] { WaitTmrTimer(); });
}

// Archive readers are stopped only when the host supplied a stopper.
TConfigFrm::~TConfigFrm()
{
    state.FilterSelection.clear();
    state.ArchiveSelection.clear();
    WaitTmr.stop();
    if (host.stopArchiveReaders)
        host.stopArchiveReaders();
}

void TConfigFrm::buildFrame()
{
    resize(500, 394);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    auto *header = new QLabel(QStringLiteral("    Настройка параметров функционирования"), this);
    header->setObjectName(QStringLiteral("TitlePnl"));
    header->setFixedHeight(41);
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, Qt::white);
    hp.setColor(QPalette::WindowText, QColor(0, 0, 128));
    header->setPalette(hp);
    QFont hf(QStringLiteral("Arial"));
    hf.setPixelSize(21);
    hf.setBold(true);
    header->setFont(hf);
    top->addWidget(header);
    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    top->addWidget(bevel);
    top->addSpacing(5);

    // Both tab controls share grid cell (0, 0) and the admin one starts hidden. pageOnView and the
    // button handlers decide which page is current by which control is visible.
    auto *area = new QGridLayout;
    area->setContentsMargins(5, 0, 5, 0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setMinimumSize(490, 265);
    QFont pf(QStringLiteral("Arial"));
    pf.setPixelSize(11);
    PageControl->setFont(pf);
    // Every page gets a sheet and a tab, and tabs the table marks as not shown are hidden, not
    // left out, so tab index equals page number.
    for (int p = 0; p < OPERATOR_PAGE_COUNT; ++p) {
        const OperatorPageInfo &info = operatorPageInfo(p);
        QWidget *sheet = configCaptionSheet(info.sheet, info.caption);
        m_operatorSheets[std::size_t(p)] = sheet;
        PageControl->addTab(sheet, QString::fromUtf8(info.caption));
        PageControl->setTabVisible(p, info.tabShown);
    }
    AdminPageCntrl = new QTabWidget(this);
    AdminPageCntrl->setObjectName(QStringLiteral("AdminPageCntrl"));
    AdminPageCntrl->setFont(pf);
    for (int p = 0; p < ADMIN_PAGE_COUNT; ++p) {
        const AdminPageInfo &info = adminPageInfo(p);
        QWidget *sheet = configCaptionSheet(info.sheet, info.caption);
        m_adminSheets[std::size_t(p)] = sheet;
        AdminPageCntrl->addTab(sheet, QString::fromUtf8(info.caption));
        AdminPageCntrl->setTabVisible(p, info.tabShown);
    }
    AdminPageCntrl->hide();
    area->addWidget(PageControl, 0, 0);
    area->addWidget(AdminPageCntrl, 0, 0);
    top->addLayout(area, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPnl"));
    bottom->setFixedHeight(47);
    auto *bl = new QHBoxLayout(bottom);
    WaitImg = new QLabel(bottom);
    WaitImg->setObjectName(QStringLiteral("WaitImg"));
    WaitImg->setFixedSize(23, 23);
    WaitImg->setMouseTracking(true);
    // The event filter shows the tooltip while the mouse moves over the clock.
    WaitImg->installEventFilter(this);
    WaitImg->hide();
    bl->addWidget(WaitImg);
    bl->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("Выйти"), bottom);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    ApplyBtn = new QPushButton(QStringLiteral("Применить"), bottom);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Отменить"), bottom);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton *b : {OkBtn, ApplyBtn, CancelBtn}) {
        b->setFont(pf);
        // Without autoDefault, Enter in a page's field does not press a button.
        b->setAutoDefault(false);
        bl->addWidget(b);
    }
    // Apply and Cancel start disabled and become enabled only through changesFollow or a page's
    // entry rule.
    ApplyBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    top->addWidget(bottom);

    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) { tabClicked(PageControl, i); });
    connect(AdminPageCntrl, &QTabWidget::currentChanged, this, [this](int i) { tabClicked(AdminPageCntrl, i); });
}

void TConfigFrm::setOperatorPage(int page, std::unique_ptr<ConfigPage> handler)
{
    // at() throws on a page number out of range, before any sheet is touched.
    m_operatorPages.at(std::size_t(page)) = std::move(handler);
    if (QLabel *caption = m_operatorSheets[std::size_t(page)]->findChild<QLabel *>(
            QLatin1String(operatorPageInfo(page).sheet) + QStringLiteral("Caption"), Qt::FindDirectChildrenOnly))
        caption->hide();
}

void TConfigFrm::setAdminPage(int page, std::unique_ptr<ConfigPage> handler)
{
    m_adminPages.at(std::size_t(page)) = std::move(handler);
    if (QLabel *caption = m_adminSheets[std::size_t(page)]->findChild<QLabel *>(
            QLatin1String(adminPageInfo(page).sheet) + QStringLiteral("Caption"), Qt::FindDirectChildrenOnly))
        caption->hide();
}

int TConfigFrm::shownPage(const QTabWidget *control) const
{
    return control->currentIndex();
}

ConfigPage *TConfigFrm::pageOnView() const
{
    // isVisibleTo(this) judges the controls against the dialog, so this also works while the
    // dialog itself is hidden.
    if (AdminPageCntrl->isVisibleTo(this)) {
        const int i = AdminPageCntrl->currentIndex();
        return i >= 0 && i < ADMIN_PAGE_COUNT ? m_adminPages[std::size_t(i)].get() : nullptr;
    }
    if (PageControl->isVisibleTo(this)) {
        const int i = PageControl->currentIndex();
        return i >= 0 && i < OPERATOR_PAGE_COUNT ? m_operatorPages[std::size_t(i)].get() : nullptr;
    }
    return nullptr;
}

void TConfigFrm::selectPage(QTabWidget *control, int index)
{
    // m_switching makes the currentChanged that setCurrentIndex emits skip tabClicked. m_entered
    // records the index the control really took.
    m_switching = true;
    control->setCurrentIndex(index);
    m_switching = false;
    m_entered[control == PageControl ? 0 : 1] = control->currentIndex();
}

// A tab the operator chose: the page is left only when its changes may go.
void TConfigFrm::tabClicked(QTabWidget *control, int index)
{
    // Qt has already switched the tab when this runs. The previous page is put back first, so the
    // question about pending changes is asked over the page that holds them. Example: changes on
    // page 2 and a click on 5 go back to 2; No stays there, while Yes drops the changes, selects 5
    // and enters it.
    if (m_switching)
        return;
    const int c = control == PageControl ? 0 : 1;
    const int previous = m_entered[c];
    if (index == previous)
        return;
    selectPage(control, previous);
    if (!PageControlChanging())
        return;
    selectPage(control, index);
    PageControlChange(control);
}

void TConfigFrm::fillTreeOnce(StationTreeModel &tree, int mode)
{
    // A count below 2 means only the root, so a tree is filled once per dialog. A fill that found
    // no stations is tried again on the next entry.
    if (tree.nodeCount() < 2)
        UpdateAlarmTree(&tree, mode);
}

bool TConfigFrm::UpdateAlarmTree(StationTreeModel *view, int mode)
{
    try {
        const bool retexted = duve::UpdateAlarmTree(*host.model, view, mode, ScriptsBox);
        // The scripts page is told only when a text changed and no station is chosen in the combo.
        if (retexted && ScriptsBox.selected < 0)
            m_adminPages[PAGE_SCRIPTS]->stationsRenamed();
        return retexted;
    } catch (...) {
        host.log->line(LOG_ERROR,
                       QStringLiteral("TConfigFrm::UpdateAlarmTree ") + configErrorText(std::current_exception()));
        return false;
    }
}

// Any exception is logged and stops the remaining renames.
void TConfigFrm::UpdateObjectsName()
{
    try {
        renameComboEntries(ScriptsBox);
        m_adminPages[PAGE_USER]->objectsRenamed();
        for (StationTreeModel *t : {&CommndSttnTree, &CheckTree, &FiltrCheckTree, &AlarmMaskTree})
            renameTreeNodes(*t);
    } catch (...) {
        host.log->line(LOG_ERROR,
                       QStringLiteral("TConfigFrm::UpdateObjectsName: ") + configErrorText(std::current_exception()));
    }
}

void TConfigFrm::MarkFilterTree(const std::vector<ALARM_FILTR> &filter)
{
    duve::MarkFilterTree(FiltrCheckTree, filter);
}

void TConfigFrm::showOperatorPage(int page)
{
    selectPage(PageControl, page);
    AdminPageCntrl->hide();
    PageControl->show();
    // A hidden dialog enters the page as it is shown.
    if (isVisible())
        PageControlChange(PageControl);
    show();
    raise();
    activateWindow();
}

void TConfigFrm::showAdminPage(int page)
{
    selectPage(AdminPageCntrl, page);
    PageControl->hide();
    AdminPageCntrl->show();
    if (isVisible())
        PageControlChange(AdminPageCntrl);
    show();
    raise();
    activateWindow();
}

void TConfigFrm::openLogPage()
{
    try {
        show();
        raise();
        // A refusal leaves the dialog shown on its current page.
        if (!PageControlChanging())
            return;
        selectPage(PageControl, PAGE_LOG);
        PageControlChange(PageControl);
    } catch (...) {
    }
}

// Showing or hiding a tab makes the tab bar move off a hidden current tab: the page on view stays.
static void setTabShown(TConfigFrm &frm, QTabWidget *control, int tab, bool on)
{
    // Setting a tab to the state it already has is skipped. Otherwise the page that was current is
    // selected again, so m_entered stays right, unless it was the current tab itself being hidden.
    if (control->isTabVisible(tab) == on)
        return;
    const int current = control->currentIndex();
    control->setTabVisible(tab, on);
    if (on || current != tab)
        frm.selectPage(control, current);
}

void TConfigFrm::setLogTabVisible(bool on)
{
    setTabShown(*this, PageControl, PAGE_LOG, on);
}

void TConfigFrm::showEvent(QShowEvent *e)
{
    // Spontaneous shows, such as a restore from the taskbar, neither resize nor re-enter the page.
    // The resize runs before the base show, so the window appears at its final size.
    if (!e->spontaneous())
        fitPages();
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TConfigFrm::fitPages()
{
    // The designed 500 x 394 was for a smaller face than the pages have here: every page, of
    // either control, gets the room its controls ask for. The dialog only grows.
    QTabWidget *shown = AdminPageCntrl->isVisibleTo(this) ? AdminPageCntrl : PageControl;
    // The shown control's hint already counts in the layout's hint, so only the amount by which
    // the larger of the two controls exceeds it is added. Example: layout 520x400, shown 490x280,
    // other 600x300 give 630x420, which is raised to 640x480.
    const QSize pages = PageControl->sizeHint().expandedTo(AdminPageCntrl->sizeHint());
    QSize want = (layout() ? layout()->sizeHint() : size()) + (pages - shown->sizeHint()).expandedTo(QSize(0, 0));
    // Room beyond the bare hints for the lists' longer names (the users page's stations).
    want = want.expandedTo(QSize(640, 480));
    if (const QScreen *s = screen())
        want = want.boundedTo(s->availableGeometry().size() * 9 / 10);
    const QSize grown = size().expandedTo(want);
    if (grown != size())
        resize(grown);
}

void TConfigFrm::FormShow()
{
    // The channels tab shows only when the host supplies linkCommandsShown and it answers true.
    setTabShown(*this, AdminPageCntrl, PAGE_CHANNELS, host.linkCommandsShown && host.linkCommandsShown());
    if (AdminPageCntrl->isVisibleTo(this))
        PageControlChange(AdminPageCntrl);
    else if (PageControl->isVisibleTo(this))
        PageControlChange(PageControl);
}

bool TConfigFrm::PageControlChanging()
{
    try {
        // With nothing changed, switching is always allowed.
        if (ChangeFlags == 0)
            return true;
        MsgRequest q;
        q.text = msgText(MsgId::sCfgInfo) + QLatin1Char('\r') + msgText(MsgId::sCfgInfo_Undo);
        q.caption = msgText(MsgId::sAtten);
        q.buttons = MB_YESNO;
        q.icon = MsgIcon::Warning;
        q.topMost = true;
        // No is the default button, so Enter keeps the changes and the page.
        q.defaultButton = IDNO;
        if (MessageBoxSeam::show(q) != IDYES)
            return false;
        // Yes drops the changes through the page's own cancel before the switch.
        CancelBtnClick();
        ChangeFlags = 0;
        return true;
    } catch (...) {
        // If anything throws, the switch is allowed anyway.
        return true;
    }
}

void TConfigFrm::PageControlChange(QTabWidget *sender)
{
    try {
        if (sender == PageControl) {
            const int page = PageControl->currentIndex();
            // m_entered is set here as well, because this method is also called directly and not
            // only through tabClicked.
            m_entered[0] = page;
            switch (page) {
            case PAGE_ARHIV:
                // Each tree is filled once on first entry. The commands tree shows stations only.
                fillTreeOnce(CheckTree, TREE_TYPES | TREE_EQUIPMENT);
                break;
            case PAGE_FILTR:
                fillTreeOnce(FiltrCheckTree, TREE_TYPES | TREE_EQUIPMENT);
                break;
            case PAGE_COMMND:
                fillTreeOnce(CommndSttnTree, 0);
                break;
            case PAGE_MASK:
                fillTreeOnce(AlarmMaskTree, TREE_TYPES | TREE_EQUIPMENT);
                break;
            default:
                break;
            }
            if (page >= 0 && page < OPERATOR_PAGE_COUNT)
                m_operatorPages[std::size_t(page)]->enter();
        } else if (sender == AdminPageCntrl) {
            const int page = AdminPageCntrl->currentIndex();
            // For role 0, the admin pages other than the user page are hidden behind the operator
            // control. The operator control is set to PAGE_TMI, and the method returns before any
            // page is entered or Cancel is touched.
            if (host.transport->UserRole.load() == 0) {
                // An operator never works on these pages.
                if (page != PAGE_USER) {
                    AdminPageCntrl->hide();
                    PageControl->show();
                }
                selectPage(PageControl, PAGE_TMI);
                return;
            }
            m_entered[1] = page;
            // A null view refreshes only the scripts combo.
            if (page == PAGE_SCRIPTS)
                UpdateAlarmTree(nullptr, TREE_TYPES | TREE_EQUIPMENT);
            if (page >= 0 && page < ADMIN_PAGE_COUNT)
                m_adminPages[std::size_t(page)]->enter();
        } else {
            return;
        }
        // A freshly entered page has nothing to cancel.
        CancelBtn->setEnabled(false);
    } catch (...) {
    }
}

void TConfigFrm::CancelBtnClick()
{
    try {
        // An admin page is always told to cancel, but an operator page only when there are
        // changes.
        if (AdminPageCntrl->isVisibleTo(this)) {
            if (ConfigPage *p = pageOnView())
                p->cancel();
            ChangeFlags = 0;
        } else if (PageControl->isVisibleTo(this) && ChangeFlags != 0) {
            if (ConfigPage *p = pageOnView())
                p->cancel();
            ChangeFlags = 0;
        }
    } catch (...) {
    }
    // Both buttons are disabled even if cancel threw.
    CancelBtn->setEnabled(false);
    ApplyBtn->setEnabled(false);
}

bool TConfigFrm::changesHoldOpen()
{
    // When the program is ending, pending changes do not hold the dialog.
    if (ChangeFlags == 0 || m_programEnds)
        return false;
    MsgRequest box;
    box.text = msgText(MsgId::sCfgInfo);
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Information;
    box.topMost = true;
    MessageBoxSeam::show(box);
    return true;
}

void TConfigFrm::OkBtnClick()
{
    if (changesHoldOpen())
        return;
    // Closed the way the window's other ways out close it; it is only hidden.
    close();
}

void TConfigFrm::done(int result)
{
    // Esc reaches here through reject() from whichever control has the focus: it must not slip
    // past the changes "Выйти" refuses to drop.
    if (changesHoldOpen())
        return;
    QDialog::done(result);
}

void TConfigFrm::closeEvent(QCloseEvent *e)
{
    // The window's own close button is "Выйти": pending changes keep it open.
    e->setAccepted(!changesHoldOpen());
}

void TConfigFrm::ApplyBtnClick()
{
    // AppliedPage is the operator control's index even when an admin page is applied.
    AppliedPage = PageControl->currentIndex();
    std::unique_ptr<RegistryIniFile> reg;
    try {
        if (AdminPageCntrl->isVisibleTo(this)) {
            if (ConfigPage *p = pageOnView())
                p->apply(nullptr);
        } else if (PageControl->isVisibleTo(this)) {
            // Only operator pages get the settings file, opened on the main window's registry
            // root, together with the wait cursor.
            reg = std::make_unique<RegistryIniFile>(host.settings->MainWin.RegistryRoot);
            setCursor(Qt::WaitCursor);
            if (ConfigPage *p = pageOnView())
                p->apply(reg.get());
        }
    } catch (...) {
        // Errors while the transport is closing are not logged.
        if (!host.transport->flClosing)
            host.log->line(LOG_ERROR, QStringLiteral("Error TConfigFrm::ApplyBtnClick ") +
                                          configErrorText(std::current_exception()));
    }
    // Whether the file was opened tells commonEnd whether to restore the cursor. The file itself
    // is released when this method returns.
    commonEnd(reg != nullptr);
}

void TConfigFrm::commonEnd(bool registryOpened)
{
    if (registryOpened)
        unsetCursor();
    ChangeFlags = 0;
    // On an admin page Cancel stays as it was.
    if (!AdminPageCntrl->isVisibleTo(this))
        CancelBtn->setEnabled(false);
    try {
        // Every operator page is told that Apply ended, not only the page that was applied.
        for (auto &p : m_operatorPages)
            p->applyEnded();
    } catch (...) {
    }
}

void TConfigFrm::changesFollow()
{
    ApplyBtn->setEnabled(ChangeFlags != 0);
    CancelBtn->setEnabled(ChangeFlags != 0);
}

AwaitResult TConfigFrm::queueAndAwait(const QString &text)
{
    // Host has no awaitLink: the request is queued with an empty link.
    return duve::queueAndAwait(*host.transport, PendingRequest, host.awaitLink ? host.awaitLink() : AwaitLink{}, text);
}

void TConfigFrm::startWaitIndicator(int32_t requestCode)
{
    state.wait.start(requestCode);
    WaitFrame = state.wait.frame();
    m_waitFrameName = duve::waitFrameName(WaitFrame);
    // The first frame is shown at once rather than after the timer's first second.
    WaitImg->setPixmap(waitClockPicture(m_waitFrameName));
    WaitImg->show();
    WaitTmr.start();
}

void TConfigFrm::stopWaitIndicator()
{
    WaitImg->hide();
    WaitTmr.stop();
    state.wait.stop();
}

void TConfigFrm::WaitTmrTimer()
{
    // tick gives the code of a request that went overdue, or 0. Only the channels page is told
    // about it.
    const int32_t overdue = state.wait.tick(PendingRequest);
    WaitFrame = state.wait.frame();
    m_waitFrameName = duve::waitFrameName(WaitFrame);
    WaitImg->setPixmap(waitClockPicture(m_waitFrameName));
    if (overdue != 0)
        m_adminPages[PAGE_CHANNELS]->requestTimedOut(overdue);
}

bool TConfigFrm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == WaitImg && e->type() == QEvent::MouseMove) {
        const auto *m = static_cast<QMouseEvent *>(e);
        // The tooltip follows the cursor on each move, and the event is still passed on to the
        // dialog.
        QToolTip::showText(m->globalPosition().toPoint(), WaitImg->toolTip(), WaitImg);
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace duve
