#pragma once

#include "meeting/MeetingChunkTranscriptionOutcome.h"
#include "meeting/store/MeetingAudioRecovery.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTranscript.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

class AudioFileProbe;
class Clock;
class FileOps;
class MediaDecoder;
class MeetingTrackWindowReader;

// Transcribes one window of 16 kHz mono float samples of a finished track.
using MeetingWindowTranscriber = std::function<QCoro::Task<MeetingChunkTranscriptionOutcome>(std::vector<float>)>;

// How one finished track is transcribed, window by window.
struct MeetingTrackTranscriptionParameters {
    MeetingWindowTranscriber transcriber;
    // `me` for the microphone, an unnamed `remote` for the far side.
    SpeakerLabel speaker;
    // How far into the track the meeting should reach, in seconds.
    double expectedSeconds = 0;
    // Where reading begins: 0 for a whole track, the tail's start for a tail.
    double startSeconds = 0;
    // How late the track started on the session clock; only the
    // completeness rule reads it.
    double leadSeconds = 0;
    // When false the run stops before the next window once `lifecycleBusy`
    // says a meeting starts, records or stops.
    bool ignoreLifecycle = false;
    // Monotonic seconds of `clock` after which no new window starts.
    std::optional<double> deadline;
    std::function<bool()> lifecycleBusy;
    const Clock& clock;
    // Asked before every window: a stopped run ends incomplete.
    std::optional<std::stop_token> stopToken;
};

// The segments gathered, in window order, and whether the track covered as
// much of the meeting as it should. A run that stopped early keeps what it
// had and is incomplete.
struct MeetingTrackTranscriptionResult {
    QList<TranscriptSegment> segments;
    bool complete = false;
};

// The track read through `reader`, 30 s at a time from the start up to the
// shorter of the expected length and the track. A window that reads as
// empty ends the track; a failed read or transcription stops it,
// incomplete. GUI thread; the reader must outlive the task.
QCoro::Task<MeetingTrackTranscriptionResult> transcribeStreamedTrack(MeetingTrackWindowReader& reader,
                                                                     MeetingTrackTranscriptionParameters parameters);

// The same over a track decoded whole (the samples begin at `startSeconds`),
// in chunks of 480,000 samples. GUI thread.
QCoro::Task<MeetingTrackTranscriptionResult> transcribeDecodedTrack(std::vector<float> samples,
                                                                    MeetingTrackTranscriptionParameters parameters);

// The segment a window's text gives, or none when its trimmed text is empty
// or holds no letter: trimmed, ending at the earlier of the window's end and
// the expected length, its sentences timed from the window's words.
std::optional<TranscriptSegment> meetingWindowSegment(const MeetingChunkTranscriptionOutcome& outcome,
                                                      const SpeakerLabel& speaker, double windowStart,
                                                      double windowEnd, double expectedSeconds);
// The lines a finished track's window adds to the transcript: one segment
// per timed sentence of that window segment, each at its own time, so that a
// line says when it was said rather than when its 30-s window began. The
// window segment itself when its words are not timed; none when it has no
// text.
QList<TranscriptSegment> meetingWindowSegments(const MeetingChunkTranscriptionOutcome& outcome,
                                               const SpeakerLabel& speaker, double windowStart, double windowEnd,
                                               double expectedSeconds);

// The texts a meeting's note shows: the speaker-labelled transcript with a
// microphone track, else the spoken paragraphs; "No speech detected" when
// nothing was spoken, and then no timestamped text.
struct MeetingNoteText {
    QString text;
    std::optional<QString> timestampedText;
    bool hasSpeech = false;
    bool operator==(const MeetingNoteText&) const = default;
};
MeetingNoteText meetingNoteText(const MeetingTranscript& transcript, bool microphonePresent);

// A track file's length: its frames over its sample rate; none when it does
// not open as audio or declares no rate.
std::optional<double> meetingTrackDuration(MediaDecoder& media, const QString& path);

// How far to read the microphone track of a meeting without an end time:
// its file length plus the microphone's late start (at most 10 s), and never
// less than the system length, which it is without a journaled lead or a
// usable file length.
double microphoneReadDuration(double systemSeconds, std::optional<double> microphoneFileSeconds,
                              const std::optional<MeetingSessionJournal>& journal);

// A track file's inspection, run on the thread pool; none when it is not
// readable audio.
QCoro::Task<std::optional<MeetingAudioRecovery::Inspection>> inspectTrackDetached(QString path, FileOps& files,
                                                                                  const AudioFileProbe& probe);
