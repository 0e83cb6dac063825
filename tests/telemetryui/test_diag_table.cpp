// Chart tables, printing and pictures of a chart window: strips written to table files and read
// back into an archive window's strips, marked strips printed page by page and saved as one
// picture, on a small model with strips of a fixed size.

#include "archive/ui/arhiv.h"
#include "main/settings.h"
#include "model/objtypes.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "support/recprinter.h"
#include "support/tmimodel.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace duve;
using duve::test::TmiParamSpec;

namespace {

constexpr double kNullValue = std::numeric_limits<double>::quiet_NaN();

// An archive window of three strips of type 5 at station 1, each chart 600 x 200.
struct TableFixture
{
    // Uses the archive window's own chart window with the fixture's host. Three strips are pushed
    // into its list by hand, with sort keys equal to their order indices, before CreateGraphics
    // builds their charts.
    TableFixture()
    {
        MessageBoxSeam::reset();
        type = test::addTmiType(
            model, 5,
            {{QStringLiteral("Level"), 'F', 0, 1, 0, 0, QStringLiteral("Уровень"), 1, 1, 1, QStringLiteral("дБ")},
             {QStringLiteral("Berr"), 'D', 4, 0, 0, 0, QStringLiteral("BER"), 2}});
        type->TmiPrm.emplace();
        // Both parameters get a chart range of 0 to 100.
        for (const ParameterPtr &p : *type->Params) {
            p->chartMin = 0;
            p->chartMax = 100;
            type->TmiPrm->push_back(p);
        }
        // The time-out of 350 decides where table reading inserts a null point between rows.
        settings.IniData.TmiTimeout = 350;
        // With GMT time, a point at 110 s is expected in a table as 00:01:50.
        settings.IniData.GmtTime = true;
        host.settings = &settings;
        host.CurrentDate = &today;
        host.log = &log;
        host.state = &state;
        host.print.PrintFrm = [this] { return &printFrm; };
        // Counts how often the layout dialog is run. Returning false acts as a cancelled dialog.
        host.print.runPrintFrm = [this](ChartPrintLayout &) {
            ++layoutShown;
            return layoutAnswer;
        };
        host.print.printer = [this] { return printer.get(); };
        // Records the proposed picture name. An empty pictureName acts as a cancelled save.
        host.print.SaveDialog = [this](const QString &proposed) {
            proposedPicture = proposed;
            return pictureName;
        };

        w = archive.DiagFrm;
        w->host = &host;
        for (int i = 1; i <= 3; ++i) {
            EQ_ARHIV e;
            EquipObjectPtr o = test::addTmiObject(model, *type, 1, i);
            o->Access = 1;
            o->OrderIndex = (i - 1) * 10;
            e.object = o;
            e.sortKey = o->OrderIndex;
            w->chartList.push_back(e);
        }
        w->object = w->chartList.front().object;
        w->CreateGraphics();
        // Charts are resized after creation so printing and pictures work from a fixed 600 x 200.
        for (EQ_ARHIV &e : w->chartList)
            e.cntrl.Graphics->resize(600, 200);
        // Table file names and titles take this date, e.g. 2016_06_14 and <<14.06.2016>>.
        archive.chosenDate = QDate(2016, 6, 14);
        w->SaveDialog = [this](const QString &proposed) {
            proposedTable = proposed;
            return saveName;
        };
        w->OpenDialog = [this] { return openNames; };
    }
    ~TableFixture() { MessageBoxSeam::reset(); }

