#pragma once
// A satellite link's group panel and header bar inside a chart window, as the satellite-link
// window makes them, and the chart list entries of its two modems.

#include "main/links.h"
#include "telemetry/ui/diag_frm.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

namespace duve::test {

inline QFrame *makeLinkGroup(TDiagnosticFrm &w, CHANNEL &link, int headerHeight)
{
    auto *g = new QFrame(w.strips);
    g->setObjectName(QStringLiteral("GroupPnl"));
    g->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto *gl = new QVBoxLayout(g);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    auto *header = new QFrame(g);
    header->setObjectName(QStringLiteral("HeaderPnl"));
    header->setFixedHeight(headerHeight);
    header->setAutoFillBackground(true);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(2, 1, 2, 1);
    auto *name = new QLabel(link.Note, header);
    name->setAlignment(Qt::AlignCenter);
    hl->addWidget(name, 1);
    gl->addWidget(header);
    link.GroupPnl = g;
    link.HeaderPnl = header;
    g->setFixedHeight(headerHeight + 2 * w.config.Height);
    g->show();
    return g;
}

// The master's entry, then the slave's.
inline void addLinkEntries(TDiagnosticFrm &w, const CHANNEL &link, const EquipObjectPtr &master,
                           const EquipObjectPtr &slave)
{
    for (const EquipObjectPtr &o : {master, slave}) {
        EQ_ARHIV e;
        e.object = o;
        e.linkId = link.Id;
        w.chartList.push_back(std::move(e));
    }
}

} // namespace duve::test
