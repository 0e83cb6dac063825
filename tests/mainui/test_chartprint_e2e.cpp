// Chart printing through the real main window against the simulator: marked strips laid out in
// the print layout dialog and printed on the main window's printer to PDF, read back page by page.
// A station's two strips, one row per sheet; the demo's five modems from the modems' archive
// window, two rows per sheet.

#include "app/statusbar.h"
#include "archive/ui/arhiv.h"
#include "archive/ui/diag_prnt.h"
#include "model/ui/tree.h"
#include "support/chartstation.h"
#include "support/pdftext.h"
#include "support/printto.h"
#include "telemetry/ui/diag_frm.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::PdfText;

namespace {

class ChartPrintE2E : public test::ChartWorkstationE2E
{
protected:
    // No printer on the system: the job goes to the PDF file the operator names, in portrait, as a
    // fresh printer starts.
    static QString printToPdf(TMainFrm &frm, const QTemporaryDir &dir)
    {
        const QString file = dir.filePath(QStringLiteral("charts.pdf"));
        frm.printer()->setOutputFormat(QPrinter::PdfFormat);
        frm.PrintFileDialog = [file](const QString &) { return file; };
        frm.printer()->setPageOrientation(QPageLayout::Portrait);
        return file;
    }

    static int archiveTypeNode(NetworkTreeModel &tree, int32_t typeNum)
    {
        std::vector<int> todo = tree.roots();
        while (!todo.empty()) {
            const int id = todo.back();
            todo.pop_back();
            const NetNode *n = tree.node(id);
            if (n && n->image == IMG_ARH_DIAG_TYPE && n->typeNum == typeNum)
                return id;
            for (int child : tree.childrenOf(id))
                todo.push_back(child);
        }
        return -1;
    }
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
    const QString file = printToPdf(frm, dir);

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
    EXPECT_EQ(frm.StatusPnl->MsgNamePnl->text(),
              QStringLiteral("Печать записана в файл ") + QDir::toNativeSeparators(file));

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

// A title longer than its line is cut short before the page mark, keeping its date: the mark is
// never printed over.
TEST_F(ChartPrintE2E, ALongTitleIsCutShortBeforeThePageMarkAndKeepsItsDate)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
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

    QString caption;
    for (int i = 1; i <= 40; ++i)
        caption += QStringLiteral("Канал%1 ").arg(i);
    caption += QStringLiteral("Хвост");
    w->setWindowTitle(caption);
    const QRegularExpression date(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} Page"));

    QTemporaryDir dir;
    const QString file = printToPdf(frm, dir);
    for (EQ_ARHIV &e : w->chartList)
        e.mark = 1;
    w->config.Single = 1;
    w->markMode = 1;
    QTimer::singleShot(0, [&] {
        if (TPrintFrm *d = frm.PrintFrm; d && d->isVisible())
            d->BitBtn1->click();
    });
    w->PrintTBClick();
    const PdfText text = PdfText::read(file);
    ASSERT_TRUE(text.ok);
    ASSERT_GE(text.pages, 1);
    for (int p = 0; p < text.pages; ++p) {
        SCOPED_TRACE(p + 1);
        const QString head = text.pageTexts.value(p).trimmed().section(QLatin1Char('\n'), 0, 0).simplified();
        EXPECT_TRUE(head.startsWith(QStringLiteral("Канал1 Канал2"))) << head.toStdString();
        EXPECT_TRUE(head.endsWith(QStringLiteral("Page %1/%2").arg(p + 1).arg(text.pages))) << head.toStdString();
        EXPECT_TRUE(head.contains(date)) << head.toStdString();
        EXPECT_TRUE(head.contains(QStringLiteral("…"))) << head.toStdString();
        EXPECT_FALSE(head.contains(QStringLiteral("Хвост"))) << head.toStdString();
    }
    state.flClosing = true;
}

// The administrator sees every station's modems.
class ChartPrintAdminE2E : public ChartPrintE2E
{
protected:
    void SetUp() override
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
        ChartPrintE2E::SetUp();
    }
};

