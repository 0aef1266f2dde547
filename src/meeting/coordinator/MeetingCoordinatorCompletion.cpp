// The recording completion up to its final segments: what a stopped meeting
// is called and where it lies, whether its live text stands or its tracks
// are transcribed whole, and the tails that the live text left uncovered.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/LegacyTrackPlacement.h"
#include "meeting/coordinator/MeetingCompletionRules.h"
#include "meeting/coordinator/MeetingRecordingCompletion.h"
#include "meeting/coordinator/MeetingTrackTranscription.h"
#include "meeting/coordinator/MeetingTrackWindowReader.h"
#include "meeting/detection/MeetingDetector.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoredDates.h"
#include "meeting/store/MeetingTrackFiles.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;

// Turns seconds into an index in decoded samples, so transcribeTrackTail cuts a decoded track on
// the same scale as the window reader's.
constexpr double kTrackSampleRate = MeetingTrackWindowReader::kSampleRate;

// The app state's gated window transcription. The state outlives the
// coordinator, and a window is transcribed only while the completion runs.
MeetingWindowTranscriber defaultWindowTranscriber(MeetingAppState& state) {
    return [&state](std::vector<float> samples) { return state.transcribeMeetingChunkGated(std::move(samples)); };
}

// For the log only; the fraction is cut off rather than rounded, so 59.9 reads as 59.
QString wholeSeconds(double seconds) {
    return QString::number(static_cast<qint64>(seconds));
}

// A missing track record and a record without live windows both give an empty list, so callers
// need no separate check for either.
QList<Journal::LiveTranscriptionWindow> windowsOf(const std::optional<Journal::TrackRecord>& track) {
    if (!track || !track->liveTranscriptionWindows)
        return {};
    return *track->liveTranscriptionWindows;
}

// Start and end times of one side's segments, in transcript order. runLiveTails uses them to find
// a cut that depends on the speech of the track in question and not on what the other side was
// saying meanwhile.
std::vector<std::pair<double, double>> sideRanges(const QList<TranscriptSegment>& segments, bool microphoneSide) {
    std::vector<std::pair<double, double>> ranges;
    for (const TranscriptSegment& segment : segments) {
        if (segment.speaker.isMe() == microphoneSide)
            ranges.emplace_back(segment.startTime, segment.endTime);
    }
    return ranges;
}

QString tailLine(const QString& track, double coverageEnd, double duration, double tailStart) {
    return track + u" track live coverage ends at "_s + wholeSeconds(coverageEnd) + u"s of "_s +
           wholeSeconds(duration) + u"s — transcribing its tail from "_s + wholeSeconds(tailStart) + u"s"_s;
}

} // namespace

