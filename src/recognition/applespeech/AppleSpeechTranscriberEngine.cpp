/*
 * Runs file transcriptions and live dictation on the system analyser, one at a time, and prewarms
 * or probes a locale's model. A run first stops the active one, sets itself up across several
 * waits and then calls claimEngine, which either frees the engine again or reports that the
 * generation was abandoned. Only then does the run store its generation and stop handler, with no
 * wait in between. cancelActiveSession clears that state before it calls the handler, so a run
 * that wakes from a wait learns through ownsEngine that it has lost the engine.
 */
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"

#include "core/CancelledError.h"
#include "core/FileOps.h"
#include "core/ThreadPoolTask.h"
#include "platform/os/OsFeatures.h"
#include "platform/speech/SpeechAnalyzer.h"
#include "platform/speech/SystemSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechLocaleChecks.h"
#include "recognition/applespeech/AppleSpeechMeetingLiveInputStatus.h"
#include "recognition/applespeech/AppleSpeechResultAssembly.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

using namespace Qt::Literals::StringLiterals;

using Error_ = AppleSpeechTranscriptionError;
namespace Assembly = AppleSpeechResultAssembly;

namespace {

// Preset analysers and file runs share these options. The lingering retention lets a model loaded
// by a prewarm outlast its analyser, which is stopped at once.
constexpr SpeechAnalyzerOptions kAnalyzerOptions{SpeechAnalyzerPriority::userInitiated,
                                                 SpeechModelRetention::lingering};

AppleSpeechAnalyzerProbeResult failedProbe() {
    return {false, AppleSpeechTranscriberEngine::kProbeErrorDomain.toString(), -1};
}

// The domain and code of a preparation failure seen as a system error.
AppleSpeechAnalyzerProbeResult probeFailureOf(const std::exception_ptr& error) {
    // Starts from the generic values, so an error of a foreign type keeps kProbeErrorDomain and
    // -1, while a known error replaces both.
    AppleSpeechAnalyzerProbeResult result = failedProbe();
    try {
        std::rethrow_exception(error);
    } catch (const Error& known) {
        result.errorDomain = known.errorDomain();
        result.errorCode = int(known.domainCode());
    } catch (...) {
    }
    return result;
}

} // namespace

// The status reference is bound once, to the given instance or the shared one; a given instance
// must outlive the engine, as must the services held by reference.
AppleSpeechTranscriberEngine::AppleSpeechTranscriberEngine(Services services, QObject* parent)
    : QObject(parent), m_services(services),
      m_meetingInputStatus(services.meetingInputStatus ? *services.meetingInputStatus
                                                       : AppleSpeechMeetingLiveInputStatus::shared()) {}

AppleSpeechTranscriberEngine::~AppleSpeechTranscriberEngine() = default;

// Drops the session and its handler without stopping anything, so it fits only where the session
// has already finished or been cancelled, as in finishLiveSession.
void AppleSpeechTranscriberEngine::clearActive() {
    m_activeGeneration.reset();
    m_activeLiveSession.reset();
    m_activeCancellation = {};
}

// Has no wait of its own; it is a coroutine so that a file run's stop fits the same Cancellation
// type as a live session's. The analyser is passed by value, which keeps it alive in the
// coroutine's frame.
QCoro::Task<> AppleSpeechTranscriberEngine::stopAnalyzer(std::shared_ptr<SpeechAnalyzer> analyzer) {
    analyzer->cancelAndFinishNow();
    co_return;
}

QCoro::Task<> AppleSpeechTranscriberEngine::cancelSession(std::shared_ptr<AppleSpeechLiveSession> session) {
    co_await session->cancel();
}

QCoro::Task<> AppleSpeechTranscriberEngine::cancelActiveSession() {
    m_activeGeneration.reset();
    m_activeLiveSession.reset();
    // All three members are emptied before the wait. A second cancel that arrives meanwhile finds
    // no handler, and a run that becomes active during the wait is not wiped when this one
    // resumes. The local copy keeps the captured analyser or session alive until the stop is done.
    const Cancellation handler = std::exchange(m_activeCancellation, {});
    if (handler) {
        QCoro::Task<> stopping = handler();
        co_await std::move(stopping);
    }
}

