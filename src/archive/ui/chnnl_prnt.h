#pragma once
// The list report: the alarm window's command or event archive list printed as a numbered table
// on A4 landscape, with a title, a grey column header and a footer with the operator, the date and
// the page number on every page. The form is made once at program start and never shown; its
// labels are the report's design (places in screen pixels at the report's zoom) that the preview
// window's column header resizes and aligns.

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QPrinter;
class QTreeView;

namespace duve {

class TPreviewForm;

class TChannelPrint : public QWidget
{
public:
    explicit TChannelPrint(QWidget *parent = nullptr);

    static constexpr int kSlots = 11;
    // Screen pixels of the design per millimetre of paper: 96 dots an inch at a 60 % zoom.
    static constexpr double kPxPerMm = 96.0 / 25.4 * 0.6;
    static int mmToPx(double mm) { return int(mm * kPxPerMm + 0.5); }
    static double pxToMm(int px) { return px / kPxPerMm; }

    // The bands, from the top of a page.
    QWidget *PageHeaderBand1 = nullptr;
    QWidget *ColumnHeaderBand1 = nullptr;
    QWidget *DetailBand1 = nullptr;
    QWidget *PageFooterBand1 = nullptr;
    QLabel *QRTitleLbl = nullptr;
    QLabel *QRSysData1 = nullptr; // "Оператор:" and the date
    QLabel *QRSysData2 = nullptr; // "Страница " and the page number

    struct ColumnSlot
    {
        QLabel *title = nullptr;
        QLabel *value = nullptr;
    };
    // Slot 0 numbers the rows; slot k shows the list's column k - 1.
    std::array<ColumnSlot, kSlots> ColumnLabels;

    QPointer<QTreeView> PrintListView;
    int RecordNo = 0;

    // Not owned: the preview window, the system printer and the login's user name.
    QPointer<TPreviewForm> PreviewForm;
    QPrinter *Printer = nullptr;
    std::function<QString()> userName;
    // Failures for the application-errors log.
    std::function<void(const QString &)> logError;
    // The printer the report prints on (empty: the system printer's own choice).
    QString PrinterName;

    void SetListView(QTreeView *view);
    QTreeView *listView() const { return PrintListView; }

    // One record more while the bound list has rows.
    bool QuickRepNeedData();
    // The text of a value label for the current record.
    QString QRLabelPrint(const QLabel *value) const;
    // The footer's operator field from its value "Оператор:<date>".
    QString QRSysData1Print(const QString &value) const;

    // Paper, margins, copies and duplex of the report, set on a printer.
    static void applySettings(QPrinter &printer);
    // Draws every page on the printer as it is set; returns the page count, 0 for an empty list
    // (nothing is begun) and -1 when the printer cannot be painted on.
    int render(QPrinter &printer);
    // Prints on the system printer under the report's settings, which the printer gets back
    // afterwards; the count as render gives it.
    int Print();
    // Generates the pages anew in the preview window.
    void Preview();
    // WM_PREVIEW_UPDATE: the preview's column widths changed.
    void WmPreviewUpdate();

protected:
    bool event(QEvent *e) override;

private:
    QString footerDate() const;
};

} // namespace duve
