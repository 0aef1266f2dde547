/*
 * Logs each awaited operation in `calls`, stores arguments in lists of their own, then answers
 * from fields a test sets. Nothing here waits, so an operation runs straight to its answer or
 * error once started. Recording comes before the scripted errors, which keeps failed operations
 * visible. `calls` gives the order across operations, while asset states and bypass events go only
 * to their own lists.
 */
#pragma once

#include "recognition/applespeech/AppleSpeechStateOperations.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

// Answers as scripted and keeps what it was asked. By default it behaves as
// the null: no bypass, no Parakeet fallback, no live text, a file run that
// fails as unavailable.
class FakeAppleSpeechStateOperations final : public AppleSpeechStateOperations {
public:
    QCoro::Task<bool> attemptStatusBypass(AppleSpeechCapabilitySnapshot snapshot, QString trigger) override {
        bypassRequests.append(snapshot);
        calls.append(QStringLiteral("attemptStatusBypass:") + trigger);
        const bool answer = bypassSucceeds;
        co_return answer;
    }
    QCoro::Task<ParakeetFallbackCheck> checkParakeetFallback(TranscriptionLanguage language) override {
        calls.append(QStringLiteral("checkParakeetFallback:") + transcriptionLanguageCode(language));
        // Copied so that the co_return cannot move the scripted answer out of the member; a second
        // call then gets the same answer.
        const ParakeetFallbackCheck answer = parakeetFallback;
        co_return answer;
    }
    QCoro::Task<void> transcribeWithParakeetFallback(QUrl audioFile,
                                                     std::optional<AppleSpeechCapabilitySnapshot>) override {
        // The capability snapshot is not kept, and the call has no scripted error: it completes
        // once the file is recorded.
        calls.append(QStringLiteral("transcribeWithParakeetFallback"));
        parakeetFallbackFiles.append(audioFile);
        co_return;
    }
    QSet<QString> everInstalledLocales() const override { return everInstalled; }
    QCoro::Task<bool> finalizeLiveDictation(QUrl audioFile, TranscriptionLanguage language) override {
        calls.append(QStringLiteral("finalizeLiveDictation"));
        // Files and languages grow together, so the same index in both lists describes one call.
        finalizedFiles.append(audioFile);
        finalizedLanguages.append(language);
        // Runs after the call is recorded but before the error and the answer are read, so the
        // callback can still change either of them.
        if (onFinalize)
            onFinalize();
        // A null pointer means no error. The pointer is not cleared by throwing, so later calls
        // fail as well until the test resets it.
        if (finalizeError)
            std::rethrow_exception(finalizeError);
        const bool answer = liveSessionProducedText;
        co_return answer;
    }
    QCoro::Task<void> transcribeFileFinalOnly(QUrl audioFile, AppleSpeechCapabilitySnapshot snapshot,
                                              QUuid generation) override {
        calls.append(QStringLiteral("transcribeFileFinalOnly"));
        // One entry goes to each of three lists per call, so file, snapshot and generation at the
        // same index belong together, even when the run then fails.
        finalOnlyFiles.append(audioFile);
        finalOnlySnapshots.append(snapshot);
        finalOnlyGenerations.append(generation);
        if (finalOnlyError)
            std::rethrow_exception(finalOnlyError);
        co_return;
    }
    QCoro::Task<bool> finishLiveDictationState(QString reason) override {
        // The reason is kept only as the end of this entry, so a reason of "stop" is found as
        // "finishLiveDictationState:stop".
        calls.append(QStringLiteral("finishLiveDictationState:") + reason);
        const bool answer = keepsLivePartialText;
        co_return answer;
    }
    void recordAssetState(const AppleSpeechCapabilitySnapshot& snapshot) override {
        recordedAssetStates.append(snapshot);
    }
    void recordBypassEvent(const QString& event) override { bypassEvents.append(event); }

    bool bypassSucceeds = false;
    ParakeetFallbackCheck parakeetFallback;
    QSet<QString> everInstalled;
    bool liveSessionProducedText = false;
    std::exception_ptr finalizeError;
    // Run inside the live finalisation, before it answers.
    std::function<void()> onFinalize;
    // A test that needs the file run to succeed must set this to nullptr.
    std::exception_ptr finalOnlyError = std::make_exception_ptr(AppleSpeechTranscriptionError::unavailable());
    bool keepsLivePartialText = false;

    QStringList calls;
    QList<AppleSpeechCapabilitySnapshot> bypassRequests;
    QList<QUrl> finalizedFiles;
    QList<TranscriptionLanguage> finalizedLanguages;
    QList<QUrl> finalOnlyFiles;
    QList<AppleSpeechCapabilitySnapshot> finalOnlySnapshots;
    QList<QUuid> finalOnlyGenerations;
    QList<AppleSpeechCapabilitySnapshot> recordedAssetStates;
    QList<QUrl> parakeetFallbackFiles;
    QStringList bypassEvents;
};
