#pragma once

#include "platform/pulse/PulseAudioDevices.h"
#include "support/SpinUntil.h"

#include <QString>

// Whether the server is reachable with the sink it names `name` as its
// default output.
inline bool hasDefaultSink(const AudioDeviceSnapshot& snapshot, const QString& name) {
    const AudioDeviceInfo* sink = snapshot.sink(snapshot.defaultSinkId);
    return snapshot.reachable && sink && sink->serverName == name;
}

// Runs the event loop until `devices` show the sink `name` as the default
// output; false when they did not within the hang bound.
inline bool waitForDefaultSink(const PulseAudioDevices& devices, const QString& name) {
    return spinUntil([&] { return hasDefaultSink(devices.snapshot(), name); });
}
