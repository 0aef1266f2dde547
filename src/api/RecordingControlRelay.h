#pragma once

#include "api/LocalApiRecordingRelay.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/StatusRecords.h"
#include "api/recordingcontrol/RecordingControlError.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringView>

class RecordingControl;
struct RecordingControlReport;
enum class APIMethod;

// The reply record of a request that recording control did not refuse; the
// note's text and status only when the report carries the note.
RecordingControlResult recordingControlResult(const RecordingControlReport& report);

// The local API's "record.*" and "meeting.*" methods: each goes to recording
// control with origin localAPI, which decides, waits and words the answer.
// The relay only reads the stop methods' wait flag, turns a report into its
// result and a refusal into its error reply. GUI thread.
class RecordingControlRelay final : public LocalApiRecordingRelay {
public:
    // The control must outlive the relay.
    explicit RecordingControlRelay(RecordingControl& control);

    // Exactly one of the six names, letter case and blanks included.
    bool handlesMethod(QStringView method) const override;
    QCoro::Task<QByteArray> handleRecordingMethod(const LocalApiRequest& request) override;

    // The API error code of a refusal.
    static APIErrorCode errorCode(RecordingControlError::Code code);
    // Whether a stop request asks to wait: only params that read as the stop
    // params with wait true do; anything malformed means not waiting.
    static bool stopWaits(const LocalApiRequest& request);

private:
    QCoro::Task<RecordingControlReport> relay(APIMethod method, const LocalApiRequest& request);

    RecordingControl& m_control;
};
