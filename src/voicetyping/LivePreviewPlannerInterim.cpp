// Interim bodies of the live preview's segmenter, planner and bounded call,
// so that their users build before the real ones land. Each block goes as
// its real body arrives; the file goes with the last block.
#include "voicetyping/BoundedPreviewCall.h"

// --- bounded call ---
QCoro::Task<std::optional<MeetingPreviewCallOutcome>> bounded(double, std::function<double()>,
                                                              BoundedPreviewCallSleep, BoundedPreviewCallWork call) {
    const std::stop_source stop;
    co_return co_await call(stop.get_token());
}
// --- end bounded call ---
