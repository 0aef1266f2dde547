#pragma once

#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "text/TranscriptionLanguage.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// The system speech backend's own steps that the transcription of a note
// calls on its way: the status bypass and the Parakeet fallback of a
// readiness refusal, the end of a live dictation, the final-only file run
// and the asset history. The state object keeps the decisions around them;
// these are the parts that belong to the backend's run. GUI thread.
class AppleSpeechStateOperations {
public:
    // Whether a quick dictation may fall back to Parakeet: allowed for its
    // language and the system's, and available (loaded, or loadable).
    struct ParakeetFallbackCheck {
        bool allowed = false;
        bool available = false;
        bool operator==(const ParakeetFallbackCheck&) const = default;
    };

    virtual ~AppleSpeechStateOperations() = default;

    // Whether the analyser could be prepared for the snapshot's resolved
    // locale although its assets are not reported installed.
    virtual QCoro::Task<bool> attemptStatusBypass(AppleSpeechCapabilitySnapshot snapshot, QString trigger) = 0;
    // Asked only for a quick dictation whose snapshot is not ready.
    virtual QCoro::Task<ParakeetFallbackCheck> checkParakeetFallback(TranscriptionLanguage language) = 0;
    // Transcribes the note with Parakeet in place of the analyser; may throw
    // the run's error.
    virtual QCoro::Task<void> transcribeWithParakeetFallback(QUrl audioFile,
                                                             std::optional<AppleSpeechCapabilitySnapshot> snapshot) = 0;
    // Locales seen installed earlier in this launch.
    virtual QSet<QString> everInstalledLocales() const = 0;
    // True when the live dictation session produced the note's final text;
    // false when the file must be transcribed.
    virtual QCoro::Task<bool> finalizeLiveDictation(QUrl audioFile, TranscriptionLanguage language) = 0;
    // The file transcription of the note being transcribed with the
    // snapshot probed for it; stores its result in the note and throws
    // AppleSpeechTranscriptionError (or the error of a step it awaits).
    virtual QCoro::Task<void> transcribeFileFinalOnly(QUrl audioFile, AppleSpeechCapabilitySnapshot snapshot,
                                                      QUuid generation) = 0;
    // Finishes the live dictation state after a failed run; true when text
    // already typed live was kept as the note's text.
    virtual QCoro::Task<bool> finishLiveDictationState(QString reason) = 0;
    // The snapshot's asset state for its locale, into the asset history.
    virtual void recordAssetState(const AppleSpeechCapabilitySnapshot& snapshot) = 0;
    // A status bypass event ("locale=en_US bypass=succeeded") for the history.
    virtual void recordBypassEvent(const QString& event) = 0;
};

// Until the backend's run exists: no bypass and no fallback, so a snapshot
// that is not ready is refused; no live dictation to finish; the file run
// fails as unavailable.
class NullAppleSpeechStateOperations final : public AppleSpeechStateOperations {
public:
    QCoro::Task<bool> attemptStatusBypass(AppleSpeechCapabilitySnapshot, QString) override { co_return false; }
    QCoro::Task<ParakeetFallbackCheck> checkParakeetFallback(TranscriptionLanguage) override {
        co_return ParakeetFallbackCheck{};
    }
    QCoro::Task<void> transcribeWithParakeetFallback(QUrl, std::optional<AppleSpeechCapabilitySnapshot>) override {
        throw AppleSpeechTranscriptionError::unavailable();
        co_return;
    }
    QSet<QString> everInstalledLocales() const override { return {}; }
    QCoro::Task<bool> finalizeLiveDictation(QUrl, TranscriptionLanguage) override { co_return false; }
    QCoro::Task<void> transcribeFileFinalOnly(QUrl, AppleSpeechCapabilitySnapshot, QUuid) override {
        throw AppleSpeechTranscriptionError::unavailable();
        co_return;
    }
    QCoro::Task<bool> finishLiveDictationState(QString) override { co_return false; }
    void recordAssetState(const AppleSpeechCapabilitySnapshot&) override {}
    void recordBypassEvent(const QString&) override {}
};
