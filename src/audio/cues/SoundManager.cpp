/*
 * Plays the recording cues and mutes the default output while a recording runs, undoing that mute
 * afterwards. A mute passes through three states: held as a lease during the recording, pending
 * while a Bluetooth device is still in its telephony profile, and listed by uid in the recovery
 * record until the unmute is known to last. prepareOnce() comes first, as it loads the cues and
 * unmutes devices an earlier run left listed. After that muteOutputForRecording() and
 * restoreOutputAfterRecording() form a pair, and a restore may start the timed steps of
 * RouteWatch.
 */
#include "audio/cues/SoundManager.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "platform/pulse/CuePlayers.h"
#include "platform/pulse/OutputMuteControl.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

} // namespace

// The route watch and the switchback check that follow the restore of a
// Bluetooth output in its telephony profile: one step at a time on awake
// time, each on the GUI thread, and none after the manager is gone.
struct SoundManager::RouteWatch {
    // Goes from polling the route, through unmute attempts, to one late check that the mute has
    // not come back. Only cancelDelayedUnmuteTask() reads it, to log a cancelled late check.
    enum class Phase { watching, unmuting, switchback };

    AudioDeviceId device = 0;
    // Remembered from the start of the watch, because a device that has since disappeared can no
    // longer be asked for its uid.
    std::optional<QString> uid;
    // The value of m_muteGeneration when the watch began; a different value later means a newer
    // recording has touched the output.
    quint64 generation = 0;
    Phase phase = Phase::watching;
    int polls = 0;
    bool routeLeftOnLastPoll = false;
    QString reason;
    int attempts = 0;
};

SoundManager::SoundManager(Services services)
    : m_devices(services.devices), m_muteControl(services.muteControl), m_players(services.players),
      m_resources(std::move(services.resources)), m_record(services.files, std::move(services.recoveryRecordPath)),
      m_clock(services.clock), m_awake {services.clock, services.timers} {}

SoundManager::~SoundManager() {
    // The listener captures this object, so it must not outlive it.
    if (m_devicesListener != 0)
        m_devices.removeListener(m_devicesListener);
}

// The cue files are loaded at once, but playing them and unmuting devices need the sound server.
// If the server is not reachable, both wait for the first device event that finds it reachable.
void SoundManager::prepareOnce() {
    if (m_isInitialized)
        return;
    m_isInitialized = true;
    preloadSounds();
    if (m_devices.snapshot().reachable) {
        warmUpPlayers();
        recoverOrphanedMutes();
        return;
    }
    // The sound server answers later than this start-up step runs; a device
    // left muted must still be found in this run.
    logLine(u"SoundManager: Sound server not reachable yet — warm-up and mute recovery wait for it");
    m_devicesListener = m_devices.addListener([this](const AudioDeviceEvent&) {
        if (!m_devices.snapshot().reachable)
            return;
        // Clearing the id while removing the listener keeps the destructor from removing it a
        // second time.
        m_devices.removeListener(std::exchange(m_devicesListener, 0));
        warmUpPlayers();
        recoverOrphanedMutes();
    });
}

// A cue whose file is missing or unreadable keeps its null player, and playing that cue then does
// nothing.
void SoundManager::preloadSounds() {
    const std::pair<std::unique_ptr<CuePlayer>*, QString> cues[] = {
        {&m_recordingStartAudioPlayer, u"record-start"_s},
        {&m_recordingEndAudioPlayer, u"record-end"_s},
        {&m_finishedAudioPlayer, u"finished-effect"_s},
    };
    for (const auto& [player, name] : cues) {
        const QString path = m_resources.locate(u"sounds/"_s + name + u".wav"_s);
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        *player = m_players.create(file.readAll());
    }
}

