#pragma once

#include "meeting/detection/MeetingWindows.h"
#include "ui/meetingpanel/MeetingLivePreviewDisplay.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class LiveMeetingTranscript;
class MeetingCaptureManager;
class MeetingTranscriptMiniView;
class QQmlEngine;
class QQuickWindow;
class TimerSource;

// The live meeting panel: a fresh framed floating window for each show,
// 20 px inside the primary screen's free top-right corner, over the
// coordinator's live transcript. It holds no meeting logic; marker and stop
// are the coordinator's callbacks, and a close by the user is reported once
// through the closed handler. GUI thread. Design notes: docs/design/meeting-live-panel.md.
class MeetingTranscriptWindowController final : public QObject, public MeetingTranscriptPanel {
    Q_OBJECT

public:
    static constexpr QSize kPanelSize{400, 520};
    static constexpr QSize kMinimumSize{400, 380};
    static constexpr int kScreenInset = 20;

    struct Services {
        // Loads the panel with the program's QML imports; outlives this.
        QQmlEngine& engine;
        const Clock& clock;
        TimerSource& timers;
        // Observed by the capture status; none reads no levels.
        MeetingCaptureManager* captureManager = nullptr;
        // The coordinator's stop transaction exists, has started and has
        // not completed; none: never.
        std::function<bool()> isStopInFlight;
        // Gives a freshly built panel its look, before it is first shown.
        std::function<void(QQuickWindow&)> prepareAppearance;
        // The primary screen's free area, top-down; none without a screen.
        std::function<std::optional<QRect>()> primaryAvailableGeometry;
        // Puts a built panel on screen; none: shows it as it is.
        std::function<void(QQuickWindow&)> presentPanel;
        // Handed to each panel's view (see MeetingTranscriptMiniView's
        // services); both outlive this.
        QObject* listServices = nullptr;
        QObject* grantRequester = nullptr;
    };

    explicit MeetingTranscriptWindowController(const Services& services, QObject* parent = nullptr);
    ~MeetingTranscriptWindowController() override;

    // --- What the coordinator asks --------------------------------------------------
    bool isPanelVisible() const override;
    void showTranscriptWindow(std::shared_ptr<MeetingTranscript> transcript,
                              std::shared_ptr<MeetingLivePreviewController> livePreview,
                              MeetingTranscriptPanelActions actions) override;
    void setPanelClosedHandler(std::function<void()> onPanelClosed) override;
    void clearPanelClosedHandler() override;
    void transcriptDidChange() override;
    void showStorageProblem(const std::optional<QString>& text) override;

    // Replaces a panel that is shown, silently, and shows a new one over
    // the transcript: titled with its name as it is now, at the default
    // place and size, with fresh state.
    void showPanel(std::shared_ptr<const MeetingTranscript> transcript,
                   std::optional<MeetingLivePreviewDisplay> livePreview, std::function<bool()> onAddMarker,
                   std::function<void()> onStop);
    // Forgets the panel and the meeting; closes nothing, keeps the closed
    // handler.
    void releasePanelState();

    // The panel held, while there is one.
    QQuickWindow* panel() const { return m_panel; }
    MeetingTranscriptMiniView* view() const;
    bool hasTranscript() const { return m_transcript != nullptr; }
    bool hasStopAction() const { return static_cast<bool>(m_onStop); }
    bool hasMarkerAction() const { return static_cast<bool>(m_onAddMarker); }
    bool hasLivePreview() const { return m_livePreview.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void panelWillClose(QQuickWindow* window);
    void discard(QQuickWindow* window);

    QQmlEngine& m_engine;
    const Clock& m_clock;
    TimerSource& m_timers;
    QPointer<MeetingCaptureManager> m_captureManager;
    std::function<bool()> m_isStopInFlight;
    QPointer<QObject> m_listServices;
    QPointer<QObject> m_grantRequester;
    std::function<void(QQuickWindow&)> m_prepareAppearance;
    std::function<std::optional<QRect>()> m_primaryAvailableGeometry;
    std::function<void(QQuickWindow&)> m_presentPanel;

    QPointer<QQuickWindow> m_panel;
    QPointer<MeetingTranscriptMiniView> m_view;
    // What the notice line says while the meeting's files cannot be
    // written; a panel opened later shows it too.
    QString m_storageProblem;
    std::shared_ptr<LiveMeetingTranscript> m_transcript;
    std::optional<MeetingLivePreviewDisplay> m_livePreview;
    std::function<bool()> m_onAddMarker;
    std::function<void()> m_onStop;
    std::function<void()> m_onPanelClosed;
};
