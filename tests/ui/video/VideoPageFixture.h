/*
 * Builds a video page from a three-cue note in a real library store and gives tests a hold on its
 * surroundings: dialogs, the player, the full-screen presenter and the library's file operations.
 * show() loads the note, makes the page over the loaded object, lets it appear and waits until
 * loading ends; the view fixture then puts the same page under QML. audioDuration has to be set
 * before show(), while editMode and renaming are read through callbacks and can change later.
 * Teardown goes from the view to the page to the worker pool.
 */
#pragma once

#include "RecordingCursorStack.h"
#include "core/InFlightEditFlusher.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeVideoPlayback.h"
#include "import/VideoFixtures.h"
#include "library/record/MessageCommit.h"
#include "library/record/MessageVideo.h"
#include "library/status/TranscriptionStatusRules.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "state/library/imports/ImportLibraryFixture.h"
#include "ui/detail/VideoSubtitleDraftCommitter.h"
#include "ui/players/FullScreenVideoPlayerViewModel.h"
#include "ui/players/VideoFullScreenPresenting.h"
#include "ui/players/VideoPlayerController.h"
#include "ui/players/VideoPlayerViewModel.h"
#include "ui/players/VideoSubtitleSettings.h"
#include "ui/video/SubtitleCueListModel.h"
#include "ui/video/VideoPageFollow.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"
#include "ui/video/VideoTranscriptSearch.h"
#include "ui/view/QuickViewHarness.h"
#include "support/SpinUntil.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The video page over the app-wide state on a real library store, a fake
// player and a real clip.

// Records what the page asks of its full-screen window.
class FakeFullScreenPresenter final : public VideoFullScreenPresenting {
public:
    bool isPresented() const override { return presented; }
    void present(std::unique_ptr<FullScreenVideoPlayerViewModel> made, const QString& title) override {
        titles.append(title);
        // Only the first view model is kept. One from a later call is destroyed on return, though
        // its title is still recorded, and leaving full screen does not clear content.
        if (!content)
            content = std::move(made);
        setPresented(true);
    }
    void exitFullScreen() override { setPresented(false); }
    void dismiss() override {
        ++dismissals;
        setPresented(false);
    }
    void setPresented(bool value) {
        // The signal goes out on a real change only: two calls of exitFullScreen() in a row emit
        // once, whereas each dismiss() raises its counter.
        if (value == presented)
            return;
        presented = value;
        Q_EMIT isPresentedChanged();
    }

    bool presented = false;
    QStringList titles;
    int dismissals = 0;
    std::unique_ptr<FullScreenVideoPlayerViewModel> content;
};

// The cues leave gaps from 2 to 3 s and from 4 to 5 s, so a time of 2.5 s lies in none of them.
inline const QString kThreeCues = QStringLiteral("[00:00:01.000 --> 00:00:02.000] One\n"
                                                "[00:00:03.000 --> 00:00:04.000] Two\n"
                                                "[00:00:05.000 --> 00:00:06.500] Three");

class VideoSubtitleEditorViewModelTest : public ImportLibraryTest {
protected:
    VideoSubtitleEditorViewModelTest() { VideoFixtures::shared().make({QStringLiteral("quarter.mp4")}); }
    ~VideoSubtitleEditorViewModelTest() override {
        // The page goes first so that it starts no more work. The wait then lets running tasks end
        // while the members declared after the pool still exist.
        page.reset();
        pool.waitForDone();
    }

