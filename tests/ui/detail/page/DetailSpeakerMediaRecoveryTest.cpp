// The recovery of a note's lost audio from the speaker popover: the panels,
// a relinked sox file of the right and of the wrong length, a restore from
// an ffmpeg-made video pressed twice, each handing over to identification.
#include "ui/detail/DetailPageSpeakers.h"

#include "speakers/manager/ToneFiles.h"
#include "DetailSpeakersFixture.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "import/ImportStaging.h"
#include "platform/cloud/CloudFileStatus.h"
#include "state/import/MediaImportState.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNotAvailable = u"Speaker identification is not available in this build"_s;

// Three seconds of a 64 x 64 test picture over a 300 Hz tone, made by ffmpeg.
bool writeToneVideo(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                u"testsrc=duration=3:size=64x64:rate=10"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                u"sine=frequency=300:duration=3"_s, u"-shortest"_s, u"-c:v"_s, u"mpeg4"_s,
                                u"-c:a"_s, u"aac"_s, path});
    return ffmpeg.waitForFinished(kHangBoundMs) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

} // namespace

class DetailSpeakerMediaRecoveryTest : public ::testing::Test, public DetailSpeakersFixture {
protected:
    void SetUp() override {
        QDir().mkpath(library.file(u"Recorded"_s));
        QDir().mkpath(library.file(u"Imported"_s));
        harness.library.audioDirectories.insert(MessageSourceType::recorded, library.file(u"Recorded"_s));
        harness.library.audioDirectories.insert(MessageSourceType::imported, library.file(u"Imported"_s));
        // The program's own staging, as the composition root attaches it.
        const std::shared_ptr<FileOps> files(&LinuxFileOps::shared(), [](FileOps*) {});
        const std::shared_ptr<const Clock> clock(&SystemClock::shared(), [](const Clock*) {});
        state->mediaImport().attachImportLayers(dialogs, std::make_shared<ImportStager>(files, clock),
                                                std::make_shared<LocalCloudFileStatus>(files));
    }

    // A recorded note of ten seconds whose audio file is gone.
    std::shared_ptr<Message> noteWithLostAudio() {
        const std::shared_ptr<Message> note = addNote(u"Hello there"_s, false);
        note->setTimestampedText(u"[00:00:00.000 --> 00:00:02.000] Hello there"_s);
        note->setAudioFileURLString(QUrl::fromLocalFile(library.file(u"Recorded/gone.m4a"_s)).toString());
        note->setCachedAudioDuration(10.0);
        return note;
    }

    bool restoring(const DetailedTranscriptionViewModel& page) const { return page.isRestoringSpeakerMedia(); }

    TempDir library;
};

// One audio file, no folders, with guidance; a cancelled panel changes
// nothing and leaves the popover closed.
TEST_F(DetailSpeakerMediaRecoveryTest, locateAudioAsksForOneAudioFileAndCancelChangesNothing) {
    const std::shared_ptr<Message> note = noteWithLostAudio();
    DetailedTranscriptionViewModel& page = speakerPage(note);
    page.speakerLabelAction();
    ASSERT_TRUE(page.showSpeakerCapabilityPopover());
    EXPECT_EQ(page.speakerPopoverText(),
              u"The retained audio file cannot be found. Select the original audio file to restore it."_s);
    ASSERT_EQ(speakerPart->popoverAction(), DetailPageSpeakers::LocateAudioAction);
    EXPECT_EQ(speakerPart->popoverActionTitle(), u"Locate Audio…"_s);

    speakerPart->triggerPopoverAction();
    EXPECT_FALSE(page.showSpeakerCapabilityPopover());
    ASSERT_EQ(dialogs.filePanelCount(), 1);
    const FilePanelSpec& panel = dialogs.lastFilePanel();
    EXPECT_EQ(panel.title, u"Locate Audio…"_s);
    EXPECT_EQ(panel.message, u"Choose the original audio used for this transcript."_s);
    EXPECT_FALSE(panel.multipleSelection);
    EXPECT_TRUE(panel.fileNamePatterns.contains(u"*.wav"_s));
    EXPECT_FALSE(panel.fileNamePatterns.contains(u"*.mp4"_s));

    dialogs.cancelFilePanel();
    runTurns();
    EXPECT_FALSE(page.showSpeakerCapabilityPopover());
    EXPECT_EQ(page.speakerActionErrorMessage(), std::nullopt);
    EXPECT_EQ(parts->manager.stateMessageID(), std::nullopt);
}

