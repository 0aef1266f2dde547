#pragma once

#include <QString>

#include <functional>
#include <optional>

class BackgroundQueue;
class Clock;
class DialogService;
class LoginItemService;
class ManagedStorageSizeModel;
class MicrophoneManager;
class SettingsStore;
class StorageSettingsActions;
class ThemeManager;
class TimerSource;
class UpdaterViewModel;
class VirevidState;
class Workspace;

// What the settings page and its sections work with. The composition root
// fills it once; every service outlives every page made from it.
struct SettingsPageServices {
    VirevidState& state;
    SettingsStore& settings;
    Clock& clock;
    TimerSource& timers;
    ThemeManager& theme;
    UpdaterViewModel& updater;
    MicrophoneManager& microphones;
    // The login item's status, read by the General section.
    LoginItemService& loginItem;
    Workspace& workspace;
    DialogService& dialogs;
    // The library store and its operations as the storage section uses them.
    StorageSettingsActions& storage;
    // The one size model both hosts share.
    ManagedStorageSizeModel& storageSizes;
    // Off-GUI-thread work of the storage section (the legacy files' total).
    BackgroundQueue& background;
    // The user's Documents folder, not created; none when it cannot be had.
    std::function<std::optional<QString>()> documentsFolder;

    // --- The Meeting Recording section -----------------------------------------

    // --- The Integrations, Translation and AI features sections -----------------
    // The language models; a selected one enables the AI features.
    class LLMModelManager& languageModels;
    // Links the command-line helper and says where the links go.
    class LocalAPIHelperInstaller& helperInstaller;

    // --- The Feedback & Support section and the acknowledgements ------------------
};
