/*
 * Builds the channel-archive list report and prints or previews it. TChannelPrint holds a designed
 * form of bands and column slots, each with a title label and a value label. SetListView binds a
 * tree view, fills the slot captions from its model's headers and mirrors them into the preview's
 * header strip. ReportPages copies the slots and walks the model's rows through QuickRepNeedData
 * and QRLabelPrint. It measures each row's wrapped height and splits rows into pages, all at once
 * or in shares; drawPage then paints one ready page. Print borrows a printer, applies the report's
 * A4 landscape set-up, renders every page and restores the printer's earlier settings.
 */
#include "archive/ui/chnnl_prnt.h"

#include "archive/ui/chnnl_preview.h"
#include "platform/clock.h"
#include "platform/winmsg.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QTextOption>
#include <QTreeView>
#include <cmath>
#include <exception>
#include <memory>

namespace duve {

namespace {

// One column slot's design: the object names of its title and value labels, and the caption both
// start with. Its tag is the model column its value comes from, or -1 for the running row number;
// slot k has tag k - 1, matching the header SetListView gives it. It also holds its place, its
// width and the two horizontal alignments.
struct ReportSlotDesign
{
    const char *title;
    const char *value;
    const char *caption;
    int tag;
    double left;
    double width;
    Qt::Alignment titleAlign;
    Qt::Alignment valueAlign;
};

// Places in millimetres from the band's left edge.
const ReportSlotDesign kReportSlots[TChannelPrint::kSlots] = {
    {"QRLbl_Num", "QRLabel1", "№ п/п", -1, 0.9, 10.1, Qt::AlignLeft, Qt::AlignLeft},
    {"QRLbl_CS", "QRLabel2", "ЦС", 0, 11.5, 10.6, Qt::AlignHCenter, Qt::AlignHCenter},
    {"QRLbl_AS", "QRLabel3", "АС", 1, 22.8, 13.2, Qt::AlignHCenter, Qt::AlignHCenter},
    {"QRLbl_Start", "QRLabel4", "Начало", 2, 36.5, 33.1, Qt::AlignHCenter, Qt::AlignLeft},
    {"QRLbl_Stop", "QRLabel5", "Окончание", 3, 70.1, 33.1, Qt::AlignHCenter, Qt::AlignLeft},
    {"QRLbl_Type", "QRLabel6", "Тип", 4, 103.7, 15.9, Qt::AlignHCenter, Qt::AlignLeft},
    {"QRLbl_Freq", "QRLabel7", "Частота", 5, 120.1, 18.5, Qt::AlignHCenter, Qt::AlignLeft},
    {"QRLbl_Source", "QRLabel8", "Источник", 6, 139.2, 18.5, Qt::AlignHCenter, Qt::AlignLeft},
    {"QRLbl_Result", "QRLabel9", "Результат", 7, 158.2, 48.9, Qt::AlignHCenter, Qt::AlignLeft},
    {"QRLbl_RetCode", "QRLabel10", "Код завершения", 8, 207.7, 54.8, Qt::AlignHCenter, Qt::AlignLeft},
    {"QRLbl_Modem", "QRLabel11", "Модем", 9, 263.0, 23.5, Qt::AlignHCenter, Qt::AlignLeft},
};

// A page's drawing width is the smaller of this and the paint rectangle's width, so 287.1 mm is
// cut to the 287 mm paint width that applySettings sets.
constexpr double kBandWidthMm = 287.1;
// Rows start below the header and column header bands (10.6 + 6.2 = 16.8 mm). A row is at least
// the detail height, and the footer takes the bottom of the paint area.
constexpr double kHeaderMm = 10.6;
constexpr double kColumnHeaderMm = 6.2;
constexpr double kDetailMm = 5.7;
constexpr double kFooterMm = 6.6;
constexpr double kLabelTopMm = 0.5; // labels sit this far below their band's top
// The custom event type that event() answers by rebuilding the preview.
constexpr int kPreviewUpdate = WM_PREVIEW_UPDATE;

// A blank band as wide as the report and as tall as given; it only carries labels whose geometry
// ReportPages reads.
QWidget *reportBand(QWidget *form, const char *name, double heightMm)
{
    auto *band = new QWidget(form);
    band->setObjectName(QLatin1String(name));
    band->resize(TChannelPrint::mmToPx(kBandWidthMm), TChannelPrint::mmToPx(heightMm));
    return band;
}

// A label 5 mm tall, set kLabelTopMm down in its band. AlignTop is added, so only the horizontal
// part comes from the design, which is the part ReportPages keeps.
QLabel *reportLabel(QWidget *band, const char *name, const QString &caption, double leftMm, double widthMm,
                    Qt::Alignment align)
{
    auto *l = new QLabel(caption, band);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(TChannelPrint::mmToPx(leftMm), TChannelPrint::mmToPx(kLabelTopMm), TChannelPrint::mmToPx(widthMm),
                   TChannelPrint::mmToPx(5.0));
    l->setAlignment(align | Qt::AlignTop);
    return l;
}

} // namespace

// Per slot, a title label goes in the column header band and a value label in the detail band;
// both show the caption until a list is bound.
TChannelPrint::TChannelPrint(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChannelPrint"));
    setWindowTitle(QStringLiteral("Печать архива каналов"));
    PageHeaderBand1 = reportBand(this, "PageHeaderBand1", kHeaderMm);
    ColumnHeaderBand1 = reportBand(this, "ColumnHeaderBand1", kColumnHeaderMm);
    DetailBand1 = reportBand(this, "DetailBand1", kDetailMm);
    PageFooterBand1 = reportBand(this, "PageFooterBand1", kFooterMm);
    QRTitleLbl = new QLabel(QStringLiteral("Архив абонентских каналов и служебных сообщений"), PageHeaderBand1);
    QRTitleLbl->setObjectName(QStringLiteral("QRTitleLbl"));
    QRTitleLbl->setAlignment(Qt::AlignCenter);
    QRSysData1 = new QLabel(QStringLiteral("Оператор:"), PageFooterBand1);
    QRSysData1->setObjectName(QStringLiteral("QRSysData1"));
    QRSysData2 = new QLabel(QStringLiteral("Страница "), PageFooterBand1);
    QRSysData2->setObjectName(QStringLiteral("QRSysData2"));
    QRSysData2->setAlignment(Qt::AlignRight);
    for (int i = 0; i < kSlots; ++i) {
        const ReportSlotDesign &d = kReportSlots[i];
        const QString caption = QString::fromUtf8(d.caption);
        ColumnLabels[std::size_t(i)].title =
            reportLabel(ColumnHeaderBand1, d.title, caption, d.left, d.width, d.titleAlign);
        ColumnLabels[std::size_t(i)].value = reportLabel(DetailBand1, d.value, caption, d.left, d.width, d.valueAlign);
        // The value label carries its model column as the Tag property that QRLabelPrint reads.
        ColumnLabels[std::size_t(i)].value->setProperty("Tag", d.tag);
    }
}

TChannelPrint::~TChannelPrint() = default;

// A null view leaves the bound list as it was and only turns header sync back on.
void TChannelPrint::SetListView(QTreeView *view)
{
    TPreviewForm *preview = PreviewForm.data();
    if (!view) {
        if (preview)
            preview->HeaderSync = true;
        return;
    }
    // Sync is off while sections are written here, so these writes are not treated as header
    // changes that touch the report.
    if (preview)
        preview->HeaderSync = false;
    try {
        PrintListView = view;
        const QAbstractItemModel *model = view->model();
        const int columns = model ? model->columnCount() : 0;
        // Slot 0 is the running row number and is enabled whatever the model has.
        ColumnSlot &num = ColumnLabels[0];
        num.title->setEnabled(true);
        num.value->setEnabled(true);
        num.title->setText(QStringLiteral("№ п/п"));
        num.value->setText(num.title->text());
        if (preview)
            preview->setSection(0, num.title->text(), num.title->width());
        // Slot k shows model column k - 1. With a 4-column model, slots 1 to 4 are enabled and the
        // rest disabled, and each disabled slot drops the last preview section while more than 5
        // remain.
        for (int k = 1; k < kSlots; ++k) {
            ColumnSlot &s = ColumnLabels[std::size_t(k)];
            if (columns > k - 1) {
                const QString caption = model->headerData(k - 1, Qt::Horizontal).toString();
                s.title->setEnabled(true);
                s.value->setEnabled(true);
                s.title->setText(caption);
                s.value->setText(caption);
                if (preview) {
                    // Existing sections are relabelled, and a section is appended when the strip
                    // is short, so the strip grows in slot order.
                    if (preview->sectionCount() > k)
                        preview->setSection(k, caption, s.title->width());
                    else
                        preview->addSection(caption, s.title->width());
                }
            } else {
                s.title->setEnabled(false);
                s.value->setEnabled(false);
                if (preview && preview->sectionCount() > columns + 1)
                    preview->removeLastSection();
            }
        }
    } catch (const std::exception &e) {
        // A failure is only logged; the slots stay as far as they got, and sync is turned back on
        // below either way.
        if (logError)
            logError(QStringLiteral("TChannelPrint::SetListView ") + QString::fromLocal8Bit(e.what()));
    }
    if (preview)
        preview->HeaderSync = true;
}

// Moves RecordNo, a 1-based row number, to the next row: from 0 it goes to 1. It returns false,
// leaving RecordNo as is, once RecordNo has reached the row count or there is no model.
bool TChannelPrint::QuickRepNeedData()
{
    const QAbstractItemModel *model = PrintListView ? PrintListView->model() : nullptr;
    if (model && RecordNo < model->rowCount()) {
        ++RecordNo;
        return true;
    }
    return false;
}

// Gives the text for row RecordNo: the row number for tag -1, else the model's display text in
// column tag. A disabled label keeps its own text; with no current row, an enabled label reads
// ---.
QString TChannelPrint::QRLabelPrint(const QLabel *value) const
{
    const QAbstractItemModel *model = PrintListView ? PrintListView->model() : nullptr;
    if (model && RecordNo >= 1 && model->rowCount() >= RecordNo) {
        if (!value->isEnabled())
            return value->text();
        const int tag = value->property("Tag").toInt();
        if (tag == -1)
            return QString::number(RecordNo);
        // Column 0 is the row's caption, column t its sub-item t - 1; a row whose texts stop short
        // of a column has no value there.
        const QVariant v = model->index(RecordNo - 1, tag).data(Qt::DisplayRole);
        // +++ marks a column the model lacks or a cell with no display data.
        if (tag >= model->columnCount() || !v.isValid())
            return QStringLiteral("+++");
        return v.toString();
    }
    return value->isEnabled() ? QStringLiteral("---") : value->text();
}

// Inserts the user name after the first colon and brackets the rest: with user u, Op:D becomes Op:
// u (D). Text without a colon comes back unchanged, and with no userName callback the name is
// empty.
QString TChannelPrint::QRSysData1Print(const QString &value) const
{
    const qsizetype p = value.indexOf(u':');
    if (p < 0)
        return value;
    QString text = value;
    text.insert(p + 1, QLatin1Char(' ') + (userName ? userName() : QString()) + QStringLiteral(" ("));
    return text + QLatin1Char(')');
}

QString TChannelPrint::footerDate() const
{
    // Today's date from the program's clock, appended to the operator text for the footer.
    return Clock::current()->now().date().toString(QStringLiteral("dd.MM.yyyy"));
}

// Sets A4 landscape with 5 mm side margins and 10 mm top and bottom margins, giving a 287 by 190
// mm paint rectangle. With fullPage off, painter coordinates start at that rectangle's corner.
void TChannelPrint::applySettings(QPrinter &printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 10, 5, 10),
                                      QPageLayout::Millimeter));
    printer.setFullPage(false);
    printer.setCopyCount(1);
    printer.setDuplex(QPrinter::DuplexAuto);
}

