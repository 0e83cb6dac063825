#pragma once
// The alarm sound: a loop on the GUI thread that plays the alarm file (or beeps) while a new alarm
// waits for the operator's acknowledge, and keeps quiet while the operator blocks the sound. The
// sound itself goes through a small port, so that tests hear it through a fake.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace duve {

class Log;

class SoundPort
{
public:
    enum class State { Idle, Playing, Finished, Failed };
    virtual ~SoundPort() = default;
    // Starts playing a wave file; false when it cannot be started.
    virtual bool start(const QString &file) = 0;
    // Where the last start is now.
    virtual State state() = 0;
    virtual void stop() = 0;
    virtual void beep() = 0;

    // The installed factory's port, null when none is installed (the window then plays through
    // Qt Multimedia). Tests install a fake factory before the alarm window is built.
    static std::unique_ptr<SoundPort> create();
    static void setFactory(std::function<std::unique_ptr<SoundPort>()> factory);
};

// AlarmSound: the loop of the sound thread as steps on a timer. It waits 400 ms, sounds, waits
// 400 ms, and looks at the flags again; while the sound is blocked it stays suspended until resumed.
// The owner's timer is set to the loop's next due time, so the loop wakes the program only then.
class AlarmSound
{
public:
    AlarmSound(SoundPort &port, Log &log, const std::atomic<bool> &flSoundAlarm, const std::atomic<bool> &flSoundBlock,
               const std::atomic<bool> &closing);

    // The settings the loop reads. A file that fails sets SoundPlay to 0: the beep takes over
    // until the settings dialog sets the kind or the file again.
    int32_t *SoundPlay = nullptr;
    const QString *SoundFile = nullptr;
    QString workFolder; // relative sound file names are taken from here

    // Moves the loop to the clock's present time; the owner calls it at nextDueMs().
    void tick();
    // When the loop has something to do next, on the clock's milliseconds: -1 while it is
    // suspended or ended (resume() starts it again); while a file plays, the port is looked at
    // every kPlayPollMs.
    int64_t nextDueMs() const;
    // Unblocking: a suspended loop goes on at once.
    void resume();
    bool suspended() const { return m_state == Suspended; }
    bool ended() const { return m_state == Ended; }
    // A file could not be played this run.
    bool fileFailed() const { return m_fileFailed; }

    static constexpr int kWaitMs = 400;
    static constexpr int kPlayPollMs = 50;

private:
    enum StateId { Check, BeforeSound, Playing, AfterSound, Suspended, Ended };
    void step(int64_t now);
    void sound(int64_t now);
    QString soundPath() const;
    void fallBackToBeep();

    SoundPort &m_port;
    Log &m_log;
    const std::atomic<bool> &m_alarm;
    const std::atomic<bool> &m_block;
    const std::atomic<bool> &m_closing;
    StateId m_state = Suspended; // created suspended: resume() starts it
    int64_t m_due = 0;
    bool m_fileFailed = false;
};

} // namespace duve
