/*
 * Shows a channel report as a paged print preview and prints it, without blocking the window for
 * either. ReportPreview is a scroll area that paints one page of a ReportPages layout, scaling the
 * layout's printer pixels to screen millimetres at the chosen zoom. TPreviewForm builds the
 * toolbar, a hidden column header, the status bar and an alignment menu. showReport starts a
 * layout measured on an in-memory PDF page, and layoutShare advances it in slices of about ten
 * milliseconds, reposting itself through zero-delay timers. Printing follows the same pattern:
 * startPrint opens a PrintJob, printShare draws pages and lays out rows in each slice, and
 * endPrint closes the job and gives the printer settings back.
 */
#include "archive/ui/chnnl_preview.h"

#include "archive/ui/chnnl_prnt.h"
#include "main/my_data.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace duve {

namespace {

// One toolbar button's design: object name, tooltip and text, index into the image list later
// given to SetImages, and whether the button starts enabled.
struct PreviewButtonDesign
{
    const char *name;
    const char *hint;
    int image;
    bool enabled;
};

// Order matters: entries pair by index with the button pointers in the constructor, and separators
// go before the buttons at indices 4, 7 and 8.
const PreviewButtonDesign kPreviewButtons[] = {
    {"ToolBtn_Frst", "Первая страница", 22, false},
    {"ToolBtn_Prev", "Предыдущая страница", 23, false},
    {"ToolBtn_Next", "Следующая страница", 24, false},
    {"ToolBtn_Last", "Последняя страница", 25, false},
    {"ToolBtn_ZtW", "Растянуть по ширине страницы", 37, true},
    {"ToolBtn_Zin", "Реальный размер страницы", 36, true},
    {"ToolBtn_ZtF", "Страница целиком", 35, true},
    {"ToolBtn_Resize", "Изменение ширины столбцов", 38, true},
    {"ToolBtn_Prnt", "Печать", 31, true},
    {"ToolBtn_PrntSet", "Настройка принтера", 33, true},
};

// The column header starts with this many sections, titled 1 to 11.
constexpr int kPreviewSections = 11;
// A share of layout or printing ends after this many milliseconds, leaving the rest of the
// frame to the window.
constexpr qint64 kShareMs = 10;
// The grey ground around the page, in screen pixels.
constexpr int kGround = 10;

// The PDF writer passes every page's stream through two buffers of ten megabytes. With the C
// library's sliding thresholds each page then grows the heap by them and trims it back, page
// tables and all, which costs more than drawing the page. While a job prints, the heap keeps its
// top; afterwards big blocks go back to the system as soon as they are freed.
void keepHeapTop(bool keep)
{
#if defined(__GLIBC__)
    // With keep, blocks under 32 MB come from the heap rather than mmap, and the top is trimmed
    // only past 64 MB free; otherwise both thresholds are 128 KB. Setting either one explicitly
    // also stops glibc from adjusting it dynamically.
    mallopt(M_MMAP_THRESHOLD, keep ? 32 * 1024 * 1024 : 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, keep ? 64 * 1024 * 1024 : 128 * 1024);
#else
    Q_UNUSED(keep);
#endif
}

double screenPxPerMm(const QWidget *w)
{
    // Logical DPI over 25.4 mm per inch: at 96 dpi this is about 3.78 pixels per millimetre.
    return w->logicalDpiX() / 25.4;
}

} // namespace

// ---- the preview control ----

ReportPreview::ReportPreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The area outside the white sheet shows in the palette's dark role.
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

void ReportPreview::setPages(const ReportPages *pages, const QSizeF &paperMm, const QRectF &paintMm)
{
    // The pointer is not owned: the form keeps the layout and clears this pointer with nullptr
    // before replacing it in showReport.
    m_pages = pages;
    // Lets pagesGrew repaint until the new pages have actually been drawn.
    m_currentDrawn = false;
    m_paperMm = paperMm;
    m_paintMm = paintMm;
    updateScrollBars();
    viewport()->update();
}

void ReportPreview::pagesGrew()
{
    // Only the page shown is drawn, and only once its rows have come.
    if (!m_currentDrawn)
        viewport()->update();
}

int ReportPreview::pageCount() const
{
    // Only pages already laid out count, so this number grows while layout shares run.
    return m_pages ? m_pages->readyPages() : 0;
}

