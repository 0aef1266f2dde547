#include "platform/speech/PocketSphinxSpeechAnalyzers.h"

#include "fakes/platform/GatedMediaDecoder.h"

#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/AnalyzerInputStream.h"
#include "platform/speech/PocketSphinxDecoding.h"

#include "SpeechFixtures.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pocketsphinx.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <cmath>
#include <limits>
#include <map>

using namespace Qt::Literals::StringLiterals;

// A failed comparison of finals shows their times and words.
void PrintTo(const SpeechTranscriberResult& result, std::ostream* os) {
    *os << (result.isFinal ? "final" : "volatile") << " [" << result.rangeStart << " +" << result.rangeDuration << "] \""
        << result.text.toStdString() << '"';
}

namespace {

const QString kModelRoot = PocketSphinxSpeechAnalyzers::defaultModelRoot();
const QString kChecker = QStringLiteral(MURMUR_SPEECH_MODEL_CHECKER);

PocketSphinxSpeechAnalyzers::Settings settingsFor(const QString& root, const QString& checker = kChecker) {
    PocketSphinxSpeechAnalyzers::Settings settings;
    settings.modelRoot = root;
    settings.modelCheckerPath = checker;
    return settings;
}

QCoro::Task<std::vector<SpeechTranscriberResult>> drain(SpeechAnalyzer* analyzer) {
    std::vector<SpeechTranscriberResult> results;
    while (true) {
        std::optional<SpeechTranscriberResult> result = co_await analyzer->nextResult();
        if (!result)
            break;
        results.push_back(std::move(*result));
    }
    co_return results;
}

std::vector<SpeechTranscriberResult> finalsOf(const std::vector<SpeechTranscriberResult>& results) {
    std::vector<SpeechTranscriberResult> finals;
    for (const SpeechTranscriberResult& result : results) {
        if (result.isFinal)
            finals.push_back(result);
    }
    return finals;
}

// Finals hold words a reader sees, in time order, inside the audio.
void expectReadableOrderedFinals(const std::vector<SpeechTranscriberResult>& finals, double audioSeconds) {
    ASSERT_FALSE(finals.empty());
    double previousEnd = 0;
    for (const SpeechTranscriberResult& final : finals) {
        SCOPED_TRACE(final.text.toStdString());
        EXPECT_FALSE(final.text.trimmed().isEmpty());
        for (const char* marker : {"<", "[", "(", "+"})
            EXPECT_FALSE(final.text.contains(QLatin1StringView(marker)));
        EXPECT_GE(final.rangeStart, previousEnd - 0.001);
        EXPECT_GT(final.rangeDuration, 0);
        EXPECT_LE(final.rangeStart + final.rangeDuration, audioSeconds + 0.05);
        previousEnd = final.rangeStart + final.rangeDuration;
    }
}

// A copy of the installed English model whose files link to the package's,
// except those the test replaces.
QString modelCopy(const TempDir& temp) {
    const QString source = kModelRoot + u"/en-us"_s;
    const QString target = temp.path() + u"/models/en-us"_s;
    QDir().mkpath(target + u"/en-us"_s);
    for (const QString& name : QDir(source).entryList(QDir::Files))
        QFile::link(source + u'/' + name, target + u'/' + name);
    for (const QString& name : QDir(source + u"/en-us"_s).entryList(QDir::Files))
        QFile::link(source + u"/en-us/"_s + name, target + u"/en-us/"_s + name);
    return temp.path() + u"/models"_s;
}

void replaceModelFile(const QString& root, const QString& name, const QByteArray& content) {
    const QString path = root + u"/en-us/en-us/"_s + name;
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The words the library's own `pocketsphinx_continuous -infile` loop finds in
// 16-bit audio: a freshly loaded decoder with its default settings, fed
// 2048 samples at a time, an utterance ended at each end of speech.
QString referenceWords(std::span<const qint16> samples) {
    const QByteArray base = QFile::encodeName(kModelRoot + u"/en-us"_s);
    const QByteArray hmm = base + "/en-us";
    const QByteArray lm = base + "/en-us.lm.bin";
    const QByteArray dict = base + "/cmudict-en-us.dict";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), nullptr);
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return u"(no decoder)"_s;
    QStringList words;
    const auto collect = [&] {
        const QString hypothesis = PocketSphinxDecoding::cleanedHypothesis(ps_get_hyp(decoder, nullptr));
        if (!hypothesis.isEmpty())
            words.append(hypothesis);
    };
    ps_start_utt(decoder);
    bool inUtterance = false;
    for (std::size_t at = 0; at < samples.size(); at += 2048) {
        const std::size_t count = std::min<std::size_t>(2048, samples.size() - at);
        ps_process_raw(decoder, samples.data() + at, count, FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(decoder) != 0;
        if (inSpeech)
            inUtterance = true;
        if (!inSpeech && inUtterance) {
            ps_end_utt(decoder);
            collect();
            ps_start_utt(decoder);
            inUtterance = false;
        }
    }
    ps_end_utt(decoder);
    if (inUtterance)
        collect();
    ps_free(decoder);
    return words.join(u' ');
}

// The paragraph, quiet (far from the level the model's mean was made at, so
// that it shows how soon each run lets go of that mean), the same audio at
// every run: sox dithers what it writes with fresh noise unless told to
// repeat itself, and the words found near an utterance's edge follow that
// noise. Its one utterance (the quiet audio never falls below the voice
// detector's threshold) runs past a live stream's bound.
bool makeQuietParagraphWav(const QString& path) {
    const QTemporaryDir scratch;
    const QString raw = scratch.filePath(u"paragraph.espeak.wav"_s);
    return scratch.isValid() && SpeechFixtures::espeakWav(raw, SpeechFixtures::kParagraph, {u"-s"_s, u"150"_s})
           && SpeechFixtures::run(u"sox"_s, {u"-R"_s, raw, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, path,
                                             u"pad"_s, u"1"_s, u"1"_s, u"vol"_s, u"0.1"_s});
}

std::vector<SpeechTranscriberResult> streamedFinals(PocketSphinxSpeechAnalyzers& analyzers,
                                                    const std::vector<float>& samples, std::size_t blockSamples) {
    const auto streamed = analyzers.create({u"en_US"_s, false, false, true}, {});
    runTask(streamed->prepareToAnalyze(SpeechAudioFormat{SpeechAudioFormat::SampleType::float32, 16'000, 1}));
    auto input = std::make_shared<AnalyzerInputStream>(100'000);
    streamed->start(input);
    for (std::size_t at = 0; at < samples.size(); at += blockSamples) {
        AnalyzerInput buffer;
        const auto block = std::span<const float>(samples).subspan(at, std::min(blockSamples, samples.size() - at));
        buffer.floatSamples.assign(block.begin(), block.end());
        EXPECT_EQ(input->yield(std::move(buffer)), AnalyzerInputStream::YieldResult::enqueued);
    }
    runTask(streamed->finalizeAndFinishThroughEndOfInput(), std::chrono::seconds(120));
    return finalsOf(runTask(drain(streamed.get())));
}

std::vector<SpeechTranscriberResult> fileFinals(PocketSphinxSpeechAnalyzers& analyzers, const QString& path) {
    const auto analyzer = analyzers.create({u"en_US"_s, false, false, true}, {});
    std::unique_ptr<SpeechAudioFile> file = analyzers.openAudioFile(path);
    runTask(analyzer->prepareToAnalyze(file->processingFormat()));
    analyzer->start(std::move(file));
    return finalsOf(runTask(drain(analyzer.get()), std::chrono::seconds(120)));
}

QString joinedText(const std::vector<SpeechTranscriberResult>& finals) {
    QStringList texts;
    for (const SpeechTranscriberResult& final : finals)
        texts.append(final.text);
    return texts.join(u' ');
}

} // namespace

// A 16-bit recording read as floats (v / 32768) must reach the decoder as
// the very samples on disk, the ones the library's own program reads.
TEST(PocketSphinxDecoding, givesBackTheSixteenBitSamplesItsFloatsCameFrom) {
    std::vector<float> floats;
    std::vector<qint16> stored;
    for (int value = -32'768; value <= 32'767; ++value) {
        stored.push_back(qint16(value));
        floats.push_back(float(value) / 32'768.0f);
    }
    EXPECT_EQ(pcm16FromFloat(floats), stored);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> edges{1.0f, 1.5f, -1.0f, -2.0f, 0.5f, -0.5f, nan, inf, -inf, 0.0f, 1e30f, -1e30f};
    EXPECT_EQ(pcm16FromFloat(edges), (std::vector<qint16>{32'767, 32'767, -32'768, -32'768, 16'384, -16'384, 0, 0, 0,
                                                           0, 32'767, -32'768}));
}

TEST(PocketSphinxDecoding, leavesOnlyTheWordsAReaderSees) {
    const std::pair<QString, QString> cases[] = {
        {u"hello"_s, u"hello"_s}, {u"the(2)"_s, u"the"_s},     {u"<sil>"_s, {}},       {u"<s>"_s, {}},
        {u"</s>"_s, {}},          {u"[NOISE]"_s, {}},          {u"+SMACK+"_s, {}},     {u"a(b)"_s, u"a(b)"_s},
        {u"(2)"_s, u"(2)"_s},     {u"don't"_s, u"don't"_s},
    };
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word.toStdString());
        EXPECT_EQ(PocketSphinxDecoding::cleanedWord(word), expected);
    }
    EXPECT_EQ(PocketSphinxDecoding::cleanedHypothesis("<s> the(2) quick [NOISE] fox </s>"), u"the quick fox"_s);
    EXPECT_EQ(PocketSphinxDecoding::cleanedHypothesis(nullptr), QString());
}

TEST(AnalyzerInputStream, dropsOffersBeyondItsLimitAndEndsForBothSides) {
    AnalyzerInputStream stream(2);
    EXPECT_EQ(stream.yield({}), AnalyzerInputStream::YieldResult::enqueued);
    EXPECT_EQ(stream.yield({}), AnalyzerInputStream::YieldResult::enqueued);
    EXPECT_EQ(stream.yield({}), AnalyzerInputStream::YieldResult::dropped);
    EXPECT_TRUE(stream.next({}).has_value());
    EXPECT_EQ(stream.yield({}), AnalyzerInputStream::YieldResult::enqueued);
    stream.finish();
    EXPECT_EQ(stream.yield({}), AnalyzerInputStream::YieldResult::terminated);
    EXPECT_TRUE(stream.next({}).has_value());
    EXPECT_TRUE(stream.next({}).has_value());
    EXPECT_FALSE(stream.next({}).has_value());

    AnalyzerInputStream stopped(4);
    stopped.yield({});
    stopped.terminate();
    EXPECT_FALSE(stopped.next({}).has_value());
    EXPECT_EQ(stopped.yield({}), AnalyzerInputStream::YieldResult::terminated);
}

TEST(PocketSphinxSpeechAnalyzers, decodesSpeechFilesIntoTimedFinalsAfterTheirPartials) {
    TempDir temp;
    const QString wav = temp.file(u"speech.wav"_s);
    const QString mp3 = temp.file(u"speech.mp3"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence)
                           && SpeechFixtures::makeStereoMp3(wav, mp3));
    const double seconds = SpeechFixtures::wavSeconds(wav);
    PocketSphinxSpeechAnalyzers analyzers(settingsFor(kModelRoot), FfmpegMediaDecoder::shared());

    for (const QString& path : {wav, mp3, wav}) {
        SCOPED_TRACE(path.toStdString());
        const auto analyzer = analyzers.create({u"en_US"_s, false, true, true}, {});
        std::unique_ptr<SpeechAudioFile> file = analyzers.openAudioFile(path);
        runTask(analyzer->prepareToAnalyze(file->processingFormat()));
        analyzer->start(std::move(file));
        const std::vector<SpeechTranscriberResult> results = runTask(drain(analyzer.get()));

        expectReadableOrderedFinals(finalsOf(results), seconds);
        const auto firstFinal = std::find_if(results.begin(), results.end(), [](const auto& r) { return r.isFinal; });
        const auto firstPartial = std::find_if(results.begin(), results.end(), [](const auto& r) { return !r.isFinal; });
        EXPECT_LT(firstPartial - results.begin(), firstFinal - results.begin());
        // The decoder goes back to the pool once the run is over and is
        // reused by the next one (which counts times from its own start).
        EXPECT_TRUE(spinUntil([&] { return analyzers.lingeringDecoderCount() == 1; }));
    }
}

// One file run that finds words, done once its decoder is back with the
// factory.
void runToTheEnd(PocketSphinxSpeechAnalyzers& analyzers, const QString& wav) {
    const auto analyzer = analyzers.create({u"en_US"_s, false, false, true}, {});
    std::unique_ptr<SpeechAudioFile> file = analyzers.openAudioFile(wav);
    runTask(analyzer->prepareToAnalyze(file->processingFormat()));
    analyzer->start(std::move(file));
    EXPECT_FALSE(finalsOf(runTask(drain(analyzer.get()))).empty());
    runTask(analyzer->finalizeAndFinishThroughEndOfInput());
}

// The thread that frees lingering decoders runs only while some linger: an
// idle program holds none, and one that ended starts again with the next.
TEST(PocketSphinxSpeechAnalyzers, runsItsReaperOnlyWhileDecodersLinger) {
    TempDir temp;
    const QString wav = temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    const auto runOnce = [&](PocketSphinxSpeechAnalyzers& analyzers) { runToTheEnd(analyzers, wav); };

    PocketSphinxSpeechAnalyzers lingering(settingsFor(kModelRoot), FfmpegMediaDecoder::shared());
    EXPECT_FALSE(lingering.reapsLingeringDecoders());
    runOnce(lingering);
    EXPECT_EQ(lingering.lingeringDecoderCount(), 1);
    EXPECT_TRUE(lingering.reapsLingeringDecoders());

    PocketSphinxSpeechAnalyzers::Settings brief = settingsFor(kModelRoot);
    brief.linger = std::chrono::milliseconds(1);
    PocketSphinxSpeechAnalyzers freed(brief, FfmpegMediaDecoder::shared());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        runOnce(freed);
        EXPECT_TRUE(spinUntil(
            [&] { return freed.lingeringDecoderCount() == 0 && !freed.reapsLingeringDecoders(); }));
    }
}

// The threads of this process, by id, with the names the kernel keeps.
std::map<QString, QByteArray> threadsByID() {
    std::map<QString, QByteArray> threads;
    for (const QString& task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(u"/proc/self/task/"_s + task + u"/comm"_s);
        if (comm.open(QIODevice::ReadOnly))
            threads[task] = comm.readAll().trimmed();
    }
    return threads;
}

// A decoder lingers for minutes after a launch's prewarm: the deadline that
// frees it is kept by the factory's thread, so no thread of the analysers'
// waits for it once the run's own have ended (Qt's pool keeps its threads).
TEST(PocketSphinxSpeechAnalyzers, keepsNoThreadOfItsOwnWhileADecoderLingers) {
    TempDir temp;
    const QString wav = temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    const std::map<QString, QByteArray> before = threadsByID();
    const auto analyzersThreads = [&before] {
        int count = 0;
        for (const auto& [id, name] : threadsByID())
            count += !before.contains(id) && name != "Thread (pooled)";
        return count;
    };
    PocketSphinxSpeechAnalyzers analyzers(settingsFor(kModelRoot), FfmpegMediaDecoder::shared());
    runToTheEnd(analyzers, wav);
    ASSERT_EQ(analyzers.lingeringDecoderCount(), 1);
    EXPECT_TRUE(analyzers.reapsLingeringDecoders());
    EXPECT_TRUE(spinUntil([&] { return analyzersThreads() == 0; })) << analyzersThreads();
    EXPECT_EQ(analyzers.lingeringDecoderCount(), 1);
}

// The decoder adapts to the channel it hears; a decoder taken from the pool
// must not carry that over into the next run.
TEST(PocketSphinxSpeechAnalyzers, aReusedDecoderRecognisesTheSameAudioAsAFreshOne) {
    TempDir temp;
    const QString wav = temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    PocketSphinxSpeechAnalyzers analyzers(settingsFor(kModelRoot), FfmpegMediaDecoder::shared());

    std::vector<std::vector<SpeechTranscriberResult>> finalsOfRuns;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(analyzers.lingeringDecoderCount(), run);
        const auto analyzer = analyzers.create({u"en_US"_s, false, false, true}, {});
        std::unique_ptr<SpeechAudioFile> file = analyzers.openAudioFile(wav);
        runTask(analyzer->prepareToAnalyze(file->processingFormat()));
        analyzer->start(std::move(file));
        finalsOfRuns.push_back(finalsOf(runTask(drain(analyzer.get()))));
        ASSERT_FALSE(finalsOfRuns.back().empty());
        ASSERT_TRUE(spinUntil([&] { return analyzers.lingeringDecoderCount() == 1; }));
    }
    EXPECT_EQ(finalsOfRuns[1], finalsOfRuns[0]);
}

