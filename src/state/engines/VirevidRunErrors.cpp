#include "state/engines/VirevidRunErrors.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kWindowFailed{
    "VirevidState", "Transcription could not be completed. Your audio was kept so you can retry.",
    "Fail-closed Virevid window error"};
constexpr LocalizedText kSpeechWithoutTranscript{
    "VirevidState", "Speech was detected, but no reliable transcript was produced. Your audio was kept so you can retry.",
    "Virevid speech-evidenced empty result"};
constexpr LocalizedText kVoiceActivityModelMissing{
    "VirevidState",
    "Long audio could not be transcribed safely because the speech detector is unavailable. Your audio was kept so "
    "you can retry.",
    "Fail-closed missing VAD model error"};

QString description(VirevidExecutionCompletenessError::Kind kind) {
    switch (kind) {
    case VirevidExecutionCompletenessError::Kind::windowFailed: return kWindowFailed.text();
    case VirevidExecutionCompletenessError::Kind::speechWithoutTranscript: return kSpeechWithoutTranscript.text();
    case VirevidExecutionCompletenessError::Kind::voiceActivityModelMissing: return kVoiceActivityModelMissing.text();
    }
    return kWindowFailed.text();
}

QString codeName(VirevidExecutionCompletenessError::Kind kind) {
    switch (kind) {
    case VirevidExecutionCompletenessError::Kind::windowFailed: return u"virevid_window_failed"_s;
    case VirevidExecutionCompletenessError::Kind::speechWithoutTranscript: return u"virevid_speech_without_transcript"_s;
    case VirevidExecutionCompletenessError::Kind::voiceActivityModelMissing: return u"virevid_vad_model_missing"_s;
    }
    return u"virevid_window_failed"_s;
}

} // namespace

VirevidExecutionCompletenessError::VirevidExecutionCompletenessError(Kind kind)
    : Error(codeName(kind), description(kind),
            u"VirevidExecutionCompleteness code=%1"_s.arg(static_cast<int>(kind))),
      m_kind(kind) {}

AudioImportPersistError::AudioImportPersistError()
    : Error(u"audio_decode_receipt_not_persisted"_s, u"Could not persist the audio decode receipt"_s,
            u"Murmurscribe.AudioImport: decode receipt save failed"_s) {}
