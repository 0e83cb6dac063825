#pragma once
// The alarm sound through Qt Multimedia: the wave file by QSoundEffect, the beep by the application.

#include "alarms/alarmsnd.h"

#include <QElapsedTimer>
#include <memory>

class QSoundEffect;

namespace duve {

class QtSoundPort : public SoundPort
{
public:
    QtSoundPort();
    ~QtSoundPort() override;
    bool start(const QString &file) override;
    State state() override;
    void stop() override;
    void beep() override;

    // The longest a file may take to start playing before it counts as failed.
    static constexpr int kStartLimitMs = 3000;

private:
    std::unique_ptr<QSoundEffect> m_effect;
    QElapsedTimer m_started;
    bool m_seenPlaying = false;
    bool m_active = false;
};

// The installed factory's port, else the Qt Multimedia one.
std::unique_ptr<SoundPort> makeSoundPort();

} // namespace duve
