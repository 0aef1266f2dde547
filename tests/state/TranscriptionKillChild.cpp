// A process that is killed in the middle of a note's transcription: over the
// library of its home folder (HOME as the parent sets it) it leaves a note as
// its maker leaves it (a recording just stopped, or an import of a file that
// has been staged), admits it through the dispatch to the state's Parakeet
// run over a real engine object on the scripted toolkit, whose first window
// waits; once the engine works on that window and the index on disk shows
// the run, it prints "transcribing", and the run stays inside the engine
// until the parent kills it. "waiting" is a recording whose model is still
// loading: it prints once the index shows the note waiting for the model. "video" is the retry of a video import that was
// interrupted after its audio had been extracted. "systemspeech" is an
// import transcribed by the system speech backend, whose analyser holds its
// results: it prints once the analyser runs on the file.
//
//   state_transcription_child recorded|imported|waiting|video|systemspeech
#include "ScriptedParakeetEngine.h"
#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "state/dispatch/DispatchState.h"
#include "audio/decode/AudioFileDecoder.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeDialogService.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "state/library/imports/ImportLeftoverFiles.h"
#include "library/status/StatusTexts.h"
#include "library/storage/TranscriptStorage.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/RunTask.h"
#include "support/WavWriter.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

QString writeAudio(const QString& folder, const QString& name) {
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    QFile file(path);
    const QByteArray bytes = WavWriter().bytes(16'000 * 2);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    return path;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 ||
        (arguments[1] != u"recorded"_s && arguments[1] != u"imported"_s && arguments[1] != u"waiting"_s &&
         arguments[1] != u"video"_s && arguments[1] != u"systemspeech"_s)) {
        std::fprintf(stderr, "usage: state_transcription_child recorded|imported|waiting|video|systemspeech\n");
        return 2;
    }
    const bool systemSpeech = arguments[1] == u"systemspeech"_s;
    const bool imported = arguments[1] == u"imported"_s || systemSpeech;
    const bool waiting = arguments[1] == u"waiting"_s;
    const bool video = arguments[1] == u"video"_s;

    StateHarness harness;
    FakeDialogService dialogs;
    FakeBookmarks bookmarks;
    PersistenceBenchmark benchmark{harness.clock, false};
    // US English installed; the one analyser run never delivers.
    FakeSystemSpeech speech(harness);
    speech.offer({u"en_US"_s}, {u"en_US"_s});
    speech.script().holdResults = true;
    // The runs measure and decode the audio as the program does.
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    harness.virevidRuns.decoder = &decoder;
    TranscriptStorage storage(TranscriptStorageEnvironment::forLinux(harness.settings, LinuxFileOps::shared(), dialogs,
                                                                     bookmarks, harness.clock, benchmark));
    storage.setLegacyDataMigrated(true);
    // An empty library, loaded as at start-up, so that the index may be written.
    QList<std::shared_ptr<Message>> loaded = storage.loadMessages();
    VirevidStateServices services = harness.servicesWith(harness.settings, harness.clock, harness.library, storage);
    if (systemSpeech) {
        services.appleSpeechCapabilityService = speech.service();
        services.appleSpeechEngine = speech.engine();
    }
    auto state = std::make_unique<VirevidState>(services, true);

    const MessageSourceType source =
        imported || video ? MessageSourceType::imported : MessageSourceType::recorded;
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 22:00"_s, harness.clock.nowSeconds(),
                                          source, std::nullopt);
    note->setText(StatusTexts::kTranscribing.text());
    note->setRawText(StatusTexts::kTranscribing.text());
    const QString id = note->id().toString(QUuid::WithoutBraces);
    QString audio;
    if (imported) {
        const QUuid transaction = QUuid::createUuid();
        audio = writeAudio(storage.audioDirectory(MessageSourceType::imported),
                           u"audio-import-"_s + transaction.toString(QUuid::WithoutBraces).toLower() + u".wav"_s);
        AudioImportTransactionReceipt receipt =
            AudioImportTransactionReceipt::begin(transaction, false, harness.clock.nowSeconds());
        receipt.ownedMedia = makeStagedAudioReceipt(audio, harness.clock.nowSeconds(), LinuxFileOps::shared(),
                                                    QDir::homePath());
        receipt.stage = AudioImportStage::transcribing;
        note->setAudioImportTransaction(receipt);
        state->mediaImport().activeAudioImportIDs.insert(note->id());
        state->mediaImport().activeAudioImportGenerations.insert(note->id(), receipt.generation);
    } else if (video) {
        audio = writeAudio(storage.audioDirectory(MessageSourceType::imported), id + u".wav"_s);
        note->setOriginalVideoURLString(QUrl::fromLocalFile(QDir::homePath() + u"/holiday.mp4"_s).toString());
        note->setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
        note->setText(u"Video import did not finish"_s);
        note->setRawText(u"Video import did not finish"_s);
    } else {
        audio = writeAudio(storage.audioDirectory(MessageSourceType::recorded), id + u".wav"_s);
    }
    setAudioFileURL(*note, QUrl::fromLocalFile(audio), false, harness.clock);
    loaded.append(note);
    state->setMessages(loaded);
    state->refreshMessageIndexCaches();
    state->library().hasLoadedMessageIndex = true;
    if (!state->library().saveMessages())
        return 3;

    if (systemSpeech) {
        // As the start-up refresh leaves it: the installed locale published.
        state->setActiveBackend(u"appleSpeechTranscriber"_s);
        state->setSelectedLanguageCode(u"en"_s);
        const AppleSpeechCapabilitySnapshot english =
            runTask(speech.service()->probeCapability(TranscriptionLanguage::english));
        if (!english.isReady())
            return 4;
        state->systemSpeech().storeAppleSpeechCapability(english);
    } else {
        state->setActiveBackend(u"parakeet"_s);
        // Parakeet takes only the automatic choice.
        state->setSelectedLanguageCode(u"auto"_s);
    }
    state->setModelLoaded(!waiting);
    state->setCanTranscribe(!waiting);
    // Every window waits until the process is killed.
    const auto answers = std::make_shared<parakeet_run::ScriptedAnswerManager::Shared>();
    parakeet_run::holdWindows(*answers, true);
    if (!waiting && !systemSpeech && !parakeet_run::loadScriptedParakeet(harness, *state, answers))
        return 5;
    // The wait saves the note's working text itself; the clock never moves,
    // so the wait never ends.
    QTimer waitShown;
    QObject::connect(&waitShown, &QTimer::timeout, [&] {
        if (note->text() != u"Loading model..."_s)
            return;
        waitShown.stop();
        storage.waitForPendingSaves();
        std::printf("transcribing\n");
        std::fflush(stdout);
    });
    if (waiting)
        waitShown.start(10);
    // The analyser holds the file run; what the run has written so far is
    // on disk before the kill.
    QTimer analyzerRunning;
    QObject::connect(&analyzerRunning, &QTimer::timeout, [&] {
        if (speech.analyzers.analyzers.empty() || !speech.analyzers.analyzers.front()->startedOnFile ||
            !state->isTranscribing())
            return;
        analyzerRunning.stop();
        storage.waitForPendingSaves();
        std::printf("transcribing\n");
        std::fflush(stdout);
    });
    if (systemSpeech)
        analyzerRunning.start(10);
    // The engine holds the Parakeet run's window; what the run has written
    // so far is on disk before the kill.
    QTimer engineRunning;
    QObject::connect(&engineRunning, &QTimer::timeout, [&] {
        if (parakeet_run::windowsSeen(*answers) == 0 || !state->isTranscribing())
            return;
        engineRunning.stop();
        storage.waitForPendingSaves();
        std::printf("transcribing\n");
        std::fflush(stdout);
    });
    if (!waiting && !systemSpeech)
        engineRunning.start(10);
    QCoro::Task<void> running = video ? state->dispatch().retryInterruptedVideoTranscription(note)
                                      : state->dispatch().transcribeMessage(note, std::nullopt, QUrl::fromLocalFile(audio), false);
    return application.exec();
}
