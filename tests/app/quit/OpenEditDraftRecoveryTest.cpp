#include "app/OpenEditDraftRecovery.h"

#include "core/LinuxFileOps.h"
#include "core/OpenEditDraftFile.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ui/support/NamedKeyTexts.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The start-up step over the state folder's drafts file, with a library of
// two notes, one of them without a title.
class OpenEditDraftRecoveryTest : public ::testing::Test {
protected:
    OpenEditDraftRecoveryTest() {
        talk->setTitle(u"Keynote, day two"_s);
        library = {talk, untitled};
    }

    void runStep() {
        OpenEditDraftRecovery{file, clipboard, dialogs,
                              [this](const QUuid& id) -> std::shared_ptr<const Message> {
                                  for (const std::shared_ptr<Message>& note : library) {
                                      if (note->id() == id)
                                          return note;
                                  }
                                  return nullptr;
                              }}
            .run();
    }

    static std::shared_ptr<Message> makeNote(const QString& timestamp) {
        return std::make_shared<Message>(QUuid::createUuid(), timestamp, 1'798'707'600.0,
                                         MessageSourceType::imported, u"talk.mp4"_s);
    }

    TempDir folder;
    const OpenEditDraftFile file{LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(folder.path())};
    FakePasteboard clipboard;
    FakeDialogService dialogs;
    std::shared_ptr<Message> talk = makeNote(u"2026-12-31 09:00"_s);
    std::shared_ptr<Message> untitled = makeNote(u"2027-01-04 17:30"_s);
    QList<std::shared_ptr<Message>> library;
};

// The words go to the clipboard exactly as typed, line break and all; the
// alert names the note by its title; the file goes, so the next start says
// nothing.
TEST_F(OpenEditDraftRecoveryTest, givesBackOneDraftOnTheClipboardAndNamesItsNote) {
    const QString typed = u"Zwei, wie der Entwurf\nsagt — 東京 👋🏽"_s;
    ASSERT_EQ(file.write({{talk->id(), OpenEditKind::videoSubtitleEdit, typed}}), 0);
    LogCapture log;

    runStep();

    EXPECT_EQ(clipboard.writes, QStringList{typed});
    ASSERT_EQ(dialogs.count(), 1);
    AlertSpec expected;
    expected.title = u"Murmurscribe Was Forced to Quit"_s;
    expected.message = u"Murmurscribe was forced to quit while you were editing “Keynote, day two”. What you had "
                       u"typed is on the clipboard, ready to paste."_s;
    expected.buttons = {u"OK"_s};
    expected.style = AlertSpec::Style::warning;
    expected.activateApplication = true;
    EXPECT_EQ(dialogs.last(), expected);
    EXPECT_FALSE(QFile::exists(file.path()));
    EXPECT_EQ(log.lines(), QStringList{u"[OpenEditDrafts] gave back drafts count=1 edits=videoSubtitleEdit on the "
                                       u"clipboard"_s});

    runStep();
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(clipboard.writes.size(), 1);
}

// Several edits: one after another with a blank line between them, each
// note named once (a title, or the time stamp the card shows without one),
// and a note that is gone still gives its words back.
TEST_F(OpenEditDraftRecoveryTest, givesBackSeveralDraftsEvenOfANoteThatIsGone) {
    const QUuid gone = QUuid::createUuid();
    ASSERT_EQ(file.write({{talk->id(), OpenEditKind::videoSubtitleEdit, u"Two"_s},
                          {untitled->id(), OpenEditKind::paragraphEdit, u"First line\nsecond line"_s},
                          {talk->id(), OpenEditKind::noteCardEdit, u"One Two Three"_s},
                          {gone, OpenEditKind::speakerSegmentEdit, u"Indeed it is."_s}}),
              0);

    runStep();

    EXPECT_EQ(clipboard.string(), u"Two\n\nFirst line\nsecond line\n\nOne Two Three\n\nIndeed it is."_s);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().message,
              u"Murmurscribe was forced to quit while you were editing “Keynote, day two”, “2027-01-04 17:30”, a "
              u"note that no longer exists. What you had typed in 4 edits is on the clipboard, one after another, "
              u"ready to paste."_s);
    EXPECT_FALSE(QFile::exists(file.path()));
}

// A file that is not one of drafts is never read as drafts: the clipboard
// keeps what the user had on it, nobody is told of words that are not
// there, and the file goes.
TEST_F(OpenEditDraftRecoveryTest, dropsADamagedOrForeignFileWithALogLine) {
    for (const QByteArray& bytes :
         {QByteArray(R"({"format":"murmurscribe.openEditDrafts","version":1,"drafts":[{"text":"a"}]})"),
          QByteArray(R"({"format":"murmurscribe.openEditDraf)"), QByteArray("[Desktop Entry]\nName=Other\n")}) {
        SCOPED_TRACE(bytes.toStdString());
        clipboard.copyByAnotherClient(u"the user's own copy"_s);
        writeFileBytes(file.path(), bytes);
        LogCapture log;

        runStep();

        EXPECT_EQ(clipboard.string(), u"the user's own copy"_s);
        EXPECT_TRUE(clipboard.writes.isEmpty());
        EXPECT_EQ(dialogs.count(), 0);
        EXPECT_FALSE(QFile::exists(file.path()));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith(u"[OpenEditDrafts] dropped a drafts file that is not one: "_s))
            << log.lines().first().toStdString();
    }
}

TEST_F(OpenEditDraftRecoveryTest, withoutAFileDoesNothing) {
    LogCapture log;
    runStep();
    EXPECT_EQ(clipboard.changeCount(), 0);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
}

// A user must never see a bare key.
TEST(OpenEditDraftTexts, everyNamedKeyHasAnEnglishText) {
    expectEveryNamedKeyHasAnEnglishText({QStringLiteral(MURMUR_SOURCE_DIR "/src/app/OpenEditDraftTexts.h")});
}

} // namespace
