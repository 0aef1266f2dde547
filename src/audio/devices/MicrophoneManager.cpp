/*
 * Keeps the microphone list and the user's choice in step with the sound server, and resolves that
 * choice to a device for recording. Change events restart a debounce timer; when it fires,
 * handleDeviceChange rereads the devices, drops a vanished selection and, if the microphone is
 * authorized, restarts the level meter and emits the change signals. Automatic is resolved on
 * demand from a fresh snapshot, minus the device in cooldown, by AutomaticMicrophoneRoutingPolicy.
 * Separate mutexes guard the selection, the cooldown and the last logged skip, which other threads
 * may reach; the list and the refresh state have none and stay on the main thread.
 */
#include "audio/devices/MicrophoneManager.h"

#include "audio/devices/AudioDeviceQueries.h"
#include "audio/devices/AutomaticMicrophoneRoutingPolicy.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "platform/settings/SettingKey.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const SettingKey<QString> kSelectedMicrophoneId {u"selectedMicrophoneId"_s, QString::fromUtf16(AudioInputDevice::kAutomaticId)};

bool isAutomatic(const QString& selection) { return selection == AudioInputDevice::kAutomaticId; }

// Four characters, most significant byte first, when all are printable.
QString transportText(quint32 transport) {
    if (transport == 0)
        return u"none"_s;
    QString text;
    // 0x61626364 gives "abcd"; 5 starts with a zero byte, which is not printable, so it comes out
    // as the number "5".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int byte = int((transport >> shift) & 0xFF);
        if (byte < 32 || byte > 126)
            return QString::number(transport);
        text.append(QChar(byte));
    }
    return text;
}

bool isRemoteStream(quint32 transport) {
    return transport == kTransportAirPlay || transport == kTransportRemoteScreen || transport == kTransportRemoteStream;
}

bool isGroup(quint32 transport) { return transport == kTransportAggregate || transport == kTransportAutoAggregate; }

AudioInputDeviceKind kindOf(const std::optional<AudioDeviceInfo>& device) {
    if (!device)
        return AudioInputDeviceKind::externalOrUnknown;
    // An aggregate counts as one whatever transport it reports. FireWire, PCI and Thunderbolt have
    // no kind of their own and end in the default, although the routing policy ranks them as
    // wired.
    if (device->isAggregateClass)
        return AudioInputDeviceKind::aggregate;
    switch (device->transportType) {
    case kTransportBuiltIn:
        return AudioInputDeviceKind::builtIn;
    case kTransportBluetooth:
    case kTransportBluetoothLE:
        return AudioInputDeviceKind::bluetooth;
    case kTransportUSB:
        return AudioInputDeviceKind::usb;
    case kTransportVirtual:
        return AudioInputDeviceKind::virtualDevice;
    case kTransportAggregate:
    case kTransportAutoAggregate:
        return AudioInputDeviceKind::aggregate;
    default:
        return AudioInputDeviceKind::externalOrUnknown;
    }
}

} // namespace

QString rawText(AudioInputDeviceKind kind) {
    switch (kind) {
    case AudioInputDeviceKind::builtIn:
        return u"built_in"_s;
    case AudioInputDeviceKind::bluetooth:
        return u"bluetooth"_s;
    case AudioInputDeviceKind::usb:
        return u"usb"_s;
    case AudioInputDeviceKind::virtualDevice:
        return u"virtual"_s;
    case AudioInputDeviceKind::aggregate:
        return u"aggregate"_s;
    case AudioInputDeviceKind::externalOrUnknown:
        break;
    }
    return u"external_or_unknown"_s;
}

MicrophoneManager::MicrophoneManager(Services services, QObject* parent)
    : QObject(parent), m_devices(services.devices), m_settings(services.settings),
      m_permission(services.permission), m_levelMonitor(services.levelMonitor), m_clock(services.clock),
      m_timers(services.timers), m_background(std::move(services.background)) {
    if (!m_background)
        m_background = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
    // The selection must be loaded before the first refresh, which checks it against the list and
    // logs when it is missing. The listener comes last, so its handler finds both in place.
    m_selectedDeviceId = kSelectedMicrophoneId.read(m_settings);
    refreshDevices();
    registerDefaultInputListener();
}