// A file run finds what the library's own program finds in the same audio,
// whether its decoder is fresh or taken from the pool after another run, and
// a stream cut into blocks of any length finds the same finals: the
// decoder's settings, the samples, the pieces it is fed, the cepstral mean it
// starts from and where utterances end are all the same. The library's
// program never cuts an utterance, and neither does a file run; a live
// stream does at its bound, so here that bound is set beyond this audio.
TEST(PocketSphinxSpeechAnalyzers, findsWhatTheLibrarysOwnProgramFindsInTheSameAudio) {
    TempDir temp;
    const QString wav = temp.file(u"quiet.wav"_s);
    REQUIRE_SPEECH_FIXTURE(makeQuietParagraphWav(wav));
    PocketSphinxSpeechAnalyzers::Settings settings = settingsFor(kModelRoot);
    settings.maximumUtteranceSeconds = settings.maximumFileUtteranceSeconds;
    PocketSphinxSpeechAnalyzers analyzers(settings, FfmpegMediaDecoder::shared());
    const std::vector<float> samples = SpeechFixtures::wavSamples(wav);
    const QString expected = referenceWords(pcm16FromFloat(samples));
    ASSERT_FALSE(expected.isEmpty());

    std::vector<SpeechTranscriberResult> firstFileFinals;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const std::vector<SpeechTranscriberResult> finals = fileFinals(analyzers, wav);
        EXPECT_EQ(joinedText(finals), expected);
        if (run == 0)
            firstFileFinals = finals;
        ASSERT_TRUE(spinUntil([&] { return analyzers.lingeringDecoderCount() == 1; }));
    }

    EXPECT_EQ(streamedFinals(analyzers, samples, 777), firstFileFinals);
}

