/*
 * Pins the text that a meeting session's journal becomes in a diagnostics report, comparing whole
 * lines and token lists exactly. A journal goes through meetingSessionSummaryLine, which prints
 * the session's own tokens around those of its tracks; meetingTrackSummary, systemFailureTokens
 * and systemStreamTokens are also called directly, so a branch can be reached with little setup.
 * The fixtures at the top plant made-up names for the app, the file and the device, so a name that
 * leaked into the output would break a comparison.
 */
#include "diagnosticsreport/MeetingSessionSummaryLine.h"

#include "support/PrintTo.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Leaves the duration and the capture receipt unset, so the summary of such a track is just its
// state, as in mic=valid; a test adds the facts it wants printed.
MeetingSessionJournal::TrackRecord summaryTrack(MeetingSessionJournal::TrackRole role) {
    MeetingSessionJournal::TrackRecord track;
    track.role = role;
    track.relativePath = u"system-secret-name.caf"_s;
    track.state = MeetingSessionJournal::TrackState::valid;
    return track;
}

// Leaves route, failure, restarts and audibility unset, so they print as unrecorded or not at all
// until a test fills them. The peak of 0.5 prints as -6.0, since 20 * log10(0.5) is about -6.02.
MeetingTrackCaptureReceipt summaryReceipt() {
    MeetingTrackCaptureReceipt receipt;
    receipt.sourceDisplayName = u"Alice's AirPods"_s;
    receipt.acoustic.peak = 0.5f;
    return receipt;
}

// Has no microphone track, hence mic=none in the expected lines. Both dates are in UTC, so the
// printed text doesn't depend on the machine's time zone.
MeetingSessionJournal summaryJournal() {
    MeetingSessionJournal journal;
    // Only the first group of the ID is printed, in upper case: 8a1f2c3d becomes 8A1F2C3D.
    journal.sessionID = QUuid(u"8a1f2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"_s);
    journal.createdAt = QDateTime(QDate(2026, 3, 1), QTime(14, 0, 0), QTimeZone::utc());
    journal.updatedAt = QDateTime(QDate(2026, 3, 1), QTime(15, 0, 5), QTimeZone::utc());
    journal.appName = u"Secret Meeting App"_s;
    journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
    journal.transcriptionState = MeetingSessionJournal::TranscriptionState::complete;
    journal.systemTrack = summaryTrack(MeetingSessionJournal::TrackRole::system);
    return journal;
}

} // namespace

// The tokens of the whole line in their order; the error's text, the app's
// name and the track's file name never appear.
TEST(MeetingSessionSummaryLine, printsTheSessionWithoutNamesOrText) {
    MeetingSessionJournal journal = summaryJournal();
    journal.appVersion = u"1.4.0"_s;
    journal.appBuild = u"210"_s;
    journal.stopTrigger = MeetingStopTrigger::userButton;
    // Printed with one decimal, as 3605.2. The second journal sets no duration and its line has no
    // system_s token.
    journal.systemTrack.duration = 3605.24;
    // Blanks at both ends are cut before counting: 36 of these 40 characters remain, which gives
    // last_error=present(len=36).
    journal.lastError = u"  capture failed: /home/alice/meetings \n"_s;
    EXPECT_EQ(meetingSessionSummaryLine(journal),
              u"session=8A1F2C3D created=2026-03-01T14:00:00Z updated=2026-03-01T15:00:05Z app=1.4.0(210) "
              u"lifecycle=messageCommitted stop=user_button transcription=complete system=valid system_s=3605.2 "
              u"mic=none last_error=present(len=36)"_s);

    // No version or build recorded, no stop trigger, a blank error.
    MeetingSessionJournal bare = summaryJournal();
    // Nothing is left after trimming, so the last_error token is dropped rather than printed with
    // a length of 0.
    bare.lastError = u" \n\t"_s;
    EXPECT_EQ(meetingSessionSummaryLine(bare),
              u"session=8A1F2C3D created=2026-03-01T14:00:00Z updated=2026-03-01T15:00:05Z app=?(?) "
              u"lifecycle=messageCommitted stop=unrecorded transcription=complete system=valid mic=none"_s);
}

