#pragma once

#include "platform/screencapture/ScreenCaptureAccess.h"

#include <chrono>

class AudioDevices;
struct AudioDeviceSnapshot;

// System audio is the default sink's monitor source, which any client of the
// sound server may read: capture is allowed exactly while the server is
// reachable and that monitor exists. There is no prompt and no settings
// page, so the request and the settings link only log that. Reads the
// devices' snapshot, which never waits for the server.
class SoundServerScreenCaptureAccess final : public ScreenCaptureAccess {
public:
    explicit SoundServerScreenCaptureAccess(const AudioDevices& devices);

    bool preflight() const override;
    bool request() const override;
    bool openSettings() const override;

    // A fresh connection has no view of the server yet: blocks until it has
    // one or `longest` has passed. Only for a process that answers once and
    // exits (the probe child), never on the GUI thread.
    bool waitForSoundServer(std::chrono::milliseconds longest) const;

    static bool allowsCapture(const AudioDeviceSnapshot& snapshot);

private:
    const AudioDevices& m_devices;
};
