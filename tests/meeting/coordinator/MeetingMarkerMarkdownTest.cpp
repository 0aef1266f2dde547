/*
 * Checks the two writes behind a new marker: the manifest, and the Markdown transcript that
 * follows it. The coordinator gets the real Markdown writer over file calls that can be told to
 * fail, while the store can refuse a manifest, so each write can fail on its own. A refused
 * manifest means no marker and no Markdown; a refused Markdown leaves the marker in place.
 */
#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "export/MeetingTranscriptMarkdown.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

// The coordinator as the program builds it: with the real Markdown writer,
// over file calls a test can make fail.
class MeetingMarkerMarkdown : public MeetingCoordinatorFixture {
protected:
    MeetingMarkerMarkdown() {
        MeetingCoordinatorServices services{detector, capture, settings, prompt, panel,    panels, store,
                                            pipelines, previews, sleep,   defaults, appState, clock,  clock};
        // Set before the coordinator is built, because the services are handed over at
        // construction.
        services.saveTranscriptMarkdown = [this](const MeetingTranscript& transcript, const QString& folder,
                                                 const QDateTime& now) {
            return saveMeetingTranscriptMarkdown(transcript, folder, now, markdownFiles);
        };
        // This replaces the fixture's coordinator, so configure has to be called on the new one.
        coordinator = std::make_unique<MeetingCoordinator>(services);
        coordinator->configure();
    }

    // A file that cannot be opened gives a null string, which compares equal to an empty one.
    QString markdownOnDisk() const {
        QFile file(QDir(folder()).filePath(u"transcript.md"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    FaultInjectingFileOps markdownFiles;
};

TEST_F(MeetingMarkerMarkdown, aSavedMarkerRewritesTheMarkdownAndAFailedRewriteKeepsTheMarker) {
    startRecording();
    LogCapture log;
    // 3725.2 seconds are 1 hour, 2 minutes and 5.2 seconds, shown in whole seconds as 1:02:05.
    capture.duration = 3725.2;
    ASSERT_TRUE(coordinator->addMarker());

    const QString first = markdownOnDisk();
    EXPECT_TRUE(first.contains(u"\n- [1:02:05]\n"_s)) << first.toStdString();
    EXPECT_EQ(log.countStartingWith(u"[MeetingMarkdown] Saved to "_s), 1);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Marker added at 1:02:05"_s));
    EXPECT_FALSE(log.contains(u"[MeetingCoordinator] Marker saved, but Markdown refresh failed"_s));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(meetings.path())) << line.toStdString();

    // The Markdown copy only follows the manifest: its failure keeps the marker.
    log.clear();
    // One write fails as if the disk were full; the marker at 20 seconds finds working file calls
    // again.
    markdownFiles.failNext(FileOps::Op::write, ENOSPC);
    capture.duration = 10;
    ASSERT_TRUE(coordinator->addMarker());
    EXPECT_EQ(log.countStartingWith(u"[MeetingMarkdown] Failed to save: "_s), 1);
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Marker saved, but Markdown refresh failed"_s));
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] Marker added at 00:10"_s));
    EXPECT_EQ(coordinator->activeTranscript()->markers.size(), 2);
    EXPECT_EQ(manifestOnDisk(folder()).markers.size(), 2);
    // The earlier Markdown has to survive the failed write whole.
    EXPECT_EQ(markdownOnDisk(), first);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(meetings.path())) << line.toStdString();

    // The next marker writes both again, in time order.
    capture.duration = 20;
    ASSERT_TRUE(coordinator->addMarker());
    const QString third = markdownOnDisk();
    // Added in the order 3725.2, 10, 20 but listed by time. The 00:10 marker, missing from the
    // file until now, appears as well.
    EXPECT_TRUE(third.contains(u"\n- [00:10]\n- [00:20]\n- [1:02:05]\n"_s)) << third.toStdString();
}

TEST_F(MeetingMarkerMarkdown, aMarkerTheManifestRefusedWritesNoMarkdown) {
    startRecording();
    const QString before = markdownOnDisk();
    LogCapture log;
    store.failingManifestSaves = 1;
    capture.duration = 5;

    EXPECT_FALSE(coordinator->addMarker());

    EXPECT_EQ(log.countStartingWith(u"[MeetingMarkdown] "_s), 0);
    EXPECT_EQ(markdownOnDisk(), before);
}