TEST(MeetingSessionSummaryLine, countsLiveWindowsPerTerminalInNameOrder) {
    using Window = MeetingSessionJournal::LiveTranscriptionWindow;
    MeetingSessionJournal::TrackRecord mic = summaryTrack(MeetingSessionJournal::TrackRole::microphone);
    mic.liveTranscriptionWindows = QList<Window>(3, Window{.terminal = Window::Terminal::speech});
    EXPECT_EQ(meetingTrackSummary(u"mic"_s, mic), u"mic=valid mic_windows=3[speech=3]"_s);

    // The other terminals are put among and after the ten speech windows, so the counts can't rest
    // on equal ones standing together: the two empty windows sit at index 2 and at the end. The
    // total is 10 + 2 + 1 = 13, and the bracket is sorted by name, not by count or first
    // appearance.
    QList<Window> mixed(10, Window{.terminal = Window::Terminal::speech});
    mixed.insert(2, Window{.terminal = Window::Terminal::empty});
    mixed.append(Window{.terminal = Window::Terminal::failed});
    mixed.append(Window{.terminal = Window::Terminal::empty});
    mic.liveTranscriptionWindows = mixed;
    EXPECT_EQ(meetingTrackSummary(u"mic"_s, mic), u"mic=valid mic_windows=13[empty=2/failed=1/speech=10]"_s);

    // An empty list drops the windows token instead of printing a count of 0; a missing track is a
    // different case and prints none.
    mic.liveTranscriptionWindows = QList<Window>();
    EXPECT_EQ(meetingTrackSummary(u"mic"_s, mic), u"mic=valid"_s);
    EXPECT_EQ(meetingTrackSummary(u"mic"_s, std::nullopt), u"mic=none"_s);
}

// The microphone's route: the effective category, else the requested one,
// else unrecorded; the fallback and restarts only when there is something
// to say. Never the device's name.
TEST(MeetingSessionSummaryLine, printsTheMicrophoneRouteAndCaptureFacts) {
    MeetingSessionJournal::TrackRecord mic = summaryTrack(MeetingSessionJournal::TrackRole::microphone);
    MeetingTrackCaptureReceipt receipt = summaryReceipt();
    // Both categories are set and differ, so the expected bluetooth shows that the effective one
    // wins.
    receipt.requestedSourceCategory = MeetingMicrophoneRouteCategory::builtIn;
    receipt.effectiveSourceCategory = MeetingMicrophoneRouteCategory::bluetooth;
    receipt.acoustic.lastAudibleOffsetSeconds = 61.24;
    receipt.routeFallback = true;
    receipt.microphoneRestarts = QList<MeetingMicrophoneRestartReceipt>(2);
    receipt.firstFrameReceived = true;
    receipt.everAudible = false;
    mic.captureReceipt = receipt;
    EXPECT_EQ(meetingTrackSummary(u"mic"_s, mic),
              u"mic=valid mic_peak_dbfs=-6.0 mic_last_audible_s=61.2 mic_route=bluetooth mic_route_fallback=true "
              u"mic_restarts=2 mic_first_frame=yes mic_ever_audible=no"_s);

    const struct {
        std::optional<MeetingMicrophoneRouteCategory> requested, effective;
        QString route;
    } routes[] = {
        {MeetingMicrophoneRouteCategory::builtIn, std::nullopt, u"built_in"_s},
        {std::nullopt, MeetingMicrophoneRouteCategory::virtual_, u"virtual"_s},
        {std::nullopt, std::nullopt, u"unrecorded"_s},
    };
    for (const auto& row : routes) {
        SCOPED_TRACE(row.route.toStdString());
        MeetingTrackCaptureReceipt plain = summaryReceipt();
        plain.requestedSourceCategory = row.requested;
        plain.effectiveSourceCategory = row.effective;
        // A fallback of false and an empty restart list leave no token, while a missing last
        // audible offset prints none and the missing yes-or-no facts print unrecorded.
        plain.routeFallback = false;
        plain.microphoneRestarts = QList<MeetingMicrophoneRestartReceipt>();
        mic.captureReceipt = plain;
        EXPECT_EQ(meetingTrackSummary(u"mic"_s, mic),
                  u"mic=valid mic_peak_dbfs=-6.0 mic_last_audible_s=none mic_route="_s + row.route +
                      u" mic_first_frame=unrecorded mic_ever_audible=unrecorded"_s);
    }
}