// "word(2)" is the second pronunciation of "word".
QString baseWordOf(const QString& entry) {
    static const QRegularExpression alternative(u"\\(\\d+\\)$"_s);
    return QString(entry).remove(alternative);
}

// With a folder to keep it in, the model is loaded with its dictionary cut to
// the language model's words: every line of the dictionary whose word the
// language model knows, as it stands and in its order, and no other. It finds
// exactly what the library's own program finds with the whole dictionary; so
// does a factory whose folder cannot be made, which loads the whole one.
TEST(PocketSphinxSpeechAnalyzers, aDictionaryCutToTheLanguageModelsWordsFindsWhatTheWholeOneFinds) {
    TempDir temp;
    const QString wav = temp.file(u"quiet.wav"_s);
    REQUIRE_SPEECH_FIXTURE(makeQuietParagraphWav(wav));
    const QString expected = referenceWords(pcm16FromFloat(SpeechFixtures::wavSamples(wav)));
    ASSERT_FALSE(expected.isEmpty());
    const QString cuts = temp.path() + u"/cache/dictionaries"_s;
    const QString notAFolder = temp.file(u"not-a-folder"_s);
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString wholeDictionary = kModelRoot + u"/en-us/cmudict-en-us.dict"_s;
    QString cutLoaded;
    for (const QString& folder : {cuts, notAFolder + u"/dictionaries"_s}) {
        SCOPED_TRACE(folder.toStdString());
        PocketSphinxSpeechAnalyzers::Settings settings = settingsFor(kModelRoot);
        settings.dictionaryCutFolder = folder;
        PocketSphinxSpeechAnalyzers analyzers(settings, FfmpegMediaDecoder::shared());
        EXPECT_EQ(joinedText(fileFinals(analyzers, wav)), expected);
        const QString loaded = analyzers.checkedDictionaryFor(u"en_US"_s);
        if (folder == cuts) {
            EXPECT_TRUE(loaded.startsWith(cuts + u"/en-us-"_s)) << loaded.toStdString();
            cutLoaded = loaded;
        } else {
            EXPECT_EQ(loaded, wholeDictionary);
        }
    }

    const QStringList made = QDir(cuts).entryList(QDir::Files);
    ASSERT_EQ(made, QStringList {QFileInfo(cutLoaded).fileName()});
    const auto linesOf = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList whole = linesOf(wholeDictionary);
    const QStringList cut = linesOf(cuts + u'/' + made.front());
    logmath_t* logMath = logmath_init(1.0001, 0, 0);
    ngram_model_t* model = ngram_model_read(
        nullptr, QFile::encodeName(kModelRoot + u"/en-us/en-us.lm.bin"_s).constData(), NGRAM_AUTO, logMath);
    ASSERT_NE(model, nullptr);
    qsizetype next = 0;
    qsizetype mismatches = 0;
    for (const QString& line : whole) {
        const QString word = baseWordOf(line.section(u' ', 0, 0));
        const bool known = ngram_wid(model, word.toUtf8().constData()) != ngram_unknown_wid(model);
        const bool kept = next < cut.size() && cut[next] == line;
        if (kept)
            ++next;
        if (kept != known && ++mismatches <= 5)
            ADD_FAILURE() << line.toStdString() << (known ? " was left out" : " was kept");
    }
    EXPECT_EQ(next, cut.size()) << "lines not of the dictionary, or out of its order";
    EXPECT_LT(cut.size(), whole.size());
    ngram_model_free(model);
    logmath_free(logMath);
}

