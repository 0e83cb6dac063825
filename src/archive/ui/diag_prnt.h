#pragma once
// The chart print layout dialog: printer, paper orientation, chart rows per sheet and the four
// margins, dragged with markers around a scaled picture of the sheet on which thumbnails of the
// marked charts show where they land. It prints nothing itself: the chart print command reads the
// margins, the chart height and the chart count after "Печать", from the printer it has set up.

#include "telemetry/ui/diag_frm.h"

#include <QDialog>
#include <array>
#include <exception>
#include <functional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;

namespace duve {

class TPrintFrm : public QDialog, public ChartPrintLayout
{
public:
    // The printer is not owned; null when the system has none.
    explicit TPrintFrm(QWidget *owner = nullptr, QPrinter *printer = nullptr);
    ~TPrintFrm() override;

    static inline const QString kDiagPrntCrSz = QStringLiteral("Текущий размер"); // sDiagPrntCrSz

    QFrame *Panel1 = nullptr;
    QComboBox *PrinterBox = nullptr;
    QComboBox *PrintFormtCBox = nullptr;
    QComboBox *CountOnPageBox = nullptr;
    QLineEdit *CountTotal = nullptr;
    QFrame *PnlFormat = nullptr;
    QFrame *ShpRrintPage = nullptr;
    QWidget *ShpPrintArea = nullptr;
    // The margin markers in the order of their tags: left, right, top, bottom, right, left,
    // bottom, top.
    QFrame *ShpTopLeft = nullptr;
    QFrame *ShpTopRight = nullptr;
    QFrame *ShpRightTop = nullptr;
    QFrame *ShpRightBottom = nullptr;
    QFrame *ShpBottomRight = nullptr;
    QFrame *ShpBottomLeft = nullptr;
    QFrame *ShpLeftBottom = nullptr;
    QFrame *ShpLeftTop = nullptr;
    QFrame *Panel3 = nullptr;
    QPushButton *BitBtn1 = nullptr; // "Печать"
    QPushButton *BitBtn2 = nullptr; // "Отмена"

    QPrinter *Printer = nullptr;
    float TopMargin = -1; // below 0: never set
    float LeftMargin = 0;
    float RightMargin = 0;
    float BottomMargin = 0;
    int32_t OneChartPerRow = 0;
    int32_t ChartHeight = 0;
    int32_t TitleHeight = 0;
    int32_t ImageHeight = 0; // picture pixels while open, printer pixels after "Печать"
    int32_t PageHeight = 0;
    std::vector<QLabel *> Images;
    // The installed printers; tests replace it.
    std::function<QStringList()> printerNames;
    // Failures for the application-errors log.
    std::function<void(const QString &)> logError;

    void SetCharts(const std::vector<EQ_ARHIV> &charts, int32_t single) override;
    double top() const override { return TopMargin; }
    double left() const override { return LeftMargin; }
    double right() const override { return RightMargin; }
    double bottom() const override { return BottomMargin; }
    int imageHeight() const override { return ImageHeight; }
    int imageCount() const override { return int(Images.size()); }

    void GetPrinterInfo();
    void SetPageFormat();
    void ShowPageLayout();
    void PrinterBoxChange();
    void PrintFormtCBoxChange();
    void CountOnPageBoxChange();
    // A marker dragged to a point of the panel, or of the page picture.
    void PnlFormatDragOver(QWidget *marker, int x, int y);
    void ShpRrintPageDragOver(QWidget *marker, int x, int y);
    void BitBtn1Click();

    std::array<QFrame *, 8> markers() const;
    QRect printArea() const;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void layoutPanels();
    void logFailure(const char *where, const std::exception &e) const;
    void clearImages();
    // Text heights: the printer's over the dialog's, and the printer page over the picture.
    double textRatio() const;
    double pageScale() const;

    bool m_hasCharts = false;
    int m_countIndex = 0;
    QFrame *m_dragged = nullptr;
};

// The report and preview forms of the chart prints, made once at program entry; no window of
// this program shows them.
class TQRDiagPrintFrm : public QWidget
{
public:
    explicit TQRDiagPrintFrm(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("QRDiagPrintFrm"));
    }
};

class TQRDiagPreviewFrm : public QWidget
{
public:
    explicit TQRDiagPreviewFrm(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("QRDiagPreviewFrm"));
    }
};

} // namespace duve