MicrophoneManager::~MicrophoneManager() {
    m_deviceChangeDebounceTask.reset();
    if (m_deviceChangeListenerRegistered)
        m_devices.removeListener(m_listenerToken);
}

QString MicrophoneManager::selectedDeviceId() const {
    std::lock_guard guard(m_selectionLock);
    return m_selectedDeviceId;
}

void MicrophoneManager::setSelectedDeviceId(const QString& id) {
    bool changed = false;
    {
        std::lock_guard guard(m_selectionLock);
        changed = m_selectedDeviceId != id;
        m_selectedDeviceId = id;
    }
    // The lock is released by now: a slot on the signal may call selectedDeviceId, and one thread
    // cannot lock a std::mutex twice.
    kSelectedMicrophoneId.write(m_settings, id);
    if (changed)
        Q_EMIT selectedDeviceIdChanged();
}

void MicrophoneManager::saveSelectedDeviceId() { kSelectedMicrophoneId.write(m_settings, selectedDeviceId()); }

bool MicrophoneManager::isSelectedDeviceAvailable() const {
    const QString selection = selectedDeviceId();
    if (isAutomatic(selection))
        return true;
    return std::any_of(m_availableDevices.cbegin(), m_availableDevices.cend(),
                       [&](const AudioInputDevice& device) { return device.id == selection; });
}

// An explicit choice that is not in the list shows as the Automatic entry here, while the stored
// id stays as it was.
AudioInputDevice MicrophoneManager::selectedDevice() const {
    const QString selection = selectedDeviceId();
    if (!isAutomatic(selection)) {
        for (const AudioInputDevice& device : m_availableDevices) {
            if (device.id == selection)
                return device;
        }
    }
    return AudioInputDevice::automatic();
}

void MicrophoneManager::refreshDevices() {
    // Counted up so that a background refresh started earlier finds its number outdated and drops
    // its older list.
    ++m_devicesGeneration;
    applyAvailableDevices(discoverAudioCaptureDevices(m_devices));
}

// One background job runs at a time; requests made meanwhile are dropped, not queued. With the
// generation at 7 when the job starts, a refreshDevices call in between makes it 8, and the job's
// list is discarded on arrival.
void MicrophoneManager::refreshDevicesInBackground() {
    if (m_backgroundRefreshInFlight)
        return;
    m_backgroundRefreshInFlight = true;
    const quint64 generation = m_devicesGeneration;
    m_background([devices = &m_devices, self = QPointer<MicrophoneManager>(this), generation] {
        QList<AudioInputDevice> list = discoverAudioCaptureDevices(*devices);
        // The result is posted to the application object, because this manager may be gone by
        // then. The QPointer is tested only there, on the main thread, where the manager cannot
        // vanish between test and use. The job itself touches just the device service, which
        // therefore has to outlive it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, list = std::move(list)] {
                if (!self)
                    return;
                self->m_backgroundRefreshInFlight = false;
                if (self->m_devicesGeneration == generation)
                    self->applyAvailableDevices(list);
                else
                    logLine(u"MicrophoneManager: background device list discarded (a newer synchronous refresh ran)");
            },
            Qt::QueuedConnection);
    });
}

void MicrophoneManager::applyAvailableDevices(const QList<AudioInputDevice>& devices) {
    // The comparison includes order and names, so a renamed device is announced too. The check
    // below runs even for an unchanged list, since the selection may have changed.
    if (devices != m_availableDevices) {
        m_availableDevices = devices;
        Q_EMIT availableDevicesChanged();
    }
    if (!isSelectedDeviceAvailable())
        logLine(u"MicrophoneManager: Selected device '%1' is no longer available"_s.arg(selectedDeviceId()));
}

void MicrophoneManager::registerDefaultInputListener() {
    if (m_deviceChangeListenerRegistered)
        return;
    m_lastKnownInputDeviceID = m_devices.snapshot().defaultInputId();
    // One listener stands for both of the platform's sources of change: the
    // default input and input devices that come and go. Outputs are not
    // microphones; a new default output must not restart the meter.
    m_listenerToken = m_devices.addListener([this](const AudioDeviceEvent& event) {
        if (event.direction == AudioDeviceDirection::output)
            return;
        scheduleDeviceChangeHandling();
    });
    m_deviceChangeListenerRegistered = true;
    logLine(u"MicrophoneManager: Default input device HAL listener registered");
}