// A cut the cache lost, or one changed under the program, is made and
// checked again before the next load; one left by an earlier state of the
// model's files goes when the new one is made.
TEST(PocketSphinxSpeechAnalyzers, aCutThatIsNotAsCheckedIsMadeAgainBeforeTheNextLoad) {
    TempDir temp;
    const QString wav = temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    const QString cuts = temp.path() + u"/cuts"_s;
    QDir().mkpath(cuts);
    const QString earlier = cuts + u"/en-us-0123456789abcdef0123456789abcdef.dict"_s;
    const QString otherModel = cuts + u"/fr-fr-0123456789abcdef0123456789abcdef.dict"_s;
    for (const QString& path : {earlier, otherModel}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello HH AH L OW\n");
    }
    PocketSphinxSpeechAnalyzers::Settings settings = settingsFor(kModelRoot);
    settings.dictionaryCutFolder = cuts;
    PocketSphinxSpeechAnalyzers analyzers(settings, FfmpegMediaDecoder::shared());
    // Each run loads its own decoder, as one after the linger would.
    const auto runOnce = [&] {
        const auto analyzer = analyzers.create({u"en_US"_s, false, false, true},
                                               {SpeechAnalyzerPriority::userInitiated, SpeechModelRetention::whileInUse});
        std::unique_ptr<SpeechAudioFile> file = analyzers.openAudioFile(wav);
        runTask(analyzer->prepareToAnalyze(file->processingFormat()));
        analyzer->start(std::move(file));
        return joinedText(finalsOf(runTask(drain(analyzer.get()))));
    };
    const QString first = runOnce();
    ASSERT_FALSE(first.isEmpty());
    const QString cut = analyzers.checkedDictionaryFor(u"en_US"_s);
    ASSERT_TRUE(QFileInfo(cut).isFile()) << cut.toStdString();
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(QFileInfo::exists(otherModel));
    const qint64 size = QFileInfo(cut).size();

    ASSERT_TRUE(QFile::remove(cut));
    EXPECT_EQ(runOnce(), first);
    EXPECT_EQ(QFileInfo(cut).size(), size);

    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("hello HH AH L OW\n");
    }
    EXPECT_EQ(runOnce(), first);
    EXPECT_EQ(QFileInfo(cut).size(), size);
    EXPECT_EQ(analyzers.checkedDictionaryFor(u"en_US"_s), cut);
}

