// The timestamp recovery's view of a real meeting store over a temporary
// library: the manifest it loads must be the note's session.
#include "meeting/MeetingStoreTimestampRecovery.h"

#include "core/LinuxFileOps.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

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
    const QUuid later = QUuid(u"{ffffffff-0000-0000-0000-000000000000}"_s);
    const QUuid sooner = QUuid(u"{00000000-0000-0000-0000-000000000001}"_s);
    transcript.segments = {{later, SpeakerLabel::me(), 4, 5, u"second"_s, std::nullopt},
                           {sooner, SpeakerLabel::me(), 4, 5, u"first"_s, std::nullopt},
                           {QUuid::createUuid(), SpeakerLabel::remote(u"Ana"_s), 4, 6, u"far side"_s, std::nullopt}};
    fixture.store.saveManifest(transcript, folder);

    const RecoveredMeetingTranscript loaded = fixture.recovery.loadManifest(folder, transcript.sessionID);
    ASSERT_EQ(loaded.segments.size(), 3);
    EXPECT_EQ(loaded.segments[0].id, later);
    EXPECT_EQ(loaded.segments[2].remoteName, u"Ana"_s);
    EXPECT_FALSE(loaded.echoSuppressionApplied);
    const std::optional<RecoveredMeetingTranscript::NoteTexts> texts = loaded.noteTexts(false);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->timestampedText, u"[00:00:04.000 --> 00:00:06.000]  far side\n"
                                      u"[00:00:04.000 --> 00:00:05.000]  first\n"
                                      u"[00:00:04.000 --> 00:00:05.000]  second"_s);

    // Another session's manifest, and a folder without one, are not read as
    // the note's.
    EXPECT_THROW(fixture.recovery.loadManifest(folder, QUuid::createUuid()), std::exception);
    EXPECT_THROW(fixture.recovery.loadManifest(fixture.library.file(u"Audio/Meetings/none"_s), transcript.sessionID),
                 std::exception);
}
