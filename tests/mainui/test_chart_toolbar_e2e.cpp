// The chart toolbar through the real main window against the simulator: a device's chart window
// opened from the network tree enables ToolBar_Diag, which then steers that window, and the
// window's "Настройки" popup items act through the same toolbar.

#include "platform/launch.h"
#include "sim/sim_tmi.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_frm.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class ChartToolbarE2E : public test::ChartWorkstationE2E
{
protected:
    // Opens the device's chart window with a click on its node, without loading the archive, and
    // waits for the strips of its type at its station.
    TDiagnosticFrm *clickOpen(TMainFrm &frm, const EquipObjectPtr &device, std::size_t strips)
    {
        const EquipObjectPtr station = device->sttnPT.lock();
        EXPECT_TRUE(station && pump([&] { return station->Access != 0; }));
        QCoreApplication::processEvents();
        NetTreeView *tree = frm.TreeFrm->NetworkTree;
        const QModelIndex node = currentTelemetryNode(frm.TreeFrm->treeModel(), device);
        EXPECT_TRUE(node.isValid());
        tree->scrollTo(node);
        const QRect r = tree->visualRect(node);
        EXPECT_TRUE(r.isValid());
        MessageBoxSeam::setNextAnswer(IDNO);
        // Deep in the tree the row's text runs past the view's right edge: the click goes near its start.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 4, r.center().y()));
        auto *w = qobject_cast<TDiagnosticFrm *>(device->TmiDiagFrm.data());
        EXPECT_TRUE(w && pump([&] {
                        return w->chartList.size() == strips &&
                               std::all_of(w->chartList.begin(), w->chartList.end(),
                                           [](const EQ_ARHIV &e) { return e.cntrl.Graphics && e.cntrl.markBtn; });
                    }));
        return w;
    }

    // Opens the strip's menu with its mark button and clicks the items of path in turn, each in the
    // menu the one before opened.
    void chooseFromStripMenu(TDiagnosticFrm &w, const EQ_ARHIV &strip, std::initializer_list<const char *> path)
    {
        QTest::mouseClick(strip.cntrl.markBtn.data(), Qt::LeftButton);
        QMenu *menu = w.DiagMenu;
        for (const char *name : path) {
            ASSERT_TRUE(pump([&] { return menu->isVisible(); })) << name;
            const QList<QAction *> items = menu->actions();
            const auto it = std::find_if(items.begin(), items.end(),
                                         [name](const QAction *a) { return a->objectName() == QLatin1String(name); });
            ASSERT_NE(it, items.end()) << name;
            ASSERT_TRUE((*it)->isEnabled()) << name;
            const QPoint at = menu->actionGeometry(*it).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            if ((*it)->menu())
                menu = (*it)->menu();
        }
        ASSERT_TRUE(pump([&] { return !w.DiagMenu->isVisible(); }));
    }
};

// The popup's "Помощь" asks the application's help for its contents, which opens the help file
// as the main window's "Помощь" does.
TEST_F(ChartToolbarE2E, PopupHelpOpensTheHelpContents)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    frm.shell.StartFolder = dir.filePath(QStringLiteral("start"));
    QDir().mkpath(frm.shell.StartFolder);
    const QString help = QDir(frm.shell.StartFolder).filePath(QStringLiteral("АРМ оператора DUvE.chm"));
    QFile f(help);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QList<std::pair<int, int>> asked;
    const auto helpCommand = frm.diagHost.HelpCommand;
    ASSERT_TRUE(helpCommand);
    frm.diagHost.HelpCommand = [&](int command, int data) {
        asked << std::pair(command, data);
        helpCommand(command, data);
    };
    QList<LaunchRequest> started;
    LaunchSeam::setStarter([&](const LaunchRequest &r) {
        started << r;
        return true;
    });

    TDiagnosticFrm *w = clickOpen(frm, frm.model.FindType(1)->findObject(1, 1), 2);
    ASSERT_NE(w, nullptr);
    MessageBoxSeam::reset();
    chooseFromStripMenu(*w, w->chartList.front(), {"N5"});
    LaunchSeam::reset();
    EXPECT_EQ(asked, (QList<std::pair<int, int>>{{3, 1280}}));
    ASSERT_EQ(started.size(), 1);
    EXPECT_TRUE(started.front().program.isEmpty());
    EXPECT_EQ(started.front().url, QUrl::fromLocalFile(help));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    state.flClosing = true;
}

