/*
 * Checks the registry's choices, log lines and signals over a fake device layer, where time and
 * background work move only when a case says so. A device change travels as a posted event, then
 * waits out the debounce on the fake clock, so cases that expect signals first call
 * sendPostedEvents() and then advance the clock. Direct questions, such as which device to record
 * from, are answered from the current device state without either step. Cases build their own
 * registries, so a cooldown, stored choice or remembered log line does not leak from one into
 * another.
 */
#include "audio/devices/MicrophoneManager.h"

#include "RegistryHarness.h"
#include "fakes/platform/FakeAudioDevices.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Starts with two sources and the built-in one as default, so an automatic choice that skips the
// default has the USB one to fall back on.
struct Registry : RegistryHarness {
    Registry() {
        builtIn = devices.addSource(FakeAudioDevices::input(u"builtin"_s, u"Built-in Microphone"_s, kTransportBuiltIn));
        usb = devices.addSource(FakeAudioDevices::input(u"usb"_s, u"USB Microphone"_s, kTransportUSB));
        devices.setDefaultSource(builtIn);
        // Delivers what the setup posted before a registry exists, so a case does not mistake it
        // for a later device change.
        QCoreApplication::sendPostedEvents();
    }

    // Built on first use: settings seeded or devices added before this call are what the registry
    // starts with. The runner keeps each job instead of running it, so a case decides when the
    // background work happens.
    MicrophoneManager& manager() {
        if (!m_manager)
            m_manager = makeManager(devices, [this](std::function<void()> job) { backgroundJobs.push_back(std::move(job)); });
        return *m_manager;
    }

    FakeAudioDevices devices;
    std::vector<std::function<void()>> backgroundJobs;
    AudioDeviceId builtIn = 0;
    AudioDeviceId usb = 0;

private:
    // Last member, so it goes before the devices and jobs it works with.
    std::unique_ptr<MicrophoneManager> m_manager;
};

// Builds the expected log line. Each arg() call fills the lowest numbered places left, so the
// calls must stay in this order; the two texts go in together, so neither is searched for place
// markers.
QString skipLine(AudioDeviceId systemDefault, const QString& transport, const QString& reason, AudioDeviceId chosen) {
    return u"MicrophoneManager: Automatic skipped system default %1 (transport=%2 reason=%3) → device %4"_s
        .arg(systemDefault)
        .arg(transport, reason)
        .arg(chosen);
}

} // namespace

TEST(MicrophoneManager, startsOnAutomaticAndReadsTheStoredChoice) {
    Registry empty;
    EXPECT_EQ(empty.manager().selectedDeviceId(), u"automatic"_s);
    EXPECT_EQ(empty.manager().selectedDevice(), AudioInputDevice::automatic());
    EXPECT_EQ(AudioInputDevice::automatic().name, u"Automatic (System Default)"_s);

    Registry stored;
    // Must come before the first manager() call, since that call builds the registry that reads
    // the setting.
    stored.settings.seed(u"selectedMicrophoneId"_s, u"usb"_s);
    EXPECT_EQ(stored.manager().selectedDeviceId(), u"usb"_s);
    EXPECT_EQ(stored.manager().selectedDevice(), (AudioInputDevice {u"usb"_s, u"USB Microphone"_s}));
}

