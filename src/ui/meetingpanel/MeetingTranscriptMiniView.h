#pragma once

#include "core/Clock.h"
#include "core/OneShotTimers.h"
#include "ui/meetingpanel/LivePanelChrome.h"
#include "ui/meetingpanel/LivePanelPhase.h"
#include "ui/meetingpanel/MeetingLivePreviewDisplay.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LiveMeetingTranscript;
class MeetingCaptureManager;
class MeetingMarkersModel;

// The live panel's root: the one-second tick that counts the recording's
// duration and watches for audible input, the phase every section follows,
// the header's texts and the markers with their add-marker confirmation.
// Built afresh for each panel, so its state starts over with it. It never
// acts on the meeting itself: marker and stop are the coordinator's
// callbacks. GUI thread.
class MeetingTranscriptMiniView final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the live panel's window")
    Q_MOC_INCLUDE("ui/meetingpanel/MeetingMarkersModel.h")
    // The sections' inputs. The live transcript goes as a plain object: it
    // is no QML type of its own.
    Q_PROPERTY(QObject* transcript READ transcriptObject CONSTANT)
    Q_PROPERTY(QObject* captureManager READ captureManagerObject CONSTANT)
    Q_PROPERTY(QObject* listServices READ listServices CONSTANT)
    Q_PROPERTY(QObject* grantRequester READ grantRequester CONSTANT)
    Q_PROPERTY(bool showsPreview READ showsPreview CONSTANT)
    Q_PROPERTY(QObject* previewFeed READ previewFeed CONSTANT)
    Q_PROPERTY(QObject* previewTail READ previewTail CONSTANT)
    Q_PROPERTY(MeetingMarkersModel* markers READ markers CONSTANT)
    // The meeting as it stands.
    Q_PROPERTY(QString meetingName READ meetingName NOTIFY meetingNameChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY phaseChanged)
    // 0 recording, 1 finishing, 2 stopped.
    Q_PROPERTY(int phase READ phaseValue NOTIFY phaseChanged)
    Q_PROPERTY(bool stopInFlight READ stopInFlight NOTIFY phaseChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY elapsedChanged)
    Q_PROPERTY(bool isSilent READ isSilent NOTIFY isSilentChanged)
    Q_PROPERTY(double transcriptLag READ transcriptLag NOTIFY transcriptLagChanged)
    // Why the meeting's files cannot be written; empty while they can.
    Q_PROPERTY(QString storageProblem READ storageProblem NOTIFY storageProblemChanged)
    Q_PROPERTY(bool hasMarkers READ hasMarkers NOTIFY markerCountChanged)
    Q_PROPERTY(QString markerCountText READ markerCountText NOTIFY markerCountChanged)
    Q_PROPERTY(bool markerFeedbackVisible READ markerFeedbackVisible NOTIFY markerFeedbackVisibleChanged)
    Q_PROPERTY(QString addMarkerText READ addMarkerText NOTIFY markerFeedbackVisibleChanged)
    // The header's place, from the measured chrome.
    Q_PROPERTY(double headerHeight READ headerHeight NOTIFY chromeChanged)
    Q_PROPERTY(double headerLeadingPadding READ headerLeadingPadding NOTIFY chromeChanged)
    Q_PROPERTY(double headerTrailingPadding READ headerTrailingPadding CONSTANT)
    Q_PROPERTY(double headerVerticalPadding READ headerVerticalPadding NOTIFY chromeChanged)
    // Fixed texts.
    Q_PROPERTY(QString recordingLabel READ recordingLabel CONSTANT)
    Q_PROPERTY(QString markersTitle READ markersTitle CONSTANT)
    Q_PROPERTY(QString addMarkerHelp READ addMarkerHelp CONSTANT)

