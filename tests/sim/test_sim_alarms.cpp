// The simulator's alarms: the demo file, the table it answers with, its own raising and clearing.

#include "sim/sim_alarms.h"
#include "sim/sim_network.h"
#include "transport/records.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;
using namespace duve::sim;

namespace {

TEST(SimAlarms, DemoFileTableLifeAndTheLargestTable)
{
    std::vector<DemoAlarm> demo;
    QString error;
    ASSERT_TRUE(loadDemoAlarms(QStringLiteral(DUVE_SOURCE_DIR "/demo"), demo, &error)) << qPrintable(error);
    // The demo file has at least four alarms, each with seta from 1 to 4 and a description.
    ASSERT_GE(demo.size(), 4u);
    std::size_t active = 0;
    for (const DemoAlarm &a : demo) {
        active += a.active ? 1 : 0;
        EXPECT_GE(a.entry.seta, 1);
        EXPECT_LE(a.entry.seta, 4);
        EXPECT_FALSE(a.entry.alarmdesc.isEmpty());
    }

    Simulator sim(QStringLiteral(DUVE_SOURCE_DIR "/demo"));
    AlarmScript script(sim, demo);
    // The table the script answers with holds only the active alarms.
    EXPECT_EQ(script.currentTable().size(), active);
    // The first demo alarm is active: the first step clears it, the next one raises the second.
    ASSERT_TRUE(demo[0].active);
    const QByteArray first = script.step();
    // The clearing step yields a kDelEventSize message that starts with DEL_EVENT_CODE and removes
    // one entry from the table.
    ASSERT_EQ(first.size(), qsizetype(kDelEventSize));
    EXPECT_EQ(getI32(reinterpret_cast<const uint8_t *>(first.constData())), DEL_EVENT_CODE);
    EXPECT_EQ(script.currentTable().size(), active - 1);

    DemoNetwork network;
    ASSERT_TRUE(network.load(QStringLiteral(DUVE_SOURCE_DIR "/demo"), &error)) << qPrintable(error);
    // Asking for 20000 entries over the demo network's burst targets caps the table at
    // kMaxAlarmTableEntries, and that capped table still fits one payload.
    script.setTableSize(20000, burstTargets(network, 2));
    const std::vector<AlarmWireEntry> big = script.currentTable();
    ASSERT_EQ(big.size(), std::size_t(kMaxAlarmTableEntries));
    EXPECT_LE(alarmTableMessage(1, big).size(), qsizetype(kMaxPayload)) << "one frame carries it";
}

TEST(SimAlarms, MalformedLineNamesItsLine)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("alarms.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The third line has "x" in its second field. The line count includes the comment line, so the
    // error names alarms.txt:3.
    f.write("# comment\n1 1 1 1 2 fine\n1 x 1 1 2 bad\n");
    f.close();
    std::vector<DemoAlarm> alarms;
    QString error;
    EXPECT_FALSE(loadDemoAlarms(dir.path(), alarms, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("alarms.txt:3"))) << qPrintable(error);
}

} // namespace
