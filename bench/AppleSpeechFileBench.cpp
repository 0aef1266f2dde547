// The system speech engine's file run over PocketSphinx (prewarmed), on one
// core, beside the library's own `pocketsphinx_continuous -infile` on the
// same audio in the same run, clip by clip: espeak-ng speech in several
// voices, rates, noises and reverb, the same speech at 8, 44.1 and 48 kHz,
// and a human reader from the library's test recordings when installed.
// Each run's word error rate is measured against the script, its processor
// time as a ratio to the reference's. The goals, over all clips: processor
// time at most 1.1 times the reference's for the same work, and a word
// error rate at most the reference's (a smoke run's two sentences decide
// neither). Arguments: how often the script is repeated (1), how many rounds
// each clip is timed (1).

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/os/LinuxOsFeatures.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"
#include "platform/speech/SystemSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"

#include "BenchTimings.h"
#include "HumanReaderRecordings.h"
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

// One recording the two programs are compared on: `wav` is what the engine
// reads (at its own rate), `reference16k` the 16 kHz copy the reference
// program reads, since it takes only the rate its model wants.
struct Clip {
    QString name;
    QString wav;
    QString reference16k;
    QStringList script;
    double seconds = 0;
};

double secondsOfWav(const QString& path) {
    QByteArray output;
    if (!run(u"soxi"_s, {u"-D"_s, path}, &output))
        return 0;
    return output.trimmed().toDouble();
}

