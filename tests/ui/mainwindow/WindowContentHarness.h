/*
 * Builds the application's view models over one shared state, settings store and clock, with fakes
 * standing in for dialogs, announcements, imports and the keyboard map. Member initialisers make
 * the state and page factories from top to bottom, then the constructor body makes the main
 * window's view model and the import admission that calls back into it. Tests take the result
 * either as a struct of pointers or as a property map for the content view, and steer it through
 * the public fakes. Since the parts refer to one another and several callbacks capture the
 * harness, it has to stay in place while they are in use.
 */
#pragma once

#include "app/WindowScenes.h"
#include "state/StateHarness.h"
#include "fakes/import/FakeMediaImportControl.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/ui/FakeMeetingEntryContext.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "models/ModelManagerFixture.h"
#include "ui/design/VoiceOverStateAnnouncer.h"
#include "ui/mainwindow/ImportAdmissionViewModel.h"
#include "ui/mainwindow/MainWindowViewModel.h"
#include "ui/mainwindow/ModelLoadingViewModel.h"
#include "ui/mainwindow/Onboarding.h"
#include "ui/mainwindow/RecordingControlsViewModel.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/meetingentry/MeetingEntryModel.h"
#include "ui/meetingentry/MeetingManualStartModel.h"
#include "ui/vocabulary/FakeVocabularyPromptFitter.h"
#include "ui/vocabulary/VocabularyPageFactory.h"
#include "ui/shortcuts/FakeKeyboardKeymap.h"
#include "ui/shortcuts/ShortcutsPageFactory.h"
#include "ui/llm/LLMModelsPageFactory.h"
#include "ui/settings/SettingsPageFactory.h"
#include "ui/settings/SettingsPageFixture.h"
#include "voicetyping/DelayedSteps.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "voicetyping/VoiceTypingReadiness.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

// An onboarding this build has or not, without a welcome of its own to show:
// a test ends it by calling `finish`.
struct HeldOnboarding final : Onboarding {
    // Read on each isAvailable call, so a later change shows up at the next question.
    bool available = false;
    // Empty until makeFlow has run, and calling it before then throws std::bad_function_call. It
    // is mutable because makeFlow is const yet has to store the callback.
    mutable std::function<void()> finish;
    bool isAvailable() const override { return available; }
    std::unique_ptr<OnboardingViewModel> makeFlow(bool, std::function<void()> onFinished) const override {
        // A second call replaces the callback of the first, so a test can end only the latest
        // flow.
        finish = std::move(onFinished);
        // Null means there is no flow to show. The onboarding stays open until the test calls the
        // stored callback.
        return nullptr;
    }
};

// Every view model the windows' content shows, over the real state and
// fakes, wired to one another as the application wires them; the meeting
// entries over a scripted context that sees no meeting. Made before the
// windows and gone after them.
struct WindowContentHarness {
    // With the defaults there are no arguments, no search queue and no onboarding. A search queue
    // that is passed in stays the caller's; only its pointer is handed on.
    explicit WindowContentHarness(QStringList arguments = {}, BackgroundQueue* searchQueue = nullptr,
                                  bool onboardingAvailable = false) {
        // Set before the main window's view model is made, so that even a question asked during
        // its construction gets the test's answer.
        onboarding.available = onboardingAvailable;
        meetingContext.setModelLoaded(true);
        // Made in the body because by then every member it is given exists, including those
        // declared further down than the services they use.
        mainWindow = std::make_unique<MainWindowViewModel>(MainWindowViewModel::Services{
            .state = *state,
            .settings = harness.settings,
            .timers = harness.clock,
            .dialogs = dialogs,
            .announcer = announcer,
            .voiceTyping = voiceTyping,
            .onboarding = onboarding,
            .storage = nullptr,
            .models = &models,
            .arguments = std::move(arguments),
            .searchQueue = searchQueue,
            .meetingEntries = {&meetingEntry, &meetingManualStart},
            .sidebarAbout = {.shortVersion = QStringLiteral("1.2.3"),
                             .buildNumber = QStringLiteral("45"),
                             .changelogAddress = QStringLiteral("https://example.org/changelog"),
                             .openWebPage = [this](const QUrl& url) { openedPages.append(url); }},
        });
        // Comes after the main window because two hooks dereference that pointer when they are
        // called. They look it up through the harness each time and keep no copy of their own.
        importAdmission = std::make_unique<ImportAdmissionViewModel>(
            *state, imports, harness.settings, harness.clock, dialogs, voiceOver,
            ImportAdmissionViewModel::Hooks{
                .isShowingOnboarding = [this] { return mainWindow->showOnboarding(); },
                .showHomeList = [this] { mainWindow->revealImportedNotes(); },
                .isLibraryInFallbackState = [] { return false; },
            });
    }