void ReportPreview::setCurrentPage(int page)
{
    // No upper bound is checked here: a page past readyPages shows as a blank sheet until its rows
    // are laid out.
    if (page < 1 || page == m_current)
        return;
    m_current = page;
    m_currentDrawn = false;
    // A newly chosen page opens at its top.
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void ReportPreview::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    updateScrollBars();
    viewport()->update();
}

double ReportPreview::zoomFactor() const
{
    const QSizeF page = pageSizePx(1.0);
    // The room is the viewport less the ground on both sides, and at least one pixel, so the
    // factors stay finite and positive.
    const QSizeF room(std::max(1, viewport()->width() - 2 * kGround), std::max(1, viewport()->height() - 2 * kGround));
    switch (m_mode) {
    case FitToWidth:
        // Example: an A4 page 210 mm wide at 96 dpi is about 794 px; a 1000 px viewport leaves 980
        // px of room, giving a factor of about 1.23.
        return room.width() / page.width();
    case FitInView:
        return std::min(room.width() / page.width(), room.height() / page.height());
    default:
        return m_factor;
    }
}

void ReportPreview::setZoomFactor(double factor)
{
    // A zero or negative factor falls back to 100%.
    m_factor = factor > 0 ? factor : 1.0;
    m_mode = CustomZoom;
    updateScrollBars();
    viewport()->update();
}

QSizeF ReportPreview::pageSizePx(double zoom) const
{
    return m_paperMm * screenPxPerMm(this) * zoom;
}

void ReportPreview::updateScrollBars()
{
    // The scroll ranges cover the zoomed page plus its ground; a page smaller than the viewport
    // gives a zero range.
    const QSizeF page = pageSizePx(zoomFactor());
    const int w = int(page.width()) + 2 * kGround;
    const int h = int(page.height()) + 2 * kGround;
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void ReportPreview::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

void ReportPreview::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const double zoom = zoomFactor();
    const QSizeF page = pageSizePx(zoom);
    // A narrow page is centred; a wide one keeps the ground on its left and scrolls.
    const double left = std::max<double>(kGround, (viewport()->width() - page.width()) / 2);
    const QRectF sheet(left - horizontalScrollBar()->value(), kGround - verticalScrollBar()->value(), page.width(),
                       page.height());
    p.fillRect(sheet, Qt::white);
    // Records whether the current page exists yet, so pagesGrew knows to repaint once it arrives.
    m_currentDrawn = m_pages && m_current <= m_pages->readyPages();
    if (!m_currentDrawn)
        return;
    // The page is drawn in the layout's pixels, scaled to the screen.
    const double mmToScreen = screenPxPerMm(this) * zoom;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(sheet.left() + m_paintMm.left() * mmToScreen, sheet.top() + m_paintMm.top() * mmToScreen);
    // Layout pixels are at the printer's resolution, so the scale works out to screen dpi times
    // zoom over resolution: a 1200 dpi layout on a 96 dpi screen at zoom 1 gives 0.08.
    const double scale = mmToScreen * 25.4 / m_pages->resolution();
    p.scale(scale, scale);
    // Keeps the drawing inside the printable area.
    p.setClipRect(QRect(QPoint(0, 0), m_pages->paintSize()));
    m_pages->drawPage(p, m_current);
}

// ---- the window ----