public:
    // Quiet this long, with nothing audible seen, makes the panel silent.
    static constexpr double kSilenceSeconds = 12;
    // A level at or above this on either track counts as audible.
    static constexpr float kAudibleLevel = 0.005f;
    static constexpr std::chrono::milliseconds kTickInterval{1000};
    static constexpr std::chrono::milliseconds kMarkerFeedbackDuration{1200};

    struct Services {
        // Both outlive the view.
        const Clock& clock;
        TimerSource& timers;
        // Observed; none reads both levels as 0.
        MeetingCaptureManager* captureManager = nullptr;
        // Whether the coordinator's stop transaction exists, has started and
        // has not completed; none: never.
        std::function<bool()> isStopInFlight;
        // The lists' settings, pasteboard and clock; none: echoes hidden as
        // by default, and no copy.
        QObject* listServices = nullptr;
        // The one Screen Recording grant request, for the capture status's
        // Open Settings; none: the link does nothing.
        QObject* grantRequester = nullptr;
    };
    struct Content {
        std::shared_ptr<LiveMeetingTranscript> transcript;
        std::optional<MeetingLivePreviewDisplay> livePreview;
        LivePanelChrome chrome;
        // True when a marker was added.
        std::function<bool()> onAddMarker;
        std::function<void()> onStop;
        // Closes the panel as its close button would.
        std::function<void()> onClose;
    };

    MeetingTranscriptMiniView(const Services& services, Content content, QObject* parent = nullptr);
    ~MeetingTranscriptMiniView() override;

    LiveMeetingTranscript* transcript() const { return m_transcript.get(); }
    QObject* transcriptObject() const;
    QObject* captureManagerObject() const;
    QObject* listServices() const { return m_listServices.data(); }
    QObject* grantRequester() const { return m_grantRequester.data(); }
    bool showsPreview() const { return m_livePreview.has_value(); }
    QObject* previewFeed() const;
    QObject* previewTail() const;
    MeetingMarkersModel* markers() const { return m_markers; }

    QString meetingName() const;
    bool isRecording() const;
    LivePanelPhase phase() const { return livePanelPhase(isRecording(), m_stopInFlight); }
    int phaseValue() const { return static_cast<int>(phase()); }
    bool stopInFlight() const { return m_stopInFlight; }
    double elapsed() const { return m_elapsed; }
    QString durationText() const { return formattedDuration(m_elapsed); }
    bool isSilent() const { return m_isSilent; }
    double transcriptLag() const { return m_transcriptLag; }
    QString storageProblem() const { return m_storageProblem; }
    void setStorageProblem(const QString& text);
    bool hasObservedAudibleInput() const { return m_hasObservedAudibleInput; }
    // Monotonic seconds of the last tick that saw audible input; the
    // view's creation until one did.
    double lastAudibleAt() const { return m_lastAudibleAt; }
    bool hasMarkers() const;
    QString markerCountText() const;
    bool markerFeedbackVisible() const { return m_markerFeedbackVisible; }
    QString addMarkerText() const;
    double headerHeight() const { return m_chrome.headerHeight(); }
    double headerLeadingPadding() const { return m_chrome.headerLeadingPadding(); }
    double headerTrailingPadding() const { return LivePanelChrome::kHeaderTrailingPadding; }
    double headerVerticalPadding() const { return m_chrome.headerVerticalPadding(); }
    const LivePanelChrome& chrome() const { return m_chrome; }
    // The window measures its chrome once it is configured, after the view
    // was made for it.
    void setChrome(const LivePanelChrome& chrome);
    static QString recordingLabel();
    static QString markersTitle();
    static QString addMarkerHelp();

    // Whole seconds, "%02d:%02d" below an hour and "%d:%02d:%02d" from one
    // on; a negative time, left by a clock set back, reads 00:00.
    static QString formattedDuration(double seconds);

    // The timer's step, callable by tests: re-reads the stop while not
    // recording, else counts the duration and looks at both levels.
    void tick();

    // The add-marker button and Ctrl+Shift+M: shows the confirmation for
    // 1.2 s when the coordinator added one; each success schedules its own
    // reset, and the first to fire hides it.
    Q_INVOKABLE void addMarker();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void meetingNameChanged();
    void phaseChanged();
    void elapsedChanged();
    void isSilentChanged();
    void transcriptLagChanged();
    void storageProblemChanged();
    void markerCountChanged();
    void markerFeedbackVisibleChanged();
    void chromeChanged();

private:
    void handleTranscriptChange();
    void refreshStopInFlight();
    void refreshDerived();
    void setMarkerFeedbackVisible(bool visible);

    const Clock& m_clock;
    TimerSource& m_timers;
    QPointer<MeetingCaptureManager> m_captureManager;
    QPointer<QObject> m_listServices;
    QPointer<QObject> m_grantRequester;
    std::function<bool()> m_isStopInFlight;
    std::shared_ptr<LiveMeetingTranscript> m_transcript;
    std::optional<MeetingLivePreviewDisplay> m_livePreview;
    LivePanelChrome m_chrome;
    std::function<bool()> m_onAddMarker;
    std::function<void()> m_onStop;
    std::function<void()> m_onClose;
    MeetingMarkersModel* m_markers;

    QString m_meetingName;
    bool m_isRecording = false;
    double m_elapsed = 0;
    double m_lastAudibleAt = 0;
    bool m_hasObservedAudibleInput = false;
    bool m_stopInFlight = false;
    bool m_isSilent = false;
    double m_transcriptLag = 0;
    QString m_storageProblem;
    bool m_markerFeedbackVisible = false;
    std::unique_ptr<TimerSource::Timer> m_tick;
    OneShotTimers m_feedbackResets;
};
