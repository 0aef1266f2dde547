/*
 * Checks how a track recorded outside its session folder is moved in under the name of its role.
 * placeLegacyTrack returns the path where the audio can be found afterwards: the new one on
 * success, the given one if the track was already inside or could not be placed. It tries a rename
 * that never replaces a file and turns to a copy when the two places are on different file
 * systems. The tests inject errors into the file operations and then check that the audio still
 * exists, in the right place, with no leftovers.
 */
#include "meeting/coordinator/LegacyTrackPlacement.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Hidden files are listed too, so a temporary copy left behind under a dotted name would show up
// in the comparison.
QStringList visibleAndHidden(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Where each track ends up, and what is left where it was.
TEST(LegacyTrackPlacement, placesTracksByRoleAndExtension) {
    struct Case {
        const char* name;
        QString track;  // relative to the test root
        QString role;
        QString expected;  // relative to the root; the track itself when unchanged
        bool moved;
    };
    // Tracks already inside are recognised through "." and ".." steps, yet come back spelt as they
    // were given. Without an extension the role supplies one, wav for the microphone and m4a for
    // the system; "recording.caf" keeps its own and becomes "system.caf".
    const Case cases[] = {
        {"inside the folder", u"session/system.m4a"_s, u"system"_s, u"session/system.m4a"_s, false},
        {"inside through a dot", u"session/./mic.wav"_s, u"mic"_s, u"session/./mic.wav"_s, false},
        {"inside through a parent step", u"other/../session/mic.wav"_s, u"mic"_s, u"other/../session/mic.wav"_s, false},
        {"mic without extension", u"legacy/microphone"_s, u"mic"_s, u"session/mic.wav"_s, true},
        {"system without extension", u"legacy/capture"_s, u"system"_s, u"session/system.m4a"_s, true},
        {"its own extension wins", u"legacy/recording.caf"_s, u"system"_s, u"session/system.caf"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        QDir().mkpath(root.file(u"session"_s));
        // The folder has to exist, because the file system resolves "other/../session" by walking
        // through it.
        QDir().mkpath(root.file(u"other"_s));
        const QString track = root.file(c.track);
        writeFileBytes(track, "audio bytes");
        FaultInjectingFileOps ops;
        LogCapture log;
        const QString placed = placeLegacyTrack(track, root.file(u"session"_s), c.role, ops);
        EXPECT_EQ(placed, root.file(c.expected));
        EXPECT_EQ(readFileBytes(placed), "audio bytes");
        // A moved track must be gone from its old place; one that stayed must still be there.
        EXPECT_EQ(QFileInfo::exists(track), !c.moved || placed == track);
        if (!c.moved) {
            // A track that is already inside is left alone without a single call to the file
            // operations, not renamed onto itself.
            EXPECT_TRUE(ops.calls().empty());
        }
        EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Failed to place legacy"_s), 0);
    }
}

TEST(LegacyTrackPlacement, neverReplacesAnExistingDestination) {
    TempDir root;
    writeFileBytes(root.file(u"session/system.m4a"_s), "the session's own track");
    writeFileBytes(root.file(u"legacy/old.m4a"_s), "legacy track");
    FaultInjectingFileOps ops;
    LogCapture log;
    const QString track = root.file(u"legacy/old.m4a"_s);
    // The rename fails with EEXIST, and the caller gets the old path back. That path still leads
    // to the legacy audio, so nothing is lost on either side.
    EXPECT_EQ(placeLegacyTrack(track, root.file(u"session"_s), u"system"_s, ops), track);
    EXPECT_EQ(readFileBytes(root.file(u"session/system.m4a"_s)), "the session's own track");
    EXPECT_EQ(readFileBytes(track), "legacy track");
    // The line names the files, not where they are.
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Failed to place legacy system track: move old.m4a to system.m4a: EEXIST"_s));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(root.path())) << line.toStdString();
}

TEST(LegacyTrackPlacement, copiesAcrossFileSystemsThenRemovesTheSource) {
    TempDir root;
    writeFileBytes(root.file(u"legacy/mic.wav"_s), QByteArray(200000, 'x'));
    QDir().mkpath(root.file(u"session"_s));
    FaultInjectingFileOps ops;
    // EXDEV is what a rename across file systems reports, so this takes the copying path without
    // needing a second file system.
    ops.failNext(FileOps::Op::renameNoReplace, EXDEV);
    const QString placed = placeLegacyTrack(root.file(u"legacy/mic.wav"_s), root.file(u"session"_s), u"mic"_s, ops);
    EXPECT_EQ(placed, root.file(u"session/mic.wav"_s));
    EXPECT_EQ(readFileBytes(placed), QByteArray(200000, 'x'));
    EXPECT_FALSE(QFileInfo::exists(root.file(u"legacy/mic.wav"_s)));
    // Only the finished file remains in the folder, with no temporary copy beside it.
    EXPECT_EQ(visibleAndHidden(root.file(u"session"_s)), QStringList{u"mic.wav"_s});
    // The copy is synced before the source goes.
    const std::vector<FileOps::Op> calls = ops.calls();
    // The first fsync is compared with the first unlink. Were the source removed earlier, a power
    // failure could lose the only complete recording while the copy was not yet on disk.
    const auto synced = std::find(calls.begin(), calls.end(), FileOps::Op::fsync);
    const auto removed = std::find(calls.begin(), calls.end(), FileOps::Op::unlink);
    ASSERT_NE(synced, calls.end());
    ASSERT_NE(removed, calls.end());
    EXPECT_LT(synced, removed);
}

TEST(LegacyTrackPlacement, aFailedCopyLeavesTheSourceAndNoPartialFile) {
    // Each row breaks the copy at a later point: writing, syncing, and giving it its final name.
    // EXDEV uses up the first rename, so the last row's error meets the second one, which belongs
    // to the copy.
    const struct {
        FileOps::Op op;
        int skip;
    } faults[] = {{FileOps::Op::write, 0}, {FileOps::Op::fsync, 0}, {FileOps::Op::renameNoReplace, 0}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(int(fault.op));
        TempDir root;
        writeFileBytes(root.file(u"legacy/mic.wav"_s), "microphone");
        QDir().mkpath(root.file(u"session"_s));
        FaultInjectingFileOps ops;
        ops.failNext(FileOps::Op::renameNoReplace, EXDEV);
        ops.failNext(fault.op, ENOSPC, fault.skip);
        LogCapture log;
        const QString track = root.file(u"legacy/mic.wav"_s);
        EXPECT_EQ(placeLegacyTrack(track, root.file(u"session"_s), u"mic"_s, ops), track);
        EXPECT_EQ(readFileBytes(track), "microphone");
        // The partial copy is removed after each failure, so a truncated file can't be mistaken
        // for the session's track.
        EXPECT_TRUE(visibleAndHidden(root.file(u"session"_s)).isEmpty());
        EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] Failed to place legacy mic track: "_s), 1);
    }
}

TEST(LegacyTrackPlacement, aCopyMeetingAnExistingDestinationKeepsBoth) {
    TempDir root;
    writeFileBytes(root.file(u"legacy/mic.wav"_s), "legacy");
    writeFileBytes(root.file(u"session/mic.wav"_s), "own");
    FaultInjectingFileOps ops;
    // EXDEV hides that the destination exists until the copy is finished. The final step must then
    // refuse to replace it too, and the copy has to be cleaned up.
    ops.failNext(FileOps::Op::renameNoReplace, EXDEV);
    const QString track = root.file(u"legacy/mic.wav"_s);
    EXPECT_EQ(placeLegacyTrack(track, root.file(u"session"_s), u"mic"_s, ops), track);
    EXPECT_EQ(readFileBytes(root.file(u"session/mic.wav"_s)), "own");
    EXPECT_EQ(readFileBytes(track), "legacy");
    EXPECT_EQ(visibleAndHidden(root.file(u"session"_s)), QStringList{u"mic.wav"_s});
}
