// What a stopped meeting becomes: real track files in the session folder,
// live text and journaled windows reported as the pipeline does, a scripted
// window transcriber, and what manifest, journal, note list, mixer and log
// show afterwards.

#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "core/StoredJson.h"
#include "fakes/meeting/MeetingTrackFixtures.h"
#include "library/record/Message.h"
#include "meeting/capture/MeetingCaptureStopResult.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <deque>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;
using Lifecycle = Journal::Lifecycle;
using Terminal = Journal::LiveTranscriptionWindow::Terminal;
using Outcome = MeetingChunkTranscriptionOutcome;

constexpr qint64 kRate = 16000;

// Window by window: the next scripted outcome, silence once the script
// has run out. Records each window's length in seconds.
struct WindowScript {
    std::deque<Outcome> outcomes;
    std::vector<double> windowSeconds;
};

QCoro::Task<Outcome> scriptedWindow(WindowScript* script, std::vector<float> samples) {
    script->windowSeconds.push_back(static_cast<double>(samples.size()) / kRate);
    if (script->outcomes.empty())
        co_return Outcome::completed(std::nullopt, std::nullopt);
    Outcome next = script->outcomes.front();
    script->outcomes.pop_front();
    co_return next;
}

Outcome said(const QString& text) {
    return Outcome::completed(text, std::nullopt);
}

// Tone tracks of any length, made once per binary: AAC for the system side,
// 16-bit PCM for the microphone, as the capture writes them.
class LongTracks {
public:
    static LongTracks& shared() {
        static LongTracks tracks;
        return tracks;
    }
    QString path(const QString& kind, double seconds) {
        const QString name = kind + u"-"_s + QString::number(seconds) + (kind == u"system"_s ? u".m4a"_s : u".wav"_s);
        const QString at = m_dir.file(name);
        if (QFile::exists(at))
            return at;
        bool made = false;
        if (kind == u"system"_s)
            made = runTrackTool(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                              u"sine=frequency=440:sample_rate=16000:duration="_s +
                                                  QString::number(seconds),
                                              u"-c:a"_s, u"aac"_s, u"-f"_s, u"mp4"_s, at});
        else
            made = runTrackTool(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, at,
                                           u"synth"_s, QString::number(seconds), u"sine"_s, u"220"_s});
        if (!made)
            throw std::runtime_error("cannot make a long track");
        return at;
    }

private:
    TempDir m_dir;
};

// A track of `seconds` that every callback reached, its writer finished.
MeetingTrackCaptureReceipt captured(double seconds) {
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(std::nullopt);
    receipt.requested = true;
    receipt.transport.firstCallbackOffsetSeconds = 0;
    receipt.transport.lastCallbackEndOffsetSeconds = seconds;
    receipt.transport.sessionDurationAtCheckpointSeconds = seconds;
    receipt.transport.callbackBufferCount = static_cast<qint64>(seconds * 100);
    receipt.transport.normalizedSampleCount = static_cast<qint64>(seconds * kRate);
    receipt.transport.writerAcceptedBufferCount = receipt.transport.callbackBufferCount;
    receipt.captureWriterState = MeetingTrackWriterState::finished;
    return receipt;
}

ChunkedTranscriptionWindowResult window(MeetingAudioStream stream, double start, double end,
                                        Terminal terminal = Terminal::speech) {
    ChunkedTranscriptionWindowResult result;
    result.stream = stream;
    result.window.startSample = std::llround(start * kRate);
    result.window.sampleCount = std::llround((end - start) * kRate);
    result.terminal = terminal;
    return result;
}

// Drops the microphone segments whose text is "echo", with a record when
// it dropped any or when `recordAlways` asks for one.
class ScriptedEchoSuppression final : public MeetingEchoSuppression {
public:
    int runs = 0;
    bool recordAlways = false;
    MeetingEchoSuppressionOutcome apply(const QList<TranscriptSegment>& segments,
                                        MeetingEchoSuppressionPass pass) override {
        ++runs;
        MeetingEchoSuppressionOutcome outcome;
        outcome.receipt.pass = pass;
        outcome.receipt.recordedAt = QDateTime::fromSecsSinceEpoch(1, QTimeZone::utc());
        MeetingEchoSuppressionRecord record{pass, QDateTime::fromSecsSinceEpoch(1, QTimeZone::utc()), {}};
        if (recordAlways) {
            // A record, but nothing dropped or trimmed: the input must stand,
            // whatever the output says.
            outcome.record = record;
            return outcome;
        }
        for (const TranscriptSegment& segment : segments) {
            if (segment.speaker.isMe() && segment.text == u"echo"_s) {
                ++outcome.receipt.stats.droppedSegments;
                record.suppressed.append({segment.id, segment.startTime, segment.endTime, segment.text, {}, {}});
            } else {
                outcome.segments.append(segment);
            }
        }
        if (outcome.receipt.stats.droppedSegments > 0)
            outcome.record = record;
        return outcome;
    }
};

