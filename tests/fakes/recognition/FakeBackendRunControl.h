#pragma once

#include "recognition/BackendRunControl.h"

// Counts the cancellations the system speech analyser was asked for.
class FakeBackendRunControl final : public BackendRunControl {
public:
    QCoro::Task<> cancelAppleSpeechActiveSession() override;

    int appleSpeechCancellations = 0;
};
