/*
 * Plays the alarm signal as a state machine driven from outside: tick advances it and nextDueMs
 * says when to call again. It checks the alarm flag every kWaitMs, beeps or plays the configured
 * file through a SoundPort, then waits; the block flag suspends it until resume, the closing flag
 * ends it. A file that fails to play turns file playback off, so later alarms beep.
 */
#include "alarms/alarmsnd.h"

#include "platform/clock.h"
#include "transport/log.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <mutex>

namespace duve {

namespace {

// The factory is read and replaced under this lock; with no factory set, create returns null.
std::mutex factoryLock;
std::function<std::unique_ptr<SoundPort>()> &factory()
{
    static std::function<std::unique_ptr<SoundPort>()> f;
    return f;
}

} // namespace

std::unique_ptr<SoundPort> SoundPort::create()
{
    std::lock_guard<std::mutex> lock(factoryLock);
    if (factory())
        return factory()();
    return nullptr;
}

void SoundPort::setFactory(std::function<std::unique_ptr<SoundPort>()> f)
{
    std::lock_guard<std::mutex> lock(factoryLock);
    factory() = std::move(f);
}

AlarmSound::AlarmSound(SoundPort &port, Log &log, const std::atomic<bool> &flSoundAlarm,
                       const std::atomic<bool> &flSoundBlock, const std::atomic<bool> &closing)
    : m_port(port), m_log(log), m_alarm(flSoundAlarm), m_block(flSoundBlock), m_closing(closing)
{
    m_due = Clock::current()->ticksMs();
}

void AlarmSound::resume()
{
    if (m_state != Suspended)
        return;
    m_state = Check;
    m_due = Clock::current()->ticksMs();
    tick();
}

void AlarmSound::tick()
{
    // A failure is logged and the loop goes on: a loop that ended here would leave every later
    // alarm silent for the rest of the run.
    try {
        const int64_t now = Clock::current()->ticksMs();
        // Steps repeat at one now while they change the state or due time, so transitions already
        // due happen in the same tick: AfterSound past its wait goes to Check with due now, and
        // Check then chooses at once. Eight steps bound the loop.
        for (int guard = 0; guard < 8; ++guard) {
            const StateId before = m_state;
            const int64_t due = m_due;
            step(now);
            if (m_state == before && m_due == due)
                break;
        }
    } catch (const std::exception &e) {
        m_log.line(LOG_ERROR, QStringLiteral("Error AlarmSound::Execute... ") + QString::fromLocal8Bit(e.what()));
        m_state = AfterSound;
        m_due = Clock::current()->ticksMs() + kWaitMs;
    } catch (...) {
        m_log.line(LOG_ERROR, QStringLiteral("Error AlarmSound::Execute..."));
        m_state = AfterSound;
        m_due = Clock::current()->ticksMs() + kWaitMs;
    }
}

int64_t AlarmSound::nextDueMs() const
{
    switch (m_state) {
    case Suspended:
    case Ended:
        return -1;
    case Playing:
        // While playing, the port is polled every kPlayPollMs; Suspended and Ended have nothing
        // due.
        return Clock::current()->ticksMs() + kPlayPollMs;
    default:
        return m_due;
    }
}

void AlarmSound::step(int64_t now)
{
    if (m_closing.load() && m_state != Ended) {
        if (m_state == Playing)
            m_port.stop();
        m_state = Ended;
        return;
    }
    switch (m_state) {
    case Check:
        if (now < m_due)
            return;
        if (m_block.load()) {
            m_state = Suspended;
            return;
        }
        // With no alarm pending the machine still waits kWaitMs in AfterSound, so the flag is
        // polled at that interval.
        m_state = m_alarm.load() ? BeforeSound : AfterSound;
        m_due = now + kWaitMs;
        return;
    case BeforeSound:
        if (now < m_due)
            return;
        sound(now);
        return;
    case Playing:
        // Any port state other than playing counts as finished.
        switch (m_port.state()) {
        case SoundPort::State::Playing:
            return;
        case SoundPort::State::Failed:
            fallBackToBeep();
            m_log.line(LOG_ERROR, QStringLiteral("AlarmSound: ошибка воспроизведения файла ") + soundPath());
            break;
        default:
            break;
        }
        m_state = AfterSound;
        m_due = now + kWaitMs;
        return;
    case AfterSound:
        if (now < m_due)
            return;
        m_state = Check;
        m_due = now;
        return;
    case Suspended:
    case Ended:
        return;
    }
}

void AlarmSound::fallBackToBeep()
{
    m_fileFailed = true;
    if (SoundPlay)
        *SoundPlay = 0;
}

QString AlarmSound::soundPath() const
{
    const QString file = SoundFile ? *SoundFile : QString();
    // A relative name is taken from the work folder; an absolute or empty name, or no work folder,
    // leaves it as it stands.
    if (file.isEmpty() || QFileInfo(file).isAbsolute() || workFolder.isEmpty())
        return file;
    return QDir(workFolder).filePath(file);
}

void AlarmSound::sound(int64_t now)
{
    // The wait is set before playback is tried, so a beep or a failed start both leave the machine
    // waiting kWaitMs in AfterSound.
    m_state = AfterSound;
    m_due = now + kWaitMs;
    const bool play = SoundPlay && *SoundPlay != 0 && SoundFile && !SoundFile->isEmpty();
    if (!play) {
        m_port.beep();
        return;
    }
    const QString path = soundPath();
    if (!QFileInfo(path).isFile() || !m_port.start(path)) {
        fallBackToBeep();
        m_log.line(LOG_ERROR, QStringLiteral("AlarmSound: ошибка воспроизведения файла ") + path);
        return;
    }
    m_state = Playing;
}

} // namespace duve