// Files open only through the asset reader, as a track the window reader
// cannot read but the fallback decodes.
class AssetOnlyMedia final : public MediaDecoder {
public:
    std::unique_ptr<MediaAudioReader> openAudioFile(const QString&) override {
        throw MediaError(MediaError::Kind::open, QStringLiteral("no audio-file reader here"));
    }
    std::unique_ptr<MediaAudioReader> openAsset(const QString& path) override {
        return FfmpegMediaDecoder::shared().openAsset(path);
    }
};

struct Line {
    bool me;
    double start;
    double end;
    QString text;
    bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
    *out << (line.me ? "me " : "remote ") << line.start << "-" << line.end << " " << line.text.toStdString();
}

// Times to the hundredth: a decoded AAC track is a few samples longer or
// shorter than its nominal length.
double hundredths(double seconds) {
    return std::round(seconds * 100) / 100;
}

std::vector<Line> linesOf(const QList<TranscriptSegment>& segments) {
    std::vector<Line> lines;
    for (const TranscriptSegment& segment : segments)
        lines.push_back({segment.speaker.isMe(), hundredths(segment.startTime), hundredths(segment.endTime),
                         segment.text});
    return lines;
}

class MeetingCoordinatorCompletion : public MeetingCoordinatorFixture {
protected:
    MeetingCoordinatorCompletion() {
        rebuild(nullptr);
        appState.chunkTranscriber = [this](std::vector<float> samples) {
            return scriptedWindow(&script, std::move(samples));
        };
    }

    void SetUp() override { REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s); }

    void rebuild(MediaDecoder* media) {
        coordinator.reset();
        MeetingCoordinatorServices withCompletion = services(appState, clock);
        withCompletion.mixer = &mixer;
        withCompletion.echoSuppression = &echo;
        withCompletion.trackMedia = media;
        coordinator = std::make_unique<MeetingCoordinator>(withCompletion);
        coordinator->configure();
    }

    // A next meeting gets a folder of its own.
    void nextMeeting() {
        clock.setNowSeconds(clock.nowSeconds() + 3600);
        script = {};
        mixer.mixes.clear();
        echo = {};
    }
    void live(bool me, double start, double end, const QString& text) {
        ChunkedTranscriptResult result;
        result.source = me ? SpeakerLabel::me() : SpeakerLabel::remote();
        result.startTime = start;
        result.endTime = end;
        result.text = text;
        ASSERT_TRUE(pipeline().deliverSegment(result));
    }
    void covered(MeetingAudioStream stream, double seconds) {
        QList<ChunkedTranscriptionWindowResult> windows;
        for (double at = 0; at < seconds; at += 30)
            windows.append(window(stream, at, std::min(at + 30, seconds)));
        coordinator->recordProcessedWindows(windows);
    }
    void coveredBoth(double systemSeconds, double microphoneSeconds) {
        covered(MeetingAudioStream::system, systemSeconds);
        covered(MeetingAudioStream::microphone, microphoneSeconds);
    }
    void lead(qint64 systemSamples, qint64 microphoneSamples) {
        ASSERT_TRUE(coordinator->journalTimelineLead(
            Journal::TimelineLead{systemSamples, microphoneSamples, static_cast<int>(kRate), false, std::nullopt}));
    }
    QString place(const QString& kind, double seconds) {
        const QString at =
            QDir(folder()).filePath(kind == u"system"_s ? u"system.m4a"_s : u"mic.wav"_s);
        QFile::remove(at);
        if (!QFile::copy(LongTracks::shared().path(kind, seconds), at))
            throw std::runtime_error("cannot place a track");
        return at;
    }
    // Stops with the tracks lying in the session folder, of the given
    // lengths (a microphone of 0 s: none), and waits for the completion.
    // `whileStopping` runs while the capture's stop is held.
    void stop(double duration, double systemSeconds, double microphoneSeconds,
              const std::function<void()>& whileStopping = {}) {
        MeetingCaptureStopResult result;
        result.systemURL = place(u"system"_s, systemSeconds);
        if (microphoneSeconds > 0) {
            result.micURL = place(u"mic"_s, microphoneSeconds);
            result.trackReceipts.microphone = captured(microphoneSeconds);
        }
        result.duration = duration;
        result.systemTrackFinalized = true;
        result.trackReceipts.system = captured(systemSeconds);
        stopWith(result, whileStopping);
    }
    // Stops with what the capture hands over and waits for the completion.
    void stopWith(const MeetingCaptureStopResult& result, const std::function<void()>& whileStopping = {}) {
        session = folder();
        sessionID = coordinator->activeSessionJournal()->sessionID;
        messageID = coordinator->activeSessionJournal()->messageID;
        capture.stopResult = result;
        if (whileStopping)
            capture.stopHold.arm();
        coordinator->stopMeeting(MeetingStopTrigger::userButton);
        if (whileStopping) {
            ASSERT_TRUE(spinUntil([&] { return capture.stopHold.isWaiting(); }));
            whileStopping();
            capture.stopHold.release();
        }
        ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy() && !coordinator->activeSessionJournal(); }));
    }
    // A 60 s meeting with remote text, live windows to the end of the system
    // track and to 30 s of the microphone, which runs 1.5 s ahead; its tail
    // reads "my tail".
    void stopWithAMicrophoneTailAhead() {
        startRecording();
        lead(0, 24000);
        live(false, 1, 3, u"remote words"_s);
        coveredBoth(60, 30);
        script.outcomes = {said(u"my tail"_s)};
        stop(60, 60, 60);
    }
    std::vector<Line> stored() const { return linesOf(manifestOnDisk(session).segments); }
    Journal journal() const { return journalOnDisk(session); }
    // A note of the session listed before the completion, as recovery leaves one.
    static std::shared_ptr<Message> recoveredNote(const QUuid& id) {
        auto existing = std::make_shared<Message>(id, u"2025-01-01 10:00"_s, 1.0, MessageSourceType::meeting,
                                                  std::optional<QString>());
        existing->setText(u"recovered text"_s);
        return existing;
    }
    std::shared_ptr<Message> note() const { return appState.message(messageID); }
    QStringList linesWith(const QString& part) const {
        QStringList found;
        for (const QString& line : log.lines())
            if (line.contains(part))
                found.append(line);
        return found;
    }

    LogCapture log;
    AssetOnlyMedia assetOnly;
    FakeMeetingAudioMixer mixer;
    ScriptedEchoSuppression echo;
    WindowScript script;
    QString session;
    QUuid sessionID;
    QUuid messageID;
};

} // namespace

