/*
 * Checks how initFromAudioFile builds a Message from a set of parameters, with a fake clock, fake
 * bookmarks and a captured log around it. Tests start from baseParameters, change the fields they
 * are about and call the fixture's create, which hands over the fixture's own clock and bookmarks.
 * State set on those before create therefore shapes the note, and the log is read after it.
 * GoogleTest builds a new fixture for each test, so nothing carries over from one test to the
 * next, but cases looping inside one test share it.
 */
#include "library/record/MessageCreation.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeBookmarks.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The creation time lies 100,000,000 seconds before the fixture clock's 1'800'000'000, so a note
// that took the clock's time although a time was given would fail the comparison. The id is new on
// each call, which is why tests compare against p.id and not against a constant.
MessageCreationParameters baseParameters() {
    MessageCreationParameters p;
    p.id = QUuid::createUuid();
    p.text = u"Transcribing..."_s;
    p.timestamp = u"2026-01-02 03:04"_s;
    p.createdAt = 1'700'000'000.0;
    return p;
}

struct MessageCreationTest : ::testing::Test {
    FakeClock clock{1'800'000'000.0};
    FakeBookmarks bookmarks;
    LogCapture log;

    std::unique_ptr<Message> create(const MessageCreationParameters& p) { return initFromAudioFile(p, clock, bookmarks); }
};

TEST_F(MessageCreationTest, takesTheParametersAndStartsEverythingElseEmpty) {
    MessageCreationParameters p = baseParameters();
    p.isCopied = true;
    p.timestampedText = u"[00:00.000 --> 00:01.000] hi"_s;
    p.sourceType = MessageSourceType::fnQuick;
    p.editedText = u"edited"_s;
    p.videoThumbnailFilename = u"thumb.jpg"_s;
    p.videoImportRecoveryState = VideoImportRecoveryState::active;
    p.videoImportErrorMessage = u"pending"_s;
    p.aiChatHistory = QList<AIMessage>{};
    p.isDeleted = true;
    p.deletedAt = 1'700'000'500.0;

    const auto note = create(p);

    EXPECT_EQ(note->id(), p.id);
    EXPECT_EQ(note->text(), p.text);
    EXPECT_EQ(note->timestamp(), p.timestamp);
    EXPECT_TRUE(note->isCopied());
    EXPECT_EQ(note->sourceType(), MessageSourceType::fnQuick);
    EXPECT_EQ(note->createdAt(), 1'700'000'000.0);
    EXPECT_TRUE(note->isDeleted());
    EXPECT_EQ(note->deletedAt(), 1'700'000'500.0);
    EXPECT_EQ(note->timestampedText(), p.timestampedText);
    // No raw texts were given, so both raw fields must have been filled from the shown texts.
    // givenRawTextsWinOverCopies covers the other branch.
    EXPECT_EQ(note->rawText(), p.text);
    EXPECT_EQ(note->rawTimestampedText(), p.timestampedText);
    EXPECT_EQ(note->editedText(), u"edited"_s);
    EXPECT_EQ(note->videoThumbnailFilename(), u"thumb.jpg"_s);
    EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::active);
    EXPECT_EQ(note->videoImportErrorMessage(), u"pending"_s);
    EXPECT_EQ(note->aiChatHistory(), QList<AIMessage>{});

    // From here on the checks concern fields for which the parameters above held no value. A new
    // field on the note with a default other than empty belongs in this list.
    EXPECT_EQ(note->transcriptionCommitGeneration(), 0u);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_FALSE(note->transcriptionStatusIsAuthoritative());
    EXPECT_EQ(note->audioFileURLString(), std::nullopt);
    EXPECT_EQ(note->originalVideoURLString(), std::nullopt);
    EXPECT_EQ(note->originalVideoBookmarkData(), std::nullopt);
    EXPECT_EQ(note->cachedAudioDuration(), std::nullopt);
    EXPECT_EQ(note->transcriptReplacementReceipt(), std::nullopt);
    EXPECT_EQ(note->asrRouteReceipt(), std::nullopt);
    EXPECT_EQ(note->audioImportTransaction(), std::nullopt);
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    EXPECT_EQ(note->title(), std::nullopt);
    EXPECT_FALSE(note->titleWasManuallyEdited());
    EXPECT_FALSE(note->hasSubtitleEditorEdits());
    EXPECT_EQ(note->meetingContentRevision(), 0);
    // The generation has already moved past zero while no snapshot is cached, so the first reader
    // finds nothing to reuse.
    EXPECT_GT(note->persistenceSnapshotGeneration(), 0u);
    EXPECT_EQ(note->cachedPersistenceSnapshot(), nullptr);
}

TEST_F(MessageCreationTest, givenRawTextsWinOverCopies) {
    MessageCreationParameters p = baseParameters();
    // The shown and raw strings differ on purpose: with equal strings a copy of the shown text
    // could not be told from the given raw text.
    p.timestampedText = u"[0] shown"_s;
    p.rawText = u"engine"_s;
    p.rawTimestampedText = u"[0] engine"_s;
    const auto note = create(p);
    EXPECT_EQ(note->rawText(), u"engine"_s);
    EXPECT_EQ(note->rawTimestampedText(), u"[0] engine"_s);
}

TEST_F(MessageCreationTest, anAbsentCreationTimeIsNow) {
    MessageCreationParameters p = baseParameters();
    p.createdAt = std::nullopt;
    // The clock is read again after create, so the equality relies on the fake clock standing
    // still between the two reads.
    EXPECT_EQ(create(p)->createdAt(), clock.nowSeconds());
}

TEST_F(MessageCreationTest, titleComesFromTheParameterOrTheImportedFileName) {
    struct Case {
        const char* name;
        MessageSourceType source;
        std::optional<QString> filename;
        std::optional<QString> title;
        std::optional<QString> expected;
    };
    using M = MessageSourceType;
    // A title is derived when the source is imported, a file name exists and no title was given.
    // "Interview 3.m4a" loses its extension and gives "Interview 3". "  \n.wav" leaves only white
    // space, which trims to nothing and must give no title at all, not an empty one.
    const Case cases[] = {
        {"imported with an extension", M::imported, u"Interview 3.m4a"_s, std::nullopt, u"Interview 3"_s},
        {"imported, name trims to nothing", M::imported, u"  \n.wav"_s, std::nullopt, std::nullopt},
        {"imported with a given title", M::imported, u"Interview.m4a"_s, u"Chosen"_s, u"Chosen"_s},
        {"recorded with a file name", M::recorded, u"Interview.m4a"_s, std::nullopt, std::nullopt},
        {"imported without a file name", M::imported, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCreationParameters p = baseParameters();
        p.sourceType = c.source;
        p.originalFilename = c.filename;
        p.title = c.title;
        const auto note = create(p);
        EXPECT_EQ(note->title(), c.expected);
        // Deriving the title must leave the file name as it was given, extension and white space
        // included.
        EXPECT_EQ(note->originalFilename(), c.filename);
    }
}

TEST_F(MessageCreationTest, storesTheAudioFileAsAFileURLAndLogsItRedacted) {
    // The word "Private" marks the folder in both URLs below, and the log check searches for it.
    // The space in the folder name also shows how the stored URL is encoded.
    const QString secretFolder = QDir::homePath() + u"/Private Folder"_s;
    struct Case {
        const char* name;
        QUrl url;
        QString stored;
        QString logPrefix;
    };
    const Case cases[] = {
        {"file URL", QUrl::fromLocalFile(secretFolder + u"/a b.m4a"_s),
         QUrl::fromLocalFile(secretFolder + u"/a b.m4a"_s).toString(QUrl::FullyEncoded),
         u"Message initialized with file URL: "_s},
        {"other URL", QUrl(u"https://example.org/Private%20Folder/a.m4a"_s),
         u"file:///Private%20Folder/a.m4a"_s, u"Message initialized with converted file URL: "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's log outlives one pass of the loop, so without this the lines of the
        // previous case would be searched again.
        log.clear();
        MessageCreationParameters p = baseParameters();
        p.audioFileURL = c.url;
        const auto note = create(p);
        EXPECT_EQ(note->audioFileURLString(), c.stored);
        // An empty log would pass the search below without proving anything, so the test stops
        // here unless the expected line was written exactly once.
        ASSERT_EQ(log.countStartingWith(c.logPrefix), 1);
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(u"Private"_s)) << line.toStdString();
    }
}

TEST_F(MessageCreationTest, bookmarksTheImportedVideo) {
    MessageCreationParameters p = baseParameters();
    p.sourceType = MessageSourceType::imported;
    p.originalVideoURL = QUrl::fromLocalFile(u"/media/clips/talk.mov"_s);
    const auto note = create(p);
    EXPECT_EQ(note->originalVideoURLString(), u"file:///media/clips/talk.mov"_s);
    // The fake's bookmark carries the path it was made for, which shows that the bookmark belongs
    // to this video. The log line below names the file without its folder.
    EXPECT_EQ(note->originalVideoBookmarkData(), QByteArray("fresh:/media/clips/talk.mov"));
    EXPECT_TRUE(log.contains(u"Created security-scoped bookmark for video in init: talk.mov"_s));
}

TEST_F(MessageCreationTest, keepsTheVideoURLWhenTheBookmarkFails) {
    // This must be set before create, because the bookmark is made while the note is being built.
    // The failure is logged and leaves the bookmark empty, but it neither stops the creation nor
    // loses the URL.
    bookmarks.failCreate = true;
    MessageCreationParameters p = baseParameters();
    p.originalVideoURL = QUrl::fromLocalFile(u"/media/clips/talk.mov"_s);
    const auto note = create(p);
    EXPECT_EQ(note->originalVideoURLString(), u"file:///media/clips/talk.mov"_s);
    EXPECT_EQ(note->originalVideoBookmarkData(), std::nullopt);
    EXPECT_TRUE(log.contains(u"Failed to create security-scoped bookmark in init: cannot create"_s));
}

} // namespace
