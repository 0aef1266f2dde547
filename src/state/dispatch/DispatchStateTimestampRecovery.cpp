// Timed lines for a stored note on demand: the note's own, its meeting's
// manifest, or one more run of the note's audio through the active backend,
// admitted through the transcription gate so that it never runs beside other
// engine work. Nothing here changes the note; every failure is logged and
// answered with none. GUI thread; the engines and decoders work off it.
#include "state/dispatch/DispatchState.h"
#include "state/VirevidState.h"

#include "state/VirevidRunText.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/CancelledError.h"
#include "core/Error.h"
#include "core/Log.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "meeting/MeetingTimestampRecoveryStore.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"
#include "recognition/catalog/ASRBackend.h"
#include "recognition/catalog/TranscriptionMode.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "recognition/virevid/VirevidContext.h"
#include "recognition/virevid/VirevidRunServices.h"
#include "text/TextCharacters.h"
#include "text/TranscriptTextRules.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/engines/EngineRunsState.h"
#include "state/languages/LanguagesState.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Handed to the transcription gate with each recovery request, as the time it may wait for other
// engine work.
constexpr double kTimestampGateWaitSeconds = 60.0;
// From this length on, audio is read from a mapped file. At 16000 samples a second, 900 seconds
// are 14,400,000 floats, about 58 MB that would otherwise sit in memory.
constexpr double kTimestampStreamedFromSeconds = 900.0;
// Voice activity detection needs audio longer than this; exactly 20 seconds still runs without it.
constexpr double kTimestampVoiceActivitySeconds = 20.0;
// Must not fall below the voice activity limit: above both limits, a run without detection can
// only mean that the model is absent, which is what the warning says.
constexpr double kTimestampMissingModelWarningSeconds = 30.0;
// Turns sample counts into seconds, so it has to match the rate of both the normalised copy and
// the decoded samples. For example, 480,000 samples give 30 seconds.
constexpr double kTimestampSampleRate = 16000.0;

// Gives the technical text of what(), for log lines. The text stays empty if visitError hands over
// no exception.
QString timestampErrorText(const std::exception_ptr& error) {
    QString text;
    visitError(error, [&](const std::exception& held) { text = QString::fromUtf8(held.what()); });
    return text;
}

// Prefers the user-facing text when the exception is the program's own Error and falls back to
// what() for other exceptions.
QString timestampLocalizedErrorText(const std::exception_ptr& error) {
    QString text;
    visitError(error, [&](const std::exception& held) {
        const auto* ours = dynamic_cast<const Error*>(&held);
        text = ours ? ours->userText() : QString::fromUtf8(held.what());
    });
    return text;
}

// Blanks and line breaks alone are no timed lines: answered as the note's
// own, they would end every rebuild of such a note before its audio is heard.
bool timestampLinesPresent(const std::optional<QString>& lines) {
    // A string of spaces and newlines trims to nothing and counts as absent, just like a missing
    // value.
    return lines && !trimmedWhitespace(*lines).isEmpty();
}

std::optional<QString> timestampAudioPath(const Message& note) {
    const std::optional<QUrl> audio = audioFileURL(note);
    if (!audio)
        return std::nullopt;
    return mediaPathOf(*audio);
}

// SenseVoice knows one Chinese code for both scripts; the automatic choice is
// the engine's own.
std::optional<QString> senseVoiceLanguageCode(TranscriptionLanguage language) {
    if (language == TranscriptionLanguage::automatic)
        return std::nullopt;
    // The script is lost in this code, so senseVoiceTimestamps passes the original language on to
    // the script conversion afterwards. A traditional Chinese note is asked for as "zh" and its
    // lines are then converted with the traditional choice still known.
    if (language == TranscriptionLanguage::simplifiedChinese || language == TranscriptionLanguage::traditionalChinese)
        return u"zh"_s;
    if (language == TranscriptionLanguage::cantonese)
        return u"yue"_s;
    return transcriptionLanguageCode(language);
}

