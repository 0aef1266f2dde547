/*
 * Turns a track's audio into transcript segments and a transcript into note text. The streamed
 * path reads windows from a reader, the decoded path cuts up samples already in memory; both ask
 * mayContinue() before a piece, await the transcriber and pass its outcome to
 * meetingWindowSegments(). A failure or a refusal to continue ends the run with the segments
 * gathered so far. The other functions measure a track's length, work out how much microphone
 * audio to read, and start a file inspection.
 */
#include "meeting/coordinator/MeetingTrackTranscription.h"

#include "core/CharacterClasses.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "meeting/RecoveredMeetingTranscript.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/MeetingTrackSelection.h"
#include "meeting/coordinator/MeetingTrackWindowReader.h"
#include "meeting/store/MeetingWordTiming.h"
#include "platform/media/MediaDecoder.h"
#include "text/StatusPlaceholderTexts.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

// Named: the library builds in unity batches, where the window reader's own
// helpers may sit beside these.
namespace track_transcription {

constexpr double kWindowSeconds = MeetingTrackWindowReader::kWindowSeconds;
constexpr double kSampleRate = MeetingTrackWindowReader::kSampleRate;
constexpr size_t kChunkSamples = 480'000;

QString wholeSeconds(double seconds) {
    return QString::number(static_cast<qint64>(seconds));
}

// Whether the next window may start.
bool mayContinue(const MeetingTrackTranscriptionParameters& parameters) {
    // ignoreLifecycle lifts the busy check alone; a stop request and the deadline still apply. The
    // deadline is compared with monotonic seconds, so it must be given on that scale, and reaching
    // it exactly still allows a window.
    if (parameters.stopToken && parameters.stopToken->stop_requested())
        return false;
    if (!parameters.ignoreLifecycle && parameters.lifecycleBusy && parameters.lifecycleBusy())
        return false;
    if (parameters.deadline && parameters.clock.monotonicSeconds() > *parameters.deadline)
        return false;
    return true;
}

RecoveredMeetingTranscript::Segment noteSegment(const TranscriptSegment& segment) {
    RecoveredMeetingTranscript::Segment plain;
    plain.speaker = segment.speaker.isMe() ? RecoveredMeetingTranscript::Segment::Speaker::me
                                           : RecoveredMeetingTranscript::Segment::Speaker::remote;
    plain.remoteName = segment.speaker.isMe() ? std::nullopt : segment.speaker.name;
    plain.startTime = segment.startTime;
    plain.endTime = segment.endTime;
    plain.text = segment.text;
    plain.id = segment.id;
    return plain;
}

} // namespace track_transcription

namespace tt = track_transcription;

std::optional<TranscriptSegment> meetingWindowSegment(const MeetingChunkTranscriptionOutcome& outcome,
                                                      const SpeakerLabel& speaker, double windowStart,
                                                      double windowEnd, double expectedSeconds) {
    // No segment is not a failure: an outcome without text, or with text that has no letter, such
    // as "...", yields nothing and the calling loops go on.
    if (outcome.kind != MeetingChunkTranscriptionOutcome::Kind::completed || !outcome.text)
        return std::nullopt;
    const QString trimmed = outcome.text->trimmed();
    if (trimmed.isEmpty() || !containsAnyLetter(trimmed))
        return std::nullopt;
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = speaker;
    segment.startTime = windowStart;
    // The last window can reach past the expected length: with windowEnd 62 and expectedSeconds 60
    // the segment ends at 60.
    segment.endTime = std::min(windowEnd, expectedSeconds);
    segment.text = trimmed;
    // The words come with the untrimmed text, so they are carried over to the trimmed one before
    // sentences are timed on it. The sentence step also needs the clamped end time set above.
    const auto words = carryTimedWordsToText(outcome.words, *outcome.text, trimmed);
    segment.sentences = timedSentencesForSegment(trimmed, words, segment.startTime, segment.endTime);
    return segment;
}

