#pragma once
// What a chart window's print and picture commands use of the main window: the print layout
// dialog, the system printer and the picture save dialog.

#include <QString>
#include <functional>
#include <memory>

class QPrinter;

namespace duve {

class TPrintFrm;

struct DiagPrintHooks
{
    // The single print layout dialog, made on first use.
    std::function<TPrintFrm *()> PrintFrm;
    // Shows it modally; true when the operator chose to print.
    std::function<bool(TPrintFrm &)> runPrintFrm;
    // A printer for one job: the system's printer.
    std::function<std::unique_ptr<QPrinter>()> printer;
    // The main window's SaveDialog for a picture: the proposed name in, the chosen file out (empty:
    // cancelled).
    std::function<QString(const QString &proposed)> SaveDialog;
};

} // namespace duve
