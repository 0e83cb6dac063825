/*
 * Prints a QTreeView's model as a paged table and shows the result in a print preview.
 * TChannelPrint holds the view through a QPointer and reads its captions, column widths and cell
 * texts only when print runs; if the view has been destroyed by then, print returns 0.
 * TPreviewForm owns a landscape printer and a QPrintPreviewWidget. startPreview stores the report
 * and triggers a repaint, and each paintRequested signal prints the stored report onto the
 * preview's printer.
 */
#include "archive/ui/listprint.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTreeView>
#include <QVBoxLayout>

namespace duve {

TChannelPrint::TChannelPrint(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChannelPrint"));
    TitleLbl = new QLabel(this);
    TitleLbl->setObjectName(QStringLiteral("TitleLbl"));
}

void TChannelPrint::SetListView(QTreeView *view)
{
    m_view = view;
}

int TChannelPrint::print(QPrinter *printer) const
{
    if (!m_view || !m_view->model() || !printer)
        return 0;
    QPainter painter;
    if (!painter.begin(printer))
        return 0;
    const QAbstractItemModel *model = m_view->model();
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    // The painter draws from the printable rectangle's origin, so the area is that rectangle moved
    // to 0,0.
    const QRect area(0, 0, page.width(), page.height());

    // Columns keep the view's proportions across the page's width.
    const int columns = model->columnCount();
    QList<int> widths;
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        // Hidden columns get width 0 and are skipped when rows are drawn; each visible column
        // counts at least 1.
        const int w = m_view->isColumnHidden(c) ? 0 : std::max(1, m_view->columnWidth(c));
        widths << w;
        total += w;
    }
    // With no visible column, nothing is drawn, the painter is closed and 0 pages are reported.
    if (total <= 0) {
        painter.end();
        return 0;
    }
    QFont textFont(QStringLiteral("Arial"));
    textFont.setPointSize(8);
    QFont boldFont = textFont;
    boldFont.setBold(true);
    QFont titleFont = textFont;
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    painter.setFont(textFont);
    // The row height and the title band come from printer-resolution metrics plus padding.
    const int line = QFontMetrics(textFont, printer).height() + 4;
    const int titleHeight = QFontMetrics(titleFont, printer).height() + 8;

    const auto cellRects = [&](int top) {
        QList<QRect> rects;
        int x = 0;
        for (int c = 0; c < columns; ++c) {
            // Each column's share is scaled to the page: widths 100 and 300 on a 1000-wide area
            // give 250 and 750. The 64-bit product avoids overflow, and the division rounds down,
            // so a few pixels may stay unused at the right.
            const int w = int(qint64(widths[c]) * area.width() / total);
            rects << QRect(x, top, w, line);
            x += w;
        }
        return rects;
    };
    const auto drawRow = [&](int top, const QStringList &texts, bool header) {
        const QList<QRect> rects = cellRects(top);
        painter.setFont(header ? boldFont : textFont);
        for (int c = 0; c < columns; ++c) {
            if (rects[c].width() <= 0)
                continue;
            painter.drawRect(rects[c]);
            // Text is inset 3 px on each side and elided to one line that fits the cell.
            painter.drawText(rects[c].adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(texts.value(c), Qt::ElideRight, rects[c].width() - 6));
        }
    };
    QStringList captions;
    for (int c = 0; c < columns; ++c)
        captions << model->headerData(c, Qt::Horizontal).toString();

    int pages = 1;
    // Each page starts with the title on the left, the page number on the right and the header row
    // below them; the lambda returns the y of the first data row.
    const auto pageHead = [&]() {
        int top = 0;
        painter.setFont(titleFont);
        painter.drawText(QRect(0, 0, area.width(), titleHeight), Qt::AlignVCenter | Qt::AlignLeft, TitleLbl->text());
        painter.setFont(textFont);
        painter.drawText(QRect(0, 0, area.width(), titleHeight), Qt::AlignVCenter | Qt::AlignRight,
                         QString::number(pages));
        top += titleHeight;
        drawRow(top, captions, true);
        return top + line;
    };
    int top = pageHead();
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        // A row that would cross the page bottom starts a new page. If the printer refuses a new
        // page, printing stops and the pages counted so far are returned.
        if (top + line > area.height()) {
            if (!printer->newPage())
                break;
            ++pages;
            top = pageHead();
        }
        QStringList texts;
        for (int c = 0; c < columns; ++c)
            texts << model->index(r, c).data(Qt::DisplayRole).toString();
        drawRow(top, texts, false);
        top += line;
    }
    painter.end();
    return pages;
}

TPreviewForm::TPreviewForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    resize(800, 600);
    // Screen resolution keeps the preview's pixel measures in line with the screen.
    m_printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    m_printer->setPageOrientation(QPageLayout::Landscape);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("ReportPreview"));
    layout->addWidget(m_preview);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        // The report is held through a QPointer, so once it is destroyed the preview paints
        // nothing.
        if (m_report)
            m_report->print(printer);
    });
}

TPreviewForm::~TPreviewForm() = default;

void TPreviewForm::startPreview(TChannelPrint *report)
{
    m_report = report;
    // updatePreview emits paintRequested, which prints the report just stored.
    m_preview->updatePreview();
}

} // namespace duve