TEST(MicrophoneManager, backgroundListIsDroppedWhenASynchronousRefreshRanMeanwhile) {
    // The clock is never advanced here, so the debounce cannot refresh the list behind the case's
    // back; only the refreshes called below can.
    Registry r;
    MicrophoneManager& manager = r.manager();
    LogCapture log;
    r.devices.addSource(FakeAudioDevices::input(u"late"_s, u"Late"_s, kTransportUSB));

    manager.refreshDevicesInBackground();
    // A second request while one is pending adds no job, hence the single entry.
    manager.refreshDevicesInBackground();
    ASSERT_EQ(r.backgroundJobs.size(), 1u);
    // Makes the pending job's result outdated before the job has run.
    manager.refreshDevices();
    // Runs the job on the test thread. Its result comes back as a posted event, so it is judged
    // only in the next line.
    r.backgroundJobs.front()();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(log.contains(u"MicrophoneManager: background device list discarded (a newer synchronous refresh ran)"_s));

    // Without a synchronous refresh in between, the list is applied.
    r.backgroundJobs.clear();
    r.devices.addSource(FakeAudioDevices::input(u"later"_s, u"Later"_s, kTransportUSB));
    // Queues a job again, which shows that the discarded one no longer counts as pending.
    manager.refreshDevicesInBackground();
    ASSERT_EQ(r.backgroundJobs.size(), 1u);
    r.backgroundJobs.front()();
    QCoreApplication::sendPostedEvents();
    // Built-in, USB, late and later. The newest is last.
    EXPECT_EQ(manager.availableDevices().size(), 4);
    EXPECT_EQ(manager.availableDevices().last().id, u"later"_s);
}

TEST(MicrophoneManager, aDefaultInCooldownIsSkippedUntilTheCooldownEnds) {
    Registry r;
    MicrophoneManager& manager = r.manager();
    LogCapture log;
    // The log drops the fraction, so 60.9 reads as 60s, while the cooldown itself keeps it, as the
    // clock steps below show.
    manager.setSilentInputCooldown(r.builtIn, 60.9);
    EXPECT_TRUE(log.contains(u"MicrophoneManager: Silent-input cooldown set for device %1 (60s)"_s.arg(r.builtIn)));
    EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), r.usb);
    EXPECT_TRUE(log.contains(skipLine(r.builtIn, u"bltn"_s, u"silent_input_cooldown"_s, r.usb)));

    // A snapshot taken earlier decides for a caller elsewhere.
    const MicrophoneManager::SilentInputCooldownSnapshot snapshot = manager.silentInputCooldownSnapshot();
    EXPECT_EQ(snapshot.deviceID, r.builtIn);
    // A snapshot passed in replaces the registry's own state instead of adding to it. This one
    // names the USB device, so the built-in default counts as free and is chosen.
    EXPECT_FALSE(manager.isInSilentInputCooldown(r.builtIn, MicrophoneManager::SilentInputCooldownSnapshot {r.usb, snapshot.until}));
    EXPECT_EQ(manager.automaticInputDeviceID(false, MicrophoneManager::SilentInputCooldownSnapshot {r.usb, snapshot.until}),
              r.builtIn);

    // At 60.0 of 60.9 seconds the cooldown still holds; at 61.0 it is over.
    r.clock.advance(60.0);
    EXPECT_TRUE(manager.isInSilentInputCooldown(r.builtIn, std::nullopt));
    r.clock.advance(1.0);
    EXPECT_FALSE(manager.isInSilentInputCooldown(r.builtIn, std::nullopt));
    // A snapshot carries its end time, so a copy kept by a caller expires too and cannot block a
    // device for good.
    EXPECT_FALSE(manager.isInSilentInputCooldown(r.builtIn, snapshot));
    EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), r.builtIn);

    // The skip line gives the reason the choice was made with: a caller's
    // copy of a cooldown that has since been cleared.
    Registry other;
    other.manager().setSilentInputCooldown(other.builtIn, 60);
    const MicrophoneManager::SilentInputCooldownSnapshot earlier = other.manager().silentInputCooldownSnapshot();
    // The registry's own state is now empty, and only the earlier copy can still rule the built-in
    // device out.
    other.manager().clearSilentInputCooldown(other.builtIn);
    LogCapture otherLog;
    EXPECT_EQ(other.manager().automaticInputDeviceID(false, earlier), other.usb);
    EXPECT_TRUE(otherLog.contains(skipLine(other.builtIn, u"bltn"_s, u"silent_input_cooldown"_s, other.usb)))
        << otherLog.lines().join(u'\n').toStdString();
}