// A locale of blanks alone counts as none, so the caller probes by language instead of asking for
// an empty locale. " zh-TW " is answered as "zh-TW".
std::optional<QString> timestampReceiptLocale(const std::optional<ASRRouteReceipt>& receipt) {
    if (!receipt || !receipt->resolvedLocaleIdentifier)
        return std::nullopt;
    const QString trimmed = receipt->resolvedLocaleIdentifier->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Runs `transcribe` on a fresh normalised copy of the audio and removes the
// copy whatever happens; a failure is logged after `failureLine`.
QCoro::Task<std::optional<QString>> timestampsOverNormalizedCopy(
    VirevidRunServices& runs, QString path, QString failureLine,
    std::function<QCoro::Task<std::optional<QString>>(const NormalizedAudioSourceReceipt&)> transcribe) {
    // Kept outside the try block so that the removal below can see it after a failure. It is still
    // empty when preparing the copy was what threw.
    std::optional<NormalizedAudioSourceReceipt> receipt;
    std::optional<QString> answer;
    try {
        QCoro::Task<NormalizedAudioSourceReceipt> preparing = runs.prepareNormalizedAudio(path, QUuid::createUuid());
        receipt = co_await std::move(preparing);
        // The task may hold a reference to this receipt across its suspensions. That works because
        // the receipt lives in this coroutine's frame and the copy is removed only after the task
        // has ended.
        QCoro::Task<std::optional<QString>> running = transcribe(*receipt);
        answer = co_await std::move(running);
    } catch (...) {
        logLine(failureLine + timestampErrorText(std::current_exception()));
    }
    // Reached on success and failure alike, since the handler above swallows every exception.
    // Returning early from within the try block would leave the copy on disk.
    EngineRunsState::removeTemporaryNormalizedAudio(receipt);
    co_return answer;
}

// The engine is taken by value so that this frame keeps it alive while suspended, even if the
// state lets go of its own pointer. The receipt is only referenced and must outlive the task,
// which timestampsOverNormalizedCopy sees to.
QCoro::Task<std::optional<QString>> parakeetTimestamps(std::shared_ptr<ParakeetContext> engine,
                                                       const NormalizedAudioSourceReceipt& receipt) {
    QCoro::Task<ParakeetTranscriptionResult> running = engine->transcribeNormalized(receipt);
    const ParakeetTranscriptionResult result = co_await std::move(running);
    const std::optional<QString> answer = result.timestampedText;
    co_return answer;
}

QCoro::Task<std::optional<QString>> senseVoiceTimestamps(std::shared_ptr<SenseVoiceContext> engine,
                                                         const TranscriptTextRules* rules,
                                                         TranscriptionLanguage language,
                                                         const NormalizedAudioSourceReceipt& receipt) {
    QCoro::Task<SenseVoiceTranscriptionResult> running =
        engine->transcribeNormalizedAudio(receipt, senseVoiceLanguageCode(language));
    const SenseVoiceTranscriptionResult result = co_await std::move(running);
    // Text and timed lines go through the conversion together, but only the timed lines are kept.
    // The system's script preference is passed along with the note's language.
    const std::optional<QString> answer =
        rules->convertChineseScript(result.text, result.timestampedText, language,
                                    rules->isSystemLanguageTraditionalChinese())
            .timestampedText;
    co_return answer;
}

// Works like senseVoiceTimestamps, except that the engine is given the language as a prompt name
// instead of a code.
QCoro::Task<std::optional<QString>> qwen3Timestamps(std::shared_ptr<Qwen3ASR17BContext> engine,
                                                    const TranscriptTextRules* rules, TranscriptionLanguage language,
                                                    const NormalizedAudioSourceReceipt& receipt) {
    QCoro::Task<Qwen3ASR17BTranscriptionResult> running =
        engine->transcribeNormalizedAudio(receipt, transcriptionLanguageQwen3PromptName(language), false);
    const Qwen3ASR17BTranscriptionResult result = co_await std::move(running);
    const std::optional<QString> answer =
        rules->convertChineseScript(result.text, result.timestampedText, language,
                                    rules->isSystemLanguageTraditionalChinese())
            .timestampedText;
    co_return answer;
}

} // namespace

