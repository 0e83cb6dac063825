// "Печать списка..." through the real main window against the simulator: the command and event
// archive lists shown in the report's preview and printed on the main window's printer to PDF,
// read back page by page.

#include "alarms/ui/alarm.h"
#include "app/statusbar.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "support/alarmstation.h"
#include "support/pdftext.h"
#include "support/printto.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

using namespace duve;
using duve::test::PdfText;

namespace {

class ListPrintE2E : public test::AlarmWorkstationE2E
{
protected:
    void SetUp() override
    {
        test::AlarmWorkstationE2E::SetUp();
        Clock::install(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0))));
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        test::AlarmWorkstationE2E::TearDown();
    }

    // Prints the list of the tab through the alarm window's menu and the preview's print button.
    PdfText printList(TMainFrm &frm, QWidget *tab, const QString &name)
    {
        TAlarmFrm *w = frm.AlarmFrm;
        w->AlarmMsgTabCntrl->setCurrentWidget(tab);
        w->Menu_Print->setEnabled(true);
        w->Menu_Print->trigger();
        EXPECT_TRUE(preview.isVisible());
        EXPECT_TRUE(pump([&] { return preview.reportReady(); }));
        // For a look by eye when DUVE_SCREENSHOTS names a folder: the preview with its column strip.
        if (const QString shots = qEnvironmentVariable("DUVE_SCREENSHOTS"); !shots.isEmpty()) {
            preview.ToolBtn_Resize->click();
            QCoreApplication::processEvents();
            preview.grab().save(shots + QStringLiteral("/preview-") + name + QStringLiteral(".png"));
            preview.ToolBtn_Resize->click();
        }
        // No printer on the system: the job goes to the file the operator names.
        const QString file = dir.filePath(name);
        frm.printer()->setOutputFormat(QPrinter::PdfFormat);
        frm.PrintFileDialog = [file](const QString &) { return file; };
        preview.ToolBtn_Prnt->click();
        EXPECT_TRUE(pump([&] { return !preview.printing(); }));
        preview.hide();
        PdfText text = PdfText::read(file);
        EXPECT_TRUE(text.ok);
        EXPECT_EQ(text.pages, preview.pageCount());
        return text;
    }

    void checkPages(const PdfText &text, const QString &title, const QStringList &columns, int rows)
    {
        ASSERT_GE(text.pages, 2);
        EXPECT_NEAR(text.pageSize.width(), 841.9, 1.0);
        EXPECT_NEAR(text.pageSize.height(), 595.3, 1.0);
        for (int p = 0; p < text.pages; ++p) {
            SCOPED_TRACE(p + 1);
            const QString page = text.simplified(p);
            EXPECT_TRUE(page.startsWith(title)) << page.left(80).toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("№ п/п")));
            for (const QString &c : columns)
                EXPECT_TRUE(page.contains(c)) << c.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("Оператор: %1 (15.12.2026)").arg(userName)));
            EXPECT_TRUE(page.contains(QStringLiteral("Страница %1").arg(p + 1)));
        }
        // Numbers 1 to N at the starts of the rows, in order.
        const QString all = text.all();
        qsizetype at = 0;
        for (int r = 1; r <= rows; ++r) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\n\\s*%1\\s").arg(r)).match(all, at);
            ASSERT_TRUE(m.hasMatch()) << r;
            at = m.capturedEnd() - 1;
        }
        EXPECT_FALSE(QRegularExpression(QStringLiteral("\\n\\s*%1\\s").arg(rows + 1)).match(all, at).hasMatch());
    }

    QTemporaryDir dir;
    TChannelPrint report;
    TPreviewForm preview;
};

