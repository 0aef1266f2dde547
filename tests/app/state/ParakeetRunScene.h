#pragma once

// A Parakeet run of a note over the real pieces around the engine: a model
// folder loaded through the scripted toolkit by a real engine object, audio
// files made with sox, the real decoders and normaliser, and the real
// library store, so that what a test reads back from disk is what the user
// finds after a restart.
#include "app/state/VirevidState.h"

#include "ScriptedParakeetEngine.h"
#include "StateHarness.h"
#include "StateIndexSeed.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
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
#include <mutex>

namespace parakeet_run {

using namespace Qt::Literals::StringLiterals;

// How many runs reached the state's Parakeet run and stopped at an early
// step: no engine to run, or no audio file.
inline int parakeetRunsStoppedEarly(const LogCapture& log) {
    return log.count(u"[Parakeet] Context not available \u2014 attempting to load model first"_s) +
           log.countStartingWith(u"[Parakeet] File not found at path: "_s);
}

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
        run.decoder = &decoder;
        run.normalizer = &normalizer;
        run.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        engine = loadScriptedParakeet(harness, *state, answers);
        ASSERT_TRUE(engine);
    }
    void TearDown() override {
        holdWindows(*answers, false);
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
                                       MessageSourceType source = MessageSourceType::recorded,
                                       const QString& suffix = u".wav"_s) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, 1'800'000'000.0, source,
                                              std::nullopt);
        note->setText(StatusTexts::kTranscribing.text());
        note->setRawText(StatusTexts::kTranscribing.text());
        audioPath = library() + u"/Audio/Recorded/"_s + note->id().toString(QUuid::WithoutBraces) + suffix;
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

    int windowsSeen() const { return parakeet_run::windowsSeen(*answers); }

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
