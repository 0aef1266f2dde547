// The steps the note runs of the local engines (Parakeet, SenseVoice,
// Qwen3-ASR) share, in the order every run takes them: the audio prepared
// in memory or as a disk-backed copy, checked, the inference published, the
// result cleaned, checked for speech and committed, and every exit cleaned
// up. Each run supplies its own tag, task slot and route. GUI thread only.
#include "state/engines/EngineRunAudio.h"
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/ASRRouteReceiptEdits.h"
#include "state/VirevidRunText.h"
#include "state/VirevidStateMessageCommit.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "core/TaskHandle.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/NoteFollowUpWork.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/TextUtils.h"
#include "text/TranscriptTextRules.h"
#include "state/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/recording/RecordingState.h"
#include "state/library/LibraryState.h"
#include "state/dispatch/DispatchState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUuid>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// Chooses between a normalized copy on disk and samples held in memory, the latter with a second
// reader as fallback. The normalized receipt is set only on the disk route, which is how later
// steps tell the two apart. An error from the normalizing or from the second reader goes to the
// caller.
QCoro::Task<EngineRunsState::EngineRunAudio> EngineRunsState::prepareEngineRunAudio(
    QString path, double boundSeconds, std::function<void(const QString&)> logDecodeFallback) {
    // The services outlive the state; nothing below touches the state.
    VirevidRunServices& runs = m_services.virevidRuns;
    EngineRunAudio audio;
    QCoro::Task<std::optional<double>> probing = runs.audioFileDuration(path);
    audio.probedDuration = co_await std::move(probing);
    const std::optional<double> probe = audio.probedDuration;
    // An unknown length counts as long. NaN needs its own test because it compares false with any
    // bound and would otherwise be decoded into memory. With a bound of 600, exactly 600 s stays
    // in memory and 600.1 s goes to disk.
    if (!probe || std::isnan(*probe) || *probe > boundSeconds) {
        // Long audio is never held whole in memory.
        QCoro::Task<NormalizedAudioSourceReceipt> preparing = runs.prepareNormalizedAudio(path, QUuid::createUuid());
        // The copy is temporary: finishEngineRun removes it through this receipt, so the caller
        // has to keep the receipt until then.
        audio.normalized = co_await std::move(preparing);
        audio.decoder = normalizedAudioDecoderRawText(audio.normalized->decoder);
        co_return audio;
    }
    // The error is carried out of the catch block because C++ does not allow co_await inside a
    // handler, and the fallback has to be awaited.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<float>> decoding = runs.decodeAudioSamplesAsync(path, std::nullopt, std::nullopt);
        *audio.samples = co_await std::move(decoding);
        audio.decoder = u"av_audio_file"_s;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return audio;
    // Reports the first reader's error before the second is tried. If the second fails too, its
    // own error is the one the caller gets.
    if (logDecodeFallback)
        logDecodeFallback(errorUserDescription(failure, u"Unknown error"_s));
    QCoro::Task<std::vector<float>> reading = runs.decodeAudioWithAssetReader(path);
    *audio.samples = co_await std::move(reading);
    // Names the reader that delivered the samples; checkEngineRunAudio passes the name on to the
    // decode receipt.
    audio.decoder = u"av_asset_reader"_s;
    co_return audio;
}

void EngineRunsState::recordEngineRunDiskBackedInput(const NormalizedAudioSourceReceipt& normalized,
                                                  const QString& segmentation) {
    // Both changes belong to one edit, so the input and its segmentation are recorded together.
    m_state.dispatch().recordASRRouteReceipt([&normalized, &segmentation](ASRRouteReceipt& receipt) {
        applyNormalizedInputToRouteReceipt(receipt, normalized);
        receipt.segmentation = segmentation;
    });
}

