// The chart window's print and picture command: the marked strips printed through the print
// layout dialog, or stacked under a title band into one picture file.

#include "platform/msgbox.h"
#include "telemetry/charttable.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <cmath>

namespace duve {

namespace {

const QString kPrntArh = QStringLiteral("Архив"); // sPrntArh

// The title within the room left of the page mark: the text before the date is shortened, so
// that the sheet still says which day it shows.
QString fitPrintTitle(const QString &title, const QString &date, const QFontMetrics &metrics, int room)
{
    if (metrics.horizontalAdvance(title) <= room)
        return title;
    const QString day = date.trimmed();
    const qsizetype at = day.isEmpty() ? -1 : title.lastIndexOf(day);
    if (at < 0)
        return metrics.elidedText(title, Qt::ElideRight, room);
    const QString tail = QLatin1Char(' ') + title.mid(at);
    const int head = room - metrics.horizontalAdvance(tail);
    if (head <= 0)
        return metrics.elidedText(title.mid(at), Qt::ElideRight, room);
    return metrics.elidedText(title.left(at).trimmed(), Qt::ElideRight, head) + tail;
}

struct PictureFormat
{
    const char *format;
    const char *suffix;
    const char *filter;
};

// The picture formats offered, those Qt can write here.
std::vector<PictureFormat> pictureFormats()
{
    static const PictureFormat all[] = {
        {"jpg", "jpg", "JPEG Image File (*.jpg)"},
        {"jpeg", "jpeg", "JPEG Image File (*.jpeg)"},
        {"png", "png", "PNG Image File (*.png)"},
        {"bmp", "bmp", "Bitmaps (*.bmp)"},
    };
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    std::vector<PictureFormat> out;
    for (const PictureFormat &f : all)
        if (writable.contains(QByteArray(f.format)))
            out.push_back(f);
    return out;
}

// Restores the cursor however the command ends.
struct BusyCursor
{
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

QString TDiagnosticFrm::pictureFilter()
{
    QStringList filters;
    for (const PictureFormat &f : pictureFormats())
        filters << QLatin1String(f.filter);
    return filters.join(QStringLiteral(";;"));
}

QString TDiagnosticFrm::picturePath(const QString &chosen)
{
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    const std::vector<PictureFormat> formats = pictureFormats();
    for (const PictureFormat &f : formats)
        if (suffix == QLatin1String(f.suffix))
            return chosen;
    return formats.empty() ? QString() : chosen + QLatin1Char('.') + QLatin1String(formats.front().suffix);
}

TDiagnosticFrm::PrintTexts TDiagnosticFrm::printTexts() const
{
    PrintTexts t;
    const QDate day = windowDay();
    const QString date = QString::asprintf(" %02d.%02d.%d ", day.day(), day.month(), day.year());
    if (const auto *a = dynamic_cast<const TmiArchiveHost *>(archiveWindow.data())) {
        t.subject = a->equipCmBox() ? a->equipCmBox()->currentText() : QString();
        t.title = kPrntArh + QStringLiteral(": ") + t.subject + date;
    } else {
        const EquipObjectPtr o = object.lock();
        const EquipObjectPtr station = o ? o->sttnPT.lock() : nullptr;
        if (station) {
            t.subject = station->Name;
            t.tree = station->Name;
        }
        t.title = windowTitle() + date;
    }
    t.date = date;
    t.header = t.subject + QLatin1Char(' ') + t.tree + date;
    return t;
}

int TDiagnosticFrm::printMarked(QPrinter &printer, const PrintTexts &texts, const PrintMargins &m, int hp)
{
    std::vector<TDiagChart *> marked;
    for (const EQ_ARHIV &e : chartList)
        if (e.mark == 1 && e.cntrl.Graphics)
            marked.push_back(e.cntrl.Graphics);
    if (marked.empty())
        return 0;
    printer.setDocName(texts.header);
    // The charts draw with their own painter kind; vectorised, so that the printer gets lines, not pixels.
    QCPPainter painter;
    if (!painter.begin(&printer)) {
        logError(QStringLiteral("TMainFrm::PrintTBClick Error: печать не начата"));
        return -1;
    }
    QFont f = font();
    f.setBold(false);
    f.setItalic(false);
    // A pixel-sized font would print as many dots as it has pixels: the printer gets its size in points.
    if (f.pixelSize() > 0)
        f.setPointSizeF(f.pixelSize() * 72.0 / std::max(1, logicalDpiY()));
    const QFontMetrics screen(f);
    painter.setFont(QFont(f, &printer));
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    const QFontMetrics paper = painter.fontMetrics();
    const int ratio = std::max(1, paper.height() / std::max(1, screen.height()));
    const int H = printer.height();
    const int W = printer.width();
    const int T = int(H * m.top * 0.01);
    const int L = int(W * m.left * 0.01);
    const int R = int(W * m.right * 0.01);
    const int B = int(H * m.bottom * 0.01);
    const int X = paper.height();
    const bool single = config.Single != 0;
    // "Текущий размер": the first chart's screen height, known before the pages are counted.
    if (hp <= 0)
        hp = marked.empty() ? 0 : marked.front()->height() * ratio;

    const int F = single ? W - R - L : (W - R - L) / 2;
    const int headerHeight = X;
    const int firstTop = T + int(1.5 * headerHeight);

    // Laid out before drawing: every page's mark names the page count.
    struct Placed
    {
        int page;
        QRect target;
    };
    std::vector<Placed> placed;
    int page = 1;
    int y = firstTop;
    int column = 0;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        // A new sheet when a chart after the first would pass the page's bottom edge.
        if (i > 0 && y + hp > H) {
            ++page;
            y = firstTop;
        }
        int h = hp;
        if (i == 0 && y + hp > H - B)
            h = std::max(1, H - B - y);
        placed.push_back({page, QRect(L + column, y, F, h)});
        const int n = int(i) + 1;
        if (single) {
            y += X + hp;
        } else if (n % 2 == 1) {
            column = F;
        } else {
            column = 0;
            y += X + hp;
        }
    }
    const int pages = page;