TPreviewForm::TPreviewForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Предварительный просмотр и печать"));
    setWindowFlag(Qt::Window, true);
    resize(511, 398);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // The pointer slots follow the order of kPreviewButtons, so each created button lands in its
    // own member.
    QToolButton **buttons[] = {&ToolBtn_Frst, &ToolBtn_Prev, &ToolBtn_Next,   &ToolBtn_Last, &ToolBtn_ZtW,
                               &ToolBtn_Zin,  &ToolBtn_ZtF,  &ToolBtn_Resize, &ToolBtn_Prnt, &ToolBtn_PrntSet};
    for (std::size_t i = 0; i < std::size(kPreviewButtons); ++i) {
        const PreviewButtonDesign &d = kPreviewButtons[i];
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(d.name));
        b->setToolTip(QString::fromUtf8(d.hint));
        b->setText(QString::fromUtf8(d.hint));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setEnabled(d.enabled);
        // Kept as a property so that SetImages can fetch the icon once an image list is given.
        b->setProperty("ImageIndex", d.image);
        *buttons[i] = b;
        if (i == 4 || i == 7 || i == 8)
            ToolBar1->addSeparator();
        ToolBar1->addWidget(b);
    }
    ToolBtn_Resize->setCheckable(true);
    layout->addWidget(ToolBar1);

    // An empty item model supplies only the header's columns; their titles are its horizontal
    // header data.
    m_sections = new QStandardItemModel(0, 0, this);
    HeaderControl = new QHeaderView(Qt::Horizontal, this);
    HeaderControl->setObjectName(QStringLiteral("HeaderControl"));
    HeaderControl->setModel(m_sections);
    HeaderControl->setSectionsMovable(false);
    HeaderControl->setSectionsClickable(false);
    HeaderControl->setMinimumSectionSize(10);
    HeaderControl->setDefaultSectionSize(50);
    HeaderControl->setStretchLastSection(false);
    HeaderControl->setSectionResizeMode(QHeaderView::Interactive);
    HeaderControl->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont hf(QStringLiteral("Arial"));
    hf.setPointSize(8);
    HeaderControl->setFont(hf);
    HeaderControl->setFixedHeight(17);
    // Each addSection call appends one column to the model and sets its width.
    for (int i = 0; i < kPreviewSections; ++i)
        addSection(QString::number(i + 1), 50);
    // The header stays hidden until the resize button shows it; showEvent hides it again.
    HeaderControl->hide();
    // Mouse releases on the header reach eventFilter, which opens the alignment menu on a right
    // click.
    HeaderControl->viewport()->installEventFilter(this);
    layout->addWidget(HeaderControl);

    QRPreview = new ReportPreview(this);
    QRPreview->setObjectName(QStringLiteral("QRPreview"));
    QRPreview->setZoomFactor(1.0);
    layout->addWidget(QRPreview, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    const struct
    {
        const char *text;
        int width;
        Qt::Alignment align;
    } panels[] = {{"Страница", 70, Qt::AlignRight}, {"", 50, Qt::AlignHCenter}, {"Всего", 50, Qt::AlignRight},
                  {"", 50, Qt::AlignHCenter},       {"", 5, Qt::AlignLeft},     {"", 50, Qt::AlignLeft}};
    // One label per design row; UpdateStatus writes the current page into label 1 and the page
    // count into label 3.
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        auto *l = new QLabel(QString::fromUtf8(panels[i].text), StatusBar);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setFixedWidth(panels[i].width);
        l->setAlignment(panels[i].align | Qt::AlignVCenter);
        if (i == 1 || i == 3 || i == 5)
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar->addWidget(l);
        Panels[i] = l;
    }
    layout->addWidget(StatusBar);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Menu_Title = PopupMenu->addMenu(QStringLiteral("Титул"));
    Menu_Title->setObjectName(QStringLiteral("Menu_Title"));
    Menu_Value = PopupMenu->addMenu(QStringLiteral("Значение"));
    Menu_Value->setObjectName(QStringLiteral("Menu_Value"));
    // Every alignment item, whether for the title or the value, goes to Menu_VLeftClick. Its tag
    // says which: 0 to 2 for the title, 10 to 12 for the value, with the last digit picking left,
    // centre or right.
    const auto item = [this](QMenu *menu, const char *name, const QString &text, int tag) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, a] { Menu_VLeftClick(a); });
        return a;
    };
    Menu_TLeft = item(Menu_Title, "Menu_TLeft", QStringLiteral("Влево"), 0);
    Menu_TCntr = item(Menu_Title, "Menu_TCntr", QStringLiteral("По центру"), 1);
    Menu_TRght = item(Menu_Title, "Menu_TRght", QStringLiteral("Вправо"), 2);
    Menu_VLeft = item(Menu_Value, "Menu_VLeft", QStringLiteral("Влево"), 10);
    Menu_VCntr = item(Menu_Value, "Menu_VCntr", QStringLiteral("По центру"), 11);
    Menu_VRght = item(Menu_Value, "Menu_VRght", QStringLiteral("Вправо"), 12);

    connect(ToolBtn_Frst, &QToolButton::clicked, this, [this] { ToolBtn_FrstClick(); });
    connect(ToolBtn_Prev, &QToolButton::clicked, this, [this] { ToolBtn_PrevClick(); });
    connect(ToolBtn_Next, &QToolButton::clicked, this, [this] { ToolBtn_NextClick(); });
    connect(ToolBtn_Last, &QToolButton::clicked, this, [this] { ToolBtn_LastClick(); });
    connect(ToolBtn_ZtW, &QToolButton::clicked, this, [this] { ToolBtn_ZtWClick(); });
    connect(ToolBtn_Zin, &QToolButton::clicked, this, [this] { ToolBtn_ZinClick(); });
    connect(ToolBtn_ZtF, &QToolButton::clicked, this, [this] { ToolBtn_ZtFClick(); });
    connect(ToolBtn_Resize, &QToolButton::clicked, this, [this] { ToolBtn_ResizeClick(); });
    connect(ToolBtn_Prnt, &QToolButton::clicked, this, [this] { ToolBtn_PrntClick(); });
    connect(ToolBtn_PrntSet, &QToolButton::clicked, this, [this] { ToolBtn_PrntSetClick(); });
    connect(HeaderControl, &QHeaderView::sectionResized, this,
            [this](int section, int, int width) { HeaderControlSectionResize(section, width); });

    // A replaceable hook: by default it opens the print dialog on the given printer and reports
    // whether the user accepted.
    PrinterSetupDialog = [this](QPrinter &printer) {
        QPrintDialog dlg(&printer, this);
        return dlg.exec() == QDialog::Accepted;
    };
}

