/*
 * Feeds live audio samples to a speech analyser and turns its results into text updates and a
 * final list of segments. Samples go from the handler into the sink, which shares one input stream
 * with the analyser, while a collector coroutine reads results and awaits the update callback for
 * each. Finishing closes the sink first, then finalises the analyser, then awaits the collector
 * for its segments. Session and collector share only the analyser and an atomic cancel flag, so
 * the collector never touches the session itself.
 */
#include "recognition/applespeech/AppleSpeechLiveSession.h"

#include "core/CancelledError.h"
#include "platform/speech/AnalyzerInputStream.h"
#include "platform/speech/SpeechAnalyzer.h"
#include "platform/speech/SystemSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechLocaleChecks.h"
#include "recognition/applespeech/AppleSpeechResultAssembly.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

#include <cmath>

using Error_ = AppleSpeechTranscriptionError;

AppleSpeechLiveSession::AppleSpeechLiveSession(QString resolvedLocaleIdentifier,
                                               std::shared_ptr<SpeechAnalyzer> analyzer,
                                               std::shared_ptr<AppleSpeechLiveSampleSink> sink)
    : m_resolvedLocaleIdentifier(std::move(resolvedLocaleIdentifier)), m_analyzer(std::move(analyzer)),
      m_sink(std::move(sink)) {}

// Also runs after finish() or cancel(), so these calls may repeat earlier ones. The flag is set
// before the analyser is cancelled, so a collector that resumes because of the cancel already sees
// it and reports nothing more.
AppleSpeechLiveSession::~AppleSpeechLiveSession() {
    stopCollecting();
    m_sink->close();
    m_analyzer->cancelAndFinishNow();
}

