#pragma once
// A timer that measures its interval on the clock seam: a short Qt timer only looks at the clock,
// so tests move a manual clock and call poll() instead of waiting for minutes.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace duve {

class SeamTimer : public QObject
{
public:
    explicit SeamTimer(int intervalMs, QObject *parent = nullptr);

    void setInterval(int ms);
    int interval() const { return m_interval; }
    // Starting a running timer starts its interval again.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }
    // Fires the handler once when the interval has passed since the start or the last firing.
    void poll();

    std::function<void()> onTimer;

private:
    int m_interval;
    bool m_enabled = false;
    int64_t m_due = 0;
    QTimer m_look;
};

} // namespace duve
