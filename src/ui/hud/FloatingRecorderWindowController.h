#pragma once

#include "core/Clock.h"
#include "state/hud/FloatingRecorderControl.h"
#include "ui/hud/FloatingAudioLevelState.h"
#include "ui/hud/FloatingRecorderViewModel.h"
#include "voicetyping/DelayedSteps.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Announcer;
class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class VoiceTypingLiveText;

// One screen as the panel places itself on it: its whole frame and its work
// area, top-down.
struct HudScreen {
    QRectF frame;
    QRectF visibleFrame;
    bool operator==(const HudScreen&) const = default;
};

// The screens and the pointer, as the panel reads them at each show.
struct HudScreens {
    // The screens in the system's order.
    std::function<QList<HudScreen>()> screens;
    // The primary screen; none without a screen.
    std::function<std::optional<HudScreen>()> primary;
    std::function<QPoint()> pointer;
    // The screen a shown window lies on; none when it has none.
    std::function<std::optional<HudScreen>(const QQuickWindow&)> screenOf;

    // The real screens of the application.
    static HudScreens system();
};

// The floating recorder panel: a small window at the bottom of the screen
// under the pointer that shows what a recording or dictation is doing. It
// never takes the keyboard from the application the user types into. The
// window is made once and kept; each show builds only its content anew.
// Result states stay their least time, a later show is never hidden by an
// earlier state's delayed hide, and error states are read to the screen
// reader once per appearance. GUI thread.
class FloatingRecorderWindowController final : public QObject, public FloatingRecorderControl {
    Q_OBJECT
public:
    struct Services {
        // Loads the content; none leaves the panel without a window, and
        // every show is skipped with its line.
        QQmlEngine* engine = nullptr;
        const Clock& clock;
        TimerSource& timers;
        Announcer& announcer;
        HudScreens screens;
        // Shows the window as a floating panel; none in tests that need
        // no real window manager hints.
        std::function<void(QQuickWindow&)> makePanel;
        // The panel's view. A view that cannot load leaves the panel
        // without a window from its first show on.
        QUrl contentSource = QUrl(QStringLiteral("qrc:/Murmurscribe/Ui/hud/FloatingRecorderView.qml"));
    };

    explicit FloatingRecorderWindowController(Services services, QObject* parent = nullptr);
    ~FloatingRecorderWindowController() override;

    // The state's live text, once it exists; before, no live text shows.
    void setLiveText(VoiceTypingLiveText* liveText);
    // Installs the window's appearance, which then follows the theme.
    void setAppearance(const std::function<void(QQuickWindow&)>& appearance);
    // Starts compiling the content on the engine's loader thread, so that
    // the first show finds it ready; a show before it is done waits for it.
    // The launch asks once the main window has drawn, since nothing shows
    // this panel on the first screen.
    void prepareContent();

    // FloatingRecorderControl
    void closeWindow() override;
    void show(const FloatingRecorderState& state) override;
    bool showQuietInputExplanation(const QString& message) override { return showNotice(message); }
    void hide() override;
    void setTranscribingDetail(const QString& detail) override;
    void showTranscribing(double estimatedSeconds) override;
    bool showDeviceToast(const QString& text, bool prominent) override;
    bool showNotice(const QString& text) override;
    bool isWindowVisible() const override;
    void setAudioLevel(float level, double recordingDuration) override;
    double recordingDuration() const override { return m_audioLevelState.recordingDuration(); }
    bool showDoneIfHidden() override;

    void hideNow();
    // Re-cuts the window to its content and repaints, twice, shortly after a
    // content change, once the content has laid itself out.
    void refreshShadowSoon();
    // The live text came or went while recording: the panel grows or
    // shrinks about its centre and bottom edge.
    void updateLayout();
    bool liveTextPanelShouldShow() const;

    FloatingAudioLevelState& audioLevelState() { return m_audioLevelState; }
    const FloatingRecorderState& currentState() const { return m_currentState; }
    QQuickWindow* window() const { return m_window.get(); }
    // The content built last; none before the first show.
    FloatingRecorderViewModel* currentContent() const { return m_content; }
    std::optional<QString> currentNoticeToast() const { return m_currentNoticeToast; }
    std::optional<QString> currentDeviceToast() const { return m_currentDeviceToast; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<HudScreen> targetScreen() const;
    void announceStateForVoiceOver(const FloatingRecorderState& state);
    void startAutoHide(double seconds);
    std::optional<QString> frameToast(const FloatingRecorderState& state) const;
    void setFrame(const QRectF& frame);
    // The content's component, compiled (or waited for) now if it is not
    // yet; false when it cannot load, which is logged once and closes the
    // window.
    bool contentReady();
    void installContent(const FloatingRecorderState& state, bool showsLiveText, bool liveTextAnimatesIn);
    void shapeToContent();
    void liveTextChanged();

    Services m_services;
    std::optional<QString> m_currentDeviceToast;
    bool m_currentDeviceToastProminent = false;
    std::optional<QString> m_currentNoticeToast;
    std::optional<double> m_noticeShownAt;
    FloatingRecorderState m_currentState{FloatingRecorderState::Kind::recording};
    bool m_liveTextShownInWindow = false;
    std::unique_ptr<TimerSource::Timer> m_autoHideTask;
    qint64 m_stateGeneration = 0;
    std::optional<double> m_resultStateShownAt;
    std::optional<QString> m_lastVoiceOverAnnouncement;
    FloatingAudioLevelState m_audioLevelState;

    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlComponent> m_component;
    QPointer<QQuickItem> m_contentItem;
    // Replaced content waiting for its deferred deletion.
    QList<QPointer<QQuickItem>> m_retiredContentItems;
    QPointer<FloatingRecorderViewModel> m_content;
    QPointer<VoiceTypingLiveText> m_liveText;
    // The last value the live text's visibility reported.
    bool m_liveTextVisible = false;
    QRectF m_frame;
    DelayedSteps m_delayedSteps;
};
