#include "platform/speech/PocketSphinxSpeechAnalyzers.h"

#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/Redaction.h"
#include "platform/media/MediaDecoder.h"
#include "platform/speech/AnalyzerInputStream.h"
#include "platform/speech/PocketSphinxDecoding.h"
#include "platform/speech/SpeechResultChannel.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLogTag = u"PocketSphinx";
constexpr auto kModelCheckTimeout = std::chrono::seconds(60);

// The library calls back in printf pieces; a line ends with "\n". Pieces of
// one thread's line are gathered in that thread's buffer.
void forwardLibraryMessage(void*, err_lvl_t level, const char* format, ...) {
    if (pocketSphinxMessagesMuted())
        return;
    thread_local QByteArray pending;
    thread_local bool pendingWanted = false;
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (level != ERR_INFOCONT) {
        pending.clear();
        pendingWanted = level >= ERR_WARN;
    }
    if (!pendingWanted)
        return;
    pending.append(text);
    while (true) {
        const qsizetype end = pending.indexOf('\n');
        if (end < 0)
            break;
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (!line.isEmpty())
            logLine(kLogTag, redactedPathsInText(line));
    }
    // An error without a final newline still reaches the log.
    if (level >= ERR_ERROR && !pending.isEmpty()) {
        logLine(kLogTag, redactedPathsInText(QString::fromUtf8(pending).trimmed()));
        pending.clear();
    }
}

void routeLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Without a log stream the library also stops printing its whole
        // configuration to standard error at every decoder set-up.
        err_set_logfp(nullptr);
        err_set_callback(&forwardLibraryMessage, nullptr);
    });
}

struct ModelFiles {
    QString acousticModel;
    QString languageModel;
    QString dictionary;

    QStringList requiredFiles() const {
        QStringList files;
        for (const char* name : {"mdef", "means", "variances", "transition_matrices", "feat.params", "noisedict"})
            files.append(acousticModel + u'/' + QLatin1StringView(name));
        files.append(languageModel);
        files.append(dictionary);
        return files;
    }
};

// "en_US" and "en-US" are the folder "en-us", the way the packages name
// their models.
ModelFiles modelFilesFor(const QString& root, const QString& localeIdentifier) {
    const QString folder = localeIdentifier.toLower().replace(u'_', u'-');
    const QString base = root + u'/' + folder;
    return {base + u'/' + folder, base + u'/' + folder + u".lm.bin"_s, base + u"/cmudict-"_s + folder + u".dict"_s};
}

SpeechAnalyzerError modelError(const QString& description) {
    return SpeechAnalyzerError(SpeechAnalyzerError::Code::modelLoadFailed, description);
}

struct DecoderFree {
    void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};
using DecoderPointer = std::unique_ptr<ps_decoder_t, DecoderFree>;

} // namespace

// A decoder and the model it holds, with the cepstral mean state it started
// from. The decoder adapts that mean to the audio it hears and keeps it from
// one stream to the next, so a reused decoder would recognise the same audio
// differently depending on what it decoded before; every run starts again
// from the state a freshly loaded model is in. That state is the model's
// mean backed by no frames at all, so the first utterance's own mean takes
// its place when it ends; `cmn_live_set` instead gives the model's mean the
// weight of five seconds of audio, and a recording far from the model's
// level then stayed misnormalised for many utterances.
struct LoadedDecoder {
    QString key;
    DecoderPointer decoder;
    std::vector<mfcc_t> initialCepstralMean;
    std::vector<mfcc_t> initialCepstralSum;
    int32 initialCepstralFrames = 0;

    void keepInitialChannelState() {
        if (cmn_t* mean = cepstralMean()) {
            const std::size_t length = std::size_t(mean->veclen);
            initialCepstralMean.assign(mean->cmn_mean, mean->cmn_mean + length);
            initialCepstralSum.assign(mean->sum, mean->sum + length);
            initialCepstralFrames = mean->nframe;
        }
    }
    void restoreInitialChannelState() {
        cmn_t* mean = cepstralMean();
        if (!mean || std::size_t(mean->veclen) != initialCepstralMean.size())
            return;
        std::copy(initialCepstralMean.begin(), initialCepstralMean.end(), mean->cmn_mean);
        std::copy(initialCepstralSum.begin(), initialCepstralSum.end(), mean->sum);
        mean->nframe = initialCepstralFrames;
    }

private:
    cmn_t* cepstralMean() const {
        feat_t* features = ps_get_feat(decoder.get());
        return features ? features->cmn_struct : nullptr;
    }
};

