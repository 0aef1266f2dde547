// The video page over the app-wide state on a real library store, a fake
// player and real clips: what showing and leaving open and close, the cue
// edit from its start to its save (blank drafts, a second cue refused, the
// host's committer, the registry of open edits, leaving with an editor
// open), a transcript committed anew while the page shows (with and without
// an open edit), the playback keys as a table, clicks on cues, the untimed
// fallback and the full-screen window's title.

#include "ui/video/VideoSubtitleEditorViewModel.h"

#include "VideoPageFixture.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST_F(VideoSubtitleEditorViewModelTest, ShowingOpensTheVideoAndTheCuesAndLeavingClosesThem) {
    show();
    ASSERT_TRUE(page->hasVideo());
    ASSERT_NE(page->inlinePlayer(), nullptr);
    EXPECT_EQ(page->inlinePlayer()->videoURL(), *page->accessedVideoURL());
    EXPECT_EQ(cues().count(), 3);
    EXPECT_TRUE(page->isVideoViewFocused());
    EXPECT_TRUE(bool(committer.commit));
    EXPECT_TRUE(bool(page->player()->onTimeUpdate));
    // The clip's shape and length arrive off the GUI thread.
    ASSERT_TRUE(spinUntil([this] { return page->videoDuration() > 0; }));
    EXPECT_NEAR(page->videoDuration(), 2.0, 0.1);
    EXPECT_EQ(page->inlinePlayer()->duration(), page->videoDuration());

    page->player()->load(*page->accessedVideoURL());
    page->handleDisappear();
    EXPECT_FALSE(page->hasVideo());
    EXPECT_EQ(page->inlinePlayer(), nullptr);
    EXPECT_FALSE(bool(committer.commit));
    EXPECT_FALSE(bool(page->player()->onTimeUpdate));
    EXPECT_FALSE(page->player()->currentURL().has_value());
    EXPECT_EQ(playback().calls.constLast(), u"source none"_s);
}

// The note's audio is the video's sound: the player is told where it ends
// (a sound shorter than the picture ends playback there), and told again
// when the note's measure of it changes.
TEST_F(VideoSubtitleEditorViewModelTest, ThePlayerLearnsWhereTheNotesAudioEnds) {
    audioDuration = 1.5;
    show();
    EXPECT_EQ(playback().soundEnd, 1.5);
    note->setCachedAudioDuration(1.25);
    EXPECT_TRUE(spinUntil([this] { return playback().soundEnd == 1.25; }));
    note->setCachedAudioDuration(std::nullopt);
    EXPECT_TRUE(spinUntil([this] { return std::isnan(playback().soundEnd); }));
}

TEST_F(VideoSubtitleEditorViewModelTest, AMissingVideoShowsItsStateWithTheCuesAndNoAlert) {
    show(false);
    EXPECT_FALSE(page->hasVideo());
    EXPECT_EQ(page->inlinePlayer(), nullptr);
    EXPECT_EQ(cues().count(), 3);
    EXPECT_EQ(dialogs.count(), 0);
    // Leaving ends no access, since none was opened.
    page->handleDisappear();
    EXPECT_FALSE(page->hasVideo());
}

TEST_F(VideoSubtitleEditorViewModelTest, ARelinkedVideoTakesTheMissingStatesPlaceAndTheKeyboard) {
    show(false);
    const QString clip = VideoFixtures::shared().path(u"quarter.mp4"_s);
    note->setOriginalVideoSourceIdentity(
        OriginalVideoSourceIdentity{u"quarter.mp4"_s, QFileInfo(clip).size(), 2.0, 1, 1, 160, 90});
    note->setCachedAudioDuration(2.0);
    QSignalSpy focusRequests(page.get(), &VideoSubtitleEditorViewModel::videoFocusRequested);
    page->locateVideo();
    ASSERT_EQ(dialogs.filePanelCount(), 1);
    dialogs.pickFiles({QUrl::fromLocalFile(clip)});
    ASSERT_TRUE(spinUntil([this] { return page->hasVideo() && !page->isRelinkingVideo(); }));
    ASSERT_NE(page->inlinePlayer(), nullptr);
    EXPECT_EQ(page->inlinePlayer()->videoURL().fileName(), u"quarter.mp4"_s);
    EXPECT_GE(focusRequests.count(), 1);
    EXPECT_FALSE(page->showingError());
}

