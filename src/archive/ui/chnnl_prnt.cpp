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

namespace duve {

namespace {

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

constexpr double kBandWidthMm = 287.1;
constexpr double kHeaderMm = 10.6;
constexpr double kColumnHeaderMm = 6.2;
constexpr double kDetailMm = 5.7;
constexpr double kFooterMm = 6.6;
constexpr double kLabelTopMm = 0.5; // labels sit this far below their band's top
constexpr int kPreviewUpdate = WM_PREVIEW_UPDATE;

QWidget *reportBand(QWidget *form, const char *name, double heightMm)
{
    auto *band = new QWidget(form);
    band->setObjectName(QLatin1String(name));
    band->resize(TChannelPrint::mmToPx(kBandWidthMm), TChannelPrint::mmToPx(heightMm));
    return band;
}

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
        ColumnLabels[std::size_t(i)].value->setProperty("Tag", d.tag);
    }
}

void TChannelPrint::SetListView(QTreeView *view)
{
    TPreviewForm *preview = PreviewForm.data();
    if (!view) {
        if (preview)
            preview->HeaderSync = true;
        return;
    }
    if (preview)
        preview->HeaderSync = false;
    try {
        PrintListView = view;
        const QAbstractItemModel *model = view->model();
        const int columns = model ? model->columnCount() : 0;
        ColumnSlot &num = ColumnLabels[0];
        num.title->setEnabled(true);
        num.value->setEnabled(true);
        num.title->setText(QStringLiteral("№ п/п"));
        num.value->setText(num.title->text());
        if (preview)
            preview->setSection(0, num.title->text(), num.title->width());
        for (int k = 1; k < kSlots; ++k) {
            ColumnSlot &s = ColumnLabels[std::size_t(k)];
            if (columns > k - 1) {
                const QString caption = model->headerData(k - 1, Qt::Horizontal).toString();
                s.title->setEnabled(true);
                s.value->setEnabled(true);
                s.title->setText(caption);
                s.value->setText(caption);
                if (preview) {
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
        if (logError)
            logError(QStringLiteral("TChannelPrint::SetListView ") + QString::fromLocal8Bit(e.what()));
    }
    if (preview)
        preview->HeaderSync = true;
}

bool TChannelPrint::QuickRepNeedData()
{
    const QAbstractItemModel *model = PrintListView ? PrintListView->model() : nullptr;
    if (model && RecordNo < model->rowCount()) {
        ++RecordNo;
        return true;
    }
    return false;
}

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
        if (tag >= model->columnCount() || !v.isValid())
            return QStringLiteral("+++");
        return v.toString();
    }
    return value->isEnabled() ? QStringLiteral("---") : value->text();
}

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
    return Clock::current()->now().date().toString(QStringLiteral("dd.MM.yyyy"));
}

void TChannelPrint::applySettings(QPrinter &printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 10, 5, 10),
                                      QPageLayout::Millimeter));
    printer.setFullPage(false);
    printer.setCopyCount(1);
    printer.setDuplex(QPrinter::DuplexAuto);
}

