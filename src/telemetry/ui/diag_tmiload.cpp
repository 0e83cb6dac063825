/*
 * Adapts a TDiagnosticFrm to the TmiLoadWindow calls its archive loader makes, forwarding each one
 * to the form's chart list, day count, session and archive window. Strips are addressed by their
 * index in chartList. Every indexed accessor checks the index with has() first, so a bad index
 * gives null, zero or no action and never touches the list.
 */
#include "telemetry/ui/diag_tmiload.h"

#include "telemetry/ui/diag_frm.h"

namespace duve {

// True only for 0 <= entry < chartList.size(). A negative entry fails the first test before the
// unsigned cast, so -1 cannot wrap to a huge index.
bool DiagLoadWindow::has(int entry) const
{
    return entry >= 0 && std::size_t(entry) < m_frm.chartList.size();
}

int DiagLoadWindow::chartCount() const
{
    return int(m_frm.chartList.size());
}

std::shared_ptr<EquipObject> DiagLoadWindow::chartObject(int entry) const
{
    // lock() also gives null when the strip's equipment object no longer exists, so a null result
    // does not always mean a bad index.
    return has(entry) ? m_frm.chartList[std::size_t(entry)].object.lock() : nullptr;
}

int32_t DiagLoadWindow::chartLink(int entry) const
{
    return has(entry) ? m_frm.chartList[std::size_t(entry)].linkId : 0;
}

TmiLoadChart *DiagLoadWindow::chart(int entry)
{
    // Null for a bad index, and also when the strip currently holds no chart.
    return has(entry) ? m_frm.chartList[std::size_t(entry)].cntrl.Graphics.data() : nullptr;
}

void DiagLoadWindow::clearPrintMark(int entry)
{
    if (has(entry))
        m_frm.chartList[std::size_t(entry)].mark = 0;
}

int DiagLoadWindow::dayCount() const
{
    return m_frm.dayCount;
}

void DiagLoadWindow::setDayCount(int days)
{
    m_frm.dayCount = days;
}

void DiagLoadWindow::SeriesAfterAdd(TmiChart *chart, int series)
{
    if (auto *c = dynamic_cast<TDiagChart *>(chart))
        m_frm.SeriesAfterAdd(c, series);
}

void DiagLoadWindow::DeleteGraphics()
{
    m_frm.DeleteGraphics();
}

QString DiagLoadWindow::caption() const
{
    return m_frm.windowTitle();
}

TmiArchiveView *DiagLoadWindow::archive()
{
    return dynamic_cast<TmiArchiveView *>(m_frm.archiveWindow.data());
}

QString DiagLoadWindow::dbUser() const
{
    return m_frm.session ? m_frm.session->userName() : QString();
}

QString DiagLoadWindow::dbPassword() const
{
    return m_frm.session ? m_frm.session->password() : QString();
}

QString DiagLoadWindow::sessionName() const
{
    // Without a session, user and password come back empty while the session name falls back to
    // the fixed "TmiSession".
    return m_frm.session ? m_frm.session->sessionName() : QStringLiteral("TmiSession");
}

void DiagLoadWindow::chartLoaded(int entry)
{
    if (!has(entry))
        return;
    // A strip without a chart is skipped. The hook captures the form by pointer, so the chart must
    // not outlive its form; it is set before requestReplot so that the replot already uses the
    // form's legend text.
    if (TDiagChart *c = m_frm.chartList[std::size_t(entry)].cntrl.Graphics) {
        TDiagnosticFrm *frm = &m_frm;
        c->legendText = [frm](TDiagChart &chart) { frm->ChartGetLegendText(chart); };
        c->requestReplot();
    }
}

void DiagLoadWindow::loaderEnded()
{
    m_frm.loaderEnded();
}

} // namespace duve
