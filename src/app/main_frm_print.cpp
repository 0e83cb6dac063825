// The chart windows' print and picture hooks: the print layout dialog, the system printer and
// the picture save dialog of the main window; where a job without a printer goes.

#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "app/statusbar.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "archive/ui/diag_prnt.h"
#include "main/my_data.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace duve {

// Hooks the chart windows to the main window's printing: one layout dialog created when first
// asked for and reused, the shared printer, and the PDF file steps of preparePrintJob and
// printJobDone.
void TMainFrm::bindChartPrint()
{
    DiagPrintHooks &p = diagHost.print;
    // The layout dialog is built once, over the shared printer; its error logger is set again on
    // every call.
    p.PrintFrm = [this]() -> ChartPrintLayout * {
        if (!PrintFrm)
            PrintFrm = new TPrintFrm(this, printer());
        PrintFrm->logError = [this](const QString &text) { m_log->line(LOG_ERROR, text); };
        return PrintFrm.data();
    };
    // The argument is ignored and the main window's own dialog is run, so p.PrintFrm must have
    // been called before to create it.
    p.runPrintFrm = [this](ChartPrintLayout &) { return PrintFrm->exec() == QDialog::Accepted; };
    p.printer = [this] { return printer(); };
    p.prepareJob = [this](QPrinter &job) { return preparePrintJob(job); };
    p.jobDone = [this](QPrinter &job) { printJobDone(job); };
    // preparePrintJob's file name source; an empty string means the operator cancelled.
    PrintFileDialog = [this](const QString &proposed) {
        // Over the window that asked to print (the preview stays on top of the main window).
        QWidget *owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
        QFileDialog dlg(owner, QStringLiteral("Печать в файл"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setNameFilter(QStringLiteral("PDF (*.pdf)"));
        dlg.setDefaultSuffix(QStringLiteral("pdf"));
        // Replacing a file is asked through the message-box seam.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        // The proposed path is split so the dialog opens in its folder with its file name filled
        // in.
        dlg.setDirectory(QFileInfo(proposed).absolutePath());
        dlg.selectFile(QFileInfo(proposed).fileName());
        // Cancel, or an accept with nothing selected, gives an empty string, which ends the job.
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    };
    // The picture dialog starts in the current directory, and a name typed without an extension
    // gets ".jpg".
    p.SaveDialog = [this](const QString &proposed) {
        QFileDialog dlg(this);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setNameFilter(TDiagnosticFrm::pictureFilter());
        dlg.setDefaultSuffix(QStringLiteral("jpg"));
        dlg.setDirectory(QDir::current());
        dlg.selectFile(proposed);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    };
}

// Built once and shared by every print hook. Whether it falls back to PDF is decided only here, so
// a printer installed later is not used until the program restarts.
QPrinter *TMainFrm::printer()
{
    if (!SystemPrinter) {
        SystemPrinter = std::make_shared<QPrinter>(QPrinter::HighResolution);
        // No installed printer: the jobs go to PDF files that the operator names.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            SystemPrinter->setOutputFormat(QPrinter::PdfFormat);
            SystemPrinter->setOutputFileName(QDir::current().filePath(QStringLiteral("print.pdf")));
        }
    }
    return SystemPrinter.get();
}

bool TMainFrm::preparePrintJob(QPrinter &job)
{
    // Real printers need no file, so the job goes on at once.
    if (job.outputFormat() != QPrinter::PdfFormat)
        return true;
    // Example: a previous file "D:/out/report.pdf" gives the proposal "report.pdf" in the current
    // directory; with no previous file it is "print.pdf".
    const QString last = job.outputFileName();
    QString proposed =
        QDir::current().filePath(last.isEmpty() ? QStringLiteral("print.pdf") : QFileInfo(last).fileName());
    for (;;) {
        const QString chosen = PrintFileDialog ? PrintFileDialog(proposed) : QString();
        if (chosen.isEmpty())
            return false;
        // Declining the replacement reopens the dialog with the chosen name proposed, so the
        // operator can edit it instead of retyping.
        if (QFileInfo::exists(chosen)) {
            MsgRequest box;
            box.text =
                QStringLiteral("Файл \"%1\" уже существует. Заменить его?").arg(QDir::toNativeSeparators(chosen));
            box.caption = QStringLiteral("Внимание");
            box.buttons = MB_YESNO;
            box.icon = MsgIcon::Question;
            box.defaultButton = IDNO;
            box.topMost = true;
            if (MessageBoxSeam::show(box) != IDYES) {
                proposed = chosen;
                continue;
            }
        }
        // The file is set on the job only once it is confirmed.
        job.setOutputFileName(chosen);
        return true;
    }
}

void TMainFrm::printJobDone(QPrinter &job)
{
    // Only PDF jobs with a file name are reported; a printed job shows nothing.
    if (job.outputFormat() != QPrinter::PdfFormat || job.outputFileName().isEmpty() || !StatusPnl)
        return;
    StatusPnl->showMsgName(
        QStringLiteral("Печать записана в файл %1").arg(QDir::toNativeSeparators(job.outputFileName())));
}

// Links the alarm window, report and preview to each other. Either argument may be null, and the
// report gets the same printer and PDF file steps as the charts.
void TMainFrm::bindListPrint(TChannelPrint *report, TPreviewForm *preview)
{
    if (AlarmFrm) {
        AlarmFrm->ChannelPrint = report;
        AlarmFrm->PreviewForm = preview;
    }
    if (report) {
        report->PreviewForm = preview;
        report->Printer = printer();
        report->prepareJob = [this](QPrinter &job) { return preparePrintJob(job); };
        report->jobDone = [this](QPrinter &job) { printJobDone(job); };
        report->userName = [this] { return m_transport.userName(); };
        report->logError = [this](const QString &text) { m_log->line(LOG_ERROR, text); };
    }
    if (preview) {
        preview->Report = report;
        preview->logError = [this](const QString &text) { m_log->line(LOG_ERROR, text); };
        preview->SetImages(MyData ? &MyData->ImgList_DiagTools : nullptr);
    }
}

} // namespace duve
