// The timestamp recovery's view of a real meeting store over a temporary
// library: the manifest it loads must be the note's session.
#include "meeting/MeetingStoreTimestampRecovery.h"

#include "core/LinuxFileOps.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Members are built in this order and torn down in reverse. The store's lambdas read library and
// recovery is given the store, so the directory has to come first and go last. The lambdas capture
// this, so a copied or moved fixture would still be asking the old one for its folders.
struct TimestampRecoveryStoreFixture {
    TempDir library;
    MeetingTranscriptStorage store{MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [this]() -> std::optional<QString> { return library.file(u"Audio/Meetings"_s); },
        .libraryFolder = [this]() -> std::optional<QString> { return library.path(); },
        .files = LinuxFileOps::shared(),
    }};
    MeetingStoreTimestampRecovery recovery{store};
};

} // namespace

TEST(MeetingStoreTimestampRecovery, loadsTheNotesSessionWithItsSegmentOrderAndNothingElse) {
    TimestampRecoveryStoreFixture fixture;
    const QString folder = fixture.library.file(u"Audio/Meetings/2026-12-29/standup"_s);
    MeetingTranscript transcript;
    transcript.sessionID = QUuid::createUuid();
    transcript.meetingName = u"Standup"_s;
    transcript.startDate = meetingDate("2026-12-29T09:00:00Z");
    // The ids are fixed so that their order is known: the expected note text lists sooner ahead of
    // later.
    const QUuid later = QUuid(u"{ffffffff-0000-0000-0000-000000000000}"_s);
    const QUuid sooner = QUuid(u"{00000000-0000-0000-0000-000000000001}"_s);
    // Both local segments run from 4 to 5, so time cannot order them, and the higher id is saved
    // first. A text that merely followed the saved order would give second, first, far side.
    transcript.segments = {{later, SpeakerLabel::me(), 4, 5, u"second"_s, std::nullopt},
                           {sooner, SpeakerLabel::me(), 4, 5, u"first"_s, std::nullopt},
                           {QUuid::createUuid(), SpeakerLabel::remote(u"Ana"_s), 4, 6, u"far side"_s, std::nullopt}};
    fixture.store.saveManifest(transcript, folder);

    const RecoveredMeetingTranscript loaded = fixture.recovery.loadManifest(folder, transcript.sessionID);
    ASSERT_EQ(loaded.segments.size(), 3);
    // The segments themselves come back in the order they were saved; the sorting shows in the
    // note text alone.
    EXPECT_EQ(loaded.segments[0].id, later);
    EXPECT_EQ(loaded.segments[2].remoteName, u"Ana"_s);
    EXPECT_FALSE(loaded.echoSuppressionApplied);
    const std::optional<RecoveredMeetingTranscript::NoteTexts> texts = loaded.noteTexts(false);
    ASSERT_TRUE(texts);
    // Far side, saved last, leads the text. The times are seconds printed to the millisecond, so 4
    // becomes 00:00:04.000, and no newline follows the last line.
    EXPECT_EQ(texts->timestampedText, u"[00:00:04.000 --> 00:00:06.000]  far side\n"
                                      u"[00:00:04.000 --> 00:00:05.000]  first\n"
                                      u"[00:00:04.000 --> 00:00:05.000]  second"_s);

    // Another session's manifest, and a folder without one, are not read as
    // the note's.
    EXPECT_THROW(fixture.recovery.loadManifest(folder, QUuid::createUuid()), std::exception);
    EXPECT_THROW(fixture.recovery.loadManifest(fixture.library.file(u"Audio/Meetings/none"_s), transcript.sessionID),
                 std::exception);
}

// A meeting note whose audio no longer leads to its folder: the recovery
// finds the folder by the session the folder's own files name, never one
// that another folder also claims, and a session deleted for good gives no
// transcript even from a folder still on disk.
TEST(MeetingStoreTimestampRecovery, findsTheSessionFolderByItsIdAndRefusesADeletedSession) {
    TimestampRecoveryStoreFixture fixture;
    // The name serves as folder name and meeting name, so two calls with one session id leave two
    // folders claiming it.
    const auto savedMeeting = [&](const QString& name, const QUuid& session) {
        const QString folder = fixture.library.file(u"Audio/Meetings/2026-12-29/"_s + name);
        MeetingTranscript transcript;
        transcript.sessionID = session;
        transcript.meetingName = name;
        transcript.startDate = meetingDate("2026-12-29T09:00:00Z");
        transcript.segments = {{QUuid::createUuid(), SpeakerLabel::me(), 1, 2, u"said"_s, std::nullopt}};
        fixture.store.saveManifest(transcript, folder);
        return folder;
    };
    const QUuid alone = QUuid::createUuid();
    const QUuid twice = QUuid::createUuid();
    const QString aloneFolder = savedMeeting(u"alone"_s, alone);
    savedMeeting(u"twice-a"_s, twice);
    savedMeeting(u"twice-b"_s, twice);

    EXPECT_EQ(fixture.recovery.locateSessionFolder(alone), aloneFolder);
    EXPECT_EQ(fixture.recovery.locateSessionFolder(twice), std::nullopt);
    // An id that no folder holds gives an empty result, not an exception as loadManifest gives.
    EXPECT_EQ(fixture.recovery.locateSessionFolder(QUuid::createUuid()), std::nullopt);
    // The load succeeds before the tombstone exists, which ties the failure below to the tombstone
    // and not to the folder.
    EXPECT_EQ(fixture.recovery.loadManifest(aloneFolder, alone).segments.size(), 1);

    // canonicalFilePath gives an empty string for a path that does not exist, so this must come
    // after the saves above have made the folder.
    const QString root = QFileInfo(fixture.library.file(u"Audio/Meetings"_s)).canonicalFilePath();
    QDir().mkpath(root + u"/.discard"_s);
    writeMeetingDiscardTombstoneFile({alone, QUuid::createUuid(), std::nullopt, meetingDate("2026-12-29T10:00:00Z")},
                                     meetingDiscardTombstonePath(root, alone), LinuxFileOps::shared());
    // Caught by hand because the kind is checked as well as the type. An exception of another type
    // passes this handler and fails the test.
    try {
        fixture.recovery.loadManifest(aloneFolder, alone);
        ADD_FAILURE() << "a deleted session's manifest was read";
    } catch (const MeetingStoreError& error) {
        EXPECT_EQ(error.kind(), MeetingStoreError::Kind::permanentlyDeleted);
    }
}
