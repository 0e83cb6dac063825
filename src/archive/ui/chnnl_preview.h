#pragma once
// The list report's preview window: the report's pages, page buttons, zoom, print and printer
// set-up, and a column header strip that mirrors the report's column slots: dragging a section
// edge changes the printed width of that column, a right click aligns its title or values.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QBuffer;
class QHeaderView;
class QLabel;
class QMenu;
class QPainter;
class QPdfWriter;
class QPrinter;
class QProgressDialog;
class QStandardItemModel;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace duve {

class ImageList;
class ReportPages;
class TChannelPrint;

// The report's preview control: one page at a time on a grey ground, at a zoom, drawn from the
// laid-out pages when it is shown (pages come while the rest of the report is laid out).
class ReportPreview : public QAbstractScrollArea
{
public:
    enum ZoomMode { CustomZoom, FitToWidth, FitInView };

    explicit ReportPreview(QWidget *parent = nullptr);

    // The pages shown, the paper and its paint rectangle (millimetres), null: no report.
    void setPages(const ReportPages *pages, const QSizeF &paperMm, const QRectF &paintMm);
    // More pages are laid out: the count grows, the page shown is drawn when it is among them.
    void pagesGrew();
    int pageCount() const;
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);

    ZoomMode zoomMode() const { return m_mode; }
    void setZoomMode(ZoomMode mode);
    double zoomFactor() const;
    void setZoomFactor(double factor);
    void fitToWidth() { setZoomMode(FitToWidth); }
    void fitInView() { setZoomMode(FitInView); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QSizeF pageSizePx(double zoom) const;
    void updateScrollBars();

    const ReportPages *m_pages = nullptr;
    QSizeF m_paperMm{297, 210};
    QRectF m_paintMm{5, 10, 287, 190};
    int m_current = 1;
    bool m_currentDrawn = false; // the page shown is drawn with its rows: more pages leave it be
    ZoomMode m_mode = CustomZoom;
    double m_factor = 1.0;
};

class TPreviewForm : public QWidget
{
public:
    explicit TPreviewForm(QWidget *parent = nullptr);
    ~TPreviewForm() override;

    QToolBar *ToolBar1 = nullptr;
    QToolButton *ToolBtn_Frst = nullptr;
    QToolButton *ToolBtn_Prev = nullptr;
    QToolButton *ToolBtn_Next = nullptr;
    QToolButton *ToolBtn_Last = nullptr;
    QToolButton *ToolBtn_ZtW = nullptr;
    QToolButton *ToolBtn_Zin = nullptr;
    QToolButton *ToolBtn_ZtF = nullptr;
    QToolButton *ToolBtn_Resize = nullptr;
    QToolButton *ToolBtn_Prnt = nullptr;
    QToolButton *ToolBtn_PrntSet = nullptr;
    QHeaderView *HeaderControl = nullptr;
    ReportPreview *QRPreview = nullptr;
    QStatusBar *StatusBar = nullptr;
    std::array<QLabel *, 6> Panels{};
    QMenu *PopupMenu = nullptr;
    QMenu *Menu_Title = nullptr;
    QMenu *Menu_Value = nullptr;
    QAction *Menu_TLeft = nullptr;
    QAction *Menu_TCntr = nullptr;
    QAction *Menu_TRght = nullptr;
    QAction *Menu_VLeft = nullptr;
    QAction *Menu_VCntr = nullptr;
    QAction *Menu_VRght = nullptr;

    // While off, header changes do not touch the report.
    bool HeaderSync = false;
    QPointer<TChannelPrint> Report;
    // The printer set-up dialog on the given printer; true when confirmed. Tests replace it.
    std::function<bool(QPrinter &)> PrinterSetupDialog;
    // Failures for the application-errors log.
    std::function<void(const QString &)> logError;

    // Button pictures from the chart tools' image list.
    void SetImages(const ImageList *images);

    // The header strip's sections, one per report slot.
    int sectionCount() const;
    void setSection(int i, const QString &text, int width);
    void addSection(const QString &text, int width);
    void removeLastSection();

    // Lays the report's pages out anew and shows them: the first share at once, the rest in
    // shares from the event loop, each page shown as soon as its rows are laid out.
    void showReport();
    // The report is laid out to its last row.
    bool reportReady() const;
    // How many times the report was laid out anew.
    int generations() const { return m_generations; }
    int pageCount() const;
    int currentPage() const;
    // A print job runs (in shares, with its progress shown); stopPrint ends it after the share.
    bool printing() const { return m_job != nullptr; }
    void stopPrint();
    QProgressDialog *printProgress() const { return m_progress; }

    void UpdateStatus();
    void ToolBtn_FrstClick();
    void ToolBtn_PrevClick();
    void ToolBtn_NextClick();
    void ToolBtn_LastClick();
    void ToolBtn_ZtWClick();
    void ToolBtn_ZinClick();
    void ToolBtn_ZtFClick();
    void ToolBtn_ResizeClick();
    void ToolBtn_PrntClick();
    void ToolBtn_PrntSetClick();
    void HeaderControlSectionResize(int section, int width);
    void HeaderControlMouseUp(Qt::MouseButton button, int x);
    void Menu_VLeftClick(QAction *item);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void zoomPressed(QToolButton *pressed);
    void logFailure(const char *where, const std::exception &e);
    void layoutShare();
    // 1: a job started; 0: nothing to print or the operator gave it up; -1: the printer failed.
    int startPrint();
    void printShare();
    void endPrint(bool stopped);

    // The PDF printer the preview measures with. Made for the first report shown: a printer
    // loads the system's print support, which the program's start need not wait for.
    QPrinter &previewPrinter();
    std::unique_ptr<QPrinter> m_printer;
    QStandardItemModel *m_sections = nullptr;
    int m_generations = 0;
    // The preview's layout, measured with the fonts of a PDF page of the printer's resolution.
    std::unique_ptr<ReportPages> m_layout;
    // Layouts replaced by a newer one, let go of in shares.
    std::vector<std::unique_ptr<ReportPages>> m_retired;
    std::unique_ptr<QBuffer> m_measureSink;
    std::unique_ptr<QPdfWriter> m_measureDevice;
    std::unique_ptr<QPainter> m_measure;
    bool m_layoutQueued = false;
    bool m_statusPending = false; // the page status waits for the last row
    // The print job.
    struct PrintJob;
    std::unique_ptr<PrintJob> m_job;
    QProgressDialog *m_progress = nullptr;
};

} // namespace duve
