/*
 * Drives the engine's two ways of hearing a meeting against scripted fakes: single chunks through
 * transcribeMeetingChunk, and streams that are started, fed through the handler they return, then
 * finished or cancelled by their id. A script is queued before the run that uses it, and runs take
 * the scripts in the order they start. Chunk tests judge the outcome by the result and by what is
 * left in the temporary folder. Stream tests also ask the engine whether it still holds the id,
 * and the input status for what was recorded under it.
 */
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"

#include "AppleSpeechEngineFixture.h"

#include "support/PrintTo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

using Kind = AppleSpeechTranscriptionError::Kind;

namespace {


// The name under the fixture's temporary path is fixed, so a test can tell a folder that was never
// made (refused input) from one that was made and emptied again (file removed).
QString chunkFolder(const AppleSpeechEngineFixture& f) {
    return f.temp.path() + u"/Murmurscribe-AppleSpeechMeeting"_s;
}

} // namespace

// The refusal comes before any side effect: neither the folder nor an analyser may exist
// afterwards. Each case gets its own fixture, so a folder left by one case cannot spoil the check
// of the next.
TEST(AppleSpeechMeetingTranscription, refusesAChunkThatCannotBeAudioAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        double rate;
    };
    // NaN needs its own case beside zero, because every ordered comparison with NaN is false and a
    // plain "rate <= 0" check would let it pass.
    const Case cases[] = {
        {"empty", {}, 16'000},
        {"no rate", {0.1f}, 0},
        {"not a rate", {0.1f}, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleSpeechEngineFixture f;
        EXPECT_TRUE(isError(engineErrorOf(f.engine.transcribeMeetingChunk(c.samples, c.rate, kLocale, QUuid::createUuid())),
                            Kind::audioOpenFailed, u"invalid_meeting_chunk"_s));
        EXPECT_FALSE(QFileInfo::exists(chunkFolder(f)));
        EXPECT_TRUE(f.analyzers.analyzers.empty());
    }
}

// The chunk is a private float WAV file that exists only while it is read.
TEST(AppleSpeechMeetingTranscription, transcribesAChunkFromAPrivateFileAndRemovesIt) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"hello"_s, 0, 0.5)});
    QByteArray header;
    mode_t mode = 0;
    // The file is gone once the run returns, so its bytes and permissions must be taken here,
    // while the analyser opens it. If either read fails, header stays empty or mode stays 0, and
    // the checks below fail.
    f.analyzers.whenOpening = [&](const QString& path) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            header = file.read(64);
        struct stat info {};
        // The mask drops the file type bits from st_mode: a regular file of 0100600 leaves 0600.
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            mode = info.st_mode & 0777;
    };
    const std::vector<float> samples(16'000, 0.25f);

    const AppleSpeechTranscriptionResult result =
        runTask(f.engine.transcribeMeetingChunk(samples, 16'000, kLocale, QUuid::createUuid()));

    EXPECT_EQ(result.text, u"hello"_s);
    ASSERT_EQ(f.analyzers.openedFiles.size(), 1);
    // Only the parts of the path are used here; the file itself no longer exists.
    const QFileInfo opened(f.analyzers.openedFiles.first());
    EXPECT_EQ(opened.absolutePath(), chunkFolder(f));
    EXPECT_TRUE(opened.fileName().startsWith(u"chunk-"_s));
    EXPECT_TRUE(opened.fileName().endsWith(u".wav"_s));
    // "chunk-" has 6 characters and a UUID without braces has 36, so mid(6, 36) cuts out the id.
    // It must equal its upper-case copy, and fromString gives a null id for text that is no UUID.
    EXPECT_EQ(opened.fileName().mid(6, 36), opened.fileName().mid(6, 36).toUpper());
    EXPECT_FALSE(QUuid::fromString(opened.fileName().mid(6, 36)).isNull());
    EXPECT_EQ(mode, 0600u);
    // A WAVE_FORMAT_IEEE_FLOAT ("fmt " format 3 or an extensible header) at 32 bits.
    ASSERT_GE(header.size(), 36);
    EXPECT_TRUE(header.startsWith("RIFF"));
    // WAV fields are little-endian. The quint8 casts keep bytes from 0x80 up from being
    // sign-extended: FE FF becomes 0xFE | 0xFF00 = 0xFFFE.
    const int formatTag = quint8(header[20]) | quint8(header[21]) << 8;
    const int bits = quint8(header[34]) | quint8(header[35]) << 8;
    EXPECT_TRUE(formatTag == 3 || formatTag == 0xFFFE);
    EXPECT_EQ(bits, 32);
    // The folder outlives its file. isDir is checked as well because QDir also reports a missing
    // folder as empty.
    EXPECT_TRUE(QFileInfo(chunkFolder(f)).isDir());
    EXPECT_TRUE(QDir(chunkFolder(f)).isEmpty());
}

// A meeting window stopped before its run became active (the meeting's
// stop, the pipeline's deadline) ends as cancelled, and its file goes.
TEST(AppleSpeechMeetingTranscription, aStoppedWindowIsCancelledAndItsFileRemoved) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"hello"_s, 0, 1)});
    std::stop_source stop;
    // The stop is requested before the call, so the engine gets a token that is already stopped.
    stop.request_stop();
    EXPECT_TRUE(isError(engineErrorOf(f.engine.transcribeMeetingChunk({0.1f, 0.2f}, 16'000, kLocale,
                                                                      QUuid::createUuid(), stop.get_token())),
                        Kind::cancelled));
    // The run gets as far as making an analyser but never prepares it, so the stop is noticed
    // between these two steps.
    ASSERT_EQ(f.analyzers.analyzers.size(), 1u);
    EXPECT_FALSE(f.lastAnalyzer()->prepared);
    EXPECT_TRUE(QDir(chunkFolder(f)).isEmpty());
    EXPECT_FALSE(f.engine.activeGeneration());
}

