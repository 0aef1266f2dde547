#pragma once

#include "meeting/MeetingChunkTranscriptionOutcome.h"
#include "meeting/MeetingRecoveryNotice.h"
#include "models/MeetingParakeetReloadBudget.h"
#include "recognition/catalog/ASRBackend.h"

#include <QUuid>
#include <QtGlobal>
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class Message;
struct AppleSpeechMeetingStreamHandle;
class MeetingASRFailure;
class TaskHandle;
class VirevidState;
struct VirevidStateServices;

// The meetings slice: the meeting-chunk runs of the engines, their failure
// counts and reload budget, the rebuild of the meeting's engine context, the
// re-transcription of a meeting note and the start-up recovery notice.
// Owned by the app-wide state, which hands it out; it reaches the other
// slices through the state. GUI thread only.
class MeetingState final {
public:
    MeetingState(VirevidState& state, VirevidStateServices& services);
    ~MeetingState();
    MeetingState(const MeetingState&) = delete;
    MeetingState& operator=(const MeetingState&) = delete;

    // Records of the meeting flows, defined with them.
    using MeetingASRFailure = ::MeetingASRFailure;

    // --- Meetings ----------------------------------------------------------------------
    std::optional<quint64> meetingParakeetReloadTimedOutGeneration;
    std::optional<double> meetingParakeetReloadFailedAt;
    MeetingParakeetReloadBudget meetingParakeetReloadBudget;
    std::optional<QUuid> meetingReTranscriptionBudgetToken;
    qint64 meetingChunkConsecutiveFailures = 0;
    std::optional<double> lastMeetingASRContextRebuild;
    std::shared_ptr<TaskHandle> meetingContextRebuildTask;
    // The running meeting-chunk transcription of each engine; a note run
    // never touches them.
    std::shared_ptr<TaskHandle> meetingParakeetTranscriptionTask;
    std::shared_ptr<TaskHandle> meetingSenseVoiceTranscriptionTask;
    std::shared_ptr<TaskHandle> meetingQwen3ASR17BTranscriptionTask;
    MeetingRecoveryNotice meetingRecoveryNotice;

    // Meetings are recorded and re-transcribed only where meeting capture exists.
    bool meetingsAvailable() const;
    // Re-transcribes a meeting note from its tracks, answering whether it
    // succeeded; set where the meeting coordinator exists.
    std::function<QCoro::Task<bool>(std::shared_ptr<Message>)> meetingReTranscription;

    // --- Meeting window transcription: gate, model wait, retry ----------------------
    // One window of one track (16 kHz mono float) behind the transcription
    // gate; never throws: a window ends completed (no text is silence) or failed.
    // A triggered `stop` ends the gate wait, the model wait and the retry
    // pause early and reaches the engine's run.
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunkGated(std::vector<float> samples,
                                                                              std::stop_token stop = {});
    // The same once the gate's lease is held.
    QCoro::Task<MeetingChunkTranscriptionOutcome> transcribeMeetingChunk(std::vector<float> samples,
                                                                         std::stop_token stop = {});
    QCoro::Task<bool> waitForMeetingModelReady(std::stop_token stop = {});

    // --- Meeting window transcription: one attempt on the active backend ------------
    struct MeetingChunkText {
        std::optional<QString> text;
        std::optional<QList<MeetingTimedWord>> words;
    };
    // Throws the backend's or the watchdog's error.
    QCoro::Task<MeetingChunkText> transcribeMeetingChunkOnce(std::vector<float> samples, std::stop_token stop = {});
    QCoro::Task<MeetingChunkText> transcribeMeetingChunkSamples(ASRBackend backend, std::vector<float> samples,
                                                                std::stop_token stop = {});

    // --- Meeting backend context rebuild and Parakeet reload ------------------------
    QCoro::Task<bool> rebuildMeetingASRContext(ASRBackend backend);
    bool isMeetingRebuildStillCurrent(ASRBackend backend, bool contextStillCurrent) const;
    // `stop` is the waiting window's cancellation: it ends the wait as cancelled.
    QCoro::Task<bool> ensureMeetingParakeetContextLoaded(std::stop_token stop = {});

    // --- Continuous system speech streams of a meeting ------------------------------
    // Finished segments reach the handler on the GUI thread as (text, start, end).
    using MeetingStreamSegmentHandler = std::function<void(const QString& text, double start, double end)>;
    QCoro::Task<std::optional<AppleSpeechMeetingStreamHandle>> startMeetingAppleSpeechStream(
        MeetingStreamSegmentHandler onSegment);
    QCoro::Task<bool> finishMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle);
    // Ends the stream without its last text; without an engine only its
    // recorded input failure is cleared.
    QCoro::Task<void> cancelMeetingAppleSpeechStream(AppleSpeechMeetingStreamHandle handle);

    // --- The running meeting, as the Parakeet reload reads it -----------------------
    // Set where the meeting coordinator exists; unset they read as no meeting
    // and no stop. The session id of the active meeting transcript.
    std::function<std::optional<QUuid>()> activeMeetingSessionID;
    // The monotonic second at which the running stop transaction started;
    // none while no stop runs.
    std::function<std::optional<double>()> meetingStopStartedUptime;

private:
    VirevidState& m_state;
    VirevidStateServices& m_services;
};
