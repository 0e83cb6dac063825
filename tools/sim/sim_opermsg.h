#pragma once
// The server's operator messages (19): texts the server sends on its own to the operators. The demo
// sends one now and then when asked to.

#include "sim/simulator.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace duve::sim {

// The message as the server sends it: no request number, the time at 12, the cp1251 text from 16
// with its zero.
QByteArray operatorMessage(int32_t time, const QString &text, int32_t result = 0);

class OperatorMessageScript
{
public:
    explicit OperatorMessageScript(Simulator &sim);
    ~OperatorMessageScript();
    OperatorMessageScript(const OperatorMessageScript &) = delete;
    OperatorMessageScript &operator=(const OperatorMessageScript &) = delete;

    // Sends a text now, stamped with the clock's time (false: no connection).
    bool send(const QString &text);
    // Every periodSeconds the next of the demo's texts goes out; 0 stops it.
    void start(int periodSeconds);
    void stop();

private:
    Simulator &m_sim;
    QStringList m_texts;
    int m_next = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace duve::sim
