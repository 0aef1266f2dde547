// The system speech engine's file run over PocketSphinx on minutes of
// espeak-ng speech, on one core: cold (model not loaded) and prewarmed, for
// the decoder settings under consideration, beside the library's own
// `pocketsphinx_continuous -infile` on the same file in the same run. Times
// are given as ratios to the audio's length and to the reference's; each
// run's word error rate is measured against the script.

#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/os/LinuxOsFeatures.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"
#include "platform/speech/SystemSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"

#include "BenchTimings.h"
#include "fakes/platform/FakeTemporaryFolders.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Varied sentences so that the language model is not handed one phrase.
const QStringList kScript{
    u"The quick brown fox jumps over the lazy dog."_s,
    u"Today the weather is nice and we walk to the park."_s,
    u"Please send the report to the team before the meeting on Monday."_s,
    u"She bought three apples, two oranges and a loaf of bread at the market."_s,
    u"The train to the city leaves every hour from the second platform."_s,
    u"We need to finish the project by the end of next week."_s,
    u"He opened the window because the room was too warm."_s,
    u"Our company will hire five new engineers this year."_s,
    u"The children played in the garden until it started to rain."_s,
    u"Can you call me back when you have a moment this afternoon?"_s,
    u"The museum is closed on public holidays and on Tuesdays."_s,
    u"I would like a cup of coffee with milk and no sugar."_s,
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error, QEventLoop* loop) {
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
}

// Runs the task on a blocking event loop: a loop that polls would take the
// one core from the decoder it measures.
template <typename T>
T await(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::Task<> driver = drive(std::move(task), &result, &error, &loop);
    loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

QCoro::Task<bool> prewarmTask(AppleSpeechTranscriberEngine& engine) {
    co_await engine.prewarm(QStringLiteral("en_US"));
    co_return true;
}

class EnglishLocales final : public SystemSpeechLocales {
public:
    bool isAvailable() const override { return true; }
    QCoro::Task<QStringList> supportedLocales() override { co_return QStringList{u"en_US"_s}; }
    QCoro::Task<QStringList> installedLocales() override { co_return QStringList{u"en_US"_s}; }
    QCoro::Task<std::optional<QString>> supportedLocaleEquivalent(QString) override { co_return u"en_US"_s; }
};

QStringList wordsOf(const QString& text) {
    static const QRegularExpression nonWord(u"[^a-z' ]"_s);
    return text.toLower().replace(nonWord, u" "_s).split(u' ', Qt::SkipEmptyParts);
}

// Word-level edit distance over the script's word count.
double wordErrorRate(const QStringList& reference, const QStringList& hypothesis) {
    std::vector<int> previous(hypothesis.size() + 1);
    std::vector<int> current(hypothesis.size() + 1);
    for (qsizetype j = 0; j <= hypothesis.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int substitution = previous[j - 1] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    return reference.isEmpty() ? 0.0 : double(previous[hypothesis.size()]) / double(reference.size());
}

bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    return ok;
}

struct Measured {
    double seconds = 0;
    // Processor time of this process and the children it waited for: what
    // the work cost, whatever else the shared machine was doing.
    double cpuSeconds = 0;
    double wordErrorRate = 0;
};

double cpuSecondsSoFar() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Decoder {
    const char* name;
    bool flatLexiconSearch;
    bool bestPathSearch;
    double maximumUtteranceSeconds;
    // Cold and prewarmed, or cold only.
    bool bothStarts;
};

Measured engineRun(const Decoder& decoder, bool prewarmed, const QString& wav, const QStringList& reference,
                   const QString& checker) {
    LinuxOsFeatures os;
    EnglishLocales locales;
    PocketSphinxSpeechAnalyzers::Settings settings;
    settings.modelRoot = PocketSphinxSpeechAnalyzers::defaultModelRoot();
    settings.modelCheckerPath = checker;
    settings.flatLexiconSearch = decoder.flatLexiconSearch;
    settings.bestPathSearch = decoder.bestPathSearch;
    settings.maximumUtteranceSeconds = decoder.maximumUtteranceSeconds;
    PocketSphinxSpeechAnalyzers analyzers(settings, FfmpegMediaDecoder::shared());
    QTemporaryDir temp;
    FakeTemporaryFolders folders(temp.path());
    LinuxFileOps files;
    FfmpegAudioFileWriters writers(files);
    AppleSpeechTranscriberEngine engine({os, locales, analyzers, folders, writers, files});
    if (prewarmed)
        await(prewarmTask(engine));
    AppleSpeechTranscriptionResult result;
    const double cpuBefore = cpuSecondsSoFar();
    const double seconds = bench::secondsOf([&] {
        try {
            result = await(engine.transcribeFile(wav, u"en_US"_s, QUuid::createUuid(), false));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "transcribeFile failed: %s\n", error.what());
        }
    });
    return {seconds, cpuSecondsSoFar() - cpuBefore, wordErrorRate(reference, wordsOf(result.text))};
}