void EngineRunsState::failEngineRunMissingFile(const QString& tag, const QString& path, bool showStatus) {
    logLine(tag + u" File not found at path: "_s + redactedPath(path));
    // The failure call stands first in the condition so that the note is failed even when no
    // status is wanted. The status text changes only if that call returns true.
    if (m_state.dispatch().failTranscriptionForUnreadableAudio(u"Error: Audio file not found"_s) && showStatus && m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(u"File not found"_s);
}

// Not a coroutine itself. It hands its arguments to the overload below, which takes them by value
// into its own frame, so the caller's references need not last through the waits.
QCoro::Task<EngineRunsState::EngineRunStep> EngineRunsState::checkEngineRunAudio(
    const QString& tag, const EngineRunAudio& audio, const std::function<void()>& recordRoute) {
    // 0.3 s at 16 kHz: Parakeet refuses shorter input.
    return checkEngineRunAudio(tag, audio, recordRoute, EngineRunAudioRules{});
}

// The gate between preparing the audio and starting the engine. The result `ended` means the
// outcome was already handled here and no inference should start; `proceed` means the receipt step
// is done and the duration is stored. A state destroyed during a wait can surface as
// CancelledError.
QCoro::Task<EngineRunsState::EngineRunStep> EngineRunsState::checkEngineRunAudio(QString tag, EngineRunAudio audio,
                                                                               std::function<void()> recordRoute,
                                                                               EngineRunAudioRules rules) {
    const qint64 sampleCount = audio.sampleCount();
    if (rules.logPrepared)
        logLine(tag + u" Successfully prepared %1 audio samples"_s.arg(sampleCount));
    // Comes before the empty-audio check, so a recycled note is not given an audio error.
    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        logLine(tag + u" Ignoring prepared audio because its message was recycled"_s);
        co_return EngineRunStep::ended;
    }
    // No samples at all is an invalid file; a short but real recording has its own ending further
    // down.
    if (sampleCount < 1) {
        logLine(tag + rules.emptyAudioLine);
        if (m_state.dispatch().failTranscriptionForUnreadableAudio(u"Error: Invalid audio file"_s) && rules.emptyAudioStatus
            && m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(u"Invalid audio file"_s);
        co_return EngineRunStep::ended;
    }
    // Taken from the prepared audio, while the probed or expected length is passed beside it to
    // the receipt.
    const double duration = audio.duration();
    QPointer<VirevidState> self(&m_state);
    // A receipt that could not be kept stops the run here, before the engine works.
    QCoro::Task<void> persisting = persistAudioDecodeReceiptAwaited(
        audio.decoder, audio.normalized ? std::optional(audio.normalized->expectedDuration) : audio.probedDuration,
        duration);
    co_await std::move(persisting);
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::audioDecoded, u"started"_s, std::nullopt);
    if (recordRoute) {
        // Must run before the save, or the route would be missing from what is written.
        recordRoute();
        // The route is on disk before the engine works; its outcome, as before, stops nothing.
        QCoro::Task<bool> saving = m_state.library().saveMessagesInBackground();
        co_await std::move(saving);
        // Members cannot be used once the state is gone, so the run unwinds as a cancellation,
        // which isEngineRunCancellation recognizes.
        if (!self)
            throw CancelledError();
    }
    // The note may have gone to the Recycle Bin while a save was awaited.
    if (!m_state.dispatch().isTranscriptionStillWanted()) {
        logLine(tag + u" Ignoring prepared audio because its message was recycled"_s);
        co_return EngineRunStep::ended;
    }
    // Counted in samples: 4,799 of them read as "0.30" but are too short.
    if (sampleCount < rules.shortestSampleCount) {
        logLine(tag + QString::asprintf(" Audio too short (%.2fs < %.1fs)", duration, rules.shortestSeconds));
        QCoro::Task<void> ending = m_state.dispatch().handleTooShortAudio(tag, duration, rules.shortestSeconds);
        co_await std::move(ending);
        if (!self)
            throw CancelledError();
        co_return EngineRunStep::ended;
    }
    // Reached only by audio that passed each check, so a rejected input leaves the stored duration
    // alone.
    storeEngineRunDuration(duration);
    co_return EngineRunStep::proceed;
}

// The note in the list and the transcribing message can be different objects with the same id
// after a library reload, so both take the duration. The state's own value is set even when no
// message is current.
void EngineRunsState::storeEngineRunDuration(double duration) {
    if (m_state.currentTranscribingMessage()) {
        if (const std::shared_ptr<Message> note = liveMessageWithID(m_state.messages(), m_state.currentTranscribingMessage()->id()))
            note->setCachedAudioDuration(duration);
        m_state.currentTranscribingMessage()->setCachedAudioDuration(duration);
    }
    m_state.currentAudioDuration = duration;
}

// Clears the figures of the previous run before the new one reports anything, so old progress or
// an old estimate does not show through.
void EngineRunsState::publishEngineRunStart(ChunkedTranscriptionETAEstimator& estimator, bool showPercentage) {
    m_state.setCanCancelTranscription(true);
    m_state.setTranscribing(true);
    m_state.setTranscriptionProgress(0);
    m_state.setShowPercentage(showPercentage);
    // Monotonic, because applyParakeetStreamProgress subtracts it from the same clock; wall time
    // could jump.
    m_state.transcriptionStartTime = m_services.clock.monotonicSeconds();
    m_state.setEstimatedRemainingTime(QString());
    m_state.setSmoothedETA(std::nullopt);
    // Replaced whole: timings kept from another run would distort the first estimates.
    estimator = ChunkedTranscriptionETAEstimator{};
}

// Stays false unless visitError hands over a CancelledError or a type derived from it. This lets a
// run separate handleEngineRunCancelled from handleEngineRunFailure.
bool EngineRunsState::isEngineRunCancellation(const std::exception_ptr& error) {
    bool cancelled = false;
    visitError(error, [&cancelled](const std::exception& held) {
        cancelled = dynamic_cast<const CancelledError*>(&held) != nullptr;
    });
    return cancelled;
}