    const auto pageHead = [&](int p) {
        painter.setPen(Qt::black);
        const QString mark = QString::asprintf("Page %d/%d", p, pages);
        // The mark keeps its place at the right; a longer title is cut short before it.
        const int room = W - L - R - paper.horizontalAdvance(mark) - paper.horizontalAdvance(QStringLiteral("  "));
        painter.drawText(QRect(L, T, std::max(0, room), headerHeight), Qt::AlignLeft | Qt::AlignTop,
                         fitPrintTitle(texts.title, texts.date, paper, room));
        painter.drawText(QRect(L, T, W - L - R, headerHeight), Qt::AlignRight | Qt::AlignTop, mark);
    };
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const Placed &at = placed[i];
        if (i == 0) {
            pageHead(1);
        } else if (at.page != placed[i - 1].page) {
            printer.newPage();
            pageHead(at.page);
        }
        const QRect &target = at.target;
        // Drawn at screen resolution first: straight on the printer the chart's point-sized fonts
        // would be resolved at the printer's resolution and then scaled up once more.
        // The picture plays back enlarged by the printer's resolution over its own.
        QPicture picture;
        const double enlarge = double(printer.logicalDpiX()) / std::max(1, picture.logicalDpiX());
        {
            QCPPainter screenPainter(&picture);
            screenPainter.setMode(QCPPainter::pmVectorized);
            screenPainter.setMode(QCPPainter::pmNoCaching);
            marked[i]->toPainter(&screenPainter, std::max(1, int(F / enlarge)),
                                 std::max(1, int(target.height() / enlarge)));
        }
        painter.save();
        painter.translate(target.topLeft());
        painter.drawPicture(0, 0, picture);
        painter.restore();
        painter.setPen(QPen(QColor(Qt::lightGray), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(target);
    }
    painter.end();
    return pages;
}

QImage TDiagnosticFrm::markedPicture(const QString &title) const
{
    std::vector<TDiagChart *> marked;
    for (const EQ_ARHIV &e : chartList)
        if (e.mark == 2 && e.cntrl.Graphics)
            marked.push_back(e.cntrl.Graphics);
    if (marked.empty())
        return {};
    QFont f = font();
    const int band = QFontMetrics(f).height() + 10;
    const int width = marked.front()->width();
    int height = band;
    for (const TDiagChart *c : marked)
        height += c->height();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QCPPainter p(&image);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(5, 5, width - 10, band - 5), Qt::AlignLeft | Qt::AlignTop, title);
    int offset = band;
    for (TDiagChart *c : marked) {
        p.fillRect(QRect(0, offset, width, c->height()), QColor(Qt::lightGray));
        p.save();
        p.translate(0, offset);
        c->toPainter(&p, c->width(), c->height());
        p.restore();
        offset += c->height();
    }
    return image;
}

void TDiagnosticFrm::clearMarks()
{
    // Every mark, its glyph, the count and the print button go, as "Выделение всех" does.
    MenuUnselectAllClick();
    currentChart = nullptr;
}

void TDiagnosticFrm::PrintTBClick()
{
    if (chartList.empty())
        return;
    const PrintTexts texts = printTexts();
    try {
        if (markMode == 1) {
            ChartPrintLayout *frm = host->print.PrintFrm();
            frm->SetCharts(chartList, config.Single);
            if (!host->print.runPrintFrm(*frm) || frm->imageCount() == 0)
                return;
            QPrinter *printer = host->print.printer ? host->print.printer() : nullptr;
            if (printer && host->print.prepareJob && !host->print.prepareJob(*printer))
                return;
            BusyCursor busy;
            if (!printer || printMarked(*printer, texts, {frm->top(), frm->left(), frm->right(), frm->bottom()},
                                        frm->imageHeight()) < 0) {
                MessageBoxSeam::show(QStringLiteral("Печать графиков не выполнена: принтер недоступен."),
                                     QStringLiteral("Внимание"), MB_OK, MsgIcon::Warning);
                return;
            }
            if (host->print.jobDone)
                host->print.jobDone(*printer);
            if (QAction *a = DiagMenu->findChild<QAction *>(QStringLiteral("MenuToSave")))
                a->setEnabled(true);
        } else if (markMode == 2) {
            const QString proposed = chartTableNamePart(texts.tree + texts.date);
            const QString chosen = host->print.SaveDialog(proposed);
            if (chosen.isEmpty())
                return;
            const QString path = picturePath(chosen);
            BusyCursor busy;
            const QImage picture = markedPicture(texts.title);
            if (picture.isNull() || !picture.save(path, QFileInfo(path).suffix().toLower().toLatin1().constData())) {
                const QString text = QStringLiteral("Рисунок не сохранен в файл '") + path + QLatin1Char('\'');
                logError(QStringLiteral("TMainFrm::PrintTBClick Error: ") + text);
                MessageBoxSeam::show(text, QStringLiteral("Внимание"), MB_OK, MsgIcon::Warning);
                return;
            }
            if (QAction *a = DiagMenu->findChild<QAction *>(QStringLiteral("MenuToPrint")))
                a->setEnabled(true);
        } else {
            return;
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TMainFrm::PrintTBClick Error: ") + QString::fromUtf8(e.what()));
    }
    clearMarks();
}

} // namespace duve
