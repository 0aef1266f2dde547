#pragma once

#include "core/Clock.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/detection/MeetingApp.h"
#include "ui/meetingwindows/MeetingPromptViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <utility>


class QQmlEngine;
class ScreenWindowList;

// Whether the prompt adds the microphone-only notice, and which detail it
// gives. Only a preflight that answered "not granted" shows it, and not for a
// meeting page found in a browser (its audio may come through anyway). The
// access state is asked only when the notice shows.
struct MeetingPromptNotice {
    bool showsMicOnlyNotice = false;
    bool micOnlyNeedsRestart = false;
    bool operator==(const MeetingPromptNotice&) const = default;
};
MeetingPromptNotice meetingPromptNotice(MeetingApp app, std::optional<bool> micFallbackPreflight,
                                        bool lastGenericDetectionWasVideoSite,
                                        const std::function<ScreenRecordingAccessState()>& accessWithoutGrant);

// The "meeting detected" prompt: a floating window above the meeting app's
// window that offers to record the call, hides itself after 30 seconds
// without an answer, and goes for good at quit. It shows without taking the
// focus from the meeting app and takes it when its background is clicked.
// GUI thread.
class MeetingPromptWindowController final : public QObject, public MeetingPromptWindow {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAutoDismissDelay{30'000};

    struct Services {
        // Loads the view with the program's QML imports; outlives this.
        QQmlEngine& engine;
        TimerSource& timers;
        const ScreenWindowList& windows;
        // The primary screen's frame and free area; none without a screen.
        std::function<std::optional<std::pair<QRect, QRect>>()> primaryScreen;
        // Installs the window's appearance once, before it is first shown;
        // the program's takes the stored theme again at every show.
        std::function<void(QQuickWindow&)> appearance;
        // What detection last saw: the meeting app's windows and whether the
        // last generic detection was a meeting page.
        std::function<const MeetingAppDetectionState&()> appDetection;
        // The microphone fallback's last Screen Recording preflight; none
        // when it has not read one.
        std::function<std::optional<bool>()> micFallbackPreflight;
        // The cached access state for a preflight that was not granted.
        std::function<ScreenRecordingAccessState()> accessWithoutGrant;
    };

    explicit MeetingPromptWindowController(Services services, QObject* parent = nullptr);
    ~MeetingPromptWindowController() override;

    void showPrompt(MeetingApp app, std::function<void()> record, std::function<void()> dismiss) override;
    // Off screen without calling back; the actions stay stored.
    void hidePrompt() override;
    void closePrompt() override;

    // The application turned inactive or active again: a prompt shown when
    // it went inactive hides with it and comes back with it.
    void applicationStateChanged(Qt::ApplicationState state);

    std::optional<MeetingApp> currentApp() const { return m_currentApp; }
    bool hasPendingAutoDismiss() const { return m_autoDismiss != nullptr; }
    bool isClosed() const { return m_closed; }
    // The prompt's window and view model, for tests and screenshots; null
    // before the first prompt, when the view failed to load or after the
    // close.
    QQuickWindow* window() const { return m_window; }
    MeetingPromptViewModel* viewModel() const { return m_viewModel; }

private:
    bool ensureWindow();
    void fitAndPlace();
    void autoDismissFired();

    Services m_services;
    std::optional<MeetingApp> m_currentApp;
    std::function<void()> m_onRecord;
    std::function<void()> m_onDismiss;
    std::unique_ptr<TimerSource::Timer> m_autoDismiss;
    QPointer<QQuickWindow> m_window;
    QPointer<MeetingPromptViewModel> m_viewModel;
    QPointer<QQuickItem> m_content;
    QRect m_frame;
    bool m_closed = false;
    bool m_loadFailed = false;
    bool m_hiddenWithApplication = false;
    bool m_applicationWasActive = false;
};