// The tail thresholds: more than a fifth of the recording, at most 10 s,
// must lie beyond the live coverage before a track is read again.
TEST_F(MeetingCoordinatorCompletion, transcribesATailOnlyPastAFifthOfTheRecordingAtMostTenSeconds) {
    struct Case {
        const char* name;
        double duration;
        double systemCoverage;
        double microphoneCoverage;
        QStringList tails;
    };
    const Case cases[] = {
        {"60 s, microphone to 50 s", 60, 60, 50, {}},
        {"60 s, microphone to 49.9 s", 60, 60, 49.9,
         {u"[MeetingCoordinator] Mic track live coverage ends at 49s of 60s — transcribing its tail from 49s"_s}},
        {"30 s, system to 24 s", 30, 24, 30, {}},
        {"30 s, system to 23.9 s", 30, 23.9, 30,
         {u"[MeetingCoordinator] Primary track live coverage ends at 23s of 30s — transcribing its tail from 23s"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextMeeting();
        startRecording();
        live(false, 1, 3, u"hello there"_s);
        live(true, 4, 6, u"hi"_s);
        coveredBoth(c.systemCoverage, c.microphoneCoverage);
        log.clear();
        stop(c.duration, c.duration, c.duration);
        EXPECT_EQ(linesWith(u"track live coverage ends at"_s), c.tails);
        const Journal after = journal();
        EXPECT_EQ(after.lifecycle, Lifecycle::messageCommitted);
        EXPECT_EQ(after.transcriptionState, Journal::TranscriptionState::complete);
        EXPECT_EQ(after.lastError, std::nullopt);
        EXPECT_EQ(stored().size(), 2u);
    }
}

// Windows the live pipeline transcribed while session.json could not be
// written still cover their tracks at the stop: the tracks (which missed
// that time on a full disk) are not read again over the live text.
TEST_F(MeetingCoordinatorCompletion, windowsTranscribedWhileTheJournalCannotBeWrittenStillCoverTheTracks) {
    startRecording();
    live(false, 1, 3, u"remote words"_s);
    live(true, 40, 44, u"my words"_s);
    // One journal write for each side's windows.
    store.failingJournalWrites = 2;
    coveredBoth(60, 60);
    ASSERT_EQ(store.failingJournalWrites, 0);
    script.outcomes = {said(u"system file"_s), said(u"microphone file"_s)};
    stop(60, 60, 60);

    EXPECT_EQ(linesWith(u"track live coverage ends at"_s), QStringList());
    EXPECT_TRUE(script.windowSeconds.empty());
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 1, 3, u"remote words"_s}, {true, 40, 44, u"my words"_s}}));
    // The next journal write took the windows to disk.
    const Journal after = journal();
    ASSERT_TRUE(after.systemTrack.liveTranscriptionWindows);
    EXPECT_EQ(after.systemTrack.liveTranscriptionWindows->size(), 2);
    ASSERT_TRUE(after.microphoneTrack && after.microphoneTrack->liveTranscriptionWindows);
    EXPECT_EQ(after.microphoneTrack->liveTranscriptionWindows->size(), 2);
    EXPECT_EQ(after.transcriptionState, Journal::TranscriptionState::complete);
}

