/*
 * Scripts the server's session behaviour: handlers for keepalive (1), logout (3) and the control
 * requests 4, 5, 7, 54 and 55, plus builders and senders for the server's own alarm and telemetry
 * messages. One mutex guards all the maps. controlAnswer takes it first to pick the result and
 * update block holders and modes, then again to build, misname or hold the answer. Each connection
 * records the sessions its requests named, so closing it frees their blocks, except those of
 * sessions given to holdBlock.
 */
#include "sim/sim_session.h"

#include "platform/clock.h"
#include "platform/cp1251.h"

namespace duve::sim {

namespace {
// Where a block or unblock request names its object (after user and password), and where the
// control and table-row requests do.
constexpr int kBlockObjectAt = 44;
constexpr int kControlObjectAt = 12;
// A control request's command, value and table: command 4 on no table sets the operating mode.
constexpr int kModeCommandAt = 24;
constexpr int kModeValueAt = 28;
constexpr int kTableAt = 60;
constexpr int32_t kModeCommand = 4;

// A short record reads as 0, so a truncated request names device 0, 0, 0.
int32_t recordI32(const ReceivedRequest &r, int offset)
{
    if (offset + 4 > r.record.size())
        return 0;
    return getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + offset);
}

// Has no bounds check: out must already hold offset + 4 bytes.
void put(QByteArray &out, int offset, int32_t v)
{
    putI32(reinterpret_cast<uint8_t *>(out.data()) + offset, v);
}
} // namespace

SessionScript::~SessionScript()
{
    // The callback set in install captures this, so it is cleared before the script goes away.
    m_sim.setConnectionClosed(nullptr);
}

void SessionScript::install()
{
    m_sim.setHandler(3, [this](const ReceivedRequest &r) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Logout frees every block of the session and sends no answer.
        freeBlocksOf(r.session);
        return QList<QByteArray>{};
    });
    m_sim.setConnectionClosed([this](int connection) { connectionClosed(connection); });
    m_sim.setHandler(1, [this](const ReceivedRequest &r) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Recording the session under its connection lets connectionClosed free its blocks
            // later.
            m_connectionSessions[r.connection].insert(r.session);
        }
        // Decrements only while the count is positive, retrying compare_exchange when it loses a
        // race. Each count therefore refuses exactly one keepalive, even when several arrive at
        // once.
        int expected = m_invalidKeepalives.load();
        while (expected > 0 && !m_invalidKeepalives.compare_exchange_weak(expected, expected - 1)) {
        }
        return QList<QByteArray>{Simulator::message(1, r.id, expected > 0 ? kInvalidSession : 0)};
    });
    for (int32_t code : {4, 5, 7, 54, 55})
        m_sim.setHandler(code, [this](const ReceivedRequest &r) { return controlAnswer(r); });
}

void SessionScript::setResult(int32_t code, int32_t result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_results[code] = result;
}

void SessionScript::queueResult(int32_t code, int32_t result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_queued[code].push_back(result);
}

void SessionScript::setSilent(int32_t code, bool silent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (silent)
        m_silent.insert(code);
    else
        m_silent.erase(code);
}

void SessionScript::holdBlock(int32_t station, int32_t type, int32_t number, int32_t session)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // m_otherClients is never shrunk, so a session once named here keeps its blocks across closed
    // connections even after it frees this device.
    if (session == 0) {
        m_holders.erase({station, type, number});
    } else {
        m_holders[{station, type, number}] = session;
        m_otherClients.insert(session);
    }
}

void SessionScript::holdAnswers(int32_t code, bool hold)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (hold)
        m_holdAnswers.insert(code);
    else
        m_holdAnswers.erase(code);
}

int SessionScript::sendHeldAnswers()
{
    // Swaps the queue out under the lock and sends outside it. An answer whose send fails is
    // dropped, not queued again.
    std::deque<QByteArray> held;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        held.swap(m_held);
    }
    int sent = 0;
    for (const QByteArray &m : held)
        if (m_sim.send(m))
            ++sent;
    return sent;
}