QCoro::Task<> AppleSpeechTranscriberEngine::cancelGeneration(QUuid generation) {
    // The owner needs no claim: its run finds after its wait that ownsEngine is false. Any other
    // generation may still be in its set-up, so it is noted for claimEngine to find.
    if (ownsEngine(generation)) {
        co_await cancelActiveSession();
        co_return;
    }
    m_generationClaims.abandon(generation);
}

// Two set-ups can overlap at their waits: the one that finishes later must
// not overwrite the earlier one's generation and stop handler, or the earlier
// analyser would run on with nothing able to stop it. A set-up whose
// generation was abandoned meanwhile is discarded without stopping anything:
// the run active by now is someone else's.
QCoro::Task<bool> AppleSpeechTranscriberEngine::claimEngine(QUuid generation) {
    if (m_generationClaims.consume(generation))
        co_return true;
    // A loop, because another set-up can become active while the cancel waits. The claim is
    // consumed once more afterwards, since this generation can be abandoned during the same waits.
    // Nothing waits between the last test and the return, so on false the caller finds the engine
    // free.
    while (m_activeGeneration)
        co_await cancelActiveSession();
    co_return m_generationClaims.consume(generation);
}

// A failed preparation comes back through the pointer instead of as an exception, so the analyser
// is stopped on both paths. The caller's variable must live until the task ends and be tested
// before success is assumed.
QCoro::Task<std::shared_ptr<SpeechAnalyzer>> AppleSpeechTranscriberEngine::preparedPresetAnalyzer(
    QString resolvedIdentifier, std::exception_ptr* preparationError) {
    const SpeechTranscriberOptions transcriber{resolvedIdentifier, true, false, false};
    std::shared_ptr<SpeechAnalyzer> analyzer = m_services.analyzers.create(transcriber, kAnalyzerOptions);
    const std::optional<SpeechAudioFormat> format = analyzer->bestAvailableAudioFormat(std::nullopt);
    try {
        co_await analyzer->prepareToAnalyze(format);
    } catch (...) {
        *preparationError = std::current_exception();
    }
    // The analyser is never started here; preparing it was the whole purpose.
    analyzer->cancelAndFinishNow();
    co_return analyzer;
}

QCoro::Task<> AppleSpeechTranscriberEngine::prewarm(QString localeIdentifier) {
    if (!m_services.os.systemSpeechAnalyzerAvailable())
        throw Error_::unsupportedOS();
    if (m_activeGeneration)
        co_return;
    if (!m_services.locales.isAvailable())
        throw Error_::unavailable();
    QCoro::Task<QString> resolving = AppleSpeechLocaleChecks::requireSupportedLocale(m_services.locales, localeIdentifier);
    const QString resolvedIdentifier = co_await std::move(resolving);
    std::exception_ptr preparationError;
    // A prewarm does not take the engine: it sets no active generation, so cancelActiveSession
    // does not reach it and a run may start while it waits.
    co_await preparedPresetAnalyzer(resolvedIdentifier, &preparationError);
    if (preparationError)
        throw Error_::transcriptionFailed(Error_::describe(preparationError));
}

QCoro::Task<> AppleSpeechTranscriberEngine::prepareLocale(QString localeIdentifier) {
    if (!m_services.os.systemSpeechAnalyzerAvailable())
        throw Error_::unsupportedOS();
    // A busy engine and an unavailable transcriber raise the same error, so the caller cannot tell
    // them apart.
    if (m_activeGeneration || !m_services.locales.isAvailable())
        throw Error_::unavailable();
    QCoro::Task<QString> resolving = AppleSpeechLocaleChecks::requireSupportedLocale(m_services.locales, localeIdentifier);
    // The resolved identifier is dropped; what counts is whether resolving throws.
    co_await std::move(resolving);
}

QCoro::Task<AppleSpeechAnalyzerProbeResult> AppleSpeechTranscriberEngine::probeAnalyzer(QString localeIdentifier) {
    if (!m_services.os.systemSpeechAnalyzerAvailable() || !m_services.locales.isAvailable())
        co_return failedProbe();
    std::optional<QString> resolved;
    try {
        resolved = co_await AppleSpeechLocaleChecks::resolveSupportedLocale(m_services.locales, localeIdentifier);
    } catch (...) {
        // The cause is not kept: an error while resolving, an unsupported locale and an
        // unavailable system all give the same generic result. Only a failed preparation can
        // report its own domain and code.
        co_return failedProbe();
    }
    if (!resolved)
        co_return failedProbe();
    const QString resolvedIdentifier = *resolved;
    std::exception_ptr preparationError;
    co_await preparedPresetAnalyzer(resolvedIdentifier, &preparationError);
    if (preparationError)
        co_return probeFailureOf(preparationError);
    co_return AppleSpeechAnalyzerProbeResult{true, std::nullopt, std::nullopt};
}