void MicrophoneManager::scheduleDeviceChangeHandling() {
    // Assigning the new timer destroys the pending one, so the wait starts again with each event:
    // events at 0, 200 and 400 ms lead to one handling at about 900 ms.
    m_deviceChangeDebounceTask = m_timers.singleShot(kDeviceChangeDebounce, this, [this] {
        m_deviceChangeDebounceTask.reset();
        handleDeviceChange();
    });
}

void MicrophoneManager::handleDeviceChange() {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    // Leaving before the refresh keeps the list, the selection and the last known default. An
    // empty list would make the code below reset the user's choice to Automatic.
    if (!snapshot.reachable) {
        logLine(u"MicrophoneManager: Failed to get new default input device: %1"_s.arg(snapshot.errorCode));
        return;
    }
    const AudioDeviceId current = snapshot.defaultInputId();
    const bool defaultChanged = current != m_lastKnownInputDeviceID;
    if (defaultChanged) {
        logLine(u"MicrophoneManager: Default input device changed: %1 → %2"_s.arg(m_lastKnownInputDeviceID).arg(current));
        m_lastKnownInputDeviceID = current;
    }
    refreshDevices();
    // This has to follow refreshDevices, as availability is judged by the new list. The reset is
    // stored in the settings as well, so a device that is plugged in again is not selected by
    // itself.
    if (!isAutomatic(selectedDeviceId()) && !isSelectedDeviceAvailable()) {
        logLine(u"MicrophoneManager: Selected device no longer available, resetting to automatic");
        setSelectedDeviceId(QString::fromUtf16(AudioInputDevice::kAutomaticId));
    }
    // The list and the selection are up to date even without permission; the meter restart and
    // both signals below are held back.
    if (!m_permission.isAuthorized()) {
        logLine(u"MicrophoneManager: Topology refreshed without opening audio (microphone not authorized)");
        return;
    }
    m_levelMonitor.restartMonitoring();
    if (defaultChanged)
        Q_EMIT defaultInputDeviceDidChange();
    Q_EMIT bestInputDeviceDidChange();
}

AudioDeviceId MicrophoneManager::automaticInputDeviceID(
    bool preferBuiltIn, const std::optional<SilentInputCooldownSnapshot>& snapshot) const {
    const AudioDeviceSnapshot devices = m_devices.snapshot();
    if (!devices.reachable)
        return 0;
    const AudioDeviceId systemDefault = devices.defaultInputId();

    using Traits = AutomaticMicrophoneRoutingPolicy::DeviceTraits<AudioDeviceId>;
    std::vector<Traits> traits;
    for (const AudioDeviceInfo& device : devices.inputSources()) {
        // A default in cooldown is left out here too; the policy then finds it in no group and
        // picks another device.
        if (device.channelCount < 1 || inCooldown(device.id, snapshot))
            continue;
        traits.push_back({device.id, device.transportType, device.channelCount, device.isAggregateClass,
                          device.hasOutputStreams});
    }
    const std::optional<AudioDeviceId> chosen = AutomaticMicrophoneRoutingPolicy::chooseDevice<AudioDeviceId>(
        traits, systemDefault ? std::optional<AudioDeviceId>(systemDefault) : std::nullopt, preferBuiltIn);
    const AudioDeviceId result = chosen.value_or(0);

    if (systemDefault != 0 && !preferBuiltIn && result != systemDefault)
        logAutomaticSkip(devices, systemDefault, result, snapshot);
    return result;
}

