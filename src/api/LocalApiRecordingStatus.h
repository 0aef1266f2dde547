#pragma once

#include "api/protocol/StatusRecords.h"

// The recording state that status reports, read at the moment of answering.
// Recording control provides it; until then nothing is ever recording.
class LocalApiRecordingStatus {
public:
    virtual ~LocalApiRecordingStatus() = default;
    virtual RecordingStatus currentStatus() = 0;
};

class NullLocalApiRecordingStatus final : public LocalApiRecordingStatus {
public:
    RecordingStatus currentStatus() override { return RecordingStatus::inactive(); }
};
