#pragma once
// The value label of a modem in a satellite-link header. The telemetry feed writes the modem's
// latest value into it and knows the parameter by the series title its caption starts with.

#include "telemetry/tmidata.h"

#include <QLabel>

namespace duve {

class EquipObject;
class TDiagnosticFrm;
struct MainSettings;

class TChannelValueLabel : public QLabel, public TmiValueLabel
{
public:
    using QLabel::QLabel;
    QString caption() const override { return text(); }
    void setCaption(const QString &caption) override { setText(caption); }
};

// The object's strip in a satellite-link window's chart window and its value label; empty when
// the window has no strip of it.
ChannelChart linkChartOf(const TDiagnosticFrm &frm, const EquipObject &object);

// The object's first strip in a satellite-link window takes the status of a level: its title as
// ChartTitleStatus gives it, its value box the level's status colour and the value the level's
// text colour. Level 0 is the no-alarm look.
void LinkChartStatus(TDiagnosticFrm &frm, const EquipObject &object, int level, const MainSettings *settings);

} // namespace duve