Measured referenceRun(const QString& wav, const QStringList& reference, const QStringList& extra) {
    QByteArray output;
    const double cpuBefore = cpuSecondsSoFar();
    const double seconds = bench::secondsOf([&] {
        if (!run(u"pocketsphinx_continuous"_s, QStringList{u"-infile"_s, wav} + extra, &output))
            std::fprintf(stderr, "pocketsphinx_continuous failed\n");
    });
    return {seconds, cpuSecondsSoFar() - cpuBefore, wordErrorRate(reference, wordsOf(QString::fromUtf8(output)))};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // One core for this process and every child it starts.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QStringList script;
    for (int i = 0; i < repeats; ++i)
        script += kScript;
    const QString text = script.join(u' ');

    QTemporaryDir temp;
    const QString raw = temp.filePath(u"raw.wav"_s);
    const QString wav = temp.filePath(u"speech.wav"_s);
    if (!run(u"espeak-ng"_s, {u"-s"_s, u"150"_s, u"-w"_s, raw, text})
        || !run(u"sox"_s, {raw, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, wav, u"pad"_s, u"0.5"_s, u"0.5"_s})) {
        std::fprintf(stderr, "espeak-ng or sox is missing\n");
        return 1;
    }
    const double audioSeconds = double(QFile(wav).size() - 44) / 32'000.0;
    const QStringList reference = wordsOf(text);
    std::printf("audio %.1f s, %lld script words, one core\n", audioSeconds, qlonglong(reference.size()));
    std::fflush(stdout);

    const Measured ref = referenceRun(wav, reference, {});
    const Measured refFast = referenceRun(wav, reference, {u"-fwdflat"_s, u"no"_s, u"-bestpath"_s, u"no"_s});
    const auto report = [&](const char* name, const Measured& m) {
        std::printf("%-50s wall %6.2f s (%.3f x audio)  cpu %6.2f s (%.3f x audio, %.2f x reference)  WER %.3f\n",
                    name, m.seconds, m.seconds / audioSeconds, m.cpuSeconds, m.cpuSeconds / audioSeconds,
                    m.cpuSeconds / ref.cpuSeconds, m.wordErrorRate);
        std::fflush(stdout);
    };
    report("pocketsphinx_continuous (defaults)", ref);
    report("pocketsphinx_continuous -fwdflat no -bestpath no", refFast);

    const QString checker = QStringLiteral(MURMUR_SPEECH_MODEL_CHECKER);
    const Decoder decoders[] = {
        {"all passes, 20 s utterances", true, true, 20, true},
        {"all passes, 60 s utterances", true, true, 60, false},
        {"first pass only, 20 s utterances", false, false, 20, false},
    };
    for (const Decoder& decoder : decoders) {
        const QByteArray cold = QByteArray("transcribeFile cold, ") + decoder.name;
        report(cold.constData(), engineRun(decoder, false, wav, reference, checker));
        if (!decoder.bothStarts)
            continue;
        const QByteArray warm = QByteArray("transcribeFile prewarmed, ") + decoder.name;
        report(warm.constData(), engineRun(decoder, true, wav, reference, checker));
    }
    return 0;
}