// One running print: the printer borrowed from the report, what takePrinter returned (handed to
// givePrinterBack at the end), the job's own layout at the printer's resolution, the painter open
// on the printer, the pages printed so far and the row count used for progress.
struct TPreviewForm::PrintJob
{
    QPrinter *printer = nullptr;
    std::shared_ptr<TChannelPrint::PrinterSettings> kept;
    std::unique_ptr<ReportPages> pages;
    QPainter painter;
    int printed = 0;
    int rows = 0;
    bool stop = false;
    bool shed = false; // the texts are let go of: the end comes next
};

TPreviewForm::~TPreviewForm()
{
    // A job still running ends here: its painter is closed before the printer may go.
    if (m_job)
        endPrint(true);
}

void TPreviewForm::logFailure(const char *where, const std::exception &e)
{
    // Logging is optional; without a logError callback, failures are dropped.
    if (logError)
        logError(QStringLiteral("TPreviewForm::") + QLatin1String(where) + QLatin1Char(' ') +
                 QString::fromLocal8Bit(e.what()));
}

void TPreviewForm::SetImages(const ImageList *images)
{
    if (!images)
        return;
    for (QToolButton *b : ToolBar1->findChildren<QToolButton *>()) {
        const QVariant index = b->property("ImageIndex");
        // Buttons without the property, or whose index lies beyond the list, get no icon.
        if (index.isValid() && index.toInt() < images->count())
            b->setIcon(QIcon(QPixmap::fromImage(images->image(index.toInt()))));
    }
}

int TPreviewForm::sectionCount() const
{
    return m_sections->columnCount();
}

void TPreviewForm::setSection(int i, const QString &text, int width)
{
    // Indices out of range are ignored.
    if (i < 0 || i >= sectionCount())
        return;
    m_sections->setHeaderData(i, Qt::Horizontal, text);
    HeaderControl->resizeSection(i, width);
}

void TPreviewForm::addSection(const QString &text, int width)
{
    const int i = sectionCount();
    m_sections->insertColumn(i);
    setSection(i, text, width);
}

void TPreviewForm::removeLastSection()
{
    if (sectionCount() > 0)
        m_sections->removeColumn(sectionCount() - 1);
}

QPrinter &TPreviewForm::previewPrinter()
{
    // Made once and reused for every preview, with TChannelPrint's settings applied; its
    // resolution and page layout drive the measuring.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat); // the preview's own: never a job
        TChannelPrint::applySettings(*m_printer);
    }
    return *m_printer;
}

void TPreviewForm::showReport()
{
    ++m_generations;
    // The preview drops its pointer before the old layout is moved away.
    QRPreview->setPages(nullptr, {}, {});
    m_measure.reset();
    // The old layout is not destroyed here: it goes to m_retired, and layoutShare lets go of its
    // texts in slices.
    if (m_layout)
        m_retired.push_back(std::move(m_layout));
    if (Report) {
        const int resolution = previewPrinter().resolution();
        const QPageLayout page = previewPrinter().pageLayout();
        // The preview measures as the PDF printer does: a PDF page of the same resolution that
        // is never written out.
        m_measureSink = std::make_unique<QBuffer>();
        m_measureSink->open(QIODevice::WriteOnly);
        m_measureDevice = std::make_unique<QPdfWriter>(m_measureSink.get());
        m_measureDevice->setResolution(resolution);
        m_measureDevice->setPageLayout(page);
        m_measure = std::make_unique<QPainter>();
        // If the painter cannot open the PDF device, m_measure stays null and layoutShare later
        // drops the layout without producing pages.
        if (!m_measure->begin(m_measureDevice.get()))
            m_measure.reset();
        // The layout's size in pixels is the printable rectangle at the printer's resolution.
        m_layout = std::make_unique<ReportPages>(*Report, resolution, page.paintRectPixels(resolution).size());
        QRPreview->setPages(m_layout.get(), page.fullRect(QPageLayout::Millimeter).size(),
                            page.paintRect(QPageLayout::Millimeter));
    }
    // The page buttons wait for the whole report; the first page shows at once, the rest follow
    // from the event loop.
    for (QToolButton *b : {ToolBtn_Frst, ToolBtn_Prev, ToolBtn_Next, ToolBtn_Last})
        b->setEnabled(false);
    // Makes the next layoutShare that finds no layout running update the page status and release
    // the measuring device.
    m_statusPending = true;
    layoutShare();
}

