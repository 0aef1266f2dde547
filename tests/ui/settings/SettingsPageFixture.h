#pragma once

#include "fakes/ui/FakeStorageSettingsActions.h"
#include "fakes/api/FakeLocalAPIHelperInstaller.h"
#include "llm/models/LLMModelFixture.h"
#include "audio/devices/RegistryHarness.h"
#include "SettingsUpdaterRig.h"
#include "MeetingRecordingSettingsFakes.h"
#include "fakes/platform/FakeAudioDevices.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "models/ModelManagerFixture.h"
#include "state/StateHarness.h"
#include "support/TempDir.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/settings/ManagedStorageSizeModel.h"
#include "ui/settings/SettingsPageServices.h"

#include "SupportSectionFakes.h"

#include <QString>

#include <memory>
#include <optional>

// The settings page's services besides the state, over the state harness's
// settings, clock and fakes: a microphone manager over fake devices, an
// updater without a feed, and a Documents folder of the test's own. The
// window tests make it beside their own state.
struct SettingsServiceFakes {
    explicit SettingsServiceFakes(StateHarness& harness)
        : theme(harness.settings, desktop),
          updater(harness.settings, harness.clock, folder.file(QStringLiteral("updates"))),
          storageSizes(harness.clock, harness.background) {}

    // A test with a library of its own gives its settings, clock and
    // storage actions in place of the harness's and these fakes'.
    struct Library {
        SettingsStore& settings;
        FakeClock& clock;
        StorageSettingsActions& storage;
    };

    SettingsPageServices services(StateHarness& harness, VirevidState& state, DialogService& dialogs,
                                  std::optional<Library> library = std::nullopt) {
        return SettingsPageServices{
            .state = state,
            .settings = library ? library->settings : harness.settings,
            .clock = library ? library->clock : harness.clock,
            .timers = library ? library->clock : harness.clock,
            .theme = themeOverride ? *themeOverride : theme,
            .updater = updaterOverride ? *updaterOverride : updater.viewModel,
            .microphones = *microphones,
            .loginItem = harness.loginItemOverride ? *harness.loginItemOverride
                                                   : static_cast<LoginItemService&>(harness.loginItem),
            .workspace = harness.workspace,
            .dialogs = dialogs,
            .storage = library ? library->storage : storage,
            .storageSizes = storageSizes,
            .background = harness.background,
            .documentsFolder = [this]() -> std::optional<QString> { return documentsFolder; },
            // The Meeting Recording section.
            .meetingSettings = meeting.settingsOver(harness.settings, harness.clock),
            .screenCaptureAccess = meeting.capture(),
            .screenRecordingAccess = meeting.access(),

            // The Integrations, Translation and AI features sections.
            .languageModels = *languageModels,
            .helperInstaller = helperInstaller,

            // The Feedback & Support section and the acknowledgements.
            .pasteboard = support.pasteboard,
            .diagnostics = support.diagnostics,
            .desktop = support.desktop,
            .fileOps = support.fileOps,
            .preferredLanguages = [this] { return support.preferredLanguages; },
            .supportEmail = support.supportEmail,
            .communityChatAddress = support.communityChatAddress,
            .communityForumAddress = support.communityForumAddress,
            .websiteAddress = support.websiteAddress,
            .licenseNotices = support.licenseNotices,

            // The speech model section.
            .speechModels = speechModelsOverride ? *speechModelsOverride : *speechModels,
            .modelDownloadAnnouncer = modelDownloadAnnouncer,
            .physicalMemoryBytes = [this] { return physicalMemoryBytes; },
            .senseVoiceRuntimeAvailable = [this] { return senseVoiceRuntimeAvailable; },
            .qwen3RuntimeAvailable = [this] { return qwen3RuntimeAvailable; },

            // The Integrations section's search path.
            .searchPath = [this] { return searchPath; },
        };
    }

    FakeDesktopAppearance desktop;
    ThemeManager theme;
    TempDir folder;
    SettingsUpdaterRig updater;
    FakeAudioDevices devices;
    RegistryHarness registry;
    std::unique_ptr<MicrophoneManager> microphones = registry.makeManager(devices);
    FakeStorageSettingsActions storage;
    ManagedStorageSizeModel storageSizes;
    // A window's theme in place of the fixture's, where a view test has one.
    ThemeManager* themeOverride = nullptr;
    // An updater that can check in place of the fixture's, where a test has one.
    UpdaterViewModel* updaterOverride = nullptr;
    // None plays a user without a Documents folder.
    std::optional<QString> documentsFolder = folder.file(QStringLiteral("Documents"));

    // The Meeting Recording section.
    MeetingRecordingSettingsFakes meeting;

    // The Integrations, Translation and AI features sections.
    // One language model installed and not selected, so the AI features
    // start dimmed until a test selects it.
    LLMModelManagerGround languageModelGround;
    std::unique_ptr<LLMModelManager> languageModels = [this] {
        const LLMModel model = LLMModelManagerGround::modelOfSize(4);
        writeBytesAt(languageModelGround.llmFolder() + u'/' + model.id + u".gguf"_s, QByteArray(4, 'g'));
        return std::make_unique<LLMModelManager>(
            languageModelGround.services(LLMModelManagerGround::catalogueOf({model})));
    }();
    // The command links in a private "~/.local/bin", to a helper that exists.
    TempDir commandHome;
    FakeLocalAPIHelperInstaller helperInstaller{LocalAPICommandLinks::forHome(commandHome.path()),
                                                commandHome.file(QStringLiteral("share/Murmurscribe/bin/murmurscribe"))};
    // A search path that holds the links' folder, as most desktops' do.
    QString searchPath = QStringLiteral("/usr/bin:") + commandHome.file(QStringLiteral(".local/bin"));

    // The Feedback & Support section and the acknowledgements.
    SupportSectionFakes support;

    // The speech model section: the program's manager over a store in a
    // temporary folder, without a model server unless a test brings its own
    // manager; 16 GiB of memory, and runtimes as this build has them.
    FakeModelManagerServices speechModelGround;
    std::unique_ptr<ModelManager> speechModels = std::make_unique<ModelManager>(speechModelGround.services());
    ModelManager* speechModelsOverride = nullptr;
    FakeAnnouncer speechAnnouncer;
    ModelDownloadAnnouncer modelDownloadAnnouncer{speechAnnouncer};
    qint64 physicalMemoryBytes = 17'179'869'184;
    bool senseVoiceRuntimeAvailable = false;
    bool qwen3RuntimeAvailable = false;
};

struct SettingsStateHolder {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeDialogService dialogs;
};

// Every service the settings page is made with, over the real state and
// fakes, one settings store and one fake clock throughout.
struct SettingsPageFixture : SettingsStateHolder, SettingsServiceFakes {
    SettingsPageFixture() : SettingsServiceFakes(harness) {}
    SettingsPageServices services() { return SettingsServiceFakes::services(harness, *state, dialogs); }
};