TEST(MicrophoneManager, clearingACooldownTouchesOnlyTheDeviceInCooldown) {
    Registry r;
    MicrophoneManager& manager = r.manager();
    manager.setSilentInputCooldown(r.builtIn, 60);
    LogCapture log;
    // Clearing a device that is not in cooldown must change nothing and log nothing.
    manager.clearSilentInputCooldown(r.usb);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(manager.isInSilentInputCooldown(r.builtIn, std::nullopt));
    manager.clearSilentInputCooldown(r.builtIn);
    EXPECT_TRUE(log.contains(u"MicrophoneManager: Silent-input cooldown cleared for device %1"_s.arg(r.builtIn)));
    EXPECT_FALSE(manager.isInSilentInputCooldown(r.builtIn, std::nullopt));
}

TEST(MicrophoneManager, theSkipLineIsPrintedOncePerPairOfDefaultAndChoice) {
    Registry r;
    AudioDeviceInfo loopback = FakeAudioDevices::input(u"loop"_s, u"Loopback"_s, kTransportVirtual);
    // A virtual device that also has output streams is what counts as a loopback; without them it
    // would be a valid automatic choice.
    loopback.hasOutputStreams = true;
    const AudioDeviceId loop = r.devices.addSource(loopback);
    r.devices.setDefaultSource(loop);
    MicrophoneManager& manager = r.manager();
    LogCapture log;

    const QString first = skipLine(loop, u"virt"_s, u"virtual_loopback"_s, r.usb);
    const QString second = skipLine(loop, u"virt"_s, u"virtual_loopback"_s, r.builtIn);
    manager.automaticInputDeviceID(false, std::nullopt);
    manager.automaticInputDeviceID(false, std::nullopt);
    // Pushes the choice from the USB device to the built-in one. The default is the same but the
    // pair is new, so a line is due.
    manager.setSilentInputCooldown(r.usb, 60);
    manager.automaticInputDeviceID(false, std::nullopt);
    // The choice returns to the USB device, and the first line is printed again: only the last
    // pair is remembered, not all pairs seen. The five calls thus give first, nothing, second,
    // first and nothing, three lines in all.
    manager.clearSilentInputCooldown(r.usb);
    manager.automaticInputDeviceID(false, std::nullopt);
    // Preferring the built-in microphone never logs a skip.
    manager.automaticInputDeviceID(true, std::nullopt);
    EXPECT_EQ(log.count(first), 2);
    EXPECT_EQ(log.count(second), 1);
    EXPECT_EQ(log.countStartingWith(u"MicrophoneManager: Automatic skipped"_s), 3);
}

TEST(MicrophoneManager, theSkipLineNamesTheTransportAsTextOnlyWhenPrintable) {
    struct Case {
        quint32 transport;
        QString text;
    };
    // Zero reads as none. The bytes 1, 2, 3 and 4 are not printable, so the number is written in
    // decimal: 16777216 + 131072 + 768 + 4 = 16909060. A printable code keeps all four characters,
    // so usb ends in a space.
    const Case cases[] = {{0, u"none"_s}, {0x01020304, u"16909060"_s}, {kTransportUSB, u"usb "_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Registry r;
        const AudioDeviceId odd = r.devices.addSource(FakeAudioDevices::input(u"odd"_s, u"Odd"_s, c.transport));
        r.devices.setDefaultSource(odd);
        MicrophoneManager& manager = r.manager();
        // The cooldown forces the skip, so the line appears whatever the transport is.
        manager.setSilentInputCooldown(odd, 60);
        LogCapture log;
        EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), r.usb);
        EXPECT_TRUE(log.contains(skipLine(odd, c.text, u"silent_input_cooldown"_s, r.usb)));
    }
}