int SessionScript::heldAnswerCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_held.size());
}

void SessionScript::misnameNextAnswer(int32_t code, int32_t station, int32_t type, int32_t number)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_misnamed[code] = {station, type, number};
}

void SessionScript::freeBlocksOf(int32_t session)
{
    // Removes every device the session holds; the caller holds m_lock.
    std::erase_if(m_holders, [session](const auto &h) { return h.second == session; });
}

void SessionScript::connectionClosed(int connection)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_connectionSessions.find(connection);
    if (it == m_connectionSessions.end())
        return;
    // The server drops the sessions of a closed connection; another client's blocks are not on it.
    for (int32_t session : it->second)
        if (!m_otherClients.count(session))
            freeBlocksOf(session);
    m_connectionSessions.erase(it);
}

bool SessionScript::dropConnection()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Every holder not registered through holdBlock is released before the drop, and the held
        // answers are discarded.
        for (auto it = m_holders.begin(); it != m_holders.end();) {
            if (m_otherClients.count(it->second))
                ++it;
            else
                it = m_holders.erase(it);
        }
        m_held.clear();
    }
    return m_sim.inject(Fault::DropConnection);
}

int32_t SessionScript::blockHolder(int32_t station, int32_t type, int32_t number) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_holders.find({station, type, number});
    return it == m_holders.end() ? 0 : it->second;
}

int32_t SessionScript::modeOf(int32_t station, int32_t type, int32_t number) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_modes.find({station, type, number});
    return it == m_modes.end() ? 1 : it->second;
}

QList<QByteArray> SessionScript::controlAnswer(const ReceivedRequest &r)
{
    // For example, a block request names the device by its words at 44, 48 and 52, and a control
    // request by those at 12, 16 and 20.
    const int at = r.code == 4 || r.code == 5 ? kBlockObjectAt : kControlObjectAt;
    const auto device = std::make_tuple(recordI32(r, at), recordI32(r, at + 4), recordI32(r, at + 8));
    int32_t result = 0;
    bool grantedValue = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Even a silent request records its session under the connection.
        m_connectionSessions[r.connection].insert(r.session);
        if (m_silent.count(r.code))
            return {};
        auto &queued = m_queued[r.code];
        // A queued result comes before setResult's. With neither, result stays 0 and the request
        // is handled as granted.
        if (!queued.empty()) {
            result = queued.front();
            queued.pop_front();
        } else if (const auto it = m_results.find(r.code); it != m_results.end()) {
            result = it->second;
        }
        // The server keeps one holder per device: another session's block is refused, and only
        // the holder's unblock frees it.
        const auto holder = m_holders.find(device);
        // Holders change only when the scripted result is 0, so a forced error leaves blocks
        // untouched. A repeated block by the holder succeeds again, and unblocking a free device
        // succeeds with nothing to erase.
        if (result == 0 && r.code == 4) {
            if (holder != m_holders.end() && holder->second != r.session)
                result = kInvalidBlocking;
            else
                m_holders[device] = r.session;
        } else if (result == 0 && r.code == 5) {
            if (holder != m_holders.end() && holder->second != r.session)
                result = kInvalidBlocking;
            else if (holder != m_holders.end())
                m_holders.erase(holder);
        } else if (result == 0 && r.code == 7 && recordI32(r, kModeCommandAt) == kModeCommand &&
                   recordI32(r, kTableAt) == 0) {
            m_modes[device] = recordI32(r, kModeValueAt);
        } else if (result == 0 && r.code == 7 && recordI32(r, kTableAt) != 0) {
            // A granted control on any nonzero table is reported. The callback runs after the lock
            // is released and gets the 8 bytes from offset 28.
            grantedValue = true;
        }
    }
    if (grantedValue && onGrantedControl)
        onGrantedControl(std::get<0>(device), std::get<1>(device), std::get<2>(device), recordI32(r, kModeCommandAt),
                         r.record.mid(kModeValueAt, 8));
    // The answer's data echoes the device's three words as the request gave them.
    QByteArray data(12, '\0');
    put(data, 0, recordI32(r, at));
    put(data, 4, recordI32(r, at + 4));
    put(data, 8, recordI32(r, at + 8));
    QList<QByteArray> out;
    std::lock_guard<std::mutex> guard(m_lock);
    if (const auto it = m_misnamed.find(r.code); it != m_misnamed.end()) {
        // Goes out at once; the right answer follows, late when answers are held.
        QByteArray other(12, '\0');
        put(other, 0, std::get<0>(it->second));
        put(other, 4, std::get<1>(it->second));
        put(other, 8, std::get<2>(it->second));
        // The misnamed answer always carries result 0 and is never held.
        out << Simulator::message(uint16_t(r.code), r.id, 0, other);
        m_misnamed.erase(it);
    }
    const QByteArray answer = Simulator::message(uint16_t(r.code), r.id, result, data);
    // By now a held request has already taken effect: its block, unblock or mode change is in the
    // maps.
    if (m_holdAnswers.count(r.code))
        m_held.push_back(answer);
    else
        out << answer;
    return out;
}

