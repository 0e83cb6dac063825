// Chart tables and pictures through the real main window against the simulator: a strip that
// took the simulator's telemetry is written from the strip menu as a chart table, and strips
// marked for saving become one picture through the main window's print hooks.

#include "platform/cp1251.h"
#include "sim/sim_tmi.h"
#include "support/chartstation.h"
#include "telemetry/charttable.h"
#include "telemetry/ui/diag_frm.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class ChartFilesE2E : public test::ChartWorkstationE2E
{
};

TEST_F(ChartFilesE2E, LiveStripsAreWrittenAsATableAndSavedAsAPicture)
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
    // The station's name comes in its own answer; the file name is proposed from it.
    ASSERT_TRUE(pump([&] { return station->Name == QStringLiteral("Москва-Центральная"); }));
    QCoreApplication::processEvents();
    const QModelIndex node = currentTelemetryNode(frm.TreeFrm->treeModel(), modem);
    ASSERT_TRUE(node.isValid());
    MessageBoxSeam::setNextAnswer(IDNO);
    frm.TreeFrm->NetworkTree->setCurrentIndex(node);
    auto *w = qobject_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 2; }));
    TDiagChart *chart = w->chartOf(*modem);
    ASSERT_TRUE(chart);
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
    ASSERT_TRUE(pump([&] { return chart->pointCount(0) > 0; }));

    // "В таблицу" / "Выделенный график..." on the strip: the file carries the type, the series
    // and the received point.
    QTemporaryDir dir;
    QString proposed;
    const QString table = dir.filePath(QStringLiteral("modem.txt"));
    w->SaveDialog = [&](const QString &name) {
        proposed = name;
        return table;
    };
    w->currentChart = chart;
    QAction *toTable = w->DiagMenu->findChild<QAction *>(QStringLiteral("ToTable"));
    ASSERT_TRUE(toTable && toTable->isEnabled());
    toTable->trigger();
    EXPECT_EQ(proposed, chartTableFileName(*frm.diagHost.CurrentDate, station->Number, station->Name, 1, 1));
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("_t001_n01.txt")));
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\r\nType=1\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(toCp1251(QStringLiteral("ID\tTime1\tTime2\tEb/No (дБ)\t"))));
    EXPECT_TRUE(bytes.contains(QByteArray("\r\n1\t") + QByteArray::number(qlonglong(chart->xAt(0, 0))) + '\t'));

    // Strips marked for saving: one picture under the main window's save hook, marks cleared.
    ASSERT_TRUE(frm.diagHost.print.PrintFrm && frm.diagHost.print.printer && frm.diagHost.print.runPrintFrm);
    const QString picture = dir.filePath(QStringLiteral("charts.png"));
    frm.diagHost.print.SaveDialog = [&](const QString &) { return picture; };
    for (EQ_ARHIV &e : w->chartList)
        e.mark = 2;
    w->markMode = 2;
    w->PrintTBClick();
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), w->chartList.front().cntrl.Graphics->width());
    EXPECT_GT(image.height(), 2 * w->chartList.front().cntrl.Graphics->height());
    EXPECT_EQ(w->markMode, 0);
}

} // namespace