void SoundManager::warmUpPlayers() {
    CuePlayer* const players[] = {m_recordingStartAudioPlayer.get(), m_recordingEndAudioPlayer.get(),
                                  m_finishedAudioPlayer.get()};
    for (CuePlayer* player : players)
        play(player, kWarmUpVolume);
    scheduleAfterAwakeTime(m_awake, kWarmUpSeconds, this, [this] {
        for (CuePlayer* player : {m_recordingStartAudioPlayer.get(), m_recordingEndAudioPlayer.get(),
                                  m_finishedAudioPlayer.get()}) {
            if (player)
                player->stop();
        }
    });
    // Fills the volume cache up front, so that cueVolume() has a measured value even when first
    // called from another thread.
    m_cachedSystemVolume = systemOutputVolume();
    m_lastVolumeUpdate = m_clock.monotonicSeconds();
}

// Device facts, read from the sound devices' snapshot.

AudioDeviceId SoundManager::defaultOutputDevice() const {
    return m_devices.snapshot().defaultSinkId;
}

// No value means the device is not in the snapshot, which callers must tell apart from "not
// muted": checkMutedRoute() takes it as the device having disappeared.
std::optional<bool> SoundManager::muteFlag(AudioDeviceId device) const {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    if (const AudioDeviceInfo* sink = snapshot.sink(device))
        return sink->muted;
    return std::nullopt;
}

std::optional<double> SoundManager::nominalSampleRate(AudioDeviceId device) const {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    const AudioDeviceInfo* sink = snapshot.sink(device);
    if (!sink || sink->sampleRate <= 0)
        return std::nullopt;
    return sink->sampleRate;
}

std::optional<QString> SoundManager::outputDeviceUID(AudioDeviceId device) const {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    const AudioDeviceInfo* sink = snapshot.sink(device);
    if (!sink || sink->uid.isEmpty())
        return std::nullopt;
    return sink->uid;
}

// A Bluetooth output with an unknown rate counts as telephony, so its unmute goes through the
// route watch. A device missing from the snapshot does not count.
bool SoundManager::isInTelephonyProfile(AudioDeviceId device) const {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    const AudioDeviceInfo* sink = snapshot.sink(device);
    if (!sink || (sink->transportType != kTransportBluetooth && sink->transportType != kTransportBluetoothLE))
        return false;
    return !(sink->sampleRate > 0) || sink->sampleRate < kTelephonyRateLimit;
}

float SoundManager::systemOutputVolume() const {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    const AudioDeviceInfo* sink = snapshot.sink(snapshot.defaultSinkId);
    if (!sink || !sink->volume)
        return 0.5f;
    return float(*sink->volume);
}

// Cues.

float SoundManager::cueVolume() {
    // Only the manager's own thread refreshes the cache, at most once per kVolumeCacheInterval; a
    // call from another thread uses the last value.
    if (QThread::currentThread() == thread()) {
        const double now = m_clock.monotonicSeconds();
        if (now - m_lastVolumeUpdate >= kVolumeCacheInterval) {
            m_cachedSystemVolume = systemOutputVolume();
            m_lastVolumeUpdate = now;
        }
    }
    const float system = m_cachedSystemVolume;
    float volume = std::pow(system, kVolumeExponent) * kVolumeMultiplier + kVolumeBase;
    if (volume > kVolumeCap)
        volume = kVolumeCap;
    if (volume <= kVolumeFloor)
        volume = kVolumeFloor;
    return volume;
}

void SoundManager::play(CuePlayer* player, float volume) {
    if (!player)
        return;
    player->setVolume(volume);
    player->play();
}

void SoundManager::playStartSound() {
    if (m_recordingStartAudioPlayer)
        play(m_recordingStartAudioPlayer.get(), cueVolume());
}

void SoundManager::playEndSound() {
    if (m_recordingEndAudioPlayer)
        play(m_recordingEndAudioPlayer.get(), cueVolume());
}