TEST(MicrophoneManager, recordingResolutionPrefersBuiltInThenTheChoiceThenAutomatic) {
    Registry r;
    MicrophoneManager& manager = r.manager();
    // Makes the default differ from the built-in device, so the two calls below can tell
    // preference and Automatic apart.
    r.devices.setDefaultSource(r.usb);
    EXPECT_EQ(manager.resolveRecordingDeviceID(true), r.builtIn);
    EXPECT_EQ(manager.resolveRecordingDeviceID(false), r.usb);

    // The choice now differs from the default, so the answer shows that a choice outranks
    // Automatic.
    manager.setSelectedDeviceId(u"builtin"_s);
    EXPECT_EQ(manager.resolveRecordingDeviceID(false), r.builtIn);

    // No built-in microphone: the preference falls through to the choice.
    r.devices.removeDevice(r.builtIn);
    manager.setSelectedDeviceId(u"usb"_s);
    EXPECT_EQ(manager.resolveRecordingDeviceID(true), r.usb);

    LogCapture log;
    manager.setSelectedDeviceId(u"gone"_s);
    // A choice that cannot be found ends the search: it does not fall back to Automatic, although
    // the USB device is present and the default.
    EXPECT_EQ(manager.resolveRecordingDeviceID(true), std::nullopt);
    EXPECT_TRUE(log.contains(u"MicrophoneManager: AudioDeviceID not found for UID 'gone'"_s));
}

TEST(MicrophoneManager, anUnreachableServerLeavesNothingToChooseAndKeepsTheList) {
    Registry r;
    MicrophoneManager& manager = r.manager();
    QSignalSpy best(&manager, &MicrophoneManager::bestInputDeviceDidChange);
    LogCapture log;
    // The number is the error code that must turn up in the log line below.
    r.devices.serverGone(6);
    QCoreApplication::sendPostedEvents();
    r.clock.advance(MicrophoneManager::kDeviceChangeDebounce);
    EXPECT_TRUE(log.contains(u"MicrophoneManager: Failed to get new default input device: 6"_s));
    // The failed update must not empty the list, so the last known devices stay on show.
    EXPECT_EQ(manager.availableDevices().size(), 2);
    EXPECT_EQ(best.count(), 0);
    // Zero is this call's word for no device; resolveRecordingDeviceID() turns it into an empty
    // optional.
    EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), 0u);
    EXPECT_EQ(manager.resolveRecordingDeviceID(false), std::nullopt);
}

TEST(MicrophoneManager, outputsComingGoingOrBecomingDefaultAreNoInputChange) {
    Registry r;
    MicrophoneManager& manager = r.manager();
    QSignalSpy best(&manager, &MicrophoneManager::bestInputDeviceDidChange);
    // Takes a sink through arrival, becoming the default and removal, all within one debounce.
    const AudioDeviceId sink = r.devices.addSink(FakeAudioDevices::input(u"speakers"_s, u"Speakers"_s, kTransportUSB));
    r.devices.setDefaultSink(sink);
    r.devices.removeDevice(sink);
    QCoreApplication::sendPostedEvents();
    r.clock.advance(MicrophoneManager::kDeviceChangeDebounce);
    EXPECT_EQ(best.count(), 0);

    // Repeats the steps with an input. Without this the zero above could also mean that no change
    // was delivered at all.
    r.devices.addSource(FakeAudioDevices::input(u"late"_s, u"Late Microphone"_s, kTransportUSB));
    QCoreApplication::sendPostedEvents();
    r.clock.advance(MicrophoneManager::kDeviceChangeDebounce);
    EXPECT_EQ(best.count(), 1) << "an input still is";
}