QList<TranscriptSegment> meetingWindowSegments(const MeetingChunkTranscriptionOutcome& outcome,
                                               const SpeakerLabel& speaker, double windowStart, double windowEnd,
                                               double expectedSeconds) {
    std::optional<TranscriptSegment> window =
        meetingWindowSegment(outcome, speaker, windowStart, windowEnd, expectedSeconds);
    if (!window)
        return {};
    // Without timed sentences the whole window stays one segment, so its text is not lost.
    if (!window->sentences || window->sentences->isEmpty())
        return {std::move(*window)};
    QList<TranscriptSegment> lines;
    lines.reserve(window->sentences->size());
    for (const MeetingTimedSentence& sentence : *window->sentences) {
        TranscriptSegment line;
        line.id = QUuid::createUuid();
        line.speaker = speaker;
        line.startTime = sentence.startTime;
        line.endTime = sentence.endTime;
        line.text = sentence.text;
        line.sentences = QList<MeetingTimedSentence>{sentence};
        lines.append(std::move(line));
    }
    return lines;
}

QCoro::Task<MeetingTrackTranscriptionResult> transcribeStreamedTrack(MeetingTrackWindowReader& reader,
                                                                     MeetingTrackTranscriptionParameters parameters) {
    MeetingTrackTranscriptionResult result;
    // The smaller length bounds the loop: a short file is not read past its end, and a longer one
    // is not transcribed beyond the expected length.
    const double end = std::min(parameters.expectedSeconds, reader.trackSeconds());
    double position = parameters.startSeconds;
    while (position < end) {
        if (!tt::mayContinue(parameters))
            co_return result;
        const std::optional<std::vector<float>> samples =
            co_await reader.readWindow(position, std::min(end - position, tt::kWindowSeconds));
        // No value means the read failed and ends the run here; an empty vector means no more
        // audio and goes on to the completeness check below.
        if (!samples) {
            logLine(kCoordinatorTag, u"Streamed window read failed at "_s + tt::wholeSeconds(position) + u"s"_s);
            co_return result;
        }
        if (samples->empty())
            break;
        // Measured from the samples received, so a short read gives an earlier end than the
        // requested window.
        const double windowEnd = position + static_cast<double>(samples->size()) / tt::kSampleRate;
        const MeetingChunkTranscriptionOutcome outcome = co_await parameters.transcriber(*samples);
        if (outcome.kind == MeetingChunkTranscriptionOutcome::Kind::failed) {
            logLine(kCoordinatorTag, u"Streamed window at "_s + tt::wholeSeconds(position) + u"s failed"_s);
            co_return result;
        }
        result.segments.append(
            meetingWindowSegments(outcome, parameters.speaker, position, windowEnd, parameters.expectedSeconds));
        // Advances by a full window whatever the read returned, so window starts stay at
        // startSeconds plus whole multiples of kWindowSeconds.
        position += tt::kWindowSeconds;
    }
    // Judged by the file's length, not by the position the loop reached; runs that failed or were
    // refused have returned before this.
    result.complete =
        isMeetingTrackComplete(parameters.expectedSeconds, parameters.leadSeconds, reader.trackSeconds());
    if (!result.complete)
        logLine(kCoordinatorTag, u"Streamed track ends at "_s + tt::wholeSeconds(reader.trackSeconds()) +
                                     u"s of expected "_s + tt::wholeSeconds(parameters.expectedSeconds) +
                                     u"s — incomplete"_s);
    co_return result;
}

