#pragma once

#include "state/statusbar/StatusBarControl.h"

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class AudioDevices;
class GlobalHotKeys;
class MicrophoneManager;
class StatusBarHotKeys;
class StatusBarMeetings;
class StatusItem;
class VirevidState;
struct StatusItemImage;
struct StatusMenuEntry;

// The status item's controller: the status text that the rest of the
// program keeps up to date (from any thread) and that follows the model
// load and the recording, the two system-wide keys, and the item's menu,
// rebuilt from the state each time it opens. Made once by the
// app-wide state during its start-up work and kept for the process. GUI
// thread, but for `updateStatusText`.
// Design notes: docs/design/status-item-and-hud.md.
class StatusBarController final : public QObject, public StatusBarControl {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app-wide state")
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY isModelLoadedChanged)
public:
    static constexpr double kCopiedTextSeconds = 2.0;
    static constexpr double kCopyFeedbackSeconds = 1.2;

    struct Services {
        VirevidState& state;
        TimerSource& timers;
        GlobalHotKeys& hotKeys;
        // Read anew at each press of the toggle key.
        std::function<bool()> hasAccessibilityPermission;
        // The toggle key's action while Accessibility is granted: a
        // dictation into the application in front (without the grant the key
        // records a note, as the menu's row does).
        std::function<void()> toggleDictation;
        // The item in the desktop's status area; none where there is no
        // desktop to show it.
        StatusItem* item = nullptr;
        // The system's beep of a copy that found nothing or failed.
        std::function<void()> beep = {};
        // The microphone submenu's list and choice, and the devices that
        // name the one Automatic stands for; no microphone rows without them.
        MicrophoneManager* microphones = nullptr;
        const AudioDevices* audioDevices = nullptr;
        // Meeting recording where the system has it; none: no meeting rows.
        StatusBarMeetings* meetings = nullptr;
        // Brings the main window forward, showing it when it is hidden.
        std::function<void()> showMainWindow = {};
        // None: the build has no updater, and the menu no row for it.
        std::function<void()> checkForUpdates = {};
        // The build names a support address: only then does the menu offer
        // Feedback, whose settings section would otherwise hold no way to
        // reach anyone.
        bool hasSupportAddress = false;
        // The application's one quit decision.
        std::function<void()> quit = {};
        QString shortVersion = {};
        QString buildNumber = {};
    };

    explicit StatusBarController(Services services, QObject* parent = nullptr);
    ~StatusBarController() override;

    bool isRecording() const { return m_isRecording; }
    QString statusText() const { return m_statusText; }
    bool isModelLoaded() const { return m_isModelLoaded; }
    StatusBarHotKeys& hotKeys() { return *m_hotKeys; }

    // Never changes the text at once: the change is queued to the GUI
    // thread, so changes from one thread arrive in call order. "Transcription
    // copied to clipboard" goes back to "Not Recording" 2 s later unless
    // something replaced it meanwhile.
    void updateStatusText(const QString& text) override;
    void setRecording(bool isRecording) override;
    void registerToggleRecordingHotKey() override;
    void unregisterHotKeys() override;
    void setToggleRecordingHotKeyEnabled(bool enabled) override;
    void registerCopyLastTranscriptionHotKey() override;

    // The status text from the model's load, unless a recording runs.
    void refreshModelStatus();
    // Once: the item with the app mark and its tool tip, and its menu.
    void createStatusItem();
    // The newest real transcription on the clipboard ("menu" or
    // "shortcut"); a copy by key is confirmed by the floating recorder's
    // done state when it was hidden, else by the item's check mark.
    void copyLastTranscription(const QString& trigger);
    // The check mark on the item for 1.2 s after the last copy.
    void showCopyFeedback();
    // The app mark, or the pulse symbol where the mark's glyph draws nothing.
    static StatusItemImage appMarkImage();

    // The whole menu from the state as it is now, handed to the item; runs
    // as the menu is about to open.
    void buildMenu();
    // Lists the microphones anew first, so the rows are those plugged in now.
    std::vector<StatusMenuEntry> buildMicrophoneMenu();
    // On the next turn: the main window in front.
    void openMainWindow();
    void openSettings();
    // The settings destination scrolled to its feedback section.
    void openFeedback();
    // A note recording (never a dictation), or the end of the running one.
    void toggleRecording();

Q_SIGNALS:
    void isRecordingChanged();
    void statusTextChanged();
    void isModelLoadedChanged();

private:
    void setStatusText(const QString& text);
    void setIsRecording(bool recording);
    void setModelLoaded(bool loaded);
    void recordingChanged();
    void setUpOnFirstTurn();

    Services m_services;
    std::unique_ptr<StatusBarHotKeys> m_hotKeys;
    bool m_isRecording = false;
    QString m_statusText;
    bool m_isModelLoaded = false;
    // One check per copied text, oldest first: each fires 2 s after its own.
    std::deque<std::unique_ptr<TimerSource::Timer>> m_copiedTextChecks;
    std::unique_ptr<TimerSource::Timer> m_copyFeedbackRestore;
    bool m_isStatusBarSetUp = false;
};