TEST(MicrophoneManager, captureDeviceOfTheSelectionMustBePluggedIn) {
    Registry r;
    MicrophoneManager& manager = r.manager();
    LogCapture log;
    // Automatic gives no device of its own and logs nothing, since leaving the pick to the system
    // default is the normal case here.
    EXPECT_EQ(manager.captureDeviceForSelection(), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());

    manager.setSelectedDeviceId(u"usb"_s);
    ASSERT_TRUE(manager.captureDeviceForSelection());
    EXPECT_EQ(manager.captureDeviceForSelection()->id, r.usb);

    // Changes a copy and hands it back, so identifier and UID stay the same and only the
    // connection state differs. The next call sees it without any event or clock step.
    AudioDeviceInfo unplugged = *r.devices.snapshot().source(r.usb);
    unplugged.isConnected = false;
    r.devices.changeSource(unplugged);
    EXPECT_EQ(manager.captureDeviceForSelection(), std::nullopt);
    EXPECT_TRUE(log.contains(u"MicrophoneManager: Device 'USB Microphone' exists but not connected, using system default"_s));

    // An unknown device gives the same empty result as an unplugged one, and only the log tells
    // them apart.
    manager.setSelectedDeviceId(u"gone"_s);
    EXPECT_EQ(manager.captureDeviceForSelection(), std::nullopt);
    EXPECT_TRUE(log.contains(u"MicrophoneManager: Selected device 'gone' not found in current devices, using system default"_s));
}

// A pipe source is named after its file; the home folder in that name stays
// out of the log.
TEST(MicrophoneManager, anUnpluggedDeviceNamedAfterAFileInTheHomeIsLoggedWithoutTheHome) {
    Registry r;
    // Built from the real home folder, so the shortening has something to match on whatever
    // machine the test runs.
    const QString fifo = QDir::homePath() + u"/voice/mic.fifo"_s;
    const AudioDeviceId pipe = r.devices.addSource(FakeAudioDevices::input(u"fifo_input"_s, u"Unix FIFO source "_s + fifo,
                                                                           kTransportBuiltIn));
    MicrophoneManager& manager = r.manager();
    manager.setSelectedDeviceId(u"fifo_input"_s);
    AudioDeviceInfo unplugged = *r.devices.snapshot().source(pipe);
    unplugged.isConnected = false;
    r.devices.changeSource(unplugged);
    LogCapture log;
    EXPECT_EQ(manager.captureDeviceForSelection(), std::nullopt);
    // The home folder becomes ~ and the folder below it is cut to …, while the file name stays so
    // that the source can still be recognised.
    EXPECT_TRUE(log.contains(
        u"MicrophoneManager: Device 'Unix FIFO source ~/…/mic.fifo' exists but not connected, using system default"_s))
        << log.lines().join(u'\n').toStdString();
}