    // Lends plain pointers and passes on no ownership, so the result must not be used once the
    // harness is gone.
    WindowContent content() {
        return {mainWindow.get(), &recording,       &modelLoading,   importAdmission.get(),
                &settingsPages,   &vocabularyPages, &shortcutsPages, &llmPages};
    }

    // The required properties of the main window's content view, as the
    // main window hands them on.
    QVariantMap contentViewProperties() {
        // The keys have to match the view's property names exactly, since QML refuses to create an
        // object whose required properties are not all set. The values are the same eight objects
        // that content() lends.
        return {
            {QStringLiteral("viewModel"), QVariant::fromValue(mainWindow.get())},
            {QStringLiteral("recording"), QVariant::fromValue(&recording)},
            {QStringLiteral("modelLoading"), QVariant::fromValue(&modelLoading)},
            {QStringLiteral("importAdmission"), QVariant::fromValue(importAdmission.get())},
            {QStringLiteral("settingsPages"), QVariant::fromValue(&settingsPages)},
            {QStringLiteral("vocabularyPages"), QVariant::fromValue(&vocabularyPages)},
            {QStringLiteral("shortcutsPages"), QVariant::fromValue(&shortcutsPages)},
            {QStringLiteral("llmPages"), QVariant::fromValue(&llmPages)},
        };
    }

    // Declared first because the state and nearly everything below draw on it; members are
    // destroyed in reverse order, so it also goes last.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeDialogService dialogs;
    FakeAnnouncer announcer;
    HeldOnboarding onboarding;
    NullVoiceTypingReadiness voiceTyping;
    FakeModelManagerServices modelServices;
    ModelManager models{modelServices.services()};
    FakeMediaImportControl imports;
    VoiceOverStateAnnouncer voiceOver{announcer, harness.clock};
    FakeRecycleBinActions recycleBinActions{*state};
    RecycleBinViewModel recycleBin{*state, recycleBinActions, harness.clock, dialogs};
    SettingsServiceFakes settingsFakes{harness};
    // Needs both the settings fakes and the recycle bin, so it stays below them.
    SettingsPageFactory settingsPages{settingsFakes.services(harness, *state, dialogs), recycleBin};
    RecordingControlsViewModel recording{*state, harness.clock, harness.clock, announcer};
    ModelLoadingViewModel modelLoading{*state, models};
    FakeVocabularyPromptFitter vocabularyFitter;
    VocabularyPageFactory vocabularyPages{harness.settings, dialogs, vocabularyFitter, announcer, *state};
    FakeKeyboardKeymap keymap;
    // Gets a bare pointer to the state, which the harness keeps owning.
    DelayedSteps shortcutsPageSteps{harness.clock, state.get()};
    ShortcutsPageFactory shortcutsPages{ShortcutsContentViewModel::Services{
        .settings = harness.settings,
        .shortcuts = state->keyboardShortcutManager(),
        .monitor = harness.keyMonitor,
        .accessibility = harness.accessibility,
        .trust = harness.accessibilityTrust,
        .bundle = {},
        .dialogs = dialogs,
        .keymap = keymap,
        .taskContext = *state,
        .delayedSteps = shortcutsPageSteps,
        .statusBarController = [this] { return state->statusBarController(); },
        .setKeyboardShortcutsEnabled = [this](bool enabled) { state->setKeyboardShortcutsEnabled(enabled); },
        .installFnKeyHandlers = [this] { state->voiceTyping().installFnKeyHandlers(); },
        .setHotKeysSuspended = {},
        .fnKeyDictationSettingChanged = {},
    }};
    LLMModelsPageFactory llmPages{LLMModelsViewModel::Services{
        .manager = *settingsFakes.languageModels,
        .state = *state,
        .workspace = harness.workspace,
        .dialogs = dialogs,
    }};
    FakeMeetingEntryContext meetingContext;
    MeetingEntryModel meetingEntry{meetingContext};
    MeetingManualStartModel meetingManualStart{meetingContext};
    // The web pages the sidebar's version link opened.
    QList<QUrl> openedPages;
    // These two stay last so that they are destroyed first, while the state, fakes and factories
    // they were given are still alive. The import admission goes before the main window its hooks
    // call.
    std::unique_ptr<MainWindowViewModel> mainWindow;
    std::unique_ptr<ImportAdmissionViewModel> importAdmission;
};