    // Looks up a strip by list position, starting at 0.
    TDiagChart *chart(int i) const { return w->chartList[std::size_t(i)].cntrl.Graphics; }
    // Fills series 0 (Level) and 1 (BER) with points at 100 and 110, null points at 509, and
    // points at 510.
    void fill(int i)
    {
        TDiagChart *c = chart(i);
        c->addXY(0, 100, 12.5, 0);
        c->addXY(1, 100, 1.2e-5, 0);
        c->addXY(0, 110, 12.55, 0);
        c->addXY(1, 110, 3e-7, 0);
        c->addNullXY(0, 509, 0);
        c->addNullXY(1, 509, 0);
        c->addXY(0, 510, -3.9, 0);
        c->addXY(1, 510, 0, 0);
    }
    static std::vector<std::pair<double, double>> points(const TDiagChart *c, int s)
    {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < c->pointCount(s); ++i)
            out.emplace_back(c->xAt(s, i), c->yAt(s, i));
        return out;
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    NetworkModel model;
    ObjectTypePtr type;
    MainSettings settings;
    QDate today{2026, 12, 14};
    TransportState state;
    Log log{state, QString()};
    DiagHost host;
    TArhivFrm archive;
    TDiagnosticFrm *w = nullptr;
    // What the layout dialog leaves behind: margins, a chart height in printer pixels (0: the
    // chart's own) and the number of marked charts it laid out.
    struct Layout : ChartPrintLayout
    {
        // Counts only strips that are marked and have a chart.
        void SetCharts(const std::vector<EQ_ARHIV> &charts, int32_t) override
        {
            count = 0;
            for (const EQ_ARHIV &e : charts)
                count += e.mark != 0 && e.cntrl.Graphics ? 1 : 0;
        }
        double top() const override { return margin; }
        double left() const override { return margin; }
        double right() const override { return margin; }
        double bottom() const override { return margin; }
        int imageHeight() const override { return height; }
        int imageCount() const override { return count; }
        double margin = 10;
        int height = 0;
        int count = 0;
    } printFrm;
    test::PrintRecorder recorder;
    std::unique_ptr<QPrinter> printer = recorder.printer();
    bool layoutAnswer = true;
    int layoutShown = 0;
    QString saveName, proposedTable, pictureName, proposedPicture;
    QStringList openNames;
};

bool readOnly(const QString &path)
{
    // A file counts as read-only when none of the owner, group or other write bits is set.
    return !(QFile::permissions(path) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

bool samePoints(const std::vector<std::pair<double, double>> &a, const std::vector<std::pair<double, double>> &b)
{
    if (a.size() != b.size())
        return false;
    // NaN never equals itself, so two null points are matched by both being NaN rather than by
    // comparing values.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || (std::isnan(a[i].second) != std::isnan(b[i].second)) ||
            (!std::isnan(a[i].second) && a[i].second != b[i].second))
            return false;
    return true;
}

} // namespace

TEST(DiagTable, AStripWrittenAndReadBackHasTheSameSeries)
{
    TableFixture f;
    f.fill(0);
    const auto level = TableFixture::points(f.chart(0), 0);
    const auto ber = TableFixture::points(f.chart(0), 1);
    f.saveName = f.path(QStringLiteral("strip.txt"));
    f.w->currentChart = f.chart(0);
    f.w->ToTableClick(false);
    // The proposed name is the strip's title plus ".txt".
    EXPECT_EQ(f.proposedTable, QStringLiteral("Объект 1 #1.txt"));
    ASSERT_TRUE(QFile::exists(f.saveName));
    EXPECT_TRUE(readOnly(f.saveName));
    EXPECT_EQ(f.w->currentChart, nullptr);

    // Read into the second strip, after the first was moved on: same times and values.
    f.archive.chosenDate = QDate(2020, 1, 1);
    f.openNames = {f.saveName};
    f.w->currentChart = f.chart(1);
    f.w->FromTableClick();
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    EXPECT_TRUE(samePoints(TableFixture::points(f.chart(1), 0), level));
    EXPECT_TRUE(samePoints(TableFixture::points(f.chart(1), 1), ber));
    // A strip loaded from a file turns white. Strips without loaded data stay silver.
    EXPECT_EQ(f.chart(1)->backColor(), clWhite);
    EXPECT_EQ(f.chart(1)->titleText(), QStringLiteral("<<14.06.2016>>Объект 1 #1"));
    EXPECT_EQ(f.archive.chosenDate, QDate(2016, 6, 14));
    EXPECT_EQ(f.archive.ArhDataLbl->text(), QStringLiteral("Загрузка из файла"));
    // Both writing and reading end the selection.
    EXPECT_EQ(f.w->currentChart, nullptr);
}

TEST(DiagTable, AllStripsGoUnderTheirOwnNamesReadOnlyAndReplaceEarlierExports)
{
    TableFixture f;
    f.fill(2);
    f.saveName = f.path(QStringLiteral("a.txt"));
    // Exporting all strips ignores the chosen file name. Each strip is written to the chosen
    // folder under a name built from date, station, type and number.
    const QStringList names = {QStringLiteral("2016_06_14_st01__t005_n01.txt"),
                               QStringLiteral("2016_06_14_st01__t005_n02.txt"),
                               QStringLiteral("2016_06_14_st01__t005_n03.txt")};
    // The second round overwrites the read-only files of the first.
    for (int round = 0; round < 2; ++round) {
        f.w->currentChart = f.chart(0);
        f.w->ToTableClick(true);
        EXPECT_FALSE(QFile::exists(f.saveName));
        for (const QString &n : names) {
            ASSERT_TRUE(QFile::exists(f.path(n))) << n.toStdString();
            EXPECT_TRUE(readOnly(f.path(n))) << n.toStdString();
        }
        f.chart(0)->addXY(0, 1000 + round, 7, 0);
    }
    QFile first(f.path(names[0]));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The second round saw the point added after the first.
    EXPECT_TRUE(first.readAll().contains("\t1000\t00:16:40\t7.0\t\t\r\n"));
    QFile third(f.path(names[2]));
    ASSERT_TRUE(third.open(QIODevice::ReadOnly));
    // The row with ID 2 holds strip 3's points at 110 s.
    EXPECT_TRUE(third.readAll().contains("\r\n2\t110\t00:01:50\t12.55\t3e-07\t\r\n"));
}

TEST(DiagTable, WithoutACurrentStripOrWithTheDialogCancelledNothingIsWritten)
{
    TableFixture f;
    f.saveName = f.path(QStringLiteral("a.txt"));
    // Without a current strip, no save dialog is offered.
    f.w->ToTableClick(true);
    EXPECT_TRUE(f.proposedTable.isEmpty());
    // An empty answer from the dialog stands for a cancel, after which no file is written.
    f.saveName.clear();
    f.w->currentChart = f.chart(0);
    f.w->ToTableClick(false);
    EXPECT_FALSE(f.proposedTable.isEmpty());
    EXPECT_TRUE(QDir(f.dir.path()).isEmpty());
}

TEST(DiagTable, AFileThatIsNotTheStripsIsRefusedAndTheStripKeepsItsPoints)
{
    const QString head = QStringLiteral("Type=5\r\n<<14.06.2016>>t\r\n");
    const QString good = head + QStringLiteral("ID\tTime1\tTime2\tBER\t\r\n1\t5\t00:00:05\t1\t\r\n");
    struct Case
    {
        const char *name;
        QString text;
        QString message;
    } cases[] = {
        {"other type", QString(good).replace(QLatin1String("=5"), QLatin1String("=6")),
         QStringLiteral("не содержит ТМИ данного типа оборудования")},
        {"no header", head, QStringLiteral("не содержит правильного описания ТМИ данного типа оборудования")},
        {"long line",
         good + QStringLiteral("2\t6\t00:00:06\t") + QString(70000, QLatin1Char('1')) + QStringLiteral("\t\r\n"),
         QStringLiteral("содержит строку 5 длиннее 65535 символов")},
    };
    for (const Case &c : cases) {
        TableFixture f;
        f.fill(0);
        const auto before = TableFixture::points(f.chart(0), 0);
        const QString bad = f.path(QStringLiteral("bad.txt"));
        const QString next = f.path(QStringLiteral("next.txt"));
        for (const auto &[p, text] : {std::pair{bad, c.text}, std::pair{next, good}}) {
            QFile out(p);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            // Table files are written in CP1251 here.
            out.write(toCp1251(text));
        }
        f.openNames = {bad, next};
        f.w->currentChart = f.chart(0);
        f.w->FromTableClick();
        // The first bad file stops the command with one information box naming the file.
        ASSERT_EQ(MessageBoxSeam::shown().size(), 1) << c.name;
        const MsgRequest box = MessageBoxSeam::shown().front();
        EXPECT_EQ(box.text, QStringLiteral("Выбранный файл '") + bad + QStringLiteral("' ") + c.message) << c.name;
        EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
        EXPECT_EQ(box.icon, MsgIcon::Information);
        // The strip keeps its points and silver background.
        EXPECT_TRUE(samePoints(TableFixture::points(f.chart(0), 0), before)) << c.name;
        EXPECT_EQ(f.chart(0)->backColor(), clSilver) << c.name;
        // The command stopped: the file after it was not read into the next strip.
        EXPECT_EQ(f.chart(1)->pointCount(1), 0) << c.name;
        EXPECT_EQ(f.w->currentChart, nullptr) << c.name;
    }
}

TEST(DiagTable, SeveralFilesFillTheFollowingStripsUntilTheLastStrip)
{
    TableFixture f;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        const QString p = f.path(QStringLiteral("f%1.txt").arg(i));
        QFile out(p);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Each file has BER rows at 100 and 500 s, with value i + 1.
        out.write(toCp1251(QStringLiteral("Type=5\r\n<<14.06.2016>>t%1\r\nID\tTime1\tTime2\tBER\t\r\n"
                                          "1\t100\t00:01:40\t%1\t\r\n2\t500\t00:08:20\t%1\t\r\n")
                               .arg(i + 1)));
        files << p;
    }
    f.openNames = files;
    f.w->currentChart = f.chart(1);
    f.w->FromTableClick();
    // Reading starts at the current strip (list position 1). Strip 0 is left alone, and the third
    // file finds no strip left.
    EXPECT_EQ(f.chart(0)->pointCount(1), 0);
    EXPECT_EQ(f.chart(0)->backColor(), clSilver);
    for (int i : {1, 2}) {
        EXPECT_EQ(f.chart(i)->titleText(), QStringLiteral("<<14.06.2016>>t%1").arg(i)) << i;
        // 400 s apart with a time-out of 350: a null point one second before the second row.
        const auto p = TableFixture::points(f.chart(i), 1);
        ASSERT_EQ(p.size(), 3u) << i;
        EXPECT_EQ(p[0], std::make_pair(100.0, double(i)));
        EXPECT_EQ(p[1].first, 499);
        EXPECT_TRUE(std::isnan(p[1].second));
        EXPECT_EQ(p[2], std::make_pair(500.0, double(i)));
    }
}

