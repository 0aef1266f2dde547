/*
 * Checks rules of the library and of media import: the detail line for a failed import, the delay
 * of a grouped save, the opening of storage folders, and whether a picked video may be linked to a
 * transcript again. The relink tests share small builders for a video's identity and for a note,
 * and a helper that turns the thrown error into its number. That number is how a test tells which
 * check turned the video down.
 */
#include "state/VirevidState.h"
#include "state/TranscriptMediaRecoveryError.h"

#include "StateHarness.h"
#include "library/receipts/OriginalVideoSourceIdentity.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "state/import/MediaImportState.h"
#include "state/library/LibraryState.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(VirevidState, importFailureDetailTextFollowsTheReason) {
    using R = AudioImportFailureReason;
    // Three reasons share this line. A description does not change it: "hash differs" for changed
    // staged media is not shown.
    const QString mediaUnavailable = u"Imported audio is missing or changed"_s;
    const QString modelLine = u"The speech model was missing, still loading or refused the request."_s;
    struct Case {
        const char* name;
        std::optional<R> reason;
        std::optional<QString> description;
        std::optional<QString> line;
    };
    // A model failure shows its own description, trimmed, unless that contains a file path; then
    // the general model line takes its place, so the path is not shown. Backend failures and
    // missing reasons put "detail: " before the description and give no line without one. For
    // staging, even a given description such as "ENOSPC" gives no line.
    const Case cases[] = {
        {"no reason", std::nullopt, u"anything"_s, u"detail: anything"_s},
        {"no reason, no description", std::nullopt, std::nullopt, std::nullopt},
        {"source unavailable", R::sourceUnavailable, std::nullopt, mediaUnavailable},
        {"staged media missing", R::stagedMediaMissing, std::nullopt, mediaUnavailable},
        {"staged media changed", R::stagedMediaChanged, u"hash differs"_s, mediaUnavailable},
        {"cloud download", R::cloudDownloadFailed, std::nullopt, u"The file could not be downloaded from the cloud."_s},
        {"model description kept", R::modelUnavailable, u"  Model is still loading  "_s, u"Model is still loading"_s},
        {"model description with a path", R::modelUnavailable, u"Cannot open /srv/models/ggml-small.bin"_s, modelLine},
        {"model without description", R::modelUnavailable, std::nullopt, modelLine},
        {"backend failure", R::backendFailure, u"decoder error"_s, u"detail: decoder error"_s},
        {"backend failure without description", R::backendFailure, std::nullopt, std::nullopt},
        {"staging", R::stagingFailed, u"ENOSPC"_s, std::nullopt},
        {"suspicious duration", R::suspiciousDuration, std::nullopt, std::nullopt},
        {"interrupted", R::processInterrupted, std::nullopt, std::nullopt},
        {"persistence", R::persistenceFailed, std::nullopt, std::nullopt},
        {"cancelled", R::userCancelled, std::nullopt, std::nullopt},
    };
    // One state serves all rows, since the answer is expected to depend on the two arguments
    // alone.
    StateHarness harness;
    auto state = harness.makeState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(state->mediaImport().importFailureDetailText(c.reason, c.description), c.line);
    }
}

// Repeated requests may put off a save, but not beyond two seconds after the window opened. The
// delay is the smaller of the requested time and what is left of the window, and never below zero.
TEST(VirevidState, coalescedSaveWaitsAtMostTwoSecondsFromTheWindowsStart) {
    struct Case {
        double now;
        double windowStartedAt;
        double requested;
        double delay;
    };
    // In the first row 1.5 s have passed, so 0.5 s remain and the requested 10 s are cut to that.
    // In the second 3 s have passed, the window is over and the save is due at once. A negative
    // request also gives 0.
    const Case cases[] = {
        {100, 98.5, 10, 0.5}, {100, 97, 10, 0}, {100, 100, 0.3, 0.3}, {100, 100, -1, 0}, {100, 99.9, 2, 1.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + " after " + std::to_string(c.now - c.windowStartedAt));
        // Compared with a small tolerance because 99.9 has no exact binary form, so 2 - (100 -
        // 99.9) need not equal 1.9 exactly.
        EXPECT_NEAR(LibraryState::coalescedSaveDelay(c.now, c.windowStartedAt, c.requested), c.delay, 1e-9);
    }
}

