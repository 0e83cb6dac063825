// The list report and its preview on their own: a list view printed to PDF and read back, the
// column slots a binding enables, the preview's page buttons, column widths and alignment menu.

#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "support/pdftext.h"
#include "support/printto.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::PdfText;

namespace {

const QStringList kArchiveColumns = {"Начало",    "Окончание",       "ЗС",      "Оборудование",
                                     "Сообщение", "Номер сообщения", "Описание"};
const QStringList kCommandColumns = {"Дата",         "Пользователь", "Хост",     "ЗС",
                                     "Оборудование", "Команда",      "Значение", "Результат"};

class ListPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::install(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(9, 30))));
        MessageBoxSeam::reset();
        report.PreviewForm = &preview;
        report.userName = [] { return QStringLiteral("oper"); };
        preview.Report = &report;
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(file());
        report.Printer = &pdf;
        view.setModel(&model);
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        MessageBoxSeam::reset();
    }

    QString file() const { return dir.filePath(QStringLiteral("list.pdf")); }

    // The preview lays its pages out from the event loop: waits for the last of them.
    void previewed()
    {
        report.Preview();
        const QDeadlineTimer deadline(60000);
        while (!preview.reportReady() && !deadline.hasExpired())
            QCoreApplication::processEvents();
        ASSERT_TRUE(preview.reportReady());
    }

    // A list of the given columns and rows; a cell text names its row and column.
    void fill(const QStringList &columns, int rows)
    {
        model.clear();
        model.setColumnCount(int(columns.size()));
        model.setHorizontalHeaderLabels(columns);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns.size(); ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r + 1).arg(c)));
    }

    QTemporaryDir dir;
    QPrinter pdf{QPrinter::HighResolution};
    QStandardItemModel model;
    QTreeView view;
    TChannelPrint report;
    TPreviewForm preview;
};

TEST_F(ListPrintTest, TheArchiveListPrintsAsNumberedA4LandscapePagesWithTitleAndFooter)
{
    fill(kArchiveColumns, 70);
    // A short row (its texts stop after the third column) and a text longer than its column.
    model.removeRows(3, 1);
    model.insertRow(3, {new QStandardItem("r4c0"), new QStandardItem("r4c1"), new QStandardItem("r4c2")});
    model.setItem(5, 6, new QStandardItem("первое второе третье четвёртое пятое шестое седьмое восьмое девятое конец"));
    // One word wider than its centred column.
    model.setItem(7, 1, new QStandardItem("ЖЖЖ01234567890123456789ЩЩЩ"));
    report.SetListView(&view);
    report.QRTitleLbl->setText(QStringLiteral("Архивные аварийные события"));

    const int pages = report.Print();
    const PdfText text = PdfText::read(file());
    ASSERT_TRUE(text.ok);
    ASSERT_GE(pages, 2);
    EXPECT_EQ(text.pages, pages);
    EXPECT_NEAR(text.pageSize.width(), 841.9, 1.0); // A4 landscape in points
    EXPECT_NEAR(text.pageSize.height(), 595.3, 1.0);
    ASSERT_EQ(text.pageTexts.size(), pages);

    for (int p = 0; p < pages; ++p) {
        const QString page = text.simplified(p);
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(page.contains(QStringLiteral("Архивные аварийные события")));
        EXPECT_TRUE(page.contains(QStringLiteral("№ п/п")));
        for (const QString &c : kArchiveColumns)
            EXPECT_TRUE(page.contains(c)) << c.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("Оператор: oper (15.12.2026)")));
        EXPECT_TRUE(page.contains(QStringLiteral("Страница %1").arg(p + 1)));
        // Slots 8 to 10 stay out of a seven-column list: no design caption of theirs.
        for (const char *c : {"Код завершения", "Модем", "Результат"})
            EXPECT_FALSE(page.contains(QString::fromUtf8(c))) << c;
    }
    // Every row once, numbered in list order, the short row with "+++" in its missing columns.
    const QString all = text.all();
    int at = 0;
    for (int r = 1; r <= 70; ++r) {
        const QRegularExpression line(QStringLiteral("(^|\\n)\\s*%1\\s+r%1c0\\s").arg(r));
        const QRegularExpressionMatch m = line.match(all, at);
        ASSERT_TRUE(m.hasMatch()) << r;
        at = int(m.capturedEnd());
    }
    EXPECT_EQ(all.count(QStringLiteral("+++")), 4);
    // A long text wraps: every word of it is printed.
    for (const char *w : {"первое", "пятое", "девятое", "конец"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(w))) << w;
    // A word wider than its column breaks inside; neither end is lost.
    for (const char *w : {"ЖЖЖ", "ЩЩЩ"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(w))) << w;
}

