/*
 * Gives RecordingControl a factory that looks up a process-wide weak pointer to the app state
 * whenever it runs, so install and setLiveState work in either order.
 */
#include "state/recordingcontrol/SharedRecordingControl.h"

#include "api/recordingcontrol/RecordingControl.h"
#include "state/VirevidState.h"

#include <QPointer>

namespace {

QPointer<VirevidState>& liveState() {
    static QPointer<VirevidState> state;
    return state;
}

} // namespace

namespace SharedRecordingControl {

void install(LiveRecordingControlServices services) {
    // The closure keeps its own copy of the struct, but the references inside still point at the
    // caller's objects, which must outlive the source.
    RecordingControl::setSharedSource([services = std::move(services)]() -> std::unique_ptr<RecordingControl> {
        // Nothing is kept before the state exists, so a later read tries again.
        if (!liveState())
            return nullptr;
        return std::make_unique<RecordingControl>(std::make_shared<LiveRecordingControlBackend>(liveState(), services),
                                                  services.clock, services.timers);
    });
}

void setLiveState(VirevidState* state) {
    liveState() = state;
}

void uninstall() {
    RecordingControl::setSharedSource(nullptr);
    liveState() = nullptr;
}

} // namespace SharedRecordingControl
