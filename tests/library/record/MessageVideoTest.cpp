/*
 * Runs the free functions that read a Message's video state, then the pair that opens and closes
 * its original video. The first test needs only stored fields. The second gives the note an
 * OriginalVideoAccess over a fake bookmark store and follows a stale bookmark: the opening call
 * returns the new URL at once, while the rewritten fields and the save callback arrive through the
 * Qt event loop.
 */
#include "library/record/MessageVideo.h"

#include "fakes/platform/FakeBookmarks.h"
#include "library/record/Message.h"
#include "library/video/OriginalVideoAccess.h"
#include "support/PrintTo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Imported and named clip.mov, yet without any video reference, so isVideoSource() starts out
// false until a test sets one.
std::unique_ptr<Message> videoNote() {
    return std::make_unique<Message>(QUuid::createUuid(), u"2026-12-16 10:00"_s, 1'800'000'000.0,
                                     MessageSourceType::imported, u"clip.mov"_s);
}

} // namespace

TEST(MessageVideo, answersTheVideoQuestionsFromTheStoredState) {
    struct Case {
        std::optional<VideoImportRecoveryState> state;
        bool active, problem, retry, unrecoverable;
    };
    // Retry and unrecoverable divide the problem states between them: retryAvailable can be
    // retried, sourceUnavailable and failed cannot. A running import and an absent state are no
    // problem.
    const Case cases[] = {
        {std::nullopt, false, false, false, false},
        {VideoImportRecoveryState::active, true, false, false, false},
        {VideoImportRecoveryState::retryAvailable, false, true, true, false},
        {VideoImportRecoveryState::sourceUnavailable, false, true, false, true},
        {VideoImportRecoveryState::failed, false, true, false, true},
    };
    for (const Case& c : cases) {
        auto note = videoNote();
        note->setVideoImportRecoveryState(c.state);
        SCOPED_TRACE(c.state ? static_cast<int>(*c.state) : -1);
        EXPECT_EQ(isVideoImportActive(*note), c.active);
        EXPECT_EQ(hasVideoImportProblem(*note), c.problem);
        EXPECT_EQ(canRetryVideoImport(*note), c.retry);
        EXPECT_EQ(isVideoImportUnrecoverable(*note), c.unrecoverable);
    }

    auto note = videoNote();
    EXPECT_FALSE(isVideoSource(*note));
    // Bookmark data alone is enough.
    note->setOriginalVideoBookmarkData(QByteArray("bm"));
    EXPECT_TRUE(isVideoSource(*note));
}

TEST(MessageVideo, writesARefreshedBookmarkIntoTheNoteOnItsThread) {
    FakeBookmarks bookmarks;
    // The bookmark leads to renamed.mov instead of clip.mov, and the true beside the URL marks it
    // as stale, which sets off the refresh.
    bookmarks.resolutions.insert("stale", {QUrl::fromLocalFile(u"/videos/renamed.mov"_s), true});
    auto note = videoNote();
    note->setOriginalVideoAccess(
        std::make_unique<OriginalVideoAccess>(bookmarks, [](const QString&) { return true; }));
    note->setOriginalVideoBookmarkData(QByteArray("stale"));
    note->setOriginalVideoURLString(u"file:///videos/clip.mov"_s);
    OriginalVideoSourceIdentity identity;
    identity.filename = u"clip.mov"_s;
    // Set so that the end of the test can show that a refresh replaces the file name in the
    // identity but keeps the duration.
    identity.duration = 12.5;
    note->setOriginalVideoSourceIdentity(identity);

    int saves = 0;
    const auto url = startAccessingOriginalVideo(*note, [&] { ++saves; });
    ASSERT_EQ(url, QUrl::fromLocalFile(u"/videos/renamed.mov"_s));
    // Nothing is written from the opening call itself.
    EXPECT_EQ(note->originalVideoBookmarkData(), QByteArray("stale"));
    EXPECT_EQ(saves, 0);

    // Delivers the queued write; without it the note would still hold the stale bookmark.
    QCoreApplication::processEvents();
    EXPECT_EQ(note->originalVideoBookmarkData(), QByteArray("fresh:/videos/renamed.mov"));
    EXPECT_EQ(note->originalVideoURLString(), u"file:///videos/renamed.mov"_s);
    ASSERT_TRUE(note->originalVideoSourceIdentity());
    EXPECT_EQ(note->originalVideoSourceIdentity()->filename, u"renamed.mov"_s);
    EXPECT_EQ(note->originalVideoSourceIdentity()->duration, 12.5);
    EXPECT_EQ(saves, 1);

    // Takes the URL that the start returned, and leaves the fake store with no open access.
    stopAccessingOriginalVideo(*note, *url);
    EXPECT_TRUE(bookmarks.open.isEmpty());
}