// Gathers what the completion needs from the coordinator's members into one
// MeetingRecordingCompletion, then hands that to runRecordingCompletion. Nothing suspends before
// the co_await at the end, so the recording app, journal, folder and transcript read here all
// belong to the same stopped meeting. The two early exits clear the active session themselves; on
// the normal path that is left to the later steps.
QCoro::Task<> MeetingCoordinator::completeRecording(MeetingFinalizedTracks tracks) {
    logLine(kCoordinatorTag, u"Recording complete: system="_s + QFileInfo(tracks.primaryURL).fileName() + u", mic="_s +
                                 (tracks.micURL ? QFileInfo(*tracks.micURL).fileName() : u"none"_s) +
                                 u", duration: "_s + QString::asprintf("%.1f", tracks.duration) + u"s"_s);
    // Lives in this coroutine's frame and is passed down by reference. The final co_await keeps
    // the frame, and so the reference, valid until the last step has returned.
    MeetingRecordingCompletion completion;
    completion.tracks = tracks;
    // Starts from what the capture reported; later steps only ever raise it, when a tail fails.
    // The commit reads it to choose between the failed and complete transcription states.
    completion.incomplete = tracks.captureIncomplete;
    // The name the meeting started under, whatever detection saw since.
    completion.appName = m_recordingApp ? recordingAppDisplayName() : u"Meeting"_s;
    // The journal's id, so that a note made by recovery for this session and
    // the one made here are the same note.
    completion.messageID = m_activeSessionJournal ? m_activeSessionJournal->messageID : QUuid::createUuid();
    // Must follow the choice of appName above, which tests m_recordingApp.
    setRecordingApp(std::nullopt);
    m_detector.recordingDidStop();

    // Past this point m_appState is dereferenced without another check, by the window transcribers
    // and the commit. The reason is journaled before the session is cleared.
    if (!m_appState || !m_appState->isAvailable()) {
        journalVirevidStateUnavailable();
        clearActiveSession();
        co_return;
    }

    // One reading of the clock serves as the start date, the folder's date and a new transcript's
    // start, so the three agree when no transcript was active.
    const QDateTime now = meetingDateAt(m_clock.nowSeconds());
    completion.startDate = m_activeTranscript ? m_activeTranscript->startDate : now;
    completion.title = meetingCompletionTitle(completion.appName, completion.startDate);

    // The folder opened during the recording wins, since its files are already there. A new one is
    // made only without it, and if that fails the completion ends here with no transcript or note.
    if (m_activeMeetingFolderURL) {
        completion.folder = *m_activeMeetingFolderURL;
    } else if (const std::optional<QString> created = m_store.createSessionFolder(completion.title, now, std::nullopt)) {
        completion.folder = *created;
    } else {
        logLine(kCoordinatorTag, u"Failed to create meeting folder"_s);
        clearActiveSession();
        co_return;
    }

    FileOps& files = LinuxFileOps::shared();
    completion.primaryFile = placeLegacyTrack(tracks.primaryURL, completion.folder, u"system"_s, files);
    if (tracks.micURL)
        completion.microphoneFile = placeLegacyTrack(*tracks.micURL, completion.folder, u"mic"_s, files);

    // The live transcript object itself is shared, not copied, so segments gathered during the
    // recording are what runRecordingCompletion counts. A transcript created here gets no
    // segments, which sends the meeting down the full-audio path.
    if (m_activeTranscript) {
        completion.transcript = m_activeTranscript;
    } else {
        auto created = std::make_shared<MeetingTranscript>();
        created->sessionID = QUuid::createUuid();
        created->meetingName = completion.title;
        created->appName = completion.appName;
        created->startDate = now;
        completion.transcript = std::move(created);
    }
    MeetingTranscript& transcript = *completion.transcript;
    transcript.meetingName = completion.title;
    transcript.setTrackURLs(completion.primaryFile, completion.microphoneFile, true);
    // The end comes from the audio's length, not from the clock, so time spent stopping does not
    // count. It is rounded to whole milliseconds: 61.2346 s adds 61235 ms.
    transcript.endDate = transcript.startDate.addMSecs(std::llround(tracks.duration * 1000.0));
    transcript.isRecording = false;
    publishTranscriptChange();

    QCoro::Task<> running = runRecordingCompletion(completion);
    co_await std::move(running);
}

// Chooses between the two sources of text. Without live segments every track must be transcribed
// whole, or the placeholder note is committed instead; with them only the uncovered tails are
// added, and a failed tail does not stop the commit. The QPointer is tested after each wait that
// is followed by more work, because the coordinator can be destroyed while this is suspended.
QCoro::Task<> MeetingCoordinator::runRecordingCompletion(MeetingRecordingCompletion& completion) {
    QPointer<MeetingCoordinator> self(this);
    // Counted before anything is appended. finishRecordingCompletion uses this number to tell
    // live-clock times from file-clock times; counted after the fallback, whole-track segments
    // would pass for live ones and be shifted by the wrong rule.
    completion.liveSegmentCount = completion.transcript->segments.size();
    if (completion.liveSegmentCount == 0) {
        logLine(kCoordinatorTag, u"No live segments, transcribing full audio..."_s);
        QCoro::Task<bool> fallback = runFullAudioFallback(completion);
        const bool covered = co_await std::move(fallback);
        // Tested before covered, because the fallback also returns false when the coordinator is
        // gone, and no placeholder can be committed then.
        if (!self)
            co_return;
        if (!covered) {
            QCoro::Task<> placeholder = commitRecoveryPlaceholder(completion);
            co_await std::move(placeholder);
            if (!self)
                co_return;
            // commitRecoveryPlaceholder leaves the session active, unlike commitMeeting, which
            // clears it on its own.
            clearActiveSession();
            co_return;
        }
    } else {
        logLine(kCoordinatorTag,
                u"Using "_s + QString::number(completion.liveSegmentCount) + u" segments from live pipeline"_s);
        QCoro::Task<> tails = runLiveTails(completion);
        co_await std::move(tails);
        if (!self)
            co_return;
    }
    QCoro::Task<> finishing = finishRecordingCompletion(completion);
    co_await std::move(finishing);
}

