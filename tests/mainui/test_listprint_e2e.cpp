// "Печать списка..." through the real main window against the simulator: the command and event
// archive lists shown in the report's preview and printed on the main window's printer to PDF,
// read back page by page.

#include "alarms/ui/alarm.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "platform/clock.h"
#include "support/alarmstation.h"
#include "support/pdftext.h"
#include "support/printto.h"

#include <QAction>
#include <QLabel>
#include <QPrinter>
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
        // For a look by eye when DUVE_SCREENSHOTS names a folder: the preview with its column strip.
        if (const QString shots = qEnvironmentVariable("DUVE_SCREENSHOTS"); !shots.isEmpty()) {
            preview.ToolBtn_Resize->click();
            QCoreApplication::processEvents();
            preview.grab().save(shots + QStringLiteral("/preview-") + name + QStringLiteral(".png"));
            preview.ToolBtn_Resize->click();
        }
        const QString file = dir.filePath(name);
        frm.printer()->setOutputFileName(file);
        preview.ToolBtn_Prnt->click();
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

} // namespace