TEST_F(ChartPrintAdminE2E, TheFiveModemsPrintTwoRowsPerSheetOnThreePages)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems && modems->Objects);
    ASSERT_EQ(modems->Objects->size(), 5u);
    for (const EquipObjectPtr &o : *modems->Objects) {
        const EquipObjectPtr station = o->sttnPT.lock();
        ASSERT_TRUE(station);
        ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    }

    // The modems' archive window from its tree node, every modem of every station ticked.
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    const int node = archiveTypeNode(tree, 1);
    ASSERT_GE(node, 0);
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(node));
    TArhivFrm *a = nullptr;
    for (const QPointer<TArhivFrm> &f : frm.TreeFrm->TArhivFrm_List)
        if (f && f->type.lock() == modems)
            a = f;
    ASSERT_TRUE(a && a->isVisible());
    a->setCalendarDate(QDate(2026, 3, 14));
    for (int i = 0; i < a->EquipTree->topLevelItemCount(); ++i)
        for (int k = 0; k < a->EquipTree->topLevelItem(i)->childCount(); ++k) {
            a->EquipTree->setCurrentItem(a->EquipTree->topLevelItem(i)->child(k));
            a->CheckBtnClick();
        }
    a->ApplyBtn->click();
    TDiagnosticFrm *w = a->DiagFrm;
    ASSERT_EQ(w->chartList.size(), 5u);
    // The load ends with the date in the caption and the apply button back; a load that ended
    // otherwise (stopped, failed) leaves the button off, and the message says which.
    ASSERT_TRUE(pump([&] { return (!w->tmiLoad || w->tmiLoad->idle()) && a->ApplyBtn->isEnabled(); }, 60000))
        << "loader idle: " << (!w->tmiLoad || w->tmiLoad->idle()) << ", caption: " << a->ArhDataLbl->text().toStdString()
        << ", boxes: " << MessageBoxSeam::shown().size();

    QPrinter *printer = frm.printer();
    QTemporaryDir dir;
    const QString file = printToPdf(frm, dir);
    for (EQ_ARHIV &e : w->chartList) {
        ASSERT_TRUE(e.cntrl.Graphics);
        e.mark = 1;
    }
    w->config.Single = 1;
    w->markMode = 1;
    QString total;
    int thumbnails = 0;
    bool laidOut = false;
    QTimer::singleShot(0, [&] {
        TPrintFrm *d = frm.PrintFrm;
        if (!d || !d->isVisible())
            return;
        total = d->CountTotal->text();
        // For a look by eye when DUVE_SCREENSHOTS names a folder: the five thumbnails either way.
        if (const QString shots = qEnvironmentVariable("DUVE_SCREENSHOTS"); !shots.isEmpty()) {
            for (int turn : {1, 0}) {
                d->PrintFormtCBox->setCurrentIndex(turn);
                emit d->PrintFormtCBox->activated(turn);
                QCoreApplication::processEvents();
                d->grab().save(shots + QStringLiteral("/printfrm-%1.png").arg(turn));
            }
        }
        d->CountOnPageBox->setCurrentIndex(2); // two chart rows per sheet
        emit d->CountOnPageBox->activated(2);
        for (const QWidget *t : d->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^Image\\d+$"))))
            thumbnails += t->isVisible() ? 1 : 0;
        laidOut = d->CountOnPageBox->currentIndex() == 2;
        d->BitBtn1->click();
    });
    w->PrintTBClick();
    ASSERT_TRUE(laidOut);
    EXPECT_EQ(total, QStringLiteral("5"));
    EXPECT_EQ(thumbnails, 2); // the sheet's two rows
    EXPECT_EQ(w->markMode, 0);

    const PdfText text = PdfText::read(file);
    ASSERT_TRUE(text.ok);
    ASSERT_EQ(text.pages, 3);
    const QString title = QStringLiteral("Архив: ") + a->EquipCmBox->currentText();
    for (int p = 0; p < text.pages; ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(text.simplified(p).contains(title)) << text.simplified(p).toStdString();
        EXPECT_TRUE(text.simplified(p).contains(QStringLiteral("14.03.2026")));
        EXPECT_TRUE(text.simplified(p).contains(QStringLiteral("Page %1/3").arg(p + 1)));
    }
    // Two strips a sheet, the fifth alone: every modem printed once, each under its own title.
    int titled = 0;
    for (const EquipObjectPtr &o : *modems->Objects)
        titled += text.all().count(o->Name + QStringLiteral(" #") + QString::number(o->Number)) > 0 ? 1 : 0;
    EXPECT_EQ(titled, 5) << text.all().toStdString();
}

} // namespace