// Covers a run that starts but yields no text, and a chunk that has no folder to be written to.
// For a chunk, silence is an error, unlike for a stream.
TEST(AppleSpeechMeetingTranscription, removesTheChunkFileWhenItsRunFails) {
    AppleSpeechEngineFixture f;
    f.script();
    EXPECT_TRUE(isError(engineErrorOf(f.engine.transcribeMeetingChunk({0.1f, 0.2f}, 16'000, kLocale, QUuid::createUuid())),
                        Kind::noFinalResult));
    EXPECT_TRUE(QDir(chunkFolder(f)).isEmpty());

    // Without a temporary folder the error has the same kind as a refused chunk, so the kind alone
    // does not tell the two apart.
    AppleSpeechEngineFixture unavailable;
    unavailable.folders.unavailable = true;
    const auto error = engineErrorOf(unavailable.engine.transcribeMeetingChunk({0.1f}, 16'000, kLocale, QUuid::createUuid()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::audioOpenFailed);
}

// A chunk takes over the engine's single active run. The dictation started first and so holds the
// first script; the chunk returns the text of the second, and the dictation's id is stale from
// then on.
TEST(AppleSpeechMeetingTranscription, aChunkStopsTheDictationThatOwnedTheEngine) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"dictation"_s, 0, 1)});
    f.script({f.finalResult(u"chunk"_s, 0, 1)});
    const QUuid dictation = QUuid::createUuid();
    runTask(f.engine.startLiveSession(kLocale, dictation, ignoreUpdate));
    EXPECT_EQ(runTask(f.engine.transcribeMeetingChunk({0.1f, 0.2f}, 16'000, kLocale, QUuid::createUuid())).text, u"chunk"_s);
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishLiveSession(dictation)), Kind::staleSession));
}