void SoundManager::playFinishedSound() {
    if (!m_finishedAudioPlayer)
        return;
    // The finished cue never overlaps the end cue.
    if (m_recordingEndAudioPlayer && m_recordingEndAudioPlayer->isPlaying()) {
        // Waits for the rest of the end cue plus a gap: at 0.05 s into a 0.18 s cue that is 0.13 s
        // plus kFinishedCueGap. The lower bound of zero covers a position past the duration.
        const double wait = std::max(m_recordingEndAudioPlayer->duration() - m_recordingEndAudioPlayer->currentTime(),
                                     0.0)
                            + kFinishedCueGap;
        // Runs the whole method again rather than playing directly, so an end cue started in the
        // meantime is waited for too.
        scheduleAfterAwakeTime(m_awake, wait, this, [this] { playFinishedSound(); });
        return;
    }
    play(m_finishedAudioPlayer.get(), kFinishedCueScale * cueVolume());
}

// The mute and its recovery record.

bool SoundManager::setOutputMute(bool muted, AudioDeviceId device) {
    if (device == 0)
        return false;
    if (!m_muteControl.hasMuteControl(device)) {
        logLine(u"SoundManager: Device %1 does not support mute property"_s.arg(device));
        return false;
    }
    const int status = m_muteControl.setSinkMute(device, muted);
    if (status != 0) {
        logLine(u"SoundManager: setMute(%1) on device %2 failed: %3"_s.arg(boolText(muted)).arg(device).arg(status));
        return false;
    }
    return true;
}

QStringList SoundManager::loadPendingUnmuteUIDs() const {
    return m_record.load();
}

bool SoundManager::savePendingUnmuteUIDs(const QStringList& uids) {
    return m_record.save(uids);
}

// False only when the record could not be written. A device without a uid cannot be listed and one
// already listed needs no write, so both give true.
bool SoundManager::addPendingUnmuteUID(AudioDeviceId device) {
    const std::optional<QString> uid = outputDeviceUID(device);
    if (!uid)
        return true;
    QStringList uids = loadPendingUnmuteUIDs();
    if (uids.contains(*uid))
        return true;
    uids.append(*uid);
    return savePendingUnmuteUIDs(uids);
}

void SoundManager::removePendingUnmuteUID(const QString& uid) {
    QStringList uids = loadPendingUnmuteUIDs();
    if (uids.removeAll(uid) > 0)
        savePendingUnmuteUIDs(uids);
}

// Takes over a mute that is still in force from an earlier recording, without touching the device.
// The watch must be cancelled first, or its next step could unmute the output in the middle of the
// new recording.
void SoundManager::readoptPendingMute(AudioDeviceId device) {
    cancelDelayedUnmuteTask();
    m_pendingUnmuteDeviceID = 0;
    m_mutedDeviceID = device;
    m_holdsMuteLease = true;
}