// Modems with two main parameters: their titles stack on the left axis.
class ChartMarginsE2E : public ChartToolbarE2E
{
protected:
    void installServer() override
    {
        ChartToolbarE2E::installServer();
        QFile f(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment/T001.equipment"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        const QByteArray base("[BASE]\n");
        const qsizetype at = bytes.indexOf(base);
        ASSERT_GE(at, 0);
        bytes.insert(at + base.size(), "LEFT_AXISES=EbNo,TxLevel\n");
        network.setTypeFile(QStringLiteral("T001.equipment"), bytes);
    }
};

// The row layout gives every strip's chart its margins anew, in percent of the chart's own width:
// two stacked left titles take 2 % with one chart a row and 6 % with two; the one right-axis series
// takes 1 %. The margins are blank room beyond the axis' labels, and follow the width.
TEST_F(ChartMarginsE2E, RowLayoutResetsTheChartMarginsToPercentOfTheWidth)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.resize(1200, 900);
    frm.show();
    TDiagnosticFrm *w = clickOpen(frm, frm.model.FindType(1)->findObject(1, 1), 2);
    ASSERT_NE(w, nullptr);
    for (const EQ_ARHIV &e : w->chartList) {
        EXPECT_EQ(e.cntrl.Graphics->yAxis->label().count(QLatin1Char('\n')), 1);
        EXPECT_EQ(e.cntrl.Graphics->seriesCount(), 3);
    }

    struct Shown
    {
        int width;
        int left; // the axis rectangle's margins
        int right;
        int leftRoom; // of them the blank room beyond the labels
        int rightRoom;
    };
    const auto layOut = [&](const char *item) {
        chooseFromStripMenu(*w, w->chartList.front(), {"Setting", "View", item});
        pump([] { return false; }, 100);
        std::vector<Shown> out;
        for (const EQ_ARHIV &e : w->chartList) {
            TDiagChart *c = e.cntrl.Graphics;
            c->replot(); // what the next paint shows
            const QMargins m = c->axisRect()->margins();
            out.push_back({c->width(), m.left(), m.right(), c->yAxis->padding(), c->yAxis2->padding()});
        }
        return out;
    };
    const std::vector<Shown> one = layOut("OneInLine");
    EXPECT_EQ(w->config.Single, 1);
    const std::vector<Shown> two = layOut("TwoInLine");
    EXPECT_EQ(w->config.Single, 0);
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GT(one[i].width, 200) << i;
        EXPECT_LT(two[i].width, one[i].width) << i; // side by side
        EXPECT_EQ(one[i].leftRoom, one[i].width * 2 / 100) << i;
        EXPECT_EQ(one[i].rightRoom, one[i].width * 1 / 100) << i;
        EXPECT_EQ(two[i].leftRoom, two[i].width * 6 / 100) << i;
        EXPECT_EQ(two[i].rightRoom, two[i].width * 1 / 100) << i;
        // The room is part of the axis rectangle's margins, beyond the labels, which stay whole.
        EXPECT_EQ(one[i].left - one[i].leftRoom, two[i].left - two[i].leftRoom) << i;
        EXPECT_EQ(one[i].right - one[i].rightRoom, two[i].right - two[i].rightRoom) << i;
        EXPECT_GT(two[i].left - two[i].leftRoom, 0) << i;
    }

    // A wider window: the margins grow with the charts.
    TDiagChart *c = w->chartList.front().cntrl.Graphics;
    const int before = c->width();
    QWidget *window = w->window();
    window->resize(window->width() + 400, window->height());
    ASSERT_TRUE(pump([&] { return c->width() > before; }));
    EXPECT_EQ(c->yAxis->padding(), c->width() * 6 / 100);
    EXPECT_EQ(c->yAxis2->padding(), c->width() * 1 / 100);
    state.flClosing = true;
}

// What one strip draws, measured with the fonts it draws in: the value labels, the axis and strip
// titles, the legend's entries.
struct StripDrawing
{
    int valueLabels = 0;
    int cutTitles = 0;  // titles too long for their room
    int cutEntries = 0; // legend entries given less room than their text
};

