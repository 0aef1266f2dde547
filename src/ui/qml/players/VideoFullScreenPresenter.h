#pragma once

#include "ui/players/VideoFullScreenPresenting.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QQuickWindow>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AccessibilityDisplaySettings;
class FullScreenVideoPlayerViewModel;
class QQmlEngine;

// The video page's full-screen window: a black window of its own that goes
// into full screen a turn after it shows and closes as soon as it leaves
// full screen, whichever way. While it is up, a second present only brings
// it forward. Made by the page that hosts the video, one per page; GUI
// thread.
class VideoFullScreenPresenter final : public VideoFullScreenPresenting {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows a video")
public:
    static constexpr int kFallbackWidth = 1280;
    static constexpr int kFallbackHeight = 720;

    VideoFullScreenPresenter(QQmlEngine& engine, const AccessibilityDisplaySettings& display,
                             QObject* parent = nullptr);
    ~VideoFullScreenPresenter() override;

    bool isPresented() const override { return m_isPresented; }
    QQuickWindow* window() const { return m_window; }

    // Opens the window on the screen of the focused window (else the
    // primary one) with `content`, or brings the open window forward and
    // lets `content` go.
    void present(std::unique_ptr<FullScreenVideoPlayerViewModel> content, const QString& title) override;
    void exitFullScreen() override;
    // The page goes: the window with it.
    void dismiss() override;

private:
    void visibilityChanged(QWindow::Visibility visibility);
    void windowClosed();
    void setPresented(bool presented);

    QQmlEngine& m_engine;
    const AccessibilityDisplaySettings& m_display;
    QPointer<QQuickWindow> m_window;
    bool m_wasFullScreen = false;
    bool m_isPresented = false;
};

// The full-screen player's way out: leaves full screen (the window then
// closes) or, not yet in full screen, closes the window.
void exitFullScreenVideo(const QPointer<VideoFullScreenPresenter>& presenter);
