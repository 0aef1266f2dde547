#pragma once

#include "RecordingCursorStack.h"

#include "ui/players/FullScreenVideoPlayerViewModel.h"
#include "ui/players/VideoPlayerController.h"
#include "ui/players/VideoPlayerViewModel.h"
#include "ui/players/VideoSubtitleSettings.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeVideoPlayback.h"

#include <QCoreApplication>
#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// A video page's player parts over fakes: one controller on a fake
// playback and the fake clock, the shared subtitle settings, a screen
// reader that is off, and the pointer's cursor stack. Players made from it
// share all of them, as the inline and the full-screen player of a page do.
struct VideoPlayerRig {
    // The subtitle settings over `store`, else over the rig's own fake; the
    // pointer's cursors on `stack`, else on the recording one.
    explicit VideoPlayerRig(SettingsStore* store = nullptr, CursorStack* stack = nullptr)
        : subtitles(store ? *store : settings), cursorStack(stack ? stack : &cursors) {
        announcer.running = false;
    }

    VideoPlayerViewServices services() {
        return {controller, subtitles, clock, clock, &announcer, *cursorStack};
    }
    // A 60-second 16:9 video with one cue from 10 to 20 s.
    VideoPlayerViewInputs inputs(VideoPlayerDisplayMode mode = VideoPlayerDisplayMode::inline_) {
        VideoPlayerViewInputs made;
        made.videoURL = QUrl::fromLocalFile(QStringLiteral("/videos/clip.mp4"));
        made.duration = 60;
        made.aspectRatio = 16.0 / 9.0;
        made.subtitleAtTime = [this](double seconds) -> std::optional<QString> {
            ++subtitleLookups;
            if (seconds >= cueStart && seconds < cueEnd)
                return cueText;
            return std::nullopt;
        };
        made.displayMode = mode;
        made.onToggleFullScreen = [this] { ++fullScreenToggles; };
        return made;
    }
    std::unique_ptr<VideoPlayerViewModel> player(VideoPlayerDisplayMode mode = VideoPlayerDisplayMode::inline_) {
        return std::make_unique<VideoPlayerViewModel>(services(), inputs(mode));
    }
    std::unique_ptr<FullScreenVideoPlayerViewModel> fullScreenPlayer() {
        return std::make_unique<FullScreenVideoPlayerViewModel>(services(), inputs(), [this] { ++exits; });
    }
    FakeVideoPlayback& playback() { return *factory.last; }
    // The player's time published at `seconds`, as a finished seek does.
    void publishTime(double seconds) {
        controller.seek(seconds);
        completeSeek();
    }
    // The playback's seek completes; the controller takes it on its thread
    // a turn later.
    void completeSeek() {
        playback().completeSeek();
        QCoreApplication::sendPostedEvents();
    }

    FakeClock clock;
    FakeAnnouncer announcer;
    FakeSettingsStore settings;
    RecordingCursorStack cursors;
    FakeVideoPlaybackFactory factory;
    VideoPlayerController controller{factory, clock};
    VideoSubtitleSettings subtitles;
    CursorStack* cursorStack;
    double cueStart = 10;
    double cueEnd = 20;
    QString cueText = QStringLiteral("Hello there");
    int subtitleLookups = 0;
    int fullScreenToggles = 0;
    int exits = 0;
};
