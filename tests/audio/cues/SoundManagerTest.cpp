// Sound cues and the output mute of dictation over the fake sound devices
// and cue players, on fake time.

#include "audio/cues/SoundManager.h"

#include "audio/cues/MuteRecoveryRecord.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeAudioDevices.h"
#include "fakes/platform/FakeCuePlayers.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kStart = "record-start";
const QByteArray kEnd = "record-end";
const QByteArray kFinished = "finished-effect";

// Built-in speakers (48 kHz, at 60 % volume) as the default output, and a
// Bluetooth headset in its telephony profile (16 kHz); cue files whose bytes
// name them; the recovery record in a state folder of the test's own.
class SoundHarness {
public:
    explicit SoundHarness(const QList<QByteArray>& cues = {kStart, kEnd, kFinished}) {
        QDir().mkpath(dir.file(u"data/sounds"_s));
        for (const QByteArray& cue : cues) {
            QFile file(dir.file(u"data/sounds/"_s + QString::fromLatin1(cue) + u".wav"_s));
            file.open(QIODevice::WriteOnly);
            file.write(cue);
        }
        AudioDeviceInfo speakersInfo = FakeAudioDevices::input(u"speakers"_s, u"Speakers"_s, kTransportBuiltIn);
        speakersInfo.volume = 0.6;
        speakers = devices.addSink(speakersInfo);
        AudioDeviceInfo headsetInfo = FakeAudioDevices::input(u"bluetooth:AA:output"_s, u"Headset"_s, kTransportBluetooth);
        headsetInfo.sampleRate = 16'000;
        headset = devices.addSink(headsetInfo);
        devices.setDefaultSink(speakers);
        QCoreApplication::sendPostedEvents();
    }

    // Waits that a timer already ended resume on a later turn of the event
    // loop and read the clock: they finish while it is still there.
    ~SoundHarness() {
        manager.reset();
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<SoundManager> makeManager() {
        return std::make_unique<SoundManager>(SoundManager::Services {devices, devices, players,
                                                                      ResourceLocator(dir.path()), files, recordPath,
                                                                      clock, clock});
    }

    // A dictation on the headset, which leaves it muted in its telephony
    // profile with the route watch running.
    void dictateOnHeadset() {
        devices.setDefaultSink(headset);
        manager->muteOutputForRecording();
        manager->restoreOutputAfterRecording();
    }

    bool isMuted(AudioDeviceId id) const { return devices.snapshot().sink(id)->muted; }
    QStringList record() const { return MuteRecoveryRecord(LinuxFileOps::shared(), recordPath).load(); }
    void setRecord(const QStringList& uids) { MuteRecoveryRecord(LinuxFileOps::shared(), recordPath).save(uids); }

    void setRate(AudioDeviceId id, double rate) {
        AudioDeviceInfo info = *devices.snapshot().sink(id);
        info.sampleRate = rate;
        devices.changeSink(info);
    }

    // Moves fake time on in steps of a millisecond, letting the coroutines
    // that each timer resumes take their next step.
    void elapse(double seconds) {
        const int steps = int(std::lround(seconds * 1000));
        for (int i = 0; i < steps; ++i) {
            clock.advance(std::chrono::milliseconds(1));
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
        }
    }

    TempDir dir;
    FakeAudioDevices devices;
    AudioDeviceId speakers = 0;
    AudioDeviceId headset = 0;
    FakeCuePlayers players;
    FaultInjectingFileOps files;
    FakeClock clock;
    QString recordPath = dir.file(u"state/Murmurscribe/output-mute-recovery.json"_s);
    std::unique_ptr<SoundManager> manager = makeManager();
};

QStringList soundLines(const LogCapture& log) {
    QStringList lines;
    for (const QString& line : log.lines()) {
        if (line.startsWith(u"SoundManager: "_s))
            lines.append(line.mid(14));
    }
    return lines;
}

} // namespace

