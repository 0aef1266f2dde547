#pragma once

// A run of a note over the real components around an engine, whatever the
// engine: the real library store, the real decoders and normaliser, and a
// note in the library whose audio a test writes, so that what a test reads
// back from disk is what the user finds after a restart. Each engine's scene
// derives from it and loads its own engine.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"
#include "support/HangBound.h"

#include "RealAudioPipeline.h"
#include "StateHarness.h"
#include "StateIndexSeed.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/WavWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace engine_run {

using namespace Qt::Literals::StringLiterals;

// A tone of `seconds` (or of `samples` samples) as 16 kHz mono 16-bit WAV.
inline bool makeTone(const QString& path, const QStringList& length) {
    QDir().mkpath(QFileInfo(path).path());
    QProcess sox;
    // The input's rate too: a length in samples counts at the synthesiser's rate.
    sox.start(u"sox"_s, QStringList{u"-r"_s, u"16000"_s, u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, path,
                                    u"synth"_s} +
                            length + QStringList{u"sine"_s, u"440"_s, u"vol"_s, u"0.5"_s});
    return sox.waitForFinished(kHangBoundMs) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}
inline bool makeToneSeconds(const QString& path, double seconds) {
    return makeTone(path, {QString::number(seconds, 'f', 3)});
}
inline bool makeToneSamples(const QString& path, qint64 samples) {
    return makeTone(path, {QString::number(samples) + u's'});
}

// A 16 kHz mono 16-bit WAV file that announces audio but carries no sample.
inline bool writeEmptyWav(const QString& path) {
    const QByteArray header = WavWriter{}.bytes(0);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size();
}

// What the index on disk holds of a note after its run.
struct StoredNote {
    QString text;
    MessageTranscriptionStatus status = MessageTranscriptionStatus::normal;
    std::optional<QString> failureDetail;
    std::optional<double> cachedAudioDuration;
    std::optional<ASRRouteReceipt> receipt;
};

// The route the scene's notes were dispatched on, as their receipts name it.
struct DispatchedRoute {
    QString backend;
    QString model;
    QString language;
};

class EngineRunScene : public ::testing::Test, public RealAudioPipeline {
protected:
    explicit EngineRunScene(DispatchedRoute route) : EngineRunScene(std::move(route), StateLater{}) {
        state = makeState();
    }
    // For a scene that puts services of its own into the harness first: it
    // makes the state itself, once they stand.
    struct StateLater {};
    EngineRunScene(DispatchedRoute route, StateLater) : m_route(std::move(route)) {}

    std::unique_ptr<VirevidState> makeState() {
        return std::make_unique<VirevidState>(
            harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true);
    }

    void SetUp() override {
        storage->setLegacyDataMigrated(true);
        state->setStatusBarController(harness.statusBar.create());
        // The automatic choice, the only one Parakeet takes.
        state->setSelectedLanguageCode(u"auto"_s);
        state->setActiveBackend(m_route.backend);
        run.decoder = &decoder;
        run.normalizer = &normalizer;
        run.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
    }
    void TearDown() override {
        state.reset();
        storage->waitForPendingSaves();
    }

    QString library() const { return fixture.defaultLibrary(); }

    // A note in the library whose audio `make` writes; being transcribed
    // unless `current` is false.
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
        note->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1'800'000'000.0, m_route.backend, m_route.model,
                                                             m_route.language, m_route.language, true));
        const std::shared_ptr<Message> loaded =
            loadIndexIntoState(*state, *storage, library(), library() + u"/messages.json"_s, {note}).front();
        if (current)
            state->setCurrentTranscribingMessage(loaded);
        return loaded;
    }

    QUrl audioURL() const { return QUrl::fromLocalFile(audioPath); }
    QString markdownPath() const {
        return QFileInfo(audioPath).path() + u'/' + QFileInfo(audioPath).completeBaseName() + u".md"_s;
    }

    std::optional<StoredNote> reloaded(const QUuid& id) {
        const std::shared_ptr<Message> note = fixture.reloadedNote(*storage, id);
        if (!note)
            return std::nullopt;
        return StoredNote{note->text(), resolvedTranscriptionStatus(*note), note->transcriptionFailureDetail(),
                          note->cachedAudioDuration(), note->asrRouteReceipt()};
    }

    QString statusText() const {
        return harness.statusBar.lastStatusText();
    }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    FakeVirevidRunServices& run = harness.virevidRuns;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state;
    QString audioPath;

private:
    DispatchedRoute m_route;
};

} // namespace engine_run
