#pragma once
// The archive window, as far as the network tree needs it; the archive issue fills it.

#include "model/objtypes.h"
#include "telemetry/ui/diag_frm.h"

#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace duve {

class TArhivFrm : public QWidget
{
public:
    explicit TArhivFrm(QWidget *owner = nullptr) : QWidget(owner)
    {
        setObjectName(QStringLiteral("ArhivFrm"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        ClientPnl = new QWidget(this);
        ClientPnl->setObjectName(QStringLiteral("ClientPnl"));
        layout->addWidget(ClientPnl);
        auto *inner = new QVBoxLayout(ClientPnl);
        inner->setContentsMargins(0, 0, 0, 0);
        DiagFrm = new TDiagnosticFrm(ClientPnl);
        DiagFrm->archiveWindow = this;
        inner->addWidget(DiagFrm);
        DiagFrm->show();
    }
    void EquipCmBoxChange() {}
    void CollectChannelParameters() {}
    void LoadChannels() {}

    QWidget *ClientPnl = nullptr;
    TDiagnosticFrm *DiagFrm = nullptr; // the embedded chart window
    std::weak_ptr<ObjectType> type;    // the type a window of TArhivFrm_List shows
};

} // namespace duve