// A live stream's utterance ends at the live bound however long the speaker
// goes on, so that text keeps arriving; a file's runs on to its pause.
TEST(PocketSphinxSpeechAnalyzers, cutsALiveUtteranceAtItsBound) {
    TempDir temp;
    const QString wav = temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    PocketSphinxSpeechAnalyzers::Settings settings = settingsFor(kModelRoot);
    settings.maximumUtteranceSeconds = 1;
    PocketSphinxSpeechAnalyzers analyzers(settings, FfmpegMediaDecoder::shared());
    // The cut comes at the first piece of 2048 samples past the bound; a
    // final may also reach back over the 0.2 s the voice detector held.
    constexpr double kLongestLiveFinal = 1 + 2048.0 / 16'000 + 0.2 + 0.05;
    const auto longest = [](const std::vector<SpeechTranscriberResult>& finals) {
        double seconds = 0;
        for (const SpeechTranscriberResult& final : finals)
            seconds = std::max(seconds, final.rangeDuration);
        return seconds;
    };

    EXPECT_GT(longest(fileFinals(analyzers, wav)), kLongestLiveFinal);
    const std::vector<SpeechTranscriberResult> live = streamedFinals(analyzers, SpeechFixtures::wavSamples(wav), 800);
    expectReadableOrderedFinals(live, SpeechFixtures::wavSeconds(wav));
    EXPECT_LE(longest(live), kLongestLiveFinal);
}