// A live segment that the coverage end cuts is read again from its start:
// the tail replaces the same side's text from there, the other side stays.
TEST_F(MeetingCoordinatorCompletion, aStraddlingSegmentMovesThePrimaryTailToItsStart) {
    startRecording();
    live(false, 10, 14, u"early remote"_s);
    live(false, 45, 52, u"cut remote"_s);
    live(true, 47, 49, u"late me"_s);
    coveredBoth(50, 70);
    script.outcomes = {said(u"tail remote"_s)};
    stop(70, 70, 70);

    EXPECT_EQ(linesWith(u"Primary track"_s),
              QStringList{u"[MeetingCoordinator] Primary track live coverage ends at 50s of 70s — transcribing its "
                          u"tail from 45s"_s});
    // One window from 45 s to the end of the file.
    EXPECT_EQ(script.windowSeconds, std::vector<double>{25.0});
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 10, 14, u"early remote"_s},
                                           {true, 47, 49, u"late me"_s},
                                           {false, 45, 70, u"tail remote"_s}}));
    // The coverage note goes once the whole transcript is committed.
    EXPECT_EQ(journal().lastError, std::nullopt);
    EXPECT_EQ(journal().transcriptionState, Journal::TranscriptionState::complete);
}

// A tail that does not complete adds nothing and takes nothing away, and
// the journal says the transcript is not whole.
TEST_F(MeetingCoordinatorCompletion, anIncompleteTailKeepsTheLiveTextAndMarksTheTranscriptFailed) {
    startRecording();
    live(false, 1, 3, u"remote words"_s);
    live(true, 40, 44, u"my words"_s);
    coveredBoth(60, 30);
    script.outcomes = {Outcome::failed()};
    stop(60, 60, 60);

    EXPECT_EQ(stored(), (std::vector<Line>{{false, 1, 3, u"remote words"_s}, {true, 40, 44, u"my words"_s}}));
    const Journal after = journal();
    EXPECT_EQ(after.lifecycle, Lifecycle::messageCommitted);
    EXPECT_EQ(after.transcriptionState, Journal::TranscriptionState::failed);
    EXPECT_EQ(after.lastError, u"Live coverage gap (primary→60s, mic→30s of 60s); per-track tail fallback ran; tail "
                               u"transcription did not complete every window (MQ-119 re-transcribe can rebuild the "
                               u"full transcript)"_s);
    ASSERT_TRUE(note());
}

// A stop that used up its budget before the tails: the tail starts no
// window and counts as incomplete, and the live text stands.
TEST_F(MeetingCoordinatorCompletion, aTailPastTheStopsDeadlineStartsNoWindow) {
    startRecording();
    live(false, 1, 3, u"remote words"_s);
    coveredBoth(60, 30);
    script.outcomes = {said(u"never asked"_s)};
    stop(60, 60, 60, [&] { clock.setMonotonicSeconds(clock.monotonicSeconds() + 301); });

    EXPECT_TRUE(script.windowSeconds.empty());
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 1, 3, u"remote words"_s}}));
    EXPECT_EQ(journal().transcriptionState, Journal::TranscriptionState::failed);
}

// Without journaled windows nothing counts as covered: both tracks are read
// again from their start, and the tails replace the live text of each side.
TEST_F(MeetingCoordinatorCompletion, withoutJournaledWindowsBothTracksAreReadFromTheirStart) {
    startRecording();
    live(false, 1, 3, u"live remote"_s);
    live(true, 4, 6, u"live me"_s);
    script.outcomes = {said(u"remote one"_s), said(u"me one"_s)};
    stop(20, 20, 20);

    EXPECT_EQ(linesWith(u"track live coverage ends at"_s),
              (QStringList{u"[MeetingCoordinator] Primary track live coverage ends at 0s of 20s — transcribing its "
                           u"tail from 0s"_s,
                           u"[MeetingCoordinator] Mic track live coverage ends at 0s of 20s — transcribing its tail "
                           u"from 0s"_s}));
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 0, 20, u"remote one"_s}, {true, 0, 20, u"me one"_s}}));
}

// A capture without system audio hands the microphone recording over as the
// primary track: its windows, its lead and its side are the microphone's,
// and there is no second tail.
TEST_F(MeetingCoordinatorCompletion, aMicrophoneOnlyRecordingReadsTheMicrophoneWindowsForItsPrimaryTrack) {
    capture.systemUnavailable = true;
    startRecording();
    live(true, 1, 3, u"just me"_s);
    live(true, 25, 29, u"cut me"_s);
    covered(MeetingAudioStream::microphone, 27);
    script.outcomes = {said(u"my tail"_s)};
    MeetingCaptureStopResult result;
    result.systemURL = place(u"mic"_s, 40);
    result.duration = 40;
    result.systemTrackFinalized = true;
    result.trackReceipts.system = captured(40);
    stopWith(result);

    EXPECT_EQ(linesWith(u"track live coverage ends at"_s),
              QStringList{u"[MeetingCoordinator] Primary track live coverage ends at 27s of 40s — transcribing its "
                          u"tail from 25s"_s});
    EXPECT_EQ(stored(), (std::vector<Line>{{true, 1, 3, u"just me"_s}, {true, 25, 40, u"my tail"_s}}));
    EXPECT_TRUE(mixer.mixes.empty());
}