// Pulls results until nextResult gives none. Interim texts go to the preview only, final ones
// become segments: interim "hel", interim "hello", final "hello world" makes two preview calls and
// one segment.
QCoro::Task<QList<AppleSpeechSegment>> AppleSpeechTranscriberEngine::collectFileResults(
    std::shared_ptr<SpeechAnalyzer> analyzer, VolatileTextCallback onVolatileText, ActivityCallback onActivity,
    std::shared_ptr<std::atomic<bool>> cancelled) {
    QList<AppleSpeechSegment> segments;
    while (true) {
        const std::optional<SpeechTranscriberResult> result = co_await analyzer->nextResult();
        // Tested before the result is used, so that no callback runs once the flag is set. The
        // failure path of transcribeFile clears the caller's preview, and a late interim text
        // would fill it again.
        if (cancelled->load())
            throw CancelledError();
        if (!result)
            break;
        // A result without text is skipped before onActivity, so it does not count as activity.
        const std::optional<QString> text = Assembly::trimmedText(*result);
        if (!text)
            continue;
        if (onActivity)
            onActivity();
        if (result->isFinal)
            segments.append(Assembly::segmentOf(*text, *result));
        else if (onVolatileText)
            onVolatileText(*text);
    }
    co_return segments;
}

QCoro::Task<AppleSpeechTranscriptionResult> AppleSpeechTranscriberEngine::transcribeFile(
    QString path, QString localeIdentifier, QUuid generation, bool reportVolatileResults,
    VolatileTextCallback onVolatileText, ActivityCallback onActivity, std::stop_token stop) {
    if (!m_services.os.systemSpeechAnalyzerAvailable())
        throw Error_::unsupportedOS();
    // The older run is stopped before the availability and locale checks, so it ends even when
    // this call then fails.
    co_await cancelActiveSession();
    if (!m_services.locales.isAvailable())
        throw Error_::unavailable();

    std::optional<QString> resolved;
    try {
        resolved = co_await AppleSpeechLocaleChecks::resolveSupportedLocale(m_services.locales, localeIdentifier);
    } catch (...) {
        throw Error_::mapped(std::current_exception());
    }
    if (!resolved)
        throw Error_::unsupportedLocale(localeIdentifier);
    const QString resolvedIdentifier = *resolved;
    const SpeechTranscriberOptions transcriber{resolvedIdentifier, false, reportVolatileResults, true};
    co_await AppleSpeechLocaleChecks::logInstalledLocaleAdvisory(m_services.locales, resolvedIdentifier);

    std::unique_ptr<SpeechAudioFile> file;
    std::exception_ptr openError;
    try {
        // Opening runs on the pool so that slow file access does not block the GUI thread. The
        // task captures the service's address and a copy of the path, not the engine.
        SpeechAnalyzers* analyzers = &m_services.analyzers;
        auto opening = runOnThreadPool([analyzers, path] { return analyzers->openAudioFile(path); });
        file = co_await std::move(opening);
    } catch (...) {
        openError = std::current_exception();
    }
    if (openError)
        throw Error_::audioOpenFailed(Error_::describe(openError));

    std::shared_ptr<SpeechAnalyzer> analyzer = m_services.analyzers.create(transcriber, kAnalyzerOptions);
    // A stale run drops its analyser without a stop, since it was neither prepared nor started.
    if (co_await claimEngine(generation))
        throw Error_::staleSession();

    m_activeGeneration = generation;
    m_activeCancellation = [analyzer] { return stopAnalyzer(analyzer); };
    auto collectorCancelled = std::make_shared<std::atomic<bool>>(false);
    // QCoro tasks start at once, so the collector already asks for its first result before the
    // analyser is prepared and started.
    QCoro::Task<QList<AppleSpeechSegment>> collector =
        collectFileResults(analyzer, onVolatileText, onActivity, collectorCancelled);

    std::exception_ptr failure;
    QList<AppleSpeechSegment> segments;
    try {
        // The caller stopped while the run was set up: the failure path
        // stops the collector and clears the caller's preview.
        if (stop.stop_requested())
            throw Error_::cancelled();
        // Read now, because start takes the file away.
        const SpeechAudioFormat format = file->processingFormat();
        co_await analyzer->prepareToAnalyze(format);
        analyzer->start(std::move(file));
        segments = co_await std::move(collector);
        Assembly::sortSegments(segments);
        Assembly::validateFinalRanges(segments);
        // A cancel may end the results without an error. Without this test a cancelled run would
        // return partial text as complete and reset the generation of the run that replaced it.
        if (!ownsEngine(generation))
            throw Error_::staleSession();
        m_activeGeneration.reset();
        m_activeCancellation = {};
        // With no segments the throw below leads to the failure path, which clears the preview
        // again; the callback must accept an empty text twice.
        if (onVolatileText)
            onVolatileText(QString());
        if (segments.isEmpty())
            throw Error_::noFinalResult();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The flag is set before the stop, because stopping the analyser can wake the collector,
        // which must then see it.
        collectorCancelled->store(true);
        analyzer->cancelAndFinishNow();
        // After a cancel these members may belong to a newer run, so only the owner resets them.
        if (ownsEngine(generation)) {
            m_activeGeneration.reset();
            m_activeCancellation = {};
        }
        if (onVolatileText)
            onVolatileText(QString());
        throw Error_::mapped(failure);
    }
    co_return Assembly::assembledResult(segments, resolvedIdentifier);
}

