#pragma once

#include "recognition/failuredetails/TranscriptionFailureDetails.h"

// "detail: " followed by the description, so a test sees which line was asked for.
class FakeTranscriptionFailureDetails final : public TranscriptionFailureDetails {
public:
    std::optional<QString> detailLine(const QString& failureDescription) const override {
        return QStringLiteral("detail: ") + failureDescription;
    }
};
