/*
 * Checks the file that carries the drafts of open edits from one run to the next: write stores a
 * list, read gives it back with an outcome, and remove deletes the file. The outcome tells drafts,
 * a missing file and a damaged one apart, and a damaged file yields no drafts at all. The tests
 * work on real files in a temporary folder; one goes through a file layer that fails on request.
 */
#include "core/OpenEditDraftFile.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Outcome = OpenEditDraftFile::Read::Outcome;

// A fixed id, because the hand-written JSON further down spells out the same one and the decoded
// draft is compared with it.
const QUuid kTalk = QUuid::fromString(u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s);
const QUuid kMeeting = QUuid::fromString(u"7C9E6679-7425-40DE-944B-E07FC1F90AE7"_s);

// A cue with a line break inside it, a paragraph in three scripts with an
// emoji, and an edit with nothing but its words.
const QList<OpenEditDraft> kSeveralDrafts{
    {kTalk, OpenEditKind::videoSubtitleEdit, u"Two, as the draft\nhas it"_s},
    {kMeeting, OpenEditKind::paragraphEdit, u"Grüße aus Köln — 東京 و القاهرة 👋🏽\r\n\nend"_s},
    {kMeeting, OpenEditKind::speakerSegmentEdit, u"   "_s},
    {kTalk, OpenEditKind::noteCardEdit, u"\"quoted\" \\ back/slash"_s},
};

} // namespace

TEST(OpenEditDraftFile, readsBackSeveralDraftsExactlyAsWritten) {
    TempDir dir;
    const OpenEditDraftFile file(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(dir.path()));
    // Write returns 0 or an errno value. Reading back would prove nothing after a failure, so the
    // test stops here.
    ASSERT_EQ(file.write(kSeveralDrafts), 0);

    const OpenEditDraftFile::Read read = file.read();
    ASSERT_EQ(read.outcome, Outcome::drafts) << read.problem.toStdString();
    // Compares order and text exactly: the text of three spaces, the CR LF, and the quotes and
    // backslash that JSON must escape all have to come back unchanged.
    EXPECT_EQ(read.drafts, kSeveralDrafts);
    EXPECT_EQ(file.path(), dir.file(u"open-edit-drafts.json"_s));
}

// The state folder may not exist yet on a forced exit: it is made private,
// and the file holds words the user typed, so it is the user's alone.
TEST(OpenEditDraftFile, makesAMissingFolderAndAFileOnlyTheUserCanRead) {
    TempDir dir;
    // Two levels are missing, "state" and the folder inside it, so write has to make both.
    const QString folder = dir.file(u"state/Murmurscribe"_s);
    const OpenEditDraftFile file(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(folder));
    // With a umask of 0 the system takes no permission bits away, so 0700 and 0600 can come only
    // from what write itself asks for. The mask belongs to the whole process, so it is put back
    // before the first ASSERT, which could leave the test early.
    const mode_t previousMask = ::umask(0);
    const int error = file.write(kSeveralDrafts);
    ::umask(previousMask);

    ASSERT_EQ(error, 0);
    EXPECT_EQ(permissionBits(folder), 0700u);
    EXPECT_EQ(permissionBits(file.path()), 0600u);
    // Hidden entries are listed too, so a temporary file left beside the real one would show.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"open-edit-drafts.json"_s});
}

TEST(OpenEditDraftFile, aFailedWriteKeepsWhatTheFileHeld) {
    TempDir dir;
    FaultInjectingFileOps files;
    const OpenEditDraftFile file(files, OpenEditDraftFile::pathInStateFolder(dir.path()));
    ASSERT_EQ(file.write({kSeveralDrafts.first()}), 0);
    const QByteArray before = readFileBytes(file.path());

    // Makes the next write operation fail as on a full disk. The earlier content can survive this
    // only if it is not cut or overwritten before the new bytes are written.
    files.failNext(FileOps::Op::write, ENOSPC);
    EXPECT_EQ(file.write(kSeveralDrafts), ENOSPC);

    EXPECT_EQ(readFileBytes(file.path()), before);
    EXPECT_EQ(file.read().drafts, QList<OpenEditDraft>{kSeveralDrafts.first()});
    // The failed attempt must also clear up after itself, leaving no partly written file in the
    // folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"open-edit-drafts.json"_s});
}

TEST(OpenEditDraftFile, noFileIsMissingAndRemovingItIsNoFailure) {
    TempDir dir;
    const OpenEditDraftFile file(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(dir.path()));
    EXPECT_EQ(file.read().outcome, Outcome::missing);
    // Removing a file that is not there counts as success, so a caller need not check for it
    // first.
    EXPECT_EQ(file.remove(), 0);

    ASSERT_EQ(file.write(kSeveralDrafts), 0);
    EXPECT_EQ(file.remove(), 0);
    EXPECT_FALSE(QFile::exists(file.path()));
    EXPECT_EQ(file.read().outcome, Outcome::missing);
}