TEST(DiagTable, ReadingBackIsOfferedInArchiveWindowsOnly)
{
    TableFixture f;
    QAction *from = f.w->DiagMenu->findChild<QAction *>(QStringLiteral("FromTable"));
    QAction *to = f.w->DiagMenu->findChild<QAction *>(QStringLiteral("ToTable"));
    ASSERT_TRUE(from && to);
    EXPECT_TRUE(to->isEnabled());
    f.w->currentChart = f.chart(0);
    // The read-back item is decided when the menu is about to show. An archive window with a
    // current strip enables it.
    emit f.w->DiagMenu->aboutToShow();
    EXPECT_TRUE(from->isEnabled());

    // A chart window with no archive window has the item disabled.
    TDiagnosticFrm free(nullptr, &f.host);
    QAction *freeFrom = free.DiagMenu->findChild<QAction *>(QStringLiteral("FromTable"));
    emit free.DiagMenu->aboutToShow();
    EXPECT_FALSE(freeFrom->isEnabled());
}

TEST(DiagPrint, ThreeMarkedChartsTwoToAPageAreNumberedPageOneAndTwoOfTwo)
{
    TableFixture f;
    for (EQ_ARHIV &e : f.w->chartList)
        e.mark = 1;
    f.w->markMode = 1;
    f.archive.EquipCmBox->addItem(QStringLiteral("ЗС Москва"));
    f.printFrm.margin = 5;
    // A chart height of 100 mm in printer pixels fits two charts on a page. Three marked charts
    // therefore take two pages.
    f.printFrm.height = int(100 / 25.4 * f.recorder.dpi);
    f.w->PrintTBClick();
    EXPECT_EQ(f.layoutShown, 1);
    EXPECT_EQ(f.recorder.jobs, 1);
    ASSERT_EQ(f.recorder.pages.size(), 2u);
    const QString title = QStringLiteral("Архив: ЗС Москва 14.06.2016 ");
    std::vector<QString> pages;
    for (const QStringList &texts : f.recorder.pages)
        pages.push_back(texts.join(QString()));
    for (int page = 0; page < 2; ++page) {
        EXPECT_TRUE(pages[std::size_t(page)].contains(title)) << pages[std::size_t(page)].toStdString();
        EXPECT_TRUE(pages[std::size_t(page)].contains(QStringLiteral("Page %1/2").arg(page + 1)))
            << pages[std::size_t(page)].toStdString();
    }
    // Two charts on the first page, one on the second: each chart draws its own title.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Объект 1 #1")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Объект 2 #2")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Объект 3 #3")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Объект 3 #3")));
    EXPECT_EQ(f.recorder.docName, QStringLiteral("ЗС Москва  14.06.2016 "));
    // A finished print clears every mark and the mark mode.
    for (const EQ_ARHIV &e : f.w->chartList)
        EXPECT_EQ(e.mark, 0);
    EXPECT_EQ(f.w->markMode, 0);
}