// What the factory and its analysers share: the settings, the pool of
// lingering decoders with the timer that frees them when their time is up
// (armed only while some linger), the models already checked, and the
// decoding threads of analysers that went away before their run had ended.
// Any thread; the timer is the factory's thread's.
struct PocketSphinxSpeechAnalyzers::Shared : std::enable_shared_from_this<PocketSphinxSpeechAnalyzers::Shared> {
    explicit Shared(Settings s) : settings(std::move(s)), reapContext(new QObject) {}
    ~Shared() {
        joinEndingWorkers();
        // The last holder may be a decoding or loading thread, which must
        // not destroy an object of the factory's thread; its pending timer
        // goes with it.
        reapContext->deleteLater();
    }

    const Settings settings;

    QString keyFor(const ModelFiles& files) const {
        return files.acousticModel + u'|' + files.languageModel + u'|' + files.dictionary
               + (settings.flatLexiconSearch ? u"|fwdflat"_s : u""_s) + (settings.bestPathSearch ? u"|bestpath"_s : u""_s);
    }

    std::unique_ptr<LoadedDecoder> acquire(const QString& localeIdentifier) {
        const ModelFiles files = modelFilesFor(settings.modelRoot, localeIdentifier);
        const QString key = keyFor(files);
        {
            std::lock_guard lock(mutex);
            for (auto at = pool.begin(); at != pool.end(); ++at) {
                if (at->second.decoder->key == key) {
                    std::unique_ptr<LoadedDecoder> reused = std::move(at->second.decoder);
                    pool.erase(at);
                    return reused;
                }
            }
        }
        const ModelFiles checkedFiles = checkModel(files);
        return load(checkedFiles, key);
    }

    void release(std::unique_ptr<LoadedDecoder> decoder, SpeechModelRetention retention) {
        if (!decoder || retention != SpeechModelRetention::lingering)
            return;
        bool arm = false;
        {
            std::lock_guard lock(mutex);
            pool.emplace(std::chrono::steady_clock::now() + settings.linger, Lingering{std::move(decoder)});
            arm = !reaping;
            reaping = true;
        }
        // Every decoder lingers equally long, so a timer already due is due
        // for the oldest and sees this one when it re-arms.
        if (arm)
            QMetaObject::invokeMethod(reapContext, [weak = weak_from_this()] { reapDueFrom(weak); }, Qt::QueuedConnection);
    }

    // Takes the decoding thread of an analyser that goes away while its run
    // still ends (a stopped utterance is still searched to its end, up to
    // a second or two), so that the analyser's owner does not wait for it.
    // Threads that have ended are joined here, the rest at the latest when
    // this goes away.
    void adoptEndingWorker(std::jthread thread, std::shared_ptr<OneShotResult<void>> done) {
        std::vector<EndingWorker> ended;
        {
            std::lock_guard lock(mutex);
            const auto stillRunning = std::partition(endingWorkers.begin(), endingWorkers.end(),
                                                     [](const EndingWorker& worker) { return worker.done->isSettled(); });
            std::move(endingWorkers.begin(), stillRunning, std::back_inserter(ended));
            endingWorkers.erase(endingWorkers.begin(), stillRunning);
            endingWorkers.push_back({std::move(thread), std::move(done)});
        }
        // Each of them has only its last clean-up left.
        for (EndingWorker& worker : ended)
            worker.thread.join();
    }

    // Waits for the decoding threads of analysers that went away: their
    // owner is going away too, and none may outlive it. The last run to let
    // go of this may be one of these threads (an analyser that outlived its
    // factory), which cannot join itself.
    void joinEndingWorkers() {
        std::vector<EndingWorker> ending;
        {
            std::lock_guard lock(mutex);
            ending.swap(endingWorkers);
        }
        for (EndingWorker& worker : ending) {
            if (worker.thread.get_id() == std::this_thread::get_id())
                worker.thread.detach();
            else if (worker.thread.joinable())
                worker.thread.join();
        }
    }