TEST_F(ListPrintTest, AnEmptyListPrintsNothingAndAFailedJobIsReported)
{
    fill(kCommandColumns, 0);
    report.SetListView(&view);
    EXPECT_EQ(report.Print(), 0);
    EXPECT_FALSE(QFile::exists(file()));

    // A printer that cannot start its job: the operator is told, not left with nothing.
    fill(kCommandColumns, 3);
    pdf.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/list.pdf")));
    preview.ToolBtn_PrntClick();
    const QList<MsgRequest> shown = MessageBoxSeam::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Печать списка не выполнена: принтер недоступен."));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Внимание"));

    // The printer got its own settings back after the report's job.
    pdf.setPageOrientation(QPageLayout::Portrait);
    pdf.setOutputFileName(file());
    EXPECT_GT(report.Print(), 0);
    EXPECT_EQ(pdf.pageLayout().orientation(), QPageLayout::Portrait);
}

TEST_F(ListPrintTest, BindingEnablesOneSlotPerColumnAndKeepsTheHeaderInStep)
{
    struct Case
    {
        int columns;
        int enabledSlots; // slot 0 and one per column, at most ten columns
        int sections;
    };
    // In this order: each binding starts from what the one before left.
    const Case cases[] = {{8, 9, 9}, {7, 8, 8}, {12, 11, 11}, {3, 4, 4}, {7, 8, 8}};
    for (const Case &c : cases) {
        QStringList columns;
        for (int i = 0; i < c.columns; ++i)
            columns << QStringLiteral("К%1").arg(i);
        fill(columns, 2);
        report.SetListView(&view);
        SCOPED_TRACE(c.columns);
        int enabled = 0;
        for (const TChannelPrint::ColumnSlot &s : report.ColumnLabels) {
            EXPECT_EQ(s.title->isEnabled(), s.value->isEnabled());
            enabled += s.title->isEnabled() ? 1 : 0;
        }
        EXPECT_EQ(enabled, c.enabledSlots);
        EXPECT_EQ(preview.sectionCount(), c.sections);
        EXPECT_EQ(report.ColumnLabels[1].title->text(), QStringLiteral("К0"));
        EXPECT_EQ(preview.HeaderControl->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("№ п/п"));
        for (int k = 0; k < preview.sectionCount(); ++k)
            EXPECT_EQ(preview.HeaderControl->sectionSize(k), report.ColumnLabels[std::size_t(k)].title->width());
        EXPECT_TRUE(preview.HeaderSync);
    }
    // Cell texts: the running number, the caption, a sub-item; "---" past the list's rows.
    report.RecordNo = 2;
    EXPECT_EQ(report.QRLabelPrint(report.ColumnLabels[0].value), QStringLiteral("2"));
    EXPECT_EQ(report.QRLabelPrint(report.ColumnLabels[1].value), QStringLiteral("r2c0"));
    EXPECT_EQ(report.QRLabelPrint(report.ColumnLabels[3].value), QStringLiteral("r2c2"));
    report.RecordNo = 3;
    EXPECT_EQ(report.QRLabelPrint(report.ColumnLabels[3].value), QStringLiteral("---"));
    EXPECT_EQ(report.QRSysData1Print(QStringLiteral("Оператор:15.12.2026")),
              QStringLiteral("Оператор: oper (15.12.2026)"));
    EXPECT_EQ(report.QRSysData1Print(QStringLiteral("15.12.2026")), QStringLiteral("15.12.2026"));
}

TEST_F(ListPrintTest, PreviewPageButtonsFollowThePageAndCount)
{
    fill(kArchiveColumns, 2);
    report.SetListView(&view);
    preview.show();
    previewed();
    ASSERT_EQ(preview.pageCount(), 1);
    for (QToolButton *b : {preview.ToolBtn_Frst, preview.ToolBtn_Prev, preview.ToolBtn_Next, preview.ToolBtn_Last})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(preview.Panels[1]->text(), QStringLiteral("1"));
    EXPECT_EQ(preview.Panels[3]->text(), QStringLiteral("1"));

    fill(kArchiveColumns, 90);
    previewed();
    ASSERT_GE(preview.pageCount(), 3);
    EXPECT_EQ(preview.Panels[3]->text(), QString::number(preview.pageCount()));
    EXPECT_FALSE(preview.ToolBtn_Frst->isEnabled());
    EXPECT_FALSE(preview.ToolBtn_Prev->isEnabled());
    EXPECT_TRUE(preview.ToolBtn_Next->isEnabled());
    EXPECT_TRUE(preview.ToolBtn_Last->isEnabled());
    preview.ToolBtn_Next->click();
    EXPECT_EQ(preview.Panels[1]->text(), QStringLiteral("2"));
    EXPECT_TRUE(preview.ToolBtn_Prev->isEnabled());
    preview.ToolBtn_Last->click();
    EXPECT_EQ(preview.currentPage(), preview.pageCount());
    EXPECT_FALSE(preview.ToolBtn_Next->isEnabled());
    preview.ToolBtn_Frst->click();
    EXPECT_EQ(preview.currentPage(), 1);

    // Zoom buttons: the pressed one is disabled, the other two enabled.
    preview.ToolBtn_ZtF->click();
    EXPECT_FALSE(preview.ToolBtn_ZtF->isEnabled());
    EXPECT_TRUE(preview.ToolBtn_ZtW->isEnabled() && preview.ToolBtn_Zin->isEnabled());
    EXPECT_EQ(preview.QRPreview->zoomMode(), ReportPreview::FitInView);

    // The header strip shows only through its button.
    EXPECT_TRUE(preview.HeaderControl->isHidden());
    preview.ToolBtn_Resize->click();
    EXPECT_FALSE(preview.HeaderControl->isHidden());
    EXPECT_TRUE(preview.ToolBtn_Resize->isChecked());
    preview.hide();
    preview.show();
    EXPECT_TRUE(preview.HeaderControl->isHidden());
    preview.hide();
}

