#pragma once
// The demo network's server with the demo alarms, for the tests through the real main window.

#include "sim/sim_alarms.h"
#include "support/workstation.h"

#include <vector>

namespace duve::test {

inline std::vector<sim::DemoAlarm> demoAlarms()
{
    std::vector<sim::DemoAlarm> alarms;
    QString error;
    EXPECT_TRUE(sim::loadDemoAlarms(QStringLiteral(DUVE_SOURCE_DIR "/demo"), alarms, &error)) << qPrintable(error);
    return alarms;
}

class AlarmWorkstationE2E : public WorkstationE2E
{
protected:
    void installServer() override { alarms.install(); }

    sim::AlarmScript alarms{sim, demoAlarms()};
};

} // namespace duve::test