// ---- pages laid out a share at a time ----

ReportPages::ReportPages(TChannelPrint &report, int resolution, const QSize &paintSize)
    : m_report(report), m_resolution(std::max(1, resolution)), m_paintSize(paintSize)
{
    // The model is remembered so that layout can tell when a different list has been bound since.
    m_model = report.listView() ? report.listView()->model() : nullptr;
    // Room for every row at once: growing a long list's texts on the way would move them all
    // within one share.
    if (m_model) {
        m_texts.reserve(std::size_t(std::max(0, m_model->rowCount())));
        m_heights.reserve(m_texts.capacity());
    }
    // From here on, everything is in device pixels at m_resolution.
    m_pageW = std::min(paintSize.width(), dev(kBandWidthMm));
    // Rows may reach down to the footer's top, where the footer is drawn on every page.
    m_footerTop = paintSize.height() - dev(kFooterMm);
    m_rowsTop = dev(kHeaderMm) + dev(kColumnHeaderMm);
    // The slots are copied now, so later label edits do not change this layout mid-way. Geometry
    // stays in widget pixels, and devPx converts it when used.
    for (int i = 0; i < TChannelPrint::kSlots; ++i) {
        const TChannelPrint::ColumnSlot &c = report.ColumnLabels[std::size_t(i)];
        Slot &s = m_slots[std::size_t(i)];
        s.enabled = c.title->isEnabled();
        s.title = c.title->text();
        s.titleRect = c.title->geometry();
        s.valueRect = c.value->geometry();
        s.titleAlign = c.title->alignment() & Qt::AlignHorizontal_Mask;
        s.valueAlign = c.value->alignment() & Qt::AlignHorizontal_Mask;
    }
    m_title = report.QRTitleLbl->text();
    // The footer's left text is the operator caption plus today's date, passed through
    // QRSysData1Print.
    m_footerLeft = report.QRSysData1Print(report.QRSysData1->text() + report.footerDate());
    m_pageText = report.QRSysData2->text();
}

