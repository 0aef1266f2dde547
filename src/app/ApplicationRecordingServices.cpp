/*
 * Passes recording control's requests on to the objects in m_services and keeps no state of its
 * own, so those objects must outlive it. Without a sound manager the four cue and mute calls do
 * nothing. An empty microphone choice is reported as "automatic", the same word that a reset
 * stores.
 */
#include "app/ApplicationRecordingServices.h"

#include "audio/cues/SoundManager.h"
#include "audio/devices/AudioDeviceQueries.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"

using namespace Qt::Literals::StringLiterals;

void ApplicationRecordingServices::requestMicrophoneAccess(std::function<void(bool granted)> completion) {
    m_services.permission.requestAccess(std::move(completion));
}

bool ApplicationRecordingServices::isMicrophoneAuthorized() const { return m_services.permission.isAuthorized(); }

void ApplicationRecordingServices::setLevelMonitorPermission(bool granted) {
    m_services.levelMonitor.setHasPermission(granted);
}

void ApplicationRecordingServices::playRecordingStartCue() {
    if (m_services.sounds)
        m_services.sounds->playStartSound();
}

void ApplicationRecordingServices::playRecordingStopCue() {
    if (m_services.sounds)
        m_services.sounds->playEndSound();
}

void ApplicationRecordingServices::muteOutputForRecording() {
    if (m_services.sounds)
        m_services.sounds->muteOutputForRecording();
}

void ApplicationRecordingServices::restoreOutputAfterRecording() {
    if (m_services.sounds)
        m_services.sounds->restoreOutputAfterRecording();
}

std::optional<AudioDeviceId> ApplicationRecordingServices::resolveRecordingDeviceID(bool preferBuiltIn) const {
    return m_services.microphones.resolveRecordingDeviceID(preferBuiltIn);
}

std::optional<QString> ApplicationRecordingServices::audioDeviceUID(AudioDeviceId device) const {
    // The leading :: picks the free function; without it the name would find this method, whose
    // single parameter does not fit the call.
    return ::audioDeviceUID(m_services.devices, device);
}

QString ApplicationRecordingServices::audioDeviceName(AudioDeviceId device) const {
    return ::audioDeviceName(m_services.devices, device);
}

QString ApplicationRecordingServices::selectedMicrophoneID() const {
    const QString selected = m_services.microphones.selectedDeviceId();
    // An unset choice and a stored "automatic" look the same to callers, so they get no empty id.
    return selected.isEmpty() ? u"automatic"_s : selected;
}

void ApplicationRecordingServices::resetMicrophoneToAutomatic() {
    // Set before save: the save takes no value, so it has only what the manager holds by then.
    m_services.microphones.setSelectedDeviceId(u"automatic"_s);
    m_services.microphones.saveSelectedDeviceId();
}