// Takes the lease in two cases: it muted the device itself, or the device still carries a mute of
// ours, known from the pending id or the record. In every other case no lease is held afterwards
// on its account, and the matching restore leaves the device alone.
void SoundManager::muteOutputForRecording() {
    const AudioDeviceId device = defaultOutputDevice();
    if (device == 0)
        return;
    // Counted even when the call ends up muting nothing, so that a switchback check scheduled
    // earlier sees that the output changed hands.
    ++m_muteGeneration;
    if (device == m_pendingUnmuteDeviceID) {
        readoptPendingMute(device);
        logLine(u"SoundManager: Re-adopted pending mute on device %1 for Fn recording"_s.arg(device));
        return;
    }
    if (!m_muteControl.hasMuteControl(device)) {
        logLine(u"SoundManager: Output device %1 has no mute control — skipping Fn mute"_s.arg(device));
        return;
    }
    const std::optional<bool> muted = muteFlag(device);
    // An unknown mute state is treated as unmuted, so the mute is still attempted.
    if (!muted || !*muted) {
        // The record is on disk before the device is muted: a crash in
        // between leaves a record of a device that is not muted, never a
        // muted device without a record.
        const std::optional<QString> uid = outputDeviceUID(device);
        // Has to be read before the uid is added. If the mute then fails, only an entry made by
        // this call is withdrawn; an older one still stands for an earlier mute that has to be
        // undone.
        const bool recordedHere = uid && !loadPendingUnmuteUIDs().contains(*uid);
        if (!addPendingUnmuteUID(device)) {
            logLine(u"SoundManager: Could not write the recovery record — skipping Fn mute");
            return;
        }
        if (!setOutputMute(true, device)) {
            if (recordedHere)
                removePendingUnmuteUID(*uid);
            return;
        }
        m_mutedDeviceID = device;
        m_holdsMuteLease = true;
        logLine(u"SoundManager: Muted output device %1 for Fn recording"_s.arg(device));
        return;
    }
    const std::optional<QString> uid = outputDeviceUID(device);
    // Muted but not in our record means somebody else's mute. Without a lease,
    // restoreOutputAfterRecording() will not lift it.
    if (!uid || !loadPendingUnmuteUIDs().contains(*uid)) {
        logLine(u"SoundManager: System already muted by the user, skipping mute");
        return;
    }
    readoptPendingMute(device);
    logLine(u"SoundManager: Re-adopted our persisted mute on device %1 (profile switchback restored it)"_s.arg(device));
}

void SoundManager::restoreOutputAfterRecording() {
    if (!m_holdsMuteLease)
        return;
    // The lease is given up before the outcome is known; from here on the pending id or the
    // recovery record carries what is left to undo.
    m_holdsMuteLease = false;
    const AudioDeviceId device = std::exchange(m_mutedDeviceID, 0);
    if (isInTelephonyProfile(device)) {
        // The device stays muted for now and the watch decides when to unmute it. Cancelling an
        // earlier watch below leaves this pending id as it is.
        m_pendingUnmuteDeviceID = device;
        const std::optional<QString> uid = outputDeviceUID(device);
        cancelDelayedUnmuteTask();
        m_watch = std::make_unique<RouteWatch>();
        m_watch->device = device;
        m_watch->uid = uid;
        m_watch->generation = m_muteGeneration;
        scheduleWatchStep(kRoutePollSeconds, &SoundManager::checkMutedRoute);
        logLine(u"SoundManager: Watching route to unmute Bluetooth device %1"_s.arg(device));
        return;
    }
    // A failed unmute returns before the record is touched, so a listed uid is still there for
    // recoverOrphanedMutes() at the next start.
    if (!setOutputMute(false, device))
        return;
    if (const std::optional<QString> uid = outputDeviceUID(device))
        removePendingUnmuteUID(*uid);
    logLine(u"SoundManager: Restored output device %1 (unmuted)"_s.arg(device));
}

// The route watch.

void SoundManager::scheduleWatchStep(double seconds, void (SoundManager::*step)()) {
    m_delayedUnmuteTask = scheduleAfterAwakeTime(m_awake, seconds, this, [this, step] {
        if (m_watch)
            (this->*step)();
    });
}

void SoundManager::cancelDelayedUnmuteTask() {
    if (m_watch && m_watch->phase == RouteWatch::Phase::switchback)
        logLine(u"SoundManager: Switchback check for device %1 cancelled by a new Fn session"_s.arg(m_watch->device));
    // The stored function cancels the scheduled step; the member is emptied before it is called.
    if (m_delayedUnmuteTask)
        std::exchange(m_delayedUnmuteTask, {})();
    m_watch.reset();
}

// For use inside a running step, whose timer has already fired, so there is nothing left to cancel
// and the handle is just dropped.
void SoundManager::endWatch() {
    m_delayedUnmuteTask = {};
    m_watch.reset();
}

