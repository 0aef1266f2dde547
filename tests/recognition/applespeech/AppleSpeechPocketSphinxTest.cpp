// Whole engine runs over the PocketSphinx analyser on speech made at test
// time. The recogniser's words are not asserted, only the structure.

#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"

#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"

#include "fakes/platform/GatedMediaDecoder.h"

#include "AppleSpeechEngineFixture.h"
#include "platform/speech/SpeechFixtures.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Kind = AppleSpeechTranscriptionError::Kind;

namespace {

// Only a guard against a hang: a decoder's run takes what the machine
// gives it, and a loaded 2-core machine gives it a fraction of a core. The
// suite's own time limit per test is above it.
constexpr auto kLong = std::chrono::minutes(5);

// Runs the real analyser, media decoder and file operations under the engine, and fakes only the
// system features, the locales and the temporary folder. The engine is declared last because it is
// built from all the other members. A test can pass its own model root or decoder.
struct PocketSphinxEngine {
    explicit PocketSphinxEngine(const QString& modelRoot = PocketSphinxSpeechAnalyzers::defaultModelRoot(),
                                MediaDecoder& media = FfmpegMediaDecoder::shared())
        : analyzers(settingsFor(modelRoot), media) {}

    // Static because it runs in the constructor's initialiser list, before any member exists. The
    // checker's path is compiled in through a macro.
    static PocketSphinxSpeechAnalyzers::Settings settingsFor(const QString& root) {
        PocketSphinxSpeechAnalyzers::Settings settings;
        settings.modelRoot = root;
        settings.modelCheckerPath = QStringLiteral(MURMUR_SPEECH_MODEL_CHECKER);
        return settings;
    }

    FakeOsFeatures os;
    FakeSystemSpeechLocales locales;
    PocketSphinxSpeechAnalyzers analyzers;
    TempDir temp;
    FakeTemporaryFolders folders{temp.path()};
    LinuxFileOps files;
    FfmpegAudioFileWriters writers{files};
    AppleSpeechMeetingLiveInputStatus inputStatus;
    AppleSpeechTranscriberEngine engine{{os, locales, analyzers, folders, writers, files, &inputStatus}};
};

// Checks the structure of a result for audio of the given length. A failed ASSERT leaves only this
// helper, not the calling test, which goes on with its own checks.
void expectOrderedWordsInside(const AppleSpeechTranscriptionResult& result, double seconds) {
    ASSERT_FALSE(result.segments.isEmpty());
    EXPECT_FALSE(result.text.isEmpty());
    double previousEnd = 0;
    for (const AppleSpeechSegment& segment : result.segments) {
        EXPECT_FALSE(segment.text.isEmpty());
        // PocketSphinx writes non-speech as tokens such as <sil> or [NOISE], and marks other
        // pronunciations as in "word(2)". None of these may reach the text.
        EXPECT_FALSE(segment.text.contains(u'<') || segment.text.contains(u'[') || segment.text.contains(u'('));
        // Segments may touch but not overlap, give or take a millisecond of rounding: after an end
        // at 1.000 a start at 0.999 still passes.
        EXPECT_GE(segment.startTime, previousEnd - 0.001);
        EXPECT_LE(segment.startTime, segment.endTime);
        // The last word may end up to 50 ms past the audio, so 2.05 is the limit for a 2 second
        // file.
        EXPECT_LE(segment.endTime, seconds + 0.05);
        previousEnd = segment.endTime;
    }
    // One line per segment with no newline after the last: three segments give two.
    EXPECT_EQ(result.timestampedText.count(u'\n'), result.segments.size() - 1);
    EXPECT_EQ(result.resolvedLocaleIdentifier, u"en_US"_s);
}

// At 16 kHz 800 samples are 50 ms. The last block holds what is left, so 2000 samples go out as
// 800, 800 and 400, and an empty vector calls the handler not at all.
void feedInBlocks(const AppleSpeechTranscriberEngine::SampleHandler& handler, const std::vector<float>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += 800)
        handler(std::span<const float>(samples.data() + at, std::min<std::size_t>(800, samples.size() - at)));
}

} // namespace