// Without live text the tracks are transcribed whole: the primary first and
// alone when it falls short, and a placeholder note when either does.
TEST_F(MeetingCoordinatorCompletion, theFullAudioFallbackCommitsOnlyWhenEveryTrackIsCovered) {
    struct Case {
        const char* name;
        double microphoneSeconds;
        double systemSeconds;
        std::deque<Outcome> outcomes;
        bool placeholder;
        size_t windows;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"primary alone, complete", 0, 40, {said(u"first"_s), said(u"second"_s)}, false, 2,
         {{false, 0, 30, u"first"_s}, {false, 30, 40, u"second"_s}}},
        {"both complete", 40, 40, {said(u"remote"_s), Outcome::completed(std::nullopt, std::nullopt), said(u"me"_s)},
         false, 4, {{false, 0, 30, u"remote"_s}, {true, 0, 30, u"me"_s}}},
        {"microphone short", 20, 40, {said(u"remote"_s)}, true, 3, {}},
        {"primary short: the microphone is never read", 40, 20, {said(u"remote"_s)}, true, 1, {}},
        {"primary fails", 40, 40, {Outcome::failed()}, true, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextMeeting();
        startRecording();
        script.outcomes = c.outcomes;
        log.clear();
        stop(40, c.systemSeconds, c.microphoneSeconds);
        EXPECT_EQ(script.windowSeconds.size(), c.windows);
        EXPECT_TRUE(log.contains(u"[MeetingCoordinator] No live segments, transcribing full audio..."_s));
        const std::shared_ptr<Message> made = note();
        ASSERT_TRUE(made);
        const Journal after = journal();
        if (c.placeholder) {
            EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Full-audio fallback did not complete every track — "
                                     u"committing recovery placeholder"_s));
            EXPECT_EQ(made->text(), u"No transcript available"_s);
            EXPECT_EQ(made->transcriptionStatus(), MessageTranscriptionStatus::failed);
            EXPECT_EQ(made->title(), u"Zoom"_s);
            EXPECT_EQ(made->cachedAudioDuration(), 40.0);
            EXPECT_EQ(made->timestampedText(), std::nullopt);
            EXPECT_EQ(after.lifecycle, Lifecycle::needsAttention);
            EXPECT_EQ(after.transcriptionState, Journal::TranscriptionState::failed);
            EXPECT_EQ(after.lastError, u"Fallback transcription failed before covering every track"_s);
            // The manifest keeps what the live saves wrote: nothing.
            EXPECT_TRUE(stored().empty());
            EXPECT_TRUE(mixer.mixes.empty());
        } else {
            EXPECT_EQ(stored(), c.lines);
            EXPECT_EQ(made->transcriptionStatus(), MessageTranscriptionStatus::normal);
            EXPECT_EQ(after.lifecycle, Lifecycle::messageCommitted);
            EXPECT_EQ(after.transcriptionState, Journal::TranscriptionState::complete);
        }
    }
}

// The journal's leads: live text moves onto the anchor track's clock, whole
// tracks move only the microphone's text, and the mix offset follows.
TEST_F(MeetingCoordinatorCompletion, movesTimesOntoTheSessionClockByTheJournaledLead) {
    // Live path, system anchor, microphone track present.
    startRecording();
    lead(32000, 16000);
    live(false, 1, 3, u"remote words"_s);
    live(true, 4, 6, u"my words"_s);
    coveredBoth(20, 20);
    stop(20, 20, 20);
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 3, 5, u"remote words"_s}, {true, 6, 8, u"my words"_s}}));
    std::optional<Journal::TimelineLead> applied = journal().timelineLead;
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->appliedToManifest);
    EXPECT_EQ(applied->combinedMicrophoneOffsetSamples, 16000);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Session clock: system=32000 mic=16000 samples, anchor=system, "
                             u"live=true, combined mic offset=1.000 s"_s));
    ASSERT_EQ(mixer.mixes.size(), 1u);
    EXPECT_EQ(mixer.mixes[0], std::make_pair(session, 1.0));

    // Full-audio path: only the microphone's text moves, by the difference.
    nextMeeting();
    startRecording();
    lead(32000, 16000);
    script.outcomes = {said(u"remote"_s), said(u"me"_s)};
    stop(20, 20, 20);
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 0, 20, u"remote"_s}, {true, 1, 21, u"me"_s}}));

    // A lead applied already changes no time and logs no clock line, but
    // still places the microphone in the mix.
    nextMeeting();
    startRecording();
    ASSERT_TRUE(coordinator->journalTimelineLead(Journal::TimelineLead{32000, 16000, 16000, true, 8000}));
    live(false, 1, 3, u"remote words"_s);
    coveredBoth(20, 20);
    log.clear();
    stop(20, 20, 20);
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 1, 3, u"remote words"_s}}));
    EXPECT_TRUE(linesWith(u"Session clock"_s).isEmpty());
    ASSERT_EQ(mixer.mixes.size(), 1u);
    EXPECT_DOUBLE_EQ(mixer.mixes[0].second, 0.5);
}

