#pragma once
// SoundTest: the settings dialog's test of a sound file: one play through its own port, then it
// frees itself. A missing file or a failed play is told in a box that names the file.

#include "alarms/alarmsnd.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

namespace duve {

class SoundTest : public QObject
{
    Q_OBJECT
public:
    // Starts the play of a copy of file; null when there is nothing to play (an empty name, a
    // missing file, a play that would not start: the box is shown then).
    static SoundTest *start(std::unique_ptr<SoundPort> port, const QString &file);
    ~SoundTest() override;

    static constexpr int kPollMs = 50;

private:
    SoundTest(std::unique_ptr<SoundPort> port, QString file);
    void poll();

    std::unique_ptr<SoundPort> m_port;
    const QString m_file;
    QTimer m_timer;
};

// The box of a sound test's failure: text ("sFileEr" or "sTestEr") + "\r" + file, caption "Применить".
void showSoundTestFailure(bool missing, const QString &file);

} // namespace duve