bool TPreviewForm::reportReady() const
{
    return !m_layout || m_layout->finished();
}

void TPreviewForm::layoutShare()
{
    QElapsedTimer t;
    t.start();
    // Each share stops asking for more work after kShareMs, ten milliseconds.
    const auto more = [&t] { return t.elapsed() < kShareMs; };
    // A layout reads its rows through the report: without the report it ends where it stands.
    if (m_layout && !Report && !m_layout->finished())
        m_measure.reset();
    // The pages asked for come first; what is left of the share lets go of older layouts.
    if (m_layout && m_measure && !m_layout->finished()) {
        try {
            // Lays out rows until `more` returns false or the report ends; pages become drawable
            // as they complete.
            m_layout->layout(*m_measure, more);
        } catch (const std::exception &e) {
            logFailure("showReport", e);
            m_layout.reset();
            QRPreview->setPages(nullptr, {}, {});
        }
        // Repaints if the page in view was still missing.
        QRPreview->pagesGrew();
    }
    const bool laying = m_layout && m_measure && !m_layout->finished();
    // Runs once per showReport, when layout has ended or cannot go on.
    if (!laying && m_statusPending) {
        m_statusPending = false;
        // The last row is laid out (or cannot be): the page status follows.
        if (m_measure) {
            // The painter ends before its PDF writer and buffer are released, in that order.
            m_measure->end();
            m_measure.reset();
        }
        m_measureDevice.reset();
        m_measureSink.reset();
        if (m_layout && !m_layout->finished()) {
            // No measuring device: nothing can be laid out.
            m_layout.reset();
            QRPreview->setPages(nullptr, {}, {});
        }
        // If the report turned out shorter than the page in view, the view moves to the last page.
        if (QRPreview->pageCount() > 0 && QRPreview->currentPage() > QRPreview->pageCount())
            QRPreview->setCurrentPage(QRPreview->pageCount());
        UpdateStatus();
    }
    // Retired layouts shed from the newest one; each is popped only once its shed call returns
    // true within the time left.
    while (!m_retired.empty() && more() && m_retired.back()->shed(more))
        m_retired.pop_back();
    // One chain of shares, whichever layout it finds.
    if ((laying || !m_retired.empty()) && !m_layoutQueued) {
        m_layoutQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_layoutQueued = false;
            layoutShare();
        });
    }
}

int TPreviewForm::pageCount() const
{
    return QRPreview->pageCount();
}

int TPreviewForm::currentPage() const
{
    // Without pages the current page reads as 0, so UpdateStatus disables all four page buttons.
    return QRPreview->pageCount() > 0 ? QRPreview->currentPage() : 0;
}

void TPreviewForm::UpdateStatus()
{
    const int page = currentPage();
    const int count = pageCount();
    Panels[1]->setText(QString::number(page));
    Panels[3]->setText(QString::number(count));
    ToolBtn_Frst->setEnabled(page > 1);
    ToolBtn_Prev->setEnabled(page > 1);
    ToolBtn_Next->setEnabled(page < count);
    ToolBtn_Last->setEnabled(page < count);
}

void TPreviewForm::ToolBtn_FrstClick()
{
    QRPreview->setCurrentPage(1);
    UpdateStatus();
}

void TPreviewForm::ToolBtn_PrevClick()
{
    if (currentPage() > 1)
        QRPreview->setCurrentPage(currentPage() - 1);
    UpdateStatus();
}

void TPreviewForm::ToolBtn_NextClick()
{
    if (currentPage() < pageCount())
        QRPreview->setCurrentPage(currentPage() + 1);
    UpdateStatus();
}