// Handles the primary track, then a separate microphone track, with the same steps: find the cut,
// transcribe from there, and merge only a complete result. Cuts and merged segments are on the
// live clock; transcribeTrackTail converts to file time and back.
QCoro::Task<> MeetingCoordinator::runLiveTails(MeetingRecordingCompletion& completion) {
    QPointer<MeetingCoordinator> self(this);
    const MeetingFinalizedTracks& tracks = completion.tracks;
    const bool primaryIsMicrophone = completion.primaryIsMicrophone();
    // A reference to the member, not a copy, so the leads and both coverage ends are read from it
    // before the first co_await; afterwards it may no longer describe this meeting.
    const std::optional<Journal>& journal = m_activeSessionJournal;

    const MeetingTailLeads leads =
        meetingTailLeads(journal ? journal->timelineLead : std::nullopt, primaryIsMicrophone);
    completion.primaryLead = leads.primary;
    completion.microphoneLead = leads.microphone;

    // A microphone recording handed over as the primary track has its live
    // windows journaled under the microphone track.
    const bool primaryReadsMicrophoneWindows = primaryIsMicrophone && !completion.microphoneFile;
    if (journal) {
        completion.primaryCoverageEnd = liveTranscriptionCoverageSeconds(
            primaryReadsMicrophoneWindows ? windowsOf(journal->microphoneTrack) : windowsOf(journal->systemTrack));
        completion.microphoneCoverageEnd = liveTranscriptionCoverageSeconds(windowsOf(journal->microphoneTrack));
    }
    const double duration = tracks.duration;
    // Taken once and shared by both tails: time the primary tail uses up is no longer there for
    // the microphone's.
    completion.deadline = stopTransactionDeadline();
    bool tailRan = false;
    // A merged tail is on the panel at once, and saved at once as a live
    // window's text is: a kill before the commit must not take it, and the
    // recovery reads the live clock's times, as a tail's are.
    const auto saveMergedTail = [this, &completion] {
        publishTranscriptChange();
        try {
            // A failed save does not end the completion. The lines go to the reserve, and
            // commitMeeting saves the manifest again at the end.
            m_store.saveManifest(*completion.transcript, completion.folder);
        } catch (const std::exception& error) {
            logLine(kCoordinatorTag, u"Failed to persist live transcript: "_s + describeMeetingError(error));
            m_store.keepUnsavedLinesInReserve(*completion.transcript, completion.folder);
        }
    };

    if (meetingTrackNeedsTail(duration, completion.primaryCoverageEnd)) {
        // The cut point, not the raw coverage end, is used both as the start of the transcription
        // and as the place of the merge. The two must stay equal, or text would be doubled or lost
        // around the seam.
        completion.primaryTailStart = ChunkedTranscriptionPipeline::liveCoverageCutPoint(
            sideRanges(completion.transcript->segments, primaryIsMicrophone), completion.primaryCoverageEnd);
        logLine(kCoordinatorTag,
                tailLine(u"Primary"_s, completion.primaryCoverageEnd, duration, completion.primaryTailStart));
        QCoro::Task<MeetingTrackTranscriptionResult> tail =
            transcribeTrackTail(completion.primaryFile, tracks.primarySpeaker, completion.deadline, duration,
                                completion.primaryTailStart, completion.primaryLead);
        const MeetingTrackTranscriptionResult result = co_await std::move(tail);
        if (!self)
            co_return;
        // A partial tail is dropped whole, even if it holds segments. The live text then stands as
        // it was and the meeting is marked incomplete.
        if (result.complete) {
            mergeTailSegments(completion.transcript->segments, result.segments, primaryIsMicrophone,
                              completion.primaryTailStart);
            saveMergedTail();
        } else {
            completion.incomplete = true;
        }
        tailRan = true;
    }

    // Needs a file of its own: a microphone recording that came in as the primary track was
    // already handled above.
    if (completion.microphoneFile && meetingTrackNeedsTail(duration, completion.microphoneCoverageEnd)) {
        // Only the microphone side is looked at, so a system tail merged just before cannot move
        // this cut.
        completion.microphoneTailStart = ChunkedTranscriptionPipeline::liveCoverageCutPoint(
            sideRanges(completion.transcript->segments, true), completion.microphoneCoverageEnd);
        logLine(kCoordinatorTag,
                tailLine(u"Mic"_s, completion.microphoneCoverageEnd, duration, completion.microphoneTailStart));
        QCoro::Task<MeetingTrackTranscriptionResult> tail =
            transcribeTrackTail(*completion.microphoneFile, SpeakerLabel::me(), completion.deadline, duration,
                                completion.microphoneTailStart, completion.microphoneLead);
        const MeetingTrackTranscriptionResult result = co_await std::move(tail);
        if (!self)
            co_return;
        if (result.complete) {
            mergeTailSegments(completion.transcript->segments, result.segments, true,
                              completion.microphoneTailStart);
            saveMergedTail();
        } else {
            completion.incomplete = true;
        }
        tailRan = true;
    }

    // Written even when every tail succeeded. The coverage ends are those of the live text before
    // the tails, so the journal shows how much had to be filled in.
    if (tailRan || tracks.captureIncomplete)
        journalCoverageGap(completion.incomplete, completion.primaryCoverageEnd, completion.microphoneCoverageEnd,
                           duration);
}

