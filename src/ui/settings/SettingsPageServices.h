#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <functional>
#include <optional>

class BackgroundQueue;
class Clock;
class DesktopOpener;
class DialogService;
class FileOps;
class LLMModelManager;
class LicenseNotices;
class LocalAPIHelperInstaller;
class LoginItemService;
class ManagedStorageSizeModel;
class MicrophoneManager;
class ModelDownloadAnnouncer;
class ModelManager;
class Pasteboard;
class ScreenCaptureAccess;
class ScreenRecordingAccessResolver;
class SettingsStore;
class StorageSettingsActions;
class StoredMeetingRecordingSettings;
class SupportDiagnostics;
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

    // The Meeting Recording section.
    // The program's one meeting settings object: every switch of the section
    // and its Grant, the program's one Screen Recording grant request.
    StoredMeetingRecordingSettings& meetingSettings;
    // Whether this process may capture system audio, asked without a prompt.
    const ScreenCaptureAccess& screenCaptureAccess;
    // The fuller answer where the quick one is no: whether a restart helps.
    ScreenRecordingAccessResolver& screenRecordingAccess;

    // The Integrations, Translation and AI features sections.
    // The language models; a selected one enables the AI features.
    LLMModelManager& languageModels;
    // Links the command-line helper and says where the links go.
    LocalAPIHelperInstaller& helperInstaller;

    // The Feedback & Support section and the acknowledgements.
    // Where the e-mail row's copies and the share menu's Copy Link go.
    Pasteboard& pasteboard;
    // The device information and the privacy-safe report; the null one
    // until this build has diagnostics.
    SupportDiagnostics& diagnostics;
    // Web pages and the share menu's mailto link go to the desktop's handler.
    DesktopOpener& desktop;
    // The diagnostics export's durable write.
    FileOps& fileOps;
    // The user's preferred languages in the desktop's order ("zh-Hant-TW", "fr_BE").
    std::function<QStringList()> preferredLanguages;
    // The maker's addresses, settings of the build; the web site's without a
    // trailing slash.
    QString supportEmail;
    QString communityChatAddress;
    QString communityForumAddress;
    QString websiteAddress;
    // The shipped licence texts, read once for the whole process.
    LicenseNotices& licenseNotices;

    // The speech model section.
    // The program's one speech model manager: states, downloads, deletes and
    // the Virevid model choice.
    ModelManager& speechModels;
    // Speaks the downloads' progress once per model, whichever card shows it.
    ModelDownloadAnnouncer& modelDownloadAnnouncer;
    // The machine's physical memory in bytes, for the Qwen3-ASR advice.
    std::function<qint64()> physicalMemoryBytes;
    // Whether this build can run SenseVoice and Qwen3-ASR at all: without
    // their runtime their cards say so instead of offering a download.
    std::function<bool()> senseVoiceRuntimeAvailable;
    std::function<bool()> qwen3RuntimeAvailable;

    // The Integrations section: the search path the program was started
    // with, which the desktop session's terminals share, to tell whether the
    // helper's link folder is on it.
    std::function<QString()> searchPath = [] { return qEnvironmentVariable("PATH"); };
};