TEST_F(ListPrintE2E, TheCommandAndArchiveListsPrintAsNumberedPages)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *w = frm.AlarmFrm;
    frm.bindListPrint(&report, &preview);
    ASSERT_EQ(w->ChannelPrint, &report);
    ASSERT_EQ(preview.Report, &report);

    const ObjectTypePtr modems = frm.model.FindType(1);
    const ObjectTypePtr stations = frm.model.FindType(0);
    ASSERT_TRUE(modems && stations);
    std::vector<COMMND_ARH> commands;
    for (int i = 0; i < 45; ++i) {
        COMMND_ARH c;
        c.day = 14;
        c.month = 12;
        c.year = 2026;
        c.time = 3600 + i * 60;
        c.numzs = 1;
        c.typeeq = 1;
        c.numeq = 1;
        c.commnd = 5;
        c.cmdText = QStringLiteral("cmd");
        c.user = QStringLiteral("oper");
        c.host = QStringLiteral("h");
        c.sttnPT = stations->findObject(0, 1);
        commands.push_back(c);
    }
    w->ShowCommands(commands);
    ASSERT_EQ(w->CommndListView->model()->rowCount(), 45);
    w->CommndArhLbl->setText(QStringLiteral("   Архив команд управления:"));
    const PdfText cmd = printList(frm, w->MaintncSheet, QStringLiteral("commands.pdf"));
    EXPECT_EQ(report.QRTitleLbl->text(), QStringLiteral("Архив команд управления:"));
    checkPages(cmd, QStringLiteral("Архив команд управления:"),
               {"Дата", "Пользователь", "Хост", "ЗС", "Оборудование", "Команда", "Значение", "Результат"}, 45);
    EXPECT_FALSE(cmd.all().contains(QStringLiteral("Код завершения")));

    std::vector<ALARM_DATA> events;
    for (int i = 0; i < 50; ++i) {
        ALARM_DATA a;
        a.Alarm.numzs = 1;
        a.Alarm.typeeq = 1;
        a.Alarm.numeq = 1;
        a.Alarm.type = 4;
        a.Alarm.seta = 2 + i % 2;
        a.Alarm.b_utime = 1765000000 + i * 60;
        a.e_utime = a.Alarm.b_utime + 30;
        a.typePT = modems;
        a.sttnPT = stations->findObject(0, 1);
        a.equipPT = modems->findObject(1, 1);
        a.Flags = AF_TYPE | AF_STATION | AF_EQUIP;
        events.push_back(a);
    }
    w->AddArchiveRows(events);
    w->ArhivLbl->setText(QStringLiteral("  Архив аварийных сообщений :"));
    w->FillArhListView(false);
    ASSERT_EQ(w->AlrmArhListView->model()->rowCount(), 50);
    const PdfText arh = printList(frm, w->AlarmArhivSheet, QStringLiteral("events.pdf"));
    const QString title = w->ArhivLbl->text().trimmed();
    checkPages(arh, title, {"Начало", "Окончание", "ЗС", "Оборудование", "Сообщение", "Номер сообщения", "Описание"},
               50);
    // Seven columns: the slots of an eighth to tenth column print nothing.
    for (const char *c : {"Результат", "Код завершения"})
        EXPECT_FALSE(arh.all().contains(QString::fromUtf8(c))) << c;
    EXPECT_EQ(preview.sectionCount(), 8);
    state.flClosing = true;
}

