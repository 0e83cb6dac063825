#pragma once
// What the strip menu of a chart window does in the main window: its toolbar's print and move
// buttons, the parameter window, the alarm list and the alarm window's filter.

#include "model/objtypes.h"
#include "telemetry/striporder.h"

#include <QIcon>
#include <functional>
#include <vector>

namespace duve {

struct DiagStripHooks
{
    // PrintTB: enabled or not, and its image (31 print, 32 save).
    std::function<void(bool enabled, int image)> printButton;
    // ToUpTlBtn and ToDownTlBtn follow whether a strip is selected.
    std::function<void(bool enabled)> moveButtons;
    // The parameter window for the strip's device ("Параметры").
    std::function<void(const EquipObjectPtr &object)> equipParams;
    // The device's current alarms for the alarm submenu, and the tree's alarm images.
    std::function<std::vector<DiagAlarmItem>(const EquipObject &object)> deviceAlarms;
    std::function<QIcon(int image)> alarmImage;
    // "Отфильтровать": the alarm window shows only the device's current alarms.
    std::function<void(const EquipObject &object)> filterAlarms;
};

} // namespace duve
