// The chart print layout dialog on its own, by object name: the page picture, the margin markers
// and their drags, the rows-per-sheet choice and the thumbnails it shows or hides, and what
// "Печать" and "Отмена" leave behind.

#include "archive/ui/diag_prnt.h"
#include "support/printto.h"
#include "telemetry/ui/diag_chart.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Each test gets an A4 portrait PDF printer and five 600 x 200 charts, all marked. The archive
// entries in list hold raw pointers into charts, which owns the charts for the whole test.
class PrintFrmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A PDF printer needs no installed device. Fixing A4 portrait here gives the 250 x 350
        // page picture that the first showing expects.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        // Five entries, because the first test's mark tables index positions 0 to 4 of this list.
        for (int i = 0; i < 5; ++i) {
            auto chart = std::make_unique<TDiagChart>();
            chart->resize(600, 200);
            EQ_ARHIV e;
            e.mark = 1;
            e.cntrl.Graphics = chart.get();
            list.push_back(e);
            charts.push_back(std::move(chart));
        }
    }

    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to reach the
    // dialog's handler the way a user's pick would.
    void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    QStringList items(const QComboBox *box) const
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // isHidden reads the widget's own hidden flag, so a thumbnail can be checked whatever state
    // its parents are in.
    std::vector<bool> shown(const TPrintFrm &f) const
    {
        std::vector<bool> out;
        for (const QLabel *l : f.Images)
            out.push_back(!l->isHidden());
        return out;
    }

    QPrinter printer{QPrinter::HighResolution};
    std::vector<std::unique_ptr<TDiagChart>> charts;
    EquipArhivList list;
};

TEST_F(PrintFrmTest, ShowingsLayTheMarkedChartsOut)
{
    struct Case
    {
        const char *name;
        std::vector<int> marks;
        int single;
        QStringList rows;
        QString total;
    };
    // Any nonzero mark counts, so the mark 2 in the last case is counted. Rows are "Текущий
    // размер" followed by 1 up to the number of rows the marked charts fill. Two per row, five
    // charts need three rows.
    const Case cases[] = {
        {"five, one per row", {1, 1, 1, 1, 1}, 1, {"Текущий размер", "1", "2", "3", "4", "5"}, "5"},
        {"five, two per row", {1, 1, 1, 1, 1}, 0, {"Текущий размер", "1", "2", "3"}, "5"},
        {"none marked", {0, 0, 0, 0, 0}, 1, {"Текущий размер"}, "0"},
        {"two marked", {0, 1, 0, 2, 0}, 0, {"Текущий размер", "1"}, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each case, so margins dragged in an earlier case cannot leak in.
        TPrintFrm f(nullptr, &printer);
        // The stub gives the dialog an empty printer list instead of asking the system.
        f.printerNames = [] { return QStringList(); };
        // Rewrites the shared fixture list, so each case sets all five marks.
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i].mark = c.marks[i];
        f.SetCharts(list, c.single);
        f.show();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Настройка печати графиков"));
        EXPECT_EQ(items(f.CountOnPageBox), c.rows);
        EXPECT_EQ(f.CountOnPageBox->currentIndex(), 0);
        EXPECT_EQ(f.CountTotal->text(), c.total);
        EXPECT_EQ(f.imageCount(), c.total.toInt());
        // First showing: 10 % on every side of a 250 x 350 picture centred in the panel.
        EXPECT_EQ(f.ShpRrintPage->geometry(), QRect((f.PnlFormat->width() - 250) / 2, 24, 250, 350));
        const QRect P = f.ShpRrintPage->geometry();
        for (float m : {f.TopMargin, f.LeftMargin, f.RightMargin, f.BottomMargin})
            EXPECT_EQ(m, 10.0f);
        // 10 % of 250 is 25 and 10 % of 350 is 35. Top markers sit 15 pixels above the picture and
        // bottom markers sit just below it.
        EXPECT_EQ(f.ShpTopLeft->pos(), QPoint(P.x() + 25, P.y() - 15));
        EXPECT_EQ(f.ShpBottomLeft->pos(), QPoint(P.x() + 25, P.bottom() + 1));
        // A marker is 5 pixels thick. The right marker's left edge is therefore 5 pixels left of
        // the margin line at 250 - 25.
        EXPECT_EQ(f.ShpTopRight->x(), P.x() + 250 - 25 - 5);
        EXPECT_EQ(f.ShpLeftTop->pos(), QPoint(P.x() - 15, P.y() + 35));
        EXPECT_EQ(f.ShpRightBottom->pos(), QPoint(P.right() + 1, P.y() + 350 - 35 - 5));
        EXPECT_EQ(f.ShpPrintArea->geometry(), f.printArea());
        // 250 - 2 * 25 = 200 wide and 350 - 2 * 35 = 280 tall.
        EXPECT_EQ(f.printArea(), QRect(P.x() + 25, P.y() + 35, 200, 280));
        // At the current size every thumbnail keeps its place; the first always shows.
        if (f.imageCount() > 0) {
            EXPECT_FALSE(f.Images[0]->isHidden());
            EXPECT_GT(f.ImageHeight, 0);
            // Two per row halves the 200-pixel print area width.
            const int width = c.single ? 200 : 100;
            for (const QLabel *l : f.Images)
                EXPECT_EQ(l->width(), width);
        }
        f.reject();
    }
}

