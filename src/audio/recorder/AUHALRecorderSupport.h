#pragma once

#include "platform/pulse/AudioDevices.h"

#include <QString>

#include <optional>

// Small reads the recorder's parts share.

// The input device's transport type; none when the device is not there.
std::optional<quint32> inputTransportType(const AudioDevices& devices, AudioDeviceId id);
// Bluetooth or Bluetooth LE; an unreadable transport is not Bluetooth.
bool isBluetoothTransport(const std::optional<quint32>& transport);
// The shortest text that reads back as the same double, with ".0" on whole
// numbers ("48000.0", "48000.5").
QString shortestRateText(double rate);
