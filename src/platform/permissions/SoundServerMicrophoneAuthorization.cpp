/*
 * Derives microphone access from one fact, whether the device snapshot calls the sound server
 * reachable, and answers requests from the same reading.
 */
#include "platform/permissions/SoundServerMicrophoneAuthorization.h"

#include "core/Log.h"
#include "platform/pulse/AudioDevices.h"

using namespace Qt::Literals::StringLiterals;

SoundServerMicrophoneAuthorization::SoundServerMicrophoneAuthorization(const AudioDevices& devices)
    : m_devices(devices) {}

MicrophoneAuthorizationStatus SoundServerMicrophoneAuthorization::status() const {
    return m_devices.snapshot().reachable ? MicrophoneAuthorizationStatus::authorized
                                          : MicrophoneAuthorizationStatus::notDetermined;
}

void SoundServerMicrophoneAuthorization::requestAccess(Answer answer) {
    // Read once, so the logged status and the answer cannot differ.
    const MicrophoneAuthorizationStatus now = status();
    logLine(u"MicrophoneAuthorization", u"prompt not applicable status=%1"_s.arg(rawText(now)));
    // Runs before this method returns, on the caller's thread.
    answer(now == MicrophoneAuthorizationStatus::authorized);
}