TEST(MeetingSessionSummaryLine, printsThePeakInDecibelsBelowFullScale) {
    // A peak p prints as 20 * log10(p) with one decimal, so 0.001 gives -60.0. Zero, negatives,
    // infinity and NaN share -inf; positive infinity isn't treated as merely too loud. A finite
    // peak above full scale is held at 0.0, though 1.7 would work out to about 4.6.
    const struct {
        float peak;
        QString text;
    } cases[] = {
        {0.0f, u"-inf"_s},
        {-0.25f, u"-inf"_s},
        {std::numeric_limits<float>::infinity(), u"-inf"_s},
        {std::numeric_limits<float>::quiet_NaN(), u"-inf"_s},
        {1.0f, u"0.0"_s},
        {1.7f, u"0.0"_s},
        {0.5f, u"-6.0"_s},
        {0.001f, u"-60.0"_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(peakDBFSText(row.peak), row.text);
    }
}

// The system track's failure: none, or unrecorded for a receipt written
// before the failure was kept (it has no "ever audible" either).
TEST(MeetingSessionSummaryLine, printsTheSystemFailure) {
    MeetingTrackCaptureReceipt receipt = summaryReceipt();
    EXPECT_EQ(systemFailureTokens(receipt), QStringList{u"system_failure=unrecorded"_s});
    receipt.everAudible = true;
    EXPECT_EQ(systemFailureTokens(receipt), QStringList{u"system_failure=none"_s});

    MeetingSystemAudioFailureReceipt failure;
    failure.kind = MeetingSystemAudioFailureReceipt::Kind::sckError;
    failure.stage = MeetingSystemAudioFailureReceipt::Stage::streamStopped;
    // No domain is set yet, so the code prints behind the word other; with the domain pulse below,
    // the same code prints as pulse:-3805.
    failure.errorCode = -3805;
    failure.preflightGranted = false;
    receipt.systemFailure = failure;
    EXPECT_EQ(systemFailureTokens(receipt),
              (QStringList{u"system_failure=sck_error"_s, u"system_failure_stage=stream_stopped"_s,
                           u"system_failure_error=other:-3805"_s, u"system_failure_preflight=denied"_s}));
    failure.kind = MeetingSystemAudioFailureReceipt::Kind::permissionDenied;
    failure.stage = MeetingSystemAudioFailureReceipt::Stage::cachedDenial;
    failure.errorDomain = u"pulse"_s;
    // An unset preflight answer drops its token, whereas false prints denied.
    failure.preflightGranted.reset();
    receipt.systemFailure = failure;
    EXPECT_EQ(systemFailureTokens(receipt),
              (QStringList{u"system_failure=permission_denied"_s, u"system_failure_stage=cached_denial"_s,
                           u"system_failure_error=pulse:-3805"_s}));
}

// The stream's restarts: an end reason is printed only when it is letters
// and underscores; counts of zero print nothing.
TEST(MeetingSessionSummaryLine, printsTheSystemStreamInterruptions) {
    MeetingTrackCaptureReceipt receipt = summaryReceipt();
    EXPECT_TRUE(systemStreamTokens(receipt).isEmpty());

    MeetingSystemStreamInterruptionReceipt stream;
    stream.interruptions = 3;
    stream.recovered = 2;
    stream.gapSeconds = 4.24;
    stream.lastErrorCode = -3821;
    stream.gaveUp = true;
    stream.gaveUpReason = u"attempt_Timeout"_s;
    stream.attemptTimeouts = 0;
    stream.stoppedWhileRestarting = 0;
    receipt.systemStreamInterruptions = stream;
    EXPECT_EQ(systemStreamTokens(receipt),
              (QStringList{u"system_stream_interruptions=3"_s, u"system_stream_recovered=2"_s,
                           u"system_stream_gap_s=4.2"_s, u"system_stream_last_error=sck:-3821"_s,
                           u"system_stream_gave_up=true"_s, u"system_stream_end_reason=attempt_Timeout"_s}));

    // Each reason holds a kind of character the check turns down: a space, a digit, a slash and a
    // letter outside ASCII. One is enough to turn the whole reason into other, so a path like the
    // third never reaches the line.
    for (const QString& reason : {u"user stopped"_s, u"budget2"_s, u"/home/alice"_s, u"ünicode"_s}) {
        SCOPED_TRACE(reason.toStdString());
        // A stream that hasn't given up prints no system_stream_gave_up token, yet its end reason
        // is still printed.
        stream.gaveUp = false;
        stream.lastErrorCode.reset();
        stream.gaveUpReason = reason;
        stream.attemptTimeouts = 2;
        stream.stoppedWhileRestarting = 1;
        receipt.systemStreamInterruptions = stream;
        EXPECT_EQ(systemStreamTokens(receipt),
                  (QStringList{u"system_stream_interruptions=3"_s, u"system_stream_recovered=2"_s,
                               u"system_stream_gap_s=4.2"_s, u"system_stream_end_reason=other"_s,
                               u"system_stream_attempt_timeouts=2"_s,
                               u"system_stream_stopped_while_restarting=1"_s}));
    }
}

// The system track ends with its failure and stream tokens; the
// microphone's route tokens belong to the microphone alone.
TEST(MeetingSessionSummaryLine, theSystemTrackEndsWithItsFailureAndStreamTokens) {
    MeetingSessionJournal::TrackRecord system = summaryTrack(MeetingSessionJournal::TrackRole::system);
    MeetingTrackCaptureReceipt receipt = summaryReceipt();
    receipt.acoustic.peak = 0.0f;
    receipt.requestedSourceCategory = MeetingMicrophoneRouteCategory::usb;
    // False is enough to turn the failure from unrecorded to none: what counts is that the fact
    // was recorded, not its value.
    receipt.everAudible = false;
    MeetingSystemStreamInterruptionReceipt stream;
    // The recovered count and the gap are printed even at zero, unlike the attempt timeouts and
    // the stops while restarting.
    stream.interruptions = 1;
    receipt.systemStreamInterruptions = stream;
    system.captureReceipt = receipt;
    EXPECT_EQ(meetingTrackSummary(u"system"_s, system),
              u"system=valid system_peak_dbfs=-inf system_last_audible_s=none system_first_frame=unrecorded "
              u"system_ever_audible=no system_failure=none system_stream_interruptions=1 "
              u"system_stream_recovered=0 system_stream_gap_s=0.0"_s);
}
