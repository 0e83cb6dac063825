#pragma once
// The simulator's alarms: the alarm table (103) holds the demo's current alarms, read from
// "alarms.txt" of the project folder; on its own the server raises and clears one of them every
// few tens of seconds (17 and 18) and now and then confirms the active ones again, so that the
// demo network lives. It can be told to answer with a table of a given size or to send a burst of
// added and removed events.

#include "alarms/alarmwire.h"
#include "sim/sim_network.h"
#include "sim/simulator.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace duve::sim {

// alarms.txt: one alarm a line, "<station> <type> <number> <event> <severity> <description>",
// ending in " *" when it is active from the start; '#' starts a comment.
struct DemoAlarm
{
    AlarmWireEntry entry;
    bool active = false;
};
bool loadDemoAlarms(const QString &projectDir, std::vector<DemoAlarm> &alarms, QString *error = nullptr);

class AlarmScript
{
public:
    AlarmScript(Simulator &sim, std::vector<DemoAlarm> alarms);
    ~AlarmScript();
    AlarmScript(const AlarmScript &) = delete;
    AlarmScript &operator=(const AlarmScript &) = delete;

    // Installs the handler of 103 (after the network's, which it replaces).
    void install();

    // Every periodSeconds one demo alarm changes state; every tenth time the active ones are
    // confirmed again. 0 stops it.
    void startLife(int periodSeconds);
    void stopLife();
    // One step of that life: the next demo alarm is raised or cleared. Returns the message sent.
    QByteArray step();

    // The table holds this many generated entries instead of the demo's (0: the demo's; at most
    // the 10,416 that one frame carries). The entries take the given alarms in turn.
    void setTableSize(int32_t size, const std::vector<AlarmKey> &objects);
    // The severity of every generated entry (1 to 4); 0, the default, takes the four in turn.
    void setTableSeverity(int32_t seta);
    // Sends count added events and then as many removals, rate messages per second (0: at once),
    // taking the given alarms in turn; returns the number of messages sent.
    int sendBurst(int count, int rate, const std::vector<AlarmKey> &objects);

    // The current alarms as the table would give them.
    std::vector<AlarmWireEntry> currentTable() const;
    // Raises or clears one alarm now, the table following it (false: no connection).
    bool raise(const AlarmWireEntry &entry);
    bool clear(const AlarmKey &key);

private:
    void lifeLoop(int periodSeconds);

    Simulator &m_sim;
    mutable std::mutex m_lock;
    std::vector<DemoAlarm> m_alarms;
    std::size_t m_next = 0;
    int m_steps = 0;
    int32_t m_tableSize = 0;
    int32_t m_tableSeverity = 0;
    std::vector<AlarmKey> m_tableObjects;
    std::thread m_life;
    std::condition_variable m_wake;
    bool m_stop = false;
};

// The alarms of events 0 to events - 1 of every object of a network and of every station, for
// bursts and big tables.
std::vector<AlarmKey> burstTargets(const DemoNetwork &network, int32_t events);

} // namespace duve::sim
