#pragma once

#include "StateAfterStartUp.h"
#include "StateHarness.h"
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "core/LinuxFileOps.h"
#include "library/storage/TranscriptStorage.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"

#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/speech/FakeSpeechAnalyzers.h"
#include "fakes/platform/speech/FakeSpeechAssetInventory.h"
#include "fakes/platform/speech/FakeSystemSpeechLocales.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

// The system speech backend of a state test: the real capability service and
// engine over fake locales, inventory and analysers. The system's language is
// US English unless the test says otherwise before the first use; the service
// and the engine are made on first use, so the settings can be seeded first.
struct FakeSystemSpeech {
    explicit FakeSystemSpeech(StateHarness& harness) : log(harness.clock), m_harness(harness) {}

    FakeSystemSpeechLocales locales;
    FakeSpeechAssetInventory inventory;
    FakeSpeechAnalyzers analyzers;
    AppleSpeechLocaleResolutionLog log;
    AppleSpeechSystemLanguages system{{QStringLiteral("en-US")}, QStringLiteral("en_US"), QStringLiteral("US")};
    TempDir temp;
    FakeTemporaryFolders folders{temp.path()};
    LinuxFileOps files;
    FfmpegAudioFileWriters writers{files};

    // Supported and installed as given; the inventory reports the installed
    // ones as installed and the others as downloadable.
    void offer(const QStringList& supported, const QStringList& installed) {
        locales.supported = supported;
        locales.installed = installed;
        for (const QString& locale : supported)
            inventory.statuses.insert(locale, installed.contains(locale) ? SpeechAssetStatus::installed
                                                                          : SpeechAssetStatus::supported);
    }

    std::shared_ptr<AppleSpeechCapabilityService> service() {
        if (!m_service) {
            m_service = std::make_shared<AppleSpeechCapabilityService>(
                locales, inventory, m_harness.osFeatures, m_harness.settings, m_harness.clock,
                [this] { return system; }, std::nullopt, log);
        }
        return m_service;
    }
    std::shared_ptr<AppleSpeechTranscriberEngine> engine() {
        if (!m_engine) {
            m_engine = std::make_shared<AppleSpeechTranscriberEngine>(AppleSpeechTranscriberEngine::Services{
                m_harness.osFeatures, locales, analyzers, folders, writers, files, nullptr});
        }
        return m_engine;
    }
    // The harness's services with this service and engine.
    VirevidStateServices services() {
        VirevidStateServices attached = m_harness.services();
        attached.appleSpeechCapabilityService = service();
        attached.appleSpeechEngine = engine();
        return attached;
    }

    // One run of the analyser: final results in order.
    FakeSpeechAnalyzers::Script& script(std::vector<SpeechTranscriberResult> results = {}) {
        FakeSpeechAnalyzers::Script next;
        next.results = std::move(results);
        analyzers.scripts.push_back(std::move(next));
        return analyzers.scripts.back();
    }
    static SpeechTranscriberResult finalResult(const QString& text, double start, double duration) {
        return {text, true, start, duration};
    }

private:
    StateHarness& m_harness;
    std::shared_ptr<AppleSpeechCapabilityService> m_service;
    std::shared_ptr<AppleSpeechTranscriberEngine> m_engine;
};

// The system speech backend over the machine's PocketSphinx models, as the
// program has it: real locales, inventory and analysers. The system's
// language is US English unless the test says otherwise before the first
// probe.
struct PocketSphinxSystemSpeech {
    explicit PocketSphinxSystemSpeech(StateHarness& harness)
        : inventory(locales, harness.settings), log(harness.clock),
          analyzers(analyzerSettings(locales), FfmpegMediaDecoder::shared()),
          service(std::make_shared<AppleSpeechCapabilityService>(
              locales, inventory, harness.osFeatures, harness.settings, harness.clock,
              [this] { return system; }, std::nullopt, log)),
          engine(std::make_shared<AppleSpeechTranscriberEngine>(AppleSpeechTranscriberEngine::Services{
              harness.osFeatures, locales, analyzers, folders, writers, files, nullptr})) {}

    // Fails the test on CI, where setup installs the package; skips elsewhere.
    static bool englishModelAvailable() {
        if (englishModelPackageIsInstalled())
            return true;
        if (qEnvironmentVariableIsSet("CI"))
            ADD_FAILURE() << "the package pocketsphinx-en-us is not installed";
        return false;
    }

    // A state on `services` with this backend active in English and the
    // notes of `storage` loaded, as after start-up.
    std::unique_ptr<VirevidState> makeState(StateHarness& harness, VirevidStateServices services,
                                            TranscriptStorage& storage) {
        services.appleSpeechCapabilityService = service;
        services.appleSpeechEngine = engine;
        auto state = std::make_unique<VirevidState>(services, true);
        state->setStatusBarController(harness.statusBar.create());
        state->setMessages(storage.loadMessages());
        state->refreshMessageIndexCaches();
        markMessageIndexLoaded(*state);
        state->setActiveBackend(QStringLiteral("appleSpeechTranscriber"));
        state->setSelectedLanguageCode(QStringLiteral("en"));
        return state;
    }

    // The state as the program has it once its start-up refresh found the
    // English model: the capability published, a model ready.
    ::testing::AssertionResult publishEnglishReady(VirevidState& state) {
        const AppleSpeechCapabilitySnapshot english = runTask(service->probeCapability(TranscriptionLanguage::english));
        if (!english.isReady())
            return ::testing::AssertionFailure() << "the English model is not ready";
        state.systemSpeech().storeAppleSpeechCapability(english);
        state.setModelLoaded(true);
        state.setCanTranscribe(true);
        return ::testing::AssertionSuccess();
    }

    AppleSpeechSystemLanguages system{{QStringLiteral("en-US")}, QStringLiteral("en_US"), QStringLiteral("US")};
    PocketSphinxSpeechLocales locales{PocketSphinxSpeechLocales::defaultModelRoot()};
    PocketSphinxSpeechAssetInventory inventory;
    AppleSpeechLocaleResolutionLog log;
    PocketSphinxSpeechAnalyzers analyzers;
    TempDir temp;
    FakeTemporaryFolders folders{temp.path()};
    LinuxFileOps files;
    FfmpegAudioFileWriters writers{files};
    std::shared_ptr<AppleSpeechCapabilityService> service;
    std::shared_ptr<AppleSpeechTranscriberEngine> engine;

private:
    static PocketSphinxSpeechAnalyzers::Settings analyzerSettings(const PocketSphinxSpeechLocales& locales) {
        PocketSphinxSpeechAnalyzers::Settings settings;
        settings.modelRoot = locales.modelRoot();
#ifdef MURMUR_SPEECH_MODEL_CHECKER
        settings.modelCheckerPath = QStringLiteral(MURMUR_SPEECH_MODEL_CHECKER);
#else
        settings.modelCheckerPath = PocketSphinxSpeechAnalyzers::defaultModelCheckerPath();
#endif
        return settings;
    }
};