void EngineRunsState::logEngineRunTiming(const QString& tag, double duration, double elapsed) {
    // 60 s of audio in 12 s is logged as 5.0x; a zero elapsed time gives 0.0x instead of a
    // division by zero.
    const double factor = elapsed > 0 ? duration / elapsed : 0.0;
    logLine(u"⏱️ "_s + tag + QString::asprintf(" Transcribed %.1fs audio in %.2fs (%.1fx RT)", duration, elapsed, factor));
}

// Takes the engine's raw text to the committed note. The checks for speech and for a cancelled
// re-transcription both stand before the commit, because the commit replaces the note's text.
QCoro::Task<void> EngineRunsState::acceptEngineRunResult(QString tag, QString text, QString timestampedText) {
    const std::optional<QString> timed = timestampedText.isEmpty() ? std::nullopt : std::optional(timestampedText);
    // Works from the inside out: the text is trimmed, the breaks are placed by the timestamps, and
    // leading dots and spaces go last.
    const QString cleanText = TextUtils::stripLeadingDotsAndSpaces(
        TextUtils::insertParagraphBreaksFromTimestamps(text.trimmed(), timed));
    m_state.dispatch().recordVoiceTypingStageForTranscribingNote(VoiceTypingStage::finalReady, u"started"_s, std::nullopt);
    // Transcripts are never logged: their length and a short hash tell runs apart.
    logLine(tag + u" Final transcribed text (%1 chars, hash=%2)"_s.arg(cleanText.size()).arg(shortHash(cleanText)));

    const auto [finalText, finalTimestamped] =
        engineRunTextWithoutFillerWords(cleanText, timestampedText, m_state.languages().selectedLanguage());
    // Both texts are passed so the log line can tell an empty result from one that held only
    // filler words.
    if (const std::optional<QString> noSpeech =
            engineRunNoSpeechLine(tag, cleanText, finalText, EngineRunNoSpeechWording::transcriptionResult)) {
        logLine(*noSpeech);
        QCoro::Task<bool> emptying = m_state.dispatch().handleEmptyTranscriptionResult(tag);
        co_await std::move(emptying);
        co_return;
    }
    // From here on the note is changed, so this is the last point at which the result can be
    // dropped.
    if (m_state.dispatch().discardCancelledReTranscriptionResult(tag))
        co_return;

    const auto [note, committed] = commitEngineRunText(finalText, finalTimestamped);
    // The Markdown keeps the text before the filler words went.
    QCoro::Task<void> finishing = finishEngineRunCommit(tag, note, committed, cleanText, timestampedText);
    co_await std::move(finishing);
}

// With the setting off both strings pass through unchanged. Otherwise each form has its own
// removal, because the timestamps must survive in the second.
std::pair<QString, QString> EngineRunsState::engineRunTextWithoutFillerWords(const QString& text,
                                                                          const QString& timestamped,
                                                                          TranscriptionLanguage language) const {
    if (!m_state.removeFillerWordsEnabled())
        return {text, timestamped};
    return {m_services.transcriptTextRules.removeFillerWords(text, language),
            m_services.transcriptTextRules.removeFillerWordsPreservingTimestamps(timestamped, language)};
}

std::pair<std::shared_ptr<Message>, QString> EngineRunsState::commitEngineRunText(const QString& finalText,
                                                                              const QString& finalTimestamped) {
    // The note as it is now: a reload of the library may have replaced the
    // object the run started with.
    std::shared_ptr<Message> note;
    if (const std::optional<qsizetype> index = m_state.dispatch().currentTranscribingNoteIndex())
        note = m_state.messages().at(*index);
    // With no note in the list the text comes back uncommitted beside a null pointer, and
    // finishEngineRunCommit falls back to the transcribing message.
    if (!note)
        return {nullptr, finalText};
    // The returned text is what later steps use, since it may differ from the text handed in.
    QString committed = stateMessageCommit(m_services.clock, m_services.settings)
                            .applyTranscriptionResult(*note, finalText, finalTimestamped, std::nullopt);
    m_state.dispatch().markFinalTextReady();
    return {note, committed};
}