    // The dictionary the locale's model loads with once checked; empty before.
    QString checkedDictionaryFor(const QString& localeIdentifier) const {
        const QString acousticModel = modelFilesFor(settings.modelRoot, localeIdentifier).acousticModel;
        std::lock_guard lock(mutex);
        for (const auto& [state, entry] : checked) {
            if (entry.files.acousticModel == acousticModel)
                return entry.files.dictionary;
        }
        return {};
    }

    int lingeringCount() const {
        std::lock_guard lock(mutex);
        return int(pool.size());
    }

    bool reapsLingering() const {
        std::lock_guard lock(mutex);
        return reaping;
    }

private:
    struct Lingering {
        std::unique_ptr<LoadedDecoder> decoder;
    };
    struct EndingWorker {
        std::jthread thread;
        // Settled by the thread at the end of its run.
        std::shared_ptr<OneShotResult<void>> done;
    };

    // Every file present, then one load by the checker process, once per
    // state of the files. The files to load: with a cache folder, the
    // checker also writes the dictionary cut to the language model's words
    // and checks the model with that (see the checker), and the cut is loaded
    // while it is the file that was checked. One check at a time: two would
    // write the same cut.
    ModelFiles checkModel(const ModelFiles& files) {
        QString state;
        for (const QString& path : files.requiredFiles()) {
            const QFileInfo info(path);
            if (!info.isFile())
                throw modelError(u"The speech model is incomplete: "_s + info.fileName() + u" is missing."_s);
            state += path + u':' + fileStamp(info) + u';';
        }
        std::lock_guard checking(checkMutex);
        {
            std::lock_guard lock(mutex);
            if (const auto found = checked.find(state); found != checked.end()) {
                // A cut lives in the cache, which may be emptied or changed
                // under the program: one that is not as checked is checked
                // (and written) again.
                if (found->second.cutStamp.isEmpty() || fileStamp(QFileInfo(found->second.files.dictionary))
                                                            == found->second.cutStamp)
                    return found->second.files;
                checked.erase(found);
            }
        }
        Checked result {files, {}};
        if (!settings.modelCheckerPath.isEmpty()) {
            const QStringList arguments {files.acousticModel, files.languageModel, files.dictionary};
            const QString cut = dictionaryCutPath(files, state);
            switch (cut.isEmpty() ? CutCheck::notAsked : checkWithCut(arguments, cut)) {
            case CutCheck::cut:
                result.files.dictionary = cut;
                result.cutStamp = fileStamp(QFileInfo(cut));
                break;
            case CutCheck::whole:
                break;
            case CutCheck::nothing:
                throw modelError(u"The speech model is damaged and cannot be loaded."_s);
            case CutCheck::notAsked:
            case CutCheck::unknown:
                if (runCheckerWithin(arguments, true) != 0)
                    throw modelError(u"The speech model is damaged and cannot be loaded."_s);
                break;
            }
        }
        std::lock_guard lock(mutex);
        checked.insert_or_assign(state, result);
        return result.files;
    }

    // What the checker checked with a cut asked for: the cut, left in place;
    // the whole dictionary (no cut made, or it did not load); nothing; or
    // unknown, when the library ended the checker on one of the two or it ran
    // out of time. Only a checked cut is kept.
    enum class CutCheck { notAsked, cut, whole, nothing, unknown };
    CutCheck checkWithCut(const QStringList& arguments, const QString& cut) const {
        removeUnfinishedCuts(cut);
        // The checker's own statuses; any other is the library's end of it.
        const int status = runCheckerWithin(arguments + QStringList {cut}, /*throwsOnTimeOut=*/false);
        if (status == 0 && QFileInfo(cut).isFile()) {
            removeOtherCuts(cut);
            return CutCheck::cut;
        }
        QFile::remove(cut);
        removeUnfinishedCuts(cut);
        return status == 3 ? CutCheck::whole : status == 4 ? CutCheck::nothing : CutCheck::unknown;
    }

    static QString fileStamp(const QFileInfo& info) {
        if (!info.isFile())
            return {};
        return QString::number(info.size()) + u':' + QString::number(info.lastModified().toMSecsSinceEpoch());
    }

