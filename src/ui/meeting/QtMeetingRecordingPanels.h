#pragma once

#include "meeting/detection/MeetingWindows.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DialogService;
class MeetingRecordingIndicatorPresentation;
class QQmlEngine;
class ScreenWindowList;

// The program's recording indicator, a floating QML panel placed above the
// meeting app's window that keeps its top edge and centre as its content
// changes size, and the capture-error alert through the dialog service. The Screen Recording panels are not shown here. GUI thread.
class QtMeetingRecordingPanels final : public QObject, public MeetingRecordingPanels {
    Q_OBJECT

public:
    struct Services {
        // Loads the view with the program's QML imports; outlives this.
        QQmlEngine& engine;
        DialogService& dialogs;
        const ScreenWindowList& windows;
        // The primary screen's frame and free area; none without a screen.
        std::function<std::optional<std::pair<QRect, QRect>>()> primaryScreen;
        // Installs the window's appearance, taken each time it is shown; may
        // be empty.
        std::function<void(QQuickWindow&)> prepare = {};
    };

    explicit QtMeetingRecordingPanels(const Services& services, QObject* parent = nullptr);
    ~QtMeetingRecordingPanels() override;

    bool hasRecordingIndicator() const override;
    void showRecordingIndicator(const MeetingRecordingIndicatorContent& content) override;
    void updateRecordingIndicator(const MeetingRecordingIndicatorContent& content) override;
    void closeRecordingIndicator() override;
    void showCaptureErrorAlert(const QString& text, bool offersSettings) override;

    // The indicator's window while one is shown, for tests and screenshots.
    QQuickWindow* indicatorWindow() const { return m_window; }

private:
    void fitToContent();

    QQmlEngine& m_engine;
    DialogService& m_dialogs;
    const ScreenWindowList& m_windows;
    std::function<std::optional<std::pair<QRect, QRect>>()> m_primaryScreen;
    std::function<void(QQuickWindow&)> m_prepare;
    QPointer<QQuickWindow> m_window;
    QPointer<MeetingRecordingIndicatorPresentation> m_viewModel;
    QPointer<QQuickItem> m_content;
    // Where the indicator is meant to be.
    QRect m_frame;
    // Closed windows whose deletion is still to come.
    std::vector<QPointer<QQuickWindow>> m_closingWindows;
};

// The primary screen's frame and available geometry as the indicator is
// placed by; none without a screen.
std::optional<std::pair<QRect, QRect>> primaryScreenGeometry();