TEST(VirevidState, revealingAFiltersFolderCreatesAndOpensIt) {
    StateHarness harness;
    TempDir library;
    // Two levels below the temporary folder, and the test creates neither, so revealing has to
    // make the parent as well.
    const QString recorded = library.path() + u"/Audio/Recorded"_s;
    // Recorded is the one source type with a folder here. The filters for all and for meetings
    // therefore have nothing to open, and asking for them must do nothing.
    harness.library.storageDirectories = {{MessageSourceType::recorded, recorded}};
    auto state = harness.makeState();

    state->library().revealStorageFolder(MessageFilterOption::all);
    state->library().revealStorageFolder(MessageFilterOption::meeting);
    EXPECT_TRUE(harness.workspace.openedFolders.isEmpty());

    state->library().revealStorageFolder(MessageFilterOption::recorded);
    EXPECT_TRUE(QDir(recorded).exists());
    EXPECT_EQ(harness.workspace.openedFolders, QStringList{recorded});
    // The folders it made hold recordings: only the user may look in.
    for (const QString& made : {library.path() + u"/Audio"_s, recorded})
        EXPECT_EQ(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther),
                  QFile::Permissions())
            << made.toStdString();
}

namespace {

// By default a video has one video track, one audio track and an unknown size. The parameters are
// in another order than the fields they fill, so check both when adding one.
OriginalVideoSourceIdentity identity(double duration, std::optional<qint64> width = std::nullopt,
                                     std::optional<qint64> height = std::nullopt, qint64 videoTracks = 1,
                                     qint64 audioTracks = 1, const QString& filename = u"talk.mp4"_s) {
    return OriginalVideoSourceIdentity{filename, std::nullopt, duration, videoTracks, audioTracks, width, height};
}

// The note starts without a stored identity, a duration or timed text. Each test adds what it
// needs, and that decides which check is used.
std::shared_ptr<Message> videoNote(std::optional<QString> originalFilename = std::nullopt) {
    return std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::imported,
                                     std::move(originalFilename));
}

// Gives no value when the video is accepted, otherwise the error's number: 15 for the duration, 16
// for tracks or shape, 17 for the name. The user text and the code are the same for all three, so
// they are checked here once. An error of another type is not caught and fails the test.
std::optional<int> relinkFailure(const OriginalVideoSourceIdentity& picked, const Message& note, bool unverified) {
    try {
        LibraryState::verifyVideoRelinkIdentity(picked, note, unverified);
        return std::nullopt;
    } catch (const TranscriptMediaRecoveryError& error) {
        EXPECT_EQ(error.userText(), u"The selected video does not match this transcript."_s);
        EXPECT_EQ(error.code(), u"video_relink_identity_mismatch"_s);
        return error.numericCode();
    }
}

} // namespace

