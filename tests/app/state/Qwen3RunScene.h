#pragma once

// A Qwen3-ASR run of a note over the real pieces around the engine: a model
// folder loaded through the scripted model library by a real engine object,
// audio files made with sox, the real decoders and normaliser, and the real
// library store, so that what a test reads back from disk is what the user
// finds after a restart. The engine's answers, partial results, token-limit
// windows, failures and live sessions are scripted on `qwen3()`.
#include "ParakeetRunScene.h"

#include "fakes/runtimes/mlx/qwen3/ScriptedQwen3AsrRuntime.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>

namespace qwen3_run {

using namespace Qt::Literals::StringLiterals;
using parakeet_run::makeToneSamples;
using parakeet_run::makeToneSeconds;
using parakeet_run::StoredNote;

class Qwen3RunScene : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
            GTEST_SKIP() << "sox is missing: no audio to transcribe";
        storage->setLegacyDataMigrated(true);
        state->setStatusBarController(harness.statusBar.create());
        state->setSelectedLanguageCode(u"auto"_s);
        state->setActiveBackend(u"qwen3Asr17BMLX8Bit"_s);
        run.decoder = &decoder;
        run.normalizer = &normalizer;
        run.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        harness.modelLoads.installQwen3Model();
        engine = harness.modelLoads.makeQwen3ASR17BContext();
        runTask(engine->load(), std::chrono::seconds(30));
        ASSERT_TRUE(engine->isLoaded());
        state->qwen3ASR17BContext = engine;
        state->setQwen3ModelLoaded(true);
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
        // The engine's own load lines are no part of any run.
        log.clear();
    }
    void TearDown() override {
        qwen3().releaseStreams();
        state.reset();
        storage->waitForPendingSaves();
    }

    ScriptedQwen3AsrRuntime& qwen3() { return harness.modelLoads.qwen3Runtime; }
    QString library() const { return fixture.defaultLibrary(); }

    // A note in the library whose audio `make` writes; being transcribed
    // unless `current` is false.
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
        note->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1'800'000'000.0, u"qwen3Asr17BMLX8Bit"_s,
                                                             u"Qwen3-ASR-1.7B-MLX-8bit"_s, u"auto"_s, u"auto"_s, true));
        const std::shared_ptr<Message> loaded =
            loadIndexIntoState(*state, *storage, library(), library() + u"/messages.json"_s, {note}).front();
        if (current)
            state->setCurrentTranscribingMessage(loaded);
        return loaded;
    }
    std::shared_ptr<Message> startNoteSeconds(double seconds, MessageSourceType source = MessageSourceType::recorded) {
        return startNote([seconds](const QString& path) { return makeToneSeconds(path, seconds); }, true, source);
    }

    QUrl audioURL() const { return QUrl::fromLocalFile(audioPath); }

    // The run as the dispatch calls it, for the note being transcribed.
    void runQwen3(std::chrono::seconds limit = std::chrono::seconds(120)) {
        runTask(state->transcribeWithQwen3ASR(audioURL()), limit);
    }
    // Starts the run without waiting for it; `done` tells when it ended.
    void startRun() {
        done = false;
        error = nullptr;
        driver = runtask_detail::driveVoid(state->transcribeWithQwen3ASR(audioURL()), &error, &done);
    }
    bool waitForRun(std::chrono::seconds limit = std::chrono::seconds(60)) { return spinUntil([&] { return done; }, limit); }
    void advanceClock(double seconds) {
        fixture.clock.advance(seconds);
        QCoreApplication::processEvents();
    }

    QString statusText() const {
        return harness.statusBar.statusTexts.isEmpty() ? QString() : harness.statusBar.statusTexts.last();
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
    size_t generationCount() const { return harness.modelLoads.qwen3Runtime.generationCalls().size(); }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    FakeVirevidRunServices& run = harness.virevidRuns;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true);
    std::shared_ptr<Qwen3ASR17BContext> engine;
    TempDir normalizedRoot;
    FakeTemporaryFolders normalizedFolders{normalizedRoot.path()};
    FakeVolumeCapacity capacity;
    FakeClock normalizerClock{static_cast<double>(QDateTime::currentSecsSinceEpoch())};
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    NormalizedAudioSource normalizer{FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), normalizedFolders, capacity,
                                     normalizerClock};
    QString audioPath;
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver;
};

} // namespace qwen3_run