void SoundManager::checkMutedRoute() {
    // This reference dies with endWatch(), so anything logged from it must come before that call.
    RouteWatch& watch = *m_watch;
    if (m_pendingUnmuteDeviceID != watch.device) {
        endWatch();
        return;
    }
    const std::optional<bool> muted = muteFlag(watch.device);
    // The pending id is cleared but the uid stays in the record, so a device that comes back still
    // muted can be unmuted at the next start.
    if (!muted) {
        m_pendingUnmuteDeviceID = 0;
        logLine(u"SoundManager: Muted device %1 disappeared, nothing to restore"_s.arg(watch.device));
        endWatch();
        return;
    }
    if (!*muted) {
        m_pendingUnmuteDeviceID = 0;
        if (const std::optional<QString> uid = outputDeviceUID(watch.device))
            removePendingUnmuteUID(*uid);
        logLine(u"SoundManager: Device %1 unmuted itself (profile flip), nothing to restore"_s.arg(watch.device));
        endWatch();
        return;
    }
    const AudioDeviceId current = defaultOutputDevice();
    ++watch.polls;
    // The route must be elsewhere on two polls in a row. Away, back, away keeps polling, while
    // away, away goes on to unmute. No default device at all does not count as away.
    const bool routeLeft = current != 0 && current != watch.device;
    if (routeLeft && watch.routeLeftOnLastPoll) {
        // Whichever condition ends the polling, the unmute is tried at once, in this same step.
        watch.reason = u"route left"_s;
    } else if (watch.polls >= kRoutePollLimit) {
        watch.reason = u"2.4s cap"_s;
    } else {
        watch.routeLeftOnLastPoll = routeLeft;
        scheduleWatchStep(kRoutePollSeconds, &SoundManager::checkMutedRoute);
        return;
    }
    watch.phase = RouteWatch::Phase::unmuting;
    attemptUnmute();
}

void SoundManager::attemptUnmute() {
    RouteWatch& watch = *m_watch;
    // When the attempts run out, the pending id is left set as well as the record. A new recording
    // on this device can then take the mute over, and emergencyUnmuteBeforeExit() tries once more.
    if (watch.attempts >= kUnmuteAttempts) {
        logLine(u"SoundManager: ❌ Could not unmute device %1; UID persisted for recovery at next launch"_s.arg(
            watch.device));
        endWatch();
        return;
    }
    if (m_pendingUnmuteDeviceID != watch.device) {
        endWatch();
        return;
    }
    ++watch.attempts;
    if (setOutputMute(false, watch.device)) {
        // Only the pending id is cleared. The uid stays recorded until switchbackCheck(), because
        // the mute can return when the device leaves its telephony profile.
        m_pendingUnmuteDeviceID = 0;
        logLine(u"SoundManager: Restored Bluetooth output device %1 (%2, unmuted)"_s.arg(watch.device).arg(watch.reason));
        watch.phase = RouteWatch::Phase::switchback;
        scheduleWatchStep(kSwitchbackDelaySeconds, &SoundManager::switchbackCheck);
        return;
    }
    logLine(u"SoundManager: ⚠️ Unmute attempt %1 failed for device %2"_s.arg(watch.attempts).arg(watch.device));
    scheduleWatchStep(kUnmuteRetrySeconds, &SoundManager::attemptUnmute);
}

