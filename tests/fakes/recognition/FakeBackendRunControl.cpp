/*
 * Records the cancellation and its file run generation, then finishes without ever suspending.
 */
#include "fakes/recognition/FakeBackendRunControl.h"

QCoro::Task<> FakeBackendRunControl::cancelAppleSpeechActiveSession(std::optional<QUuid> fileRunGeneration) {
    ++appleSpeechCancellations;
    cancelledFileRuns.push_back(fileRunGeneration);
    co_return;
}