// Converts millimetres to device pixels, rounded to nearest: 10.6 mm at 600 dpi gives 250.39 +
// 0.5, so 250.
int ReportPages::dev(double mm) const
{
    return int(mm * m_resolution / 25.4 + 0.5);
}

// Converts widget pixels to device pixels via millimetres, so the designed label places scale to
// any resolution.
int ReportPages::devPx(int px) const
{
    return int(TChannelPrint::pxToMm(px) * m_resolution / 25.4 + 0.5);
}

QFont ReportPages::font(const QPainter &painter, int pointSize, bool bold) const
{
    // Sized in the layout's pixels: on the printer the report's own size, on a screen the same
    // page scaled.
    QFont f(QStringLiteral("Arial"));
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : m_resolution;
    // Multiplies the point size by resolution over the device's dpi. For a 1200-dpi layout, 10 pt
    // stays 10 pt on a 1200-dpi device and becomes 125 pt on a 96-dpi one.
    f.setPointSizeF(double(pointSize) * m_resolution / std::max(1, dpi));
    f.setBold(bold);
    return f;
}

namespace {

// A value wider than its column breaks inside the word rather than losing its ends.
QTextOption cellOption(Qt::Alignment align)
{
    QTextOption o(align | Qt::AlignTop);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

} // namespace

// Takes at least one row per call, then goes on while more returns true; an empty more lays out
// every remaining row, as render uses it. It returns true once the last row is in.
bool ReportPages::layout(QPainter &measure, const std::function<bool()> &more)
{
    if (m_done)
        return true;
    // A list bound in between ends this layout where it stands.
    const QAbstractItemModel *now = m_report.listView() ? m_report.listView()->model() : nullptr;
    // No model at the start, or a changed one, finishes the layout with the rows it already has.
    if (!m_model || now != m_model) {
        m_done = true;
        return true;
    }
    const int pad = dev(kLabelTopMm);
    measure.setFont(font(measure, 10, false));
    bool first = true;
    while (first || !more || more()) {
        first = false;
        // RecordNo is set to the rows done so far, so QuickRepNeedData moves it to the next
        // 1-based row: after 3 rows it becomes 4.
        m_report.RecordNo = int(m_heights.size());
        if (!m_report.QuickRepNeedData()) {
            m_done = true;
            break;
        }
        QStringList texts;
        int height = dev(kDetailMm);
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            const Slot &s = m_slots[i];
            // Disabled slots still get a text, so texts are indexed by slot, but they add no
            // height.
            texts << m_report.QRLabelPrint(m_report.ColumnLabels[i].value);
            if (!s.enabled)
                continue;
            // The cell is 2^20 pixels tall so wrapping is never cut short. The row takes the
            // tallest wrapped text plus top and bottom padding, and is never shorter than the
            // detail band.
            const QRectF cell(devPx(s.valueRect.x()), 0, devPx(s.valueRect.width()), 1 << 20);
            const QRectF bound = measure.boundingRect(cell, texts.back(), cellOption(s.valueAlign));
            height = std::max(height, int(std::ceil(bound.height())) + 2 * pad);
        }
        // A new page starts for the first row, or when this row would cross the footer top on a
        // page that already has rows. A row too tall for any page still gets a page to itself.
        if (m_firsts.empty() || (m_onPage > 0 && m_y + height > m_footerTop)) {
            m_firsts.push_back(int(m_heights.size()));
            m_y = m_rowsTop;
            m_onPage = 0;
        }
        m_texts.push_back(std::move(texts));
        m_heights.push_back(height);
        m_y += height;
        ++m_onPage;
    }
    // RecordNo returns to 0 so that later QRLabelPrint calls see no current row.
    m_report.RecordNo = 0;
    return m_done;
}

