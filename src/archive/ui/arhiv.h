#pragma once
// The archive window, as far as the network tree needs it; the archive issue fills it.

#include "model/objtypes.h"
#include "telemetry/ui/diag_frm.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace duve {

class TArhivFrm : public QWidget, public TmiArchiveHost
{
public:
    explicit TArhivFrm(QWidget *owner = nullptr) : QWidget(owner)
    {
        setObjectName(QStringLiteral("ArhivFrm"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The query controls the chart commands read and set; the archive issue lays them out.
        EquipCmBox = new QComboBox(this);
        EquipCmBox->setObjectName(QStringLiteral("EquipCmBox"));
        EquipCmBox->hide();
        ArhDataLbl = new QLabel(this);
        ArhDataLbl->setObjectName(QStringLiteral("ArhDataLbl"));
        layout->addWidget(ArhDataLbl);
        StopBtn = new QPushButton(QStringLiteral("Прервать"), this);
        StopBtn->setObjectName(QStringLiteral("StopBtn"));
        StopBtn->hide();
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
    // The calendar and the chosen day follow a date.
    void setCalendarDate(const QDate &date) override
    {
        if (date.isValid())
            chosenDate = date;
    }
    QDate chosenDay() const override { return chosenDate; }
    QComboBox *equipCmBox() const override { return EquipCmBox; }
    QLabel *arhDataLbl() const override { return ArhDataLbl; }
    QPushButton *stopBtn() const override { return StopBtn; }
    void EquipCmBoxChange() {}
    void CollectChannelParameters() {}
    void LoadChannels() {}

    QWidget *ClientPnl = nullptr;
    QComboBox *EquipCmBox = nullptr;
    QLabel *ArhDataLbl = nullptr;
    QPushButton *StopBtn = nullptr;
    QDate chosenDate = QDate::currentDate(); // the chosen day, month and year
    TDiagnosticFrm *DiagFrm = nullptr;       // the embedded chart window
    std::weak_ptr<ObjectType> type;          // the type a window of TArhivFrm_List shows
};

} // namespace duve