// While the relink's write is awaited the note already holds the new video,
// but the page does not open it on its own: the relink opens it once the
// write has answered, and the keyboard then goes to the page.
TEST_F(VideoSubtitleEditorViewModelTest, ARelinkedVideoOpensOnlyOnceItsWriteHasAnswered) {
    show(false);
    const QUrl clip = QUrl::fromLocalFile(VideoFixtures::shared().path(u"quarter.mp4"_s));
    note->setOriginalVideoSourceIdentity(
        OriginalVideoSourceIdentity{u"quarter.mp4"_s, QFileInfo(clip.toLocalFile()).size(), 2.0, 1, 1, 160, 90});
    note->setCachedAudioDuration(2.0);
    QSignalSpy focusRequests(page.get(), &VideoSubtitleEditorViewModel::videoFocusRequested);
    fixture.fileOps.holdOtherThreads();
    page->locateVideo();
    dialogs.pickFiles({clip});
    ASSERT_TRUE(spinUntil([&] { return note->originalVideoURLString() == relinkedVideoURLString(clip); }));
    // The note's change reaches the page a turn later.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->hasVideo());
    EXPECT_TRUE(page->isRelinkingVideo());

    fixture.fileOps.releaseOtherThreads();
    ASSERT_TRUE(spinUntil([this] { return page->hasVideo() && !page->isRelinkingVideo(); }));
    EXPECT_GE(focusRequests.count(), 1);
    EXPECT_FALSE(page->showingError());
}

TEST_F(VideoSubtitleEditorViewModelTest, WithoutTimedTextAFinalNoteIsOneCueAndAnUnfinishedOneIsEmpty) {
    show(true, std::nullopt, u"Hello there"_s);
    ASSERT_EQ(cues().count(), 1);
    EXPECT_EQ(cueText(0), u"Hello there"_s);
    EXPECT_TRUE(cues().usesUntimedFallback());

    show(true, std::nullopt, QString());
    EXPECT_EQ(cues().count(), 0);
    EXPECT_FALSE(page->isLoading());
}

TEST_F(VideoSubtitleEditorViewModelTest, AnEditPausesAndSavesTheTrimmedDraftIntoTheNote) {
    show();
    page->player()->load(*page->accessedVideoURL());
    page->player()->play();
    page->beginEditingSegment(1);
    EXPECT_FALSE(page->player()->isPlaying() && !page->player()->isPaused());
    EXPECT_TRUE(page->follow()->followPaused());
    EXPECT_EQ(page->editingRow(), 1);
    EXPECT_EQ(page->subtitleDraft(), u"Two"_s);
    EXPECT_TRUE(flusher.contains(u"videoSubtitleEdit:"_s + note->id().toString(QUuid::WithoutBraces)));

    page->setSubtitleDraft(u"  Second line \n"_s);
    const int writes = libraryWrites();
    EXPECT_TRUE(page->commitSubtitleDraft());
    EXPECT_EQ(cueText(1), u"Second line"_s);
    EXPECT_EQ(page->editingRow(), -1);
    EXPECT_TRUE(page->subtitleDraft().isEmpty());
    EXPECT_FALSE(page->follow()->followPaused());
    EXPECT_EQ(flusher.count(), 0);
    EXPECT_TRUE(note->timestampedText()->contains(u"] Second line"_s));
    // The write is awaited while the page goes on.
    EXPECT_TRUE(spinUntil([&] { return libraryWrites() - writes == 1; }));
    EXPECT_EQ(page->listGeneration(), note->transcriptionCommitGeneration());
}

