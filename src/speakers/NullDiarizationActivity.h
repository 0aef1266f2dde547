/*
 * Answers each query with a fixed value and holds no data: no active note, no state owner, the
 * idle state.
 */
#pragma once

#include "speakers/DiarizationActivity.h"

// Until speaker identification exists: nothing ever runs.
class NullDiarizationActivity final : public DiarizationActivity {
public:
    std::optional<QUuid> activeMessageID() const override { return std::nullopt; }
    std::optional<QUuid> stateMessageID() const override { return std::nullopt; }
    DiarizationManagerState state() const override { return DiarizationManagerState::idle(); }
};