    // Named after the model's folder and the state of its files, so that a cut
    // of other files is never read for these. Empty without a folder to keep
    // it in.
    QString dictionaryCutPath(const ModelFiles& files, const QString& state) const {
        if (settings.dictionaryCutFolder.isEmpty() || !QDir().mkpath(settings.dictionaryCutFolder))
            return {};
        const QByteArray digest = QCryptographicHash::hash(state.toUtf8(), QCryptographicHash::Sha256).toHex();
        return settings.dictionaryCutFolder + u'/' + QFileInfo(files.acousticModel).fileName() + u'-'
               + QString::fromLatin1(digest.left(32)) + u".dict"_s;
    }

    // What a checker that was ended left half written.
    static void removeUnfinishedCuts(const QString& cut) {
        const QFileInfo info(cut);
        QDir folder = info.dir();
        for (const QString& name : folder.entryList({info.fileName() + u".partial.*"_s}, QDir::Files))
            folder.remove(name);
    }

    // The cuts of the model's earlier files: one is made at each update.
    static void removeOtherCuts(const QString& cut) {
        const QFileInfo info(cut);
        const QString model = info.fileName().section(u'-', 0, -2);
        QDir folder = info.dir();
        for (const QString& name : folder.entryList({model + u"-*.dict"_s}, QDir::Files)) {
            if (name != info.fileName() && name.section(u'-', 0, -2) == model)
                folder.remove(name);
        }
    }

    // The checker's exit status, or -1 when it did not exit by itself (a
    // signal). Past the time allowed it is killed, and that throws when asked to.
    int runCheckerWithin(const QStringList& arguments, bool throwsOnTimeOut) const {
        QProcess checker;
        checker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        checker.setStandardOutputFile(QProcess::nullDevice());
        checker.start(settings.modelCheckerPath, arguments);
        const bool finished = checker.waitForStarted()
                              && checker.waitForFinished(int(std::chrono::milliseconds(kModelCheckTimeout).count()));
        if (!finished) {
            checker.kill();
            checker.waitForFinished();
            if (throwsOnTimeOut)
                throw modelError(u"The speech model could not be checked."_s);
            return -1;
        }
        return checker.exitStatus() == QProcess::NormalExit ? checker.exitCode() : -1;
    }

    std::unique_ptr<LoadedDecoder> load(const ModelFiles& files, const QString& key) const {
        // Here, not when the factory is made: the first call into the
        // library loads it, which the start-up leaves to the first decoder.
        routeLibraryMessages();
        const QByteArray hmm = QFile::encodeName(files.acousticModel);
        const QByteArray lm = QFile::encodeName(files.languageModel);
        const QByteArray dict = QFile::encodeName(files.dictionary);
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                       "-dict", dict.constData(), "-fwdflat", settings.flatLexiconSearch ? "yes" : "no",
                                       "-bestpath", settings.bestPathSearch ? "yes" : "no", nullptr);
        if (!config)
            throw modelError(u"The speech model's settings were refused."_s);
        ps_decoder_t* decoder = ps_init(config);
        // The decoder keeps its own reference to the configuration.
        cmd_ln_free_r(config);
        if (!decoder)
            throw modelError(u"The speech model could not be loaded."_s);
        auto loaded = std::make_unique<LoadedDecoder>();
        loaded->key = key;
        loaded->decoder.reset(decoder);
        loaded->keepInitialChannelState();
        return loaded;
    }

    // On the factory's thread. The linger is a deadline, not a loop: a
    // timer of a thread that runs anyway frees what is due, so an idle
    // program keeps no thread of the analysers' for it. The decoders are
    // freed on the pool (tens of megabytes of the library's small blocks),
    // never on the thread that draws the windows.
    static void reapDueFrom(const std::weak_ptr<Shared>& weak) {
        const std::shared_ptr<Shared> self = weak.lock();
        if (!self)
            return;
        auto expired = std::make_shared<std::vector<std::unique_ptr<LoadedDecoder>>>();
        std::optional<std::chrono::steady_clock::duration> untilNext;
        {
            std::lock_guard lock(self->mutex);
            const auto now = std::chrono::steady_clock::now();
            while (!self->pool.empty() && self->pool.begin()->first <= now) {
                expired->push_back(std::move(self->pool.begin()->second.decoder));
                self->pool.erase(self->pool.begin());
            }
            if (self->pool.empty())
                self->reaping = false;
            else
                untilNext = self->pool.begin()->first - now;
        }
        if (untilNext)
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(*untilNext), self->reapContext,
                               [weak] { reapDueFrom(weak); });
        if (!expired->empty())
            QThreadPool::globalInstance()->start([expired] { expired->clear(); });
    }

    mutable std::mutex mutex;
    std::multimap<std::chrono::steady_clock::time_point, Lingering> pool;
    // The files to load, by the state of the model's files they were checked
    // at, with the cut's own state when the dictionary is one.
    struct Checked {
        ModelFiles files;
        QString cutStamp;
    };
    std::map<QString, Checked> checked;
    std::mutex checkMutex;
    std::vector<EndingWorker> endingWorkers;
    // Whether a timer is due, or about to be armed, that will see a decoder
    // put in the pool.
    bool reaping = false;
    // Lives on the thread that made the factory, which runs an event loop.
    QObject* const reapContext;
};

