#pragma once
// The list report: the alarm window's command or event archive list printed as a numbered table
// on A4 landscape, with a title, a grey column header and a footer with the operator, the date and
// the page number on every page. The form is made once at program start and never shown; its
// labels are the report's design (places in screen pixels at the report's zoom) that the preview
// window's column header resizes and aligns.

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QLabel;
class QPainter;
class QPrinter;
class QTreeView;

namespace duve {

class TPreviewForm;
class TChannelPrint;

// The report laid out a share at a time: the slots, title and footer as they stood when the layout
// began, each row's texts and height, and the row each page starts with. A page is drawn from these
// alone, so it can be shown or printed as soon as its rows are laid out, while the rest follow.
class ReportPages
{
public:
    // Pages of the paint rectangle's size, in pixels of the given resolution.
    ReportPages(TChannelPrint &report, int resolution, const QSize &paintSize);

    // Measures rows with the painter (begun on a device of the layout's resolution) while more()
    // allows, at least one row a call; true once every row of the list is laid out.
    bool layout(QPainter &measure, const std::function<bool()> &more);
    bool finished() const { return m_done; }
    int rowsLaidOut() const { return int(m_heights.size()); }
    // Pages whose rows are all laid out.
    int readyPages() const;
    // Draws page 1, 2 ... in the layout's pixels from the paint rectangle's top left corner; on any
    // device: the fonts are sized for the layout's resolution whatever the device's.
    void drawPage(QPainter &painter, int page) const;
    int resolution() const { return m_resolution; }
    QSize paintSize() const { return m_paintSize; }
    // Lets go of the rows' texts while more() allows; true once none is left. A long report is
    // let go of in shares, as it was laid out.
    bool shed(const std::function<bool()> &more);

private:
    struct Slot
    {
        bool enabled = false;
        QString title;
        QRect titleRect; // the labels' places in design pixels
        QRect valueRect;
        Qt::Alignment titleAlign;
        Qt::Alignment valueAlign;
    };
    int dev(double mm) const;
    int devPx(int px) const;
    QFont font(const QPainter &painter, int pointSize, bool bold) const;
    void drawFrame(QPainter &painter, int page) const;

    TChannelPrint &m_report;
    QPointer<const QAbstractItemModel> m_model;
    int m_resolution;
    QSize m_paintSize;
    int m_pageW = 0;
    int m_footerTop = 0;
    int m_rowsTop = 0;
    std::array<Slot, 11> m_slots;
    QString m_title;
    QString m_footerLeft;
    QString m_pageText;
    std::vector<QStringList> m_texts;
    std::vector<int> m_heights;
    std::vector<int> m_firsts; // the first row of each page
    int m_y = 0;               // below the last row laid out
    int m_onPage = 0;
    bool m_done = false;
};

class TChannelPrint : public QWidget
{
public:
    explicit TChannelPrint(QWidget *parent = nullptr);
    ~TChannelPrint() override;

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
    // Readies the printer for a job (without a printer: the file the operator names); false: no
    // job. After a job, says where it went. Unset: the printer prints as it is set.
    std::function<bool(QPrinter &)> prepareJob;
    std::function<void(QPrinter &)> jobDone;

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
    // The printer a job goes to, and the report's settings put on it for the job and taken back
    // after it (the system printer serves the chart prints too).
    QPrinter &jobPrinter();
    struct PrinterSettings;
    std::shared_ptr<PrinterSettings> takePrinter(QPrinter &printer);
    static void givePrinterBack(QPrinter &printer, const PrinterSettings &kept);
    // Prints on the system printer under the report's settings, which the printer gets back
    // afterwards; the count as render gives it, 0 also when the operator gave up the job.
    int Print();
    // Generates the pages anew in the preview window.
    void Preview();
    // WM_PREVIEW_UPDATE: the preview's column widths changed.
    void WmPreviewUpdate();
    // The footer's date: today by the clock.
    QString footerDate() const;

protected:
    bool event(QEvent *e) override;

private:
    std::unique_ptr<QPrinter> m_fallback;
};

} // namespace duve