// Streams are held apart from the active run, so cancelActiveSession ends the dictation and leaves
// the stream open.
TEST(AppleSpeechMeetingTranscription, streamsRunBesideTheActiveRunAndASilentOneGivesAnEmptyResult) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"dictation"_s, 0, 1)});
    f.script();
    const QUuid dictation = QUuid::createUuid();
    const QUuid stream = QUuid::createUuid();
    runTask(f.engine.startLiveSession(kLocale, dictation, ignoreUpdate));
    runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate));
    runTask(f.engine.cancelActiveSession());
    EXPECT_TRUE(f.engine.hasMeetingStream(stream));

    const AppleSpeechTranscriptionResult result = runTask(f.engine.finishMeetingStream(stream));
    // The whole result is compared: with nothing heard, only the locale may be filled in.
    EXPECT_EQ(result, (AppleSpeechTranscriptionResult{{}, {}, {}, kLocale}));
    EXPECT_FALSE(f.engine.hasMeetingStream(stream));
    // A finish gives up the id, so it works once per started stream.
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishMeetingStream(stream)), Kind::staleSession));
}

// How far a stream's analyser has read into its input, while it runs and
// while its finish waits for it; nothing for a stream the engine does not
// hold. The stop gives a finaliser that still reads more time.
TEST(AppleSpeechMeetingTranscription, tellsHowFarAStreamsAnalyserHasReadIntoItsInput) {
    AppleSpeechEngineFixture f;
    // The fake must not read on its own here; the test takes the blocks itself, which makes the
    // count exact.
    f.script().readsInput = false;
    const QUuid stream = QUuid::createUuid();
    EXPECT_EQ(f.engine.meetingStreamInputTaken(stream), std::nullopt);
    const auto handler = runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate));
    const std::vector<float> block(1600, 0.1f);
    for (int i = 0; i < 3; ++i)
        handler(block);
    // Three blocks were handed over but none was read, so the answer is 0. A stream the engine
    // does not hold gives nullopt instead.
    EXPECT_EQ(f.engine.meetingStreamInputTaken(stream), std::optional<qint64>(0));
    const std::shared_ptr<FakeSpeechAnalyzers::Analyzer> analyzer = f.lastAnalyzer();
    ASSERT_TRUE(analyzer && analyzer->input);
    // Each next takes one block. The count is in blocks, not samples: two reads give 2, not 3200.
    ASSERT_TRUE(analyzer->input->next({}).has_value());
    ASSERT_TRUE(analyzer->input->next({}).has_value());
    EXPECT_EQ(f.engine.meetingStreamInputTaken(stream), std::optional<qint64>(2));
    runTask(f.engine.finishMeetingStream(stream));
    EXPECT_EQ(f.engine.meetingStreamInputTaken(stream), std::nullopt);
}

// The first failure is kept with what the analyser took before it; the
// stream still finishes with the text of that audio, since the pipeline
// took the track over by windows from where it ends.
TEST(AppleSpeechMeetingTranscription, recordsTheFirstInputFailureAndFinishesWithWhatTheAnalyserTook) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"heard before"_s, 0, 1)}).readsInput = false;
    const QUuid stream = QUuid::createUuid();
    const auto handler = runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate));
    const std::vector<float> block(1600, 0.1f);
    // Nothing reads the input, so 400 blocks fit and the 401st overflows. What counts as heard is
    // the audio before it, 400 * 1600 = 640,000 samples.
    for (int i = 0; i < 401; ++i)
        handler(block);
    EXPECT_EQ(f.inputStatus.failure(stream), u"live_audio_backpressure_overflow"_s);
    EXPECT_EQ(f.inputStatus.heardSamples(stream), std::optional<qint64>(400 * 1600));
    // A later failure with another reason and a count of 1 must change neither value, or the point
    // where the windows take over would move.
    f.inputStatus.recordFailure(u"live_audio_stream_terminated"_s, stream, 1);
    EXPECT_EQ(f.inputStatus.failure(stream), u"live_audio_backpressure_overflow"_s);
    EXPECT_EQ(f.inputStatus.heardSamples(stream), std::optional<qint64>(400 * 1600));

    const AppleSpeechTranscriptionResult result = runTask(f.engine.finishMeetingStream(stream));
    EXPECT_EQ(result.text, u"heard before"_s);
    // The stream ended the normal way, by finalising, in spite of the lost input. The finish also
    // clears the failure recorded under its id.
    EXPECT_TRUE(f.lastAnalyzer()->finalized);
    EXPECT_FALSE(f.inputStatus.failure(stream));
    EXPECT_FALSE(f.engine.hasMeetingStream(stream));
}

