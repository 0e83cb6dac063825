/*
 * Keeps one process-wide clock behind a mutex; the system clock is created on first use. current
 * hands out a shared pointer, so a caller's clock stays alive even after install replaces it.
 * SystemClock caches the local UTC offset once per minute. ManualClock moves only through
 * advanceMs, and ScopedManualClock installs one for its lifetime.
 */
#include "platform/clock.h"

#include <QElapsedTimer>
#include <atomic>

namespace duve {

namespace {
std::mutex g_clockLock;
std::shared_ptr<Clock> &installed()
{
    // A function-local static, so the default clock exists whenever first asked for, whatever the
    // order of static initialisation.
    static std::shared_ptr<Clock> c = std::make_shared<SystemClock>();
    return c;
}
} // namespace

std::shared_ptr<Clock> Clock::current()
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    return installed();
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    installed() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

QDateTime SystemClock::now() const
{
    // Every log line and time stamp asks for the local time; the zone's offset is looked up again
    // (which reads the zone's rules) only when the minute changes, not for each of them.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // The whole-minute index since the epoch, e.g. 125000 ms falls in minute 2.
    const qint64 minute = ms / 60000;
    static std::mutex zoneLock;
    static qint64 offsetMinute = -1; // the minute whose local offset is held
    static int offsetSeconds = 0;
    int offset = 0;
    {
        std::lock_guard<std::mutex> guard(zoneLock);
        if (minute != offsetMinute) {
            // The offset found on the first call in a minute serves every call until the minute
            // changes; a zone change inside a minute appears from the next one.
            offsetSeconds = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
            offsetMinute = minute;
        }
        offset = offsetSeconds;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}

std::int64_t SystemClock::unixTime() const
{
    return QDateTime::currentSecsSinceEpoch();
}

std::int64_t SystemClock::ticksMs() const
{
    // The timer starts on the first call, so ticks count from then and the first value is about 0.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

ManualClock::ManualClock(const QDateTime &start) : m_start(start)
{}

QDateTime ManualClock::now() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_start.addMSecs(m_elapsedMs);
}

std::int64_t ManualClock::unixTime() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_start.addMSecs(m_elapsedMs).toSecsSinceEpoch();
}

std::int64_t ManualClock::ticksMs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Ticks start at 1000000 instead of 0 and rise only with advanceMs, not with real time.
    return 1000000 + m_elapsedMs;
}

void ManualClock::advanceMs(std::int64_t ms)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_elapsedMs += ms;
}

ScopedManualClock::ScopedManualClock() : m_clock(std::make_shared<ManualClock>())
{
    Clock::install(m_clock);
}

ScopedManualClock::~ScopedManualClock()
{
    // This restores the system clock, not whatever clock was installed before the guard.
    Clock::install(nullptr);
}

} // namespace duve