void TPreviewForm::ToolBtn_LastClick()
{
    if (pageCount() > 0)
        QRPreview->setCurrentPage(pageCount());
    UpdateStatus();
}

void TPreviewForm::zoomPressed(QToolButton *pressed)
{
    // The active zoom button is disabled and the other two are enabled.
    for (QToolButton *b : {ToolBtn_ZtW, ToolBtn_Zin, ToolBtn_ZtF})
        b->setEnabled(b != pressed);
}

void TPreviewForm::ToolBtn_ZtWClick()
{
    QRPreview->fitToWidth();
    zoomPressed(ToolBtn_ZtW);
}

void TPreviewForm::ToolBtn_ZinClick()
{
    QRPreview->setZoomFactor(1.0);
    zoomPressed(ToolBtn_Zin);
}

void TPreviewForm::ToolBtn_ZtFClick()
{
    QRPreview->fitInView();
    zoomPressed(ToolBtn_ZtF);
}

void TPreviewForm::ToolBtn_ResizeClick()
{
    // Toggles the header and keeps the button's check state in step with it.
    HeaderControl->setVisible(HeaderControl->isHidden());
    ToolBtn_Resize->setChecked(!HeaderControl->isHidden());
}

void TPreviewForm::ToolBtn_PrntClick()
{
    // Does nothing without a report or while a job is running.
    if (!Report || m_job)
        return;
    // A value of -1 means printing did not start: it stays -1 when startPrint throws, and
    // startPrint returns it when the painter cannot begin. A return of 0 means deliberately
    // nothing to print and shows no warning.
    int started = -1;
    QString reason;
    try {
        started = startPrint();
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
        // A job stored before the exception is ended as stopped.
        if (m_job)
            endPrint(true);
    }
    // A job that could not start must not look printed.
    if (started < 0) {
        if (logError)
            logError(QStringLiteral("TPreviewForm::ToolBtn_PrntClick Error: печать не начата ") + reason);
        MsgRequest box;
        box.text = QStringLiteral("Печать списка не выполнена: принтер недоступен.");
        box.caption = QStringLiteral("Внимание");
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
    }
}

int TPreviewForm::startPrint()
{
    // Rows are counted in the report's list view model; a missing or empty model means nothing is
    // printed.
    const QTreeView *list = Report->listView();
    const QAbstractItemModel *model = list ? list->model() : nullptr;
    // An empty report is not printed.
    if (!model || model->rowCount() == 0)
        return 0;
    auto job = std::make_unique<PrintJob>();
    job->printer = &Report->jobPrinter();
    // The printer settings taken here are given back on every exit, by each early return and by
    // endPrint.
    job->kept = Report->takePrinter(*job->printer);
    // A refusal from prepareJob counts as nothing to print, not as a failure.
    if (Report->prepareJob && !Report->prepareJob(*job->printer)) {
        TChannelPrint::givePrinterBack(*job->printer, *job->kept);
        return 0;
    }
    if (!job->painter.begin(job->printer)) {
        TChannelPrint::givePrinterBack(*job->printer, *job->kept);
        return -1;
    }
    const int resolution = job->printer->resolution();
    job->pages = std::make_unique<ReportPages>(*Report, resolution,
                                               job->printer->pageLayout().paintRectPixels(resolution).size());
    job->rows = model->rowCount();
    m_job = std::move(job);
    keepHeapTop(true); // until endPrint
    setCursor(Qt::WaitCursor);
    if (!m_progress) {
        m_progress = new QProgressDialog(this);
        m_progress->setObjectName(QStringLiteral("PrintProgress"));
        m_progress->setWindowTitle(windowTitle());
        m_progress->setCancelButtonText(QStringLiteral("Прервать"));
        // Without auto reset and auto close, the dialog stays up when its value reaches the row
        // count; endPrint hides it.
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        // The stop is taken at the next share: a share never ends half way.
        connect(m_progress, &QProgressDialog::canceled, this, [this] { stopPrint(); });
    }
    m_progress->reset();
    m_progress->setRange(0, m_job->rows);
    m_progress->setValue(0);
    m_progress->setLabelText(QStringLiteral("Печать списка: страница 1"));
    m_progress->show();
    // Printing itself starts from the event loop, so this returns at once and the click handler
    // finishes.
    QTimer::singleShot(0, this, [this] { printShare(); });
    return 1;
}

void TPreviewForm::stopPrint()
{
    // Only sets a flag; the next printShare ends the job.
    if (m_job)
        m_job->stop = true;
}

