#pragma once

#include "ui/players/VideoPlayerViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The full-screen window's content: the page's player in full screen, and
// the keys that drive it there: Space plays or pauses, the arrows skip
// (farther with Shift), Escape leaves. GUI thread.
class FullScreenVideoPlayerViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows a video")
    Q_PROPERTY(VideoPlayerViewModel* player READ player CONSTANT)
public:
    // `inputs` come as for the inline player; the mode is full screen and
    // the bar's toggle leaves through `onExit`.
    FullScreenVideoPlayerViewModel(const VideoPlayerViewServices& services, VideoPlayerViewInputs inputs,
                                   std::function<void()> onExit, QObject* parent = nullptr);

    VideoPlayerViewModel* player() const { return m_player; }

    // A key pressed (or repeated) in the window; false leaves it to
    // whoever is next.
    Q_INVOKABLE bool handleKey(int key, int modifiers);

private:
    VideoPlayerController& m_controller;
    double m_duration;
    std::function<void()> m_onExit;
    VideoPlayerViewModel* m_player;
};