// An analyser that failed on its own still fails its stream's finish.
TEST(AppleSpeechMeetingTranscription, aStreamWhoseAnalyserFailedStillFailsItsFinish) {
    AppleSpeechEngineFixture f;
    // This error comes from the analyser's results, not from the input, so there is no text to
    // save. Its message is passed on as the payload, and the failed finish still drops the stream.
    f.script().resultError = SpeechAnalyzerError(SpeechAnalyzerError::Code::decodingFailed, u"broken"_s);
    const QUuid stream = QUuid::createUuid();
    const auto handler = runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate));
    handler(std::vector<float>(1600, 0.1f));
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishMeetingStream(stream)), Kind::transcriptionFailed, u"broken"_s));
    EXPECT_FALSE(f.engine.hasMeetingStream(stream));
}

TEST(AppleSpeechMeetingTranscription, cancellingAStreamClosesItAndAnUnknownOneIsHarmless) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"a"_s, 0, 1)});
    const QUuid stream = QUuid::createUuid();
    runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate));
    runTask(f.engine.cancelMeetingStream(stream));
    // A lower bound, so cancelling the same analyser more than once is allowed.
    EXPECT_GE(f.lastAnalyzer()->cancelCount, 1);
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishMeetingStream(stream)), Kind::staleSession));

    // The engine never held this id. Cancelling it must complete without an error and still clear
    // the failure recorded under it.
    const QUuid unknown = QUuid::createUuid();
    f.inputStatus.recordFailure(u"x"_s, unknown);
    runTask(f.engine.cancelMeetingStream(unknown));
    EXPECT_FALSE(f.inputStatus.failure(unknown));
}

// A stream cancelled while its analyser is still being prepared must not
// be stored and run on afterwards.
TEST(AppleSpeechMeetingTranscription, aStreamCancelledWhileItIsSetUpIsStoppedAndNotKept) {
    AppleSpeechEngineFixture f;
    // holdPrepare parks the set-up inside the analyser's prepare step until releasePrepare is
    // called.
    f.script({f.finalResult(u"a"_s, 0, 1)}).holdPrepare = true;
    const QUuid stream = QUuid::createUuid();
    // The task is kept and not awaited yet, since it cannot end before the release below.
    auto starting = f.engine.startMeetingStream(kLocale, stream, ignoreUpdate);
    // The cancel has to land in the middle of the set-up, so the test waits until the analyser
    // exists.
    ASSERT_TRUE(spinUntil([&] { return f.analyzerCount(1); }));

    // The order matters: released first, the set-up could finish and the cancel would meet an
    // ordinary open stream.
    runTask(f.engine.cancelMeetingStream(stream));
    f.lastAnalyzer()->releasePrepare();

    // The start itself reports the cancel, so its caller never gets a handler for a dead stream.
    EXPECT_TRUE(isError(engineErrorOf(std::move(starting)), Kind::staleSession));
    EXPECT_FALSE(f.engine.hasMeetingStream(stream));
    EXPECT_GE(f.lastAnalyzer()->cancelCount, 1);
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishMeetingStream(stream)), Kind::staleSession));

    // The same generation opens normally afterwards.
    f.script({f.finalResult(u"b"_s, 0, 1)});
    runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate));
    EXPECT_EQ(runTask(f.engine.finishMeetingStream(stream)).text, u"b"_s);
}

// The second start under the same id cancels the first analyser, and the finish returns the text
// of the second script only.
TEST(AppleSpeechMeetingTranscription, openingAStreamTwiceReplacesTheFirstSession) {
    AppleSpeechEngineFixture f;
    f.script({f.finalResult(u"first"_s, 0, 1)});
    f.script({f.finalResult(u"second"_s, 0, 1)});
    const QUuid stream = QUuid::createUuid();
    runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate));
    runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate));
    EXPECT_GE(f.analyzers.analyzers.at(0)->cancelCount, 1);
    EXPECT_EQ(runTask(f.engine.finishMeetingStream(stream)).text, u"second"_s);
}