void TPreviewForm::printShare()
{
    if (!m_job)
        return;
    if (m_job->stop || !Report) {
        endPrint(true);
        return;
    }
    // Every page printed: the rows' texts are let go of in shares, then the file's or job's end
    // gets a turn of its own.
    if (m_job->pages->finished() && m_job->printed >= m_job->pages->readyPages()) {
        QElapsedTimer t;
        t.start();
        if (m_job->shed || m_job->pages->shed([&t] { return t.elapsed() < kShareMs; })) {
            if (m_job->shed) {
                endPrint(false);
                return;
            }
            m_job->shed = true;
        }
        QTimer::singleShot(0, this, [this] { printShare(); });
        return;
    }
    try {
        QElapsedTimer t;
        t.start();
        const auto more = [&t] { return t.elapsed() < kShareMs; };
        ReportPages &pages = *m_job->pages;
        // Pages already laid out are printed first, the time left lays out more rows: one page or
        // one row at least, never both past the share's time.
        bool first = true;
        // Through `first`, at least one page prints even when the slice is already spent.
        while (m_job->printed < pages.readyPages() && (first || more())) {
            first = false;
            // Every page after the first needs newPage; if the printer refuses, the job ends
            // through the catch below.
            if (m_job->printed > 0 && !m_job->printer->newPage())
                throw std::runtime_error("newPage");
            // Pages are numbered from 1: the printed count goes up before drawing.
            pages.drawPage(m_job->painter, ++m_job->printed);
        }
        // Layout runs only on the time left in the share, or when no page was printed in this
        // share.
        if (!pages.finished() && (first || more()))
            pages.layout(m_job->painter, more);
        // Progress counts laid-out rows, capped at the row count taken at the start.
        m_progress->setValue(std::min(m_job->rows, pages.rowsLaidOut()));
        m_progress->setLabelText(QStringLiteral("Печать списка: страница %1").arg(std::max(1, m_job->printed)));
    } catch (const std::exception &e) {
        logFailure("ToolBtn_PrntClick", e);
        endPrint(true);
        return;
    }
    QTimer::singleShot(0, this, [this] { printShare(); });
}

