#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

// The kind of engine work that asks for a transcription gate. The gate itself
// never looks at it (arrival order alone decides); it names the work in the
// gate's log lines and fixes how long a caller of that kind waits.
enum class TranscriptionGateOperation {
    modelSwitch,
    fileTranscription,
    recordingTranscription,
    voiceTyping,
    meetingChunk,
    timestampRecovery,
    speakerDiarization,
};

// "model-switch", "file-transcription", "recording-transcription",
// "voice-typing", "meeting-chunk", "timestamp-recovery", "speaker-diarization".
QString transcriptionGateOperationRawText(TranscriptionGateOperation operation);
// Only the exact raw texts.
std::optional<TranscriptionGateOperation> transcriptionGateOperationFromRaw(QStringView raw);
// In declaration order.
const std::vector<TranscriptionGateOperation>& allTranscriptionGateOperations();

// Seconds a caller of this kind waits for the gate before it gives up.
double transcriptionGateWaitTimeoutSeconds(TranscriptionGateOperation operation);

inline std::size_t qHash(TranscriptionGateOperation operation, std::size_t seed = 0) noexcept {
    return qHash(transcriptionGateOperationRawText(operation), seed);
}