// Checks that the chart's value labels stand apart, that each title is drawn whole or cut with "…"
// inside its room, and that each legend entry's text keeps to its own room, its value whole.
void expectApart(TDiagChart &c, StripDrawing &seen)
{
    c.replot();
    for (QCPAxis *a : {c.yAxis, c.yAxis2}) {
        const QFontMetrics fm(a->tickLabelFont());
        const QVector<double> ticks = a->tickVector();
        const QVector<QString> labels = a->tickVectorLabels();
        ASSERT_EQ(ticks.size(), labels.size());
        EXPECT_FALSE(ticks.isEmpty());
        seen.valueLabels += int(ticks.size());
        std::vector<QRectF> boxes;
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            const QRect b = fm.boundingRect(QRect(), Qt::TextDontClip, labels[i]);
            boxes.emplace_back(0, a->coordToPixel(ticks[i]) - b.height() / 2.0, b.width(), b.height());
        }
        for (std::size_t i = 1; i < boxes.size(); ++i)
            EXPECT_FALSE(boxes[i - 1].intersects(boxes[i]))
                << qPrintable(labels[qsizetype(i) - 1]) << " and " << qPrintable(labels[qsizetype(i)]);
    }

    // A title's line: whole where it fits, else its beginning and "…", inside the room.
    const auto title = [&](const QString &whole, const QString &shown, const QFont &font, int room) {
        const QFontMetrics fm(font);
        EXPECT_LE(fm.horizontalAdvance(shown), room) << qPrintable(shown);
        if (fm.horizontalAdvance(whole) <= room) {
            EXPECT_EQ(shown, whole);
            return;
        }
        ++seen.cutTitles;
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)))
            << qPrintable(whole) << " drawn as " << qPrintable(shown);
    };
    for (QCPAxis *a : {c.xAxis, c.yAxis, c.yAxis2}) {
        auto *axis = dynamic_cast<DiagAxis *>(a);
        ASSERT_NE(axis, nullptr);
        const int room = a->orientation() == Qt::Vertical ? c.axisRect()->height() : c.axisRect()->width();
        const QStringList whole = a->label().split(QLatin1Char('\n'));
        const QStringList shown = axis->shownLabel().split(QLatin1Char('\n'));
        ASSERT_EQ(shown.size(), whole.size());
        for (qsizetype i = 0; i < whole.size(); ++i)
            title(whole[i], shown[i], a->labelFont(), room);
    }
    title(c.titleText(), c.titleElement()->shownText(), c.titleElement()->font(), c.titleElement()->rect().width());

    const QFontMetrics fm(c.legend->font());
    std::vector<QRect> texts;
    for (int i = 0; i < c.legend->itemCount(); ++i) {
        auto *item = dynamic_cast<DiagLegendItem *>(c.legend->item(i));
        ASSERT_NE(item, nullptr);
        const QString whole = item->plottable()->name();
        const QString shown = item->shownText();
        const QRect r = item->rect();
        const QRect text(r.right() + 1 - item->textRoom(), r.top(), fm.horizontalAdvance(shown), r.height());
        EXPECT_LE(text.right(), r.right()) << qPrintable(shown);
        EXPECT_LE(text.right(), c.width()) << qPrintable(shown);
        if (shown != whole) {
            ++seen.cutEntries;
            EXPECT_TRUE(whole.contains(QStringLiteral(": ")));
            EXPECT_TRUE(shown.endsWith(whole.mid(whole.lastIndexOf(QStringLiteral(": ")))))
                << qPrintable(whole) << " drawn as " << qPrintable(shown);
        }
        for (const QRect &other : texts)
            EXPECT_FALSE(other.intersects(text)) << qPrintable(shown);
        texts.push_back(text);
    }
}