void TPreviewForm::endPrint(bool stopped)
{
    // The job is taken out first, so a second call finds no job and returns.
    std::unique_ptr<PrintJob> job = std::move(m_job);
    if (!job)
        return;
    QPrinter &printer = *job->printer;
    // Abort comes before the painter ends, so a stopped job is discarded rather than finished.
    if (stopped)
        printer.abort();
    if (job->painter.isActive())
        job->painter.end();
    keepHeapTop(false);
    // A file stopped half way is not left to look like the whole list.
    if (stopped && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
    // jobDone is called only for a job that completed and printed at least one page.
    if (!stopped && job->printed > 0 && Report && Report->jobDone)
        Report->jobDone(printer);
    TChannelPrint::givePrinterBack(printer, *job->kept);
    // The report's record counter is reset after every job, whether it was stopped or not.
    if (Report)
        Report->RecordNo = 0;
    unsetCursor();
    if (m_progress)
        m_progress->hide();
}

void TPreviewForm::ToolBtn_PrntSetClick()
{
    if (!Report)
        return;
    try {
        QPrinter fallback(QPrinter::HighResolution);
        // Without a report printer, a temporary high-resolution printer receives the dialog's
        // choices, and only its name is kept.
        QPrinter &printer = Report->Printer ? *Report->Printer : fallback;
        if (!PrinterSetupDialog || !PrinterSetupDialog(printer))
            return;
        // A new printer name regenerates the preview through Report->Preview; the same name
        // changes nothing.
        if (printer.printerName() != Report->PrinterName) {
            Report->PrinterName = printer.printerName();
            Report->Preview();
        }
    } catch (const std::exception &e) {
        logFailure("ToolBtn_PrntSetClick", e);
    }
}

void TPreviewForm::HeaderControlSectionResize(int section, int width)
{
    // Acts only while HeaderSync is on (closeEvent clears it) and only for sections that map to a
    // report column slot.
    if (!HeaderSync || !Report || section < 0 || section >= TChannelPrint::kSlots)
        return;
    try {
        QLabel *title = Report->ColumnLabels[std::size_t(section)].title;
        QLabel *value = Report->ColumnLabels[std::size_t(section)].value;
        // Example: a label 120 px wide with the section now 100 px gives d of 20, so both labels
        // shrink by 20 and every later column's labels move 20 px left.
        const int d = title->width() - width;
        title->resize(title->width() - d, title->height());
        value->resize(value->width() - d, value->height());
        for (int j = section + 1; j < TChannelPrint::kSlots; ++j) {
            for (QLabel *l : {Report->ColumnLabels[std::size_t(j)].title, Report->ColumnLabels[std::size_t(j)].value})
                l->move(l->x() - d, l->y());
        }
        // Posted: the report is generated again once the header has finished its resize.
        PostMessage(QPointer<QObject>(Report.data()), WM_PREVIEW_UPDATE);
        // Pulls the view back if it already sits past the last ready page.
        if (currentPage() > pageCount()) {
            QRPreview->setCurrentPage(pageCount());
            UpdateStatus();
        }
    } catch (const std::exception &e) {
        logFailure("HeaderControlSectionResize", e);
    }
}

void TPreviewForm::HeaderControlMouseUp(Qt::MouseButton button, int x)
{
    if (button != Qt::RightButton || !Report)
        return;
    try {
        int right = 0;
        int clicked = -1;
        // Finds the first section whose right edge is at or beyond x: with widths of 50, 50 and 50
        // and x at 70, this is section 1.
        for (int i = 0; i < sectionCount(); ++i) {
            right += HeaderControl->sectionSize(i);
            if (right >= x) {
                clicked = i;
                break;
            }
        }
        if (clicked < 0 || clicked >= TChannelPrint::kSlots)
            return;
        // The clicked slot is stored on the submenu actions for Menu_VLeftClick to read.
        Menu_Title->menuAction()->setData(clicked);
        Menu_Value->menuAction()->setData(clicked);
        const TChannelPrint::ColumnSlot &s = Report->ColumnLabels[std::size_t(clicked)];
        // Ticks the item that matches the label's current horizontal alignment.
        const auto tick = [](const QLabel *l, QAction *left, QAction *centre, QAction *rightItem) {
            const Qt::Alignment a = l->alignment() & Qt::AlignHorizontal_Mask;
            left->setChecked(a == Qt::AlignLeft);
            centre->setChecked(a == Qt::AlignHCenter);
            rightItem->setChecked(a == Qt::AlignRight);
        };
        tick(s.title, Menu_TLeft, Menu_TCntr, Menu_TRght);
        tick(s.value, Menu_VLeft, Menu_VCntr, Menu_VRght);
        PopupMenu->popup(QCursor::pos());
    } catch (const std::exception &e) {
        logFailure("HeaderControlMouseUp", e);
    }
}

void TPreviewForm::Menu_VLeftClick(QAction *item)
{
    if (!Report || !item)
        return;
    try {
        // A triggered checkable item has flipped already: ticked before means unticked now.
        if (!item->isChecked()) {
            item->setChecked(true);
            return;
        }
        const int slot = Menu_Title->menuAction()->data().toInt();
        if (slot < 0 || slot >= TChannelPrint::kSlots)
            return;
        const int tag = item->data().toInt();
        QLabel *l =
            tag >= 10 ? Report->ColumnLabels[std::size_t(slot)].value : Report->ColumnLabels[std::size_t(slot)].title;
        const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        // Keeps the label's vertical alignment and replaces the horizontal part: tag 11, for
        // example, centres the value label.
        l->setAlignment(align[tag % 10] | (l->alignment() & Qt::AlignVertical_Mask));
        // Regenerates the preview with the new alignment.
        Report->Preview();
    } catch (const std::exception &e) {
        logFailure("Menu_VLeftClick", e);
    }
}

void TPreviewForm::showEvent(QShowEvent *e)
{
    // Each showing starts with the header hidden and the resize button unchecked and enabled.
    HeaderControl->hide();
    ToolBtn_Resize->setChecked(false);
    ToolBtn_Resize->setEnabled(true);
    QWidget::showEvent(e);
}

void TPreviewForm::closeEvent(QCloseEvent *e)
{
    // Header resizes after closing no longer change the report's labels.
    HeaderSync = false;
    QWidget::closeEvent(e);
}

bool TPreviewForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == HeaderControl->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const auto *m = static_cast<QMouseEvent *>(e);
        // The position is in viewport coordinates, which matches the running section sum in
        // HeaderControlMouseUp.
        HeaderControlMouseUp(m->button(), int(m->position().x()));
    }
    // The event is never consumed here, so the header still handles it.
    return QWidget::eventFilter(watched, e);
}

} // namespace duve
