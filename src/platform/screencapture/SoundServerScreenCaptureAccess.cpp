/*
 * Answers whether system audio can be captured, judging by the sound server's current device
 * snapshot. preflight() applies allowsCapture() to the snapshot of the moment; request() adds only
 * a log line, and openSettings() has nothing to open. waitForSoundServer() polls for reachability,
 * which alone does not mean that capture is allowed.
 */
#include "platform/screencapture/SoundServerScreenCaptureAccess.h"

#include "core/Log.h"
#include "platform/pulse/AudioDevices.h"

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kScreenRecordingAccessTag = u"ScreenRecordingAccess"_s;

} // namespace

SoundServerScreenCaptureAccess::SoundServerScreenCaptureAccess(const AudioDevices& devices) : m_devices(devices) {}

bool SoundServerScreenCaptureAccess::allowsCapture(const AudioDeviceSnapshot& snapshot) {
    // An id of 0 counts as no default sink; ruled out first, so it cannot match a monitor that
    // carries 0 too.
    if (!snapshot.reachable || snapshot.defaultSinkId == 0)
        return false;
    for (const AudioDeviceInfo& source : snapshot.sources) {
        if (source.isMonitor && source.monitorOfSinkId == snapshot.defaultSinkId)
            return true;
    }
    return false;
}

bool SoundServerScreenCaptureAccess::preflight() const {
    return allowsCapture(m_devices.snapshot());
}

bool SoundServerScreenCaptureAccess::request() const {
    const bool allowed = preflight();
    logLine(kScreenRecordingAccessTag,
            u"access request not applicable allowed="_s + (allowed ? u"true"_s : u"false"_s));
    return allowed;
}

bool SoundServerScreenCaptureAccess::openSettings() const {
    logLine(kScreenRecordingAccessTag, u"Screen Recording settings link cannot open on this system"_s);
    return false;
}

bool SoundServerScreenCaptureAccess::waitForSoundServer(std::chrono::milliseconds longest) const {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    // The client library's thread fills the snapshot; a local server answers
    // within milliseconds, one that is not there never does.
    while (!m_devices.snapshot().reachable) {
        // Tested after the snapshot, so a wait of 0 ms still succeeds when the server is already
        // reachable.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
