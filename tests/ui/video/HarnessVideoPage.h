#pragma once

#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeVideoPlayback.h"
#include "library/record/Message.h"
#include "library/record/MessageCommit.h"
#include "library/status/TranscriptionStatusRules.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "ui/players/CursorStack.h"
#include "ui/players/VideoSubtitleSettings.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <memory>

// The video page of a note over the state tests' harness, for programs that
// are no test fixture: its alerts are fakes, its player a fake unless the
// program gives its own, its cursor is nobody's, its cue parse has a pool of
// its own and its open edits go to the registry given. Made before the page
// shows; destroyed after any window.
class HarnessVideoPage {
public:
    HarnessVideoPage(StateHarness& harness, VirevidState& state, std::shared_ptr<Message> note,
                     InFlightEditFlusher& flusher, VideoPlaybackFactory* ownPlayers = nullptr)
        : subtitleSettings(harness.settings),
          commit(harness.clock, TranscriptionStatusRules::shared(), [] { return QList<VocabularyReplacementRule>(); }),
          video{FfmpegVideoMedia::shared(),
                LinuxFileOps::shared(),
                PlainPathBookmarks::shared(),
                ownPlayers ? *ownPlayers : players,
                subtitleSettings,
                cursors,
                harness.clock,
                pool,
                commit,
                flusher},
          page(VideoSubtitleEditorViewModel::Services{state, harness.settings, harness.clock, dialogs,
                                                      {dialogs, nullptr, nullptr, {}}, video, nullptr},
               std::move(note), {}) {}

    // Runs the event loop until the page has stored the cues it parses,
    // for `bound` at most.
    void waitForCues(std::chrono::milliseconds bound) {
        if (!page.isLoading())
            return;
        QEventLoop loop;
        QObject::connect(&page, &VideoSubtitleEditorViewModel::cuesChanged, &loop, [&] {
            if (!page.isLoading())
                loop.quit();
        });
        QTimer::singleShot(bound, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // An offscreen window's pointer cursor is nobody's.
    class NoCursors final : public CursorStack {
    public:
        void push(Qt::CursorShape) override {}
        void pop() override {}
    };

    FakeDialogService dialogs;
    // The page's players unless the program gave its own.
    FakeVideoPlaybackFactory players;
    VideoSubtitleSettings subtitleSettings;
    NoCursors cursors;
    QThreadPool pool;
    MessageCommit commit;
    const VideoPageServices video;
    VideoSubtitleEditorViewModel page;
};
