// Chart printing through the real main window against the simulator: a station's strips marked
// for printing, laid out in the print layout dialog (one row per sheet) and printed on the main
// window's printer to PDF, read back page by page.

#include "archive/ui/diag_prnt.h"
#include "support/chartstation.h"
#include "support/pdftext.h"
#include "support/printto.h"
#include "telemetry/ui/diag_frm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::PdfText;

namespace {

class ChartPrintE2E : public test::ChartWorkstationE2E
{
};

TEST_F(ChartPrintE2E, MarkedStripsPrintAsLaidOutOnTheKeptPrinter)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    const EquipObjectPtr modem = modems->findObject(1, 1);
    ASSERT_TRUE(modem);
    const EquipObjectPtr station = modem->sttnPT.lock();
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    QCoreApplication::processEvents();
    const QModelIndex node = currentTelemetryNode(frm.TreeFrm->treeModel(), modem);
    ASSERT_TRUE(node.isValid());
    MessageBoxSeam::setNextAnswer(IDNO);
    frm.TreeFrm->NetworkTree->setCurrentIndex(node);
    auto *w = qobject_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 2 && w->chartList.back().cntrl.Graphics; }));

    // The one printer of the run: the dialog's orientation reaches the job.
    QPrinter *printer = frm.printer();
    ASSERT_EQ(frm.diagHost.print.printer(), printer);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("charts.pdf"));
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setPageOrientation(QPageLayout::Portrait);

    for (EQ_ARHIV &e : w->chartList)
        e.mark = 1;
    w->config.Single = 1;
    w->markMode = 1;
    QString total;
    bool laidOut = false;
    QTimer::singleShot(0, [&] {
        TPrintFrm *d = frm.PrintFrm;
        if (!d || !d->isVisible())
            return;
        total = d->CountTotal->text();
        d->PrintFormtCBox->setCurrentIndex(1);
        emit d->PrintFormtCBox->activated(1);
        d->CountOnPageBox->setCurrentIndex(1); // one chart row per sheet
        emit d->CountOnPageBox->activated(1);
        laidOut = true;
        d->BitBtn1->click();
    });
    w->PrintTBClick();
    ASSERT_TRUE(laidOut);
    EXPECT_EQ(total, QStringLiteral("2"));
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(w->markMode, 0);

    const PdfText text = PdfText::read(file);
    ASSERT_TRUE(text.ok);
    ASSERT_EQ(text.pages, 2);
    EXPECT_GT(text.pageSize.width(), text.pageSize.height()); // landscape
    for (int p = 0; p < text.pages; ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(text.simplified(p).contains(QStringLiteral("Page %1/%2").arg(p + 1).arg(text.pages)));
    }
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty() ||
                !MessageBoxSeam::shown().back().text.contains(QStringLiteral("не выполнена")));
}

} // namespace
