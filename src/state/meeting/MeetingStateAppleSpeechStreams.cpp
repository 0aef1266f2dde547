// A meeting track transcribed continuously by the system speech analyser:
// one engine session per track, opened for the selected language once its
// locale is ready, whose finished segments reach the pipeline as final text
// on the GUI thread. GUI thread; the engine feeds and reads the session on
// its own.
#include "state/meeting/MeetingState.h"

#include "state/LiveSessionRecords.h"
#include "state/ModelLoadSupervision.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/languages/LanguagesState.h"
#include "state/meeting/MeetingSpeechPreparation.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "core/Log.h"
#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechMeetingLiveInputStatus.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"
#include "text/TranscriptTextRules.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <exception>
#include <memory>

using namespace Qt::Literals::StringLiterals;

// Named: the state library builds in unity batches.
namespace meeting_speech_streams {

constexpr QStringView kTag = u"MeetingASR";

// What a session's result handler holds from the moment the stream opens: a
// language change during the meeting does not reach an open stream.
struct StreamSettings {
    // The defaults hold only until startMeetingAppleSpeechStream fills the record in, before its
    // first wait; the update callback then shares it as const.
    TranscriptionLanguage language = TranscriptionLanguage::automatic;
    bool systemIsTraditionalChinese = false;
    MeetingState::MeetingStreamSegmentHandler onSegment;
};

// Runs on the state's thread, either straight from handleStreamUpdate or as a queued call. The
// pointer is tested again here, because time may have passed since the update came in.
void deliverSegment(QPointer<VirevidState> state, const std::shared_ptr<const StreamSettings>& settings,
                    const AppleSpeechSegment& segment) {
    if (!state)
        return;
    // The conversion uses the settings fixed at the opening and not the language selected now.
    // When no text comes back, the segment is dropped together with its times.
    const std::optional<QString> finished = state->languages().finishConvertedChunkText(
        segment.text, QString(), settings->language, settings->systemIsTraditionalChinese, true);
    if (!finished || !settings->onSegment)
        return;
    settings->onSegment(*finished, segment.startTime, segment.endTime);
}

// The engine's update; only finished segments count. The state and the
// caller's handler are touched on the state's own thread only.
QCoro::Task<> handleStreamUpdate(QPointer<VirevidState> state, std::shared_ptr<const StreamSettings> settings,
                                 AppleSpeechLiveTranscriptionUpdate update) {
    if (update.kind != AppleSpeechLiveTranscriptionUpdate::Kind::finalizedSegment || !state)
        co_return;
    // On the state's own thread the handler has run by the time this coroutine ends. From another
    // thread the coroutine ends once the call is queued, so its end does not mean that the segment
    // was handled.
    if (QThread::currentThread() == state->thread()) {
        deliverSegment(state, settings, update.segment);
        co_return;
    }
    // The segment is copied into the closure, since the update ends with this coroutine. With the
    // state as context object, Qt runs the call in the state's thread and discards it if the state
    // is destroyed first.
    QMetaObject::invokeMethod(
        state.data(), [state, settings, segment = update.segment] { deliverSegment(state, settings, segment); },
        Qt::QueuedConnection);
}

// A setup failure is logged whatever its kind, but only a full reservation is also published to
// the system speech slice.
void reportSetupFailure(VirevidState& state, const std::exception_ptr& failure) {
    logLine(kTag, u"Continuous Apple Speech setup failed: "_s + ModelLoadSupervision::describe(failure));
    visitError(failure, [&](const std::exception& held) {
        const auto* capability = dynamic_cast<const AppleSpeechCapabilityError*>(&held);
        if (capability && capability->kind() == AppleSpeechCapabilityError::Kind::reservationLimit)
            state.systemSpeech().publishAppleSpeechAssetError(held);
    });
}

} // namespace meeting_speech_streams