TEST(DiagPrint, TheScreenSizeCountsItsPagesToo)
{
    // At the charts' screen height three charts fit on one page.
    TableFixture f;
    for (EQ_ARHIV &e : f.w->chartList)
        e.mark = 1;
    f.w->markMode = 1;
    // A height of 0 uses the charts' own 200 px, at which all three fit on one page.
    f.printFrm.height = 0;
    f.w->PrintTBClick();
    ASSERT_EQ(f.recorder.pages.size(), 1u);
    EXPECT_TRUE(f.recorder.pages[0].join(QString()).contains(QStringLiteral("Page 1/1")));
}

TEST(DiagPrint, ACancelledLayoutOrSaveDialogKeepsTheMarks)
{
    TableFixture f;
    f.w->chartList[0].mark = 1;
    f.w->markMode = 1;
    // A cancelled layout dialog sends no print job and keeps the marks.
    f.layoutAnswer = false;
    f.w->PrintTBClick();
    EXPECT_EQ(f.recorder.jobs, 0);
    EXPECT_EQ(f.w->chartList[0].mark, 1);
    EXPECT_EQ(f.w->markMode, 1);

    f.w->chartList[0].mark = 2;
    f.w->markMode = 2;
    // In save mode, an empty picture name writes nothing and keeps the mark.
    f.pictureName.clear();
    f.w->PrintTBClick();
    EXPECT_EQ(f.w->chartList[0].mark, 2);
    EXPECT_TRUE(QDir(f.dir.path()).isEmpty());
}

