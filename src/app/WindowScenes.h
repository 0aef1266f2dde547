#pragma once

#include <QObject>
#include <QUrl>
#include <QString>

#include <functional>

class ImportAdmissionViewModel;
class LLMModelsPageFactory;
class MainWindowViewModel;
class ModelLoadingViewModel;
class QQuickWindow;
class RecordingControlsViewModel;
class SettingsPageFactory;
class ShellViewModel;
class ShortcutsPageFactory;
class VocabularyPageFactory;
class WindowSystem;

// The view models the windows' content shows. The main window shows them
// all; the settings window only the settings page.
struct WindowContent {
    MainWindowViewModel* mainWindow = nullptr;
    RecordingControlsViewModel* recording = nullptr;
    ModelLoadingViewModel* modelLoading = nullptr;
    ImportAdmissionViewModel* importAdmission = nullptr;
    SettingsPageFactory* settingsPages = nullptr;
    VocabularyPageFactory* vocabularyPages = nullptr;
    ShortcutsPageFactory* shortcutsPages = nullptr;
    LLMModelsPageFactory* llmPages = nullptr;
};

// The two windows of the application: "main" and "settings". Each exists at
// most once; opening an open scene brings its window forward. Under a test
// host no window is shown at any moment.
class WindowScenes final : public QObject {
    Q_OBJECT
public:
    static inline const QString kMainWindowID = QStringLiteral("MainWindow");
    static inline const QString kSettingsWindowID = QStringLiteral("SettingsWindow");
    static inline const QUrl kMainWindowSource = QUrl(QStringLiteral("qrc:/Murmurscribe/Ui/shell/MainWindow.qml"));

    // `prepareWindow` runs on each window before it is first shown; the
    // application installs the window's appearance there.
    WindowScenes(WindowSystem& windows, ShellViewModel& shell, bool hostedByTestRunner,
                 std::function<void(QQuickWindow&)> prepareWindow = {}, QObject* parent = nullptr);

    // The windows' content needs the app-wide state, which exists only after
    // the scenes: no window can be made before it is set, and it must
    // outlive the windows.
    void setContent(const WindowContent& content) { m_content = content; }
    const WindowContent& content() const { return m_content; }

    // Opens a scene by its identifier ("main", "settings"); unknown ones are
    // ignored. This is what the state's openWindowByID calls.
    void openScene(const QString& sceneID);
    void openMainWindow();
    // Ctrl+, : the open settings window comes forward, centred over the main
    // window; a closed one opens at its default size over the main window, or
    // in the screen centre without one.
    void settingsMenuCommand();
    // Shows and raises an existing window; false when it does not exist.
    bool bringForward(const QString& identifier);

Q_SIGNALS:
    // Each time the main window's content appears.
    void mainWindowAppeared();
    // Once, when the main window's first frame is on screen.
    void mainWindowFirstFrameDrawn();

private:
    void openSettingsScene();
    // Centred over the main window, inside the visible area of its screen;
    // nothing without a main window.
    void placeSettingsWindowOverMainWindow();

    WindowSystem& m_windows;
    ShellViewModel& m_shell;
    WindowContent m_content;
    bool m_hostedByTestRunner;
    std::function<void(QQuickWindow&)> m_prepareWindow;
};