TEST_F(PrintFrmTest, RowsPerSheetSizeTheThumbnailsAndHideThosePastTheSheet)
{
    TPrintFrm f(nullptr, &printer);
    f.SetCharts(list, 1);
    f.show();
    const QRect A = f.printArea();
    struct Case
    {
        int rows;
        std::vector<bool> shown;
    };
    // Five charts one per row, so k rows show exactly the first k thumbnails. Going 5 then 3
    // checks that thumbnails are hidden again when the count drops.
    const Case cases[] = {{1, {true, false, false, false, false}},
                          {2, {true, true, false, false, false}},
                          {5, {true, true, true, true, true}},
                          {3, {true, true, true, false, false}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        choose(f.CountOnPageBox, c.rows);
        // The height is the print area less one and a half title lines for the heading and one
        // text line per row, split among the rows and truncated by int.
        EXPECT_EQ(f.ImageHeight, int((A.height() - 1.5 * f.TitleHeight - c.rows * f.TitleHeight) / c.rows));
        EXPECT_EQ(shown(f), c.shown);
        // Rows step by the chart and one text line below the title's line and a half.
        EXPECT_EQ(f.Images[0]->y(), int(1.5 * f.TitleHeight + A.y()));
        EXPECT_EQ(f.Images[1]->y() - f.Images[0]->y(), f.ImageHeight + f.TitleHeight);
    }

    // Two per row: thumbnails pair up left and right.
    f.SetCharts(list, 0);
    f.show();
    choose(f.CountOnPageBox, 2);
    EXPECT_EQ(shown(f), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(f.Images[1]->x(), f.Images[0]->x() + A.width() / 2);
    EXPECT_EQ(f.Images[1]->y(), f.Images[0]->y());
    EXPECT_EQ(f.Images[2]->x(), f.Images[0]->x());

    // Squeezed to its least, the print area holds k - 1 rows but not k: the choice before stays.
    f.PnlFormatDragOver(f.ShpLeftTop, 0, f.ShpRightBottom->y() - 10);
    choose(f.CountOnPageBox, 1); // the markers settle on the whole percent
    const int h = f.printArea().height();
    // Mirrors the height formula above: a row count fits only while each thumbnail keeps a
    // positive height.
    const auto fits = [&](int k) { return int((h - 1.5 * f.TitleHeight - k * f.TitleHeight) / k) > 0; };
    // Stops at the first count that does not fit, at most 4. The assert then checks that the
    // squeezed area gives the boundary the rest of the test relies on.
    int k = 2;
    while (k <= 3 && fits(k))
        ++k;
    ASSERT_TRUE(fits(k - 1) && !fits(k)) << "the area holds three rows";
    choose(f.CountOnPageBox, k - 1);
    const int before = f.ImageHeight;
    // A count that leaves no height is refused. The index goes back to k - 1 and the thumbnail
    // height stays as before.
    choose(f.CountOnPageBox, k);
    EXPECT_EQ(f.CountOnPageBox->currentIndex(), k - 1);
    EXPECT_EQ(f.ImageHeight, before);
}

TEST_F(PrintFrmTest, MarginDragsMoveBothMarkersInWholePercentWithinThePicture)
{
    TPrintFrm f(nullptr, &printer);
    f.SetCharts(list, 1);
    f.show();
    const QRect P = f.ShpRrintPage->geometry();
    // 37 pixels of 250: 14 %, over the panel and over the picture alike.
    f.PnlFormatDragOver(f.ShpTopLeft, P.x() + 37, 0);
    EXPECT_EQ(f.LeftMargin, 14.0f);
    EXPECT_EQ(f.ShpTopLeft->x(), P.x() + 37);
    EXPECT_EQ(f.ShpBottomLeft->x(), P.x() + 37);
    // 20 / 250 is exactly 8 %.
    f.PnlFormatDragOver(f.ShpBottomLeft, P.x() + 20, 0);
    EXPECT_EQ(f.LeftMargin, 8.0f);
    // This handler takes coordinates relative to the picture, so 37 lands where P.x() + 37 did
    // over the panel.
    f.ShpRrintPageDragOver(f.ShpBottomLeft, 37, 100);
    EXPECT_EQ(f.LeftMargin, 14.0f);
    EXPECT_EQ(f.ShpTopLeft->x(), P.x() + 37);

    struct Drag
    {
        const char *what;
        QFrame *marker;
        int x, y;
    };
    // A right or bottom marker is refused where its 5-pixel body would cross the picture's far
    // edge. Left and right markers must stay at least 10 pixels apart, and so must top and bottom.
    const Drag ignored[] = {
        {"left outside the picture", f.ShpTopLeft, P.x() - 1, 0},
        {"left within 10 pixels of the right", f.ShpBottomLeft, f.ShpTopRight->x() - 9, 0},
        {"right past the picture", f.ShpTopRight, P.right() - 3, 0},
        {"right within 10 pixels of the left", f.ShpBottomRight, f.ShpTopLeft->x() + 5 + 9, 0},
        {"top above the picture", f.ShpLeftTop, 0, P.y() - 1},
        {"top within 10 pixels of the bottom", f.ShpRightTop, 0, f.ShpRightBottom->y() - 9},
        {"bottom past the picture", f.ShpLeftBottom, 0, P.bottom() - 3},
    };
    for (const Drag &d : ignored) {
        SCOPED_TRACE(d.what);
        std::vector<QPoint> before;
        // Every marker's position and all four margins are recorded, so a refused drag is shown to
        // change nothing.
        for (QFrame *m : f.markers())
            before.push_back(m->pos());
        const float margins[] = {f.TopMargin, f.LeftMargin, f.RightMargin, f.BottomMargin};
        f.PnlFormatDragOver(d.marker, d.x, d.y);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(f.markers()[i]->pos(), before[i]);
        EXPECT_EQ(f.TopMargin, margins[0]);
        EXPECT_EQ(f.LeftMargin, margins[1]);
        EXPECT_EQ(f.RightMargin, margins[2]);
        EXPECT_EQ(f.BottomMargin, margins[3]);
    }

    // The other three margins, each pair moving together.
    f.PnlFormatDragOver(f.ShpBottomRight, P.x() + 250 - 5 - 50, 0);
    EXPECT_EQ(f.RightMargin, 20.0f);
    EXPECT_EQ(f.ShpTopRight->x(), f.ShpBottomRight->x());
    f.PnlFormatDragOver(f.ShpRightTop, 0, P.y() + 70);
    EXPECT_EQ(f.TopMargin, 20.0f);
    EXPECT_EQ(f.ShpLeftTop->y(), P.y() + 70);
    // 36 / 350 is about 10.3, truncated to 10.
    f.PnlFormatDragOver(f.ShpLeftBottom, 0, P.y() + 350 - 5 - 36);
    EXPECT_EQ(f.BottomMargin, 10.0f);
    EXPECT_EQ(f.ShpRightBottom->y(), f.ShpLeftBottom->y());
    // The area follows the dragged pixels, 250 - 37 - 50 = 163 wide, not the whole-percent
    // margins.
    EXPECT_EQ(f.printArea(), QRect(P.x() + 37, P.y() + 70, 250 - 37 - 50, 350 - 70 - 36));
    EXPECT_EQ(f.Images[0]->y(), int(1.5 * f.TitleHeight + P.y() + 70));

    // "Отмена" keeps the dragged margins for the next showing, the markers at their whole percent.
    f.BitBtn2->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    f.SetCharts(list, 1);
    f.show();
    EXPECT_EQ(f.LeftMargin, 14.0f);
    EXPECT_EQ(f.TopMargin, 20.0f);
    // 14 % of 250 is 35, so the marker dragged to 37 comes back at 35.
    EXPECT_EQ(f.ShpTopLeft->x(), P.x() + 35);
    f.reject();
}

TEST_F(PrintFrmTest, LandscapeTurnsThePictureAndThePrinterAndPrintGivesPrinterPixels)
{
    TPrintFrm f(nullptr, &printer);
    f.SetCharts(list, 1);
    f.show();
    // Two rows are chosen first, so the test can check they are re-applied after the turn.
    choose(f.CountOnPageBox, 2);
    const int portraitPage = f.PageHeight;
    choose(f.PrintFormtCBox, 1);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    const QRect P = f.ShpRrintPage->geometry();
    EXPECT_EQ(P, QRect((f.PnlFormat->width() - 400) / 2, 24, 400, 250));
    // 10 % of 400 is 40 and 10 % of 250 is 25.
    EXPECT_EQ(f.ShpTopLeft->x(), P.x() + 40);
    EXPECT_EQ(f.ShpLeftTop->y(), P.y() + 25);
    EXPECT_LT(f.PageHeight, portraitPage);
    // The two rows are re-applied to the landscape print area.
    const QRect A = f.printArea();
    EXPECT_EQ(f.CountOnPageBox->currentIndex(), 2);
    EXPECT_EQ(f.ImageHeight, int((A.height() - 1.5 * f.TitleHeight - 2 * f.TitleHeight) / 2));
    EXPECT_EQ(f.height(), 89 + 32 + 250 + 48);

    const int picture = f.ImageHeight;
    // Printer pixels per picture pixel, taken from the 250-pixel picture height.
    const float s = float(f.PageHeight) / float(250);
    f.BitBtn1->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    // "Печать" converts the thumbnail height to printer pixels. The float product is truncated by
    // int.
    EXPECT_EQ(f.imageHeight(), int(picture * s));
    EXPECT_EQ(f.imageCount(), 5);
    // Shown again, the dialog reads the printer's orientation back.
    f.SetCharts(list, 1);
    f.show();
    // The text comes from the printer's orientation, which was set to landscape by the pick above.
    EXPECT_EQ(f.PrintFormtCBox->currentText(), QStringLiteral("Landscape"));
    EXPECT_EQ(f.ShpRrintPage->width(), 400);
    f.reject();
}

} // namespace