// A manifest that cannot be written leaves no note, and a lead applied for
// it is marked unapplied again.
TEST_F(MeetingCoordinatorCompletion, aFailedManifestCommitLeavesNoNoteAndUnappliesTheLead) {
    startRecording();
    lead(32000, 16000);
    live(false, 1, 3, u"remote words"_s);
    coveredBoth(20, 20);
    store.failingManifestSaves = 1;
    stop(20, 20, 20);

    EXPECT_FALSE(note());
    EXPECT_EQ(appState.saveCount, 0);
    const Journal after = journal();
    EXPECT_EQ(after.lifecycle, Lifecycle::needsAttention);
    EXPECT_EQ(after.transcriptionState, Journal::TranscriptionState::failed);
    ASSERT_TRUE(after.lastError);
    EXPECT_TRUE(after.lastError->startsWith(u"Failed to commit manifest: "_s)) << after.lastError->toStdString();
    ASSERT_TRUE(after.timelineLead);
    EXPECT_FALSE(after.timelineLead->appliedToManifest);
    EXPECT_EQ(after.timelineLead->combinedMicrophoneOffsetSamples, std::nullopt);
    EXPECT_TRUE(appState.titleRequests.isEmpty());
    EXPECT_TRUE(mixer.mixes.empty());
    EXPECT_TRUE(linesWith(u"Meeting transcription complete"_s).isEmpty());
    // The user is told, and the text shown is written once the disk takes
    // it, for the note the next start's recovery makes.
    ASSERT_EQ(panels.alerts.size(), 1);
    EXPECT_EQ(panels.alerts.last(), MeetingCoordinator::storageCommitAlertText(false));
    EXPECT_EQ(coordinator->unsavedSessionCount(), 1);
    const int savesBefore = store.manifestSaves;
    clock.advance(5.0);
    EXPECT_EQ(store.manifestSaves, savesBefore + 1);
    EXPECT_EQ(coordinator->unsavedSessionCount(), 0);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(linesWith(u"written; the next start recovers it as a note"_s).size(), 1);
}

// The session's note id is listed already: that note stays as it was, the
// library is saved and the session counts as committed.
TEST_F(MeetingCoordinatorCompletion, aListedNoteWithTheSessionsIdStaysUnchanged) {
    startRecording();
    const QUuid id = coordinator->activeSessionJournal()->messageID;
    const std::shared_ptr<Message> existing = recoveredNote(id);
    appState.notes.append(existing);
    live(false, 1, 3, u"new words"_s);
    coveredBoth(20, 20);
    stop(20, 20, 20);

    ASSERT_EQ(appState.notes.size(), 1);
    EXPECT_EQ(appState.notes[0], existing);
    EXPECT_EQ(existing->text(), u"recovered text"_s);
    EXPECT_EQ(appState.saveCount, 1);
    EXPECT_EQ(journal().lifecycle, Lifecycle::messageCommitted);
}

// The library cannot be saved after a tail that fell short: both reasons
// stay in the journal, no title is asked for, and the mix still runs.
TEST_F(MeetingCoordinatorCompletion, aFailedLibrarySaveAddsItsReasonToTheCoverageNote) {
    startRecording();
    live(false, 1, 3, u"remote words"_s);
    coveredBoth(60, 30);
    script.outcomes = {Outcome::failed()};
    appState.saveSucceeds = false;
    stop(60, 60, 60);

    const Journal after = journal();
    EXPECT_EQ(after.lifecycle, Lifecycle::needsAttention);
    EXPECT_EQ(after.transcriptionState, Journal::TranscriptionState::failed);
    EXPECT_EQ(after.lastError, u"Live coverage gap (primary→60s, mic→30s of 60s); per-track tail fallback ran; tail "
                               u"transcription did not complete every window (MQ-119 re-transcribe can rebuild the "
                               u"full transcript); Failed to commit Message index"_s);
    // Kept in memory for the next save.
    EXPECT_TRUE(note());
    EXPECT_TRUE(appState.titleRequests.isEmpty());
    EXPECT_EQ(mixer.mixes.size(), 1u);
}

// The note of a committed meeting: its texts, its fields, a title asked for
// only with speech, and a mix only with a microphone track.
TEST_F(MeetingCoordinatorCompletion, theNoteCarriesTheTranscriptsTextsAndFields) {
    clock.setNowSeconds(QDateTime(QDate(2025, 3, 4), QTime(9, 15), Qt::LocalTime).toSecsSinceEpoch());
    startRecording(MeetingApp::teams);
    live(false, 3725.5, 3727.25, u"Later on"_s);
    live(true, 2, 4, u"Early"_s);
    coveredBoth(3730, 3730);
    // The tracks are short of the meeting, but no tail is asked for.
    stop(3730, 20, 20);

    const std::shared_ptr<Message> made = note();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->originalFilename(), u"Microsoft Teams - 2025-03-04 09:15"_s);
    EXPECT_EQ(made->timestamp(), u"2025-03-04 09:15"_s);
    EXPECT_EQ(made->title(), u"Microsoft Teams - 2025-03-04 09:15"_s);
    EXPECT_EQ(made->sourceType(), MessageSourceType::meeting);
    EXPECT_EQ(made->meetingSessionID(), sessionID);
    EXPECT_EQ(made->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(made->text(), u"[00:02] Me: Early\n[1:02:05] Others: Later on"_s);
    const QString timed = u"[00:00:02.000 --> 00:00:04.000]  Early\n[01:02:05.500 --> 01:02:07.250]  Later on"_s;
    EXPECT_EQ(made->timestampedText(), timed);
    EXPECT_EQ(made->rawTimestampedText(), timed);
    EXPECT_EQ(appState.titleRequests, QList<QUuid>{messageID});
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] ✅ Meeting transcription complete (sessionID: "_s +
                             StoredJson::uuidText(sessionID) + u")"_s));
    EXPECT_EQ(mixer.mixes.size(), 1u);
}