// All or nothing: the transcript is touched only once each existing track has been transcribed
// completely. On false it is unchanged, and the caller commits the placeholder.
QCoro::Task<bool> MeetingCoordinator::runFullAudioFallback(MeetingRecordingCompletion& completion) {
    QPointer<MeetingCoordinator> self(this);
    const MeetingFallbackLeads leads =
        meetingFallbackLeads(m_activeSessionJournal ? m_activeSessionJournal->timelineLead : std::nullopt);
    const SpeakerLabel primarySpeaker = completion.tracks.primarySpeaker;
    const double duration = completion.tracks.duration;
    // Microphone audio gets the system lead and system audio the microphone lead. A recording with
    // only a microphone arrives as the primary track, so it needs the same value that the separate
    // microphone track is given below.
    const double primaryAllowance =
        !completion.microphoneFile && primarySpeaker.isMe() ? leads.system : leads.microphone;

    QCoro::Task<MeetingTrackTranscriptionResult> primaryRun =
        transcribeWholeTrack(completion.primaryFile, primarySpeaker, duration, primaryAllowance);
    MeetingTrackTranscriptionResult result = co_await std::move(primaryRun);
    if (!self)
        co_return false;
    // After an incomplete primary track the microphone is not transcribed at all, since the result
    // could no longer be used.
    if (result.complete && completion.microphoneFile) {
        QCoro::Task<MeetingTrackTranscriptionResult> microphoneRun =
            transcribeWholeTrack(*completion.microphoneFile, SpeakerLabel::me(), duration, leads.system);
        MeetingTrackTranscriptionResult microphone = co_await std::move(microphoneRun);
        if (!self)
            co_return false;
        result.segments.append(microphone.segments);
        // Plain assignment is enough: this branch is reached only with a complete primary, so the
        // microphone's outcome decides for both.
        result.complete = microphone.complete;
    }
    if (!result.complete)
        co_return false;
    completion.transcript->segments.append(result.segments);
    publishTranscriptChange();
    co_return true;
}