// A forced exit, whose GUI thread is blocked, finds the open cue's words in
// the registry: the latest draft while it says something new, and nothing
// once the editor has closed, saved or not.
TEST_F(VideoSubtitleEditorViewModelTest, TheRegistryKeepsTheOpenCuesNewWordsForAForcedExit) {
    show();
    page->beginEditingSegment(1);
    EXPECT_TRUE(flusher.drafts().isEmpty());

    page->setSubtitleDraft(u"Two, or\nzwei — 二"_s);
    EXPECT_EQ(flusher.drafts(),
              (QList<OpenEditDraft>{{note->id(), OpenEditKind::videoSubtitleEdit, u"Two, or\nzwei — 二"_s}}));
    page->setSubtitleDraft(u" Two\n"_s);
    EXPECT_TRUE(flusher.drafts().isEmpty());
    page->setSubtitleDraft(u"Zwei"_s);
    EXPECT_EQ(flusher.drafts().size(), 1);
    page->endEditing();
    EXPECT_TRUE(flusher.drafts().isEmpty());

    edit(2, u"Third"_s);
    EXPECT_EQ(flusher.drafts().size(), 1);
    EXPECT_TRUE(page->commitSubtitleDraft());
    EXPECT_TRUE(flusher.drafts().isEmpty());
}

TEST_F(VideoSubtitleEditorViewModelTest, ABlankDraftClosesTheEditorAndWritesNothing) {
    show();
    const QString before = *note->timestampedText();
    const int writes = libraryWrites();
    edit(0, u" \n\t "_s);
    EXPECT_FALSE(page->commitSubtitleDraft());
    EXPECT_EQ(page->editingRow(), -1);
    EXPECT_EQ(cueText(0), u"One"_s);
    EXPECT_EQ(*note->timestampedText(), before);
    EXPECT_EQ(libraryWrites(), writes);
    // A commit without an edit only resets.
    EXPECT_FALSE(page->commitSubtitleDraft());
}

TEST_F(VideoSubtitleEditorViewModelTest, ASecondCueDoesNotOpenAndTheListGoesBackToTheOpenOne) {
    show();
    QSignalSpy scrolls(page.get(), &VideoSubtitleEditorViewModel::scrollToRowRequested);
    edit(0, u"Draft"_s);
    page->player()->load(*page->accessedVideoURL());
    const QStringList callsBefore = playback().calls;
    page->beginEditingSegment(2);
    page->beginEditingSegment(2);
    EXPECT_EQ(page->editingRow(), 0);
    EXPECT_EQ(page->subtitleDraft(), u"Draft"_s);
    EXPECT_EQ(playback().calls, callsBefore);
    // Every refused start brings the open editor back, not only the first.
    ASSERT_EQ(scrolls.count(), 3);
    EXPECT_EQ(scrolls.at(1).at(0).toInt(), 0);
    EXPECT_EQ(scrolls.at(2).at(0).toInt(), 0);
    // The same cue again starts over from its text.
    page->beginEditingSegment(0);
    EXPECT_EQ(page->subtitleDraft(), u"One"_s);
}

TEST_F(VideoSubtitleEditorViewModelTest, TheHostsCommitterTheRegistryAndLeavingSaveAnOpenEdit) {
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"committer", [this] { committer.commitPending(); }},
        {"registry", [this] { flusher.flushAll(); }},
        {"leaving", [this] { page->handleDisappear(); }},
    };
    for (const auto& [name, commitBy] : ways) {
        SCOPED_TRACE(name);
        show();
        edit(2, u"Third"_s);
        commitBy();
        EXPECT_EQ(page->editingRow(), -1);
        EXPECT_TRUE(note->timestampedText()->contains(u"] Third"_s));
    }
}

TEST_F(VideoSubtitleEditorViewModelTest, ATranscriptCommittedAnewRefusesTheOldListsSaveAndReplacesTheList) {
    show();
    edit(0, u"Edited"_s);
    // A re-transcription lands while the editor is open.
    commit.applyTranscriptionResult(*note, u"Fresh"_s, u"[00:00:00.000 --> 00:00:09.000] Fresh"_s,
                                    QList<VocabularyReplacementRule>());
    QCoreApplication::processEvents();
    EXPECT_EQ(page->editingRow(), 0);
    EXPECT_EQ(cues().count(), 3);

    const int writes = libraryWrites();
    EXPECT_FALSE(page->commitSubtitleDraft());
    EXPECT_EQ(*note->timestampedText(), u"[00:00:00.000 --> 00:00:09.000] Fresh"_s);
    EXPECT_EQ(libraryWrites(), writes);
    // Save keeps the draft and explains; the alert comes a turn later.
    EXPECT_EQ(page->editingRow(), 0);
    EXPECT_EQ(cueText(0), u"One"_s);
    ASSERT_TRUE(spinUntil([this] { return dialogs.count() > 0; }));

    // Cancel: the list becomes the new transcript's.
    page->endEditing();
    ASSERT_TRUE(spinUntil([this] { return cues().count() == 1; }));
    EXPECT_EQ(cueText(0), u"Fresh"_s);
    EXPECT_EQ(page->listGeneration(), note->transcriptionCommitGeneration());
}

