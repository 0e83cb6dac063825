// The chart windows' print and picture hooks: the print layout dialog, the system printer and
// the picture save dialog of the main window.

#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "archive/ui/diag_prnt.h"
#include "main/my_data.h"

#include <QDir>
#include <QFileDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace duve {

void TMainFrm::bindChartPrint()
{
    DiagPrintHooks &p = diagHost.print;
    p.PrintFrm = [this]() -> ChartPrintLayout * {
        if (!PrintFrm)
            PrintFrm = new TPrintFrm(this, printer());
        PrintFrm->logError = [this](const QString &text) { m_log->line(LOG_ERROR, text); };
        return PrintFrm.data();
    };
    p.runPrintFrm = [this](ChartPrintLayout &) { return PrintFrm->exec() == QDialog::Accepted; };
    p.printer = [this] { return printer(); };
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

QPrinter *TMainFrm::printer()
{
    if (!SystemPrinter) {
        SystemPrinter = std::make_shared<QPrinter>(QPrinter::HighResolution);
        // No installed printer: the jobs go to a PDF file in the working folder.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            SystemPrinter->setOutputFormat(QPrinter::PdfFormat);
            SystemPrinter->setOutputFileName(QDir::current().filePath(QStringLiteral("print.pdf")));
        }
    }
    return SystemPrinter.get();
}

void TMainFrm::bindListPrint(TChannelPrint *report, TPreviewForm *preview)
{
    if (AlarmFrm) {
        AlarmFrm->ChannelPrint = report;
        AlarmFrm->PreviewForm = preview;
    }
    if (report) {
        report->PreviewForm = preview;
        report->Printer = printer();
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