// Only the last pair is remembered: a repeated choice logs once, but 5 → 8, 5 → 9, 5 → 8 gives
// three lines. The cooldown lock is taken inside the log lock, so nothing may take them the other
// way round.
void MicrophoneManager::logAutomaticSkip(const AudioDeviceSnapshot& devices, AudioDeviceId systemDefault,
                                         AudioDeviceId chosen,
                                         const std::optional<SilentInputCooldownSnapshot>& cooldown) const {
    std::lock_guard guard(m_automaticSkipLogLock);
    const auto pair = std::make_pair(systemDefault, chosen);
    if (m_lastLoggedAutomaticSkip == pair)
        return;
    m_lastLoggedAutomaticSkip = pair;

    // A monitor as the system default comes back as none here and, unless it is in cooldown, is
    // logged with transport "none" and reason "no_input_channels".
    const std::optional<AudioDeviceInfo> device = inputDeviceInfo(devices, systemDefault);
    const quint32 transport = device ? device->transportType : 0;
    const bool outputs = device && device->hasOutputStreams;
    QString reason;
    // The cooldown the choice was made with, the caller's copy when it gave one.
    if (inCooldown(systemDefault, cooldown))
        reason = u"silent_input_cooldown"_s;
    else if (!device || device->channelCount < 1)
        reason = u"no_input_channels"_s;
    else if (device->isAggregateClass || isGroup(transport))
        reason = outputs ? u"aggregate_loopback"_s : u"unavailable"_s;
    else if (isRemoteStream(transport))
        reason = u"remote_stream"_s;
    else if (transport == kTransportVirtual)
        reason = outputs ? u"virtual_loopback"_s : u"unavailable"_s;
    else
        reason = u"unavailable"_s;
    logLine(u"MicrophoneManager: Automatic skipped system default %1 (transport=%2 reason=%3) → device %4"_s
                .arg(systemDefault)
                .arg(transportText(transport), reason)
                .arg(chosen));
}

// Asking for the built-in microphone outranks an explicit selection, but only if one can be used;
// otherwise the selection decides. A selected uid that is not found gives none, without trying the
// Automatic choice.
std::optional<AudioDeviceId> MicrophoneManager::resolveRecordingDeviceID(bool preferBuiltIn) const {
    if (preferBuiltIn) {
        if (const AudioDeviceId builtIn = automaticInputDeviceID(true, std::nullopt))
            return builtIn;
    }
    const QString selection = selectedDeviceId();
    if (!isAutomatic(selection))
        return audioDeviceIDForUID(m_devices, selection);
    const AudioDeviceId automatic = automaticInputDeviceID(false, std::nullopt);
    return automatic ? std::optional<AudioDeviceId>(automatic) : std::nullopt;
}

// Unlike resolveRecordingDeviceID, this leaves Automatic unresolved and also gives none for a
// device that is listed but not connected.
std::optional<AudioDeviceInfo> MicrophoneManager::captureDeviceForSelection() const {
    const QString selection = selectedDeviceId();
    if (isAutomatic(selection))
        return std::nullopt;
    for (const AudioDeviceInfo& device : m_devices.snapshot().inputSources()) {
        if (device.uid != selection)
            continue;
        if (device.isConnected)
            return device;
        logLine(u"MicrophoneManager: Device '%1' exists but not connected, using system default"_s.arg(
            redactedPathsInText(device.name)));
        return std::nullopt;
    }
    logLine(u"MicrophoneManager: Selected device '%1' not found in current devices, using system default"_s.arg(
        selection));
    return std::nullopt;
}

void MicrophoneManager::setSilentInputCooldown(AudioDeviceId device, double seconds) {
    {
        std::lock_guard guard(m_cooldownLock);
        // There is room for one device: a new cooldown replaces that of any other. At 100 s on the
        // monotonic clock, 30 seconds set the end to 130.
        m_silentInputCooldownDeviceID = device;
        m_silentInputCooldownUntil = m_clock.monotonicSeconds() + seconds;
    }
    logLine(u"MicrophoneManager: Silent-input cooldown set for device %1 (%2s)"_s.arg(device).arg(
        static_cast<long long>(std::trunc(seconds))));
}

void MicrophoneManager::clearSilentInputCooldown(AudioDeviceId device) {
    {
        std::lock_guard guard(m_cooldownLock);
        // A late call for a device whose cooldown was since replaced must not end the newer one.
        if (device != m_silentInputCooldownDeviceID)
            return;
        m_silentInputCooldownDeviceID = 0;
        m_silentInputCooldownUntil = -std::numeric_limits<double>::infinity();
    }
    logLine(u"MicrophoneManager: Silent-input cooldown cleared for device %1"_s.arg(device));
}

