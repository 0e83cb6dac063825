/*
 * Plays alarm sound files through one QSoundEffect and reports on them by polling: start() loads
 * and plays a file, then state() is called to learn whether it is playing, finished or failed, and
 * state() or stop() clears the active flag. The plain beep goes through QApplication.
 */
#include "alarms/ui/alarmsnd_port.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

namespace duve {

QtSoundPort::QtSoundPort() : m_effect(std::make_unique<QSoundEffect>())
{}

QtSoundPort::~QtSoundPort() = default;

bool QtSoundPort::start(const QString &file)
{
    const QUrl url = QUrl::fromLocalFile(file);
    if (m_effect->source() != url)
        m_effect->setSource(url);
    if (m_effect->status() == QSoundEffect::Error)
        return false;
    m_effect->play();
    m_started.start();
    m_seenPlaying = false;
    m_active = true;
    return true;
}

SoundPort::State QtSoundPort::state()
{
    if (!m_active)
        return State::Idle;
    if (m_effect->status() == QSoundEffect::Error) {
        m_active = false;
        return State::Failed;
    }
    if (m_effect->isPlaying()) {
        m_seenPlaying = true;
        return State::Playing;
    }
    // Loading, or the play not begun yet: wait a little for it.
    if (!m_seenPlaying && m_started.elapsed() < kStartLimitMs)
        return State::Playing;
    // Reached once the effect no longer plays: Finished if playing was ever seen, else Failed,
    // e.g. a file still not playing 3000 ms after start().
    m_active = false;
    return m_seenPlaying ? State::Finished : State::Failed;
}

void QtSoundPort::stop()
{
    m_effect->stop();
    m_active = false;
}

void QtSoundPort::beep()
{
    QApplication::beep();
}

std::unique_ptr<SoundPort> makeSoundPort()
{
    if (std::unique_ptr<SoundPort> port = SoundPort::create())
        return port;
    return std::make_unique<QtSoundPort>();
}

} // namespace duve
