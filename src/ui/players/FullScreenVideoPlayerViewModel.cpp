/*
 * Adapts the inline player's inputs to the full-screen window and turns key presses into commands
 * on the page's shared controller. The exit callback serves two ways out: the bar's toggle and the
 * exit key.
 */
#include "ui/players/FullScreenVideoPlayerViewModel.h"

#include "ui/players/VideoFullScreenKeyAction.h"
#include "ui/players/VideoPlayerController.h"

namespace {

VideoPlayerViewInputs fullScreenInputs(VideoPlayerViewInputs inputs, const std::function<void()>& onExit) {
    inputs.displayMode = VideoPlayerDisplayMode::fullScreen;
    inputs.onToggleFullScreen = onExit;
    return inputs;
}

} // namespace

// The members' declaration order matters: the duration is read before the inputs are moved away,
// and the exit callback is stored before the player's inputs copy it.
FullScreenVideoPlayerViewModel::FullScreenVideoPlayerViewModel(const VideoPlayerViewServices& services,
                                                               VideoPlayerViewInputs inputs,
                                                               std::function<void()> onExit, QObject* parent)
    : QObject(parent), m_controller(services.controller), m_duration(inputs.duration), m_onExit(std::move(onExit)),
      m_player(new VideoPlayerViewModel(services, fullScreenInputs(std::move(inputs), m_onExit), this)) {}

bool FullScreenVideoPlayerViewModel::handleKey(int key, int modifiers) {
    const VideoFullScreenKeyAction action =
        videoFullScreenKeyAction(key, Qt::KeyboardModifiers::fromInt(modifiers));
    switch (action.kind) {
    case VideoFullScreenKeyAction::Kind::none:
        return false;
    case VideoFullScreenKeyAction::Kind::togglePlayPause:
        m_controller.togglePlayPause();
        return true;
    case VideoFullScreenKeyAction::Kind::skip:
        m_controller.skip(action.skipOffset, m_duration);
        return true;
    case VideoFullScreenKeyAction::Kind::exit:
        // The key counts as handled even without a callback, so it does not travel on to whoever
        // is next.
        if (m_onExit)
            m_onExit();
        return true;
    }
    return false;
}