// A sox file far longer than the note is refused with the mismatch text and
// no run; one of the note's length is stored and identification starts.
TEST_F(DetailSpeakerMediaRecoveryTest, relinkOfSoxFilesChecksTheirLength) {
    REQUIRE_TOOLS(u"sox"_s);
    const QString wrong = library.file(u"wrong.wav"_s);
    const QString right = library.file(u"right.wav"_s);
    ASSERT_TRUE(writeToneFile(wrong, 16'000, 1, 300, 60));
    ASSERT_TRUE(writeToneFile(right, 16'000, 1, 300, 10));
    const std::shared_ptr<Message> note = noteWithLostAudio();
    DetailedTranscriptionViewModel& page = speakerPage(note);

    speakerPart->locateSpeakerAudio();
    dialogs.pickFiles({QUrl::fromLocalFile(wrong)});
    ASSERT_TRUE(spinUntil([&] { return page.showSpeakerCapabilityPopover(); }));
    EXPECT_EQ(page.speakerActionErrorMessage(), u"The selected audio duration does not match this transcript."_s);
    EXPECT_EQ(parts->manager.stateMessageID(), std::nullopt);
    EXPECT_EQ(note->audioFileURLString(), QUrl::fromLocalFile(library.file(u"Recorded/gone.m4a"_s)).toString());

    page.setShowSpeakerCapabilityPopover(false);
    speakerPart->locateSpeakerAudio();
    dialogs.pickFiles({QUrl::fromLocalFile(right)});
    ASSERT_TRUE(spinUntil([&] { return page.showSpeakerCapabilityPopover(); }))
        << page.speakerActionErrorMessage().value_or(u"none"_s).toStdString();
    runTurns();
    EXPECT_EQ(parts->manager.stateMessageID(), note->id());
    const QString stored = QUrl(note->audioFileURLString().value_or(QString())).toLocalFile();
    EXPECT_TRUE(stored.startsWith(library.file(u"Recorded/"_s)));
    EXPECT_EQ(QFileInfo(stored).size(), QFileInfo(right).size());
    // The run this build starts is refused at once, and says so.
    EXPECT_TRUE(page.showSpeakerCapabilityPopover());
    EXPECT_EQ(page.speakerActionErrorMessage(), kNotAvailable);
}

// "Restore from Video" pressed twice starts one restore; the audio comes
// back from the video and identification follows.
TEST_F(DetailSpeakerMediaRecoveryTest, restoreFromAnFfmpegVideoPressedTwiceRunsOnce) {
    REQUIRE_TOOLS(u"ffmpeg"_s);
    const QString video = library.file(u"talk.mp4"_s);
    ASSERT_TRUE(writeToneVideo(video));
    const std::shared_ptr<Message> note = notes.addNote(MessageSourceType::imported, u"Hello there"_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:02.000] Hello there"_s);
    note->setOriginalVideoURLString(QUrl::fromLocalFile(video).toString());
    note->setAudioFileURLString(QUrl::fromLocalFile(library.file(u"Imported/gone.m4a"_s)).toString());
    DetailedTranscriptionViewModel& page = speakerPage(note);
    ASSERT_EQ(speakerPart->popoverAction(), DetailPageSpeakers::RestoreVideoAction);

    speakerPart->triggerPopoverAction();
    EXPECT_TRUE(restoring(page));
    EXPECT_EQ(speakerPart->labelKind(), DetailPageSpeakers::RingLabel);
    EXPECT_EQ(speakerPart->popoverAction(), DetailPageSpeakers::ProgressAction);
    speakerPart->restoreSpeakerVideoAudio();
    ASSERT_TRUE(spinUntil([&] { return !restoring(page); }));
    runTurns();

    const QString restored = QUrl(note->audioFileURLString().value_or(QString())).toLocalFile();
    EXPECT_TRUE(QFileInfo(restored).isFile()) << restored.toStdString();
    EXPECT_EQ(parts->manager.stateMessageID(), note->id());
    EXPECT_EQ(page.speakerActionErrorMessage(), kNotAvailable);
}

// A failed restore reopens the popover with the service's text, and the
// next attempt asks for the video file.
TEST_F(DetailSpeakerMediaRecoveryTest, failedRestoreOffersToLocateTheVideo) {
    const QString notAVideo = library.file(u"broken.mp4"_s);
    QFile broken(notAVideo);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a video");
    broken.close();
    const std::shared_ptr<Message> note = notes.addNote(MessageSourceType::imported, u"Hello there"_s);
    note->setOriginalVideoURLString(QUrl::fromLocalFile(notAVideo).toString());
    note->setAudioFileURLString(QUrl::fromLocalFile(library.file(u"Imported/gone.m4a"_s)).toString());
    DetailedTranscriptionViewModel& page = speakerPage(note);
    speakerPart->restoreSpeakerVideoAudio();
    ASSERT_TRUE(spinUntil([&] { return !restoring(page); }));
    EXPECT_TRUE(page.showSpeakerCapabilityPopover());
    ASSERT_TRUE(page.speakerActionErrorMessage());
    EXPECT_FALSE(page.speakerActionErrorMessage()->isEmpty());
    EXPECT_EQ(speakerPart->popoverAction(), DetailPageSpeakers::LocateVideoAction);
    EXPECT_EQ(parts->manager.stateMessageID(), std::nullopt);

    speakerPart->triggerPopoverAction();
    ASSERT_EQ(dialogs.filePanelCount(), 1);
    EXPECT_EQ(dialogs.lastFilePanel().title, u"Locate Video…"_s);
    EXPECT_TRUE(dialogs.lastFilePanel().fileNamePatterns.contains(u"*.mp4"_s));
}