// Opens the stream in two awaited stages, the preparation of the locale and the start of the
// engine's session. Errors from either stage are caught and give an empty result. After each wait,
// self is tested before m_state or another member is used, because the app state, and this slice
// with it, may be gone by then.
QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> MeetingState::startMeetingAppleSpeechStream(
    MeetingStreamSegmentHandler onSegment) {
    namespace S = meeting_speech_streams;
    // A stored text that names no backend gives an empty optional, which compares unequal too, so
    // it also ends here.
    if (asrBackendFromRaw(m_state.activeBackend()) != ASRBackend::appleSpeechTranscriber)
        co_return std::nullopt;
    QPointer<VirevidState> self(&m_state);
    auto settings = std::make_shared<S::StreamSettings>();
    // Read before the first wait, so that the preparation and the later text conversion work with
    // one language even if the selection changes meanwhile.
    settings->language = m_state.languages().selectedLanguage();
    settings->systemIsTraditionalChinese = m_services.transcriptTextRules.isSystemLanguageTraditionalChinese();
    settings->onSegment = std::move(onSegment);
    // Both may outlive this state while a request is under way.
    const std::shared_ptr<AppleSpeechCapabilityService> service = m_state.systemSpeech().appleSpeechCapabilityService;
    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_state.systemSpeech().appleSpeechEngine;
    if (!service || !engine)
        co_return std::nullopt;

    AppleSpeechCapabilitySnapshot snapshot;
    // The failure is kept and not handled in the catch block, because reporting it needs the
    // state, whose existence has to be tested first. If the state is gone, the failure is dropped
    // without a log line.
    std::exception_ptr failure;
    try {
        QCoro::Task<AppleSpeechCapabilitySnapshot> preparing =
            prepareMeetingSpeechSnapshot(service, settings->language);
        snapshot = co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure) {
        S::reportSetupFailure(m_state, failure);
        co_return std::nullopt;
    }
    // Stored before the readiness test, so an answer that is not ready is recorded as well.
    m_state.systemSpeech().storeAppleSpeechCapability(snapshot);
    m_state.systemSpeech().recordAppleSpeechAssetState();
    // The locale is tested along with the readiness because it is dereferenced below.
    if (!snapshot.isReady() || !snapshot.resolvedLocaleIdentifier)
        co_return std::nullopt;

    // Identifies this one stream: the engine receives it at the start, and finishing or cancelling
    // passes the same id back from the handle.
    const QUuid generation = QUuid::createUuid();
    std::shared_ptr<const S::StreamSettings> held = settings;
    // Captures the guarded pointer and the shared settings but not this, so a late update does not
    // depend on the slice still existing.
    AppleSpeechTranscriberEngine::UpdateCallback onUpdate = [self, held](AppleSpeechLiveTranscriptionUpdate update) {
        return S::handleStreamUpdate(self, held, std::move(update));
    };
    AppleSpeechTranscriberEngine::SampleHandler samples;
    try {
        QCoro::Task<AppleSpeechTranscriberEngine::SampleHandler> starting =
            engine->startMeetingStream(*snapshot.resolvedLocaleIdentifier, generation, std::move(onUpdate));
        samples = co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    // Only the start of the stream can have set this, as a failed preparation has already
    // returned.
    if (failure) {
        S::reportSetupFailure(m_state, failure);
        co_return std::nullopt;
    }
    co_return AppleSpeechMeetingStreamHandle{generation, std::move(samples)};
}

// Answers false on failure and does not throw the engine's error on. The result of finishing is
// discarded, since the text goes out segment by segment through the update callback. After the
// wait no member is used and the engine is held locally, so the coroutine does not need the state
// to last that long.
QCoro::Task<bool> MeetingState::finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle) {
    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_state.systemSpeech().appleSpeechEngine;
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing engine takes the same way as a failed finish:
        // one log line and false.
        if (!engine)
            throw AppleSpeechTranscriptionError::unavailable();
        QCoro::Task<AppleSpeechTranscriptionResult> finishing = engine->finishMeetingStream(handle.generation);
        co_await std::move(finishing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    logLine(meeting_speech_streams::kTag,
            u"Continuous Apple Speech finalization failed: "_s + ModelLoadSupervision::describe(failure));
    co_return false;
}

// Unlike finishing, nothing is caught here: an error from the engine's cancellation passes to the
// awaiting caller.
QCoro::Task<void> MeetingState::cancelMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle) {
    // The engine may outlive this state while it cancels.
    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_state.systemSpeech().appleSpeechEngine;
    if (!engine) {
        AppleSpeechMeetingLiveInputStatus::shared().clearFailure(handle.generation);
        co_return;
    }
    QCoro::Task<> cancelling = engine->cancelMeetingStream(handle.generation);
    co_await std::move(cancelling);
}