// Drops stored row texts from the end, up to 256 rows per check of more, and returns true once
// none remain. Heights and page starts are kept.
bool ReportPages::shed(const std::function<bool()> &more)
{
    while (!m_texts.empty() && more()) {
        for (int i = 0; i < 256 && !m_texts.empty(); ++i)
            m_texts.pop_back();
    }
    return m_texts.empty();
}

// The last page is held back until layout is done, because more rows can still land on it. Three
// started pages count as 2 while laying out and as 3 once done.
int ReportPages::readyPages() const
{
    const int pages = int(m_firsts.size());
    return m_done ? pages : std::max(0, pages - 1);
}

void ReportPages::drawFrame(QPainter &painter, int page) const
{
    // The line is 0.2 mm wide, never thinner than one device pixel.
    const QPen line(Qt::black, std::max(1, dev(0.2)));
    const int pad = dev(kLabelTopMm);
    painter.setPen(QColor(0, 0, 128));
    painter.setFont(font(painter, 12, true));
    painter.drawText(QRect(0, 0, m_pageW, dev(kHeaderMm)), Qt::AlignCenter, m_title);
    const int y = dev(kHeaderMm);
    const int ch = dev(kColumnHeaderMm);
    painter.fillRect(QRect(0, y, m_pageW, ch), QColor(226, 226, 226));
    painter.setPen(line);
    painter.drawLine(0, y, m_pageW, y);
    painter.setFont(font(painter, 10, true));
    for (const Slot &s : m_slots) {
        if (!s.enabled)
            continue;
        const QRect r(devPx(s.titleRect.x()), y + pad, devPx(s.titleRect.width()), ch - 2 * pad);
        painter.drawText(r, s.titleAlign | Qt::AlignVCenter | Qt::TextSingleLine, s.title);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    }
    painter.setFont(font(painter, 10, false));
    painter.setPen(Qt::black);
    const QRect foot(0, m_footerTop, m_pageW, dev(kFooterMm));
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, m_footerLeft);
    painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, m_pageText + QString::number(page));
}