bool MicrophoneManager::isInSilentInputCooldown(AudioDeviceId device,
                                                const std::optional<SilentInputCooldownSnapshot>& snapshot) const {
    return inCooldown(device, snapshot);
}

// The snapshot fixes which device is in cooldown and until when; without it the current cooldown
// is read. The clock is read now in either case, so a copied cooldown can still run out.
bool MicrophoneManager::inCooldown(AudioDeviceId device,
                                   const std::optional<SilentInputCooldownSnapshot>& snapshot) const {
    const SilentInputCooldownSnapshot current = snapshot ? *snapshot : silentInputCooldownSnapshot();
    return device == current.deviceID && m_clock.monotonicSeconds() < current.until;
}

MicrophoneManager::SilentInputCooldownSnapshot MicrophoneManager::silentInputCooldownSnapshot() const {
    std::lock_guard guard(m_cooldownLock);
    // Both values are copied under one lock, so an id is not paired with another device's end
    // time.
    return {m_silentInputCooldownDeviceID, m_silentInputCooldownUntil};
}

QString MicrophoneManager::inputDeviceDiagnosticsLine(bool preferBuiltIn) const {
    const QString selection = selectedDeviceId();
    QString selectionText = u"automatic"_s;
    if (!isAutomatic(selection)) {
        const std::optional<AudioDeviceId> id = audioDeviceIDForUID(m_devices, selection);
        const AudioInputDeviceKind kind = id ? deviceKind(m_devices, *id) : AudioInputDeviceKind::externalOrUnknown;
        // Virtual, aggregate and unrecognised selections, and ones that are not found, are all
        // written as "external".
        const bool plain = kind == AudioInputDeviceKind::builtIn || kind == AudioInputDeviceKind::bluetooth
                           || kind == AudioInputDeviceKind::usb;
        selectionText = plain ? rawText(kind) : u"external"_s;
    }
    QString resolvedText = u"none"_s;
    QString rateText = u"unknown"_s;
    if (const std::optional<AudioDeviceId> resolved = resolveRecordingDeviceID(preferBuiltIn)) {
        const std::optional<AudioDeviceInfo> device = inputDeviceInfo(m_devices.snapshot(), *resolved);
        resolvedText = rawText(kindOf(device));
        if (device && std::isfinite(device->sampleRate) && device->sampleRate > 0)
            rateText = QString::number(static_cast<long long>(std::round(device->sampleRate)));
    }
    return u"input_device=selection:%1,resolved:%2,sample_rate_hz:%3,prefer_builtin:%4"_s.arg(
        selectionText, resolvedText, rateText, preferBuiltIn ? u"true"_s : u"false"_s);
}

AudioInputDeviceKind MicrophoneManager::deviceKind(const AudioDevices& devices, AudioDeviceId id) {
    return kindOf(inputDeviceInfo(devices.snapshot(), id));
}

// An absent device counts as not muted, and so does one that reports no volume and is not flagged
// as muted; a volume of exactly 0 counts as muted.
bool MicrophoneManager::isInputMuted(const AudioDevices& devices, AudioDeviceId id) {
    const std::optional<AudioDeviceInfo> device = inputDeviceInfo(devices.snapshot(), id);
    if (!device)
        return false;
    if (device->muted)
        return true;
    return device->volume && *device->volume <= 0;
}

// True for the devices that the routing policy places above its last resort, so the rules here and
// in groupOf have to change together. The cooldown is not considered, and chooseDevice can still
// return a device refused here when nothing better is left.
bool MicrophoneManager::isAutomaticCandidate(const AudioDevices& devices, AudioDeviceId id) {
    const std::optional<AudioDeviceInfo> device = inputDeviceInfo(devices.snapshot(), id);
    if (!device || device->channelCount < 1)
        return false;
    if (device->isAggregateClass)
        return !device->hasOutputStreams;
    if (isRemoteStream(device->transportType))
        return false;
    if (isGroup(device->transportType) || device->transportType == kTransportVirtual)
        return !device->hasOutputStreams;
    return true;
}
