// The device registry over a sound server whose devices come and go: each
// case runs against a private PulseAudio daemon and against the fake layer.

#include "audio/devices/MicrophoneManager.h"

#include "audio/devices/AudioDeviceQueries.h"
#include "DeviceBench.h"
#include "RegistryHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Kind = DeviceBench::Kind;

namespace {

// Runs each typed test once per bench type. RegistryHarness is a base, so its clock, settings and
// level monitor are built before the bench and the registry and outlive both. The base class
// depends on the template parameter, which is why the test bodies reach members through this->.
template <typename Bench>
class MicrophoneManagerScenario : public ::testing::Test, protected RegistryHarness {
protected:
    // The order of the adds is the order the list tests expect, and the default is set before any
    // registry exists, so a registry starts with the sine source as its default.
    MicrophoneManagerScenario() {
        bench.add(Kind::sineSource, u"sine"_s);
        bench.add(Kind::nullSource, u"quiet"_s);
        bench.add(Kind::loopbackOfNullSink, u"loop"_s);
        bench.setDefault(u"sine"_s);
    }

    // Built on first use, so a case can add devices or change the default before the registry
    // first looks. After dropManager() the next call builds a new registry over the same settings
    // and devices.
    MicrophoneManager& manager() {
        if (!m_manager)
            m_manager = makeManager(bench.devices());
        return *m_manager;
    }
    void dropManager() { m_manager.reset(); }

    // Takes the display names from the bench's own snapshot, because the daemon and the fake layer
    // may describe a device differently. Every name must be present at the time of the call, since
    // the looked-up source is dereferenced unchecked.
    QList<AudioInputDevice> expectedList(const QStringList& names) {
        QList<AudioInputDevice> list;
        const AudioDeviceSnapshot snapshot = bench.devices().snapshot();
        for (const QString& name : names)
            list.append({name, snapshot.source(bench.idOf(name))->name});
        return list;
    }

    // Lets the debounce run out, as 0.5 s of main-thread time would.
    void settle() { clock.advance(MicrophoneManager::kDeviceChangeDebounce); }

    Bench bench;

private:
    // Declared after bench, so it is destroyed first, while the device layer it was given still
    // exists.
    std::unique_ptr<MicrophoneManager> m_manager;
};

struct BenchNames {
    template <typename T>
    static std::string GetName(int) {
        // Gives readable suite names such as MicrophoneManagerScenario/FakeLayer instead of an
        // index. Any type but PulseDeviceBench reads as FakeLayer, so a third bench needs a branch
        // of its own.
        return std::is_same_v<T, PulseDeviceBench> ? "PulseAudioDaemon" : "FakeLayer";
    }
};

using Benches = ::testing::Types<PulseDeviceBench, FakeDeviceBench>;
TYPED_TEST_SUITE(MicrophoneManagerScenario, Benches, BenchNames);

} // namespace

TYPED_TEST(MicrophoneManagerScenario, listsInputsInOrderButNeverMonitors) {
    MicrophoneManager& manager = this->manager();
    EXPECT_EQ(manager.availableDevices(), this->expectedList({u"sine"_s, u"quiet"_s, u"loop"_s}));
    // PulseAudio gives a sink a source named after it with the suffix .monitor, so the null sink
    // behind the loopback would show up here if monitors were not filtered out.
    for (const AudioInputDevice& device : manager.availableDevices())
        EXPECT_FALSE(device.id.endsWith(u".monitor"_s)) << device.id.toStdString();

    AudioDevices& devices = this->bench.devices();
    const AudioDeviceId sine = this->bench.idOf(u"sine"_s);
    const AudioDeviceId loop = this->bench.idOf(u"loop"_s);
    // The loopback is listed, so a user can pick it, yet it is no candidate for Automatic. These
    // queries take the device layer itself and need no registry.
    EXPECT_EQ(MicrophoneManager::deviceKind(devices, loop), AudioInputDeviceKind::virtualDevice);
    EXPECT_TRUE(MicrophoneManager::isAutomaticCandidate(devices, sine));
    EXPECT_FALSE(MicrophoneManager::isAutomaticCandidate(devices, loop));
    EXPECT_EQ(audioDeviceUID(devices, sine), u"sine"_s);
    EXPECT_EQ(audioDeviceIDForUID(devices, u"loop"_s), loop);
    EXPECT_EQ(inputChannelCount(devices, sine), devices.snapshot().source(sine)->channelCount);
}