// Only pages counted by readyPages are drawn. The painter's state is saved and restored around the
// drawing.
void ReportPages::drawPage(QPainter &painter, int page) const
{
    if (page < 1 || page > readyPages())
        return;
    painter.save();
    drawFrame(painter, page);
    const QPen line(Qt::black, std::max(1, dev(0.2)));
    const int pad = dev(kLabelTopMm);
    const int first = m_firsts[std::size_t(page - 1)];
    // A page's rows run up to the next page's first row; the last page runs to the last row laid
    // out.
    const int end = std::size_t(page) < m_firsts.size() ? m_firsts[std::size_t(page)] : int(m_heights.size());
    painter.setFont(font(painter, 10, false));
    int y = m_rowsTop;
    for (int r = first; r < end; ++r) {
        const int height = m_heights[std::size_t(r)];
        const QStringList &texts = m_texts[std::size_t(r)];
        // Each row gets a white ground, its texts in the same wrapped form they were measured
        // with, and a rule along its bottom edge.
        painter.fillRect(QRect(0, y, m_pageW, height), Qt::white);
        painter.setPen(Qt::black);
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            const Slot &s = m_slots[i];
            // texts.value yields an empty string where a row has fewer texts than slots.
            if (s.enabled)
                painter.drawText(QRectF(devPx(s.valueRect.x()), y + pad, devPx(s.valueRect.width()), height - 2 * pad),
                                 texts.value(int(i)), cellOption(s.valueAlign));
        }
        painter.setPen(line);
        painter.drawLine(0, y + height - 1, m_pageW, y + height - 1);
        y += height;
    }
    painter.restore();
}

// ---- printing ----