TEST_F(VideoSubtitleEditorViewModelTest, WithNoEditOpenANewTranscriptReplacesTheListAtOnce) {
    show();
    commit.applyTranscriptionResult(*note, u"Fresh"_s, u"[00:00:00.000 --> 00:00:09.000] Fresh"_s,
                                    QList<VocabularyReplacementRule>());
    ASSERT_TRUE(spinUntil([this] { return cues().count() == 1 && cueText(0) == u"Fresh"_s; }));
}

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    bool taken;
    // The seek the skip asks for from 20 s; none: no seek.
    std::optional<double> seekTo;
};

TEST_F(VideoSubtitleEditorViewModelTest, TheArrowsSkipByTheirStepsAndOtherChordsPassOn) {
    const KeyCase cases[] = {
        {"left", Qt::Key_Left, Qt::NoModifier, false, true, 15},
        {"shiftLeft", Qt::Key_Left, Qt::ShiftModifier, false, true, 5},
        {"right", Qt::Key_Right, Qt::NoModifier, false, true, 35},
        {"shiftRight", Qt::Key_Right, Qt::ShiftModifier, false, true, 50},
        {"rightRepeats", Qt::Key_Right, Qt::NoModifier, true, true, 35},
        {"keypadRight", Qt::Key_Right, Qt::KeypadModifier, false, true, 35},
        {"altRight", Qt::Key_Right, Qt::AltModifier, false, false, std::nullopt},
        {"ctrlLeft", Qt::Key_Left, Qt::ControlModifier, false, false, std::nullopt},
        {"superLeft", Qt::Key_Left, Qt::MetaModifier, false, false, std::nullopt},
        {"up", Qt::Key_Up, Qt::NoModifier, false, false, std::nullopt},
    };
    // No video metadata: the skips are kept only above 0.
    show(false);
    page->player()->load(QUrl(u"file:///talk.mp4"_s));
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        page->player()->seek(20);
        playback().completeSeek();
        QCoreApplication::processEvents();
        ASSERT_EQ(page->player()->currentTime(), 20);
        const qsizetype before = playback().calls.size();
        EXPECT_EQ(page->handleKey(c.key, int(c.modifiers), c.autoRepeat), c.taken);
        const QStringList after = playback().calls.mid(before);
        if (c.seekTo)
            EXPECT_EQ(after, QStringList{u"seek %1"_s.arg(*c.seekTo)});
        else
            EXPECT_TRUE(after.isEmpty());
    }
}

