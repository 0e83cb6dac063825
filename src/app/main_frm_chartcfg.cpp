// The settings dialog's chart page and archive query pages in the main window: the chart windows
// they walk, the readers they start, the chart settings command of the chart toolbar and of the
// charts' "Изменить...", and the grids new strips take from the dialog.

#include "app/main_frm.h"

#include "alarms/ui/alarm.h"
#include "archive/arhquery.h"
#include "archive/ui/arhiv.h"
#include "model/ui/tree.h"
#include "settings/ui/config_archive.h"
#include "settings/ui/config_tmi.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_tools.h"

#include <QTabWidget>

namespace duve {

namespace {

std::pair<TDiagnosticFrm *, int32_t> chartsOfArchive(const TArhivFrm *w)
{
    if (!w)
        return {nullptr, -1};
    const ObjectTypePtr t = w->type.lock();
    return {w->DiagFrm, t ? t->TypeNum : -1};
}

} // namespace

void TMainFrm::addChartAndQueryPages(TConfigFrm &frm)
{
    TmiPageHost t;
    t.channelCharts = [this]() -> TDiagnosticFrm * {
        return TreeFrm && TreeFrm->ChannelFrm ? TreeFrm->ChannelFrm->DiagFrm : nullptr;
    };
    t.arhivCharts = [this] { return chartsOfArchive(TreeFrm ? TreeFrm->ArhivFrm.data() : nullptr); };
    t.extraCharts = [this] {
        std::vector<std::pair<TDiagnosticFrm *, int32_t>> out;
        if (TreeFrm)
            for (const QPointer<TArhivFrm> &w : TreeFrm->archiveWindows())
                out.push_back(chartsOfArchive(w.data()));
        return out;
    };
    t.ServerDate = &shell.CurrentDate;
    t.CheckDataSource = diagHost.CheckDataSource;
    addTmiPage(frm, std::move(t));

    ArchivePagesHost a;
    a.queries = [this] { return archiveQueries.get(); };
    a.listView = [this]() -> ArchiveListView * { return AlarmFrm.data(); };
    a.ServerDate = &shell.CurrentDate;
    a.zone = [] { return QTimeZone::systemTimeZone(); };
    addArchivePages(frm, std::move(a));
}

void TMainFrm::connectChartSettings()
{
    diagTools->DiagCnfgTlBtnClick = [this](TDiagnosticFrm &frm) { DiagCnfgTlBtnClick(frm); };
    diagHost.axisGrids = [this] { return chartGridsOf(ConfigFrm.data()); };
}

// The chart page on the chart's equipment type.
void TMainFrm::DiagCnfgTlBtnClick(TDiagnosticFrm &charts)
{
    QPointer<TDiagnosticFrm> guard(&charts);
    TConfigFrm *frm = ensureConfigFrm();
    if (!frm || !guard)
        return;
    EquipObjectPtr o = charts.object.lock();
    // An archive window's chart window shows its type through its strips.
    for (std::size_t i = 0; !o && i < charts.chartList.size(); ++i)
        o = charts.chartList[i].object.lock();
    if (TmiPage *page = tmiPageOf(*frm); page && o)
        page->chooseType(o->TypeEQ);
    frm->selectPage(frm->PageControl, PAGE_TMI);
    frm->PageControl->setVisible(true);
    frm->AdminPageCntrl->setVisible(false);
    frm->PageControl->raise();
    frm->AdminPageCntrl->lower();
    frm->show();
    if (shell.settings.MainWin.ChildInClient)
        frm->raise();
}

} // namespace duve
