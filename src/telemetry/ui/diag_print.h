#pragma once
// What a chart window's print and picture commands use of the main window: the print layout
// dialog, the system printer and the picture save dialog.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDate;
class QLabel;
class QPrinter;
class QPushButton;

namespace duve {

struct EQ_ARHIV;

// The print layout dialog as the print command uses it: after the operator chose to print, the
// margins in percent of the page, the height of one chart in printer pixels (0: the chart's own
// height, scaled as the text is) and the number of charts laid out (0: nothing to print). The
// dialog has set the printer and its orientation. The archive windows own the dialog itself.
class ChartPrintLayout
{
public:
    virtual ~ChartPrintLayout() = default;
    // Prepares the layout for the chart list, one or two charts per row.
    virtual void SetCharts(const std::vector<EQ_ARHIV> &charts, int32_t single) = 0;
    virtual double top() const = 0;
    virtual double left() const = 0;
    virtual double right() const = 0;
    virtual double bottom() const = 0;
    virtual int imageHeight() const = 0;
    virtual int imageCount() const = 0;
};

// What a chart window embedded in an archive window reads and sets of it: the chosen day, the
// device or type chosen, and the query row's label and stop button.
class TmiArchiveHost
{
public:
    virtual ~TmiArchiveHost() = default;
    virtual QDate chosenDay() const = 0;
    virtual void setCalendarDate(const QDate &date) = 0;
    virtual QComboBox *equipCmBox() const = 0; // EquipCmBox
    virtual QLabel *arhDataLbl() const = 0;    // ArhDataLbl
    virtual QPushButton *stopBtn() const = 0;  // StopBtn
};

struct DiagPrintHooks
{
    // The single print layout dialog, made on first use.
    std::function<ChartPrintLayout *()> PrintFrm;
    // Shows it modally; true when the operator chose to print.
    std::function<bool(ChartPrintLayout &)> runPrintFrm;
    // The system printer, kept for the whole run: the dialog's choices stay on it.
    std::function<QPrinter *()> printer;
    // Readies the printer for a job (without a printer: the file the operator names); false: no
    // job. After a job, says where it went.
    std::function<bool(QPrinter &)> prepareJob;
    std::function<void(QPrinter &)> jobDone;
    // The main window's SaveDialog for a picture: the proposed name in, the chosen file out (empty:
    // cancelled).
    std::function<QString(const QString &proposed)> SaveDialog;
};

} // namespace duve
