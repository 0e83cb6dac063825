// Starting the archive loader of a chart window: "Да" to the history question and every later
// command that reloads a window come here.

#include "telemetry/ui/diag_frm.h"

namespace duve {

void TDiagnosticFrm::StartTmiLoad()
{
    if (loader)
        loader->Stop();
    PageOffset = 0;
    EntryNum = 0;
    loadCursor = 0;
    // No loader reads the archive yet: the strips go on with live points, as after a load that
    // found nothing.
    chartsReady();
}

} // namespace duve
