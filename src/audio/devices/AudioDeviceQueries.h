#pragma once

#include "audio/devices/AudioInputDevice.h"
#include "platform/pulse/AudioDevices.h"

#include <QList>
#include <QString>

#include <optional>

// Reads of single input devices, as the recorders and the device registry
// make them. They see only sources that can be microphones (never monitors)
// and may be called from any thread.

// The input devices in the order the sound server listed them.
QList<AudioInputDevice> discoverAudioCaptureDevices(const AudioDevices& devices);
std::optional<QString> audioDeviceUID(const AudioDevices& devices, AudioDeviceId id);
// "Unknown Device" when the device is not there.
QString audioDeviceName(const AudioDevices& devices, AudioDeviceId id);
// 0 when the device is not there.
int inputChannelCount(const AudioDevices& devices, AudioDeviceId id);
// Logs the uid when no device has it.
std::optional<AudioDeviceId> audioDeviceIDForUID(const AudioDevices& devices, const QString& uid);

// The input device itself; none when it is absent.
std::optional<AudioDeviceInfo> inputDeviceInfo(const AudioDeviceSnapshot& snapshot, AudioDeviceId id);