namespace {

class PocketSphinxAudioFile final : public SpeechAudioFile {
public:
    explicit PocketSphinxAudioFile(std::unique_ptr<MediaAudioReader> reader) : reader(std::move(reader)) {}
    SpeechAudioFormat processingFormat() const override {
        const MediaAudioFormat format = reader->format();
        return {SpeechAudioFormat::SampleType::float32, format.sampleRate, format.channels};
    }
    std::unique_ptr<MediaAudioReader> reader;
};

// A model load under way, shared by the analyser that waits for it and the
// pool thread that does it. Once the analyser has stopped waiting
// (`abandoned`), the loading thread keeps what it loaded.
struct DecoderLoad {
    std::mutex mutex;
    bool abandoned = false;
    std::unique_ptr<LoadedDecoder> decoder;
    std::exception_ptr error;
    // Settled when the load has ended or the analyser was stopped.
    std::shared_ptr<OneShotResult<void>> woken = std::make_shared<OneShotResult<void>>();
};

class PocketSphinxAnalyzer final : public SpeechAnalyzer {
public:
    PocketSphinxAnalyzer(std::shared_ptr<PocketSphinxSpeechAnalyzers::Shared> shared,
                         SpeechTranscriberOptions transcriber, SpeechAnalyzerOptions options)
        : m_shared(std::move(shared)), m_transcriber(std::move(transcriber)), m_options(options),
          m_results(std::make_shared<SpeechResultChannel>()), m_done(std::make_shared<OneShotResult<void>>()) {}

    ~PocketSphinxAnalyzer() override {
        cancelAndFinishNow();
        if (m_worker.joinable())
            m_shared->adoptEndingWorker(std::move(m_worker), m_done);
        else
            m_shared->release(std::move(m_decoder), m_options.modelRetention);
    }