// Every strip height the strip menu offers, with the plot's labels and the window's own ones, one
// chart a row and two: the value labels stand apart, the titles show whole or end in "…", the
// legend's entries keep apart. Two a row at the lowest height, the charts were laid out before the
// first values widened their legends: the entries then share less room than their texts take and
// are cut, their values kept.
TEST_F(ChartMarginsE2E, LowStripsKeepTheirLabelsTitlesAndLegendsApart)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.resize(1200, 900);
    frm.show();
    TDiagnosticFrm *w = clickOpen(frm, frm.model.FindType(1)->findObject(1, 1), 2);
    ASSERT_NE(w, nullptr);
    chooseFromStripMenu(*w, w->chartList.front(), {"Setting", "View", "TwoInLine"});
    chooseFromStripMenu(*w, w->chartList.front(), {"Setting", "HeightMenu", "Vert100"});
    ASSERT_EQ(w->config.Single, 0);
    ASSERT_EQ(w->config.Height, 150);
    for (int32_t number : {1, 2})
        ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, number));
    ASSERT_TRUE(pump([&] {
        return std::all_of(w->chartList.begin(), w->chartList.end(),
                           [](const EQ_ARHIV &e) { return e.cntrl.Graphics->pointCount(2) > 0; });
    }));
    StripDrawing first;
    for (const EQ_ARHIV &e : w->chartList) {
        TDiagChart *c = e.cntrl.Graphics;
        c->replot();
        EXPECT_GT(c->legend->minimumOuterSizeHint().width(), c->legend->outerRect().width());
        expectApart(*c, first);
    }
    EXPECT_GT(first.cutEntries, 0);

    auto *labels = frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"))
                       ->findChild<QToolButton *>(QStringLiteral("LabelDefTB"));
    ASSERT_TRUE(labels && labels->isEnabled());
    StripDrawing lowest, higher;
    for (const char *row : {"TwoInLine", "OneInLine"}) {
        chooseFromStripMenu(*w, w->chartList.front(), {"Setting", "View", row});
        for (int own = 0; own < 2; ++own) {
            // The toolbar's button switches between the plot's labels and the window's own.
            const int32_t before = w->config.LabelDef;
            QTest::mouseClick(labels, Qt::LeftButton);
            ASSERT_NE(w->config.LabelDef, before);
            for (const char *height : {"Vert100", "Vert200", "VertHalf", "VertMax"}) {
                chooseFromStripMenu(*w, w->chartList.front(), {"Setting", "HeightMenu", height});
                for (const EQ_ARHIV &e : w->chartList) {
                    SCOPED_TRACE(std::string(row) + " " + height + (w->config.LabelDef ? "" : " own labels"));
                    expectApart(*e.cntrl.Graphics, std::string(height) == "Vert100" ? lowest : higher);
                }
            }
        }
    }
    EXPECT_EQ(w->config.Height, w->clientHeight());
    // The lowest strips cut their value axes' titles and show fewer labels.
    EXPECT_GT(lowest.cutTitles, 0);
    EXPECT_LT(lowest.valueLabels, higher.valueLabels / 3);
    state.flClosing = true;
}

TEST_F(ChartToolbarE2E, ToolbarSteersTheChartWindowOpenedFromTheTree)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    auto *bar = frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isEnabled());
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    const EquipObjectPtr station = modem->sttnPT.lock();
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    QCoreApplication::processEvents();

    MessageBoxSeam::setNextAnswer(IDNO);
    frm.TreeFrm->NetworkTree->setCurrentIndex(currentTelemetryNode(frm.TreeFrm->treeModel(), modem));
    auto *w = qobject_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 2 && bar->isEnabled(); }));
    EXPECT_EQ(frm.DiagLbl->text(), QStringLiteral(" ") + station->Name + QStringLiteral(" #") +
                                       QString::number(station->Number) + QStringLiteral("::") +
                                       modem->myType.lock()->Name);
    auto *sizeTB = bar->findChild<QToolButton *>(QStringLiteral("SizeTB"));
    ASSERT_TRUE(sizeTB && sizeTB->isEnabled());

    bar->findChild<QAction *>(QStringLiteral("SizeMin"))->trigger();
    EXPECT_EQ(w->config.Height, 150);
    EXPECT_EQ(sizeTB->text(), QStringLiteral("100 точек"));
    for (const EQ_ARHIV &e : w->chartList)
        EXPECT_EQ(e.cntrl.panel->height(), 150);

    bar->findChild<QAction *>(QStringLiteral("Time01hr"))->trigger();
    EXPECT_EQ(w->config.EndSec - w->config.BegSec, 3600);
    EXPECT_EQ(w->chartList.front().cntrl.Graphics->xAxis->range().upper, w->config.EndSec);

    auto *marks = bar->findChild<QToolButton *>(QStringLiteral("MarksTB"));
    marks->click();
    EXPECT_EQ(w->config.Marks, 1);
    EXPECT_TRUE(marks->isChecked());
    // The popup's item runs the same command: the flag goes off and the button follows.
    w->DiagMenu->findChild<QAction *>(QStringLiteral("ValueLabel"))->trigger();
    EXPECT_EQ(w->config.Marks, 0);
    EXPECT_FALSE(marks->isChecked());
    EXPECT_EQ(marks->toolTip(), QStringLiteral("Показать метки значений"));

    // The create button removes the strips and builds them again.
    auto *create = bar->findChild<QToolButton *>(QStringLiteral("CurntDiagTB"));
    ASSERT_TRUE(create && create->isEnabled());
    create->click();
    EXPECT_TRUE(w->chartList.empty() || std::none_of(w->chartList.begin(), w->chartList.end(),
                                                     [](const EQ_ARHIV &e) { return e.cntrl.Graphics; }));
    MessageBoxSeam::setNextAnswer(IDNO);
    create->click();
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 2 && w->chartList.front().cntrl.Graphics; }));
    if (!qEnvironmentVariableIsEmpty("DUVE_SHOT_DIR")) {
        frm.resize(1280, 900);
        frm.show();
        pump([] { return false; }, 300);
        frm.grab().save(qEnvironmentVariable("DUVE_SHOT_DIR") + QStringLiteral("/chart_toolbar.png"));
    }
}

