#pragma once

// A Parakeet run of a note over the real pieces around the engine: a model
// folder loaded through the scripted toolkit by a real engine object, audio
// files made with sox, the real decoders and normaliser, and the real
// library store, so that what a test reads back from disk is what the user
// finds after a restart.
#include "app/state/VirevidState.h"

#include "StateHarness.h"
#include "StateIndexSeed.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/CancelledError.h"
#include "core/LinuxFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/status/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "recognition/parakeet/model/ModelFolderFixture.h"
#include "runtimes/parakeet/ParakeetAsrManager.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace parakeet_run {

using namespace Qt::Literals::StringLiterals;

// A toolkit manager that answers `answer` for every window whose first own
// frame is loud and nothing for a quiet one; scripted failures come first,
// one per window, and while `hold` is set a window waits for its stop.
class ScriptedAnswerManager final : public ParakeetAsrManager {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        QString answer = u"Hello there."_s;
        std::deque<std::exception_ptr> failures;
        bool hold = false;
        int windows = 0;
    };

    explicit ScriptedAnswerManager(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    ParakeetAsrConfig config() const override { return {}; }
    std::optional<ParakeetModelVersion> loadedModelVersion() const override { return ParakeetModelVersion::tdt06bV3; }
    std::unique_ptr<ParakeetAsrManager> makeManagerSharingModels() const override {
        return std::make_unique<ScriptedAnswerManager>(m_shared);
    }
    ParakeetVocabulary vocabulary() const override { return {{0, u"\u2581word"_s}}; }
    std::unique_ptr<ParakeetDecoderState> makeDecoderState(int) const override {
        struct State final : ParakeetDecoderState {
            void reset() override {}
        };
        return std::make_unique<State>();
    }
    ParakeetWindowHypothesis inferWindow(const ParakeetWindowInput& input, ParakeetDecoderState&,
                                         std::stop_token stop) override {
        std::unique_lock lock(m_shared->mutex);
        ++m_shared->windows;
        m_shared->changed.notify_all();
        if (!m_shared->failures.empty()) {
            const std::exception_ptr failure = m_shared->failures.front();
            m_shared->failures.pop_front();
            std::rethrow_exception(failure);
        }
        while (m_shared->hold && !stop.stop_requested())
            m_shared->changed.wait_for(lock, std::chrono::milliseconds(5));
        if (stop.stop_requested())
            throw CancelledError();
        ParakeetWindowHypothesis hypothesis;
        const qint64 own = input.contextFrames * 1280;
        float loudest = 0;
        for (qint64 i = own; i < std::min(own + 1280, input.validSampleCount); ++i)
            loudest = std::max(loudest, std::abs(input.samples[static_cast<size_t>(i)]));
        if (loudest > 0.01f) {
            hypothesis.tokenIds = {0};
            hypothesis.timestamps = {input.frameOffset};
            hypothesis.confidences = {0.8f};
            hypothesis.durations = {2};
        }
        hypothesis.encodedFrameCount = input.framesToDecode;
        return hypothesis;
    }
    QString tokensToText(const std::vector<qint64>& tokenIds) const override {
        if (tokenIds.empty())
            return {};
        std::lock_guard lock(m_shared->mutex);
        return m_shared->answer;
    }
    std::vector<ParakeetTokenTiming> tokenTimings(const std::vector<qint64>& tokenIds,
                                                  const std::vector<qint64>& timestamps,
                                                  const std::vector<float>& confidences,
                                                  const std::vector<qint64>& durations) const override {
        std::vector<ParakeetTokenTiming> timings;
        for (size_t i = 0; i < tokenIds.size(); ++i)
            timings.push_back({tokensToText({tokenIds[i]}), tokenIds[i], timestamps[i] * 0.08,
                               (timestamps[i] + durations[i]) * 0.08, confidences[i]});
        return timings;
    }
    float overallConfidence(qint64 tokenCount, bool textIsEmpty, const std::vector<float>&) const override {
        return textIsEmpty || tokenCount == 0 ? 0.0f : 0.8f;
    }
    QCoro::Task<ParakeetAsrResult> transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun) override {
        throw std::logic_error("not used");
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// A tone of `seconds` (or of `samples` samples) as 16 kHz mono 16-bit WAV.
inline bool makeTone(const QString& path, const QStringList& length) {
    QDir().mkpath(QFileInfo(path).path());
    QProcess sox;
    // The input's rate too: a length in samples counts at the synthesiser's rate.
    sox.start(u"sox"_s, QStringList{u"-r"_s, u"16000"_s, u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, path,
                                    u"synth"_s} +
                            length + QStringList{u"sine"_s, u"440"_s, u"vol"_s, u"0.5"_s});
    return sox.waitForFinished(60'000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}
inline bool makeToneSeconds(const QString& path, double seconds) {
    return makeTone(path, {QString::number(seconds, 'f', 3)});
}
inline bool makeToneSamples(const QString& path, qint64 samples) {
    return makeTone(path, {QString::number(samples) + u's'});
}

// What the index on disk holds of a note after its run.
struct StoredNote {
    QString text;
    MessageTranscriptionStatus status = MessageTranscriptionStatus::normal;
    std::optional<QString> failureDetail;
    std::optional<double> cachedAudioDuration;
    std::optional<ASRRouteReceipt> receipt;
};

class ParakeetRunScene : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
            GTEST_SKIP() << "sox is missing: no audio to transcribe";
        storage->setLegacyDataMigrated(true);
        state->setStatusBarController(harness.statusBar.create());
        // Parakeet takes only the automatic choice.
        state->setSelectedLanguageCode(u"auto"_s);
        state->setActiveBackend(u"parakeet"_s);
        // The dispatch reaches the state's own Parakeet run.
        harness.engineRuns.outcome = EngineRuns::Outcome::unavailable;
        run.decoder = &decoder;
        run.normalizer = &normalizer;
        run.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        writeModelFolder(harness.modelLoads.parakeetModelDirectory());
        harness.modelLoads.parakeetRuntime.setManagerFactory(
            [this] { return std::make_unique<ScriptedAnswerManager>(answers); });
        engine = harness.modelLoads.makeParakeetContext();
        runTask(engine->load(), std::chrono::seconds(30));
        ASSERT_TRUE(engine->isLoaded());
        state->parakeetContext = engine;
        state->setParakeetModelLoaded(true);
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
    }
    void TearDown() override {
        {
            std::lock_guard lock(answers->mutex);
            answers->hold = false;
        }
        state.reset();
        storage->waitForPendingSaves();
    }

    QString library() const { return fixture.defaultLibrary(); }

    void answer(const QString& text) {
        std::lock_guard lock(answers->mutex);
        answers->answer = text;
    }

    // A recorded note in the library whose audio `make` writes; being
    // transcribed unless `current` is false.
    std::shared_ptr<Message> startNote(const std::function<bool(const QString&)>& make, bool current = true,
                                       MessageSourceType source = MessageSourceType::recorded) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, 1'800'000'000.0, source,
                                              std::nullopt);
        note->setText(StatusTexts::kTranscribing.text());
        note->setRawText(StatusTexts::kTranscribing.text());
        audioPath = library() + u"/Audio/Recorded/"_s + note->id().toString(QUuid::WithoutBraces) + u".wav"_s;
        QDir().mkpath(QFileInfo(audioPath).path());
        EXPECT_TRUE(make(audioPath));
        note->setAudioFileURLString(QUrl::fromLocalFile(audioPath).toString(QUrl::FullyEncoded));
        note->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1'800'000'000.0, u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s,
                                                             u"en"_s, u"en"_s, true));
        const std::shared_ptr<Message> loaded =
            loadIndexIntoState(*state, *storage, library(), library() + u"/messages.json"_s, {note}).front();
        if (current)
            state->setCurrentTranscribingMessage(loaded);
        return loaded;
    }
    std::shared_ptr<Message> startNoteSeconds(double seconds) {
        return startNote([seconds](const QString& path) { return makeToneSeconds(path, seconds); });
    }

    QUrl audioURL() const { return QUrl::fromLocalFile(audioPath); }
    QString markdownPath() const {
        return QFileInfo(audioPath).path() + u'/' + QFileInfo(audioPath).completeBaseName() + u".md"_s;
    }

    // The run as the dispatch calls it, for the note being transcribed.
    void runParakeet(std::chrono::seconds limit = std::chrono::seconds(120)) {
        runTask(state->runParakeetTranscription(audioURL()), limit);
    }

    std::optional<StoredNote> reloaded(const QUuid& id) {
        storage->waitForPendingSaves();
        const std::unique_ptr<TranscriptStorage> fresh = fixture.makeStorage();
        for (const std::shared_ptr<Message>& note : fresh->loadMessages()) {
            if (note->id() == id)
                return StoredNote{note->text(), resolvedTranscriptionStatus(*note), note->transcriptionFailureDetail(),
                                  note->cachedAudioDuration(), note->asrRouteReceipt()};
        }
        return std::nullopt;
    }

    QString normalizedFolder() const { return normalizedRoot.path() + u"/Murmurscribe-NormalizedAudio-v1"_s; }
    QStringList normalizedLeftovers() const {
        return QDir(normalizedFolder()).entryList({u"normalized-*"_s, u".normalized-*"_s}, QDir::Files | QDir::Hidden);
    }

    int windowsSeen() const {
        std::lock_guard lock(answers->mutex);
        return answers->windows;
    }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    FakeVirevidRunServices& run = harness.virevidRuns;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true);
    std::shared_ptr<ScriptedAnswerManager::Shared> answers = std::make_shared<ScriptedAnswerManager::Shared>();
    std::shared_ptr<ParakeetContext> engine;
    TempDir normalizedRoot;
    FakeTemporaryFolders normalizedFolders{normalizedRoot.path()};
    FakeVolumeCapacity capacity;
    FakeClock normalizerClock{static_cast<double>(QDateTime::currentSecsSinceEpoch())};
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    NormalizedAudioSource normalizer{FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), normalizedFolders, capacity,
                                     normalizerClock};
    QString audioPath;
};

} // namespace parakeet_run
