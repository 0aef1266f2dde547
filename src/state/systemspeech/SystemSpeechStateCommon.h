#pragma once

#include "core/LocalizedText.h"
#include "recognition/catalog/ASRBackend.h"

#include <QString>
#include <QStringView>

// What several operations of the system speech slice share: its log tags,
// the reason a failed run gives the live dictation, a status text and the
// watchdog's bound.

// The tag of the slice's own log lines.
inline constexpr QStringView kAppleSpeechTag = u"Apple Speech";
// The engine's label in the outcome handlers' lines.
inline constexpr QStringView kAppleSpeechLabel = u"[Apple Speech]";
// Why the live dictation state is finished after a failed run.
inline constexpr QStringView kLiveAndFileFailedReason = u"apple_live_and_file_final_failed";

inline constexpr LocalizedText kTranscriptionCancelledStatus{"VirevidState", "Transcription cancelled"};

// The backend watchdog's bound for a run from a file and for the
// finalisation of a live dictation.
inline constexpr double kNoProgressTimeoutSeconds = 300.0;

inline bool isAppleSpeechBackend(const QString& rawIdentifier) {
    return asrBackendFromRaw(rawIdentifier) == ASRBackend::appleSpeechTranscriber;
}
