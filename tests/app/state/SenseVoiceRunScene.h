#pragma once

// A SenseVoice run of a note over the real components around the engine: a model
// folder loaded by a real engine object on the scripted model library,
// audio files holding the library's marked samples (so the scripted model
// can check it got exactly the file's audio), the real decoders and
// normaliser, the program's text rules, and the real library store, so that
// what a test reads back from disk is what the user finds after a restart.
#include "app/state/VirevidState.h"

#include "StateHarness.h"
#include "StateIndexSeed.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "core/TaskHandle.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "fakes/runtimes/mlx/sensevoice/SenseVoiceTimeline.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/status/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "recognition/sensevoice/SenseVoiceContext.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "text/SenseVoiceSilenceVote.h"
#include "text/StandardTranscriptTextRules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace sensevoice_run {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 kRate = 16'000;

// The samples as a 16 kHz mono 32-bit float WAV file, which the decoders
// hand back unchanged.
inline bool writeFloatWav(const QString& path, const std::vector<float>& samples) {
    QDir().mkpath(QFileInfo(path).path());
    QByteArray bytes("RIFF");
    const auto le32 = [&bytes](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto le16 = [&bytes](quint16 v) {
        bytes.append(static_cast<char>(v & 0xff));
        bytes.append(static_cast<char>(v >> 8));
    };
    const auto dataBytes = static_cast<quint32>(samples.size() * sizeof(float));
    le32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    le32(16);
    le16(3); // IEEE float
    le16(1);
    le32(kRate);
    le32(kRate * 4);
    le16(4);
    le16(32);
    bytes.append("data");
    le32(dataBytes);
    bytes.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(dataBytes));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What the index on disk holds of a note after its run.
struct StoredNote {
    QString text;
    MessageTranscriptionStatus status = MessageTranscriptionStatus::normal;
    std::optional<QString> failureDetail;
    std::optional<double> cachedAudioDuration;
    std::optional<ASRRouteReceipt> receipt;
};

class SenseVoiceRunScene : public ::testing::Test {
protected:
    void SetUp() override {
        storage->setLegacyDataMigrated(true);
        state->setStatusBarController(harness.statusBar.create());
        state->setSelectedLanguageCode(u"auto"_s);
        state->setActiveBackend(u"senseVoice"_s);
        run.decoder = &decoder;
        run.normalizer = &normalizer;
        run.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        harness.modelLoads.installSenseVoiceModel();
        engine = harness.modelLoads.makeSenseVoiceContext();
        runTask(engine->load(), std::chrono::seconds(30));
        ASSERT_TRUE(engine->isLoaded());
        // Installed after the load: from here on every call is a transcription.
        harness.modelLoads.senseVoiceRuntime.setInsideCall([gate = gate] {
            std::unique_lock lock(gate->mutex);
            const int call = ++gate->calls;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&gate, call] { return !gate->hold || call <= gate->released; });
        });
        state->senseVoiceContext = engine;
        state->senseVoiceSilenceVote = &vote;
        state->setSenseVoiceModelLoaded(true);
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
    }
    void TearDown() override {
        hold(false);
        // A run a failed test left behind ends before the state goes.
        if (started && !done)
            spinUntil([this] { return done; }, std::chrono::seconds(60));
        state.reset();
        storage->waitForPendingSaves();
    }

    QString library() const { return fixture.defaultLibrary(); }

    // Engine calls wait while held.
    void hold(bool value) {
        {
            std::lock_guard lock(gate->mutex);
            gate->hold = value;
        }
        gate->changed.notify_all();
    }
    // Lets the engine calls waiting now go on; later ones still wait.
    void releaseWaitingCalls() {
        {
            std::lock_guard lock(gate->mutex);
            gate->released = gate->calls;
        }
        gate->changed.notify_all();
    }
    int engineCalls() const {
        std::lock_guard lock(gate->mutex);
        return gate->calls;
    }

    // A timeline of `samples` samples that says `text` over all of it.
    static SenseVoiceTimeline saying(qint64 samples, const QString& text,
                                     std::optional<QString> language = u"en"_s) {
        SenseVoiceTimeline timeline(samples);
        if (!text.isEmpty())
            timeline.say(0, samples, text, {}, std::move(language));
        return timeline;
    }

    // A recorded note in the library whose audio `make` writes; being
    // transcribed unless `current` is false.
    std::shared_ptr<Message> startNote(const std::function<bool(const QString&)>& make, bool current = true) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, 1'800'000'000.0,
                                              MessageSourceType::recorded, std::nullopt);
        note->setText(StatusTexts::kTranscribing.text());
        note->setRawText(StatusTexts::kTranscribing.text());
        audioPath = library() + u"/Audio/Recorded/"_s + note->id().toString(QUuid::WithoutBraces) + u".wav"_s;
        QDir().mkpath(QFileInfo(audioPath).path());
        EXPECT_TRUE(make(audioPath));
        note->setAudioFileURLString(QUrl::fromLocalFile(audioPath).toString(QUrl::FullyEncoded));
        note->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1'800'000'000.0, u"senseVoice"_s,
                                                             u"sensevoice-small"_s, u"auto"_s, u"auto"_s, true));
        const std::shared_ptr<Message> loaded =
            loadIndexIntoState(*state, *storage, library(), library() + u"/messages.json"_s, {note}).front();
        if (current)
            state->setCurrentTranscribingMessage(loaded);
        return loaded;
    }
    // The timeline becomes the engine's script and the note's audio.
    std::shared_ptr<Message> startNote(const SenseVoiceTimeline& timeline, bool current = true) {
        harness.modelLoads.senseVoiceRuntime.setTimeline(timeline);
        return startNote([&timeline](const QString& path) { return writeFloatWav(path, timeline.samples()); },
                         current);
    }

    QUrl audioURL() const { return QUrl::fromLocalFile(audioPath); }
    QString markdownPath() const {
        return QFileInfo(audioPath).path() + u'/' + QFileInfo(audioPath).completeBaseName() + u".md"_s;
    }

    void runSenseVoice(std::chrono::seconds limit = std::chrono::seconds(120)) {
        runTask(state->transcribeWithSenseVoice(audioURL()), limit);
    }
    // Starts the run without waiting for it.
    void startRun() {
        done = false;
        started = true;
        error = nullptr;
        driver = runtask_detail::driveVoid(state->transcribeWithSenseVoice(audioURL()), &error, &done);
    }
    void waitForRun() { ASSERT_TRUE(spinUntil([this] { return done; }, std::chrono::seconds(60))); }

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

    QString statusText() const {
        return harness.statusBar.statusTexts.isEmpty() ? QString() : harness.statusBar.statusTexts.last();
    }
    QString normalizedFolder() const { return normalizedRoot.path() + u"/Murmurscribe-NormalizedAudio-v1"_s; }
    QStringList normalizedLeftovers() const {
        return QDir(normalizedFolder()).entryList({u"normalized-*"_s, u".normalized-*"_s}, QDir::Files | QDir::Hidden);
    }

    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool hold = false;
        int calls = 0;
        // Calls up to this number go on while held.
        int released = 0;
    };

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    FakeVirevidRunServices& run = harness.virevidRuns;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    // The detector the silence vote asks; declared before the state, which
    // may hold a vote running on it.
    FakeVirevidRuntime detector;
    SenseVoiceSilenceVote vote{detector};
    // The program's text rules over the harness's recogniser, with the
    // system's preferred languages as the test sets them.
    QStringList preferredLanguages{u"en-US"_s};
    StandardTranscriptTextRules textRules{harness.languageRecognizer, [this] { return preferredLanguages; }};
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(sceneServices(), true);
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<SenseVoiceContext> engine;
    TempDir normalizedRoot;
    FakeTemporaryFolders normalizedFolders{normalizedRoot.path()};
    FakeVolumeCapacity capacity;
    FakeClock normalizerClock{static_cast<double>(QDateTime::currentSecsSinceEpoch())};
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    NormalizedAudioSource normalizer{FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), normalizedFolders, capacity,
                                     normalizerClock};
    QString audioPath;
    bool done = false;
    bool started = false;
    std::exception_ptr error;
    QCoro::Task<> driver;

private:
    VirevidStateServices sceneServices() {
        harness.transcriptTextRulesOverride = &textRules;
        return harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage);
    }
};

} // namespace sensevoice_run