QCoro::Task<std::shared_ptr<AppleSpeechLiveSession>> AppleSpeechLiveSession::make(Services services,
                                                                                  QString localeIdentifier,
                                                                                  UpdateCallback onUpdate,
                                                                                  InputFailureCallback onInputFailure) {
    if (!services.locales.isAvailable())
        throw Error_::unavailable();
    QCoro::Task<QString> resolving = AppleSpeechLocaleChecks::requireSupportedLocale(services.locales, localeIdentifier);
    const QString resolvedIdentifier = co_await std::move(resolving);

    const SpeechTranscriberOptions transcriber{resolvedIdentifier, false, true, true};
    const SpeechAudioFormat delivered{SpeechAudioFormat::SampleType::float32, 16'000, 1};
    std::shared_ptr<SpeechAnalyzer> analyzer =
        services.analyzers.create(transcriber, SpeechAnalyzerOptions{SpeechAnalyzerPriority::userInitiated,
                                                                     SpeechModelRetention::lingering});
    // Live audio is never resampled or remixed: an analyser that wants
    // another rate or channel count cannot be fed live.
    const std::optional<SpeechAudioFormat> chosen = analyzer->bestAvailableAudioFormat(delivered);
    // The comparison is negated so that a NaN rate is refused too. A rate of 16000.4 passes, 16001
    // does not.
    if (!chosen || chosen->channels != 1 || !(std::abs(chosen->sampleRate - 16'000) <= 0.5))
        throw Error_::transcriptionFailed(Error_::kUnsupportedLiveAudioFormat.toString());

    auto stream = std::make_shared<AnalyzerInputStream>(AppleSpeechLiveSampleSink::kInputLimit);
    auto sink = std::make_shared<AppleSpeechLiveSampleSink>(*chosen, stream, std::move(onInputFailure));
    // Nothing collects yet, so an error here leaves make() with no collector to stop.
    co_await analyzer->prepareToAnalyze(chosen);

    auto session = std::make_shared<AppleSpeechLiveSession>(resolvedIdentifier, analyzer, sink);
    // A QCoro task runs at once up to its first wait, so the collector is already asking for
    // results when the analyser starts. It gets the flag and not the session, which would
    // otherwise be kept alive by its own task.
    session->m_collector.emplace(collect(analyzer, std::move(onUpdate), session->m_collectorCancelled));
    analyzer->start(stream);
    co_return session;
}

AppleSpeechLiveSession::SampleHandler AppleSpeechLiveSession::sampleHandler() const {
    // The handler shares ownership of the sink alone: it may be called after the session is gone,
    // and holding it does not keep the session alive.
    std::shared_ptr<AppleSpeechLiveSampleSink> sink = m_sink;
    return [sink](std::span<const float> samples) { sink->append(samples); };
}

QCoro::Task<QList<AppleSpeechSegment>> AppleSpeechLiveSession::collect(std::shared_ptr<SpeechAnalyzer> analyzer,
                                                                       UpdateCallback onUpdate,
                                                                       std::shared_ptr<std::atomic<bool>> cancelled) {
    QList<AppleSpeechSegment> segments;
    while (true) {
        const std::optional<SpeechTranscriberResult> result = co_await analyzer->nextResult();
        // Tested before the end of results, so a cancelled run ends in CancelledError and never
        // passes a partial list off as complete.
        if (cancelled->load())
            throw CancelledError();
        if (!result)
            break;
        const std::optional<QString> text = AppleSpeechResultAssembly::trimmedText(*result);
        if (!text)
            continue;
        // Partial text is shown but never stored. With "Hello" final and "wor" partial, the update
        // is display("Hello", "wor"), and the next result replaces "wor".
        if (!result->isFinal) {
            AppleSpeechLiveTranscriptionUpdate update =
                AppleSpeechLiveTranscriptionUpdate::display(AppleSpeechResultAssembly::joinedText(segments), *text);
            if (onUpdate) {
                QCoro::Task<> sent = onUpdate(std::move(update));
                // The next result is not read until the caller has taken this update, which keeps
                // updates in order.
                co_await std::move(sent);
            }
            continue;
        }
        const AppleSpeechSegment segment = AppleSpeechResultAssembly::segmentOf(*text, *result);
        segments.append(segment);
        // Sorted after each append, so the joined text and the list returned at the end have the
        // same order.
        AppleSpeechResultAssembly::sortSegments(segments);
        if (onUpdate) {
            QCoro::Task<> sentSegment = onUpdate(AppleSpeechLiveTranscriptionUpdate::finalizedSegment(segment));
            co_await std::move(sentSegment);
            // A cancel that came while the caller took the segment ends the
            // updates here: nothing reaches a caller after it cancelled.
            if (cancelled->load())
                throw CancelledError();
            // The partial text is empty here because it has just become final; keeping it would
            // show the same words twice.
            AppleSpeechLiveTranscriptionUpdate display =
                AppleSpeechLiveTranscriptionUpdate::display(AppleSpeechResultAssembly::joinedText(segments), {});
            QCoro::Task<> sentDisplay = onUpdate(std::move(display));
            co_await std::move(sentDisplay);
        }
    }
    co_return segments;
}

void AppleSpeechLiveSession::stopCollecting() {
    m_collectorCancelled->store(true);
}

QCoro::Task<AppleSpeechLiveSession::Finished> AppleSpeechLiveSession::finish(bool keepsWhatItHeard) {
    if (m_isFinished)
        throw Error_::staleSession();
    // The engine may drop its reference while this waits.
    std::shared_ptr<AppleSpeechLiveSession> self = shared_from_this();
    // Set before the first wait, so a second finish() that interleaves is refused.
    m_isFinished = true;
    const AppleSpeechLiveSampleSink::Closing closing = m_sink->close();
    if (closing.inputFailure && !keepsWhatItHeard) {
        stopCollecting();
        m_analyzer->cancelAndFinishNow();
        throw Error_::transcriptionFailed(*closing.inputFailure);
    }
    std::shared_ptr<SpeechAnalyzer> analyzer = m_analyzer;
    // This must come before awaiting the collector, whose loop ends normally only when the
    // analyser has no more results.
    co_await analyzer->finalizeAndFinishThroughEndOfInput();
    QList<AppleSpeechSegment> segments;
    if (m_collector) {
        // Moved out and reset before the wait, so the task is awaited once. An error thrown in
        // collect() comes out of this await and fails finish().
        QCoro::Task<QList<AppleSpeechSegment>> collector = std::move(*m_collector);
        m_collector.reset();
        segments = co_await std::move(collector);
    }
    co_return Finished{segments, m_resolvedLocaleIdentifier};
}

QCoro::Task<> AppleSpeechLiveSession::cancel() {
    if (!m_isFinished) {
        m_isFinished = true;
        m_sink->close();
        stopCollecting();
    }
    // Outside the check, so the call also reaches an analyser on which a finish() is still
    // waiting.
    m_analyzer->cancelAndFinishNow();
    co_return;
}
