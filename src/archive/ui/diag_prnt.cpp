/*
 * Holds the chart print layout dialog: a row of choices, a grey picture of the sheet with eight
 * margin markers around it, thumbnails of the charts inside the print area, and the print and
 * cancel buttons. SetCharts fills the thumbnails and the rows-per-sheet choices. Each showing
 * rereads the printer (GetPrinterInfo), then SetPageFormat sizes the picture, puts the markers at
 * the margin percentages and has ShowPageLayout place the thumbnails. Dragging a marker goes
 * through eventFilter to PnlFormatDragOver, which changes one margin and lays out again.
 * ImageHeight is kept in picture pixels until "Печать" turns it into printer pixels.
 */
#include "archive/ui/diag_prnt.h"

#include "telemetry/ui/diag_chart.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <exception>

namespace duve {

namespace {

// The dialog's fixed width; the buttons are placed from its right edge.
constexpr int kLayoutWidth = 466;
// Height of the top panel of choices; the picture panel starts below it.
constexpr int kChoicesHeight = 89;
constexpr int kButtonsHeight = 32;
// Gap above the sheet picture; SetPageFormat leaves the same gap below it.
constexpr int kPageTop = 24;
// Applied in PnlFormatDragOver so the left and right markers, or the top and bottom ones, cannot
// meet or cross.
constexpr int kMarkerGap = 10; // markers of opposite margins keep at least this apart

// The print area: a grey dotted outline over the page picture.
class PrintAreaShape : public QWidget
{
public:
    // Mouse events pass through the outline to the widgets under it.
    explicit PrintAreaShape(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // Shrunk by one pixel so the right and bottom lines are drawn inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Arial 8 pt; `right` aligns the captions that stand in front of their boxes.
QLabel *printFrmLabel(QWidget *parent, const char *name, const QString &text, const QRect &place, bool right)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    l->setFont(f);
    l->setGeometry(place);
    l->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return l;
}

} // namespace

TPrintFrm::TPrintFrm(QWidget *owner, QPrinter *printer) : QDialog(owner), Printer(printer)
{
    setObjectName(QStringLiteral("PrintFrm"));
    setWindowTitle(QStringLiteral("Настройка печати графиков"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);
    // The default source of printer names; GetPrinterInfo calls this, and tests can swap it out.
    printerNames = [] { return QPrinterInfo::availablePrinterNames(); };

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    printFrmLabel(Panel1, "Label1", QStringLiteral("Принтер"), QRect(4, 10, 60, 21), true);
    PrinterBox = new QComboBox(Panel1);
    PrinterBox->setObjectName(QStringLiteral("PrinterBox"));
    PrinterBox->setGeometry(70, 10, 239, 21);
    printFrmLabel(Panel1, "Label2", QStringLiteral("Формат"), QRect(4, 36, 60, 21), true);
    PrintFormtCBox = new QComboBox(Panel1);
    PrintFormtCBox->setObjectName(QStringLiteral("PrintFormtCBox"));
    PrintFormtCBox->setGeometry(70, 36, 110, 21);
    PrintFormtCBox->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    printFrmLabel(Panel1, "CountCboxLbl", QStringLiteral("На листе"), QRect(4, 62, 60, 21), true);
    CountOnPageBox = new QComboBox(Panel1);
    CountOnPageBox->setObjectName(QStringLiteral("CountOnPageBox"));
    // Wide enough for "Текущий размер" with the arrow in this font; what follows moves along.
    const int countBoxWidth =
        std::max(130, CountOnPageBox->fontMetrics().horizontalAdvance(QStringLiteral("Текущий размер")) + 40);
    CountOnPageBox->setGeometry(70, 62, countBoxWidth, 21);
    // The "Графиков" caption and the count field are placed from the combo box's actual width, so
    // they never overlap it.
    const int countLeft = 70 + countBoxWidth + 12;
    printFrmLabel(Panel1, "CountLbl", QStringLiteral("Графиков"), QRect(countLeft, 62, 60, 21), false);
    CountTotal = new QLineEdit(Panel1);
    CountTotal->setObjectName(QStringLiteral("CountTotal"));
    CountTotal->setGeometry(countLeft + 60, 62, 37, 21);
    CountTotal->setReadOnly(true);
    // Read only: the field shows how many charts SetCharts accepted.
    CountTotal->setBackgroundRole(QPalette::Button);

    PnlFormat = new QFrame(this);
    PnlFormat->setObjectName(QStringLiteral("PnlFormat"));
    PnlFormat->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ShpRrintPage = new QFrame(PnlFormat);
    ShpRrintPage->setObjectName(QStringLiteral("ShpRrintPage"));
    ShpRrintPage->setFrameStyle(QFrame::Box | QFrame::Plain);
    ShpRrintPage->setAutoFillBackground(true);
    QPalette silver = ShpRrintPage->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    ShpRrintPage->setPalette(silver);
    // A first placement only; SetPageFormat centres the picture and resizes it to suit the
    // orientation.
    ShpRrintPage->setGeometry(32, kPageTop, 250, 350);
    ShpPrintArea = new PrintAreaShape(PnlFormat);
    ShpPrintArea->setObjectName(QStringLiteral("ShpPrintArea"));

    const struct
    {
        const char *name;
        QFrame **shape;
        bool vertical; // 5 x 15, moved sideways
    } marks[] = {{"ShpTopLeft", &ShpTopLeft, true},         {"ShpTopRight", &ShpTopRight, true},
                 {"ShpRightTop", &ShpRightTop, false},      {"ShpRightBottom", &ShpRightBottom, false},
                 {"ShpBottomRight", &ShpBottomRight, true}, {"ShpBottomLeft", &ShpBottomLeft, true},
                 {"ShpLeftBottom", &ShpLeftBottom, false},  {"ShpLeftTop", &ShpLeftTop, false}};
    // The loop index becomes the "Tag" property. Tags follow the order of markers() and pick the
    // case in PnlFormatDragOver, so the marks table must keep that order.
    for (int tag = 0; tag < 8; ++tag) {
        auto *m = new QFrame(PnlFormat);
        m->setObjectName(QLatin1String(marks[tag].name));
        m->setProperty("Tag", tag);
        m->setFrameStyle(QFrame::Box | QFrame::Plain);
        m->setAutoFillBackground(true);
        m->resize(marks[tag].vertical ? QSize(5, 15) : QSize(15, 5));
        // Side markers move only sideways and the top and bottom markers only up and down; the
        // cursor shows which.
        m->setCursor(marks[tag].vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
        // Mouse events on each marker reach eventFilter, which drives the drag.
        m->installEventFilter(this);
        *marks[tag].shape = m;
    }

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    BitBtn1 = new QPushButton(QStringLiteral("Печать"), Panel3);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    QFont bf(QStringLiteral("Arial"));
    bf.setPointSize(8);
    BitBtn1->setFont(bf);
    BitBtn1->setDefault(true);
    BitBtn1->setGeometry(kLayoutWidth - 180, 4, 80, 25);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), Panel3);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(kLayoutWidth - 92, 4, 80, 25);
    // A starting size; SetPageFormat sets the height again to fit the sheet picture.
    setFixedSize(kLayoutWidth, 422);
    layoutPanels();

    connect(PrinterBox, &QComboBox::activated, this, [this] { PrinterBoxChange(); });
    connect(PrintFormtCBox, &QComboBox::activated, this, [this] { PrintFormtCBoxChange(); });
    connect(CountOnPageBox, &QComboBox::activated, this, [this] { CountOnPageBoxChange(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    GetPrinterInfo();
}

void TPrintFrm::logFailure(const char *where, const std::exception &e) const
{
    // With no logger set, a failure is dropped quietly.
    if (logError)
        logError(QStringLiteral("TPrintFrm::") + QLatin1String(where) + QLatin1Char(' ') +
                 QString::fromLocal8Bit(e.what()));
}

TPrintFrm::~TPrintFrm()
{
    clearImages();
}

std::array<QFrame *, 8> TPrintFrm::markers() const
{
    return {ShpTopLeft,     ShpTopRight,   ShpRightTop,   ShpRightBottom,
            ShpBottomRight, ShpBottomLeft, ShpLeftBottom, ShpLeftTop};
}

void TPrintFrm::layoutPanels()
{
    // Stacks the three panels top to bottom; the picture panel gets whatever height the other two
    // leave.
    Panel1->setGeometry(0, 0, width(), kChoicesHeight);
    PnlFormat->setGeometry(0, kChoicesHeight, width(), height() - kChoicesHeight - kButtonsHeight);
    Panel3->setGeometry(0, height() - kButtonsHeight, width(), kButtonsHeight);
}

void TPrintFrm::clearImages()
{
    for (QLabel *image : Images)
        delete image;
    Images.clear();
}

// Tells how much taller a printed text line is than a screen line. Without a printer, or with an
// empty font height, it gives 1, so heights are not scaled.
double TPrintFrm::textRatio() const
{
    const int hd = QFontMetrics(font()).height();
    if (!Printer || hd <= 0)
        return 1;
    return float(QFontMetrics(font(), Printer).height()) / float(hd);
}

double TPrintFrm::pageScale() const
{
    // Printer pixels per picture pixel, measured on height; 1 while the picture has no height.
    const int h = ShpRrintPage->height();
    return h > 0 ? float(PageHeight) / float(h) : 1;
}

QRect TPrintFrm::printArea() const
{
    // The print area runs from the left edge of the top-left marker and the top edge of the
    // left-top marker to the right edge of the top-right marker and the bottom edge of the
    // left-bottom marker.
    const int left = ShpTopLeft->x();
    const int top = ShpLeftTop->y();
    return QRect(left, top, ShpTopRight->x() + ShpTopRight->width() - left,
                 ShpLeftBottom->y() + ShpLeftBottom->height() - top);
}

void TPrintFrm::GetPrinterInfo()
{
    try {
        // With no printer the choices stay empty and PageHeight stays 0, so pageScale gives 0.
        if (!Printer)
            return;
        const QStringList names = printerNames ? printerNames() : QStringList();
        PrinterBox->clear();
        PrinterBox->addItems(names);
        // If the printer's name is not among the listed printers, the box keeps its current entry.
        const int index = int(names.indexOf(Printer->printerName()));
        if (index >= 0)
            PrinterBox->setCurrentIndex(index);
        // Stored in printer device pixels; pageScale divides it by the picture's height.
        PageHeight = Printer->height();
        // Only the first call sets all four margins to 10 %. Later calls keep the margins the
        // operator dragged.
        if (TopMargin < 0)
            TopMargin = LeftMargin = RightMargin = BottomMargin = 10;
        PrintFormtCBox->setCurrentIndex(Printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
    } catch (const std::exception &e) {
        logFailure("GetPrinterInfo", e);
    }
}

void TPrintFrm::SetPageFormat()
{
    try {
        if (!Printer)
            return;
        const bool portrait = PrintFormtCBox->currentIndex() <= 0;
        Printer->setPageOrientation(portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
        // Index 0, or no selection at all, means portrait.
        const QSize picture = portrait ? QSize(250, 350) : QSize(400, 250);
        PageHeight = Printer->height();
        const int pageTop = ShpRrintPage->y();
        // Centred sideways, with the top kept, so the gap above stays kPageTop.
        ShpRrintPage->setGeometry((PnlFormat->width() - picture.width()) / 2, pageTop, picture.width(),
                                  picture.height());
        // The dialog grows or shrinks with the picture, which keeps equal gaps above and below it.
        setFixedSize(width(), kChoicesHeight + kButtonsHeight + picture.height() + 2 * pageTop);
        layoutPanels();

        const QRect P = ShpRrintPage->geometry();
        const auto place = [](QFrame *m, double x, double y) { m->move(int(std::trunc(x)), int(std::trunc(y))); };
        // Margins are percentages of the picture. For a 250-pixel-wide picture at x 108 with a 10
        // % left margin, the marker goes to 108 + 25 = 133, just above the sheet's top edge.
        place(ShpTopLeft, P.x() + P.width() * LeftMargin * 0.01, P.y() - ShpTopLeft->height());
        // The right marker's right edge marks the margin, so the marker's own width is taken off.
        place(ShpTopRight, P.x() + P.width() - P.width() * RightMargin * 0.01 - ShpTopRight->width(),
              P.y() - ShpTopRight->height());
        // Each marker's partner on the opposite edge copies its position along the edge.
        place(ShpBottomLeft, ShpTopLeft->x(), P.y() + P.height());
        place(ShpBottomRight, ShpTopRight->x(), P.y() + P.height());
        place(ShpLeftTop, P.x() - ShpLeftTop->width(), P.y() + P.height() * TopMargin * 0.01);
        place(ShpLeftBottom, P.x() - ShpLeftBottom->width(),
              P.y() + P.height() - P.height() * BottomMargin * 0.01 - ShpLeftBottom->height());
        place(ShpRightTop, P.x() + P.width(), ShpLeftTop->y());
        place(ShpRightBottom, P.x() + P.width(), ShpLeftBottom->y());
        ShpPrintArea->setGeometry(printArea());
        ShowPageLayout();
    } catch (const std::exception &e) {
        logFailure("SetPageFormat", e);
    }
}

void TPrintFrm::ShowPageLayout()
{
    try {
        const QRect A = printArea();
        ShpPrintArea->setGeometry(A);
        const double r = textRatio();
        const double s = pageScale();
        // 0 means no thumbnail height yet. It becomes the screen chart height times the text
        // ratio, divided by the page scale. For example, 200 × 5 / 20 = 50 picture pixels.
        if (ImageHeight == 0) {
            TitleHeight = int(std::trunc(QFontMetrics(font()).height() * r / s));
            ImageHeight = int(std::trunc(ChartHeight * r / s));
        }
        // With no charts set, only the print area outline is updated.
        if (!m_hasCharts)
            return;
        // Two charts to a row split the print area's width in half, and even indexes take the left
        // half.
        const int W = OneChartPerRow ? A.width() : A.width() / 2;
        // Thumbnails start one and a half title heights below the print area's top, leaving room
        // for a title.
        int y = int(std::trunc(1.5 * TitleHeight + A.y()));
        for (std::size_t i = 0; i < Images.size(); ++i) {
            const int x = OneChartPerRow || i % 2 == 0 ? A.x() : A.x() + W;
            QLabel *image = Images[i];
            image->setGeometry(x, y, W, ImageHeight);
            // Past the first sheet's print area a thumbnail is not shown; the first always is.
            image->setVisible(i == 0 || y + ImageHeight <= A.y() + A.height());
            image->raise();
            // The next row starts below a full row: after each chart when there is one per row,
            // otherwise after each odd index.
            if (OneChartPerRow || i % 2 == 1)
                y += ImageHeight + TitleHeight;
        }
        // Markers are raised above the thumbnails so they can still be grabbed where they overlap.
        for (QFrame *m : markers())
            m->raise();
    } catch (const std::exception &e) {
        logFailure("ShowPageLayout", e);
    }
}

void TPrintFrm::SetCharts(const std::vector<EQ_ARHIV> &charts, int32_t single)
{
    try {
        // Zero makes the next ShowPageLayout work the thumbnail height out again for the new
        // charts.
        ImageHeight = 0;
        OneChartPerRow = single;
        m_hasCharts = true;
        CountOnPageBox->clear();
        // Entry 0 keeps each chart at its natural height; entries 1, 2 … are rows per sheet.
        CountOnPageBox->addItem(kDiagPrntCrSz);
        CountOnPageBox->setCurrentIndex(0);
        m_countIndex = 0;
        clearImages();
        ChartHeight = 0;
        int count = 0;
        for (const EQ_ARHIV &e : charts) {
            TDiagChart *chart = e.cntrl.Graphics;
            // Charts with no chart widget, or unmarked ones, are skipped. They get no thumbnail
            // and do not count.
            if (!chart || e.mark == 0)
                continue;
            // The first accepted chart sets the height used for every thumbnail.
            if (ChartHeight == 0)
                ChartHeight = chart->height();
            auto *image = new QLabel(PnlFormat);
            image->setObjectName(QStringLiteral("Image%1").arg(count));
            image->setScaledContents(true);
            image->setAutoFillBackground(true);
            // Hidden until ShowPageLayout places it.
            image->hide();
            // A chart that cannot be drawn leaves an empty thumbnail that still takes its place.
            const QPixmap picture = chart->toPixmap(std::max(1, chart->width()), std::max(1, chart->height()));
            if (!picture.isNull())
                image->setPixmap(picture);
            Images.push_back(image);
            ++count;
        }
        // Two charts to a row round up: 5 charts give 3 rows.
        const int rows = single ? count : (count + 1) / 2;
        for (int k = 1; k <= rows; ++k)
            CountOnPageBox->addItem(QString::number(k));
        CountTotal->setText(QString::number(count));
    } catch (const std::exception &e) {
        logFailure("SetCharts", e);
    }
}

void TPrintFrm::CountOnPageBoxChange()
{
    try {
        const int k = CountOnPageBox->currentIndex();
        if (k >= 1) {
            const QRect A = printArea();
            // The print area shared by k rows, after the opening 1.5 titles and one title per row.
            // For a height of 300, titles of 10 and k = 2: (300 − 15 − 20) / 2 = 132.
            const int h = int(std::trunc((double(A.height()) - 1.5 * TitleHeight - k * TitleHeight) / k));
            // More rows than the sheet holds would give charts of no height: the choice before stays.
            if (h <= 0) {
                // Goes back to the previous choice, or to entry 0 if the previous choice is this
                // same k. Entry 0 takes the else branch, so the recursion always stops.
                const int back = m_countIndex != k ? m_countIndex : 0;
                CountOnPageBox->setCurrentIndex(back);
                CountOnPageBoxChange();
                return;
            }
            ImageHeight = h;
        } else {
            ImageHeight = int(std::trunc(ChartHeight * textRatio() / pageScale()));
        }
        // Recorded only once a choice has taken effect, so that a fallback has somewhere to
        // return.
        m_countIndex = CountOnPageBox->currentIndex();
        SetPageFormat();
    } catch (const std::exception &e) {
        logFailure("CountOnPageBoxChange", e);
    }
}

void TPrintFrm::PrintFormtCBoxChange()
{
    // Turning the sheet changes the page scale. The natural height is worked out again, and then
    // the rows-per-sheet choice is applied to the new print area.
    ImageHeight = 0;
    SetPageFormat();
    CountOnPageBoxChange();
}

void TPrintFrm::PrinterBoxChange()
{
    try {
        // The printer named in the box is selected before it is read again, so page height and
        // orientation follow the new choice.
        if (Printer && PrinterBox->currentIndex() >= 0)
            Printer->setPrinterName(PrinterBox->currentText());
        GetPrinterInfo();
        SetPageFormat();
    } catch (const std::exception &e) {
        logFailure("PrinterBoxChange", e);
    }
}

void TPrintFrm::ShpRrintPageDragOver(QWidget *marker, int x, int y)
{
    // Turns a point relative to the picture into panel coordinates.
    PnlFormatDragOver(marker, x + ShpRrintPage->x(), y + ShpRrintPage->y());
}

void TPrintFrm::PnlFormatDragOver(QWidget *marker, int X, int Y)
{
    if (!marker)
        return;
    // The tag tells which edge moves. Markers on the same edge share a case and move together.
    const int tag = marker->property("Tag").toInt();
    const QRect P = ShpRrintPage->geometry();
    switch (tag) {
    case 0:
    case 5:
        // A point outside the allowed range is ignored, and the marker stays where it was.
        if (X < P.x() || X > ShpTopRight->x() - kMarkerGap)
            return;
        ShpTopLeft->move(X, ShpTopLeft->y());
        ShpBottomLeft->move(X, ShpBottomLeft->y());
        // Integer division cuts the percentage down to a whole number: 37 pixels into a 250-pixel
        // picture give 3700 / 250 = 14 %.
        LeftMargin = float((X - P.x()) * 100 / P.width());
        break;
    case 1:
    case 4:
        if (X < ShpTopLeft->x() + ShpTopLeft->width() + kMarkerGap || X > P.x() + P.width() - ShpTopRight->width())
            return;
        ShpTopRight->move(X, ShpTopRight->y());
        ShpBottomRight->move(X, ShpBottomRight->y());
        // Measured from the marker's right edge to the picture's right edge, the same way
        // SetPageFormat places it.
        RightMargin = float((P.x() + P.width() - X - ShpTopRight->width()) * 100 / P.width());
        break;
    case 2:
    case 7:
        if (Y < P.y() || Y > ShpRightBottom->y() - kMarkerGap)
            return;
        ShpLeftTop->move(ShpLeftTop->x(), Y);
        ShpRightTop->move(ShpRightTop->x(), Y);
        TopMargin = float((Y - P.y()) * 100 / P.height());
        break;
    case 3:
    case 6:
        if (Y < ShpLeftTop->y() + ShpLeftTop->height() + kMarkerGap ||
            Y > P.y() + P.height() - ShpRightBottom->height())
            return;
        ShpLeftBottom->move(ShpLeftBottom->x(), Y);
        ShpRightBottom->move(ShpRightBottom->x(), Y);
        // Measured from the marker's bottom edge to the picture's bottom edge.
        BottomMargin = float((P.y() + P.height() - Y - ShpLeftBottom->height()) * 100 / P.height());
        break;
    default:
        return;
    }
    ShowPageLayout();
}

void TPrintFrm::BitBtn1Click()
{
    // Turns the height into printer pixels for the print command. 50 picture pixels at a scale of
    // 20 give 1000.
    ImageHeight = int(std::trunc(ImageHeight * pageScale()));
    accept();
}

void TPrintFrm::showEvent(QShowEvent *e)
{
    // The printer and layout are read again each time the dialog is shown.
    GetPrinterInfo();
    SetPageFormat();
    QDialog::showEvent(e);
}

bool TPrintFrm::eventFilter(QObject *watched, QEvent *e)
{
    auto *marker = qobject_cast<QFrame *>(watched);
    // Only children of the picture panel that carry a "Tag" are handled. The sheet picture has no
    // tag, and the outline is not a QFrame, so both fall through.
    if (marker && marker->parentWidget() == PnlFormat && marker->property("Tag").isValid()) {
        const auto *m = dynamic_cast<const QMouseEvent *>(e);
        if (!m)
            return QDialog::eventFilter(watched, e);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            // Any press on a marker is consumed, but only the left button starts a drag.
            if (m->button() == Qt::LeftButton)
                m_dragged = marker;
            return true;
        case QEvent::MouseMove:
            if (m_dragged == marker) {
                // The event's position is relative to the marker, so the global position is mapped
                // into the panel instead.
                const QPoint at = PnlFormat->mapFromGlobal(m->globalPosition().toPoint());
                // The point names the marker's new place: its left edge or its top edge.
                if (ShpRrintPage->geometry().contains(at))
                    ShpRrintPageDragOver(marker, at.x() - ShpRrintPage->x(), at.y() - ShpRrintPage->y());
                else
                    PnlFormatDragOver(marker, at.x(), at.y());
            }
            return true;
        case QEvent::MouseButtonRelease:
            // Releasing the mouse ends the drag; later mouse moves are consumed but move nothing.
            m_dragged = nullptr;
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace duve