TEST_F(VideoSubtitleEditorViewModelTest, SpaceTogglesUnlessAnEditARenameOrTheEditModeHoldsIt) {
    show();
    page->player()->load(*page->accessedVideoURL());
    EXPECT_TRUE(page->handleKey(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(page->player()->isPlaying());
    EXPECT_FALSE(page->handleKey(Qt::Key_Space, Qt::NoModifier, true));
    EXPECT_TRUE(page->handleKey(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(page->player()->isPaused());

    const std::vector<std::pair<const char*, std::function<void()>>> holders{
        {"edit", [this] { page->beginEditingSegment(0); }},
        {"rename",
         [this] {
             page->endEditing();
             renaming = true;
         }},
        {"editMode",
         [this] {
             renaming = false;
             editMode = true;
         }},
    };
    for (const auto& [name, hold] : holders) {
        SCOPED_TRACE(name);
        hold();
        const qsizetype before = playback().calls.size();
        EXPECT_FALSE(page->handleKey(Qt::Key_Space, Qt::NoModifier));
        EXPECT_FALSE(page->handleKey(Qt::Key_Right, Qt::NoModifier));
        EXPECT_EQ(playback().calls.size(), before);
    }
}

TEST_F(VideoSubtitleEditorViewModelTest, ControlFOpensTheSearch) {
    show();
    EXPECT_TRUE(page->handleKey(Qt::Key_F, Qt::ControlModifier));
    EXPECT_TRUE(page->search()->isTranscriptSearchVisible());
}

TEST_F(VideoSubtitleEditorViewModelTest, AClickPlaysFromTheCueAndOnlySeeksWhilePlaying) {
    show();
    page->player()->load(*page->accessedVideoURL());
    page->follow()->setFollowPaused(true);
    page->seekToSegment(1);
    EXPECT_FALSE(page->follow()->followPaused());
    EXPECT_EQ(playback().calls.mid(playback().calls.size() - 2), (QStringList{u"seek 3"_s, u"play 1"_s}));
    playback().completeSeek();

    const qsizetype before = playback().calls.size();
    page->seekToSegment(2);
    EXPECT_EQ(playback().calls.mid(before), QStringList{u"seek 5"_s});
    page->seekToSegment(3);
    page->seekToSegment(-1);
    EXPECT_EQ(playback().calls.size(), before + 1);
}

// A click on a cue plays it; with no sound output to play on, the page's
// error alert says so, a turn later, and OK closes it.
TEST_F(VideoSubtitleEditorViewModelTest, AStartWithNoSoundOutputShowsTheErrorAlert) {
    show();
    page->player()->load(*page->accessedVideoURL());
    playback().noSoundOutput = true;
    page->rowClicked(1);
    EXPECT_FALSE(page->player()->isPlaying());
    EXPECT_EQ(dialogs.count(), 0);
    ASSERT_TRUE(spinUntil([this] { return dialogs.count() > 0; }));
    EXPECT_EQ(dialogs.last().title, u"Error"_s);
    EXPECT_EQ(dialogs.last().message, u"The video could not be played: no sound output is available. Check that the "
                                      u"sound server (PulseAudio or PipeWire) is running."_s);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_TRUE(page->showingError());
    dialogs.press(0);
    EXPECT_FALSE(page->showingError());
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(VideoSubtitleEditorViewModelTest, AClickClosesABlankSearchButNotOneWithAQuery) {
    show();
    page->player()->load(*page->accessedVideoURL());
    page->search()->openTranscriptSearch();
    page->search()->setTranscriptSearchText(u"  "_s);
    page->rowClicked(0);
    EXPECT_FALSE(page->search()->isTranscriptSearchVisible());
    page->search()->openTranscriptSearch();
    page->search()->setTranscriptSearchText(u"Two"_s);
    page->rowClicked(0);
    EXPECT_TRUE(page->search()->isTranscriptSearchVisible());
}

TEST_F(VideoSubtitleEditorViewModelTest, FullScreenSavesTheOpenEditFirstAndShowsTheCuesAsTheyWere) {
    show();
    edit(0, u"Opened"_s);
    page->enterFullScreen();
    EXPECT_EQ(page->editingRow(), -1);
    EXPECT_TRUE(note->timestampedText()->contains(u"] Opened"_s));
    ASSERT_TRUE(presenter->content);
    EXPECT_EQ(presenter->titles, QStringList{u"talk.mp4"_s});
    EXPECT_TRUE(page->isPresentedFullScreen());
    VideoPlayerViewModel& fullScreen = *presenter->content->player();
    EXPECT_TRUE(fullScreen.isFullScreen());
    EXPECT_EQ(fullScreen.videoURL(), *page->accessedVideoURL());

    // An edit after opening does not reach the open window's subtitles.
    edit(0, u"Later"_s);
    page->commitSubtitleDraft();
    page->player()->load(*page->accessedVideoURL());
    page->player()->seek(1.5);
    playback().completeSeek();
    QCoreApplication::processEvents();
    EXPECT_EQ(fullScreen.subtitleText(), u"Opened"_s);
    EXPECT_EQ(page->inlinePlayer()->subtitleText(), u"Later"_s);

    // Its exit leaves it; leaving the page closes it.
    presenter->content->player();
    page->handleDisappear();
    EXPECT_EQ(presenter->dismissals, 1);
    EXPECT_FALSE(page->isPresentedFullScreen());
}

TEST_F(VideoSubtitleEditorViewModelTest, AMissingVideoOpensNoFullScreen) {
    show(false);
    page->enterFullScreen();
    EXPECT_TRUE(presenter->titles.isEmpty());
}

TEST_F(VideoSubtitleEditorViewTest, ThePlayerStandsBesideTheCues) {
    showView();
    QQuickItem* player = item("videoPlayer");
    ASSERT_NE(player, nullptr);
    QQuickItem* pane = item("videoPane");
    EXPECT_GT(pane->width(), 600);
    EXPECT_GT(pane->height(), 300);
    EXPECT_EQ(player->width(), pane->width());
    EXPECT_FALSE(item("videoMissingState")->isVisible());
    EXPECT_GT(item("videoListPane")->x(), pane->x() + pane->width());
    QQuickItem* area = item("videoArea");
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->width(), 600);
    EXPECT_GT(area->height(), 300);
    const QImage shot = harness.view->grabWindow();
    const QPointF centre = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
    EXPECT_LT(QColor(shot.pixel(centre.toPoint())).lightness(), 60);
}

TEST_F(VideoSubtitleEditorViewTest, TheKeysReachThePageAndComeBackAfterTheSearch) {
    showView();
    harness.view->requestActivate();
    QCoreApplication::processEvents();
    QTest::keyClick(harness.view.get(), Qt::Key_Space);
    EXPECT_TRUE(page->player()->isPlaying()) << qPrintable(activeFocusName());
    QTest::keyClick(harness.view.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(page->search()->isTranscriptSearchVisible());
    QCoreApplication::processEvents();
    QTest::keyClick(harness.view.get(), Qt::Key_Escape);
    EXPECT_FALSE(page->search()->isTranscriptSearchVisible()) << qPrintable(activeFocusName());
    QCoreApplication::processEvents();
    QTest::keyClick(harness.view.get(), Qt::Key_Space);
    EXPECT_TRUE(page->player()->isPaused()) << qPrintable(activeFocusName());
}

TEST_F(VideoSubtitleEditorViewTest, WhileTheVideoPlaysFullScreenThePaneShowsThePlaceholder) {
    showView();
    page->enterFullScreen();
    harness.settle();
    EXPECT_EQ(item("videoPlayer"), nullptr);
    EXPECT_TRUE(item("videoFullScreenPlaceholder")->isVisible());
    presenter->exitFullScreen();
    harness.settle();
    EXPECT_NE(item("videoPlayer"), nullptr);
    EXPECT_FALSE(item("videoFullScreenPlaceholder")->isVisible());
}

TEST_F(VideoSubtitleEditorViewTest, AMissingVideoShowsItsStateAndItsButton) {
    showView(false);
    EXPECT_EQ(item("videoPlayer"), nullptr);
    EXPECT_TRUE(item("videoMissingState")->isVisible());
    EXPECT_TRUE(item("videoLocateButton")->isVisible());
}

TEST(VideoFullScreenWindowTitleTest, ShortensLongNamesByCharacters) {
    const auto title = &VideoSubtitleEditorViewModel::fullScreenWindowTitle;
    EXPECT_EQ(title(std::nullopt), QString());
    EXPECT_EQ(title(u"clip.mp4"_s), u"clip.mp4"_s);
    // 31 characters whose name before the extension has 25.
    const QString thirtyOne = u"abcdefghijklmnopqrstuvwxy.mpeg"_s + u"4"_s;
    ASSERT_EQ(thirtyOne.size(), 31);
    EXPECT_EQ(title(thirtyOne), thirtyOne);
    // 51 characters ending in .mov: twenty, then four full stops in a row.
    const QString fiftyOne = QString(47, u'n') + u".mov"_s;
    EXPECT_EQ(title(fiftyOne), QString(20, u'n') + u"....mov"_s);
    EXPECT_EQ(title(QString(40, u'x')), QString(20, u'x') + u"..."_s);
    // Counted as the user sees them: a family emoji is one character.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    QString emoji;
    for (int i = 0; i < 28; ++i)
        emoji += family;
    EXPECT_EQ(title(emoji + u".mp4"_s), QString(emoji).left(family.size() * 20) + u"....mp4"_s);
}

} // namespace