// Removing a window's strips leaves its create button usable, also after the toolbar has turned
// to another chart window and back; the buttons that need strips wait for them.
TEST_F(ChartToolbarE2E, CreateButtonRebuildsTheStripsAfterTheToolbarTurnedAway)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    auto *bar = frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"));
    ASSERT_NE(bar, nullptr);
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    const EquipObjectPtr amplifier = frm.model.FindType(2)->findObject(1, 1);
    ASSERT_TRUE(modem && amplifier);
    const EquipObjectPtr station = modem->sttnPT.lock();
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    QCoreApplication::processEvents();
    const auto open = [&](const EquipObjectPtr &o) {
        MessageBoxSeam::setNextAnswer(IDNO);
        frm.TreeFrm->NetworkTree->setCurrentIndex(currentTelemetryNode(frm.TreeFrm->treeModel(), o));
        return qobject_cast<TDiagnosticFrm *>(o->TmiDiagFrm.data());
    };
    const auto button = [bar](const char *name) { return bar->findChild<QToolButton *>(QLatin1String(name)); };
    const QString create = QStringLiteral("Создать графики текущей диагностики");
    const QString remove = QStringLiteral("Удалить графики текущей диагностики");
    const char *const needStrips[] = {"SingleViewTB", "SizeTB",  "SeriesTB", "TimeTB",  "AutoTB",
                                      "MarksTB",      "FirstTB", "PrevTB",   "PrintTB", "ToUpTlBtn"};

    TDiagnosticFrm *a = open(modem);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(pump([&] { return a->chartList.size() == 2 && bar->isEnabled(); }));
    a->config.BegSec = 600; // the back buttons would be usable with strips
    button("CurntDiagTB")->click();
    ASSERT_TRUE(a->chartList.empty());
    const auto expectEmpty = [&](const char *when) {
        EXPECT_TRUE(bar->isEnabled()) << when;
        EXPECT_TRUE(button("CurntDiagTB")->isEnabled()) << when;
        EXPECT_EQ(button("CurntDiagTB")->toolTip(), create) << when;
        for (const char *name : needStrips)
            EXPECT_FALSE(button(name)->isEnabled()) << name << " " << when;
    };
    expectEmpty("after the strips went");

    TDiagnosticFrm *b = open(amplifier);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    ASSERT_TRUE(pump([&] { return !b->chartList.empty() && b->chartList.front().cntrl.Graphics; }));
    ASSERT_TRUE(pump([&] { return button("CurntDiagTB")->toolTip() == remove; }));
    EXPECT_TRUE(button("SizeTB")->isEnabled());

    ASSERT_EQ(open(modem), a);
    ASSERT_TRUE(pump([&] { return button("CurntDiagTB")->toolTip() == create; }));
    expectEmpty("after the toolbar came back");

    MessageBoxSeam::setNextAnswer(IDNO);
    button("CurntDiagTB")->click();
    ASSERT_EQ(a->chartList.size(), 2u);
    EXPECT_TRUE(a->chartList.front().cntrl.Graphics);
    EXPECT_EQ(button("CurntDiagTB")->toolTip(), remove);
    for (const char *name : {"SingleViewTB", "SizeTB", "TimeTB", "AutoTB", "FirstTB", "PrevTB"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    // The other window kept its own strips throughout.
    EXPECT_FALSE(b->chartList.empty());
}

} // namespace