// Speech in several voices, rates, noises and sample rates, and PocketSphinx's
// own recordings of a human reader when they are installed.
std::vector<Clip> makeClips(const QTemporaryDir& temp, const QStringList& script) {
    std::vector<Clip> clips;
    const QString text = script.join(u' ');
    const auto path = [&](const QString& name) { return temp.filePath(name); };
    struct Voice {
        QString name;
        QString voice;
        QString rate;
        // sox effects after the conversion to 16 kHz mono
        QStringList effects;
        // a noise bed mixed in, as sox's synth noise colour and its gain
        QString noise;
        QString noiseGain;
    };
    const Voice voices[] = {
        {u"en-us 160 wpm clean"_s, u"en-us"_s, u"160"_s, {}, {}, {}},
        {u"en+f3 140 wpm pink noise"_s, u"en+f3"_s, u"140"_s, {}, u"pinknoise"_s, u"0.02"_s},
        {u"en+m7 185 wpm reverb"_s, u"en+m7"_s, u"185"_s, {u"reverb"_s, u"40"_s}, {}, {}},
        {u"en-us 150 wpm quiet, brown noise"_s, u"en-us"_s, u"150"_s, {u"vol"_s, u"0.1"_s}, u"brownnoise"_s, u"0.004"_s},
    };
    for (const Voice& voice : voices) {
        const QString raw = path(voice.name + u".raw.wav"_s);
        const QString clean = path(voice.name + u".clean.wav"_s);
        const QString wav = path(voice.name + u".wav"_s);
        if (!run(u"espeak-ng"_s, {u"-v"_s, voice.voice, u"-s"_s, voice.rate, u"-w"_s, raw, text})
            || !run(u"sox"_s, QStringList{raw, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, clean, u"pad"_s,
                                          u"0.5"_s, u"0.5"_s} + voice.effects))
            continue;
        if (voice.noise.isEmpty()) {
            QFile::rename(clean, wav);
        } else {
            const QString noise = path(voice.name + u".noise.wav"_s);
            const QString seconds = QString::number(secondsOfWav(clean), 'f', 3);
            if (!run(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, noise, u"synth"_s,
                                seconds, voice.noise, u"vol"_s, voice.noiseGain})
                || !run(u"sox"_s, {u"-m"_s, clean, noise, wav}))
                continue;
        }
        clips.push_back({voice.name, wav, wav, script, secondsOfWav(wav)});
        // A smoke run checks that a clip runs through: one is enough.
        if (bench::smokeMode())
            return clips;
    }
    // The same speech at the other rates a file may come in. The reference
    // takes only 16 kHz, so it reads each converted back by sox, the way its
    // users feed it such a file.
    if (!clips.empty()) {
        const Clip base = clips.front();
        for (const QString& rate : {u"8000"_s, u"44100"_s, u"48000"_s}) {
            const QString wav = path(u"rate-"_s + rate + u".wav"_s);
            const QString reference = path(u"rate-"_s + rate + u"-at-16000.wav"_s);
            if (!run(u"sox"_s, {base.wav, u"-r"_s, rate, wav}) || !run(u"sox"_s, {wav, u"-r"_s, u"16000"_s, reference}))
                continue;
            clips.push_back({base.name + u" at "_s + rate + u" Hz"_s, wav, reference, base.script, base.seconds});
        }
    }
    // A human reader: the library's own test recordings, joined with
    // pauses, twice over.
    {
        const bench::HumanReaderRecordings reader = bench::readHumanReaderRecordings();
        const QStringList& inputs = reader.clips;
        const QStringList& words = reader.sentences;
        const QString wav = path(u"librivox.wav"_s);
        QStringList arguments;
        for (int round = 0; round < 2; ++round) {
            for (const QString& input : inputs)
                arguments << input;
        }
        if (!inputs.isEmpty() && run(u"sox"_s, arguments + QStringList{wav, u"pad"_s, u"0.3"_s, u"0.3"_s})) {
            const QStringList both = words + words;
            clips.push_back({u"human reader (library recordings)"_s, wav, wav, QStringList{both.join(u' ')}, secondsOfWav(wav)});
        }
    }
    return clips;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    // One core for this process and every child it starts.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    // Each clip is run this often by both programs in turn, and the least
    // processor time of each counts: a shared machine only ever adds to it.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QStringList script;
    // Two sentences in one clip in a smoke run.
    for (int i = 0; i < repeats; ++i)
        script += kScript.mid(0, bench::sized<qsizetype>(kScript.size(), 2));

    QTemporaryDir temp;
    std::vector<Clip> clips = makeClips(temp, script);
    if (clips.empty()) {
        std::fprintf(stderr, "espeak-ng or sox is missing\n");
        return 1;
    }
    const QString checker = QStringLiteral(MURMUR_SPEECH_MODEL_CHECKER);
    const Decoder decoder{"all passes", true, true, 20};
    std::printf("one core; WER against the script, cpu as a ratio to the reference's on the same clip\n");
    std::printf("%-42s %7s  %9s %9s  %9s %9s %9s\n", "clip", "audio s", "ref WER", "ref cpu", "WER", "cpu", "x ref");
    double refErrors = 0, errors = 0, words = 0, refCpu = 0, cpu = 0;
    for (const Clip& clip : clips) {
        const QStringList reference = wordsOf(clip.script.join(u' '));
        Measured ref = referenceRun(clip.reference16k, reference, {});
        Measured engine = engineRun(decoder, true, clip.wav, reference, checker);
        for (int round = 1; round < rounds; ++round) {
            ref.cpuSeconds = std::min(ref.cpuSeconds, referenceRun(clip.reference16k, reference, {}).cpuSeconds);
            engine.cpuSeconds =
                std::min(engine.cpuSeconds, engineRun(decoder, true, clip.wav, reference, checker).cpuSeconds);
        }
        std::printf("%-42s %7.1f  %9.3f %9.2f  %9.3f %9.2f %9.2f\n", clip.name.toUtf8().constData(), clip.seconds,
                    ref.wordErrorRate, ref.cpuSeconds, engine.wordErrorRate, engine.cpuSeconds,
                    engine.cpuSeconds / ref.cpuSeconds);
        std::fflush(stdout);
        const double n = double(reference.size());
        words += n;
        refErrors += ref.wordErrorRate * n;
        errors += engine.wordErrorRate * n;
        refCpu += ref.cpuSeconds;
        cpu += engine.cpuSeconds;
    }
    std::printf("%-42s %7s  %9.3f %9.2f  %9.3f %9.2f %9.2f\n", "all clips", "", refErrors / words, refCpu,
                errors / words, cpu, cpu / refCpu);
    bool met = bench::reportGoal({"all clips' processor time / the reference's", 1.1, "x"}, cpu / refCpu);
    met &= bench::reportGoal(
        {"all clips' word error rate, bound: the reference's", refErrors / words, "", bench::GoalBound::AtMost, 3},
        errors / words);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