QCoro::Task<AppleSpeechTranscriberEngine::SampleHandler> AppleSpeechTranscriberEngine::startLiveSession(
    QString localeIdentifier, QUuid generation, UpdateCallback onUpdate) {
    if (!m_services.os.systemSpeechAnalyzerAvailable())
        throw Error_::unsupportedOS();
    co_await cancelActiveSession();
    const AppleSpeechLiveSession::Services services{m_services.locales, m_services.analyzers};
    std::shared_ptr<AppleSpeechLiveSession> session =
        co_await AppleSpeechLiveSession::make(services, localeIdentifier, std::move(onUpdate));
    // The session is not stored yet, so no stop handler reaches it; a stale set-up has to cancel
    // it here.
    if (co_await claimEngine(generation)) {
        co_await session->cancel();
        throw Error_::staleSession();
    }
    m_activeGeneration = generation;
    m_activeLiveSession = session;
    // The handler holds its own reference, since cancelActiveSession resets m_activeLiveSession
    // before calling it.
    m_activeCancellation = [session] { return cancelSession(session); };
    co_return session->sampleHandler();
}

QCoro::Task<AppleSpeechTranscriptionResult> AppleSpeechTranscriberEngine::finishLiveSession(QUuid generation) {
    if (!m_services.os.systemSpeechAnalyzerAvailable())
        throw Error_::unsupportedOS();
    // A file run owns the engine without a live session, so a matching generation alone does not
    // mean there is something to finish.
    if (!ownsEngine(generation) || !m_activeLiveSession)
        throw Error_::staleSession();
    // Keeps the session alive when a cancel resets the member while finish waits.
    std::shared_ptr<AppleSpeechLiveSession> session = m_activeLiveSession;

    AppleSpeechLiveSession::Finished finished;
    // C++ allows no co_await inside a catch block, so the error is stored and the cancel that must
    // be awaited runs after it.
    std::exception_ptr failure;
    try {
        finished = co_await session->finish();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await session->cancel();
        if (ownsEngine(generation))
            clearActive();
        throw Error_::mapped(failure);
    }
    // Finishing worked, but a cancel or a newer run came during the wait. The text is discarded
    // and the members, which may be the newer run's, stay untouched.
    if (!ownsEngine(generation)) {
        co_await session->cancel();
        throw Error_::staleSession();
    }
    // The engine is released before the segments are checked, so invalid or empty results leave it
    // free too; the cancels below use the local reference.
    clearActive();

    std::exception_ptr rangeError;
    try {
        Assembly::sortSegments(finished.segments);
        Assembly::validateFinalRanges(finished.segments);
    } catch (...) {
        rangeError = std::current_exception();
    }
    if (rangeError) {
        co_await session->cancel();
        throw Error_::mapped(rangeError);
    }
    if (finished.segments.isEmpty()) {
        co_await session->cancel();
        throw Error_::noFinalResult();
    }
    co_return Assembly::assembledResult(finished.segments, finished.resolvedLocaleIdentifier);
}