TEST(AppleSpeechPocketSphinx, transcribesSpeechFilesOfEitherFormatWithPartialTextFirst) {
    PocketSphinxEngine f;
    const QString wav = f.temp.file(u"speech.wav"_s);
    const QString mp3 = f.temp.file(u"speech.mp3"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kParagraph)
                           && SpeechFixtures::makeStereoMp3(wav, mp3));
    // The MP3 is made from this WAV, so one length bounds the word times of both.
    const double seconds = SpeechFixtures::wavSeconds(wav);
    // The engine is prewarmed ahead of the runs, with the long time limit that the runs get too.
    runTask(f.engine.prewarm(kLocale), kLong);
    for (const QString& path : {wav, mp3}) {
        SCOPED_TRACE(path.toStdString());
        QStringList volatileTexts;
        int activity = 0;
        const AppleSpeechTranscriptionResult result = runTask(
            f.engine.transcribeFile(path, kLocale, QUuid::createUuid(), true,
                                    [&volatileTexts](const QString& text) { volatileTexts.append(text); },
                                    [&activity] { ++activity; }),
            kLong);
        expectOrderedWordsInside(result, seconds);
        // The first partial text must hold words and the last must be empty, so that no partial
        // text is left showing once the final text is there.
        ASSERT_GE(volatileTexts.size(), 2);
        EXPECT_FALSE(volatileTexts.first().isEmpty());
        EXPECT_TRUE(volatileTexts.last().isEmpty());
        // Activity is reported for more than the final segments, so a caller also sees a sign of
        // life between them.
        EXPECT_GT(activity, result.segments.size());
        EXPECT_FALSE(f.engine.activeGeneration());
    }
}

