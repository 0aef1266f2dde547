/*
 * Opens the main and the settings window through the window system and keeps one of each: a
 * request first tries to bring an existing window forward and describes a new one only when there
 * is none. The view models held in the content are read while that description is built, so they
 * have to be set before the window is first opened. Signals report back when the main window is
 * shown and, later, when its first frame is drawn. Under a test runner no window is opened at all.
 */
#include "app/WindowScenes.h"

#include "app/WindowGeometry.h"
#include "platform/testhost/TestHost.h"
#include "platform/windows/WindowSystem.h"
#include "ui/llm/LLMModelsPageFactory.h"
#include "ui/mainwindow/ImportAdmissionViewModel.h"
#include "ui/mainwindow/MainWindowViewModel.h"
#include "ui/mainwindow/ModelLoadingViewModel.h"
#include "ui/mainwindow/RecordingControlsViewModel.h"
#include "ui/settings/SettingsPageFactory.h"
#include "ui/shell/ShellViewModel.h"
#include "ui/shortcuts/ShortcutsPageFactory.h"
#include "ui/vocabulary/VocabularyPageFactory.h"

#include <QQuickWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

// A null view model leaves its property out altogether, so the QML side keeps its own default
// instead of receiving a null.
template <typename ViewModel>
void insertContent(QVariantMap& properties, const QString& name, ViewModel* viewModel) {
    if (viewModel)
        properties.insert(name, QVariant::fromValue(viewModel));
}

} // namespace

WindowScenes::WindowScenes(WindowSystem& windows, ShellViewModel& shell, bool hostedByTestRunner,
                           std::function<void(QQuickWindow&)> prepareWindow, QObject* parent)
    : QObject(parent), m_windows(windows), m_shell(shell), m_hostedByTestRunner(hostedByTestRunner),
      m_prepareWindow(std::move(prepareWindow)) {
    // The window system reports every window here, so the identifier filters out settings. Nothing
    // limits this to one emission: each report for the main window is passed on.
    connect(&m_windows, &WindowSystem::windowShown, this, [this](const QString& identifier) {
        if (identifier == kMainWindowID)
            Q_EMIT mainWindowAppeared();
    });
    // Only the main window has a menu bar.
    connect(&m_windows, &WindowSystem::menuKeyTapped, this, [this](const QString& identifier) {
        if (identifier == kMainWindowID)
            m_shell.showApplicationMenu();
    });
}

// An unknown scene ID is ignored.
void WindowScenes::openScene(const QString& sceneID) {
    if (sceneID == u"main"_s)
        openMainWindow();
    else if (sceneID == u"settings"_s)
        openSettingsScene();
}

void WindowScenes::openMainWindow() {
    if (m_hostedByTestRunner) {
        // The window never exists under a test host, so nothing can flash on
        // screen and nothing starts the deferred initialisation.
        logSkippedUnderTestHost(u"main window content + completeInitialization (onAppear)");
        logSkippedUnderTestHost(u"showing the main window (ordered out, alpha 0)");
        return;
    }
    if (bringForward(kMainWindowID))
        return;
    WindowSpec spec;
    spec.identifier = kMainWindowID;
    spec.title = ShellViewModel::mainWindowTitle();
    spec.source = kMainWindowSource;
    // The window gets a bare pointer to the shell, which therefore has to outlive it.
    spec.initialProperties = {{u"viewModel"_s, QVariant::fromValue(&m_shell)}};
    insertContent(spec.initialProperties, u"mainWindow"_s, m_content.mainWindow);
    insertContent(spec.initialProperties, u"recording"_s, m_content.recording);
    insertContent(spec.initialProperties, u"modelLoading"_s, m_content.modelLoading);
    insertContent(spec.initialProperties, u"importAdmission"_s, m_content.importAdmission);
    insertContent(spec.initialProperties, u"settingsPages"_s, m_content.settingsPages);
    insertContent(spec.initialProperties, u"vocabularyPages"_s, m_content.vocabularyPages);
    insertContent(spec.initialProperties, u"shortcutsPages"_s, m_content.shortcutsPages);
    insertContent(spec.initialProperties, u"llmPages"_s, m_content.llmPages);
    spec.defaultSize = WindowGeometry::mainWindowDefaultSize(m_windows.primaryScreenAvailableGeometry());
    spec.centerOnScreen = true;
    // A window is shown long before it is drawn: the first swapped frame is
    // what the user sees. It is swapped on the render thread.
    spec.prepare = [this](QQuickWindow& window) {
        if (m_prepareWindow)
            m_prepareWindow(window);
        // Queued delivery moves the signal from the render thread to this object's thread;
        // single-shot keeps later frames from emitting it again. A main window created anew gets
        // its own connection.
        connect(&window, &QQuickWindow::frameSwapped, this, &WindowScenes::mainWindowFirstFrameDrawn,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    };
    m_windows.openWindow(spec);
}

// Unlike opening the scene, this moves an already existing settings window back over the main one.
// The move comes before the raise, so a hidden window reappears in its new place.
void WindowScenes::settingsMenuCommand() {
    if (m_hostedByTestRunner)
        return;
    if (!m_windows.hasWindow(kSettingsWindowID)) {
        openSettingsScene();
        return;
    }
    placeSettingsWindowOverMainWindow();
    bringForward(kSettingsWindowID);
}

void WindowScenes::placeSettingsWindowOverMainWindow() {
    const auto settings = m_windows.windowGeometry(kSettingsWindowID);
    const auto main = m_windows.windowGeometry(kMainWindowID);
    if (!settings || !main)
        return;
    // Falls back from the main window's screen to the primary one, then to the main window's own
    // rectangle. In that last case a 1080 × 675 settings window over an 800 × 500 main window
    // shares its top-left corner.
    const auto frame = m_windows.availableGeometryOfWindowScreen(kMainWindowID)
                           .value_or(m_windows.primaryScreenAvailableGeometry().value_or(*main));
    m_windows.moveWindow(kSettingsWindowID, WindowGeometry::centeredOver(*settings, *main, frame));
}

void WindowScenes::openSettingsScene() {
    if (m_hostedByTestRunner)
        return;
    if (bringForward(kSettingsWindowID))
        return;
    WindowSpec spec;
    spec.identifier = kSettingsWindowID;
    spec.title = ShellViewModel::settingsWindowTitle();
    spec.source = QUrl(u"qrc:/Murmurscribe/Ui/shell/SettingsWindow.qml"_s);
    spec.initialProperties = {{u"viewModel"_s, QVariant::fromValue(&m_shell)}};
    insertContent(spec.initialProperties, u"settingsPages"_s, m_content.settingsPages);
    spec.defaultSize = WindowGeometry::kSettingsWindowDefaultSize;
    spec.centerOnScreen = true;
    // The hook is passed on unwrapped, so settings frames never count as the main window's first
    // frame.
    spec.prepare = m_prepareWindow;
    m_windows.openWindow(spec);
    // A new settings window starts over the main window; without one it stays
    // in the centre of the screen.
    placeSettingsWindowOverMainWindow();
}

// False means nothing was done and the caller has to create the window. The existence check must
// come first, because the description used here carries only an identifier and no source to load.
bool WindowScenes::bringForward(const QString& identifier) {
    if (!m_windows.hasWindow(identifier))
        return false;
    // Shows a hidden window again, then restores and activates it.
    m_windows.openWindow({identifier, {}, {}, {}, {}, false, {}});
    m_windows.raiseWindow(identifier);
    return true;
}
