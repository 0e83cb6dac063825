#pragma once
// The chart window of one object's current telemetry, as far as the network tree needs it; the
// telemetry issue fills it.

#include "model/objtypes.h"

#include <QWidget>
#include <memory>

namespace duve {

class TDiagnosticFrm : public QWidget
{
public:
    explicit TDiagnosticFrm(QWidget *owner = nullptr) : QWidget(owner)
    {
        setObjectName(QStringLiteral("DiagnosticFrm"));
        hide();
    }
    // Validates the object and its charted parameters and fills the strips.
    void ShowDiagnosticTools()
    {
        const EquipObjectPtr o = object.lock();
        const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
        if (t && t->TmiPrm)
            ++shownCount;
    }
    void UpdateChannelsPosition() {}

    std::weak_ptr<EquipObject> object;
    int shownCount = 0;
};

} // namespace duve
