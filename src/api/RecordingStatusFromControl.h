#pragma once

#include "api/LocalApiRecordingStatus.h"
#include "api/protocol/StatusRecords.h"
#include "api/recordingcontrol/RecordingControlBackend.h"
#include "api/recordingcontrol/RecordingControlSnapshots.h"

#include <memory>

// The status record of the app's recording and meeting: the app's own
// recording wins, and a meeting being finished beside it still lends its note
// and its finishing flag; a finishing meeting alone is no activity.
RecordingStatus recordingStatusFromControl(const RecordingControlStatus& status);

// What the local API's status reports: the backend's two snapshots, read at
// the moment of answering. GUI thread.
class BackendLocalApiRecordingStatus final : public LocalApiRecordingStatus {
public:
    explicit BackendLocalApiRecordingStatus(std::shared_ptr<RecordingControlBackend> backend)
        : m_backend(std::move(backend)) {}

    RecordingStatus currentStatus() override;

private:
    std::shared_ptr<RecordingControlBackend> m_backend;
};