// The same silence ends in two ways: a file run without text is an error, while a meeting stream
// finishes with an empty result that keeps its locale.
TEST(AppleSpeechPocketSphinx, silenceHasNoFinalResultButASilentMeetingStreamIsEmpty) {
    PocketSphinxEngine f;
    const QString silence = f.temp.file(u"silence.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSilenceWav(silence, 2));
    EXPECT_TRUE(isError(engineErrorOf(f.engine.transcribeFile(silence, kLocale, QUuid::createUuid(), false)),
                        Kind::noFinalResult));

    const QUuid stream = QUuid::createUuid();
    const auto handler = runTask(f.engine.startMeetingStream(kLocale, stream, ignoreUpdate), kLong);
    // 32,000 zero samples are 2 seconds at 16 kHz, as long as the file above, and go in as 40
    // blocks.
    feedInBlocks(handler, std::vector<float>(32'000, 0.0f));
    EXPECT_EQ(runTask(f.engine.finishMeetingStream(stream), kLong), (AppleSpeechTranscriptionResult{{}, {}, {}, kLocale}));
}

TEST(AppleSpeechPocketSphinx, liveSessionFedInFiftyMillisecondBlocksFinishesWithFinals) {
    PocketSphinxEngine f;
    const QString wav = f.temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    QList<AppleSpeechLiveTranscriptionUpdate> updates;
    // The lambda has no co_await and so is a plain function: the update is stored at the call
    // itself, and the returned task only satisfies the signature.
    auto record = [&updates](AppleSpeechLiveTranscriptionUpdate update) -> QCoro::Task<> {
        updates.append(std::move(update));
        return ignoreUpdate({});
    };
    const QUuid generation = QUuid::createUuid();
    const auto handler = runTask(f.engine.startLiveSession(kLocale, generation, record), kLong);
    feedInBlocks(handler, SpeechFixtures::wavSamples(wav));

    const AppleSpeechTranscriptionResult result = runTask(f.engine.finishLiveSession(generation), kLong);
    expectOrderedWordsInside(result, SpeechFixtures::wavSeconds(wav));
    const auto firstSegment = std::find_if(updates.begin(), updates.end(), [](const auto& u) {
        return u.kind == AppleSpeechLiveTranscriptionUpdate::Kind::finalizedSegment;
    });
    ASSERT_NE(firstSegment, updates.end());
    // Looks only at the updates before the first finished segment. If that segment came first, the
    // range would be empty and any_of false, so the test fails unless partial text came earlier.
    EXPECT_TRUE(std::any_of(updates.begin(), firstSegment, [](const auto& u) { return !u.volatileText.isEmpty(); }));
    EXPECT_FALSE(f.engine.activeGeneration());
}

TEST(AppleSpeechPocketSphinx, aCancelEndsALiveSessionAtOnceAndItsFinishIsStale) {
    PocketSphinxEngine f;
    const QString wav = f.temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    const QUuid generation = QUuid::createUuid();
    const auto handler = runTask(f.engine.startLiveSession(kLocale, generation, ignoreUpdate), kLong);
    feedInBlocks(handler, SpeechFixtures::wavSamples(wav));
    runTask(f.engine.cancelGeneration(generation));
    EXPECT_FALSE(f.engine.activeGeneration());
    // A caller can still hold the handler after the cancel. Late blocks must be harmless and must
    // not bring the session back.
    feedInBlocks(handler, std::vector<float>(1600, 0.1f));
    EXPECT_TRUE(isError(engineErrorOf(f.engine.finishLiveSession(generation)), Kind::staleSession));
}

// A live session and a file run set up at once: whichever finished its
// set-up later owns the engine and the other is stopped. The file's reads
// wait at a gate until the live set-up has ended either way, so the file
// run cannot be over before it (a short sentence decodes in a moment, a
// decoder loads in longer), and nothing is left running that nobody can stop.
TEST(AppleSpeechPocketSphinx, twoOverlappingSetUpsLeaveOneRunActiveAndStopTheOther) {
    GatedMediaDecoder gated(FfmpegMediaDecoder::shared(), 0);
    PocketSphinxEngine f(PocketSphinxSpeechAnalyzers::defaultModelRoot(), gated);
    // Declared after the engine and so destroyed before it, also when the test ends early.
    const GatedMediaDecoder::OpensAtTheEnd opener{gated};
    const QString wav = f.temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    const QUuid live = QUuid::createUuid();
    const QUuid file = QUuid::createUuid();
    // QCoro tasks start running at the call, so both set-ups are under way before either is
    // awaited.
    auto liveStart = f.engine.startLiveSession(kLocale, live, ignoreUpdate);
    auto fileRun = f.engine.transcribeFile(wav, kLocale, file, false);

    // Either outcome is allowed here: a handler, or a stale session if the file run took the
    // engine first. Any other kind of error fails the test.
    std::optional<AppleSpeechTranscriberEngine::SampleHandler> handler;
    try {
        handler = runTask(std::move(liveStart), kLong);
    } catch (const AppleSpeechTranscriptionError& error) {
        EXPECT_EQ(error.kind(), Kind::staleSession);
    }
    // Must come after the live start has settled and before the file run is awaited, which could
    // not end with its reads still held.
    gated.open();
    std::optional<AppleSpeechTranscriptionResult> fileResult;
    try {
        fileResult = runTask(std::move(fileRun), kLong);
    } catch (const AppleSpeechTranscriptionError& error) {
        EXPECT_EQ(error.kind(), Kind::staleSession);
    }
    // Having a handler does not prove ownership, since the file's set-up may have finished later
    // and stopped the session. The engine is asked instead, and exactly one of the two must have
    // won: live still active, or the file with a result.
    const bool liveOwns = f.engine.activeGeneration() == live;
    EXPECT_NE(liveOwns, fileResult.has_value());
    // A live session that won is still running and has to be cancelled. If the file won, its run
    // is already over and the live id must be stale.
    if (liveOwns) {
        runTask(f.engine.cancelActiveSession());
    } else {
        EXPECT_FALSE(f.engine.activeGeneration());
        EXPECT_TRUE(isError(engineErrorOf(f.engine.finishLiveSession(live)), Kind::staleSession));
    }
    EXPECT_FALSE(f.engine.activeGeneration());
}

TEST(AppleSpeechPocketSphinx, unreadableAudioFailsToOpen) {
    PocketSphinxEngine f;
    const QString path = f.temp.file(u"not-audio.wav"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a sound file");
    // Closing flushes the text, so the engine reads the full content and not an empty file.
    file.close();
    // A file that holds no sound and a file that does not exist give the same kind of error, both
    // with a payload that tells more.
    for (const QString& unreadable : {path, f.temp.file(u"missing.wav"_s)}) {
        const auto error = engineErrorOf(f.engine.transcribeFile(unreadable, kLocale, QUuid::createUuid(), false));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::audioOpenFailed);
        EXPECT_FALSE(error->payload().isEmpty());
    }
}

// Builds a copy of the installed model from links, with one file replaced by garbage, so the
// folder looks complete and only loading it can fail.
TEST(AppleSpeechPocketSphinx, aGarbledModelFailsPrewarmAndProbeCleanly) {
    TempDir models;
    const QString source = PocketSphinxSpeechAnalyzers::defaultModelRoot() + u"/en-us"_s;
    const QString target = models.path() + u"/en-us"_s;
    QDir().mkpath(target + u"/en-us"_s);
    for (const QString& name : QDir(source).entryList(QDir::Files))
        QFile::link(source + u'/' + name, target + u'/' + name);
    for (const QString& name : QDir(source + u"/en-us"_s).entryList(QDir::Files)) {
        // mdef must not be linked: opening the link for writing below would overwrite the
        // installed model's own file.
        if (name != u"mdef"_s)
            QFile::link(source + u"/en-us/"_s + name, target + u"/en-us/"_s + name);
    }
    QFile mdef(target + u"/en-us/mdef"_s);
    ASSERT_TRUE(mdef.open(QIODevice::WriteOnly));
    mdef.write(QByteArray(4096, '\x5a'));
    mdef.close();

    PocketSphinxEngine f(models.path());
    EXPECT_TRUE(isError(engineErrorOf(f.engine.prewarm(kLocale)), Kind::transcriptionFailed,
                        u"The speech model is damaged and cannot be loaded."_s));
    // Prewarming throws on the damaged model, but the probe catches the failure and answers false.
    EXPECT_EQ(runTask(f.engine.probeAnalyzer(kLocale), kLong),
              (AppleSpeechAnalyzerProbeResult{false, u"Murmurscribe.SpeechAnalyzer"_s, 1}));
}
