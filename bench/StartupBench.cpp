// Start-up cost: the app-wide state's construction in-process, and the time
// from process start to the first window shown, measured on the real program.
#include "api/LocalApiControl.h"
#include "app/state/BackgroundQueue.h"
#include "app/state/VirevidState.h"
#include "app/state/VirevidStateServices.h"
#include "audio/IdleSystemSleepHold.h"
#include "audio/MicrophoneSelection.h"
#include "audio/StreamingSamplesRecorder.h"
#include "core/Clock.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "fakes/platform/FakeLoginItemService.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeWindowSystem.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "fakes/recognition/FakeBackendRunControl.h"
#include "import/ExternalImports.h"
#include "library/LibraryLifecycle.h"
#include "library/storage/MessageIndexStore.h"
#include "meeting/MeetingControl.h"
#include "meeting/MeetingManifestEdits.h"
#include "models/ModelInstallQueries.h"
#include "platform/workspace/Workspace.h"
#include "recognition/BackendRunControl.h"
#include "recognition/ModelLifecycle.h"
#include "recognition/TranscriptionFailureDetails.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "speakers/alignment/NullSpeakerAlignment.h"
#include "text/Cld2DominantLanguageRecognizer.h"
#include "text/SpokenPunctuationApplier.h"
#include "ui/hud/FloatingRecorderControl.h"
#include "ui/statusbar/StatusBarControl.h"
#include "voicetyping/VoiceTypingControl.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The construction never saves.
class UnusedMessageIndex final : public MessageIndexStore {
public:
    bool saveMessages(const QList<std::shared_ptr<Message>>&, bool) override { return false; }
    QCoro::Task<bool> saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>>) override {
        co_return false;
    }
    void enqueueMessagesSave(const QList<std::shared_ptr<Message>>&) override {}
    bool indexHoldsMessages(const QList<std::shared_ptr<Message>>&) const override { return false; }
};

// The construction opens no folder.
class UnusedWorkspace final : public Workspace {
public:
    void openFolder(const QString&) override {}
};

struct NullServices {
    FakeSettingsStore settings;
    NullLibraryLifecycle library;
    UnusedMessageIndex messageIndex;
    NullModelInstallQueries models;
    NullModelLifecycle modelLifecycle;
    NullVoiceTypingControl voiceTyping;
    NullMeetingControl meetings;
    NullLocalApiControl localApi;
    NullDiagnosticsHooks diagnostics;
    NullStatusBarFactory statusBar;
    NullExternalImports imports;
    FakeLoginItemService loginItem;
    FakeOsFeatures osFeatures;
    FakeWindowSystem windows;
    TranscriptionOperationGate transcriptionGate{SystemClock::shared(), QtTimerSource::shared(), nullptr};
    TranscriptionOperationGate modelSwitchGate{SystemClock::shared(), QtTimerSource::shared(), nullptr};
    LocalizedSpokenPunctuationApplier spokenPunctuation;
    Cld2DominantLanguageRecognizer languageRecognizer;
    NullMicrophoneSelection microphones;
    NullStreamingSamplesRecorder streamingRecorder;
    NullIdleSystemSleepHold idleSleepHold;
    FakeBackendRunControl backendRuns;
    NullTranscriptionFailureDetails failureDetails;
    UnusedWorkspace workspace;
    NullSpeakerAlignment speakerAlignment;
    NullMeetingManifestEdits meetingManifests;
    NullFloatingRecorderControl floatingRecorder;
    NullVoiceTypingDiagnostics voiceTypingDiagnostics;
    FakePasteboard pasteboard;

    VirevidStateServices services() {
        return {settings,          SystemClock::shared(), QtTimerSource::shared(),
                library,           messageIndex,          models,
                modelLifecycle,    voiceTyping,           meetings,
                localApi,          diagnostics,           statusBar,
                imports,           loginItem,             osFeatures,
                windows,           ThreadPoolBackgroundQueue::shared(),
                transcriptionGate, modelSwitchGate,       spokenPunctuation,
                languageRecognizer, microphones,          streamingRecorder,
                idleSleepHold,     backendRuns,           failureDetails,
                workspace,         speakerAlignment, meetingManifests,
                floatingRecorder,  voiceTypingDiagnostics, pasteboard};
    }
};

void virevidStateConstruction(benchmark::State& state) {
    NullServices services;
    services.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    services.settings.seed(u"selectedLanguageCode_virevid"_s, u"ja"_s);
    for (auto _ : state) {
        VirevidState virevid(services.services(), true);
        benchmark::DoNotOptimize(&virevid);
    }
}
BENCHMARK(virevidStateConstruction)->Unit(benchmark::kMicrosecond);

// The program reports the time from its own start to the first window; the
// benchmark takes that figure, so process teardown is not counted.
void firstWindowShown(benchmark::State& state) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/murmurscribe-bench-bus"_s);
    const QByteArray marker = "[AppRuntime] first window shown after_ms=";
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(MURMURSCRIBE_EXECUTABLE), {});
        QByteArray output;
        double milliseconds = -1;
        QDeadlineTimer deadline(20000);
        while (milliseconds < 0 && !deadline.hasExpired() && app.waitForReadyRead(1000)) {
            output += app.readAllStandardOutput();
            const qsizetype at = output.indexOf(marker);
            const qsizetype end = at >= 0 ? output.indexOf('\n', at) : -1;
            if (end > at)
                milliseconds = output.mid(at + marker.size(), end - at - marker.size()).toDouble();
        }
        app.kill();
        app.waitForFinished(5000);
        if (milliseconds < 0) {
            state.SkipWithError("the program never reported its first window");
            return;
        }
        state.SetIterationTime(milliseconds / 1000.0);
    }
}
BENCHMARK(firstWindowShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