// Without a printer "Печать" asks for the file, proposing the working folder, says in the status
// bar where the job went, and replaces a file that is there only when the operator says so.
TEST_F(ListPrintE2E, WithoutAPrinterThePrintAsksForItsFileAndNeverReplacesOneUnasked)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *w = frm.AlarmFrm;
    // The program makes its report forms after the main window shows; a print command before
    // then has them made and bound at once.
    int made = 0;
    frm.makeListPrint = [&] {
        ++made;
        frm.bindListPrint(&report, &preview);
    };
    ASSERT_EQ(w->ChannelPrint, nullptr);
    const ObjectTypePtr stations = frm.model.FindType(0);
    ASSERT_TRUE(stations);
    std::vector<COMMND_ARH> commands;
    for (int i = 0; i < 3; ++i) {
        COMMND_ARH c;
        c.day = 14;
        c.month = 12;
        c.year = 2026;
        c.time = 3600 + i * 60;
        c.numzs = 1;
        c.commnd = 5;
        c.cmdText = QStringLiteral("cmd");
        c.user = QStringLiteral("oper");
        c.sttnPT = stations->findObject(0, 1);
        commands.push_back(c);
    }
    w->ShowCommands(commands);
    w->AlarmMsgTabCntrl->setCurrentWidget(w->MaintncSheet);
    w->Menu_Print->setEnabled(true);
    w->Menu_Print->trigger();
    ASSERT_TRUE(preview.isVisible());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(w->ChannelPrint, &report);
    frm.printer()->setOutputFormat(QPrinter::PdfFormat);

    const QString kept = QStringLiteral("не трогать");
    const auto writeKept = [&](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kept.toUtf8());
    };
    const auto isKept = [&](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll() == kept.toUtf8();
    };
    const auto isReport = [](const QString &path) {
        const PdfText text = PdfText::read(path);
        return text.ok && text.all().contains(QStringLiteral("Страница 1"));
    };
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    const QString b = dir.filePath(QStringLiteral("b.pdf"));
    struct Case
    {
        const char *name;
        QStringList chosen; // the file dialog's answers in turn; empty: cancelled
        QList<int> replace; // the answers to "replace?", in turn
        bool aThere;        // a.pdf is there before the print
        QString written;    // the file that gets the report, empty: none
        int questions;      // "replace?" boxes shown
    };
    const Case cases[] = {
        {"cancelled", {QString()}, {}, false, QString(), 0},
        {"a new file", {a}, {}, false, a, 0},
        {"kept, then cancelled", {a, QString()}, {IDNO}, true, QString(), 1},
        {"kept, then another", {a, b}, {IDNO}, true, b, 1},
        {"replaced when asked", {a}, {IDYES}, true, a, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(a);
        QFile::remove(b);
        if (c.aThere)
            writeKept(a);
        MessageBoxSeam::reset();
        for (const int answer : c.replace)
            MessageBoxSeam::setNextAnswer(answer);
        frm.StatusPnl->MsgNamePnl->clear();
        QStringList proposed;
        int asked = 0;
        frm.PrintFileDialog = [&](const QString &p) {
            proposed << p;
            return asked < c.chosen.size() ? c.chosen[asked++] : QString();
        };
        preview.ToolBtn_Prnt->click();
        EXPECT_TRUE(pump([&] { return !preview.printing(); }));

        EXPECT_EQ(asked, c.chosen.size());
        ASSERT_FALSE(proposed.isEmpty());
        EXPECT_EQ(QFileInfo(proposed[0]).absolutePath(), QDir::current().absolutePath());
        const QList<MsgRequest> shown = MessageBoxSeam::shown();
        ASSERT_EQ(shown.size(), c.questions);
        for (const MsgRequest &q : shown) {
            EXPECT_EQ(q.buttons, MB_YESNO);
            EXPECT_TRUE(q.text.contains(QDir::toNativeSeparators(a))) << q.text.toStdString();
        }
        if (c.aThere && c.written != a)
            EXPECT_TRUE(isKept(a));
        if (c.written.isEmpty()) {
            EXPECT_TRUE(frm.StatusPnl->MsgNamePnl->text().isEmpty());
            EXPECT_FALSE(QFile::exists(b));
        } else {
            EXPECT_TRUE(isReport(c.written));
            EXPECT_EQ(frm.StatusPnl->MsgNamePnl->text(),
                      QStringLiteral("Печать записана в файл ") + QDir::toNativeSeparators(c.written));
        }
    }
    preview.hide();
    state.flClosing = true;
}

