/*
 * Checks the verdict on a recorded track once its file has been looked at, the reach of live
 * transcription windows, and the sample count reported for a WAV file. The verdict tests take the
 * receipt of a good ten-minute track, change a few facts, and pass it on with a path, an optional
 * inspection, the source of the audio and the file operations. With an inspection the verdict
 * comes from the receipt and the decoded length; without one it depends on what is found at the
 * path. Most inspections are made-up figures, so no real audio is needed there.
 */
#include "meeting/store/MeetingTrackFiles.h"

#include "audio/AudioFixtures.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WavWriter.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace track_files_test {

using Window = MeetingSessionJournal::LiveTranscriptionWindow;
using Inspection = MeetingAudioRecovery::Inspection;

// The track of a ten-minute meeting as the capture hands it over: callbacks
// from 0.4 s to 600.2 s of a 601 s session, a finished writer that dropped
// nothing, no gaps.
MeetingTrackCaptureReceipt tenMinuteTrack() {
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(u"Zoom"_s);
    receipt.transport.firstCallbackOffsetSeconds = 0.4;
    receipt.transport.lastCallbackEndOffsetSeconds = 600.2;
    receipt.transport.sessionDurationAtCheckpointSeconds = 601.0;
    // The figures agree: 59,980 callbacks of 160 samples make 9,596,800 samples, which at 16,000
    // per second is 599.8 s, the span from 0.4 to 600.2.
    receipt.transport.callbackBufferCount = 59'980;
    receipt.transport.normalizedSampleCount = 9'596'800;
    receipt.transport.writerAcceptedBufferCount = 59'980;
    receipt.acoustic = {0.25f, 600.0, 600.1};
    // The file is known by its writer state alone; sizes and lengths are left empty for the
    // inspection to fill.
    receipt.file = MeetingTrackFileReceipt{MeetingTrackWriterState::finished, {}, {}, {}, {},
                                           MeetingTrackRecoverySource::none};
    receipt.captureWriterState = MeetingTrackWriterState::finished;
    return receipt;
}

Inspection decoded(double seconds) {
    // Frames are cut to a whole number and the duration is worked out from them again, so the two
    // agree. 598.5 s gives 9,576,000 frames and, at two bytes each after a 44-byte header,
    // 19,152,044 bytes.
    const qint64 frames = qint64(seconds * 16'000);
    return Inspection{44 + frames * 2, double(frames) / 16'000, frames, 16'000.0};
}

// Start and end are sample positions, not seconds; the rate turns them into time.
Window window(qint64 start, qint64 end, int rate = 16'000, Window::Terminal terminal = Window::Terminal::speech) {
    return Window{start, end, rate, terminal};
}

// GoogleTest builds a new fixture for each test, so files and planted failures do not carry over
// from one to the next.
class MeetingTrackFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    FaultInjectingFileOps ops;
};

} // namespace track_files_test

using namespace track_files_test;