// A meeting that said nothing: "No speech detected" as its text with a
// normal status, no timestamped text and no title.
TEST_F(MeetingCoordinatorCompletion, aMeetingWithoutSpeechSaysSoAndGetsNoTitle) {
    startRecording();
    live(false, 1, 3, u"(silence)"_s);
    coveredBoth(20, 20);
    stop(20, 20, 0);

    const std::shared_ptr<Message> made = note();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->text(), u"No speech detected"_s);
    EXPECT_EQ(made->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(made->timestampedText(), std::nullopt);
    EXPECT_TRUE(appState.titleRequests.isEmpty());
    // No microphone track: nothing to mix.
    EXPECT_TRUE(mixer.mixes.empty());
    EXPECT_EQ(journal().lifecycle, Lifecycle::messageCommitted);
}

// The app-wide state has gone: the journal says so, and nothing is made.
TEST_F(MeetingCoordinatorCompletion, withoutTheAppStateNoNoteIsMade) {
    startRecording();
    live(false, 1, 3, u"words"_s);
    appState.available = false;
    stop(20, 20, 20);
    EXPECT_FALSE(note());
    EXPECT_EQ(journal().lifecycle, Lifecycle::needsAttention);
    EXPECT_EQ(journal().lastError, u"VirevidState was unavailable during finalization"_s);
}

// Echo suppression runs once per transcript, and only with a microphone
// track: what it drops is gone, a record without drops keeps the segments,
// and the receipt reaches the journal either way.
TEST_F(MeetingCoordinatorCompletion, echoSuppressionRunsOnceAndOnlyWithAMicrophoneTrack) {
    struct Case {
        const char* name;
        bool recordAlways;
        double microphoneSeconds;
        int runs;
        std::vector<Line> lines;
        bool record;
    };
    const Case cases[] = {
        {"an echo dropped", false, 20, 1, {{false, 1, 3, u"hello"_s}, {true, 5, 6, u"mine"_s}}, true},
        {"a record without drops", true, 20, 1,
         {{false, 1, 3, u"hello"_s}, {true, 3, 4, u"echo"_s}, {true, 5, 6, u"mine"_s}}, true},
        {"no microphone track", false, 0, 0,
         {{false, 1, 3, u"hello"_s}, {true, 3, 4, u"echo"_s}, {true, 5, 6, u"mine"_s}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextMeeting();
        echo.recordAlways = c.recordAlways;
        startRecording();
        live(false, 1, 3, u"hello"_s);
        live(true, 3, 4, u"echo"_s);
        live(true, 5, 6, u"mine"_s);
        coveredBoth(20, 20);
        stop(20, 20, c.microphoneSeconds);
        EXPECT_EQ(echo.runs, c.runs);
        EXPECT_EQ(stored(), c.lines);
        EXPECT_EQ(manifestOnDisk(session).echoSuppression.has_value(), c.record);
        const std::optional<MeetingEchoSuppressionReceipt> receipt = journal().echoSuppression;
        EXPECT_EQ(receipt.has_value(), c.runs > 0);
        if (receipt) {
            EXPECT_EQ(receipt->pass, MeetingEchoSuppressionPass::stop);
        }
    }
}

// A tail is read at its file position, the live cut plus the track's lead,
// and its times come back on the live clock before the session clock
// applies: a microphone 1.5 s ahead is read from 31.5 s for a cut at 30 s,
// and lies 1.5 s early in the combined file.
TEST_F(MeetingCoordinatorCompletion, aTailIsReadAtItsFilePositionAndReturnedOnTheLiveClock) {
    stopWithAMicrophoneTailAhead();

    EXPECT_EQ(linesWith(u"Mic track"_s),
              QStringList{u"[MeetingCoordinator] Mic track live coverage ends at 30s of 60s — transcribing its tail "
                          u"from 30s"_s});
    EXPECT_EQ(script.windowSeconds, std::vector<double>{28.5});
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 1, 3, u"remote words"_s}, {true, 30, 58.5, u"my tail"_s}}));
    ASSERT_TRUE(journal().timelineLead);
    EXPECT_EQ(journal().timelineLead->combinedMicrophoneOffsetSamples, -24000);
    ASSERT_EQ(mixer.mixes.size(), 1u);
    EXPECT_DOUBLE_EQ(mixer.mixes[0].second, -1.5);
}

