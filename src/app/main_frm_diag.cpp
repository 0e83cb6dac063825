// The main window's chart toolbar: created on ToolBar_Diag and given to every chart window.

#include "app/main_frm.h"
#include "archive/ui/arhiv.h"
#include "model/ui/tree.h"
#include "telemetry/tmidata.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_tools.h"
#include "telemetry/ui/diag_valuelabel.h"

#include <QToolButton>

namespace duve {

void TMainFrm::createDiagTools()
{
    DiagToolsHost h;
    h.ActiveChartForm = &ActiveChartForm;
    h.chartWindows = [this] {
        ChartWindows w;
        if (TreeFrm) {
            w.ArhivFrm = TreeFrm->ArhivFrm.data();
            w.ChannelFrm = TreeFrm->ChannelFrm.data();
            // Only a window already made can be the active one.
            for (const QPointer<TArhivFrm> &a : TreeFrm->TArhivFrm_List)
                w.ArhivFrmList.emplace_back(a.data());
        }
        return w;
    };
    h.images = MyData ? &MyData->ImgList_DiagTools : nullptr;
    h.CurrentDate = &shell.CurrentDate;
    h.activeHint = [this] { return shell.flActiveHint; };
    h.log = m_log.get();
    h.closing = [this] { return m_transport.flClosing.load(); };
    diagTools = new DiagTools(ToolBar_Diag, DiagLbl, std::move(h), this);
    diagHost.tools = diagTools;
    connectChartSettings();
    // A modem's strip and value label in the satellite-link window take its live values.
    tmiReceiver->hooks.channelChart = [this](const EquipObject &o) -> ChannelChart {
        if (!TreeFrm || !TreeFrm->ChannelFrm || !TreeFrm->ChannelFrm->DiagFrm)
            return {};
        return linkChartOf(*TreeFrm->ChannelFrm->DiagFrm, o);
    };
    for (QAction *item : {diagTools->ChListMenu, diagTools->ChTableMenu})
        connect(item, &QAction::triggered, this, [this, item] { ChListMenuClick(item); });
    connect(diagTools->ChannelsTB, &QToolButton::clicked, this, [this] { ChannelsTBClick(); });
    diagTools->CurntDiagTBClick = [](TDiagnosticFrm &frm) { return frm.CurntDiagToggle(); };
    // "Все" shows every extra parameter; a main parameter's item shows none of them.
    diagTools->SeriesALLClick = [this](TDiagnosticFrm &frm, QAction *item) {
        frm.showRightSeries(!item || item == diagTools->SeriesALL ? QString() : item->data().toString());
    };
    diagTools->SelectPrmClick = [](TDiagnosticFrm &frm, const QString &title) { frm.showRightSeries(title); };
    // The series menu's add and remove items follow the view list.
    diagTools->AddPrmClick = [](TDiagnosticFrm &frm, const QString &title) {
        frm.addViewParam(title);
        frm.ShowDiagnosticTools();
    };
    diagTools->RemovePrmClick = [](TDiagnosticFrm &frm, const QString &title) {
        frm.removeViewParam(title);
        frm.ShowDiagnosticTools();
    };
    // Printing clears the marks: the button follows.
    diagTools->PrintTBClick = [](TDiagnosticFrm &frm) {
        frm.PrintTBClick();
        frm.ShowDiagnosticTools();
    };
}

void TMainFrm::ChListMenuClick(QAction *item)
{
    try {
        if (!item || !TreeFrm || !TreeFrm->ChannelFrm || TreeFrm->currentFrm != TreeFrm->ChannelFrm)
            return;
        diagTools->setMenuItem(diagTools->ChannelsTB, item);
        if (TDiagnosticFrm *charts = TreeFrm->ChannelFrm->DiagFrm) {
            charts->channelsMode = item->objectName();
            charts->UpdateChannelsPosition();
        }
    } catch (...) {
    }
}

void TMainFrm::ChTableMenuClick(QAction *item)
{
    ChListMenuClick(item);
}

void TMainFrm::ChannelsTBClick()
{
    ChListMenuClick(DiagTools::menuItem(diagTools->ChannelsTB));
}

} // namespace duve