TEST_F(MeetingTrackFilesTest, theCoverageVerdictOfAnInspectedTrack) {
    using Source = MeetingTrackRecoverySource;
    using Change = std::function<void(MeetingTrackCaptureReceipt&)>;
    // The inner lambda copies state, because the parameter is gone by the time the change is
    // applied.
    const auto writer = [](MeetingTrackWriterState state) {
        return [state](MeetingTrackCaptureReceipt& r) { r.file->writerState = state; };
    };
    // Without this length there is nothing to hold the first and last callbacks against. The cases
    // show that the track's own file can still be complete then, while a recovery copy cannot.
    const auto noSessionLength = [](MeetingTrackCaptureReceipt& r) {
        r.transport.sessionDurationAtCheckpointSeconds.reset();
    };
    struct Case {
        const char* name;
        Change change;
        double decodedSeconds;
        Source source;
        MeetingTrackCoverage expected;
    };
    // The limit on a shortfall is 2 s here, although 2 % of 599.8 s would be about 12 s. 598.5 s
    // falls 1.3 s short and passes; 597.5 s falls 2.3 s short and does not. Where a callback
    // offset is moved, 598.5 s still covers the smaller span: a first callback at 5.0 leaves 595.2
    // s, so it is the late start that makes the track incomplete. A gap counts by its own length,
    // so 4.99 s and 2 s together do no harm, while one of 5 s does.
    const Case cases[] = {
        // Span 599.8 s, tolerance 2 s: 598.5 s is enough, 597.5 s is not.
        {"whole", {}, 598.5, Source::primary, MeetingTrackCoverage::complete},
        {"decodesTooShort", {}, 597.5, Source::primary, MeetingTrackCoverage::incomplete},
        {"crashSafeCopy", {}, 598.5, Source::systemRecoveryPCM, MeetingTrackCoverage::recovered},
        {"crashSafeCopyTooShort", {}, 597.5, Source::systemRecoveryPCM, MeetingTrackCoverage::incomplete},
        {"copyOfAnInterruptedWriter", writer(MeetingTrackWriterState::interrupted), 598.5, Source::systemRecoveryPCM,
         MeetingTrackCoverage::recovered},
        {"copyOfAnInterruptedWriterWithoutSessionLength",
         [&](MeetingTrackCaptureReceipt& r) {
             // Applies both changes to one receipt, the first by calling the lambda that writer
             // returns.
             writer(MeetingTrackWriterState::interrupted)(r);
             noSessionLength(r);
         },
         598.5, Source::systemRecoveryPCM, MeetingTrackCoverage::incomplete},
        {"copyOfAFinishedWriterWithoutSessionLength", noSessionLength, 598.5, Source::systemRecoveryPCM,
         MeetingTrackCoverage::incomplete},
        {"ownFileWithoutSessionLength", noSessionLength, 598.5, Source::primary, MeetingTrackCoverage::complete},
        {"ownFileOfAnInterruptedWriter", writer(MeetingTrackWriterState::interrupted), 598.5, Source::primary,
         MeetingTrackCoverage::incomplete},
        {"ownFileStillWriting", writer(MeetingTrackWriterState::writing), 598.5, Source::primary,
         MeetingTrackCoverage::incomplete},
        {"droppedBuffer", [](MeetingTrackCaptureReceipt& r) { r.transport.writerDroppedBufferCount = 1; }, 598.5,
         Source::primary, MeetingTrackCoverage::incomplete},
        {"copyDespiteADroppedBuffer", [](MeetingTrackCaptureReceipt& r) { r.transport.writerDroppedBufferCount = 1; },
         598.5, Source::systemRecoveryPCM, MeetingTrackCoverage::recovered},
        {"gapOfFiveSeconds", [](MeetingTrackCaptureReceipt& r) { r.transport.gapIntervals = {{100.0, 105.0}}; },
         598.5, Source::primary, MeetingTrackCoverage::incomplete},
        {"gapJustUnderFiveSeconds",
         [](MeetingTrackCaptureReceipt& r) { r.transport.gapIntervals = {{100.0, 104.99}, {300.0, 302.0}}; }, 598.5,
         Source::primary, MeetingTrackCoverage::complete},
        {"noFirstCallback", [](MeetingTrackCaptureReceipt& r) { r.transport.firstCallbackOffsetSeconds.reset(); },
         598.5, Source::primary, MeetingTrackCoverage::incomplete},
        {"noCallbackBuffers", [](MeetingTrackCaptureReceipt& r) { r.transport.callbackBufferCount = 0; }, 598.5,
         Source::primary, MeetingTrackCoverage::incomplete},
        {"noNormalizedSamples", [](MeetingTrackCaptureReceipt& r) { r.transport.normalizedSampleCount = 0; }, 598.5,
         Source::primary, MeetingTrackCoverage::incomplete},
        {"firstCallbackFiveSecondsIn",
         [](MeetingTrackCaptureReceipt& r) { r.transport.firstCallbackOffsetSeconds = 5.0; }, 598.5, Source::primary,
         MeetingTrackCoverage::incomplete},
        {"callbacksEndFiveSecondsEarly",
         [](MeetingTrackCaptureReceipt& r) { r.transport.lastCallbackEndOffsetSeconds = 596.0; }, 598.5,
         Source::primary, MeetingTrackCoverage::incomplete},
        {"noCallbackEndWithSessionLength",
         [](MeetingTrackCaptureReceipt& r) { r.transport.lastCallbackEndOffsetSeconds.reset(); }, 598.5,
         Source::primary, MeetingTrackCoverage::incomplete},
        {"noCallbackEndNorSessionLength",
         [&](MeetingTrackCaptureReceipt& r) {
             // With no end there is no span either, so the decoded length has nothing to fall
             // short of.
             r.transport.lastCallbackEndOffsetSeconds.reset();
             noSessionLength(r);
         },
         598.5, Source::primary, MeetingTrackCoverage::complete},
        {"sessionLengthNotFiniteChecksNeitherEnd",
         [](MeetingTrackCaptureReceipt& r) {
             // An infinite length is treated like an unknown one. The first callback at 30 s would
             // otherwise count as late, as the one at 5 s does above.
             r.transport.sessionDurationAtCheckpointSeconds = std::numeric_limits<double>::infinity();
             r.transport.firstCallbackOffsetSeconds = 30.0;
         },
         598.5, Source::primary, MeetingTrackCoverage::complete},
        // A short span is allowed 0.25 s, not 2 % of it.
        {"shortSpanWithinItsFloor",
         [&](MeetingTrackCaptureReceipt& r) {
             // The span is 0.3 s and 0.25 s may be missing, so 0.05 s is needed: 0.06 s passes
             // here and 0.04 s fails in the next case. An allowance of 2 % would be 0.006 s and
             // would fail both.
             r.transport.firstCallbackOffsetSeconds = 0.0;
             r.transport.lastCallbackEndOffsetSeconds = 0.3;
             noSessionLength(r);
         },
         0.06, Source::primary, MeetingTrackCoverage::complete},
        {"shortSpanBeyondItsFloor",
         [&](MeetingTrackCaptureReceipt& r) {
             r.transport.firstCallbackOffsetSeconds = 0.0;
             r.transport.lastCallbackEndOffsetSeconds = 0.3;
             noSessionLength(r);
         },
         0.04, Source::primary, MeetingTrackCoverage::incomplete},
        {"callbacksEndingBeforeTheyStartHaveNoSpan",
         [&](MeetingTrackCaptureReceipt& r) {
             // The end lies 8 s before the start. That is taken as no span, so 0.1 s of audio is
             // enough.
             r.transport.firstCallbackOffsetSeconds = 10.0;
             r.transport.lastCallbackEndOffsetSeconds = 2.0;
             noSessionLength(r);
         },
         0.1, Source::primary, MeetingTrackCoverage::complete},
        {"notRequested", [](MeetingTrackCaptureReceipt& r) { r.requested = false; }, 598.5, Source::primary,
         MeetingTrackCoverage::unavailable},
        {"alreadyUnavailable", [](MeetingTrackCaptureReceipt& r) { r.coverage = MeetingTrackCoverage::unavailable; },
         598.5, Source::primary, MeetingTrackCoverage::unavailable},
    };
    const QString track = dir.file(u"system.m4a"_s);
    // These 100 bytes are not audio. The byte count expected below comes from the inspection and
    // not from this file.
    writeFileBytes(track, QByteArray(100, 'a'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTrackCaptureReceipt receipt = tenMinuteTrack();
        // An empty std::function throws when called, so the cases without a change must skip this.
        if (c.change)
            c.change(receipt);
        const Inspection inspection = decoded(c.decodedSeconds);

        const MeetingTrackCaptureReceipt completed =
            finalizeTrackCaptureReceipt(receipt, track, inspection, c.source, ops);

        // The raw words are compared so that a failure prints a readable name.
        EXPECT_EQ(rawText(completed.coverage), rawText(c.expected));
        // The inspection lists the duration before the frames, while the file receipt puts it
        // after the sample rate, so the order here matters. The writer state is kept from the
        // receipt.
        const MeetingTrackFileReceipt expectedFile{receipt.file->writerState, inspection.byteCount,
                                                   inspection.frameCount,     inspection.sampleRate,
                                                   inspection.duration,       c.source};
        EXPECT_EQ(completed.file, expectedFile);
        // The two members that may change are set back to their input values; whatever still
        // differs after that was altered by mistake.
        MeetingTrackCaptureReceipt rest = completed;
        rest.file = receipt.file;
        rest.coverage = receipt.coverage;
        EXPECT_EQ(rest, receipt) << "every other member is copied";
    }
}

TEST_F(MeetingTrackFilesTest, aTrackWithoutAnInspectionIsMissingOrInvalidByWhatIsOnDisk) {
    const QString present = dir.file(u"mic.wav"_s);
    writeFileBytes(present, QByteArray(10, 'x'));
    const QString dangling = dir.file(u"dangling.wav"_s);
    // gone.wav is not created, so the link exists but leads nowhere, and that counts as missing,
    // not invalid.
    ASSERT_TRUE(QFile::link(dir.file(u"gone.wav"_s), dangling));
    const QString folder = dir.file(u"folder.wav"_s);
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Case {
        const char* name;
        std::optional<QString> file;
        std::function<void(MeetingTrackCaptureReceipt&)> change;
        MeetingTrackCoverage expected;
    };
    // Missing means that nothing can be reached at the path, including one that runs through a
    // plain file. Invalid means that something is there but gave no inspection. A track that was
    // not requested or is already unavailable stays unavailable whatever the disk holds.
    const Case cases[] = {
        {"noFileGiven", std::nullopt, {}, MeetingTrackCoverage::missing},
        {"nothingAtThePath", dir.file(u"absent.wav"_s), {}, MeetingTrackCoverage::missing},
        {"underAFileNotAFolder", present + u"/mic.wav"_s, {}, MeetingTrackCoverage::missing},
        {"aLinkToNothing", dangling, {}, MeetingTrackCoverage::missing},
        {"anUnreadableFile", present, {}, MeetingTrackCoverage::invalid},
        {"aFolder", folder, {}, MeetingTrackCoverage::invalid},
        {"notRequested", present, [](MeetingTrackCaptureReceipt& r) { r.requested = false; },
         MeetingTrackCoverage::unavailable},
        {"alreadyUnavailable", std::nullopt,
         [](MeetingTrackCaptureReceipt& r) { r.coverage = MeetingTrackCoverage::unavailable; },
         MeetingTrackCoverage::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTrackCaptureReceipt receipt = tenMinuteTrack();
        // Leftover facts from an earlier look at the file, which must be cleared when there is no
        // inspection to replace them.
        receipt.file->decodedDurationSeconds = 600.0;
        receipt.file->recoverySource = MeetingTrackRecoverySource::primary;
        if (c.change)
            c.change(receipt);
        // The source is passed as primary, yet the result must say none, since no audio was read
        // from it.
        const MeetingTrackCaptureReceipt completed =
            finalizeTrackCaptureReceipt(receipt, c.file, std::nullopt, MeetingTrackRecoverySource::primary, ops);
        EXPECT_EQ(rawText(completed.coverage), rawText(c.expected));
        const MeetingTrackFileReceipt noFacts{MeetingTrackWriterState::finished, {}, {}, {}, {},
                                              MeetingTrackRecoverySource::none};
        EXPECT_EQ(completed.file, noFacts) << "the old counts go with the old file";
    }

    // A path whose state cannot be told holds something: never called missing.
    const QString unknown = dir.file(u"unknown.wav"_s);
    // The failure is planted for stat on this one path, so the question is neither answered with
    // yes nor with no.
    ops.failPath(FileOps::Op::stat, unknown, EIO);
    EXPECT_EQ(rawText(finalizeTrackCaptureReceipt(tenMinuteTrack(), unknown, std::nullopt,
                                                  MeetingTrackRecoverySource::primary, ops)
                          .coverage),
              rawText(MeetingTrackCoverage::invalid));
}

TEST_F(MeetingTrackFilesTest, theFileFactsKeepTheRecordedWriterStateElseTheCaptures) {
    struct Case {
        const char* name;
        std::optional<MeetingTrackWriterState> fileState;
        std::optional<MeetingTrackWriterState> captureState;
        MeetingTrackWriterState expected;
    };
    // An outdated writing in place of interrupted would not show in the coverage, since both are
    // incomplete, so the state is checked by itself.
    const Case cases[] = {
        // Recovery marks a checkpoint's "writing" file as interrupted before
        // the verdict; the capture's older word must not undo that.
        {"fileFactsWin", MeetingTrackWriterState::interrupted, MeetingTrackWriterState::writing,
         MeetingTrackWriterState::interrupted},
        {"captureWithoutFileFacts", std::nullopt, MeetingTrackWriterState::finished, MeetingTrackWriterState::finished},
        {"neither", std::nullopt, std::nullopt, MeetingTrackWriterState::notStarted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTrackCaptureReceipt receipt = tenMinuteTrack();
        // Cleared first, so that a case without a file state has no file facts at all, not those
        // of the ten-minute track.
        receipt.file.reset();
        if (c.fileState)
            receipt.file = MeetingTrackFileReceipt{*c.fileState, 1, 1, 1.0, 1.0, MeetingTrackRecoverySource::primary};
        receipt.captureWriterState = c.captureState;
        // No file is written at this path in this test; with an inspection given, the verdict does
        // not need one.
        const MeetingTrackCaptureReceipt completed = reconcileTrackCaptureReceipt(
            receipt, dir.file(u"system.m4a"_s), decoded(598.5), MeetingTrackRecoverySource::primary, ops);
        // Stops before the state is read through an empty optional.
        ASSERT_TRUE(completed.file.has_value());
        EXPECT_EQ(rawText(completed.file->writerState), rawText(c.expected));
        // 598.5 s is long enough, so the writer state alone decides between the two verdicts.
        EXPECT_EQ(rawText(completed.coverage), rawText(c.expected == MeetingTrackWriterState::finished
                                                           ? MeetingTrackCoverage::complete
                                                           : MeetingTrackCoverage::incomplete));
    }
}

TEST(MeetingTrackFiles, liveCoverageRunsFromSampleZeroWithoutAHole) {
    using Terminal = Window::Terminal;
    struct Case {
        const char* name;
        QList<Window> windows;
        double seconds;
    };
    // Windows are taken by start and then by end, and the reach grows until one begins beyond it
    // or cannot be used. In overlapping the reach goes to 24,000, stays there for the window
    // ending at 16,000, then moves to 40,000, which is 2.5 s. A failed, zero-length, backwards or
    // other-rate window ends the walk, and later windows are not counted even when they adjoin.
    const Case cases[] = {
        {"none", {}, 0},
        {"twoAdjoining", {window(0, 16'000), window(16'000, 32'000)}, 2.0},
        {"aHoleAfterTheFirst", {window(0, 16'000), window(20'000, 32'000)}, 1.0},
        {"firstStartsLate", {window(160, 16'000), window(16'000, 32'000)}, 0},
        {"failedSecondStopsTheWalk",
         {window(0, 16'000), window(16'000, 32'000, 16'000, Terminal::failed), window(32'000, 48'000)}, 1.0},
        {"failedFirst", {window(0, 16'000, 16'000, Terminal::failed), window(16'000, 32'000)}, 0},
        {"emptyWindowsCount", {window(0, 16'000, 16'000, Terminal::empty), window(16'000, 24'000)}, 1.5},
        {"outOfOrder", {window(32'000, 48'000), window(0, 16'000), window(16'000, 32'000)}, 3.0},
        {"overlapping", {window(0, 24'000), window(8'000, 16'000), window(16'000, 40'000)}, 2.5},
        // At one start the shorter window comes first.
        {"sameStartShorterFirst", {window(0, 32'000), window(0, 8'000, 16'000, Terminal::failed)}, 0},
        {"otherRateStops", {window(0, 16'000), window(16'000, 48'000, 48'000)}, 1.0},
        {"zeroRateFirst", {window(0, 16'000, 0)}, 0},
        {"emptyFirst", {window(0, 0), window(0, 16'000)}, 0},
        {"negativeStartFirst", {window(-160, 16'000), window(0, 8'000)}, 0},
        {"backwardsLaterWindowStops", {window(0, 16'000), window(8'000, 4'000), window(16'000, 32'000)}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(liveTranscriptionCoverageSeconds(c.windows), c.seconds);
        // Both functions have to give the same answer for the same windows.
        EXPECT_DOUBLE_EQ(liveWindowCoverageSeconds(c.windows), c.seconds);
    }
}

TEST_F(MeetingTrackFilesTest, aTrackReportCountsWavSamplesByTheHeaderElseByTheFileSize) {
    REQUIRE_TOOLS(u"sox"_s);
    const auto sox = [&](const QString& name, const QStringList& encoding) {
        // -n means no input file; the rest asks for one channel at 16,000 samples per second.
        QStringList arguments{u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s};
        // sox applies format options to the file named after them, so the encoding must come
        // before the output name.
        arguments += encoding;
        // Half a second at 16,000 per second gives the 8,000 samples expected for both tracks.
        arguments += {dir.file(name), u"synth"_s, u"0.5"_s, u"sine"_s, u"440"_s};
        return AudioFixtures::Command{u"sox"_s, arguments};
    };
    AudioFixtures::runAll({sox(u"system-recovery.wav"_s, {u"-b"_s, u"16"_s, u"-e"_s, u"signed-integer"_s}),
                           sox(u"mic.wav"_s, {u"-b"_s, u"32"_s, u"-e"_s, u"floating-point"_s})});
    QByteArray killed = readFileBytes(dir.file(u"mic.wav"_s));
    // Zeroes the RIFF size at byte 4 and, below, the size after the data marker, leaving the
    // header of a recording that stopped before its sizes were filled in. The samples are intact,
    // so the count must still be 8,000.
    qToLittleEndian(quint32(0), killed.data() + 4);
    // The marker is searched for because the header's length depends on the sample format.
    qToLittleEndian(quint32(0), killed.data() + killed.indexOf("data") + 4);
    writeFileBytes(dir.file(u"killed-mic.wav"_s), killed);
    writeFileBytes(dir.file(u"header-only.wav"_s), WavWriter{}.bytes(0));
    // Bytes without a WAV header fall back to (size - 44) / 2 in whole numbers: 45 gives 0, 46
    // gives 1 and 100 gives 28. A file of 43 bytes is shorter than a header and must give 0.
    for (const int size : {43, 44, 45, 46, 100})
        writeFileBytes(dir.file(QStringLiteral("noise-%1.wav").arg(size)), QByteArray(size, 'n'));

    struct Case {
        QString name;
        qint64 samples;
    };
    const Case cases[] = {
        {u"system-recovery.wav"_s, 8'000},
        // (size - 44) / 2 would count the 32-bit float track twice over.
        {u"mic.wav"_s, 8'000},
        {u"killed-mic.wav"_s, 8'000},
        {u"header-only.wav"_s, 0},
        {u"noise-43.wav"_s, 0},
        {u"noise-44.wav"_s, 0},
        {u"noise-45.wav"_s, 0},
        {u"noise-46.wav"_s, 1},
        {u"noise-100.wav"_s, 28},
        {u"missing.wav"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir.file(c.name);
        // QFileInfo reports size 0 for a file that does not exist, which is what the missing case
        // passes in.
        const qint64 size = QFileInfo(path).size();
        EXPECT_EQ(trackReportWavSampleCount(path, size, ops), c.samples);
    }
    // Confirms that the float file can tell the two ways of counting apart. Its 8,000 samples take
    // 32,000 bytes, so counting by size gives at least 16,000.
    EXPECT_NE((QFileInfo(dir.file(u"mic.wav"_s)).size() - 44) / 2, 8'000);
}
