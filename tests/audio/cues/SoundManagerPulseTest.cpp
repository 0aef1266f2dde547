// Output muting on a private PulseAudio daemon: the default sink is muted and
// always given back its own state, also after the process that muted it was
// killed.

#include "audio/cues/SoundManager.h"

#include "audio/cues/MuteRecoveryRecord.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseCuePlayers.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

namespace {

// GoogleTest builds a fresh fixture for each TEST_F, so daemon, sinks and temporary directory are
// not shared between tests. The loops inside a test do share them: a second pass starts from
// whatever sink state the first one left.
class SoundManagerOnPulse : public ::testing::Test {
protected:
    SoundManagerOnPulse() {
        // The client learns about the daemon asynchronously, so a reachable server is not enough:
        // the tests look up the default sink by its id, and 0 counts as not known yet.
        if (!spinUntil([&] { return devices.snapshot().reachable && devices.snapshot().defaultSinkId != 0; }))
            throw std::runtime_error("the client did not connect to the private daemon");
        // The channels differ on purpose: a restore that wrote one volume to both, say 40% and
        // 40%, would change the text sinkState() returns.
        daemon.pactl({u"set-sink-volume"_s, u"speakers"_s, u"40%"_s, u"55%"_s});
    }

    std::unique_ptr<SoundManager> makeManager() {
        return std::make_unique<SoundManager>(SoundManager::Services {
            devices, devices, players, ResourceLocator(dir.path()), LinuxFileOps::shared(), recordPath,
            SystemClock::shared(), QtTimerSource::shared()});
    }

    // Asks the daemon through pactl instead of reading devices, so a stale client snapshot cannot
    // make a comparison pass.
    QString sinkState() {
        return daemon.pactl({u"get-sink-mute"_s, u"speakers"_s}) + u'\n'
               + daemon.pactl({u"get-sink-volume"_s, u"speakers"_s});
    }
    bool sinkMuted() { return daemon.pactl({u"get-sink-mute"_s, u"speakers"_s}) == u"Mute: yes"_s; }

    // Must stay declared before devices, which takes the server address in its initializer;
    // destruction in reverse order then ends the clients before the daemon.
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s, u"module-null-sink sink_name=other"_s}};
    PulseAudioDevices devices {daemon.server()};
    PulseCuePlayers players {devices};
    TempDir dir;
    QString recordPath = dir.file(u"state/output-mute-recovery.json"_s);
};

} // namespace

// Muted for the dictation, and afterwards exactly as before: unmuted with
// its own channel volumes, or muted when the user had muted it.
TEST_F(SoundManagerOnPulse, mutesTheDefaultSinkAndGivesBackItsStateExactly) {
    for (const bool mutedByUser : {false, true}) {
        SCOPED_TRACE(mutedByUser);
        daemon.pactl({u"set-sink-mute"_s, u"speakers"_s, mutedByUser ? u"1"_s : u"0"_s});
        // pactl changes the daemon, and the client hears of it later. Without this wait the
        // manager could start from the mute state of the previous pass.
        ASSERT_TRUE(spinUntil([&] {
            const AudioDeviceSnapshot snapshot = devices.snapshot();
            return snapshot.sink(snapshot.defaultSinkId)->muted == mutedByUser;
        }));
        const QString before = sinkState();
        const std::unique_ptr<SoundManager> manager = makeManager();

        manager->muteOutputForRecording();
        EXPECT_TRUE(sinkMuted());
        // A record is expected only when the manager did the muting itself: with mutedByUser true
        // there is nothing to undo, so no file may appear.
        EXPECT_EQ(QFileInfo::exists(recordPath), !mutedByUser);
        manager->restoreOutputAfterRecording();

        EXPECT_EQ(sinkState(), before);
        EXPECT_FALSE(QFileInfo::exists(recordPath));
    }
}

// A dictation that dies while the output is muted (killed, or leaving only
// its record behind) is undone by the next start.
TEST_F(SoundManagerOnPulse, theNextStartUnmutesWhatACrashedRunLeftMuted) {
    for (const bool killChild : {true, false}) {
        SCOPED_TRACE(killChild);
        const QString before = sinkState();
        if (killChild) {
            QProcess child;
            child.setProgram(QStringLiteral(SOUND_MUTE_CHILD));
            child.setArguments({daemon.server(), recordPath});
            child.start();
            ASSERT_TRUE(child.waitForStarted(5000));
            QByteArray output;
            // Output is collected across reads because the marker can arrive in pieces. The
            // newlines on both sides make it match only as a complete line.
            ASSERT_TRUE(spinUntil([&] {
                child.waitForReadyRead(10);
                output += child.readAllStandardOutput();
                return output.contains("\nmuted\n");
            })) << output.toStdString() << child.readAllStandardError().toStdString();
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            ASSERT_TRUE(child.waitForFinished(5000));
            // QProcess reports CrashExit for death by signal; a child that had ended by itself,
            // with a chance to clean up, would give NormalExit.
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        } else {
            // Builds the same leftovers without a child process: a record naming the sink, and the
            // sink muted.
            MuteRecoveryRecord(LinuxFileOps::shared(), recordPath).save({u"speakers"_s});
            daemon.pactl({u"set-sink-mute"_s, u"speakers"_s, u"1"_s});
        }
        ASSERT_TRUE(sinkMuted());
        ASSERT_EQ(MuteRecoveryRecord(LinuxFileOps::shared(), recordPath).load(), QStringList {u"speakers"_s});

        const std::unique_ptr<SoundManager> next = makeManager();
        next->prepareOnce();

        EXPECT_EQ(sinkState(), before);
        EXPECT_FALSE(QFileInfo::exists(recordPath));
    }
}
