// Starting, pausing and ending the archive loader of a chart window: "Да" to the history question,
// the commands that reload a window and the archive window's apply and stop buttons come here.

#include "telemetry/ui/diag_frm.h"

#include "telemetry/ui/diag_tools.h"

namespace duve {

void TDiagnosticFrm::StartTmiLoad()
{
    StartTmiLoad(TmiLoadPeriod{});
}

void TDiagnosticFrm::StartTmiLoad(const TmiLoadPeriod &period)
{
    // A running loader is stopped; the new one reads once it has ended.
    if (!tmiLoad || !tmiLoad->start(period))
        chartsReady();
}

void TDiagnosticFrm::PauseTmiLoad(bool pause)
{
    if (tmiLoad)
        tmiLoad->setRun(!pause);
}

void TDiagnosticFrm::loaderEnded()
{
    if (m_closeWaitsForLoader && tmiLoad && tmiLoad->idle()) {
        deleteLater();
        return;
    }
    if (m_reloadWaits && tmiLoad && tmiLoad->idle())
        reloadWhenIdle({});
    if (m_importWaits && tmiLoad && tmiLoad->idle())
        importTables();
    // A load stopped by the create button removed the strips as it ended: the toolbar follows.
    if (host->tools && host->tools->activeChart() == this)
        ShowDiagnosticTools();
}

} // namespace duve