QCoro::Task<MeetingTrackTranscriptionResult> transcribeDecodedTrack(std::vector<float> samples,
                                                                    MeetingTrackTranscriptionParameters parameters) {
    MeetingTrackTranscriptionResult result;
    // samples[0] lies at startSeconds, so the wanted count covers the time from there to
    // expectedSeconds, rounded up to a whole sample. A non-finite or negative value becomes 0
    // before the cast, because converting it to size_t would be undefined; nothing is transcribed
    // then.
    const double wanted = std::ceil((parameters.expectedSeconds - parameters.startSeconds) * tt::kSampleRate);
    const size_t usable =
        std::min(static_cast<size_t>(std::max(std::isfinite(wanted) ? wanted : 0.0, 0.0)), samples.size());
    // 1,000,000 usable samples give pieces starting at 0, 480,000 and 960,000, the last holding
    // 40,000.
    for (size_t first = 0; first < usable; first += tt::kChunkSamples) {
        if (!tt::mayContinue(parameters))
            co_return result;
        const size_t last = std::min(first + tt::kChunkSamples, usable);
        std::vector<float> chunk(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                 samples.begin() + static_cast<std::ptrdiff_t>(last));
        const MeetingChunkTranscriptionOutcome outcome = co_await parameters.transcriber(std::move(chunk));
        if (outcome.kind == MeetingChunkTranscriptionOutcome::Kind::failed) {
            logLine(kCoordinatorTag, u"Archived track chunk at sample "_s + QString::number(first) + u" failed"_s);
            co_return result;
        }
        const double chunkStart = parameters.startSeconds + static_cast<double>(first) / tt::kSampleRate;
        const double chunkEnd = parameters.startSeconds + static_cast<double>(last) / tt::kSampleRate;
        result.segments.append(
            meetingWindowSegments(outcome, parameters.speaker, chunkStart, chunkEnd, parameters.expectedSeconds));
    }
    // Counts all samples, not just the usable ones, so audio past the expected length still adds
    // to the coverage.
    const double covered = parameters.startSeconds + static_cast<double>(samples.size()) / tt::kSampleRate;
    result.complete = isMeetingTrackComplete(parameters.expectedSeconds, parameters.leadSeconds, covered);
    if (!result.complete)
        logLine(kCoordinatorTag, u"Decoded track covers "_s + tt::wholeSeconds(covered) + u"s of expected "_s +
                                     tt::wholeSeconds(parameters.expectedSeconds) + u"s — incomplete"_s);
    co_return result;
}

MeetingNoteText meetingNoteText(const MeetingTranscript& transcript, bool microphonePresent) {
    RecoveredMeetingTranscript plain;
    for (const TranscriptSegment& segment : transcript.segments)
        plain.segments.append(tt::noteSegment(segment));
    // Without texts the note shows the no-speech placeholder, has no timestamped version and
    // returns false as its last field.
    const std::optional<RecoveredMeetingTranscript::NoteTexts> texts = plain.noteTexts(microphonePresent);
    if (!texts)
        return {kNoSpeechDetectedText.text(), std::nullopt, false};
    return {texts->displayText, texts->timestampedText, true};
}

std::optional<double> meetingTrackDuration(MediaDecoder& media, const QString& path) {
    try {
        const MediaAudioFormat format = media.openAudioFile(path)->format();
        // Written as a negation so that NaN is rejected along with zero and negative rates before
        // the division.
        if (!(format.sampleRate > 0))
            return std::nullopt;
        return static_cast<double>(format.frameCount) / format.sampleRate;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double microphoneReadDuration(double systemSeconds, std::optional<double> microphoneFileSeconds,
                              const std::optional<MeetingSessionJournal>& journal) {
    // Without a journaled lead and a finite, positive file length there is nothing to extend the
    // read with, so the system length stands.
    if (!journal || !journal->timelineLead || !microphoneFileSeconds || !std::isfinite(*microphoneFileSeconds) ||
        !(*microphoneFileSeconds > 0))
        return systemSeconds;
    const MeetingSessionJournal::TimelineLead& lead = *journal->timelineLead;
    if (lead.sampleRate <= 0 || (lead.systemSamples == 0 && lead.microphoneSamples == 0))
        return systemSeconds;
    const double late = static_cast<double>(lead.systemSamples - lead.microphoneSamples) / lead.sampleRate;
    // With systemSeconds 60, a microphone file of 58 s and 48,000 system samples against 0 at a
    // rate of 16,000, late is 3, reach is 61 and 61 is returned. A difference of 15 s would add
    // just 10, a negative one adds nothing, and the result does not fall below systemSeconds.
    const double reach = *microphoneFileSeconds + (late >= 0 ? std::min(late, 10.0) : 0.0);
    return std::max(systemSeconds, reach);
}

QCoro::Task<std::optional<MeetingAudioRecovery::Inspection>> inspectTrackDetached(QString path, FileOps& files,
                                                                                  const AudioFileProbe& probe) {
    // Hands back the inner task without being a coroutine itself; files and probe must outlive
    // that task.
    return inspectMeetingTrackFileInBackground(std::move(path), files, probe);
}
