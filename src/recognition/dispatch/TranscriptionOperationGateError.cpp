#include "recognition/dispatch/TranscriptionOperationGateError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kWaitTimedOutText{"TranscriptionOperationGate", "transcription_gate_wait_timeout",
                                          "Another model operation held the transcription gate for too long",
                                          "Another model operation held the transcription gate for too long"};

} // namespace

TranscriptionOperationGateError::TranscriptionOperationGateError(TranscriptionGateOperation operation, double seconds)
    : Error(u"transcription_gate_wait_timeout"_s, kWaitTimedOutText.text(),
            u"gate wait timed out operation=%1 seconds=%2"_s.arg(transcriptionGateOperationRawText(operation))
                .arg(seconds)),
      m_operation(operation), m_seconds(seconds) {}

TranscriptionOperationGateError TranscriptionOperationGateError::waitTimedOut(TranscriptionGateOperation operation,
                                                                              double seconds) {
    return TranscriptionOperationGateError(operation, seconds);
}