void SessionScript::goDown()
{
    // Keeps the last nonzero port, so calling goDown a second time while already down does not
    // lose it for comeBack.
    if (m_sim.port() != 0)
        m_port = m_sim.port();
    m_sim.stop();
}

bool SessionScript::comeBack(QString *error)
{
    return m_sim.start(m_port, error);
}

QByteArray SessionScript::addEvent(int32_t station, int32_t type, int32_t number, int32_t event, int32_t severity,
                                   const QString &text)
{
    // The head, then the alarm entry from offset 8: two words, station, type, number, begin time,
    // event, severity and a 64-byte description.
    QByteArray m = Simulator::message(17, 0, 0, QByteArray(104 - 12, '\0'));
    put(m, 16, station);
    put(m, 20, type);
    put(m, 24, number);
    put(m, 28, int32_t(Clock::current()->unixTime()));
    put(m, 32, event);
    put(m, 36, severity);
    // At most 63 bytes go into the 64-byte description at 40, so the last byte stays zero; longer
    // text is cut.
    const QByteArray desc = toCp1251(text).left(63);
    m.replace(40, desc.size(), desc);
    return m;
}

QByteArray SessionScript::delEvent(int32_t station, int32_t type, int32_t number, int32_t event)
{
    // Sixteen data bytes hold station, type, number and event at 12, 16, 20 and 24.
    QByteArray m = Simulator::message(18, 0, 0, QByteArray(16, '\0'));
    put(m, 12, station);
    put(m, 16, type);
    put(m, 20, number);
    put(m, 24, event);
    return m;
}

QByteArray SessionScript::telemetryFrame(int32_t station, int32_t type, int32_t number, int32_t sequence)
{
    // The words at 28 to 36 stay zero, and the sequence number lands at 40.
    QByteArray m = Simulator::message(100, 0, 0, QByteArray(40 - 12 + 16, '\0'));
    put(m, 12, station);
    put(m, 16, type);
    put(m, 20, number);
    put(m, 24, int32_t(Clock::current()->unixTime()));
    put(m, 40, sequence);
    return m;
}

bool SessionScript::sendAddEvent(int32_t station, int32_t type, int32_t number, int32_t event, int32_t severity,
                                 const QString &text)
{
    return m_sim.send(addEvent(station, type, number, event, severity, text));
}

bool SessionScript::sendDelEvent(int32_t station, int32_t type, int32_t number, int32_t event)
{
    return m_sim.send(delEvent(station, type, number, event));
}

int SessionScript::sendTelemetryBurst(int count, int32_t station, int32_t type, int32_t number)
{
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        // Stops at the first failed send. Sequence numbers run from 0, so the count returned also
        // gives the next sequence that would have gone out.
        if (!m_sim.send(telemetryFrame(station, type, number, i)))
            break;
        ++sent;
    }
    return sent;
}

} // namespace duve::sim