TYPED_TEST(MicrophoneManagerScenario, automaticKeepsAPlainDefaultAndSkipsALoopbackDefault) {
    MicrophoneManager& manager = this->manager();
    const AudioDeviceId sine = this->bench.idOf(u"sine"_s);
    const AudioDeviceId loop = this->bench.idOf(u"loop"_s);
    // With std::nullopt the registry's own cooldown state decides. No device is in cooldown here,
    // so the plain default stands, and resolving a recording device with nothing selected gives
    // the same answer.
    EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), sine);
    EXPECT_EQ(manager.resolveRecordingDeviceID(false), sine);
    // Nothing here is a built-in microphone.
    EXPECT_EQ(manager.automaticInputDeviceID(true, std::nullopt), 0u);

    // No settle() follows: the automatic choice must reflect the new default at once, without
    // waiting for the debounce.
    this->bench.setDefault(u"loop"_s);
    LogCapture log;
    EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), sine);
    // The repeated call makes the same choice but must not log again, which the count of exactly
    // one checks below.
    EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), sine);
    const QString skip = u"MicrophoneManager: Automatic skipped system default %1 (transport=virt "
                         u"reason=virtual_loopback) → device %2"_s.arg(loop)
                             .arg(sine);
    EXPECT_EQ(log.count(skip), 1);
}

TYPED_TEST(MicrophoneManagerScenario, aBurstOfChangesIsHandledOnceAfterTheLastOne) {
    MicrophoneManager& manager = this->manager();
    // The spies are attached before the first change, so a signal sent too early would be counted
    // as well.
    QSignalSpy listChanged(&manager, &MicrophoneManager::availableDevicesChanged);
    QSignalSpy best(&manager, &MicrophoneManager::bestInputDeviceDidChange);
    QSignalSpy defaultChanged(&manager, &MicrophoneManager::defaultInputDeviceDidChange);

    this->bench.add(Kind::nullSource, u"late1"_s);
    this->clock.advance(std::chrono::milliseconds(300));
    this->bench.add(Kind::nullSource, u"late2"_s);
    // With a debounce of 500 ms, late1 arrives at 0 and late2 at 300, and this step ends at 799.
    // That is well past 500, so a wait counted from the first change would have ended; the second
    // change must have restarted it.
    this->clock.advance(MicrophoneManager::kDeviceChangeDebounce - std::chrono::milliseconds(1));
    EXPECT_EQ(listChanged.count(), 0);
    EXPECT_EQ(manager.availableDevices().size(), 3);

    // Reaches 800 ms, exactly one debounce after late2, and both additions are handled in a single
    // pass.
    this->clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(listChanged.count(), 1);
    EXPECT_EQ(manager.availableDevices(),
              this->expectedList({u"sine"_s, u"quiet"_s, u"loop"_s, u"late1"_s, u"late2"_s}));
    EXPECT_EQ(best.count(), 1);
    // Adding sources leaves the default where it was, so only the list and best-device signals are
    // due.
    EXPECT_EQ(defaultChanged.count(), 0);
}

TYPED_TEST(MicrophoneManagerScenario, aChangedDefaultIsLoggedAndAnnounced) {
    MicrophoneManager& manager = this->manager();
    this->monitor.startMonitoring();
    // The meter must be open beforehand, or the close and reopen counted below would prove
    // nothing.
    ASSERT_EQ(this->meter.opens, 1);
    QSignalSpy best(&manager, &MicrophoneManager::bestInputDeviceDidChange);
    QSignalSpy defaultChanged(&manager, &MicrophoneManager::defaultInputDeviceDidChange);
    LogCapture log;

    this->bench.setDefault(u"quiet"_s);
    this->settle();
    EXPECT_TRUE(log.contains(u"MicrophoneManager: Default input device changed: %1 → %2"_s
                                 .arg(this->bench.idOf(u"sine"_s))
                                 .arg(this->bench.idOf(u"quiet"_s))));
    EXPECT_EQ(defaultChanged.count(), 1);
    EXPECT_EQ(best.count(), 1);
    EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), this->bench.idOf(u"quiet"_s));

    // The meter follows the new default: closed now, reopened 0.5 s later.
    EXPECT_EQ(this->meter.closes, 1);
    this->clock.advance(AudioLevelMonitor::kRestartDelay);
    EXPECT_EQ(this->meter.opens, 2);
}

TYPED_TEST(MicrophoneManagerScenario, aSelectedDeviceThatGoesIsResetToAutomaticAndStored) {
    // The choice is stored at once, with no settle() needed.
    this->manager().setSelectedDeviceId(u"quiet"_s);
    EXPECT_EQ(this->settings.values().value(u"selectedMicrophoneId"_s), u"quiet"_s);

    // The choice survives a restart of the registry.
    this->dropManager();
    MicrophoneManager& manager = this->manager();
    EXPECT_EQ(manager.selectedDeviceId(), u"quiet"_s);
    EXPECT_TRUE(manager.isSelectedDeviceAvailable());
    const AudioDeviceId quiet = this->bench.idOf(u"quiet"_s);
    EXPECT_EQ(manager.resolveRecordingDeviceID(false), quiet);

    LogCapture log;
    this->bench.remove(u"quiet"_s);
    // Until the change is handled the choice stands and recording finds no device.
    EXPECT_EQ(manager.selectedDeviceId(), u"quiet"_s);
    // A selected device that has gone is not quietly replaced by Automatic, so a recording cannot
    // start on a microphone the user did not choose.
    EXPECT_EQ(manager.resolveRecordingDeviceID(false), std::nullopt);
    this->settle();
    const QStringList lines = log.lines();
    // indexOf() gives -1 for a missing line, so the two checks below prove that both lines were
    // logged and in this order: with gone at 0 or more, a larger reset cannot be -1.
    const qsizetype gone = lines.indexOf(u"MicrophoneManager: Selected device 'quiet' is no longer available"_s);
    const qsizetype reset = lines.indexOf(u"MicrophoneManager: Selected device no longer available, resetting to automatic"_s);
    ASSERT_GE(gone, 0);
    EXPECT_GT(reset, gone);
    EXPECT_EQ(manager.selectedDeviceId(), u"automatic"_s);
    EXPECT_EQ(this->settings.values().value(u"selectedMicrophoneId"_s), u"automatic"_s);

    // The device comes back under its old identifier; the reset stands.
    EXPECT_EQ(this->bench.add(Kind::nullSource, u"quiet"_s), quiet);
    this->settle();
    EXPECT_EQ(manager.selectedDeviceId(), u"automatic"_s);
    // The returned source is last in the list although it kept its old identifier.
    EXPECT_EQ(manager.availableDevices(), this->expectedList({u"sine"_s, u"loop"_s, u"quiet"_s}));
}

