#pragma once
// Session behaviour of the simulator beyond the login: a keepalive refused once as an invalid
// session, the connection dropped or the whole server restarted, answers to block, unblock, control
// and table-row requests (a block held by one session refuses the others), alarm events sent on the server's own
// account and bursts of telemetry.

#include "sim/simulator.h"

#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace duve::sim {

constexpr int32_t kInvalidSession = -103;
constexpr int32_t kInvalidBlocking = -102;

class SessionScript
{
public:
    explicit SessionScript(Simulator &sim) : m_sim(sim) {}
    ~SessionScript();
    SessionScript(const SessionScript &) = delete;
    SessionScript &operator=(const SessionScript &) = delete;

    // Installs the handlers of 1, 3, 4, 5, 7, 54 and 55. A session's blocks end with it: at its
    // logout (3) and when a connection it used closes; those of holdBlock's sessions stay.
    void install();

    // The next keepalive is answered with -103 (invalid session), once.
    void invalidateNextKeepalive() { m_invalidKeepalives = 1; }
    // The result of the answers to one of 4, 5, 7, 54, 55 (0 unless set).
    void setResult(int32_t code, int32_t result);
    // The next answer to the code carries this result, once; queued results go out in order and
    // come before the one setResult gives.
    void queueResult(int32_t code, int32_t result);
    // Requests of the code are recorded and left unanswered while set.
    void setSilent(int32_t code, bool silent);
    // Requests of the code are handled (a block granted, a mode set) but their answers are kept
    // back while set, to go out late with sendHeldAnswers().
    void holdAnswers(int32_t code, bool hold);
    // The answers kept back so far, in order; how many went out.
    int sendHeldAnswers();
    int heldAnswerCount() const;
    // The next answer of the code is preceded by one with the same request number that names
    // another device.
    void misnameNextAnswer(int32_t code, int32_t station, int32_t type, int32_t number);
    // Another client holds the device's block: block requests of other sessions are refused with
    // -102 (INVALID_BLOCKING) until it is released; session 0 frees the device.
    void holdBlock(int32_t station, int32_t type, int32_t number, int32_t session);
    // The session holding the device's block, 0 when free.
    int32_t blockHolder(int32_t station, int32_t type, int32_t number) const;
    // The operating mode a granted mode control (identifier 4 at 24, the mode at 28) set last;
    // 1 (working) for a device nobody has set.
    int32_t modeOf(int32_t station, int32_t type, int32_t number) const;

    // Shuts the newest connection down; the listener stays, so the workstation can come back. The
    // blocks of the workstation's sessions go with it, as the server drops a session's blocks.
    bool dropConnection();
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

    // Told of every granted control of one parameter (table 1): the device, the control identifier
    // (at 24) and the request's value bytes (at 28). Set before the simulator starts.
    std::function<void(int32_t station, int32_t type, int32_t number, int32_t controlId, const QByteArray &value)>
        onGrantedControl;

    static QByteArray addEvent(int32_t station, int32_t type, int32_t number, int32_t event, int32_t severity,
                               const QString &text);
    static QByteArray delEvent(int32_t station, int32_t type, int32_t number, int32_t event);
    static QByteArray telemetryFrame(int32_t station, int32_t type, int32_t number, int32_t sequence);

private:
    QList<QByteArray> controlAnswer(const ReceivedRequest &r);
    void connectionClosed(int connection);
    // Under m_lock.
    void freeBlocksOf(int32_t session);

    Simulator &m_sim;
    quint16 m_port = 0;
    std::atomic<int> m_invalidKeepalives{0};
    mutable std::mutex m_lock; // everything below
    std::map<int32_t, int32_t> m_results;
    std::map<int32_t, std::deque<int32_t>> m_queued;
    std::set<int32_t> m_silent;
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> m_holders;
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> m_modes;
    std::set<int32_t> m_holdAnswers;
    std::deque<QByteArray> m_held;
    std::set<int32_t> m_otherClients; // sessions of holdBlock: not the workstation's
    std::map<int, std::set<int32_t>> m_connectionSessions; // connection: the sessions its requests named
    std::map<int32_t, std::tuple<int32_t, int32_t, int32_t>> m_misnamed;
};

} // namespace duve::sim
