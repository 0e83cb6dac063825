// The alarm sound loop against a fake port and the manual clock: it sounds while a new alarm waits,
// keeps quiet while blocked, falls back to the beep when the file fails, and survives failures.

#include "alarms/alarmsnd.h"
#include "platform/clock.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace duve;

namespace {

// Records each requested file name before deciding the outcome, so a start that throws or is
// refused still counts in started.
class FakePort : public SoundPort
{
public:
    bool start(const QString &file) override
    {
        started << file;
        if (throwOnStart)
            throw std::runtime_error("device lost");
        if (refuse)
            return false;
        playing = true;
        return true;
    }
    // failWhilePlaying overrides everything with Failed. Otherwise a play lasts until the test
    // clears playing or stop is called.
    State state() override
    {
        if (failWhilePlaying)
            return State::Failed;
        return playing ? State::Playing : State::Finished;
    }
    void stop() override { playing = false; }
    void beep() override { ++beeps; }

    QStringList started;
    int beeps = 0;
    bool playing = false;
    bool refuse = false;
    bool failWhilePlaying = false;
    bool throwOnStart = false;
};

// The sound loop gets the fake port, the log and the three flags the tests flip between ticks:
// alarm, block and closing.
class AlarmSoundTest : public ::testing::Test
{
protected:
    AlarmSoundTest() : log(state, dir.path()), sound(port, log, alarm, block, closing)
    {
        // SoundPlay and SoundFile point at fixture fields. Tests change them between ticks, and
        // the loop may write SoundPlay back.
        sound.SoundPlay = &soundPlay;
        sound.SoundFile = &soundFile;
        sound.workFolder = dir.path();
    }
    // Moves the clock in steps of the owner's timer.
    void run(int ms)
    {
        // Each step advances the manual clock by 50 ms and then ticks, so run(2000) makes 40
        // ticks.
        for (int t = 0; t < ms; t += 50) {
            clock.clock().advanceMs(50);
            sound.tick();
        }
    }
    void makeSoundFile()
    {
        // Only a four-byte header is written. The fake port never reads the file, so only its
        // existence and its path matter.
        QFile f(dir.filePath(QStringLiteral("alarmsnd.wav")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }

    ScopedManualClock clock;
    QTemporaryDir dir;
    TransportState state;
    Log log;
    FakePort port;
    std::atomic<bool> alarm{false};
    std::atomic<bool> block{false};
    std::atomic<bool> closing{false};
    int32_t soundPlay = 0;
    QString soundFile = QStringLiteral("alarmsnd.wav");
    AlarmSound sound;
};

// At about 800 ms between beeps, 4000 ms gives about five beeps. The bounds of 4 to 6 allow for
// where the first beep falls. After the acknowledge, at most the beep already due may still sound.
TEST_F(AlarmSoundTest, BeepsAboutEvery800MsUntilAcknowledged)
{
    sound.resume();
    run(2000);
    EXPECT_EQ(port.beeps, 0); // nothing wanted: quiet

    alarm = true;
    run(4000);
    EXPECT_GE(port.beeps, 4);
    EXPECT_LE(port.beeps, 6);
    const int heard = port.beeps;
    alarm = false; // the acknowledge
    run(4000);
    EXPECT_LE(port.beeps, heard + 1); // at most the beep already due
}

// The loop is created suspended: an alarm waiting 3000 ms gets no beep until resume is called.
TEST_F(AlarmSoundTest, CreatedSuspendedItStaysQuietUntilResumed)
{
    alarm = true;
    run(3000);
    EXPECT_TRUE(sound.suspended());
    EXPECT_EQ(port.beeps, 0);
    sound.resume();
    run(1000);
    EXPECT_GE(port.beeps, 1);
}

// The port receives the work folder joined with the file name. A new start happens only once state
// reports Finished, and no beep is mixed in.
TEST_F(AlarmSoundTest, PlaysTheFileAgainAfterEachPlayEnds)
{
    makeSoundFile();
    soundPlay = 1;
    alarm = true;
    sound.resume();
    run(500);
    ASSERT_EQ(port.started.size(), 1);
    EXPECT_EQ(port.started.front(), dir.filePath(QStringLiteral("alarmsnd.wav")));
    run(3000); // still playing: not started again
    EXPECT_EQ(port.started.size(), 1);
    port.playing = false;
    run(1000);
    EXPECT_EQ(port.started.size(), 2);
    EXPECT_EQ(port.beeps, 0);
}

// Setting block does not stop the current play. Once it ends, the loop suspends without clearing
// the alarm flag. After unblocking, a resume is needed before the file starts again.
TEST_F(AlarmSoundTest, BlockLetsThePlayFinishThenSilencesWhileTheFlagStays)
{
    makeSoundFile();
    soundPlay = 1;
    alarm = true;
    sound.resume();
    run(500);
    ASSERT_EQ(port.started.size(), 1);
    block = true;
    run(1000);
    EXPECT_TRUE(port.playing); // the current play is not cut
    port.playing = false;
    run(5000);
    EXPECT_TRUE(sound.suspended());
    EXPECT_EQ(port.started.size(), 1);
    EXPECT_EQ(port.beeps, 0);
    EXPECT_TRUE(alarm.load());

    block = false; // unblocking resumes it
    sound.resume();
    run(1000);
    EXPECT_EQ(port.started.size(), 2);
}

// Each kind of failure gets its own port, flag and loop, so a fileFailed state from one case
// cannot leak into the next.
TEST_F(AlarmSoundTest, AFileThatFailsFallsBackToTheBeepUntilTheKindIsSetAgain)
{
    struct Case
    {
        const char *what;
        bool exists;
        bool refuse;
        bool failWhilePlaying;
    };
    const Case cases[] = {
        {"missing file", false, false, false},
        {"port refuses the file", true, true, false},
        {"failure while playing", true, false, true},
    };
    for (const Case &c : cases) {
        // Removes the file left by the previous case, so the missing-file case really has none.
        QFile::remove(dir.filePath(QStringLiteral("alarmsnd.wav")));
        if (c.exists)
            makeSoundFile();
        FakePort fake;
        fake.refuse = c.refuse;
        fake.failWhilePlaying = c.failWhilePlaying;
        std::atomic<bool> wanted{true};
        AlarmSound loop(fake, log, wanted, block, closing);
        int32_t play = 1;
        loop.SoundPlay = &play;
        loop.SoundFile = &soundFile;
        loop.workFolder = dir.path();
        loop.resume();
        for (int t = 0; t < 4000; t += 50) {
            clock.clock().advanceMs(50);
            loop.tick();
        }
        // Over 4000 ms the file is tried at most once and then beeps take over. The loop also
        // writes the sound kind back to 0 through the pointer.
        EXPECT_TRUE(loop.fileFailed()) << c.what;
        EXPECT_LE(fake.started.size(), 1) << c.what;
        EXPECT_GE(fake.beeps, 3) << c.what;
        // The kind turns to the speaker, as the sound page then shows it.
        EXPECT_EQ(play, 0) << c.what;
        // The settings dialog sets the file again: the next sound tries the file.
        makeSoundFile();
        fake.refuse = false;
        fake.failWhilePlaying = false;
        const auto startedBefore = fake.started.size();
        // Setting the kind to 1 again makes the next sound try the file, even though fileFailed
        // was set.
        play = 1;
        for (int t = 0; t < 1000; t += 50) {
            clock.clock().advanceMs(50);
            loop.tick();
        }
        EXPECT_GT(fake.started.size(), startedBefore) << c.what;
    }
}

// A start that throws is logged with the prefix Error AlarmSound::Execute, and later ticks start
// the file again once the port works.
TEST_F(AlarmSoundTest, AFailureIsLoggedAndTheLoopGoesOn)
{
    makeSoundFile();
    soundPlay = 1;
    port.throwOnStart = true;
    alarm = true;
    sound.resume();
    run(500);
    ASSERT_EQ(port.started.size(), 1);
    port.throwOnStart = false;
    run(1500);
    EXPECT_GE(port.started.size(), 2); // alarms are still heard
    bool logged = false;
    LOG_DATA d;
    // Drains the log's list, since the error line may be preceded or followed by other lines.
    while (log.takeListLine(d))
        logged = logged || d.text.startsWith(QStringLiteral("Error AlarmSound::Execute"));
    EXPECT_TRUE(logged);
}

// Once closing is set the loop ends, and no further beep is heard even though the alarm still
// waits.
TEST_F(AlarmSoundTest, ClosingEndsTheLoop)
{
    alarm = true;
    sound.resume();
    run(500);
    closing = true;
    const int heard = port.beeps;
    run(3000);
    EXPECT_TRUE(sound.ended());
    EXPECT_EQ(port.beeps, heard);
}

} // namespace