TYPED_TEST(MicrophoneManagerScenario, muteIsReadFromTheDevice) {
    MicrophoneManager& manager = this->manager();
    AudioDevices& devices = this->bench.devices();
    const AudioDeviceId sine = this->bench.idOf(u"sine"_s);
    EXPECT_FALSE(MicrophoneManager::isInputMuted(devices, sine));
    // The mute is read back directly from the device layer, so neither a refresh nor a clock step
    // is needed.
    this->bench.setMuted(u"sine"_s, true);
    EXPECT_TRUE(MicrophoneManager::isInputMuted(devices, sine));
    // A muted microphone is still the one Automatic stands for.
    EXPECT_EQ(manager.automaticInputDeviceID(false, std::nullopt), sine);
    this->bench.setMuted(u"sine"_s, false);
    EXPECT_FALSE(MicrophoneManager::isInputMuted(devices, sine));
}

TYPED_TEST(MicrophoneManagerScenario, withoutMicrophoneAccessAChangeOnlyRefreshesTheList) {
    MicrophoneManager& manager = this->manager();
    this->monitor.startMonitoring();
    ASSERT_EQ(this->meter.opens, 1);
    // Access is withdrawn only after the meter has opened, so the case covers a meter that is
    // already running when the change arrives.
    this->authorization.setStatus(MicrophoneAuthorizationStatus::denied);
    QSignalSpy best(&manager, &MicrophoneManager::bestInputDeviceDidChange);
    QSignalSpy defaultChanged(&manager, &MicrophoneManager::defaultInputDeviceDidChange);
    LogCapture log;

    this->bench.add(Kind::nullSource, u"late"_s);
    // A new device and a new default together would set off both signals if access were granted,
    // which makes the zero counts below meaningful.
    this->bench.setDefault(u"late"_s);
    this->settle();
    EXPECT_EQ(manager.availableDevices().size(), 4);
    EXPECT_TRUE(log.contains(u"MicrophoneManager: Topology refreshed without opening audio (microphone not authorized)"_s));
    EXPECT_EQ(best.count(), 0);
    EXPECT_EQ(defaultChanged.count(), 0);
    // The meter is left alone.
    EXPECT_EQ(this->meter.closes, 0);
    // Zero closes alone would not rule out a restart that is still waiting for its delay, so the
    // scheduled ones are counted too.
    EXPECT_EQ(this->meter.restartsScheduled, 0);
}

// The diagnostics line names kinds and a rate, never what the server or the
// user calls a device: a source named with a marker, selected and the
// default, leaves no trace of its name, description or identifier.
TYPED_TEST(MicrophoneManagerScenario, theDiagnosticsLineNeverNamesADevice) {
    const QString marker = u"mrk7Q9Zsupport"_s;
    this->bench.add(Kind::nullSource, marker);
    this->bench.setDefault(marker);
    // Copied by value, because the snapshot it points into is a temporary that ends with this
    // statement.
    const AudioDeviceInfo device = *this->bench.devices().snapshot().source(this->bench.idOf(marker));
    // First use of the registry in this case, so it already starts with the marked source as a
    // known device and as the default.
    MicrophoneManager& manager = this->manager();
    manager.setSelectedDeviceId(device.uid);
    for (const bool preferBuiltIn : {false, true}) {
        const QString line = manager.inputDeviceDiagnosticsLine(preferBuiltIn);
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.startsWith(u"input_device=selection:external,resolved:"_s));
        for (const QString& text : {marker, device.uid, device.name, device.serverName}) {
            // An empty text is contained in any string, so the check below would fail for a reason
            // that has nothing to do with a leak.
            ASSERT_FALSE(text.isEmpty());
            EXPECT_FALSE(line.contains(text, Qt::CaseInsensitive)) << text.toStdString();
        }
    }
}
