#include "control/seamtimer.h"

#include "platform/clock.h"

#include <algorithm>

namespace duve {

namespace {
// How often the clock is looked at; a firing is at most this late.
constexpr int kLookMs = 100;
} // namespace

SeamTimer::SeamTimer(int intervalMs, QObject *parent) : QObject(parent), m_interval(std::max(1, intervalMs))
{
    m_look.setInterval(kLookMs);
    QObject::connect(&m_look, &QTimer::timeout, this, [this] { poll(); });
}

void SeamTimer::setInterval(int ms)
{
    m_interval = std::max(1, ms);
    if (m_enabled)
        m_due = Clock::current()->ticksMs() + m_interval;
}

void SeamTimer::setEnabled(bool on)
{
    m_enabled = on;
    if (on) {
        m_due = Clock::current()->ticksMs() + m_interval;
        m_look.start();
    } else {
        m_look.stop();
    }
}

void SeamTimer::poll()
{
    if (!m_enabled)
        return;
    const int64_t now = Clock::current()->ticksMs();
    if (now < m_due)
        return;
    // One firing per look, however far the clock jumped; the next interval counts from now.
    m_due = now + m_interval;
    if (onTimer)
        onTimer();
}

} // namespace duve