TEST(VirevidState, relinkWithAStoredIdentityChecksDurationTracksAndShape) {
    struct Case {
        const char* name;
        OriginalVideoSourceIdentity stored;
        OriginalVideoSourceIdentity picked;
        std::optional<int> failure;
    };
    // The allowed difference in duration grows with the length: 10 s pass at 1000 s and 20 s at
    // 3600 s, while 6 s fail at 300 s and 31 s at 3600 s. Shape means the ratio of the sides: 1920
    // by 1080 and 1280 by 720 are both 16:9, but 1440 by 1080 is 4:3. If a size is unknown or zero
    // there is no ratio to compare, and the shape is passed over.
    const Case cases[] = {
        {"same shape, smaller", identity(3600, 1920, 1080), identity(3620, 1280, 720), std::nullopt},
        {"another shape", identity(3600, 1920, 1080), identity(3600, 1440, 1080), 16},
        {"an extra audio track", identity(3600, 1920, 1080), identity(3600, 1920, 1080, 1, 2), 16},
        {"sizes unknown on one side", identity(300, 1920, 1080), identity(300, std::nullopt, std::nullopt), std::nullopt},
        {"a zero height", identity(300, 1920, 0), identity(300, 640, 480), std::nullopt},
        {"an hour, 31 s off", identity(3600), identity(3631), 15},
        {"five minutes, 6 s off", identity(300), identity(306), 15},
        {"1000 s, 10 s off", identity(1000), identity(1010), std::nullopt},
        // The duration decides before the tracks.
        {"duration and tracks off", identity(300), identity(400, std::nullopt, std::nullopt, 2), 15},
        // A stored identity never falls back to the names.
        {"another name", identity(300, std::nullopt, std::nullopt, 1, 1, u"a.mp4"_s),
         identity(300, std::nullopt, std::nullopt, 1, 1, u"b.mp4"_s), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = videoNote();
        note->setOriginalVideoSourceIdentity(c.stored);
        EXPECT_EQ(relinkFailure(c.picked, *note, false), c.failure);
    }
}

TEST(VirevidState, relinkWithoutIdentityUsesTheNotesDurationOrItsName) {
    struct Case {
        const char* name;
        std::optional<double> cachedDuration;
        std::optional<QString> timestampedText;
        std::optional<QString> originalFilename;
        QString pickedFilename;
        double pickedDuration;
        bool unverified;
        std::optional<int> failure;
    };
    // A known duration decides alone: 123 s against 120 passes under different names, and 200 s
    // fails under the same name. Without a cached duration, the end of the timed lines serves,
    // here two minutes against 121 s. With neither, the names are compared without folder,
    // extension or case, so "Keynote.MOV" matches "/Movies/keynote.mp4". Allowing an unverified
    // match accepts a note that has no name to compare.
    const Case cases[] = {
        {"cached duration agrees, names differ", 120, std::nullopt, u"a.mov"_s, u"b.mp4"_s, 123, false, std::nullopt},
        {"cached duration disagrees", 120, std::nullopt, u"talk.mov"_s, u"talk.mov"_s, 200, false, 15},
        {"timed lines agree", std::nullopt, u"[00:00:00.000 --> 00:02:00.000] hi"_s, std::nullopt, u"x.mp4"_s, 121,
         false, std::nullopt},
        {"same name in another case", std::nullopt, std::nullopt, u"Keynote.MOV"_s, u"/Movies/keynote.mp4"_s, 50, false,
         std::nullopt},
        {"another name", std::nullopt, std::nullopt, u"keynote.mov"_s, u"/Movies/other.mov"_s, 50, false, 17},
        {"no stored name", std::nullopt, std::nullopt, std::nullopt, u"keynote.mov"_s, 50, false, 17},
        {"unverified match allowed", std::nullopt, std::nullopt, std::nullopt, u"keynote.mov"_s, 50, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = videoNote(c.originalFilename);
        note->setCachedAudioDuration(c.cachedDuration);
        note->setTimestampedText(c.timestampedText);
        OriginalVideoSourceIdentity picked = identity(c.pickedDuration);
        // Replaces the builder's default name, so that each row controls both names.
        picked.filename = c.pickedFilename;
        EXPECT_EQ(relinkFailure(picked, *note, c.unverified), c.failure);
    }
}

TEST(VirevidState, mediaRecoveryErrorsCarryTheirDomainCodeAndText) {
    const TranscriptMediaRecoveryError error =
        LibraryState::makeTranscriptMediaRecoveryError(12, "video.audio.restore_failed", "The audio was not restored.");
    EXPECT_EQ(error.numericCode(), 12);
    // Wrapped in a view so that the characters are compared and not the addresses of two arrays.
    EXPECT_EQ(QStringView(TranscriptMediaRecoveryError::domain), u"TranscriptMediaRecovery");
    EXPECT_EQ(error.userText(), u"The audio was not restored."_s);
    // The log detail is made of the domain and the number and leaves out the text meant for the
    // user.
    EXPECT_EQ(error.logDetail(), u"TranscriptMediaRecovery code=12"_s);
}