QCoro::Task<MeetingTrackTranscriptionResult>
MeetingCoordinator::transcribeTrackTail(QString file, SpeakerLabel speaker, std::optional<double> deadline,
                                        double duration, double tailStart, double lead) {
    QPointer<MeetingCoordinator> self(this);
    // The live clock's cut in the file's own time.
    const double start = tailStart > 0 ? tailStart + lead : 0.0;
    MeetingTrackTranscriptionParameters parameters{
        .transcriber = defaultWindowTranscriber(*m_appState),
        .speaker = speaker,
        .expectedSeconds = duration,
        .startSeconds = start,
        .leadSeconds = 0,
        // The completion is the stop; a meeting starting meanwhile must not
        // cut it short.
        .ignoreLifecycle = true,
        .deadline = deadline,
        .lifecycleBusy = nullptr,
        .clock = m_clock,
        .stopToken = std::nullopt,
    };
    MeetingTrackTranscriptionResult result;
    // The reader is lent to the streamed run by reference, so the run has to be awaited inside
    // this scope.
    if (std::unique_ptr<MeetingTrackWindowReader> reader = MeetingTrackWindowReader::open(*m_trackMedia, file)) {
        QCoro::Task<MeetingTrackTranscriptionResult> streamed = transcribeStreamedTrack(*reader, parameters);
        result = co_await std::move(streamed);
    } else {
        QCoro::Task<std::optional<std::vector<float>>> decoding = decodeFallbackTrack(*m_trackDecoder, file);
        std::optional<std::vector<float>> samples = co_await std::move(decoding);
        if (!self || !samples)
            co_return MeetingTrackTranscriptionResult{};
        // Rounded down, so a start that falls between two samples keeps the earlier one.
        const auto drop = start > 0 ? static_cast<std::size_t>(std::floor(start * kTrackSampleRate)) : 0;
        // The file ends at or before the cut, so there is nothing to transcribe. That counts as
        // complete if the file is nearly as long as the recording, short by at most a fifth or 10
        // s, whichever is less. For 3600 s the file must reach 3590 s, for 30 s it must reach 24
        // s.
        if (drop >= samples->size()) {
            const double needed = duration < 0 ? 0.0 : duration - std::min(0.2 * duration, 10.0);
            co_return MeetingTrackTranscriptionResult{
                {}, needed <= static_cast<double>(samples->size()) / kTrackSampleRate};
        }
        // From here the first sample lies at the start position, while the parameters still carry
        // that position as startSeconds; the two belong together.
        samples->erase(samples->begin(), samples->begin() + static_cast<std::ptrdiff_t>(drop));
        QCoro::Task<MeetingTrackTranscriptionResult> decoded =
            transcribeDecodedTrack(std::move(*samples), parameters);
        result = co_await std::move(decoded);
    }
    // Both ways of reading give file times. Taking the lead off again puts the tail on the live
    // clock, where the merge compares it with the cut: 1201.5 s becomes 1200 s.
    result.segments = shiftedBackByLead(std::move(result.segments), lead);
    co_return result;
}

// Unlike a tail, a whole track has no deadline and its times are not shifted back by the lead:
// they stay on the file's own clock until finishRecordingCompletion aligns the tracks. The
// allowance is passed on as leadSeconds.
QCoro::Task<MeetingTrackTranscriptionResult>
MeetingCoordinator::transcribeWholeTrack(QString file, SpeakerLabel speaker, double duration, double allowance) {
    MeetingTrackTranscriptionParameters parameters{
        .transcriber = defaultWindowTranscriber(*m_appState),
        .speaker = speaker,
        .expectedSeconds = duration,
        .startSeconds = 0,
        .leadSeconds = allowance,
        .ignoreLifecycle = true,
        .deadline = std::nullopt,
        .lifecycleBusy = nullptr,
        .clock = m_clock,
        .stopToken = std::nullopt,
    };
    QCoro::Task<MeetingTrackTranscriptionResult> running = transcribeTrackFile(std::move(file), parameters);
    co_return co_await std::move(running);
}

// Takes its arguments by value, so they stay alive in this frame across the waits, whatever the
// caller does with its own.
QCoro::Task<MeetingTrackTranscriptionResult>
MeetingCoordinator::transcribeTrackFile(QString file, MeetingTrackTranscriptionParameters parameters) {
    QPointer<MeetingCoordinator> self(this);
    if (std::unique_ptr<MeetingTrackWindowReader> reader = MeetingTrackWindowReader::open(*m_trackMedia, file)) {
        QCoro::Task<MeetingTrackTranscriptionResult> streamed = transcribeStreamedTrack(*reader, parameters);
        co_return co_await std::move(streamed);
    }
    // A track the window reader cannot open is decoded whole.
    QCoro::Task<std::optional<std::vector<float>>> decoding = decodeFallbackTrack(*m_trackDecoder, file);
    std::optional<std::vector<float>> samples = co_await std::move(decoding);
    // The coordinator may have gone during the decoding, or the file could not be decoded; either
    // way a default result without segments is returned.
    if (!self || !samples)
        co_return MeetingTrackTranscriptionResult{};
    QCoro::Task<MeetingTrackTranscriptionResult> decoded = transcribeDecodedTrack(std::move(*samples), parameters);
    co_return co_await std::move(decoded);
}
