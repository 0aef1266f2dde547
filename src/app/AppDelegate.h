#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class Clock;
class MeetingControl;
class ScreenCaptureAccess;
class SettingsStore;
class VoiceTypingControl;
class WindowScenes;
class WindowSystem;
enum class ExternalImportEntry;

// The application's answers to activation, deactivation, reopen and files
// handed over from outside (the session-bus Open and the command line). It
// reaches the app-wide state only through the process-wide weak reference.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    struct Services {
        SettingsStore& settings;
        WindowSystem& windows;
        WindowScenes& scenes;
        VoiceTypingControl& voiceTyping;
        MeetingControl& meetings;
        const ScreenCaptureAccess& screenCapture;
        Clock& clock;
        bool hostedByTestRunner = false;
    };

    explicit AppDelegate(Services services, QObject* parent = nullptr);

    // The identifier of the registered main window; empty until registered.
    QString mainWindow() const { return m_mainWindow; }
    void registerMainWindow(const QString& identifier) { m_mainWindow = identifier; }

    void applicationDidBecomeActive();
    void applicationDidResignActive();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // A second launch (or the desktop's "activate") with no visible window
    // brings the main window back.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void showMainWindow();
    void openUrls(const QList<QUrl>& urls, ExternalImportEntry entry);

private:
    Services m_services;
    QString m_mainWindow;
};