// A long list: the preview lays its pages out from the event loop, a column widened while that
// runs lays them out again with the new width, and the print that follows has the preview's pages,
// every row and every footer. A print stopped through its progress window leaves no file behind
// and the printer as it was.
TEST_F(ListPrintE2E, ALongListIsPreviewedAndPrintedInSharesAndAPrintCanBeStopped)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *w = frm.AlarmFrm;
    frm.bindListPrint(&report, &preview);
    const ObjectTypePtr stations = frm.model.FindType(0);
    ASSERT_TRUE(stations);
    constexpr int kRows = 600;
    std::vector<COMMND_ARH> commands;
    for (int i = 0; i < kRows; ++i) {
        COMMND_ARH c;
        c.day = 14;
        c.month = 12;
        c.year = 2026;
        c.time = i * 60;
        c.numzs = 1;
        c.commnd = 5;
        c.cmdText = QStringLiteral("cmd");
        c.user = QStringLiteral("oper");
        c.sttnPT = stations->findObject(0, 1);
        commands.push_back(c);
    }
    w->ShowCommands(commands);
    w->CommndArhLbl->setText(QStringLiteral("Архив команд управления:"));
    w->AlarmMsgTabCntrl->setCurrentWidget(w->MaintncSheet);
    w->Menu_Print->setEnabled(true);
    w->Menu_Print->trigger();
    ASSERT_TRUE(preview.isVisible());
    const int generations = preview.generations();
    // Widened at once, while the first layout may still run: the posted change lays out anew.
    preview.ToolBtn_Resize->click();
    preview.HeaderControl->resizeSection(1, preview.HeaderControl->sectionSize(1) * 3);
    ASSERT_TRUE(pump([&] { return preview.generations() > generations && preview.reportReady(); }));
    const int pages = preview.pageCount();
    ASSERT_GE(pages, 2);
    EXPECT_EQ(preview.Panels[3]->text(), QString::number(pages));
    EXPECT_TRUE(preview.ToolBtn_Last->isEnabled());
    preview.ToolBtn_Last->click();
    EXPECT_EQ(preview.currentPage(), pages);

    frm.printer()->setOutputFormat(QPrinter::PdfFormat);
    const QPageLayout before = frm.printer()->pageLayout();
    // Stopped before its first share: no file, the printer as it was.
    const QString stopped = dir.filePath(QStringLiteral("stopped.pdf"));
    frm.PrintFileDialog = [&](const QString &) { return stopped; };
    preview.ToolBtn_Prnt->click();
    ASSERT_TRUE(preview.printing());
    ASSERT_TRUE(preview.printProgress() && preview.printProgress()->isVisible());
    // The operator's "Прервать".
    auto *stop = preview.printProgress()->findChild<QPushButton *>();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), QStringLiteral("Прервать"));
    stop->click();
    ASSERT_TRUE(pump([&] { return !preview.printing(); }));
    EXPECT_FALSE(QFile::exists(stopped));
    EXPECT_FALSE(preview.printProgress()->isVisible());
    EXPECT_TRUE(frm.printer()->pageLayout().isEquivalentTo(before));
    EXPECT_TRUE(frm.StatusPnl->MsgNamePnl->text().isEmpty() ||
                !frm.StatusPnl->MsgNamePnl->text().contains(QStringLiteral("stopped.pdf")));

    // Printed whole: the preview's pages, every row number in order, every page's footer.
    const QString file = dir.filePath(QStringLiteral("long.pdf"));
    frm.PrintFileDialog = [&](const QString &) { return file; };
    preview.ToolBtn_Prnt->click();
    ASSERT_TRUE(pump([&] { return !preview.printing(); }, 60000));
    const PdfText text = PdfText::read(file);
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.pages, pages);
    checkPages(text, QStringLiteral("Архив команд управления:"),
               {"Дата", "Пользователь", "Хост", "ЗС", "Оборудование", "Команда", "Значение", "Результат"}, kRows);
    EXPECT_TRUE(frm.printer()->pageLayout().isEquivalentTo(before));
    preview.hide();
    state.flClosing = true;
}

} // namespace
