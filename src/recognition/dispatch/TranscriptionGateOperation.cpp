/*
 * Keeps the raw text and the waiting time of each gate operation in one constant table, from which
 * every function here answers. Lookups by operation and by raw text scan the same rows, so the two
 * directions cannot disagree.
 */
#include "recognition/dispatch/TranscriptionGateOperation.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct OperationEntry {
    TranscriptionGateOperation operation;
    QStringView raw;
    double waitTimeoutSeconds;
};

// A new operation needs a row here: without one entryOf runs past its loop into undefined
// behaviour. The row order is also the order allTranscriptionGateOperations reports, so it has to
// follow the enumeration.
constexpr OperationEntry kOperations[] = {
    {TranscriptionGateOperation::modelSwitch, u"model-switch", 30},
    {TranscriptionGateOperation::fileTranscription, u"file-transcription", 300},
    {TranscriptionGateOperation::recordingTranscription, u"recording-transcription", 120},
    {TranscriptionGateOperation::voiceTyping, u"voice-typing", 10},
    {TranscriptionGateOperation::meetingChunk, u"meeting-chunk", 30},
    {TranscriptionGateOperation::timestampRecovery, u"timestamp-recovery", 60},
    {TranscriptionGateOperation::speakerDiarization, u"speaker-diarization", 120},
};

const OperationEntry& entryOf(TranscriptionGateOperation operation) {
    for (const OperationEntry& entry : kOperations) {
        if (entry.operation == operation)
            return entry;
    }
    Q_UNREACHABLE();
    return kOperations[0];
}

} // namespace

QString transcriptionGateOperationRawText(TranscriptionGateOperation operation) {
    return entryOf(operation).raw.toString();
}

// The comparison is exact: "voice-typing" gives voiceTyping, while "Voice-Typing" or an empty text
// gives nothing.
std::optional<TranscriptionGateOperation> transcriptionGateOperationFromRaw(QStringView raw) {
    for (const OperationEntry& entry : kOperations) {
        if (entry.raw == raw)
            return entry.operation;
    }
    return std::nullopt;
}

const std::vector<TranscriptionGateOperation>& allTranscriptionGateOperations() {
    // Filled on the first call and shared afterwards, so the returned reference stays valid for
    // later use.
    static const std::vector<TranscriptionGateOperation> all = [] {
        std::vector<TranscriptionGateOperation> operations;
        for (const OperationEntry& entry : kOperations)
            operations.push_back(entry.operation);
        return operations;
    }();
    return all;
}

double transcriptionGateWaitTimeoutSeconds(TranscriptionGateOperation operation) {
    return entryOf(operation).waitTimeoutSeconds;
}
