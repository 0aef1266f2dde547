// Edits of the route receipt of the note being transcribed, made while and
// after its engine runs. GUI thread only: engines that finish elsewhere hop
// here first, and that single thread keeps each read-modify-write whole.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"

#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "recognition/sensevoice/SenseVoiceTranscriptionResult.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Audio up to this length goes through Qwen3-ASR in one pass.
constexpr double kQwen3SinglePassSeconds = 30.0;

} // namespace

// The edit is called before this returns, or not at all, so callers may capture locals by
// reference. With no current note, or a note without a receipt, the edit is dropped without a log
// line.
void DispatchState::recordASRRouteReceipt(const std::function<void(ASRRouteReceipt&)>& edit) {
    const std::optional<qsizetype> index = currentTranscribingNoteIndex();
    if (!index)
        return;
    Message& note = *m_state.messages().at(*index);
    // Nothing before the route decision: a run only adds to the receipt that
    // decision wrote.
    if (!note.asrRouteReceipt())
        return;
    // The edit works on a copy that is stored only once it returns, so an edit that throws leaves
    // the note's receipt as it was.
    ASRRouteReceipt receipt = *note.asrRouteReceipt();
    edit(receipt);
    note.setAsrRouteReceipt(receipt);
}

void DispatchState::markVirevidExecutionPersisted(bool persisted) {
    recordASRRouteReceipt([persisted](ASRRouteReceipt& receipt) {
        // Takes effect only when the receipt already holds an execution; otherwise the receipt is
        // stored back unchanged.
        if (receipt.virevidExecution)
            receipt.virevidExecution->result.persisted = persisted;
    });
}

void DispatchState::recordDetectedLanguage(const Qwen3ASR17BTranscriptionResult& result) {
    recordASRRouteReceipt(
        [&result](ASRRouteReceipt& receipt) { receipt.recordDetectedLanguage(result.detectedLanguage); });
}

void DispatchState::recordDetectedLanguage(const SenseVoiceTranscriptionResult& result) {
    recordASRRouteReceipt(
        [&result](ASRRouteReceipt& receipt) { receipt.recordDetectedLanguage(result.detectedLanguage); });
}

// Assigns the whole segmentation text, as the other route recorders do, so a failed-window suffix
// added earlier would be lost.
void DispatchState::recordQwen3LiveRoute() {
    recordASRRouteReceipt([](ASRRouteReceipt& receipt) { receipt.segmentation = u"qwen3_live_8s_1s_overlap"_s; });
}

void DispatchState::recordQwen3Segmentation(double audioDurationSeconds) {
    // The limit itself counts as short: 30.0 seconds is recorded as a single pass, 30.1 seconds as
    // chunks.
    const QString route = audioDurationSeconds > kQwen3SinglePassSeconds ? u"qwen3_bounded_30s_low_energy_chunks"_s
                                                                          : u"qwen3_single_pass"_s;
    recordASRRouteReceipt([&route](ASRRouteReceipt& receipt) { receipt.segmentation = route; });
}

void DispatchState::recordFailedWindows(int count, const QString& failedRanges, double totalSeconds,
                                       double failedSeconds) {
    recordASRRouteReceipt([&](ASRRouteReceipt& receipt) {
        // Appends to the route, so the route must be recorded first and this called once per run;
        // a second call adds a second suffix. With route "qwen3_single_pass" and count 2 the text
        // becomes "qwen3_single_pass;failed_windows=2;failed_ranges_s=" followed by the ranges.
        receipt.segmentation += u";failed_windows="_s + QString::number(count) + u";failed_ranges_s="_s + failedRanges;
        receipt.recordFailedWindows(totalSeconds, failedSeconds);
    });
}

void DispatchState::recordAppleSpeechLocale(const AppleSpeechTranscriptionResult& result) {
    recordASRRouteReceipt([&result](ASRRouteReceipt& receipt) {
        // The locale the engine settled on stands as the effective language too, while the
        // detected language is marked unavailable. Timestamp recovery later reads
        // resolvedLocaleIdentifier back, so that a rebuild asks for the same locale.
        receipt.effectiveLanguage = result.resolvedLocaleIdentifier;
        receipt.resolvedLocaleIdentifier = result.resolvedLocaleIdentifier;
        receipt.detectedLanguage = ASRRouteReceipt::kUnavailable.toString();
    });
}

void DispatchState::recordAppleSpeechLiveToFileFallback() {
    recordASRRouteReceipt([](ASRRouteReceipt& receipt) {
        receipt.segmentation = u"apple_speechanalyzer_live_to_file_fallback"_s;
    });
}

void DispatchState::recordVirevidSegmentation(bool usedVoiceActivityDetection) {
    // Tells a run cut by voice activity detection from one that used the engine's own segments;
    // pass what the run really did, not what was asked for.
    const QString route = usedVoiceActivityDetection ? u"virevid_silero_vad"_s : u"virevid_native_segments"_s;
    recordASRRouteReceipt([&route](ASRRouteReceipt& receipt) { receipt.segmentation = route; });
}

void DispatchState::recordVirevidVADModelMissing() {
    recordASRRouteReceipt([](ASRRouteReceipt& receipt) {
        receipt.segmentation = u"virevid_vad_required_model_missing"_s;
    });
}