int TChannelPrint::render(QPrinter &printer)
{
    RecordNo = 0;
    const QAbstractItemModel *model = PrintListView ? PrintListView->model() : nullptr;
    // An empty report is not printed.
    if (!model || model->rowCount() == 0)
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return -1;
    const double dpm = printer.resolution() / 25.4; // printer pixels per millimetre
    const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
    const int pageW = std::min(paint.width(), int(kBandWidthMm * dpm));
    const int pageH = paint.height();
    const auto dev = [dpm](double mm) { return int(mm * dpm + 0.5); };
    const auto devPx = [dpm](int px) { return int(pxToMm(px) * dpm + 0.5); };

    QFont textFont(QStringLiteral("Arial"), 10);
    QFont boldFont = textFont;
    boldFont.setBold(true);
    QFont titleFont(QStringLiteral("Arial"), 12);
    titleFont.setBold(true);
    const QPen line(Qt::black, std::max(1, dev(0.2)));
    const int pad = dev(kLabelTopMm);
    const int footerTop = pageH - dev(kFooterMm);
    const QString footerLeft = QRSysData1Print(QRSysData1->text() + footerDate());

    const auto labelRect = [&](const QLabel *l, int top, int height) {
        return QRect(devPx(l->x()), top, devPx(l->width()), height);
    };
    const auto hAlign = [](const QLabel *l) { return l->alignment() & Qt::AlignHorizontal_Mask; };
    // A value wider than its column breaks inside the word rather than losing its ends.
    const auto cellOption = [&](const QLabel *l) {
        QTextOption o(hAlign(l) | Qt::AlignTop);
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return o;
    };

    int page = 0;
    int y = 0;
    const auto beginPage = [&] {
        if (page > 0)
            printer.newPage();
        ++page;
        painter.setPen(QColor(0, 0, 128));
        painter.setFont(titleFont);
        painter.drawText(QRect(0, 0, pageW, dev(kHeaderMm)), Qt::AlignCenter, QRTitleLbl->text());
        y = dev(kHeaderMm);
        const int ch = dev(kColumnHeaderMm);
        painter.fillRect(QRect(0, y, pageW, ch), QColor(226, 226, 226));
        painter.setPen(line);
        painter.drawLine(0, y, pageW, y);
        painter.setFont(boldFont);
        for (const ColumnSlot &s : ColumnLabels) {
            if (!s.title->isEnabled())
                continue;
            const QRect r = labelRect(s.title, y + pad, ch - 2 * pad);
            painter.drawText(r, hAlign(s.title) | Qt::AlignVCenter | Qt::TextSingleLine, s.title->text());
            painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
        y += ch;
        painter.setFont(textFont);
        painter.setPen(Qt::black);
        const QRect foot(0, footerTop, pageW, dev(kFooterMm));
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, footerLeft);
        painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, QRSysData2->text() + QString::number(page));
    };

    beginPage();
    int onPage = 0;
    while (QuickRepNeedData()) {
        painter.setFont(textFont);
        QStringList texts;
        int height = dev(kDetailMm);
        for (const ColumnSlot &s : ColumnLabels) {
            texts << QRLabelPrint(s.value);
            if (!s.value->isEnabled())
                continue;
            const QRectF bound =
                painter.boundingRect(QRectF(labelRect(s.value, 0, 1 << 20)), texts.back(), cellOption(s.value));
            height = std::max(height, int(std::ceil(bound.height())) + 2 * pad);
        }
        if (onPage > 0 && y + height > footerTop) {
            beginPage();
            onPage = 0;
        }
        painter.fillRect(QRect(0, y, pageW, height), Qt::white);
        painter.setPen(Qt::black);
        for (int i = 0; i < kSlots; ++i) {
            const QLabel *v = ColumnLabels[std::size_t(i)].value;
            if (v->isEnabled())
                painter.drawText(QRectF(labelRect(v, y + pad, height - 2 * pad)), texts[i], cellOption(v));
        }
        painter.setPen(line);
        painter.drawLine(0, y + height - 1, pageW, y + height - 1);
        y += height;
        ++onPage;
    }
    painter.end();
    RecordNo = 0;
    return page;
}

int TChannelPrint::Print()
{
    QPrinter fallback(QPrinter::HighResolution);
    QPrinter &printer = Printer ? *Printer : fallback;
    // The system printer serves the chart prints too: it gets its own settings back.
    const QPageLayout layout = printer.pageLayout();
    const bool fullPage = printer.fullPage();
    const int copies = printer.copyCount();
    const QPrinter::DuplexMode duplex = printer.duplex();
    const QString name = printer.printerName();
    const QString doc = printer.docName();
    if (!PrinterName.isEmpty() && PrinterName != name)
        printer.setPrinterName(PrinterName);
    applySettings(printer);
    printer.setDocName(QRTitleLbl->text());
    const int pages = render(printer);
    if (printer.printerName() != name)
        printer.setPrinterName(name);
    printer.setPageLayout(layout);
    printer.setFullPage(fullPage);
    printer.setCopyCount(copies);
    printer.setDuplex(duplex);
    printer.setDocName(doc);
    return pages;
}

void TChannelPrint::Preview()
{
    RecordNo = 0;
    if (PreviewForm) {
        PreviewForm->Report = this;
        PreviewForm->showReport();
    }
    RecordNo = 0;
}

void TChannelPrint::WmPreviewUpdate()
{
    try {
        Preview();
    } catch (const std::exception &e) {
        if (logError)
            logError(QStringLiteral("TChannelPrint::WmPreviewUpdate ") + QString::fromLocal8Bit(e.what()));
    }
}

bool TChannelPrint::event(QEvent *e)
{
    if (int(e->type()) == kPreviewUpdate) {
        WmPreviewUpdate();
        return true;
    }
    return QWidget::event(e);
}

} // namespace duve
