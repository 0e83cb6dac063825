#pragma once
// The station diagram window, as far as the network tree needs it; the diagram issue fills it.

#include "model/objtypes.h"

#include <QWidget>

namespace duve {

class TSttnBuilderFrm : public QWidget
{
public:
    explicit TSttnBuilderFrm(QWidget *owner = nullptr) : QWidget(owner)
    {
        setObjectName(QStringLiteral("SttnBuilderFrm"));
    }
    void SetLiveMode(bool live) { liveMode = live; }
    void ShowStation(QWidget *parent, int32_t station)
    {
        Q_UNUSED(parent);
        shownStation = station;
    }
    // Marks the diagram objects bound to the equipment; kept by key, the object may go away.
    void HighlightEquipment(const EquipObject *object)
    {
        highlighted = object ? QStringLiteral("%1/%2/%3").arg(object->Station).arg(object->TypeEQ).arg(object->Number)
                             : QString();
    }

    bool liveMode = false;
    int32_t shownStation = -1;
    QString highlighted; // "station/type/number" of the marked equipment
};

} // namespace duve
