/*
 * Builds the chart print layout dialog: four margin spin boxes in percent and a chart-height combo
 * whose item data is millimetres, with 0 meaning the on-screen size. The getters read the widgets
 * directly, so they return whatever the dialog shows when the caller asks. SetCharts only counts
 * the printable charts for the title. preview opens a modal print preview painted through the
 * paintPages callback, and does nothing when no callback is set.
 */
#include "archive/ui/print_frm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace duve {

namespace {

// 0 comes first, so the current-size item is the initial selection.
constexpr int kHeightsMm[] = {0, 40, 60, 80, 100, 120};

} // namespace

TPrintFrm::TPrintFrm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PrintFrm"));
    setWindowTitle(QStringLiteral("Печать графиков"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const char *names[] = {"TopEdt", "LeftEdt", "RightEdt", "BottomEdt"};
    const QString captions[] = {QStringLiteral("Верхнее поле, %"), QStringLiteral("Левое поле, %"),
                                QStringLiteral("Правое поле, %"), QStringLiteral("Нижнее поле, %")};
    // Each margin ranges from 0 to 40 percent with one decimal and starts at 5.
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = new QDoubleSpinBox(this);
        m_margins[i]->setObjectName(QLatin1String(names[i]));
        m_margins[i]->setRange(0, 40);
        m_margins[i]->setDecimals(1);
        m_margins[i]->setValue(5);
        form->addRow(captions[i], m_margins[i]);
    }
    m_height = new QComboBox(this);
    m_height->setObjectName(QStringLiteral("HeightCmBox"));
    for (int mm : kHeightsMm)
        m_height->addItem(mm == 0 ? kDiagPrntCrSz : QStringLiteral("%1 мм").arg(mm), mm);
    form->addRow(QStringLiteral("Высота графика"), m_height);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *show = buttons->addButton(QStringLiteral("Просмотр..."), QDialogButtonBox::ActionRole);
    show->setObjectName(QStringLiteral("PreviewBtn"));
    connect(show, &QPushButton::clicked, this, &TPrintFrm::preview);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TPrintFrm::SetCharts(const EquipArhivList &charts, int32_t single)
{
    m_charts = 0;
    // A chart counts only when its mark is 1 and it has graphics. A nonzero single shows 1 chart
    // per row in the title, otherwise 2.
    for (const EQ_ARHIV &e : charts)
        if (e.mark == 1 && e.cntrl.Graphics)
            ++m_charts;
    setWindowTitle(QStringLiteral("Печать графиков: %1, %2 в ряду").arg(m_charts).arg(single ? 1 : 2));
}

double TPrintFrm::top() const
{
    return m_margins[0]->value();
}
double TPrintFrm::left() const
{
    return m_margins[1]->value();
}
double TPrintFrm::right() const
{
    return m_margins[2]->value();
}
double TPrintFrm::bottom() const
{
    return m_margins[3]->value();
}

void TPrintFrm::setMargins(double top, double left, double right, double bottom)
{
    m_margins[0]->setValue(top);
    m_margins[1]->setValue(left);
    m_margins[2]->setValue(right);
    m_margins[3]->setValue(bottom);
}

int TPrintFrm::chartHeight(const QPrinter &printer) const
{
    const int mm = m_height->currentData().toInt();
    // Example: 40 mm at 300 dpi gives 40 / 25.4 * 300 = 472.4, truncated to 472.
    return mm <= 0 ? 0 : int(mm / 25.4 * printer.resolution());
}

void TPrintFrm::setChartHeightMm(int mm)
{
    // A height not in the list leaves the current selection unchanged.
    const int i = m_height->findData(mm);
    if (i >= 0)
        m_height->setCurrentIndex(i);
}

void TPrintFrm::preview()
{
    if (!paintPages)
        return;
    // The dialog lives on the stack, and exec blocks until it closes, so the lambda capturing this
    // runs only while both exist.
    QPrintPreviewDialog dlg(this);
    dlg.setObjectName(QStringLiteral("PreviewDlg"));
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) { paintPages(*printer); });
    dlg.exec();
}

} // namespace duve
