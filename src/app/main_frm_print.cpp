// The chart windows' print and picture hooks: the print layout dialog, the system printer and
// the picture save dialog of the main window.

#include "app/main_frm.h"
#include "archive/ui/print_frm.h"

#include <QDir>
#include <QFileDialog>
#include <QPrinter>

namespace duve {

void TMainFrm::bindChartPrint()
{
    DiagPrintHooks &p = diagHost.print;
    p.PrintFrm = [this]() -> ChartPrintLayout * {
        if (!PrintFrm)
            PrintFrm = new TPrintFrm(this);
        return PrintFrm.data();
    };
    p.runPrintFrm = [this](ChartPrintLayout &) { return PrintFrm->exec() == QDialog::Accepted; };
    p.printer = [] { return std::make_unique<QPrinter>(QPrinter::HighResolution); };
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

} // namespace duve