// Only a file of this format, whole, is read as drafts: anything else is
// damaged, and none of its drafts is given back.
TEST(OpenEditDraftFile, refusesEveryFileThatIsNotWholeDraftsOfItsFormat) {
    const QByteArray good = OpenEditDraftFile::encode(kSeveralDrafts);
    const QByteArray talkID = R"("noteID":"0F8FAD5B-D9CB-469F-A165-70867728950E")";
    const QByteArray goodDraft = "{" + talkID + R"(,"edit":"paragraphEdit","text":"a"})";
    // Puts the given drafts inside a valid header, so that these cases can fail only because of a
    // draft.
    const auto withDrafts = [](const QByteArray& drafts) {
        return R"({"format":"murmurscribe.openEditDrafts","version":1,"drafts":[)" + drafts + "]}";
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Most cases change one thing in an otherwise valid file. "a draft as text" starts with a good
    // draft, so one bad element must refuse the whole list, and "ParagraphEdit" differs from the
    // known name only in the case of its first letter.
    const Case cases[] = {
        {"empty", ""},
        {"cut short", good.left(good.size() - 3)},
        {"not JSON", "drafts: one"},
        {"an array", "[" + goodDraft + "]"},
        {"another program's settings", R"({"format":"other.app","version":1,"drafts":[]})"},
        {"no format", R"({"version":1,"drafts":[]})"},
        {"a later version", R"({"format":"murmurscribe.openEditDrafts","version":2,"drafts":[]})"},
        {"a version as text", R"({"format":"murmurscribe.openEditDrafts","version":"1","drafts":[]})"},
        {"no drafts", R"({"format":"murmurscribe.openEditDrafts","version":1})"},
        {"drafts as an object", R"({"format":"murmurscribe.openEditDrafts","version":1,"drafts":{}})"},
        {"a draft as text", withDrafts(goodDraft + R"(,"a")")},
        {"a draft without text", withDrafts("{" + talkID + R"(,"edit":"paragraphEdit"})")},
        {"a text as a number", withDrafts("{" + talkID + R"(,"edit":"paragraphEdit","text":7})")},
        {"an unknown editor", withDrafts("{" + talkID + R"(,"edit":"ParagraphEdit","text":"a"})")},
        {"no editor", withDrafts("{" + talkID + R"(,"text":"a"})")},
        {"no note", withDrafts(R"({"edit":"paragraphEdit","text":"a"})")},
        {"a note that is no id", withDrafts(R"({"noteID":"talk.mp4","edit":"paragraphEdit","text":"a"})")},
        {"the null id",
         withDrafts(R"({"noteID":"00000000-0000-0000-0000-000000000000","edit":"paragraphEdit","text":"a"})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        // Having no value keeps a refusal apart from a list that happens to be empty, and the
        // reason must be filled in.
        EXPECT_EQ(OpenEditDraftFile::decode(c.bytes, &problem), std::nullopt);
        EXPECT_FALSE(problem.isEmpty());

        TempDir dir;
        const OpenEditDraftFile file(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(dir.path()));
        // Sends the same bytes through a real file, since read has to turn the refusal into
        // damaged and not into missing.
        writeFileBytes(file.path(), c.bytes);
        const OpenEditDraftFile::Read read = file.read();
        EXPECT_EQ(read.outcome, Outcome::damaged);
        EXPECT_TRUE(read.drafts.isEmpty());
    }
    const QList<OpenEditDraft> one{{kTalk, OpenEditKind::paragraphEdit, u"a"_s}};
    // The counterpart to the refusals: the same header and draft are accepted when nothing in them
    // is altered. It also shows that the problem argument may be left out.
    EXPECT_EQ(OpenEditDraftFile::decode(withDrafts(goodDraft)), one);
}

// What lies in the file's place and is no regular file is not read, nor
// followed.
TEST(OpenEditDraftFile, takesNothingThatIsNotARegularFileForDrafts) {
    TempDir dir;
    const OpenEditDraftFile file(LinuxFileOps::shared(), OpenEditDraftFile::pathInStateFolder(dir.path()));
    const QString elsewhere = dir.file(u"elsewhere.json"_s);
    writeFileBytes(elsewhere, OpenEditDraftFile::encode(kSeveralDrafts));
    // The link leads to a valid file, so damaged can come only from its being a link and not from
    // the content behind it.
    ASSERT_TRUE(QFile::link(elsewhere, file.path()));
    EXPECT_EQ(file.read().outcome, Outcome::damaged);

    // Removes the link and not the file it points to. This also frees the name for the folder made
    // next.
    ASSERT_EQ(file.remove(), 0);
    EXPECT_TRUE(QFile::exists(elsewhere));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"open-edit-drafts.json"_s));
    // A folder in the file's place counts as damaged too, not as missing, because something does
    // occupy the path.
    EXPECT_EQ(file.read().outcome, Outcome::damaged);
}
