#pragma once

#include "text/TranscriptionLanguage.h"

#include <QString>

#include <optional>

// The values of the transient asset policy: what forbids a restart of the
// application, and what a run whose locale is not ready does.
namespace AppleSpeechTransientAssetPolicy {

// Each field is true while its activity runs; a restart to recover lost
// assets is offered and carried out only while every one is false.
struct RestartBlockers {
    bool isRecording = false;
    bool isTranscribing = false;
    bool hasTranscriptionOwner = false;
    bool transcriptionGateBusy = false;
    bool importsActive = false;
    bool translating = false;
    bool llmBusy = false;
    bool installingAppleSpeechAsset = false;
    bool meetingActive = false;
    bool installingUpdate = false;
    bool speakerDetectionRunning = false;
    bool operator==(const RestartBlockers&) const = default;

    bool any() const;
    // "RestartBlockers(isRecording: false, ..., speakerDetectionRunning: false)".
    QString text() const;
};

enum class NotReadyDecision { proceedWithAppleSpeech, fallbackToParakeet, failVisibly };

// "proceedWithAppleSpeech", "fallbackToParakeet", "failVisibly".
QString notReadyDecisionName(NotReadyDecision decision);

// English always; automatic exactly when the system's language is unknown
// or English; never any other language.
bool isParakeetFallbackAllowed(TranscriptionLanguage language,
                               std::optional<TranscriptionLanguage> systemPreferredLanguage);

} // namespace AppleSpeechTransientAssetPolicy
