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

class TPrintFrm : public QDialog
{
public:
    explicit TPrintFrm(QWidget *owner = nullptr);

    static inline const QString kDiagPrntCrSz = QStringLiteral("Текущий размер"); // sDiagPrntCrSz

    // Prepares the layout for the chart list, one or two charts per row.
    void SetCharts(const EquipArhivList &charts, int32_t single);

    // Margins in percent of the page.
    double top() const;
    double left() const;
    double right() const;
    double bottom() const;
    void setMargins(double top, double left, double right, double bottom);
    // The chart height on paper in printer units; 0: the charts' height on the screen.
    int chartHeight(const QPrinter &printer) const;
    // Chooses a height in millimetres (0: the current size).
    void setChartHeightMm(int mm);
    // Pages the preview shows; this dialog keeps no preview list.
    int previewCount() const { return 1; }

    // Draws the pages into a printer for the preview; set by the print command.
    std::function<void(QPrinter &)> paintPages;

private:
    void preview();

    QDoubleSpinBox *m_margins[4] = {};
    QComboBox *m_height = nullptr;
    int m_charts = 0;
};

} // namespace duve