// pow(v, 0.73) × 0.35 + 0.12, kept between 0.12 and 0.5; the system volume
// is read at most once a second, and never off the GUI thread.
TEST(SoundManager, theCueVolumeFollowsTheSystemVolumeWithinItsBounds) {
    struct Case {
        std::optional<double> system;
        float expected;
    };
    const Case cases[] = {
        {0.0, 0.12f}, {1.0, 0.47f}, {0.5, float(std::pow(0.5, 0.73) * 0.35 + 0.12)}, {2.5, 0.5f},
        {std::nullopt, float(std::pow(0.5, 0.73) * 0.35 + 0.12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.value_or(-1));
        SoundHarness h;
        h.devices.setMuted(h.speakers, false, c.system);
        EXPECT_NEAR(h.manager->cueVolume(), c.expected, 1e-4);
    }

    SoundHarness h;
    h.manager->prepareOnce();
    const float first = h.manager->cueVolume();
    h.devices.setMuted(h.speakers, false, 0.0);
    h.clock.advance(0.9);
    EXPECT_EQ(h.manager->cueVolume(), first);
    float offThread = 0;
    h.clock.advance(0.2);
    std::thread([&] { offThread = h.manager->cueVolume(); }).join();
    EXPECT_EQ(offThread, first);
    EXPECT_EQ(h.manager->cueVolume(), 0.12f);

    h.manager->playStartSound();
    h.manager->playEndSound();
    h.players.player(kEnd)->playing = false;
    h.manager->playFinishedSound();
    EXPECT_EQ(h.players.player(kStart)->plays.back(), 0.12f);
    EXPECT_EQ(h.players.player(kEnd)->plays.back(), 0.12f);
    EXPECT_EQ(h.players.player(kFinished)->plays.back(), 0.85f * 0.12f);
}

// Asked for while the end cue plays, the finished cue starts 0.05 s after
// the end cue's remaining time.
TEST(SoundManager, theFinishedCueWaitsForTheEndCue) {
    SoundHarness h;
    h.manager->prepareOnce();
    h.elapse(0.3);
    FakeCuePlayers::State& end = *h.players.player(kEnd);
    FakeCuePlayers::State& finished = *h.players.player(kFinished);
    const size_t before = finished.plays.size();
    h.manager->playEndSound();
    end.duration = 0.3;
    end.currentTime = 0.1;

    h.manager->playFinishedSound();
    h.elapse(0.245);
    EXPECT_EQ(finished.plays.size(), before);
    end.playing = false;
    h.elapse(0.01);
    ASSERT_EQ(finished.plays.size(), before + 1);
    EXPECT_NEAR(finished.plays.back(), 0.85f * h.manager->cueVolume(), 1e-6);
}

// Each cue loads on its own; the warm-up plays them nearly silent and stops
// them 0.2 s later; start-up runs once.
TEST(SoundManager, loadsTheCuesItFindsWarmsThemUpAndStartsUpOnce) {
    SoundHarness h({kStart, kFinished});
    h.manager->prepareOnce();
    h.manager->prepareOnce();

    EXPECT_EQ(h.players.creations, 2);
    ASSERT_TRUE(h.players.player(kStart));
    EXPECT_FALSE(h.players.player(kEnd));
    EXPECT_EQ(h.players.player(kStart)->plays, std::vector<float> {SoundManager::kWarmUpVolume});
    h.elapse(0.19);
    EXPECT_EQ(h.players.player(kStart)->stops, 0);
    h.elapse(0.02);
    EXPECT_EQ(h.players.player(kStart)->stops, 1);
    EXPECT_EQ(h.players.player(kFinished)->stops, 1);
    // A cue whose file is missing stays silent.
    h.manager->playEndSound();
    EXPECT_EQ(h.players.player(kStart)->plays.size(), 1u);
    EXPECT_EQ(h.players.player(kFinished)->plays.size(), 1u);
}

TEST(SoundManager, aRestoreWithoutAMuteDoesNothing) {
    SoundHarness h;
    LogCapture log;
    h.manager->restoreOutputAfterRecording();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(h.devices.muteRequests().isEmpty());
}

// The default output is muted for the dictation and restored after it, and
// the recovery record holds it from before the mute until after the unmute.
TEST(SoundManager, mutesTheDefaultOutputWithItsRecordWrittenFirstAndRestoresIt) {
    SoundHarness h;
    QStringList recordAtMute;
    h.devices.beforeMute = [&](AudioDeviceId, bool muted) {
        if (muted)
            recordAtMute = h.record();
    };
    LogCapture log;

    h.manager->muteOutputForRecording();
    EXPECT_TRUE(h.isMuted(h.speakers));
    EXPECT_EQ(recordAtMute, QStringList {u"speakers"_s});
    EXPECT_TRUE(h.manager->holdsMuteLease());
    h.manager->restoreOutputAfterRecording();

    EXPECT_FALSE(h.isMuted(h.speakers));
    EXPECT_FALSE(QFileInfo::exists(h.recordPath));
    EXPECT_EQ(soundLines(log), (QStringList {u"Muted output device %1 for Fn recording"_s.arg(h.speakers),
                                             u"Restored output device %1 (unmuted)"_s.arg(h.speakers)}));
    EXPECT_EQ(QFileInfo(QFileInfo(h.recordPath).path()).permissions() & 0x0077, QFileDevice::Permissions {});
}

// A device the user muted is left alone; one of ours (in the record) is
// taken back; one without mute is skipped; a failed mute or record write
// takes no lease and leaves no record.
TEST(SoundManager, touchesOnlyWhatItCanMuteAndUndo) {
    struct Case {
        QString what;
        std::function<void(SoundHarness&)> arrange;
        QString expectedLine;
        bool expectedLease;
        bool expectedMutedAfterRestore;
        QStringList expectedRecord;
    };
    const Case cases[] = {
        {u"muted by the user"_s, [](SoundHarness& h) { h.devices.setMuted(h.speakers, true, 0.6); },
         u"System already muted by the user, skipping mute"_s, false, true, {}},
        {u"muted by us before"_s,
         [](SoundHarness& h) {
             h.devices.setMuted(h.speakers, true, 0.6);
             h.setRecord({u"speakers"_s});
         },
         u"Re-adopted our persisted mute on device 1 (profile switchback restored it)"_s, true, false, {}},
        {u"no mute control"_s, [](SoundHarness& h) { h.devices.withoutMuteControl(h.speakers); },
         u"Output device 1 has no mute control — skipping Fn mute"_s, false, false, {}},
        {u"mute refused"_s, [](SoundHarness& h) { h.devices.refuseMutes(h.speakers, 1, 9); },
         u"setMute(true) on device 1 failed: 9"_s, false, false, {}},
        {u"record cannot be written"_s, [](SoundHarness& h) { h.files.failNext(FileOps::Op::write, ENOSPC); },
         u"Could not write the recovery record — skipping Fn mute"_s, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        SoundHarness h;
        ASSERT_EQ(h.speakers, 1u);
        c.arrange(h);
        LogCapture log;

        h.manager->muteOutputForRecording();
        EXPECT_EQ(h.manager->holdsMuteLease(), c.expectedLease);
        EXPECT_TRUE(soundLines(log).contains(c.expectedLine)) << soundLines(log).join(u'\n').toStdString();
        h.manager->restoreOutputAfterRecording();

        EXPECT_EQ(h.isMuted(h.speakers), c.expectedMutedAfterRestore);
        EXPECT_EQ(h.record(), c.expectedRecord);
    }
}

// A Bluetooth output in its telephony profile is not unmuted at once: the
// route is watched, and the unmute comes when the output has moved away on
// two polls in a row, or 2.4 s after the restore.
TEST(SoundManager, watchesTheRouteOfATelephonyProfileHeadsetBeforeUnmutingIt) {
    for (const bool routeLeaves : {true, false}) {
        SCOPED_TRACE(routeLeaves);
        SoundHarness h;
        LogCapture log;
        h.dictateOnHeadset();
        EXPECT_TRUE(h.isMuted(h.headset));
        EXPECT_EQ(h.manager->pendingUnmuteDeviceID(), h.headset);
        EXPECT_EQ(h.record(), QStringList {u"bluetooth:AA:output"_s});

        if (routeLeaves) {
            h.elapse(0.1);
            h.devices.setDefaultSink(h.speakers);
            h.elapse(0.2);
            EXPECT_TRUE(h.isMuted(h.headset));
            h.elapse(0.11);
        } else {
            h.elapse(2.39);
            EXPECT_TRUE(h.isMuted(h.headset));
            // Each awake-time wait may end a millisecond late.
            h.elapse(0.05);
        }
        EXPECT_FALSE(h.isMuted(h.headset));
        EXPECT_EQ(h.manager->pendingUnmuteDeviceID(), 0u);
        h.elapse(1.6);

        EXPECT_EQ(soundLines(log),
                  (QStringList {u"Muted output device 2 for Fn recording"_s,
                                u"Watching route to unmute Bluetooth device 2"_s,
                                u"Restored Bluetooth output device 2 (%1, unmuted)"_s.arg(routeLeaves ? u"route left"_s
                                                                                                       : u"2.4s cap"_s),
                                u"Switchback check: device 2 is already unmuted at 16000 Hz, nothing to re-unmute"_s}));
        EXPECT_TRUE(h.record().isEmpty());
    }
}

// What may happen to a headset after the dictation, and what the watch and
// the switchback check then do.
TEST(SoundManager, followsAHeadsetThroughWhatHappensAfterTheDictation) {
    struct Case {
        QString what;
        // Runs 0.1 s after the restore.
        std::function<void(SoundHarness&)> meanwhile;
        // Runs right after the first unmute.
        std::function<void(SoundHarness&)> afterUnmute;
        QStringList expectedLines;
        bool expectedMuted;
        QStringList expectedRecord;
    };
    const auto none = [](SoundHarness&) {};
    const Case cases[] = {
        {u"back at 48 kHz still muted"_s, none,
         [](SoundHarness& h) {
             h.setRate(h.headset, 48'000);
             h.devices.setMuted(h.headset, true, 1.0);
         },
         {u"Restored Bluetooth output device 2 (2.4s cap, unmuted)"_s,
          u"Re-unmuted Bluetooth output device 2 after profile switchback"_s},
         false, {}},
        {u"still telephony and muted again"_s, none,
         [](SoundHarness& h) { h.devices.setMuted(h.headset, true, 1.0); },
         {u"Restored Bluetooth output device 2 (2.4s cap, unmuted)"_s,
          u"Switchback check: device 2 still on the telephony profile (16000 Hz), leaving its mute untouched; UID "
          "persisted for recovery at next launch"_s},
         true, {u"bluetooth:AA:output"_s}},
        {u"gone after the unmute"_s, none, [](SoundHarness& h) { h.devices.removeDevice(h.headset); },
         {u"Restored Bluetooth output device 2 (2.4s cap, unmuted)"_s,
          u"Switchback check: device 2 is gone, dropping its recovery record"_s},
         false, {}},
        {u"another dictation on the speakers"_s, none,
         [](SoundHarness& h) {
             h.devices.setDefaultSink(h.speakers);
             h.manager->muteOutputForRecording();
         },
         {u"Restored Bluetooth output device 2 (2.4s cap, unmuted)"_s,
          u"Muted output device 1 for Fn recording"_s,
          u"Skipping switchback check for device 2 — output changed hands (generation 1→2, lease true, pending 0)"_s},
         false, {u"bluetooth:AA:output"_s, u"speakers"_s}},
        {u"another dictation on the headset"_s, none,
         [](SoundHarness& h) {
             h.manager->muteOutputForRecording();
             h.manager->restoreOutputAfterRecording();
         },
         {u"Restored Bluetooth output device 2 (2.4s cap, unmuted)"_s,
          u"Muted output device 2 for Fn recording"_s,
          u"Switchback check for device 2 cancelled by a new Fn session"_s,
          u"Watching route to unmute Bluetooth device 2"_s,
          u"Restored Bluetooth output device 2 (2.4s cap, unmuted)"_s,
          u"Switchback check: device 2 is already unmuted at 16000 Hz, nothing to re-unmute"_s},
         false, {}},
        {u"unmuted itself"_s, [](SoundHarness& h) { h.devices.setMuted(h.headset, false, 1.0); }, none,
         {u"Device 2 unmuted itself (profile flip), nothing to restore"_s}, false, {}},
        {u"disappeared"_s, [](SoundHarness& h) { h.devices.removeDevice(h.headset); }, none,
         {u"Muted device 2 disappeared, nothing to restore"_s}, false, {u"bluetooth:AA:output"_s}},
        {u"taken back by a new dictation"_s, [](SoundHarness& h) { h.manager->muteOutputForRecording(); }, none,
         {u"Re-adopted pending mute on device 2 for Fn recording"_s}, true, {u"bluetooth:AA:output"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        SoundHarness h;
        h.dictateOnHeadset();
        LogCapture log;
        h.elapse(0.1);
        c.meanwhile(h);
        for (int i = 0; i < 2350 && h.manager->pendingUnmuteDeviceID() != 0; ++i)
            h.elapse(0.001);
        c.afterUnmute(h);
        h.elapse(4.0);

        EXPECT_EQ(soundLines(log), c.expectedLines);
        if (h.devices.snapshot().sink(h.headset)) {
            EXPECT_EQ(h.isMuted(h.headset), c.expectedMuted);
        }
        EXPECT_EQ(h.record(), c.expectedRecord);
    }
}

// An unmute that keeps failing is given up after five tries with the device
// left in the record; the next start unmutes it if it is there and keeps it
// recorded if it is not.
TEST(SoundManager, anUnmuteThatKeepsFailingIsRecoveredAtTheNextStart) {
    SoundHarness h;
    h.devices.setDefaultSink(h.headset);
    h.manager->muteOutputForRecording();
    h.devices.refuseMutes(h.headset, 5);
    LogCapture log;
    h.manager->restoreOutputAfterRecording();
    h.elapse(2.4 + 5 * 0.3 + 0.1);

    QStringList expected {u"Watching route to unmute Bluetooth device 2"_s};
    for (int attempt = 1; attempt <= 5; ++attempt) {
        expected << u"setMute(false) on device 2 failed: 9"_s
                 << u"⚠️ Unmute attempt %1 failed for device 2"_s.arg(attempt);
    }
    expected << u"❌ Could not unmute device 2; UID persisted for recovery at next launch"_s;
    EXPECT_EQ(soundLines(log), expected);
    EXPECT_TRUE(h.isMuted(h.headset));
    EXPECT_EQ(h.record(), QStringList {u"bluetooth:AA:output"_s});

    // The next start, with the headset there and a device that is not.
    h.setRecord({u"bluetooth:AA:output"_s, u"usb-dock"_s});
    h.manager.reset();
    h.manager = h.makeManager();
    log.clear();
    h.manager->prepareOnce();
    EXPECT_FALSE(h.isMuted(h.headset));
    EXPECT_EQ(h.record(), QStringList {u"usb-dock"_s});
    EXPECT_EQ(soundLines(log), (QStringList {u"Recovered orphaned mute on device 2 (bluetooth:AA:output)"_s,
                                             u"Orphaned muted device (usb-dock) not present, keeping recovery flag"_s}));
}

// At quit everything still muted is unmuted; a headset still in its
// telephony profile stays in the record for the next start.
TEST(SoundManager, unmutesEverythingBeforeExit) {
    SoundHarness h;
    h.dictateOnHeadset();
    h.devices.setDefaultSink(h.speakers);
    h.manager->muteOutputForRecording();
    LogCapture log;

    h.manager->emergencyUnmuteBeforeExit();

    EXPECT_FALSE(h.isMuted(h.headset));
    EXPECT_FALSE(h.isMuted(h.speakers));
    EXPECT_EQ(soundLines(log),
              (QStringList {u"Emergency unmute of telephony-profile device 2 before exit — keeping recovery record"_s,
                            u"Emergency unmute of device 1 before exit"_s}));
    EXPECT_EQ(h.record(), QStringList {u"bluetooth:AA:output"_s});
}

// A sound server that answers after start-up still gets its devices
// recovered in this run.
TEST(SoundManager, recoversOrphanedMutesOnceTheSoundServerAnswers) {
    SoundHarness h;
    h.devices.setMuted(h.speakers, true, 0.6);
    h.setRecord({u"speakers"_s});
    h.devices.setReachable(false);
    LogCapture log;
    h.manager->prepareOnce();
    EXPECT_TRUE(h.isMuted(h.speakers));
    EXPECT_TRUE(h.players.player(kStart)->plays.empty());

    h.devices.setReachable(true);
    QCoreApplication::sendPostedEvents();

    EXPECT_FALSE(h.isMuted(h.speakers));
    EXPECT_TRUE(h.record().isEmpty());
    EXPECT_EQ(h.players.player(kStart)->plays, std::vector<float> {SoundManager::kWarmUpVolume});
    EXPECT_TRUE(log.contains(u"SoundManager: Recovered orphaned mute on device 1 (speakers)"_s));
}

// The record also reads as a single uid; its folder is made private.
TEST(MuteRecoveryRecord, readsAListOrASingleUid) {
    TempDir dir;
    const QString path = dir.file(u"output-mute-recovery.json"_s);
    MuteRecoveryRecord record(LinuxFileOps::shared(), path);
    EXPECT_TRUE(record.load().isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"soundManager.pendingUnmuteDeviceUID":"speakers"})");
    file.close();
    EXPECT_EQ(record.load(), QStringList {u"speakers"_s});

    ASSERT_TRUE(record.save({u"a"_s, u"b"_s}));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(saved.readAll()).object(),
              (QJsonObject {{u"soundManager.pendingUnmuteDeviceUID"_s, QJsonArray {u"a"_s, u"b"_s}}}));
    ASSERT_TRUE(record.save({}));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(record.save({}));
}
