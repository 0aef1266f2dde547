/*
 * Passes the meeting pipeline's calls on by two separate routes. Chunks go through `m_state`,
 * which is there from construction; the live streams go through `m_analyzerState`, which is null
 * until `attachState` and again once the state is destroyed. The stream methods therefore check
 * that pointer at each call and have an answer ready for its absence. The handle's `generation` is
 * the key under which a stream's failure, heard samples and progress are looked up.
 */
#include "app/MeetingAppStateChunkTranscriber.h"

#include "meeting/detection/MeetingWindows.h"
#include "recognition/applespeech/AppleSpeechMeetingLiveInputStatus.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "state/LiveSessionRecords.h"
#include "state/VirevidState.h"
#include "state/meeting/MeetingState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

bool MeetingAppStateChunkTranscriber::isAvailable() const {
    return m_state.isAvailable();
}

QCoro::Task<MeetingChunkTranscriptionOutcome> MeetingAppStateChunkTranscriber::transcribeChunk(std::vector<float> samples) {
    // An unavailable state gives a failed outcome at once, and the samples are dropped with the
    // coroutine.
    if (!m_state.isAvailable())
        co_return MeetingChunkTranscriptionOutcome::failed();
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribing = m_state.transcribeMeetingChunkGated(std::move(samples));
    co_return co_await std::move(transcribing);
}

// --- Continuous analysers of the system speech backend ---------------------------------

QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> MeetingAppStateChunkTranscriber::startMeetingAppleSpeechStream(
    AnalyzerSegmentHandler onSegment) {
    // The pointer is tested at the start of the call and used only before the `co_await`, so this
    // method does not touch the state after resuming.
    const QPointer<VirevidState> state = m_analyzerState;
    if (!state)
        co_return std::nullopt;
    QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> opening =
        state->meetings().startMeetingAppleSpeechStream(std::move(onSegment));
    co_return co_await std::move(opening);
}

QCoro::Task<bool> MeetingAppStateChunkTranscriber::finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle) {
    const QPointer<VirevidState> state = m_analyzerState;
    // Without the state there is no stream to finish, which is reported as false.
    if (!state)
        co_return false;
    QCoro::Task<bool> finishing = state->meetings().finishMeetingAppleSpeechStream(std::move(handle));
    co_return co_await std::move(finishing);
}

QCoro::Task<> MeetingAppStateChunkTranscriber::cancelMeetingLiveSession(AppleSpeechMeetingStreamHandle handle) {
    const QPointer<VirevidState> state = m_analyzerState;
    if (!state) {
        // No engine to ask: only the stream's recorded failure is left.
        AppleSpeechMeetingLiveInputStatus::shared().clearFailure(handle.generation);
        co_return;
    }
    QCoro::Task<> cancelling = state->meetings().cancelMeetingAppleSpeechStream(std::move(handle));
    co_await std::move(cancelling);
}

const AppleSpeechTranscriberEngine* MeetingAppStateChunkTranscriber::engine() const {
    // Null in two cases: the state is not attached or already gone, or it holds no engine. Callers
    // must handle both.
    return m_analyzerState ? m_analyzerState->systemSpeech().appleSpeechEngine.get() : nullptr;
}

const AppleSpeechMeetingLiveInputStatus& MeetingAppStateChunkTranscriber::liveInputStatus() const {
    const AppleSpeechTranscriberEngine* live = engine();
    // A reference is returned in either case, so failures and heard samples can still be asked for
    // without an engine.
    return live ? live->meetingInputStatus() : AppleSpeechMeetingLiveInputStatus::shared();
}

std::optional<QString> MeetingAppStateChunkTranscriber::meetingLiveInputFailure(
    const AppleSpeechMeetingStreamHandle& handle) const {
    return liveInputStatus().failure(handle.generation);
}

std::optional<qint64> MeetingAppStateChunkTranscriber::meetingLiveInputHeardSamples(
    const AppleSpeechMeetingStreamHandle& handle) const {
    return liveInputStatus().heardSamples(handle.generation);
}

std::optional<qint64> MeetingAppStateChunkTranscriber::meetingLiveInputProgress(
    const AppleSpeechMeetingStreamHandle& handle) const {
    // Progress has no shared record to fall back on as the other two queries do: without an engine
    // there is no value, which differs from a count of 0.
    const AppleSpeechTranscriberEngine* live = engine();
    return live ? live->meetingStreamInputTaken(handle.generation) : std::nullopt;
}