// Tries the cheapest source first: stored lines, then the meeting manifest, and only then the
// gated engine run. The shared pointer keeps the note alive over the whole wait. None covers a
// missing note, a cancelled wait and a failed run alike; the log tells the last two apart.
QCoro::Task<std::optional<QString>> DispatchState::recoverTimestamps(std::shared_ptr<Message> note) {
    if (!note)
        co_return std::nullopt;
    if (const std::optional<QString>& own = note->timestampedText(); timestampLinesPresent(own)) {
        const std::optional<QString> answer = own;
        co_return answer;
    }
    // Meeting notes end here whatever the manifest yields: they never wait for the gate and never
    // reach an engine.
    if (note->sourceType() == MessageSourceType::meeting)
        co_return meetingTimestampLines(*note);

    // The gate may start the body much later, when the state could be gone. The guarded pointer is
    // tested at that moment, and a vanished state is reported as a cancellation.
    QPointer<VirevidState> self(&m_state);
    // A plain lambda that returns a task, not a coroutine itself: its captures are read before it
    // returns, and the started task holds its own copy of the note pointer. Turning it into a
    // coroutine would tie the captures to the lifetime of the lambda object.
    auto body = [self, note]() -> QCoro::Task<std::optional<QString>> {
        if (!self)
            throw CancelledError();
        return self->dispatch().timestampedTranscription(note);
    };
    std::exception_ptr failure;
    std::optional<QString> answer;
    try {
        // The backend is chosen inside the body, so a switch made while this request waits is
        // respected: the run uses the backend active on admission.
        QCoro::Task<std::optional<QString>> gated = m_state.transcriptionGate.acquireTranscriptionGate(
            TranscriptionGateOperation::timestampRecovery, kTimestampGateWaitSeconds, std::move(body));
        answer = co_await std::move(gated);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return answer;
    bool cancelled = false;
    // Cancellation is an expected end and gets its own log line, without error text. After the
    // wait only locals are used here, so this part does not depend on the state still being alive.
    visitError(failure, [&](const std::exception& held) { cancelled = dynamic_cast<const CancelledError*>(&held); });
    if (cancelled)
        logLine(u"[TimestampASR] Cancelled while waiting for the transcription gate"_s);
    else
        logLine(u"[TimestampASR] Gate failed: "_s + timestampLocalizedErrorText(failure));
    co_return std::nullopt;
}

std::optional<QString> DispatchState::meetingTimestampLines(const Message& note) const {
    // Without a session id there is nothing to look up, neither by folder nor inside the manifest.
    if (!note.meetingSessionID())
        return std::nullopt;
    std::optional<QString> folder;
    // A manifest URL known for the note itself wins; the store searches for the session folder
    // only when there is none.
    if (const std::optional<QUrl> beside = meetingManifestURL(note))
        folder = beside->toLocalFile();
    else
        folder = m_services.meetingTranscripts.locateSessionFolder(*note.meetingSessionID());
    if (!folder)
        return std::nullopt;
    RecoveredMeetingTranscript transcript;
    try {
        // The session id is passed along with the location. A manifest that cannot be loaded
        // yields none, and no engine run is tried in its place.
        transcript = m_services.meetingTranscripts.loadManifest(*folder, *note.meetingSessionID());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The spoken segments' timed lines, exactly as the note that mirrors the
    // manifest stores them.
    const std::optional<RecoveredMeetingTranscript::NoteTexts> texts = transcript.noteTexts(false);
    if (!texts)
        return std::nullopt;
    return texts->timestampedText;
}

// Expects to run inside the transcription gate, as recoverTimestamps arranges. It picks the
// language, then hands the note to the path of the active backend. An engine that is not there
// answers none; no other backend is tried instead.
QCoro::Task<std::optional<QString>> DispatchState::timestampedTranscription(std::shared_ptr<Message> note) {
    // Another caller may have stored the lines while this one waited.
    if (const std::optional<QString>& own = note->timestampedText(); timestampLinesPresent(own)) {
        const std::optional<QString> answer = own;
        co_return answer;
    }
    // The current selection is only the fallback. A receipt with a known requested language
    // overrides it, so a note first transcribed in Cantonese is rebuilt in Cantonese even if the
    // user has since chosen English. An unknown code leaves the selection in force.
    TranscriptionLanguage language = m_state.languages().selectedLanguage();
    if (const std::optional<ASRRouteReceipt>& receipt = note->asrRouteReceipt()) {
        if (const std::optional<TranscriptionLanguage> requested = transcriptionLanguageFromCode(receipt->requestedLanguage))
            language = *requested;
    }
    const std::optional<ASRBackend> backend = asrBackendFromRaw(m_state.activeBackend());
    const TranscriptTextRules& rules = m_services.transcriptTextRules;
    QPointer<VirevidState> self(&m_state);

    // An unrecognised backend name is treated as parakeet, the same default that
    // reportBackendNotReady logs. The test for an empty value must come first, since the
    // comparisons further down dereference it freely.
    if (!backend || *backend == ASRBackend::parakeet) {
        const std::shared_ptr<ParakeetContext> engine = m_state.parakeetContext;
        // This path also asks whether the model is loaded; the other paths here test only that the
        // engine object exists.
        if (!engine || !engine->isLoaded()) {
            logLine(u"[Parakeet] Context not available for timestamped transcription"_s);
            co_return std::nullopt;
        }
        const std::optional<QString> path = timestampAudioPath(*note);
        if (!path) {
            logLine(u"[Parakeet] No audio file associated with message"_s);
            co_return std::nullopt;
        }
        // Capturing the shared pointer by value keeps this engine in use for the whole run,
        // whatever happens to the member meanwhile.
        const auto transcribe = [engine](const NormalizedAudioSourceReceipt& receipt) {
            return parakeetTimestamps(engine, receipt);
        };
        QCoro::Task<std::optional<QString>> running = timestampsOverNormalizedCopy(
            m_services.virevidRuns, *path, u"[Parakeet] Failed to get timestamped transcription: "_s, transcribe);
        co_return co_await std::move(running);
    }

    if (*backend == ASRBackend::senseVoice) {
        const std::shared_ptr<SenseVoiceContext> engine = m_state.senseVoiceContext;
        if (!engine) {
            logLine(u"[SenseVoice] Context not available for timestamped transcription"_s);
            co_return std::nullopt;
        }
        const std::optional<QString> path = timestampAudioPath(*note);
        if (!path) {
            logLine(u"[SenseVoice] No audio file associated with message"_s);
            co_return std::nullopt;
        }
        // A pointer is captured because capturing the reference by value would copy the rules
        // object. The rules must therefore outlive the run.
        const TranscriptTextRules* textRules = &rules;
        const auto transcribe = [engine, textRules, language](const NormalizedAudioSourceReceipt& receipt) {
            return senseVoiceTimestamps(engine, textRules, language, receipt);
        };
        QCoro::Task<std::optional<QString>> running = timestampsOverNormalizedCopy(
            m_services.virevidRuns, *path, u"[SenseVoice] Failed to get timestamped transcription: "_s, transcribe);
        co_return co_await std::move(running);
    }

    if (*backend == ASRBackend::qwen3Asr17BMLX8Bit) {
        const std::shared_ptr<Qwen3ASR17BContext> engine = m_state.qwen3ASR17BContext;
        const std::optional<QString> path = timestampAudioPath(*note);
        // The missing engine and the missing audio are answered together here, without a log line
        // of their own.
        if (!engine || !path)
            co_return std::nullopt;
        const TranscriptTextRules* textRules = &rules;
        const auto transcribe = [engine, textRules, language](const NormalizedAudioSourceReceipt& receipt) {
            return qwen3Timestamps(engine, textRules, language, receipt);
        };
        QCoro::Task<std::optional<QString>> running = timestampsOverNormalizedCopy(
            m_services.virevidRuns, *path, u"[Qwen3ASR17B] Failed to regenerate chunk timestamps: "_s, transcribe);
        co_return co_await std::move(running);
    }

    if (*backend == ASRBackend::virevid) {
        QCoro::Task<std::optional<QString>> virevid = virevidTimestampedTranscription(note, language);
        co_return co_await std::move(virevid);
    }

    // Whatever backend was not matched above lands here, so a newly added one would go to system
    // speech until it gets a branch of its own.
    QCoro::Task<std::optional<QString>> system = appleSpeechTimestampedTranscription(note, language);
    co_return co_await std::move(system);
}

// Hands the engine the note's audio path directly, without a normalised copy, so there is no
// temporary file to remove.
QCoro::Task<std::optional<QString>> DispatchState::appleSpeechTimestampedTranscription(std::shared_ptr<Message> note,
                                                                                      TranscriptionLanguage language) {
    const std::optional<QString> path = timestampAudioPath(*note);
    const std::shared_ptr<AppleSpeechCapabilityService> capability = m_state.systemSpeech().appleSpeechCapabilityService;
    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_state.systemSpeech().appleSpeechEngine;
    if (!path)
        co_return std::nullopt;
    const std::optional<QString> receiptLocale = timestampReceiptLocale(note->asrRouteReceipt());
    const TranscriptTextRules& rules = m_services.transcriptTextRules;
    try {
        // Thrown inside the try block on purpose: a missing service is then logged by the same
        // handler as an engine failure and answered with none.
        if (!capability || !engine)
            throw Error(u"apple_speech_unavailable"_s, u"System speech recognition is not available"_s,
                        u"no system speech service wired"_s);
        // A locale kept in the receipt is more exact than a language, so it is probed first. The
        // language is used only when the receipt holds no usable locale.
        QCoro::Task<AppleSpeechCapabilitySnapshot> probing =
            receiptLocale ? capability->snapshotForLocaleIdentifier(*receiptLocale)
                          : capability->snapshotForLanguage(language);
        const AppleSpeechCapabilitySnapshot snapshot = co_await std::move(probing);
        // No resolved locale means the system cannot serve this request, so the engine is not
        // started.
        if (!snapshot.resolvedLocaleIdentifier)
            co_return std::nullopt;
        const QString locale = *snapshot.resolvedLocaleIdentifier;
        QCoro::Task<AppleSpeechTranscriptionResult> running =
            engine->transcribeFile(*path, locale, QUuid::createUuid(), false);
        const AppleSpeechTranscriptionResult result = co_await std::move(running);
        // Traditional script when the locale used says so, else as the
        // language and the system ask.
        const QString usedLocale = receiptLocale.value_or(locale);
        const bool traditional = transcriptionLanguageUsesTraditionalChineseScript(
            language, usedLocale, rules.isSystemLanguageTraditionalChinese());
        const TranscriptTextRules::ScriptConversion converted =
            rules.convertChineseScript(result.text, result.timestampedText, language, traditional);
        const std::optional<QString> answer = converted.timestampedText;
        co_return answer;
    } catch (...) {
        logLine(u"[Apple Speech] Failed to regenerate timestamps: "_s + timestampErrorText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Probes the length, obtains samples by one of two routes, settles voice activity detection, runs
// the engine and reads the outcome back from it. Unlike the other backends it does not use
// timestampsOverNormalizedCopy, because short audio is decoded straight into memory and needs no
// copy.
QCoro::Task<std::optional<QString>> DispatchState::virevidTimestampedTranscription(std::shared_ptr<Message> note,
                                                                                  TranscriptionLanguage language) {
    const std::shared_ptr<VirevidContext> engine = m_state.virevidContext;
    if (!engine) {
        logLine(u"Virevid context not available"_s);
        co_return std::nullopt;
    }
    const std::optional<QString> path = timestampAudioPath(*note);
    if (!path) {
        logLine(u"No audio file associated with message"_s);
        co_return std::nullopt;
    }
    VirevidRunServices& runs = m_services.virevidRuns;

    QCoro::Task<std::optional<double>> probing = runs.audioFileDuration(*path);
    const std::optional<double> probed = co_await std::move(probing);
    // Long or unmeasurable audio is never held in memory: the engine reads
    // the mapped copy.
    const bool streamed = !probed || *probed >= kTimestampStreamedFromSeconds;

    // Doubles as the marker of the chosen route: filled means the mapped copy is used, empty means
    // the samples are in memory.
    std::optional<NormalizedAudioSourceReceipt> receipt;
    std::vector<float> samples;
    double duration = 0;
    if (streamed) {
        try {
            QCoro::Task<NormalizedAudioSourceReceipt> preparing = runs.prepareNormalizedAudio(*path, QUuid::createUuid());
            receipt = co_await std::move(preparing);
        } catch (...) {
            logLine(u"Error getting timestamped transcription: "_s + timestampErrorText(std::current_exception()));
            co_return std::nullopt;
        }
        // Measured from the copy rather than taken from the probe, which may have failed.
        // 14,400,000 samples give 900 seconds.
        duration = static_cast<double>(receipt->sampleCount) / kTimestampSampleRate;
        logLine(QString::asprintf("[TimestampASR] stage=timestamp-regeneration path=streamed duration=%.0fs", duration));
    } else {
        // A co_await is not allowed inside a catch handler, so the first failure is carried out of
        // it and the second decoder is awaited below.
        std::exception_ptr firstFailure;
        try {
            QCoro::Task<std::vector<float>> decoding = runs.decodeAudioSamplesAsync(*path, std::nullopt, std::nullopt);
            samples = co_await std::move(decoding);
        } catch (...) {
            firstFailure = std::current_exception();
        }
        if (firstFailure) {
            logLine(u"⚠️ AVAudioFile decoding failed: "_s + timestampLocalizedErrorText(firstFailure));
            logLine(u"🔄 Attempting AVAssetReader fallback..."_s);
            // The last attempt: when this decoder fails too, the answer is none. No receipt exists
            // on this route, so there is no copy to clean up.
            try {
                QCoro::Task<std::vector<float>> fallback = runs.decodeAudioWithAssetReader(*path);
                samples = co_await std::move(fallback);
            } catch (...) {
                logLine(u"Error getting timestamped transcription: "_s + timestampErrorText(std::current_exception()));
                co_return std::nullopt;
            }
        }
        duration = static_cast<double>(samples.size()) / kTimestampSampleRate;
        logLine(QString::asprintf("[TimestampASR] stage=timestamp-regeneration path=memory duration=%.0fs", duration));
    }

    const std::optional<QString> vadModel = runs.voiceActivityModelPath();
    // Needs both the length and a model. At 25 seconds without a model the run goes on without
    // detection and without a warning; the warning starts above 30 seconds.
    const bool useVAD = duration > kTimestampVoiceActivitySeconds && vadModel.has_value();
    if (!useVAD && duration > kTimestampMissingModelWarningSeconds) {
        logLine(QString::asprintf("⚠️ WARNING: Audio is %.2f seconds, but VAD model not found!", duration));
    } else if (useVAD) {
        logLine(QString::asprintf(">>>>>> Audio duration: %.2f seconds (>20s, VAD enabled)", duration));
        logLine(u">>>>>> Enabling VAD for timestamped transcription"_s);
    }

    // The terms are the user's own words: only their number is logged.
    const QString prompt = m_state.customVocabularyPromptText();
    // Tested before counting, because splitting an empty string still yields one empty piece and
    // would be logged as one term. "a, b, c" counts as 3.
    if (prompt.isEmpty())
        logLine(u">>>>>> No custom vocabulary set"_s);
    else
        logLine(u">>>>>> Using custom vocabulary: %1 terms"_s.arg(prompt.split(u", "_s).size()));

    // Left empty at first because the two routes build it differently; it is filled exactly once
    // before the engine takes it over.
    std::optional<VirevidAudioSamples> input;
    if (receipt) {
        try {
            // The count from the receipt tells how many samples to map. The file has to stay in
            // place until the engine is done with it, which is why it is removed only after the
            // run.
            input.emplace(VirevidAudioSamples::loadMapped(receipt->url.toLocalFile(), receipt->sampleCount));
        } catch (...) {
            logLine(u"Error getting timestamped transcription: "_s + timestampErrorText(std::current_exception()));
            // Returning here skips the removal at the end of the method, so the copy is removed
            // first. A new early return after the copy exists needs the same step.
            m_state.engineRuns().removeTemporaryNormalizedAudio(receipt);
            co_return std::nullopt;
        }
    } else {
        input.emplace(std::move(samples));
    }
    const QString mode = transcriptionModeRawText(m_state.transcriptionMode());
    QCoro::Task<VirevidLanguageRoute> running = engine->fullTranscribe(
        std::move(*input), virevidEngineLanguageCode(language), prompt, mode, useVAD, vadModel, false);
    // The returned language route is not used. The outcome stays in the engine object and is read
    // from there, so it must be read before another run starts; holding the gate keeps other
    // engine work away until then.
    co_await std::move(running);

    // An incomplete run is answered with none even if some lines were produced, so gaps are not
    // passed off as a full set of timed lines. The Error is built only for its log text and is not
    // thrown.
    if (engine->lastTranscriptionFailed()) {
        const Error incomplete(u"VirevidExecutionCompleteness"_s, u"Timestamped transcription was incomplete"_s,
                               u"Error Domain=VirevidExecutionCompleteness Code=3 \"Timestamped transcription was "
                               u"incomplete\""_s);
        logLine(u"Error getting timestamped transcription: "_s + QString::fromUtf8(incomplete.what()));
        m_state.engineRuns().removeTemporaryNormalizedAudio(receipt);
        co_return std::nullopt;
    }
    // Copied out of the engine before the cleanup and returned as the engine holds it, without the
    // script conversion that the other language-aware paths apply.
    const QString timed = engine->timestampedTranscriptionText();
    m_state.engineRuns().removeTemporaryNormalizedAudio(receipt);
    co_return timed;
}
