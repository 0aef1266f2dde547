#pragma once

#include "recognition/BackendRunControl.h"

#include <vector>

// Counts the cancellations the system speech analyser was asked for.
class FakeBackendRunControl final : public BackendRunControl {
public:
    QCoro::Task<> cancelAppleSpeechActiveSession(std::optional<QUuid> fileRunGeneration) override;

    int appleSpeechCancellations = 0;
    // The file run generation each cancellation named, in order.
    std::vector<std::optional<QUuid>> cancelledFileRuns;
};