TEST(MicrophoneManager, diagnosticsLineDescribesSelectionRouteAndRate) {
    struct Case {
        QString name;
        // UID to select. The extra source is added in every case, so only the value nowhere leaves
        // the choice without a device.
        QString selection;
        quint32 selectedTransport;
        // Rate of the extra source; zero means that it is not known.
        double rate;
        bool preferBuiltIn;
        QString expected;
    };
    // The selection part describes the choice and the rest the device resolved from it. With the
    // built-in one preferred, a 16000 Hz Bluetooth choice therefore still reports 48000, the
    // built-in device's rate. A missing choice reads external, resolves to none and has no rate.
    const Case cases[] = {
        {u"automatic"_s, u"automatic"_s, 0, 48000, false,
         u"input_device=selection:automatic,resolved:built_in,sample_rate_hz:48000,prefer_builtin:false"_s},
        {u"usb selection, half rounds away"_s, u"extra"_s, kTransportUSB, 44100.5, false,
         u"input_device=selection:usb,resolved:usb,sample_rate_hz:44101,prefer_builtin:false"_s},
        {u"virtual selection reads external"_s, u"extra"_s, kTransportVirtual, 16000, false,
         u"input_device=selection:external,resolved:virtual,sample_rate_hz:16000,prefer_builtin:false"_s},
        {u"preferred built-in wins"_s, u"extra"_s, kTransportBluetooth, 16000, true,
         u"input_device=selection:bluetooth,resolved:built_in,sample_rate_hz:48000,prefer_builtin:true"_s},
        {u"unknown rate"_s, u"extra"_s, kTransportUSB, 0, false,
         u"input_device=selection:usb,resolved:usb,sample_rate_hz:unknown,prefer_builtin:false"_s},
        {u"missing selection"_s, u"nowhere"_s, 0, 0, false,
         u"input_device=selection:external,resolved:none,sample_rate_hz:unknown,prefer_builtin:false"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Registry r;
        AudioDeviceInfo extra = FakeAudioDevices::input(u"extra"_s, u"Extra"_s, c.selectedTransport);
        extra.sampleRate = c.rate;
        r.devices.addSource(extra);
        r.manager().setSelectedDeviceId(c.selection);
        EXPECT_EQ(r.manager().inputDeviceDiagnosticsLine(c.preferBuiltIn), c.expected);
    }
}

TEST(MicrophoneManager, inputMuteComesFromTheFlagOrAZeroVolume) {
    struct Case {
        bool muted;
        // Empty when the device reports no volume, which must not be taken for zero.
        std::optional<double> volume;
        bool expected;
    };
    const Case cases[] = {{true, 1.0, true}, {false, 0.0, true}, {false, 0.3, false}, {false, std::nullopt, false}};
    for (const Case& c : cases) {
        Registry r;
        r.devices.setMuted(r.usb, c.muted, c.volume);
        EXPECT_EQ(MicrophoneManager::isInputMuted(r.devices, r.usb), c.expected);
    }
    Registry r;
    // An identifier that no device has reads as not muted.
    EXPECT_FALSE(MicrophoneManager::isInputMuted(r.devices, 999));
}

TEST(MicrophoneManager, automaticCandidacyAndKindFollowTheTransport) {
    struct Case {
        quint32 transport;
        // Outranks the transport: a USB device with this flag is of the aggregate kind.
        bool aggregate;
        // Rules out virtual and aggregate devices as candidates. The two virtual rows differ only
        // here, and the one with outputs is refused.
        bool outputs;
        // With no channels there is nothing to record, so the device is no candidate, though its
        // kind is still read from the transport.
        int channels;
        bool candidate;
        AudioInputDeviceKind kind;
    };
    const Case cases[] = {
        {kTransportBuiltIn, false, false, 1, true, AudioInputDeviceKind::builtIn},
        {kTransportBluetoothLE, false, false, 1, true, AudioInputDeviceKind::bluetooth},
        {kTransportAirPlay, false, false, 2, false, AudioInputDeviceKind::externalOrUnknown},
        {kTransportVirtual, false, true, 2, false, AudioInputDeviceKind::virtualDevice},
        {kTransportVirtual, false, false, 2, true, AudioInputDeviceKind::virtualDevice},
        {kTransportAutoAggregate, false, true, 2, false, AudioInputDeviceKind::aggregate},
        {kTransportUSB, true, false, 2, true, AudioInputDeviceKind::aggregate},
        {kTransportUSB, true, true, 2, false, AudioInputDeviceKind::aggregate},
        {kTransportUSB, false, false, 0, false, AudioInputDeviceKind::usb},
        {kTransportPCI, false, false, 2, true, AudioInputDeviceKind::externalOrUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transport);
        // Both queries are static and take the device layer, so no registry is needed.
        FakeAudioDevices devices;
        AudioDeviceInfo info = FakeAudioDevices::input(u"d"_s, u"D"_s, c.transport);
        info.isAggregateClass = c.aggregate;
        info.hasOutputStreams = c.outputs;
        info.channelCount = c.channels;
        const AudioDeviceId id = devices.addSource(info);
        EXPECT_EQ(MicrophoneManager::isAutomaticCandidate(devices, id), c.candidate);
        EXPECT_EQ(MicrophoneManager::deviceKind(devices, id), c.kind);
    }
}
