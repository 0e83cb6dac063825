#pragma once
// The clock seam: wall time and monotonic ticks. The program uses the system clock; tests install
// a manual clock and move it, so intervals (keepalive, ageing, time-outs) are tested without sleeping.

#include <QDateTime>
#include <cstdint>
#include <memory>
#include <mutex>

namespace duve {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;         // local wall time
    virtual std::int64_t unixTime() const = 0; // seconds since 1970, UTC
    virtual std::int64_t ticksMs() const = 0;  // monotonic milliseconds

    // The clock in use; the system clock unless a test installed another.
    static std::shared_ptr<Clock> current();
    static void install(std::shared_ptr<Clock> clock); // nullptr restores the system clock
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    std::int64_t unixTime() const override;
    std::int64_t ticksMs() const override;
};

// A clock that only moves when told to.
class ManualClock : public Clock
{
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    QDateTime now() const override;
    std::int64_t unixTime() const override;
    std::int64_t ticksMs() const override;
    void advanceMs(std::int64_t ms);
    void advanceSeconds(std::int64_t s) { advanceMs(s * 1000); }

private:
    mutable std::mutex m_lock;
    QDateTime m_start;
    std::int64_t m_elapsedMs = 0;
};

// Installs a manual clock for the lifetime of the guard (tests).
class ScopedManualClock
{
public:
    ScopedManualClock();
    ~ScopedManualClock();
    ManualClock &clock() { return *m_clock; }

private:
    std::shared_ptr<ManualClock> m_clock;
};

} // namespace duve
