#pragma once
// The print layout dialog: the page margins and the chart height on paper for printing marked
// charts, with a preview of the pages.

#include "telemetry/ui/diag_frm.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QPrinter;

namespace duve {

class TPrintFrm : public QDialog, public ChartPrintLayout
{
public:
    explicit TPrintFrm(QWidget *owner = nullptr);

    static inline const QString kDiagPrntCrSz = QStringLiteral("Текущий размер"); // sDiagPrntCrSz

    void SetCharts(const EquipArhivList &charts, int32_t single) override;

    // Margins in percent of the page.
    double top() const override;
    double left() const override;
    double right() const override;
    double bottom() const override;
    void setMargins(double top, double left, double right, double bottom);
    // The chart height on paper in printer units; 0: the charts' height on the screen.
    int chartHeight(const QPrinter &printer) const override;
    // Chooses a height in millimetres (0: the current size).
    void setChartHeightMm(int mm);
    // Pages the preview shows; this dialog keeps no preview list.
    int previewCount() const override { return 1; }

private:
    void preview();

    QDoubleSpinBox *m_margins[4] = {};
    QComboBox *m_height = nullptr;
    int m_charts = 0;
};

} // namespace duve