    std::optional<SpeechAudioFormat> bestAvailableAudioFormat(std::optional<SpeechAudioFormat>) override {
        return SpeechAudioFormat{SpeechAudioFormat::SampleType::int16, 16'000, 1};
    }

    QCoro::Task<> prepareToAnalyze(std::optional<SpeechAudioFormat> format) override {
        if (format && (format->sampleRate <= 0 || format->channels < 1))
            throw SpeechAnalyzerError(SpeechAnalyzerError::Code::unsupportedFormat,
                                      u"The audio format cannot be analysed."_s);
        m_format = format;
        if (m_decoder)
            co_return;
        // The load runs on a pool thread and may take long (a model checker
        // that hangs is given a minute); a cancel ends this wait at once,
        // and a load that finishes after it hands its decoder to the pool.
        auto load = std::make_shared<DecoderLoad>();
        m_load = load;
        if (m_stopped.load())
            load->woken->resolve();
        QThreadPool::globalInstance()->start([shared = m_shared, locale = m_transcriber.localeIdentifier,
                                              retention = m_options.modelRetention, load] {
            std::unique_ptr<LoadedDecoder> decoder;
            std::exception_ptr error;
            try {
                decoder = shared->acquire(locale);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(load->mutex);
                if (!load->abandoned) {
                    load->decoder = std::move(decoder);
                    load->error = error;
                }
            }
            shared->release(std::move(decoder), retention);
            load->woken->resolve();
        });
        QObject anchor;
        co_await load->woken->wait(anchor);
        std::unique_ptr<LoadedDecoder> decoder;
        std::exception_ptr error;
        {
            std::lock_guard lock(load->mutex);
            load->abandoned = true;
            decoder = std::move(load->decoder);
            error = load->error;
        }
        m_load.reset();
        if (error)
            std::rethrow_exception(error);
        if (m_stopped.load())
            m_shared->release(std::move(decoder), m_options.modelRetention);
        else
            m_decoder = std::move(decoder);
    }

    void start(std::unique_ptr<SpeechAudioFile> file) override {
        auto* opened = dynamic_cast<PocketSphinxAudioFile*>(file.get());
        if (!opened) {
            m_results->close(std::make_exception_ptr(
                SpeechAnalyzerError(SpeechAnalyzerError::Code::audioReadFailed, u"The audio file is not open."_s)));
            m_done->resolve();
            return;
        }
        std::shared_ptr<MediaAudioReader> reader(std::move(opened->reader));
        launch(m_shared->settings.maximumFileUtteranceSeconds, [reader](PocketSphinxDecoding& decoding, std::stop_token stop) {
            decodeFile(*reader, decoding, stop);
        });
    }

    void start(std::shared_ptr<AnalyzerInputStream> input) override {
        m_input = input;
        const bool sixteenKilohertzMono = !m_format || (std::abs(m_format->sampleRate - 16'000) < 0.5 && m_format->channels == 1);
        if (!sixteenKilohertzMono) {
            input->terminate();
            m_results->close(std::make_exception_ptr(SpeechAnalyzerError(
                SpeechAnalyzerError::Code::unsupportedFormat, u"Live audio must be 16 kHz mono."_s)));
            m_done->resolve();
            return;
        }
        launch(m_shared->settings.maximumUtteranceSeconds, [input](PocketSphinxDecoding& decoding, std::stop_token stop) {
            try {
                while (std::optional<AnalyzerInput> buffer = input->next(stop)) {
                    if (!buffer->int16Samples.empty())
                        decoding.feed(buffer->int16Samples);
                    else if (!buffer->floatSamples.empty())
                        decoding.feed(pcm16FromFloat(buffer->floatSamples));
                }
            } catch (...) {
                // Nobody reads the input any more: the feeding side learns
                // of it at its next buffer instead of filling the queue.
                input->terminate();
                throw;
            }
        });
    }

    QCoro::Task<std::optional<SpeechTranscriberResult>> nextResult() override {
        auto results = m_results;
        QCoro::Task<std::optional<SpeechTranscriberResult>> next = results->next();
        co_return co_await std::move(next);
    }

    QCoro::Task<> finalizeAndFinishThroughEndOfInput() override {
        if (m_input)
            m_input->finish();
        auto done = m_done;
        QObject anchor;
        co_await done->wait(anchor);
    }

    void cancelAndFinishNow() override {
        m_stopped = true;
        m_stop.request_stop();
        if (m_input)
            m_input->terminate();
        m_results->close();
        if (m_load)
            m_load->woken->resolve();
        if (!m_worker.joinable())
            m_done->resolve();
    }

private:
    template <typename Body>
    void launch(double maximumUtteranceSeconds, Body body) {
        if (m_worker.joinable() || m_stopped.load()) {
            m_results->close();
            m_done->resolve();
            return;
        }
        if (!m_decoder) {
            m_results->close(std::make_exception_ptr(
                SpeechAnalyzerError(SpeechAnalyzerError::Code::modelLoadFailed, u"The analyser was not prepared."_s)));
            m_done->resolve();
            return;
        }
        const PocketSphinxDecoding::Options options{m_transcriber.volatileResults && !m_transcriber.transcriptionPreset,
                                                    maximumUtteranceSeconds};
        m_worker = std::jthread([body = std::move(body), options, decoder = std::move(m_decoder),
                                 results = m_results, done = m_done, shared = m_shared,
                                 retention = m_options.modelRetention,
                                 stop = m_stop.get_token()]() mutable {
            PocketSphinxDecoding decoding(decoder->decoder.get(), options,
                                          [&results](SpeechTranscriberResult result) { results->push(std::move(result)); });
            try {
                decoder->restoreInitialChannelState();
                decoding.begin();
                body(decoding, stop);
                if (stop.stop_requested())
                    decoding.abandon();
                else
                    decoding.end();
                results->close();
            } catch (...) {
                decoding.abandon();
                results->close(std::current_exception());
            }
            shared->release(std::move(decoder), retention);
            // Let go of the shared state before the run is reported done: a
            // worker that held the last reference would end it on its own
            // thread, which cannot join itself and so would outlive its owner,
            // still freeing memory while the process exits.
            shared.reset();
            done->resolve();
        });
    }

    static void decodeFile(MediaAudioReader& reader, PocketSphinxDecoding& decoding, std::stop_token stop) {
        try {
            reader.configureOutput(MonoMix::average);
            const qint64 step = std::max<qint64>(1, qint64(reader.format().sampleRate / 10));
            for (MediaAudioReader::Block block = reader.read(step); block.sourceFrames != 0; block = reader.read(step)) {
                if (stop.stop_requested())
                    return;
                decoding.feed(pcm16FromFloat(block.samples));
            }
            for (std::span<const float> rest = reader.flush(); !rest.empty(); rest = reader.flush())
                decoding.feed(pcm16FromFloat(rest));
        } catch (const MediaError& error) {
            throw SpeechAnalyzerError(SpeechAnalyzerError::Code::audioReadFailed, error.reason());
        }
    }

    std::shared_ptr<PocketSphinxSpeechAnalyzers::Shared> m_shared;
    const SpeechTranscriberOptions m_transcriber;
    const SpeechAnalyzerOptions m_options;
    std::shared_ptr<SpeechResultChannel> m_results;
    std::shared_ptr<OneShotResult<void>> m_done;
    std::optional<SpeechAudioFormat> m_format;
    std::unique_ptr<LoadedDecoder> m_decoder;
    std::shared_ptr<DecoderLoad> m_load;
    std::shared_ptr<AnalyzerInputStream> m_input;
    std::stop_source m_stop;
    std::atomic<bool> m_stopped = false;
    std::jthread m_worker;
};

} // namespace

QString PocketSphinxSpeechAnalyzers::defaultModelRoot() {
    return QStringLiteral(MURMUR_POCKETSPHINX_MODEL_ROOT);
}

QString PocketSphinxSpeechAnalyzers::defaultModelCheckerPath() {
    return QCoreApplication::applicationDirPath() + u"/murmurscribe-speech-model-check"_s;
}

PocketSphinxSpeechAnalyzers::PocketSphinxSpeechAnalyzers(Settings settings, MediaDecoder& decoder)
    : m_shared(std::make_shared<Shared>(std::move(settings))), m_decoder(decoder) {}

PocketSphinxSpeechAnalyzers::~PocketSphinxSpeechAnalyzers() {
    m_shared->joinEndingWorkers();
}

std::unique_ptr<SpeechAudioFile> PocketSphinxSpeechAnalyzers::openAudioFile(const QString& path) {
    try {
        return std::make_unique<PocketSphinxAudioFile>(m_decoder.openAudioFile(path));
    } catch (const MediaError& error) {
        throw SpeechAnalyzerError(SpeechAnalyzerError::Code::audioReadFailed, error.userText());
    }
}

std::unique_ptr<SpeechAnalyzer> PocketSphinxSpeechAnalyzers::create(const SpeechTranscriberOptions& transcriber,
                                                                    const SpeechAnalyzerOptions& options) {
    return std::make_unique<PocketSphinxAnalyzer>(m_shared, transcriber, options);
}

QString PocketSphinxSpeechAnalyzers::checkedDictionaryFor(const QString& localeIdentifier) const {
    return m_shared->checkedDictionaryFor(localeIdentifier);
}

int PocketSphinxSpeechAnalyzers::lingeringDecoderCount() const {
    return m_shared->lingeringCount();
}

bool PocketSphinxSpeechAnalyzers::reapsLingeringDecoders() const {
    return m_shared->reapsLingering();
}