TEST_F(ListPrintTest, WideningASectionMovesTheSlotsRightOfItAndRegenerates)
{
    fill(kCommandColumns, 5);
    report.SetListView(&view);
    preview.show();
    previewed();
    std::vector<QRect> before;
    for (const TChannelPrint::ColumnSlot &s : report.ColumnLabels)
        before.push_back(s.value->geometry());
    const int generated = preview.generations();

    preview.HeaderControl->resizeSection(2, preview.HeaderControl->sectionSize(2) + 10);
    EXPECT_EQ(preview.generations() - generated, 0); // posted: after the header's own handling
    QCoreApplication::sendPostedEvents(&report);
    EXPECT_EQ(preview.generations() - generated, 1);
    for (int i = 0; i < TChannelPrint::kSlots; ++i) {
        const QRect was = before[std::size_t(i)];
        const QLabel *title = report.ColumnLabels[std::size_t(i)].title;
        const QLabel *value = report.ColumnLabels[std::size_t(i)].value;
        SCOPED_TRACE(i);
        EXPECT_EQ(value->width(), was.width() + (i == 2 ? 10 : 0));
        EXPECT_EQ(value->x(), was.x() + (i > 2 ? 10 : 0));
        EXPECT_EQ(title->x(), value->x());
        EXPECT_EQ(title->width(), value->width());
    }

    // Switched off (a binding in progress, the window closed): the header leaves the report alone.
    preview.HeaderSync = false;
    preview.HeaderControl->resizeSection(4, 80);
    QCoreApplication::sendPostedEvents(&report);
    EXPECT_EQ(preview.generations() - generated, 1);
    EXPECT_EQ(report.ColumnLabels[4].title->width(), before[4].width());
    preview.hide();
}

TEST_F(ListPrintTest, TheColumnMenuAlignsAndRegeneratesUnlessTheItemIsTicked)
{
    fill(kCommandColumns, 5);
    report.SetListView(&view);
    preview.show();
    previewed();
    preview.ToolBtn_Resize->click();
    const int generated = preview.generations();
    const int x3 = preview.HeaderControl->sectionPosition(3) + 2;

    // A left click never opens the menu; a right click past the last section neither.
    preview.HeaderControlMouseUp(Qt::LeftButton, x3);
    EXPECT_FALSE(preview.PopupMenu->isVisible());
    const int end = preview.HeaderControl->sectionPosition(preview.sectionCount() - 1) +
                    preview.HeaderControl->sectionSize(preview.sectionCount() - 1);
    preview.HeaderControlMouseUp(Qt::RightButton, end + 5);
    EXPECT_FALSE(preview.PopupMenu->isVisible());

    preview.HeaderControlMouseUp(Qt::RightButton, x3);
    ASSERT_TRUE(preview.PopupMenu->isVisible());
    EXPECT_EQ(preview.Menu_Title->menuAction()->data().toInt(), 3);
    EXPECT_TRUE(preview.Menu_TCntr->isChecked()); // slot 3: title centred, values left
    EXPECT_TRUE(preview.Menu_VLeft->isChecked());
    EXPECT_FALSE(preview.Menu_VRght->isChecked());

    preview.Menu_VLeft->trigger(); // ticked already
    EXPECT_EQ(preview.generations() - generated, 0);
    EXPECT_TRUE(preview.Menu_VLeft->isChecked());
    preview.Menu_VRght->trigger();
    EXPECT_EQ(preview.generations() - generated, 1); // at once, not posted
    EXPECT_EQ(report.ColumnLabels[3].value->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(report.ColumnLabels[3].title->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    preview.PopupMenu->hide();
    preview.hide();
}

} // namespace
