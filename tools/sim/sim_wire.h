#pragma once
// A fast client link for tests and benchmarks: writes every queued request and upload at once and
// cuts the answers into ToReadQueue with the client thread's accept rules. The program's client
// thread writes one request per pass and may wait a second between passes; tests of the start-up
// would spend their time waiting on that.

#include "platform/sockstream.h"
#include "transport/framecutter.h"
#include "transport/state.h"

#include <QString>
#include <atomic>
#include <thread>

namespace duve {
class Log;
}

namespace duve::sim {

class ClientWire
{
public:
    ClientWire(TransportState &state, Log &log);
    ~ClientWire(); // stop()

    // Connects and sets flConnected; the wire clears it when the connection breaks.
    bool open(quint16 port, QString *error = nullptr);
    void stop();
    bool running() const { return m_run.load(); }

private:
    void loop();

    TransportState &m_state;
    Log &m_log;
    ClientSocket m_socket;
    WakeSignal m_wake;
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

} // namespace duve::sim