TEST(DiagPrint, MarkedChartsAreSavedAsOnePictureInTheFormatOfItsName)
{
    struct Case
    {
        const char *chosen;
        const char *written;
        QByteArray magic;
    } cases[] = {
        {"p.png", "p.png", QByteArray("\x89PNG")},  {"p.bmp", "p.bmp", QByteArray("BM")},
        {"p.jpg", "p.jpg", QByteArray("\xFF\xD8")}, {"p.JPEG", "p.JPEG", QByteArray("\xFF\xD8")},
        {"p", "p.jpg", QByteArray("\xFF\xD8")},
    };
    for (const Case &c : cases) {
        TableFixture f;
        f.chart(0)->resize(600, 200);
        f.chart(2)->resize(500, 150);
        f.w->chartList[0].mark = 2;
        f.w->chartList[2].mark = 2;
        f.w->markMode = 2;
        f.pictureName = f.path(QLatin1String(c.chosen));
        f.w->PrintTBClick();
        const QString written = f.path(QLatin1String(c.written));
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.chosen;
        EXPECT_TRUE(file.read(8).startsWith(c.magic)) << c.chosen;
        const QImage image(written);
        // The picture is a title band of one text line plus 10, followed by the marked charts
        // stacked. Here 200 + 150 high and 600 wide, the wider of the two.
        const int band = QFontMetrics(f.w->font()).height() + 10;
        EXPECT_EQ(image.size(), QSize(600, band + 200 + 150)) << c.chosen;
        EXPECT_EQ(f.w->chartList[0].mark, 0);
        EXPECT_EQ(f.w->markMode, 0);
    }
}

TEST(DiagPrint, PictureDialogOffersOnlyFormatsThatCanBeWritten)
{
    // The filter offers PNG and BMP and leaves out EMF and WMF.
    const QString filter = TDiagnosticFrm::pictureFilter();
    EXPECT_TRUE(filter.contains(QLatin1String("*.png")));
    EXPECT_TRUE(filter.contains(QLatin1String("*.bmp")));
    EXPECT_FALSE(filter.contains(QLatin1String("emf")));
    EXPECT_FALSE(filter.contains(QLatin1String("wmf")));
}
