#pragma once

#include "state/Qwen3ASR17BPartialResultAccumulator.h"
#include "state/VirevidStateRecords.h"
#include "text/TranscriptionLanguage.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

class Message;
class ParakeetContext;
class ProgressFractionStream;
class Qwen3ASR17BContext;

class SenseVoicePartialPreview;
class TaskHandle;
class VirevidContext;
class VirevidState;
class VoiceTypingState;
class VoiceTypingStreamingTextInserter;
struct ChunkedTranscriptionETAEstimator;
struct NormalizedAudioSourceReceipt;
struct ParakeetTranscriptionResult;
struct Qwen3ASR17BTranscriptionResult;
struct SenseVoiceTranscriptionResult;
struct VirevidExecutionReceipt;
struct VirevidLanguageRoute;
struct VirevidStateServices;

// The engine-runs slice: the shared run frame and the runs of a note on
// Virevid, Parakeet, SenseVoice and Qwen3-ASR.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class EngineRunsState final {
public:
    EngineRunsState(VirevidState& state, VirevidStateServices& services);
    ~EngineRunsState();
    EngineRunsState(const EngineRunsState&) = delete;
    EngineRunsState& operator=(const EngineRunsState&) = delete;

    // The chunk progress of the running Qwen3-ASR, Parakeet and SenseVoice runs.
    ChunkedTranscriptionETAEstimator qwenChunkETAEstimator;
    ChunkedTranscriptionETAEstimator parakeetChunkETAEstimator;
    ChunkedTranscriptionETAEstimator senseVoiceChunkETAEstimator;
    // The abort operation the running Virevid run reserved; none between runs.
    std::optional<quint64> virevidCancelOperation;

    // The common end of a failed Parakeet, Qwen3-ASR or SenseVoice run.
    void handleEngineRunError(const std::exception_ptr& error);
    // The loaded Parakeet engine object for a run, or none while the model is
    // not ready (a load is started where one is needed).
    QCoro::Task<std::shared_ptr<ParakeetContext>> awaitParakeetContext();
    // A context whose models are gone is dropped so that a load starts anew.
    void dropParakeetContextWithoutModels();

    // --- Chunk progress of the engine runs --------------------------------------------
    // The handlers a run passes to its engine. Each is called on the engine's
    // thread, copies the partial result and posts one update to the GUI
    // thread; the updates hold the state weakly and check again before
    // writing, since they may run after the engine call has returned.
    std::function<void(const ParakeetTranscriptionResult&)> parakeetChunkHandler();
    // The update writes only while the note is listed and not recycled.
    std::function<void(const SenseVoiceTranscriptionResult&)> senseVoiceChunkHandler(
        std::optional<QUuid> messageID, std::shared_ptr<SenseVoicePartialPreview> preview,
        TranscriptionLanguage language, bool traditionalSystem);
    // Offers every partial result to the run's accumulator and starts a
    // projection only when the accumulator asks for one, so a burst shows
    // its newest result, at most one projection every 0.08 s.
    std::function<void(const Qwen3ASR17BTranscriptionResult&)> qwen3PartialResultHandler(
        std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulator, std::optional<QUuid> messageID,
        TranscriptionLanguage language, bool traditionalSystem);
    static constexpr double qwen3PartialProjectionInterval = 0.08;
    // What every engine's chunk report publishes: the watchdog renewed, the
    // progress raised to completed / total (never lowered), the estimator
    // updated and its estimate shown when it gives one.
    void applyChunkProgress(ChunkedTranscriptionETAEstimator& estimator, qint64 chunksCompleted, qint64 chunksTotal,
                            double processingTime);
    // One value of Parakeet's progress stream on the in-memory route: the
    // watchdog renewed, the stream's own fraction shown (it may be lower),
    // the remaining time projected from the run's elapsed time.
    void applyParakeetStreamProgress(double fraction);
    // The body of parakeetProgressTask: follows the stream until it ends,
    // fails or `stop` is requested; never fails. A null stream (the engine
    // has no transcription manager) ends at once.
    QCoro::Task<void> followParakeetProgressStream(std::shared_ptr<ProgressFractionStream> stream,
                                                   std::stop_token stop);
    // A cancelled or failed SenseVoice run: closes the preview and, when it
    // last showed an unformatted tail, writes the fully formatted text into
    // the note being transcribed and the streaming texts.
    void closeSenseVoicePartialPreview(SenseVoicePartialPreview& preview);

    // --- Engine run frame and the Parakeet run of a note -----------------------------
    // A local engine's input for one note (EngineRunAudio.h).
    struct EngineRunAudio;
    // Longer than `boundSeconds`, or of a length that cannot be read: a
    // normalised copy on disk. Otherwise decoded in memory, and once more
    // with the asset reader when that fails. Throws the copy's or the
    // fallback's error.
    // `logDecodeFallback` (when given) writes the run's lines for the
    // fallback, with the first decoder's error.
    QCoro::Task<EngineRunAudio> prepareEngineRunAudio(QString path, double boundSeconds,
                                                      std::function<void(const QString&)> logDecodeFallback);
    // The route receipt of a disk-backed input: preparation, coverage and
    // digest of the copy, and the engine's route name.
    void recordEngineRunDiskBackedInput(const NormalizedAudioSourceReceipt& normalized, const QString& segmentation);
    enum class EngineRunStep { proceed, ended };
    // How an engine words and bounds the audio checks (EngineRunAudio.h).
    struct EngineRunAudioRules;
    // The note of a run whose audio file is gone; the clean-up is the caller's.
    // `showStatus`: the status bar also says "File not found".
    void failEngineRunMissingFile(const QString& tag, const QString& path, bool showStatus = true);
    // The checks of the prepared audio before inference (recycled note, no
    // samples, decode receipt, the engine's route receipt through
    // `recordRoute` when given, too short) and the note's cached duration.
    // `ended`: the note has its outcome, the caller cleans up. The saves are
    // awaited, the engine may work only after they answered. Throws the
    // decode receipt's error, and CancelledError when the state went away
    // meanwhile.
    QCoro::Task<EngineRunStep> checkEngineRunAudio(const QString& tag, const EngineRunAudio& audio,
                                                   const std::function<void()>& recordRoute);
    QCoro::Task<EngineRunStep> checkEngineRunAudio(QString tag, EngineRunAudio audio,
                                                   std::function<void()> recordRoute, EngineRunAudioRules rules);
    // The decoded length on the note (listed entry and run's reference) and
    // in `currentAudioDuration`.
    void storeEngineRunDuration(double duration);
    // The published state of running inference; the estimator starts empty.
    void publishEngineRunStart(ChunkedTranscriptionETAEstimator& estimator, bool showPercentage);
    // The engine task stopped on request (the user's cancel, the watchdog's).
    static bool isEngineRunCancellation(const std::exception_ptr& error);
    void logEngineRunTiming(const QString& tag, double duration, double elapsed);
    // The engine's text cleaned, checked for speech and committed to the note
    // with its follow-up work, save, Markdown file and finished cue; or the
    // note's no-speech outcome. The clean-up is the caller's. Never fails.
    QCoro::Task<void> acceptEngineRunResult(QString tag, QString text, QString timestampedText);
    // The final text and its timestamped form without the filler words of
    // `language` when the setting asks for it; else both as given.
    std::pair<QString, QString> engineRunTextWithoutFillerWords(const QString& text, const QString& timestamped,
                                                                TranscriptionLanguage language) const;
    // Parakeet's lines say "Transcription result", the other engines' "Result".
    enum class EngineRunNoSpeechWording { transcriptionResult, result };
    // The log line of a result that failed the speech test (`finalText`
    // empty or without letters and digits), chosen by what `cleanText` held;
    // none when the result has speech. Never holds the text.
    static std::optional<QString> engineRunNoSpeechLine(const QString& tag, const QString& cleanText,
                                                        const QString& finalText, EngineRunNoSpeechWording wording);
    // The commit into the first listed, unrecycled note that is the one
    // being transcribed: that note (none when there is none) and the
    // committed text (the final text without a note).
    std::pair<std::shared_ptr<Message>, QString> commitEngineRunText(const QString& finalText,
                                                                     const QString& finalTimestamped);
    // After the commit: title, translation, copy and last text; the save
    // (its failure logged with `tag`); the Markdown of `markdownText`; the
    // finished cue unless the note is a meeting's.
    QCoro::Task<void> finishEngineRunCommit(QString tag, std::shared_ptr<Message> note, QString committed,
                                            QString markdownText, QString markdownTimestamped);
    // The cancellation end: the saved transcript back, or the audio kept
    // with `partialText` when given.
    QCoro::Task<void> handleEngineRunCancelled(QString tag, std::optional<QString> partialText = std::nullopt);
    // The failure end of every other error; `afterLog` runs between the
    // error's log line and the note's outcome.
    void handleEngineRunFailure(const QString& tag, const std::exception_ptr& error,
                                const std::function<void()>& afterLog = {});
    // Every exit after the start: the run's own copy removed, the task slot
    // cancelled and emptied, progress reset, admission given back unless
    // the context was dropped, no note transcribing.
    void finishEngineRun(const std::optional<NormalizedAudioSourceReceipt>& normalized,
                         std::shared_ptr<TaskHandle>& taskSlot, bool contextDropped);
    // The Parakeet run of the note being transcribed; never fails.
    QCoro::Task<void> transcribeWithParakeet(QUrl audioFile);
    // On a run's cancel or failure: a context still current whose models are
    // gone is dropped and its reload requested; true when dropped. Nothing
    // while a meeting rebuilds the context.
    QCoro::Task<bool> dropParakeetContextIfUnloaded(std::shared_ptr<ParakeetContext> context);
    // The meeting reload's drop of a context already found without its
    // models: only while it is still the state's context.
    void dropEmptyParakeetContext(const std::shared_ptr<ParakeetContext>& context);
    // Ends a leftover progress task of an earlier run before a new one starts.
    void endParakeetProgressTask();
    static constexpr double parakeetInMemoryBoundSeconds = 300.0;

    // --- SenseVoice run of a note ----------------------------------------------------
    // The SenseVoice run of the note being transcribed; never fails.
    QCoro::Task<void> transcribeWithSenseVoice(QUrl audioFile);
    // The language SenseVoice is asked for; none lets it choose.
    static std::optional<QString> senseVoiceLanguageCode(TranscriptionLanguage language);
    // The engine's text converted to the chosen Chinese script, cleaned,
    // checked for speech, voted on when it holds only silence words and
    // committed with its follow-up work, save, Markdown file and cue; or
    // the note's no-speech outcome. `samples` is null on the disk-backed
    // route. The clean-up is the caller's. Never fails.
    QCoro::Task<void> acceptSenseVoiceResult(SenseVoiceTranscriptionResult result, TranscriptionLanguage language,
                                             std::shared_ptr<const std::vector<float>> samples);
    // The vote on results made only of silence words, handed in by the
    // composition root; without it every vote is one that cannot be taken,
    // and the text stays.
    class SenseVoiceSilenceVote* senseVoiceSilenceVote = nullptr;
    static constexpr double senseVoiceInMemoryBoundSeconds = 30.0;

    // --- Qwen3-ASR run of a note and its failure rules ---------------------------------
    // The Qwen3-ASR run of the note being transcribed; never fails.
    QCoro::Task<void> transcribeWithQwen3ASR(QUrl audioFile);
    // Audio up to this length (included) is decoded into memory and
    // transcribed in one pass; longer or unmeasurable audio is read from its
    // disk-backed copy in bounded windows.
    static constexpr double qwen3InMemoryBoundSeconds = 30.0;
    // Windows the engine gave up on at its token limit, recorded on the
    // route receipt. A re-transcription then keeps the previous transcript
    // (`ended`: the caller cleans up); any other note commits the rest
    // (`proceed`). Nothing happens without failed windows.
    EngineRunStep applyQwen3FailedWindows(const Qwen3ASR17BTranscriptionResult& result, double duration);
    // A cancelled or failed run: the note keeps the text recognised so far,
    // its previous transcript, or is marked failed. The caller cleans up.
    // Never fails.
    QCoro::Task<void> handleQwen3RunFailure(std::exception_ptr error,
                                            std::shared_ptr<Qwen3ASR17BPartialResultAccumulator> accumulator,
                                            TranscriptionLanguage language, bool traditionalSystem);
    // Every exit after the start: no partial result shown any more, the
    // copy removed, the engine task ended, the preview closed, admission
    // given back, no note transcribing.
    void finishQwen3Run(const std::optional<NormalizedAudioSourceReceipt>& normalized,
                        Qwen3ASR17BPartialResultAccumulator& accumulator);

    // --- Qwen3-ASR result handling and live finalisation ------------------------------
    // The end both Qwen3-ASR paths share: the result cleaned, checked for
    // speech and committed, a live dictation's typed text brought to it, the
    // follow-up work, save, Markdown and cue. The caller cleans up. Never fails.
    QCoro::Task<void> handleQwen3ASR17BResult(Qwen3ASR17BTranscriptionResult result, TranscriptionLanguage language,
                                              bool traditionalSystem);
    // False when no live Qwen3-ASR dictation belongs to the note (nothing
    // changed); true once the live session's result was handled. Throws the
    // decode receipt's error, or the session's after its partial text was kept.
    QCoro::Task<bool> finalizeQwen3LiveVoiceTyping(QUrl audioFile, std::shared_ptr<Qwen3ASR17BContext> context);
    // The longest the finish of a live session may wait for its answer.
    static constexpr double qwen3LiveFinishTimeoutSeconds = 300.0;
    using LiveInsertionDispositions = QHash<QUuid, VoiceTypingLiveInsertionDisposition>;
    // A live dictation's typed text brought to the committed text: the done
    // panel on success, the disposition written into `dispositions` for the
    // session, the fallback and completion stages recorded, and
    // `releaseLiveState` called to end the live state in between.
    QCoro::Task<VoiceTypingLiveInsertionDisposition> commitLiveVoiceTypingFinalText(
        std::shared_ptr<VoiceTypingStreamingTextInserter> inserter, QUuid sessionID, QString committed,
        LiveInsertionDispositions VoiceTypingState::*dispositions, std::function<void()> releaseLiveState);
    // A live dictation's typed text made the text of the note being
    // transcribed, while that note is still listed, and the index saved in
    // the background; nothing without the note.
    QCoro::Task<void> keepLiveTypedTextInNote(QString typed);

    // --- Virevid run of a note ------------------------------------------------------
    // Ends the note's transcription itself, success or failure; never fails.
    QCoro::Task<void> transcribeWithVirevid(QUrl audioFile);
    // The decode of the running import's note recorded in its transaction
    // and saved; nothing for a note of no running import. The receipt is in
    // the note before the first suspension, and the outcome (the rollback and
    // AudioImportPersistError when the save failed, or the short decode's
    // stop) comes once the index has answered. Throws CancelledError when
    // the state went away meanwhile.
    QCoro::Task<void> persistAudioDecodeReceiptAwaited(QString decoderName, std::optional<double> expectedDuration,
                                                       double decodedDuration);
    // The engine call of a run: the samples (or the mapped copy) handed to
    // the engine on its executor with the selected language, the mode and
    // virevidCancelOperation. Throws when the copy cannot be mapped.
    QCoro::Task<VirevidLanguageRoute> runVirevidEngine(std::optional<NormalizedAudioSourceReceipt> normalized,
                                                       std::shared_ptr<VirevidContext> engine,
                                                       std::vector<float> samples,
                                                       QString prompt, bool useVAD,
                                                       std::optional<QString> vadModelPath, bool streaming);
    // The live segment callback of a streaming run; it holds the state
    // weakly and drops segments once the state is gone.
    std::function<void(int index, int total, const QString& text, std::pair<qint64, qint64> times)>
    virevidSegmentHandler();
    // One streamed segment (times in hundredths of a second): heartbeat,
    // watchdog, progress, end punctuation for CJK, the preview throttled.
    void handleVirevidStreamingSegment(qint64 index, const QString& text, qint64 t0, qint64 t1);
    void resumeMainThreadWatchdog();
    struct VirevidFinalText {
        QString text;
        QString timestampedText;
        bool operator==(const VirevidFinalText&) const = default;
    };
    // The engine's text without credit hallucinations, in the right Chinese
    // script, in paragraphs; a quick dictation also without the no-audio
    // notice. The work runs off the GUI thread.
    QCoro::Task<VirevidFinalText> finalVirevidText(std::shared_ptr<VirevidContext> engine,
                                                   TranscriptionLanguage language, bool systemIsTraditionalChinese,
                                                   bool quickDictation);
    // What the run's final text makes of the note: committed, empty, or
    // failed when speech was detected but no text came out. Never fails.
    QCoro::Task<void> acceptVirevidResult(QString finalText, QString finalTimestampedText,
                                          std::optional<VirevidExecutionReceipt> execution,
                                          std::optional<NormalizedAudioSourceReceipt> normalized,
                                          std::shared_ptr<VirevidContext> engine);
    // The one failure end of a Virevid run of a note.
    QCoro::Task<void> failVirevidTranscription(std::exception_ptr error);
    // Removes a run's own normalised copy; anything elsewhere stays.
    static void removeTemporaryNormalizedAudio(const std::optional<NormalizedAudioSourceReceipt>& receipt);
    // The note's Markdown transcript beside its audio, dated by the note's
    // creation (an import by now minus its length); `recordingStartTime` is
    // not used for the date, since the recording control clears or replaces
    // it before the run ends.
    QCoro::Task<void> writeMarkdownTranscript(std::shared_ptr<Message> note, std::optional<double> recordingStartTime,
                                              QString text, QString timestampedText);

    qint64 streamingSegmentCount = 0;
    qint64 streamingEstimatedTotal = 0;
    qint64 streamingCurrentParagraphLength = 0;
    // Wall-clock seconds; the distant past until the first refresh.
    double lastUIUpdateTime = std::numeric_limits<double>::lowest();
    qint64 lastUIUpdateSegment = 0;
    QString pendingStreamingText;
    QString pendingTimestampedText;
    double pendingProgress = 0;
    std::optional<double> pendingSmoothedETA;
    QString pendingRemainingTime;
    QHash<qint64, StreamingSegmentInfo> streamingSegmentInfoByIndex;
    static constexpr double streamingUIUpdateInterval = 1.5;
    static constexpr qint64 streamingUIUpdateSegmentThreshold = 30;
    // Opens the preview of the note's run, `nominalSegments` as announced.
    void startStreamingTranscription(const QUuid& messageID, qint64 nominalSegments);
    // A segment under its index (a repeated index replaces the entry).
    void storeStreamingSegment(qint64 index, StreamingSegmentInfo segment);
    // The pending plain and timestamped texts and the paragraph length, from
    // every stored segment in index order.
    void rebuildPendingStreamingText();
    // The first segment of a preview, 1.5 s since the last publication or 30
    // new segments.
    bool isStreamingPublicationDue() const;
    // Publishes when due and then notes the time and the segment count.
    bool publishStreamingPreviewIfDue();
    // The pending values to the views and into the previewed note, unless it
    // is gone or in the Recycle Bin.
    void publishPendingStreamingValues();
    // Flushes what was not yet published, marks the note when its text is
    // the preview, and closes the preview.
    void stopStreamingTranscription();
    std::shared_ptr<TaskHandle> parakeetProgressTask;

private:
    // The decode receipt put on the running import's note, before its save.
    struct AudioDecodeReceiptChange;
    std::optional<AudioDecodeReceiptChange> recordAudioDecodeReceipt(const QString& decoderName,
                                                                     std::optional<double> expectedDuration,
                                                                     double decodedDuration);
    // After the save: the rollback and throw of a failed one, or the stop of
    // a decode short of its source.
    void settleAudioDecodeReceipt(const AudioDecodeReceiptChange& change, bool saved);

    VirevidState& m_state;
    VirevidStateServices& m_services;
};
