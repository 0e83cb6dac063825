#pragma once
// A repeating timer that sleeps while its owner has nothing to do. Switched on (start) and off
// (stop) like a QTimer, and isActive() tells whether it is on; while on, the owner may park it
// when its work is done, and anyone, on any thread, wakes it when work arrives. A parked timer
// costs the process no wake-ups at all.
//
// The owner parks, then looks for work once more and wakes it if some came in meanwhile; a
// producer queues its work first and wakes afterwards. Either the owner's second look sees the
// work or the producer's wake sees the parked mark, so no work is left waiting for a tick.

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace duve {

class WakeTimer
{
public:
    WakeTimer() = default;
    WakeTimer(const WakeTimer &) = delete;
    WakeTimer &operator=(const WakeTimer &) = delete;

    void setInterval(int ms) { m_timer.setInterval(ms); }
    int interval() const { return m_timer.interval(); }
    // The timer whose timeout the owner connects.
    QTimer *timer() { return &m_timer; }

    // Switched on, ticking at once (a parked timer too).
    void start()
    {
        m_on = true;
        m_parked = false;
        m_timer.start();
    }
    void stop()
    {
        m_on = false;
        m_parked = false;
        m_timer.stop();
    }
    // Switched on, whether ticking or parked.
    bool isActive() const { return m_on; }
    bool parked() const { return m_parked.load(); }
    // Ticking now.
    bool ticking() const { return m_timer.isActive(); }

    // The owner's thread: no ticks until the next wake.
    void park()
    {
        if (!m_on)
            return;
        m_parked = true;
        m_timer.stop();
    }
    // Any thread: a parked timer ticks again, its first tick one interval from now.
    void wake()
    {
        if (!m_parked.exchange(false))
            return;
        if (QThread::currentThread() == m_timer.thread())
            resume();
        else
            QMetaObject::invokeMethod(
                &m_timer, [this] { resume(); }, Qt::QueuedConnection);
    }

private:
    void resume()
    {
        if (m_on && !m_timer.isActive())
            m_timer.start();
    }

    QTimer m_timer;
    bool m_on = false;
    std::atomic<bool> m_parked{false};
};

} // namespace duve