// The lead cannot be journalled as applied: the times stay on the live
// clock and the journal keeps the lead unapplied for a later pass.
TEST_F(MeetingCoordinatorCompletion, aLeadThatCannotBeJournaledLeavesTheLiveTimes) {
    startRecording();
    lead(32000, 16000);
    live(false, 1, 3, u"remote words"_s);
    coveredBoth(20, 20);
    // From the hand-over on, the completion's first journal write is the lead.
    const QMetaObject::Connection watch =
        QObject::connect(coordinator.get(), &MeetingCoordinator::isRecordingChanged, [&] {
            if (!coordinator->isRecording())
                store.failingJournalWrites = 1;
        });
    stop(20, 20, 20);
    QObject::disconnect(watch);

    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Timeline lead not journaled — times stay on the live clock"_s));
    EXPECT_TRUE(linesWith(u"Session clock"_s).isEmpty());
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 1, 3, u"remote words"_s}}));
    ASSERT_TRUE(journal().timelineLead);
    EXPECT_FALSE(journal().timelineLead->appliedToManifest);
    EXPECT_EQ(journal().lifecycle, Lifecycle::messageCommitted);
    ASSERT_EQ(mixer.mixes.size(), 1u);
    EXPECT_DOUBLE_EQ(mixer.mixes[0].second, 0.0);
}

// Tracks the window reader cannot open are decoded whole and read the same:
// a whole track from its start, a tail from its file position.
TEST_F(MeetingCoordinatorCompletion, tracksTheWindowReaderCannotOpenAreDecodedWhole) {
    rebuild(&assetOnly);
    startRecording();
    script.outcomes = {said(u"first"_s), said(u"second"_s)};
    stop(40, 40, 0);
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 0, 30, u"first"_s}, {false, 30, 40, u"second"_s}}));
    EXPECT_GE(log.countStartingWith(u"[MeetingCoordinator] AVAudioFile decode failed for fallback, trying "
                                    u"AVAssetReader: "_s), 1);

    nextMeeting();
    stopWithAMicrophoneTailAhead();
    EXPECT_EQ(script.windowSeconds, std::vector<double>{28.5});
    EXPECT_EQ(stored(), (std::vector<Line>{{false, 1, 3, u"remote words"_s}, {true, 30, 58.5, u"my tail"_s}}));
}

// A decoded tail whose start lies past the decoded audio reads nothing, and
// counts as complete when the audio reaches the tolerance of the meeting.
TEST_F(MeetingCoordinatorCompletion, aDecodedTailStartingPastItsAudioIsCompleteOnlyWithinTheTolerance) {
    rebuild(&assetOnly);
    struct Case {
        double microphoneSeconds;
        Journal::TranscriptionState state;
    };
    // A 60 s meeting tolerates 10 s: 50.5 s of audio will do, 49 s will not.
    for (const Case& c : {Case{50.5, Journal::TranscriptionState::complete},
                          Case{49, Journal::TranscriptionState::failed}}) {
        SCOPED_TRACE(c.microphoneSeconds);
        nextMeeting();
        startRecording();
        // The microphone runs 2 s ahead: the cut at 49 s lies at 51 s of its file.
        lead(0, 32000);
        live(false, 1, 3, u"remote words"_s);
        live(true, 10, 12, u"my words"_s);
        coveredBoth(60, 49);
        stop(60, 60, c.microphoneSeconds);
        EXPECT_TRUE(script.windowSeconds.empty());
        EXPECT_EQ(stored(), (std::vector<Line>{{false, 1, 3, u"remote words"_s}, {true, 10, 12, u"my words"_s}}));
        EXPECT_EQ(journal().transcriptionState, c.state);
    }
}

// The placeholder of a Zoom meeting: its fields, and a listed note of the
// session that it leaves alone while the library is still saved.
TEST_F(MeetingCoordinatorCompletion, thePlaceholderNamesTheMeetingAndLeavesAListedNoteAlone) {
    const QDateTime start(QDate(2025, 3, 4), QTime(9, 15), Qt::LocalTime);
    clock.setNowSeconds(static_cast<double>(start.toSecsSinceEpoch()));
    startRecording();
    script.outcomes = {Outcome::failed()};
    stop(40, 40, 0);
    const std::shared_ptr<Message> made = note();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->originalFilename(), u"Zoom - 2025-03-04 09:15"_s);
    EXPECT_EQ(made->timestamp(), u"2025-03-04 09:15"_s);
    EXPECT_DOUBLE_EQ(made->createdAt(), static_cast<double>(start.toSecsSinceEpoch()));
    EXPECT_EQ(made->meetingSessionID(), sessionID);
    EXPECT_EQ(made->sourceType(), MessageSourceType::meeting);
    EXPECT_EQ(appState.saveCount, 1);

    nextMeeting();
    startRecording();
    const std::shared_ptr<Message> existing = recoveredNote(coordinator->activeSessionJournal()->messageID);
    appState.notes = {existing};
    script.outcomes = {Outcome::failed()};
    stop(40, 40, 0);
    ASSERT_EQ(appState.notes.size(), 1);
    EXPECT_EQ(existing->text(), u"recovered text"_s);
    EXPECT_EQ(appState.saveCount, 2);
    EXPECT_EQ(journal().lifecycle, Lifecycle::needsAttention);
}
