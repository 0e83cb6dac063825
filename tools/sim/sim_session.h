#pragma once
// Session behaviour of the simulator beyond the login: a keepalive refused once as an invalid
// session, the connection dropped or the whole server restarted, answers to block, unblock, control
// and table-row requests, alarm events sent on the server's own account and bursts of telemetry.

#include "sim/simulator.h"

#include <QString>
#include <atomic>
#include <map>
#include <mutex>

namespace duve::sim {

constexpr int32_t kInvalidSession = -103;

class SessionScript
{
public:
    explicit SessionScript(Simulator &sim) : m_sim(sim) {}

    // Installs the handlers of 1, 4, 5, 7, 54 and 55.
    void install();

    // The next keepalive is answered with -103 (invalid session), once.
    void invalidateNextKeepalive() { m_invalidKeepalives = 1; }
    // The result of the answers to one of 4, 5, 7, 54, 55 (0 unless set).
    void setResult(int32_t code, int32_t result);

    // Shuts the newest connection down; the listener stays, so the workstation can come back.
    bool dropConnection() { return m_sim.inject(Fault::DropConnection); }
    // The server goes away (every connection closed, nothing listening) ...
    void goDown();
    // ... and comes back on the same port.
    bool comeBack(QString *error = nullptr);

    // ADD_EVENT (17): an alarm entry of the server's own.
    bool sendAddEvent(int32_t station, int32_t type, int32_t number, int32_t event, int32_t severity,
                      const QString &text);
    // DEL_EVENT (18): the alarm is over.
    bool sendDelEvent(int32_t station, int32_t type, int32_t number, int32_t event);
    // count telemetry frames (code 100) of one object in a row; returns how many went out.
    int sendTelemetryBurst(int count, int32_t station, int32_t type, int32_t number);

    static QByteArray addEvent(int32_t station, int32_t type, int32_t number, int32_t event, int32_t severity,
                               const QString &text);
    static QByteArray delEvent(int32_t station, int32_t type, int32_t number, int32_t event);
    static QByteArray telemetryFrame(int32_t station, int32_t type, int32_t number, int32_t sequence);

private:
    QList<QByteArray> controlAnswer(const ReceivedRequest &r);

    Simulator &m_sim;
    quint16 m_port = 0;
    std::atomic<int> m_invalidKeepalives{0};
    std::mutex m_lock;
    std::map<int32_t, int32_t> m_results;
};

} // namespace duve::sim
