// The application object's translation of transcripts and its subtitle
// exports: the save panel with its language pop-up and progress windows, and
// the translation behind the state's hooks.

#include "app/VirevidCppDemoApp.h"

#include "app/ApplicationServices.h"
#include "app/WindowScenes.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "export/SubtitleSavePanel.h"
#include "export/SubtitleTranslationExportRuns.h"
#include "library/record/Message.h"
#include "platform/appearance/AccessibilityDisplaySettings.h"
#include "translation/TranslationFramework.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "recognition/NoteFollowUpWork.h"
#include "state/TranslationFailureText.h"
#include "state/VirevidState.h"
#include "state/textservices/TextServicesState.h"
#include "state/textservices/TranscriptTranslation.h"
#include "state/textservices/TranslationSessionTask.h"
#include "ui/design/ThemeManager.h"
#include "ui/detail/DetailExportServices.h"
#include "ui/qml/design/WindowAppearance.h"
#include "ui/qml/subtitletranslation/QuickSubtitleTranslationProgressWindows.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQuickWindow>

namespace {

// Where the machine has no translation service the subtitle panel offers no
// language, so no progress window is ever asked for.
class NoSubtitleTranslationProgressWindows final : public SubtitleTranslationProgressWindows {
public:
    std::unique_ptr<Window> open(SubtitleTranslationExportRun&) override { return nullptr; }
};

} // namespace

// The SRT and WebVTT save panel, with its language pop-up and progress
// windows where translation exists; made before the export entry that holds it.
void VirevidCppDemoApp::makeSubtitleExportSavePanel(ApplicationServices& services) {
    if (services.subtitleExportSavePanel)
        return;
    TranslationFramework* framework = services.translationFramework.get();
    auto* quickWindows = dynamic_cast<QtQuickWindowSystem*>(services.windows.get());
    if (framework && quickWindows) {
        // A sheet of the main window looks as the main window does.
        services.subtitleTranslationWindows = std::make_unique<QuickSubtitleTranslationProgressWindows>(
            quickWindows->engine(), *framework,
            [quickWindows]() -> QWindow* { return quickWindows->window(WindowScenes::kMainWindowID); },
            [theme = m_themeManager.get(), display = services.accessibilityDisplay.get()](QQuickWindow& window) {
                if (theme && display)
                    WindowAppearance::installFollowingTheme(window, *theme, *display);
            });
    } else {
        framework = nullptr;
        services.subtitleTranslationWindows = std::make_unique<NoSubtitleTranslationProgressWindows>();
    }
    services.subtitleTranslationRuns = std::make_unique<SubtitleTranslationExportRuns>(SubtitleTranslationExportRuns::Services{
        .dialogs = *services.dialogs,
        .files = LinuxFileOps::shared(),
        .translation = framework,
        .windows = *services.subtitleTranslationWindows,
        .describeFailure = actionableTranslationFailureText,
    });
    services.subtitleExportSavePanel = std::make_unique<TranslatingSubtitleSavePanel>(TranslatingSubtitleSavePanel::Services{
        .dialogs = *services.dialogs,
        .files = LinuxFileOps::shared(),
        .translation = framework,
        .windows = *services.subtitleTranslationWindows,
        .savedTargetLanguage = [state = QPointer<VirevidState>(m_state.get())] {
            return state ? state->translationTargetLanguage() : QString();
        },
        .preferredLanguages = [] { return QLocale::system().uiLanguages(); },
        .describeFailure = actionableTranslationFailureText,
        .runs = services.subtitleTranslationRuns.get(),
    });
    // A note page saves its SRT and speaker WebVTT through its own panel;
    // a translated one runs beside the panel's, its window a sheet on the
    // window the export was asked from.
    services.detailExports = std::make_unique<DetailExportServices>(DetailExportServices{
        .files = &LinuxFileOps::shared(),
        .translationRuns = services.subtitleTranslationRuns.get(),
        .preferredLanguages = [] { return QLocale::system().uiLanguages(); },
        .keyWindow = [quickWindows]() -> QWindow* {
            if (QWindow* focused = QGuiApplication::focusWindow())
                return focused;
            return quickWindows ? quickWindows->window(WindowScenes::kMainWindowID) : nullptr;
        },
    });
}

// The card's Translate item, the picker and finished transcriptions reach
// the translation through the state's hooks and the follow-up work; the
// translation task hands each new configuration a fresh session.
void VirevidCppDemoApp::wireTranscriptTranslation(ApplicationServices& services) {
    TranslationFramework* framework = services.translationFramework.get();
    if (!framework)
        return;
    m_transcriptTranslation =
        new TranscriptTranslation(*m_state, *framework, AwakeClock{*services.clock, *services.timers});
    new TranslationSessionTask(*m_state, *m_transcriptTranslation, *framework);
    const QPointer<TranscriptTranslation> translation(m_transcriptTranslation);
    m_state->textServices().translateWithSavedTarget = [translation](std::shared_ptr<Message> note) {
        if (!translation || !note)
            return static_cast<int>(TranslationRequestOutcome::notStarted);
        return static_cast<int>(translation->translateWithSavedTarget(*note));
    };
    m_state->textServices().translateToLanguage = [translation](std::shared_ptr<Message> note, QString code) {
        if (!translation || !note)
            return static_cast<int>(TranslationRequestOutcome::notStarted);
        return static_cast<int>(translation->translateToLanguage(*note, code));
    };
    if (services.stateFollowUpWork) {
        services.stateFollowUpWork->setTranslationTarget(
            [translation](const QUuid& id, const std::optional<QString>& target) {
                if (translation)
                    translation->startTranscriptTranslation(id, target);
            });
    }
}
