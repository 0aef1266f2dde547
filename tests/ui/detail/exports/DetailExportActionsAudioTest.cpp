/*
 * Exercises exporting a note's audio, from the save panel through the file copy to the alert and
 * log lines. exportAudioFile opens the panel, the test answers it with saveTo or cancelSavePanel,
 * and runPendingTurns then delivers alerts queued for a later turn. The copy goes through a
 * temporary that replaces the destination by rename, so a failed step must leave the old file and
 * no leftovers. Errors are injected through files, and dialogs.count() counts alerts, not save
 * panels.
 */
#include "DetailExportsFixture.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "core/Redaction.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace DetailExportTexts;

namespace {

class DetailExportActionsAudioTest : public testing::Test, protected DetailExportsFixture {};

TEST_F(DetailExportActionsAudioTest, theAudioIsCopiedWholeUnderTheNotesNameAndTheLogsNameNoFolder) {
    LogCapture log;
    const auto note = addNote(u"words"_s, std::nullopt, u"Talk: one/two"_s);
    // The odd 17 bytes keep the size from being a multiple of any even chunk size, so a copy that
    // drops its last partial chunk would be noticed.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The pattern repeats every 251 bytes. As 251 is an odd prime, neighbouring chunks of a
    // power-of-two size differ, and a chunk repeated or swapped with the next shows in the
    // comparison.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 251);
    const QString source = giveAudio(*note, bytes);
    TempDir out;
    const QString destination = out.file(u"Talk.m4a"_s);

    actions(note).exportAudioFile();
    EXPECT_EQ(commits, 0) << "the audio export commits nothing";
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    // The title "Talk: one/two" cannot serve as it is, since a slash separates folders: the colon
    // becomes a full stop and the slash a hyphen.
    EXPECT_EQ(dialogs.lastSavePanel().proposedFileName, u"Talk. one-two.m4a"_s);
    ASSERT_FALSE(dialogs.lastSavePanel().fileNamePatterns.isEmpty());
    EXPECT_EQ(dialogs.lastSavePanel().fileNamePatterns.first(), u"*.m4a"_s);
    EXPECT_FALSE(dialogs.lastSavePanel().fileNamePatterns.contains(u"*.mp3"_s)) << "the audio's own type only";
    dialogs.saveTo(destination);
    runPendingTurns();

    EXPECT_EQ(readFileBytes(destination), bytes);
    // Hidden files are listed too, so that a leftover temporary with a leading dot would show up.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Talk.m4a"_s});
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(log.countStartingWith(u"Export Audio tapped for URL: "_s), 1);
    EXPECT_EQ(log.countStartingWith(u"Audio file exported successfully to "_s), 1);
    EXPECT_TRUE(log.contains(u"Audio file exported successfully to "_s + redactedPath(destination)));
    // Neither the chosen folder nor the one holding the notes' audio may reach the log, so every
    // line is searched and not just the success message.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(out.path())) << line.toStdString();
        EXPECT_FALSE(line.contains(audio.path())) << line.toStdString();
    }
}

TEST_F(DetailExportActionsAudioTest, aCopyThatRunsOutOfSpaceLeavesTheExistingFileWholeAndSaysSo) {
    LogCapture log;
    const auto note = addNote(u"words"_s, std::nullopt);
    giveAudio(*note, QByteArray(2 * 1024 * 1024, 'a'));
    TempDir out;
    const QString destination = out.file(u"Standup.m4a"_s);
    writeFileBytes(destination, "old recording");

    actions(note).exportAudioFile();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    // The first chunk goes in; the second finds the disk full.
    files.failNext(FileOps::Op::write, ENOSPC, 1);
    dialogs.saveTo(destination);
    files.clearFaults();
    // The destination is written by the closing rename alone, so bytes that reached the temporary
    // before the disk filled up never touch the old recording.
    EXPECT_EQ(readFileBytes(destination), QByteArray("old recording"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Standup.m4a"_s})
        << "no temporary left";
    EXPECT_EQ(dialogs.count(), 0) << "the alert comes on a later turn";
    runPendingTurns();
    ASSERT_EQ(dialogs.count(), 1);
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    expectExportAlert(dialogs.last(), kExportAudioCopyFailed.text().arg(noSpace));
    EXPECT_EQ(log.count(u"Error exporting audio file: "_s + noSpace), 1);
    EXPECT_EQ(log.countStartingWith(u"Audio file exported successfully"_s), 0);
}

TEST_F(DetailExportActionsAudioTest, eachFailingStepOfTheCopyKeepsTheOldFile) {
    const auto note = addNote(u"words"_s, std::nullopt);
    giveAudio(*note);
    TempDir out;
    const QString destination = out.file(u"Standup.m4a"_s);
    // These steps lie on both sides of the data being written: reading the source, flushing,
    // setting the mode and the final rename. Even a failed fchmod counts as a failed export, not
    // as a copy with other permissions.
    for (FileOps::Op op : {FileOps::Op::read, FileOps::Op::fsync, FileOps::Op::rename, FileOps::Op::fchmod}) {
        SCOPED_TRACE(int(op));
        dialogs.clear();
        writeFileBytes(destination, "old recording");
        actions(note).exportAudioFile();
        // Set after the panel opens and before it is answered, so the error meets the copy and not
        // the work that leads up to the panel.
        files.failNext(op, EIO);
        dialogs.saveTo(destination);
        files.clearFaults();
        runPendingTurns();
        EXPECT_EQ(readFileBytes(destination), QByteArray("old recording"));
        // One entry means the old file alone: the temporary has to be removed even when the rename
        // that would have consumed it fails.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        ASSERT_EQ(dialogs.count(), 1);
        expectExportAlert(dialogs.last(),
                          kExportAudioCopyFailed.text().arg(QString::fromLocal8Bit(std::strerror(EIO))));
    }
}

TEST_F(DetailExportActionsAudioTest, aReplacedFileKeepsItsPermissions) {
    const auto note = addNote(u"words"_s, std::nullopt);
    giveAudio(*note, "new audio");
    TempDir out;
    const QString destination = out.file(u"Shared.m4a"_s);
    writeFileBytes(destination, "old recording");
    // Mode 0644. The rename puts a new file in place of the old one, so its permissions have to be
    // carried over explicitly.
    const QFileDevice::Permissions shared =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(destination, shared));
    actions(note).exportAudioFile();
    dialogs.saveTo(destination);
    runPendingTurns();
    EXPECT_EQ(readFileBytes(destination), QByteArray("new audio"));
    // Qt also reports what the current user may do, in the User bits. They are masked out because
    // the expected set names just owner, group and others.
    EXPECT_EQ(QFile::permissions(destination) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), shared);
    EXPECT_EQ(dialogs.count(), 0);
}