TEST(PocketSphinxSpeechAnalyzers, silenceGivesNoFinalAndADecoderWithoutLingeringIsFreed) {
    TempDir temp;
    const QString wav = temp.file(u"silence.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSilenceWav(wav, 3));
    PocketSphinxSpeechAnalyzers analyzers(settingsFor(kModelRoot), FfmpegMediaDecoder::shared());
    const auto analyzer = analyzers.create({u"en_US"_s, false, true, true}, {SpeechAnalyzerPriority::userInitiated,
                                                                             SpeechModelRetention::whileInUse});
    std::unique_ptr<SpeechAudioFile> file = analyzers.openAudioFile(wav);
    runTask(analyzer->prepareToAnalyze(file->processingFormat()));
    analyzer->start(std::move(file));
    EXPECT_TRUE(finalsOf(runTask(drain(analyzer.get()))).empty());
    runTask(analyzer->finalizeAndFinishThroughEndOfInput());
    EXPECT_EQ(analyzers.lingeringDecoderCount(), 0);
}

TEST(PocketSphinxSpeechAnalyzers, streamsFiftyMillisecondBlocksAndStopsAtOnceWhenCancelled) {
    TempDir temp;
    const QString wav = temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kSentence));
    const std::vector<float> samples = SpeechFixtures::wavSamples(wav);
    PocketSphinxSpeechAnalyzers analyzers(settingsFor(kModelRoot), FfmpegMediaDecoder::shared());

    const auto analyzer = analyzers.create({u"en_US"_s, false, true, true}, {});
    const std::optional<SpeechAudioFormat> format = analyzer->bestAvailableAudioFormat(SpeechAudioFormat{});
    ASSERT_EQ(format, (SpeechAudioFormat{SpeechAudioFormat::SampleType::int16, 16'000, 1}));
    runTask(analyzer->prepareToAnalyze(format));
    auto input = std::make_shared<AnalyzerInputStream>(100'000);
    analyzer->start(input);
    for (std::size_t at = 0; at < samples.size(); at += 800) {
        const std::span<const float> block(samples.data() + at, std::min<std::size_t>(800, samples.size() - at));
        AnalyzerInput buffer;
        buffer.int16Samples = pcm16FromFloat(block);
        ASSERT_EQ(input->yield(std::move(buffer)), AnalyzerInputStream::YieldResult::enqueued);
    }
    runTask(analyzer->finalizeAndFinishThroughEndOfInput());
    expectReadableOrderedFinals(finalsOf(runTask(drain(analyzer.get()))), SpeechFixtures::wavSeconds(wav));

    const auto cancelled = analyzers.create({u"en_US"_s, false, true, true}, {});
    runTask(cancelled->prepareToAnalyze(format));
    auto open = std::make_shared<AnalyzerInputStream>(400);
    cancelled->start(open);
    cancelled->cancelAndFinishNow();
    EXPECT_FALSE(runTask(cancelled->nextResult()).has_value());
    EXPECT_EQ(open->yield({}), AnalyzerInputStream::YieldResult::terminated);
}

// A model check that does not answer must not hold up a cancelled run: the
// wait ends at once, and the load goes on to leave its model in the pool.
TEST(PocketSphinxSpeechAnalyzers, aCancelEndsAPreparationThatWaitsForTheModelCheck) {
    TempDir temp;
    const QString answer = temp.file(u"answer"_s);
    const QString checker = temp.file(u"slow-checker"_s);
    {
        QFile script(checker);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(u"#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.02; done\nexec '%2' \"$@\"\n"_s
                         .arg(answer, kChecker)
                         .toUtf8());
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    PocketSphinxSpeechAnalyzers analyzers(settingsFor(kModelRoot, checker), FfmpegMediaDecoder::shared());
    const auto analyzer = analyzers.create({u"en_US"_s, true}, {});

    QCoro::Task<> preparing = analyzer->prepareToAnalyze(std::nullopt);
    analyzer->cancelAndFinishNow();
    EXPECT_TRUE(spinUntil([&] { return preparing.isReady(); }));

    QFile(answer).open(QIODevice::WriteOnly);
    EXPECT_NO_THROW(runTask(std::move(preparing)));
    EXPECT_FALSE(runTask(analyzer->nextResult()).has_value());
    EXPECT_TRUE(spinUntil([&] { return analyzers.lingeringDecoderCount() == 1; }));
}

// Stopping a run in the middle of a long utterance still searches it to
// its end; the analyser's owner (the GUI thread) does not wait for that.
// The run's reads stop at a gate 8 s into the paragraph, inside its
// speech, so the thread is surely still running when its owner lets go,
// however quick or loaded the machine; once the gate opens it ends the
// utterance and hands its decoder back.
TEST(PocketSphinxSpeechAnalyzers, anAnalyserStoppedInALongUtteranceGoesWithoutWaitingForItsThread) {
    TempDir temp;
    const QString wav = temp.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(wav, SpeechFixtures::kParagraph));
    GatedMediaDecoder gated(FfmpegMediaDecoder::shared(), 8 * 16'000);
    PocketSphinxSpeechAnalyzers analyzers(settingsFor(kModelRoot), gated);
    const GatedMediaDecoder::OpensAtTheEnd opener{gated};
    auto analyzer = analyzers.create({u"en_US"_s, false, true, true}, {});
    std::unique_ptr<SpeechAudioFile> file = analyzers.openAudioFile(wav);
    runTask(analyzer->prepareToAnalyze(file->processingFormat()));
    analyzer->start(std::move(file));
    // Partial text of the utterance under way has come.
    const std::optional<SpeechTranscriberResult> partial = runTask(analyzer->nextResult());
    ASSERT_TRUE(partial && !partial->isFinal);
    ASSERT_TRUE(gated.waitForHeldRead(kHangBound));

    analyzer->cancelAndFinishNow();
    analyzer.reset();
    EXPECT_EQ(analyzers.lingeringDecoderCount(), 0);
    gated.open();
    EXPECT_TRUE(spinUntil([&] { return analyzers.lingeringDecoderCount() == 1; }));
}

TEST(PocketSphinxSpeechAnalyzers, aDamagedOrIncompleteModelFailsItsPreparationCleanly) {
    struct Case {
        const char* name;
        QString file;
        QByteArray content;
        bool remove;
    };
    const Case cases[] = {
        {"missing means", u"means"_s, {}, true},
        // The library ends its process on these; the checker process finds it.
        {"random acoustic definition", u"mdef"_s, randomBytes(5000), false},
        {"random means", u"means"_s, randomBytes(100'000), false},
        {"truncated means", u"means"_s, QByteArray("s3\nversion 1.0\nchksum0 yes\nendhdr\n") + randomBytes(16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const QString root = modelCopy(temp);
        if (c.remove)
            QFile::remove(root + u"/en-us/en-us/"_s + c.file);
        else
            replaceModelFile(root, c.file, c.content);
        // A cut of the dictionary is made first and fails the same check.
        PocketSphinxSpeechAnalyzers::Settings settings = settingsFor(root);
        settings.dictionaryCutFolder = temp.path() + u"/cuts"_s;
        PocketSphinxSpeechAnalyzers analyzers(settings, FfmpegMediaDecoder::shared());
        const auto analyzer = analyzers.create({u"en_US"_s, true}, {});
        try {
            runTask(analyzer->prepareToAnalyze(std::nullopt));
            ADD_FAILURE() << "the damaged model was prepared";
        } catch (const SpeechAnalyzerError& error) {
            EXPECT_EQ(error.speechCode(), SpeechAnalyzerError::Code::modelLoadFailed);
            EXPECT_EQ(error.errorDomain(), u"Murmurscribe.SpeechAnalyzer"_s);
        }
        analyzer->cancelAndFinishNow();
        EXPECT_EQ(analyzers.lingeringDecoderCount(), 0);
        // No cut of a damaged model is kept, whole or half written.
        EXPECT_EQ(QDir(settings.dictionaryCutFolder).entryList(QDir::Files), QStringList());
    }
}

TEST(PocketSphinxSpeechAnalyzers, routesTheLibrarysErrorsIntoTheLog) {
    TempDir temp;
    const QString root = modelCopy(temp);
    replaceModelFile(root, u"means"_s, QByteArray("s3\nversion 1.0\nchksum0 yes\nendhdr\n") + randomBytes(16));
    // Without the checker this process loads the model itself; a damaged
    // header is one the library reports instead of ending the process.
    PocketSphinxSpeechAnalyzers analyzers(settingsFor(root, QString()), FfmpegMediaDecoder::shared());
    const auto analyzer = analyzers.create({u"en_US"_s, true}, {});
    LogCapture log;
    EXPECT_THROW(runTask(analyzer->prepareToAnalyze(std::nullopt)), SpeechAnalyzerError);
    EXPECT_GE(log.countStartingWith(u"[PocketSphinx] ERROR"_s), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(temp.path())) << line.toStdString();
}