// The verdict rests on the final text alone, and no value means there is speech. The clean text
// only picks the wording: an empty one was empty from the start, "?!" has no letters or digits,
// and "um" that filler removal emptied gets the last line.
std::optional<QString> EngineRunsState::engineRunNoSpeechLine(const QString& tag, const QString& cleanText,
                                                          const QString& finalText, EngineRunNoSpeechWording wording) {
    const QString finalTrimmed = finalText.trimmed();
    if (!finalTrimmed.isEmpty() && !isNonSpeechOnly(finalTrimmed))
        return std::nullopt;
    const bool parakeetWording = wording == EngineRunNoSpeechWording::transcriptionResult;
    const QString cleanTrimmed = cleanText.trimmed();
    if (cleanTrimmed.isEmpty())
        return tag + (parakeetWording ? u" Transcription result is empty after cleanup"_s : u" Empty result after cleanup"_s);
    if (isNonSpeechOnly(cleanTrimmed))
        return tag + (parakeetWording ? u" Transcription result"_s : u" Result"_s) +
               u" has no letters or digits (%1 characters; content redacted) — treated as no text"_s.arg(
                   cleanTrimmed.size());
    return tag + u" Result was only filler words: no letters or digits left after filler-word removal (%1 "
                 u"characters; content redacted) — treated as no text"_s.arg(cleanTrimmed.size());
}

// Runs the steps after the commit in order: finish the transcript, save the library, write the
// Markdown, play the sound. The state is checked after each wait, since it may be gone by then.
QCoro::Task<void> EngineRunsState::finishEngineRunCommit(QString tag, std::shared_ptr<Message> note, QString committed,
                                                      QString markdownText, QString markdownTimestamped) {
    QPointer<VirevidState> self(&m_state);
    // A copy of the shared pointer, so the message lives through the waits even if the state moves
    // on to another one.
    const std::shared_ptr<Message> current = m_state.currentTranscribingMessage();
    m_state.dispatch().finishCommittedTranscript(committed, note ? note.get() : current.get());

    QCoro::Task<bool> saving = m_state.dispatch().saveCommittedTranscript();
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return;
    // A failed save is logged and does not stop the Markdown from being written.
    if (!saved)
        logLine(tag + u" Failed to persist transcription result"_s);
    QCoro::Task<void> writing =
        writeMarkdownTranscript(note ? note : current, m_state.recording().recordingStartTime, markdownText, markdownTimestamped);
    co_await std::move(writing);
    if (!self)
        co_return;
    // Meetings end silently; a run without a current message still plays the sound.
    if (m_state.isSoundEffectsEnabled() && !(current && current->sourceType() == MessageSourceType::meeting))
        m_services.virevidRuns.playFinishedSound();
}

QCoro::Task<void> EngineRunsState::handleEngineRunCancelled(QString tag, std::optional<QString> partialText) {
    QPointer<VirevidState> self(&m_state);
    logLine(tag + u" Transcription cancelled"_s);
    // When this returns true the cancellation is settled, and both the partial text and the status
    // text are left alone.
    if (m_state.dispatch().resolveTranscriptionFailure(u"Transcription cancelled"_s, std::nullopt))
        co_return;
    QCoro::Task<void> handling = m_state.dispatch().handleTranscriptionCancelled(tag, std::move(partialText));
    co_await std::move(handling);
    if (self && m_state.statusBarController())
        m_state.statusBarController()->updateStatusText(u"Transcription cancelled"_s);
}

// Settles the note and the status text only. Unlike handleEngineRunError, it leaves the progress,
// the admission flag and the current message to finishEngineRun.
void EngineRunsState::handleEngineRunFailure(const QString& tag, const std::exception_ptr& error,
                                          const std::function<void()>& afterLog) {
    const QString description = errorUserDescription(error, u"Unknown error"_s);
    logLine(tag + u" Transcription error: "_s + description);
    // Optional step of the caller, run after the error is logged and before the note is marked.
    if (afterLog)
        afterLog();
    const std::optional<QString> detail = failureDetailForError(error);
    if (!m_state.dispatch().resolveTranscriptionFailure(u"Error: "_s + description, detail)) {
        m_state.dispatch().markTranscribingMessageFailed(detail, true);
        if (m_state.statusBarController())
            m_state.statusBarController()->updateStatusText(u"Transcription failed: "_s + description);
    }
}

// The common end of a run, whatever its outcome. The slot is taken by reference so that the
// caller's own handle is emptied, and a second call finds nothing to cancel.
void EngineRunsState::finishEngineRun(const std::optional<NormalizedAudioSourceReceipt>& normalized,
                                   std::shared_ptr<TaskHandle>& taskSlot, bool contextDropped) {
    // Called for in-memory runs too, which pass an empty receipt.
    removeTemporaryNormalizedAudio(normalized);
    if (taskSlot) {
        taskSlot->cancel();
        taskSlot.reset();
    }
    m_state.dispatch().resetTranscriptionProgress();
    // A dropped context keeps admission closed until its reload ends.
    if (!contextDropped)
        m_state.setCanTranscribe(true);
    if (m_state.statusBarController())
        m_state.statusBarController()->setRecording(false);
    // Cleared last: storeEngineRunDuration and closeSenseVoicePartialPreview find the note through
    // this pointer and have to run earlier.
    m_state.setCurrentTranscribingMessage(nullptr);
}