// A name as long as a name may be still leaves room for the copy's
// temporary; a link chosen as the destination keeps leading to the copy.
TEST_F(DetailExportActionsAudioTest, aLongestNameAndALinkAreWrittenThrough) {
    const auto note = addNote(u"words"_s, std::nullopt);
    giveAudio(*note, "the audio");
    TempDir out;
    // 251 letters and ".m4a" make 255 bytes, the usual Linux limit for one name. A temporary named
    // by adding a suffix to this would be too long to create.
    const QString longest = out.file(QString(251, u'n') + u".m4a"_s);
    actions(note).exportAudioFile();
    dialogs.saveTo(longest);
    runPendingTurns();
    EXPECT_EQ(readFileBytes(longest), QByteArray("the audio"));
    EXPECT_EQ(dialogs.count(), 0);

    const QString target = out.file(u"kept.m4a"_s);
    writeFileBytes(target, "old recording");
    const QString link = out.file(u"link-to-kept.m4a"_s);
    ASSERT_TRUE(QFile::link(target, link));
    actions(note).exportAudioFile();
    dialogs.saveTo(link);
    runPendingTurns();
    // A rename onto the link's own path would replace the link with a plain file, so the link has
    // to be followed to its target first.
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    EXPECT_EQ(readFileBytes(target), QByteArray("the audio"));
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(DetailExportActionsAudioTest, theNotesOwnAudioIsRefusedAsTheDestinationUnderAnyName) {
    const auto note = addNote(u"words"_s, std::nullopt);
    const QString source = giveAudio(*note);
    TempDir out;
    const QString symlink = out.file(u"link.m4a"_s);
    const QString hardLink = out.file(u"hard.m4a"_s);
    ASSERT_TRUE(QFile::link(source, symlink));
    // QFile::link makes symbolic links on Unix, so the hard link needs the POSIX call. Its path
    // resolves to itself, which means that comparing resolved paths would not reveal it as the
    // source; the identity of the file has to be compared.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(hardLink).constData()), 0);
    for (const QString& destination : {source, symlink, hardLink}) {
        SCOPED_TRACE(destination.toStdString());
        LogCapture log;
        dialogs.clear();
        actions(note).exportAudioFile();
        dialogs.saveTo(destination);
        runPendingTurns();
        // The source must be intact after each attempt, as the next destination in the loop leads
        // to the same file.
        EXPECT_EQ(readFileBytes(source), QByteArray("audio"));
        EXPECT_TRUE(QFileInfo(symlink).isSymLink());
        EXPECT_EQ(log.countStartingWith(u"Error exporting audio file: "_s), 1);
        ASSERT_EQ(dialogs.count(), 1);
        // The reason is nested in the general copy message, so a refusal reads like other copy
        // failures and differs in its explanation.
        expectExportAlert(dialogs.last(), kExportAudioCopyFailed.text().arg(kExportAudioOntoSource.text()));
    }
}

TEST_F(DetailExportActionsAudioTest, aMissingAudioFileIsExplainedAndACancelledPanelDoesNothing) {
    LogCapture log;
    const auto gone = addNote(u"words"_s, std::nullopt);
    // The note still refers to its audio while the file is gone, which is a different case from
    // the note without audio at the end.
    ASSERT_TRUE(QFile::remove(giveAudio(*gone)));
    actions(gone).exportAudioFile();
    EXPECT_EQ(log.countStartingWith(u"Export Audio tapped for URL: "_s), 1);
    // The missing file is noticed before a panel opens, so the user is not asked for a destination
    // that could not be filled.
    EXPECT_EQ(dialogs.savePanelCount(), 0);
    runPendingTurns();
    ASSERT_EQ(dialogs.count(), 1);
    expectExportAlert(dialogs.last(), kExportAudioUnavailable.text());

    const auto note = addNote(u"words"_s, std::nullopt);
    giveAudio(*note);
    actions(note).exportAudioFile();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    dialogs.cancelSavePanel();
    runPendingTurns();
    // Still the alert from the missing file above: cancelling adds none.
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(log.countStartingWith(u"Error exporting audio file"_s), 0);
    EXPECT_EQ(log.countStartingWith(u"Audio file exported"_s), 0);

    // A note without audio: not even the log line.
    log.clear();
    actions(addNote(u"words"_s, std::nullopt)).exportAudioFile();
    // The count includes the panel cancelled earlier, so 1 means that this note opened no further
    // one.
    EXPECT_EQ(dialogs.savePanelCount(), 1);
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