    // A note of three cues whose video is the clip, or a file that is gone.
    void show(bool videoPresent = true, std::optional<QString> timed = kThreeCues,
              QString text = QStringLiteral("One Two Three")) {
        // The text and the number state the same moment, read as UTC.
        auto made = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2026-12-31 09:00"), 1'798'707'600.0,
                                              MessageSourceType::imported, QStringLiteral("talk.mp4"));
        made->setOriginalVideoURLString(
            videoPresent ? QUrl::fromLocalFile(VideoFixtures::shared().path(QStringLiteral("quarter.mp4"))).toString()
                         : QStringLiteral("file:///gone/talk.mp4"));
        made->setRawText(text);
        made->setText(text);
        made->setRawTimestampedText(timed);
        made->setTimestampedText(timed);
        made->setCachedAudioDuration(audioDuration);
        // An earlier page's awaited cue save may still be on the persistence
        // queue: written after the index below, it would be what the load reads.
        storage->waitForPendingSaves();
        // From here on the object loadOne() returns is the note; a test that changes the note has
        // to change this one, not made.
        note = loadOne(made);
        page = std::make_unique<VideoSubtitleEditorViewModel>(
            VideoSubtitleEditorViewModel::Services{*state, fixture.settings, fixture.clock, dialogs,
                                                   {dialogs, nullptr, nullptr, {}}, video, nullptr},
            note,
            VideoSubtitleEditorViewModel::Host{&committer, [this] { return editMode; }, [this] { return renaming; }});
        page->handleAppear();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(spinUntil([this] { return !page->isLoading(); }));
    }

    FakeVideoPlayback& playback() const { return *players.last; }
    SubtitleCueListModel& cues() const { return *page->cues(); }
    QString cueText(int row) const { return cues().segments().at(row).text; }
    // Leaves the cue open with its draft pending; ending the edit is up to the test.
    void edit(int row, const QString& draft) {
        page->beginEditingSegment(row);
        page->setSubtitleDraft(draft);
    }
    // Renames from earlier steps count too, so compare with a count taken just before the action
    // under test.
    int libraryWrites() const { return fixture.fileOps.count(FileOps::Op::rename); }

    FakeDialogService dialogs;
    FakeVideoPlaybackFactory players;
    VideoSubtitleSettings subtitleSettings{fixture.settings};
    RecordingCursorStack cursors;
    QThreadPool pool;
    MessageCommit commit{fixture.clock, TranscriptionStatusRules::shared(), [] {
                             return QList<VocabularyReplacementRule>();
                         }};
    InFlightEditFlusher flusher;
    // Null until the factory in video has run. Whoever receives the unique_ptr owns the object, so
    // this pointer is good only while that owner lives.
    FakeFullScreenPresenter* presenter = nullptr;
    // Built from members declared above it, so it has to stay below them.
    VideoPageServices video{FfmpegVideoMedia::shared(),
                            LinuxFileOps::shared(),
                            PlainPathBookmarks::shared(),
                            players,
                            subtitleSettings,
                            cursors,
                            fixture.clock,
                            pool,
                            commit,
                            flusher,
                            [this] {
                                auto made = std::make_unique<FakeFullScreenPresenter>();
                                presenter = made.get();
                                return made;
                            }};
    VideoSubtitleDraftCommitter committer;
    bool editMode = false;
    bool renaming = false;
    // The note's audio, the video's sound, as measured at its import.
    std::optional<double> audioDuration;
    std::shared_ptr<Message> note;
    std::unique_ptr<VideoSubtitleEditorViewModel> page;
};

// The page's view in a window of the offscreen platform, over the same page.
class VideoSubtitleEditorViewTest : public VideoSubtitleEditorViewModelTest {
protected:
    // The view's viewModel property points at the page, which the base destructor destroys, so the
    // view goes first.
    ~VideoSubtitleEditorViewTest() override { harness.view.reset(); }
    void showView(bool videoPresent = true, std::optional<QString> timed = kThreeCues) {
        const bool parses = timed.has_value();
        show(videoPresent, std::move(timed));
        page->handleDisappear();
        // Appearing again parses the cues again; the list of the first
        // showing stands until that parse ends.
        QSignalSpy loaded(page->cues(), &SubtitleCueListModel::loaded);
        // The spy has to exist before this call, or a signal sent while the QML loads would be
        // missed.
        harness.loadUi(QStringLiteral("video/VideoSubtitleEditorView.qml"),
                       {{QStringLiteral("viewModel"), QVariant::fromValue(page.get())}}, QSize(1100, 700));
        // Without cue text there is no parse to wait for, and isLoading() alone decides.
        ASSERT_TRUE(spinUntil([&] { return !page->isLoading() && (!parses || !loaded.isEmpty()); }));
        harness.settle();
    }
    // Gives the first match if several items share the name, and nullptr if none has it.
    QQuickItem* item(const char* name) const {
        const QList<QQuickItem*> found = harness.items(QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.constFirst();
    }
    // Object name, a space, then the class name. An item without an object name gives a string
    // that begins with the space.
    QString activeFocusName() const {
        QQuickItem* focused = harness.view->activeFocusItem();
        return focused ? focused->objectName() + QStringLiteral(" ") +
                             QString::fromLatin1(focused->metaObject()->className())
                       : QStringLiteral("none");
    }
    QuickViewHarness harness;
};
