/*
 * Plays a sound file once as a test. start checks the name and the file, hands the port the file
 * and starts a timer. poll then checks the port every kPollMs until it stops playing, shows the
 * failure box if the play failed, and frees the object.
 */
#include "alarms/soundtest.h"

#include "platform/msgbox.h"
#include "transport/messages.h"

#include <QFileInfo>

namespace duve {

void showSoundTestFailure(bool missing, const QString &file)
{
    MsgRequest box;
    box.text = msgText(missing ? MsgId::sFileEr : MsgId::sTestEr) + QLatin1Char('\r') + file;
    box.caption = msgText(MsgId::sApply);
    box.icon = MsgIcon::Information;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

SoundTest::SoundTest(std::unique_ptr<SoundPort> port, QString file) : m_port(std::move(port)), m_file(std::move(file))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

SoundTest::~SoundTest() = default;

SoundTest *SoundTest::start(std::unique_ptr<SoundPort> port, const QString &file)
{
    // Any exception gives null without a box, and an empty name or a null port also returns
    // quietly.
    try {
        if (file.isEmpty() || !port)
            return nullptr;
        if (!QFileInfo(file).isFile()) {
            showSoundTestFailure(true, file);
            return nullptr;
        }
        auto *test = new SoundTest(std::move(port), file);
        if (!test->m_port->start(test->m_file)) {
            delete test;
            showSoundTestFailure(false, file);
            return nullptr;
        }
        test->m_timer.start();
        return test;
    } catch (...) {
        return nullptr;
    }
}

void SoundTest::poll()
{
    try {
        switch (m_port->state()) {
        case SoundPort::State::Playing:
            return;
        case SoundPort::State::Failed:
            m_timer.stop();
            showSoundTestFailure(false, m_file);
            break;
        // Any state other than playing or failed ends the test without a box, and exceptions from
        // the port end it too.
        default:
            break;
        }
    } catch (...) {
    }
    m_timer.stop();
    deleteLater();
}

} // namespace duve