void SoundManager::switchbackCheck() {
    // A copy, since endWatch() destroys the original and the values are needed to the end of the
    // method.
    const RouteWatch watch = *m_watch;
    endWatch();
    const AudioDeviceId device = watch.device;
    // Any of these means a newer recording has dealt with the output since, and unmuting now could
    // break into it. The record is left alone for the newer owner.
    if (m_muteGeneration != watch.generation || m_holdsMuteLease || m_pendingUnmuteDeviceID == device) {
        logLine(u"SoundManager: Skipping switchback check for device %1 — output changed hands (generation %2→%3, "
                "lease %4, pending %5)"_s.arg(device)
                    .arg(watch.generation)
                    .arg(m_muteGeneration)
                    .arg(boolText(m_holdsMuteLease))
                    .arg(m_pendingUnmuteDeviceID));
        return;
    }
    const std::optional<QString> uid = outputDeviceUID(device);
    const std::optional<double> rate = nominalSampleRate(device);
    const std::optional<bool> muted = muteFlag(device);
    if (!uid || !rate || !muted) {
        // Uses the uid saved when the watch began, as the device may no longer yield one.
        if (watch.uid)
            removePendingUnmuteUID(*watch.uid);
        logLine(u"SoundManager: Switchback check: device %1 is gone, dropping its recovery record"_s.arg(device));
        return;
    }
    const long long hertz = static_cast<long long>(*rate);
    if (!*muted) {
        removePendingUnmuteUID(*uid);
        logLine(u"SoundManager: Switchback check: device %1 is already unmuted at %2 Hz, nothing to re-unmute"_s
                    .arg(device)
                    .arg(hertz));
        return;
    }
    // Muted again at a normal rate means the mute came back with the profile change, so it is
    // lifted a second time. The uid is dropped only if that works.
    if (*rate >= kTelephonyRateLimit) {
        if (setOutputMute(false, device)) {
            removePendingUnmuteUID(*uid);
            logLine(u"SoundManager: Re-unmuted Bluetooth output device %1 after profile switchback"_s.arg(device));
        } else {
            logLine(u"SoundManager: ⚠️ Re-unmute of device %1 after profile switchback failed; UID persisted for "
                    "recovery at next launch"_s.arg(device));
        }
        return;
    }
    logLine(u"SoundManager: Switchback check: device %1 still on the telephony profile (%2 Hz), leaving its mute "
            "untouched; UID persisted for recovery at next launch"_s.arg(device)
                .arg(hertz));
}

// Quit and start-up.

void SoundManager::emergencyUnmuteBeforeExit() {
    std::vector<AudioDeviceId> devices;
    // The pending and the leased device can be the same or different; each is unmuted once, and 0
    // stands for none.
    for (const AudioDeviceId device : {m_pendingUnmuteDeviceID, m_mutedDeviceID}) {
        if (device != 0 && std::find(devices.begin(), devices.end(), device) == devices.end())
            devices.push_back(device);
    }
    for (const AudioDeviceId device : devices) {
        if (!setOutputMute(false, device))
            continue;
        // Unmuted for now, but the mute may return once the profile changes and this process is
        // gone. The kept record lets the next start lift it.
        if (isInTelephonyProfile(device)) {
            logLine(u"SoundManager: Emergency unmute of telephony-profile device %1 before exit — keeping recovery "
                    "record"_s.arg(device));
            continue;
        }
        if (const std::optional<QString> uid = outputDeviceUID(device))
            removePendingUnmuteUID(*uid);
        logLine(u"SoundManager: Emergency unmute of device %1 before exit"_s.arg(device));
    }
}

// Looks each recorded uid up in the current snapshot, because the mute call needs a device id.
// Uids that are absent or fail to unmute are kept for a later start.
void SoundManager::recoverOrphanedMutes() {
    const QStringList uids = loadPendingUnmuteUIDs();
    if (uids.isEmpty())
        return;
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    QStringList kept;
    for (const QString& uid : uids) {
        AudioDeviceId device = 0;
        for (const AudioDeviceInfo& sink : snapshot.sinks) {
            if (sink.uid == uid) {
                device = sink.id;
                break;
            }
        }
        if (device == 0) {
            logLine(u"SoundManager: Orphaned muted device (%1) not present, keeping recovery flag"_s.arg(uid));
            kept.append(uid);
            continue;
        }
        if (setOutputMute(false, device))
            logLine(u"SoundManager: Recovered orphaned mute on device %1 (%2)"_s.arg(device).arg(uid));
        else
            kept.append(uid);
    }
    // Written once after the loop, so a crash midway leaves the longer old list and the next start
    // repeats the unmutes. An empty list removes the file.
    savePendingUnmuteUIDs(kept);
}
