#pragma once
// The settings dialog's chart page: per equipment type and parameter the chart colour and range,
// the grids of the value axes for every chart, the telemetry time-out and the archive page size;
// its apply recolours, re-grids and re-scales the open charts. "Авто" runs the minimum and maximum
// finder (config_min_max.h).

#include "settings/ui/config.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace duve {

class TDiagnosticFrm;
class TTmiMinMaxLoad;
struct MinMaxResult;

// The chart windows the page walks, besides every object's own chart window.
struct TmiPageHost
{
    // The satellite-link window's chart window, or null.
    std::function<TDiagnosticFrm *()> channelCharts;
    // The main archive window's chart window and its chosen type's number (-1 none).
    std::function<std::pair<TDiagnosticFrm *, int32_t>()> arhivCharts;
    // The per-type archive windows in their list's order (null entries kept).
    std::function<std::vector<std::pair<TDiagnosticFrm *, int32_t>>()> extraCharts;
    // The finder: the server's day and the data source made usable before it connects.
    const QDate *ServerDate = nullptr;
    std::function<void()> CheckDataSource;
    QString dataSource = QStringLiteral("SQLtmi");
};

class TmiPage : public QObject, public ConfigPage
{
public:
    TmiPage(TConfigFrm &frm, TmiPageHost host);
    ~TmiPage() override;

    void enter() override;
    void cancel() override;
    void apply(RegistryIniFile *reg) override;

    // Handlers.
    void FillParametersCombo();
    void TypesCbChange();
    void ParametrsCbChange();
    void MaxEditChange();
    void MinEditChange();
    void ColorPnlClick();
    void LeftAxisChBClick();
    void RightAxisChBClick();
    void TimeOutLblChange(QLineEdit *sender);
    void AutoBtnClick();
    // FormShow on this page: the first type and parameter when none is chosen, the fields filled.
    void formShow();
    // The chart settings command: the type with that number chosen (when there is one).
    void chooseType(int32_t typeNumber);

    void ApplyTmiPage(RegistryIniFile *reg);
    void ApplyTmiRange(RegistryIniFile *reg);

    TConfigFrm &frm;
    TmiPageHost host;
    ObjectTypePtr TmiType;
    ParameterPtr TmiParam;
    double NewMin = 0;
    double NewMax = 0;
    bool LeftGridShown = true;
    bool RightGridShown = false;
    int32_t NewTmiTimeout = 0;
    int32_t NewRecCount = 0;
    uint32_t panelColor = 0; // the colour ColorPnl shows (0x00BBGGRR)
    // The finder running now (null when none) and the "Авто" clicks while it runs.
    TTmiMinMaxLoad *MinMaxLoadThread = nullptr;
    int MinMaxWaitCount = 0;

    QComboBox *TypesCb = nullptr;
    QComboBox *ParametrsCb = nullptr;
    QFrame *ColorPnl = nullptr;
    QLineEdit *MaxEdit = nullptr;
    QLineEdit *MinEdit = nullptr;
    QPushButton *AutoBtn = nullptr;
    QCheckBox *LeftAxisChB = nullptr;
    QCheckBox *RightAxisChB = nullptr;
    QLineEdit *TimeOutLbl = nullptr;
    QLineEdit *RecCountEdt = nullptr;
    QFrame *MinMaxLoadShape = nullptr;
    QLabel *MinMaxLoadLbl = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void fillTypes(int32_t keepType, int keepParam);
    void showParam();
    void limitsRule();
    void bitsRule(int bit, bool set);
    void limitChanged(bool maximum);
    void setPanel(uint32_t colour);
    void recolor(uint32_t oldColour, uint32_t newColour);
    void rescale();
    ObjectTypePtr typeAt(int index) const;
    void minMaxEnded(const ParameterPtr &param, const MinMaxResult &r);
    bool m_filling = false;
    std::vector<ObjectTypePtr> m_types; // TypesCb's items
    std::vector<ParameterPtr> m_params; // ParametrsCb's items
    // Finders started here; an abandoned one is kept until its thread has ended.
    std::vector<std::unique_ptr<TTmiMinMaxLoad>> m_finders;
};

// Builds the chart page into its sheet; returns it.
TmiPage *addTmiPage(TConfigFrm &frm, TmiPageHost host);
// The dialog's chart page, or null while it has none.
TmiPage *tmiPageOf(TConfigFrm &frm);

// The grids new strips take: left and right, from the dialog's boxes (left on and right off when
// there is no dialog or no chart page).
std::pair<bool, bool> chartGridsOf(TConfigFrm *frm);

} // namespace duve