int TChannelPrint::render(QPrinter &printer)
{
    // Returns the page count. It returns 0 with no model or no rows, before the printer is opened,
    // and -1 when the painter cannot begin on the printer.
    RecordNo = 0;
    const QAbstractItemModel *model = PrintListView ? PrintListView->model() : nullptr;
    // An empty report is not printed.
    if (!model || model->rowCount() == 0)
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return -1;
    // The pages are laid out at the printer's resolution for its paint rectangle, all rows in one
    // call.
    ReportPages pages(*this, printer.resolution(), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    pages.layout(painter, {});
    for (int p = 1; p <= pages.readyPages(); ++p) {
        // newPage is called only between pages, so no blank page leads or trails.
        if (p > 1)
            printer.newPage();
        pages.drawPage(painter, p);
    }
    painter.end();
    RecordNo = 0;
    return pages.readyPages();
}

// The settings that takePrinter changes, kept so givePrinterBack can restore them.
struct TChannelPrint::PrinterSettings
{
    QPageLayout layout;
    bool fullPage = false;
    int copies = 1;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QString name;
    QString doc;
};

// Uses the report's Printer when set; otherwise a high-resolution printer is made on first use and
// kept for later jobs.
QPrinter &TChannelPrint::jobPrinter()
{
    if (Printer)
        return *Printer;
    if (!m_fallback)
        m_fallback = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_fallback;
}

// Saves the printer's settings, then switches to PrinterName when it is set and differs. It then
// applies the report's page set-up and names the document after the title.
std::shared_ptr<TChannelPrint::PrinterSettings> TChannelPrint::takePrinter(QPrinter &printer)
{
    auto kept = std::make_shared<PrinterSettings>();
    kept->layout = printer.pageLayout();
    kept->fullPage = printer.fullPage();
    kept->copies = printer.copyCount();
    kept->duplex = printer.duplex();
    kept->name = printer.printerName();
    kept->doc = printer.docName();
    if (!PrinterName.isEmpty() && PrinterName != kept->name)
        printer.setPrinterName(PrinterName);
    applySettings(printer);
    printer.setDocName(QRTitleLbl->text());
    return kept;
}

void TChannelPrint::givePrinterBack(QPrinter &printer, const PrinterSettings &kept)
{
    // The name goes back first, so the layout, copies and duplex set after it land on the restored
    // printer.
    if (printer.printerName() != kept.name)
        printer.setPrinterName(kept.name);
    printer.setPageLayout(kept.layout);
    printer.setFullPage(kept.fullPage);
    printer.setCopyCount(kept.copies);
    printer.setDuplex(kept.duplex);
    printer.setDocName(kept.doc);
}

// Returns 0 with no rows, before the printer is touched, or when prepareJob returns false.
// Otherwise it returns render's page count or -1.
int TChannelPrint::Print()
{
    const QAbstractItemModel *model = PrintListView ? PrintListView->model() : nullptr;
    // An empty report is not printed: nothing to ask about either.
    if (!model || model->rowCount() == 0)
        return 0;
    QPrinter &printer = jobPrinter();
    const std::shared_ptr<PrinterSettings> kept = takePrinter(printer);
    if (prepareJob && !prepareJob(printer)) {
        givePrinterBack(printer, *kept);
        return 0;
    }
    const int pages = render(printer);
    // jobDone runs only after pages were printed. Every path after takePrinter restores the
    // printer's earlier settings.
    if (pages > 0 && jobDone)
        jobDone(printer);
    givePrinterBack(printer, *kept);
    return pages;
}

void TChannelPrint::Preview()
{
    // RecordNo is cleared before and after, so no current row leaks into or out of the preview's
    // layout.
    RecordNo = 0;
    if (PreviewForm) {
        PreviewForm->Report = this;
        PreviewForm->showReport();
    }
    RecordNo = 0;
}

void TChannelPrint::WmPreviewUpdate()
{
    // Exceptions from the preview are logged instead of leaving event handling.
    try {
        Preview();
    } catch (const std::exception &e) {
        if (logError)
            logError(QStringLiteral("TChannelPrint::WmPreviewUpdate ") + QString::fromLocal8Bit(e.what()));
    }
}

bool TChannelPrint::event(QEvent *e)
{
    // The preview-update event counts as handled; all other events go to QWidget.
    if (int(e->type()) == kPreviewUpdate) {
        WmPreviewUpdate();
        return true;
    }
    return QWidget::event(e);
}

} // namespace duve
