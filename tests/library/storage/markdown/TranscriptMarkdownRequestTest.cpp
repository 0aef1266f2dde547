/*
 * Exercises writeTranscriptMarkdown against real files below the fixture's root, judging it by its
 * return value and by what is then on disk. The usual path is: put an audio file into a media
 * folder, build a note that points at it, call the writer, and compare the .md file found next to
 * the audio. The refusal tests run the same path with one condition broken and then look for stray
 * files. The storage, the injected file operations and the log capture belong to one fixture
 * object per test, so no test sees another's files or switches. The last test checks the request
 * object alone, without writing.
 */
#include "library/storage/markdown/TranscriptMarkdownRequest.h"

#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns false when the file cannot be opened or takes fewer bytes than given, and a folder that
// could not be made shows up as a failed open. Callers wrap it in ASSERT_TRUE because a refusal
// test would otherwise pass merely for lack of an audio file.
bool writeFixtureFile(const QString& path, const QByteArray& bytes = QByteArrayLiteral("audio")) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as empty bytes, so a test that only checks for the absence of
// some text needs a positive check beside it.
QByteArray readFixtureFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Members are built in declaration order after the base fixture: the storage first, then the log
// capture, and the constructor body makes the library folder last. Lines logged while the storage
// is being made therefore come before the capture exists.
struct MarkdownFixture : TranscriptStorageFixture {
    std::unique_ptr<TranscriptStorage> storage = makeStorage();
    LogCapture log;

    MarkdownFixture() { QDir().mkpath(defaultLibrary()); }

    QString folderOf(MessageSourceType source) { return storage->audioDirectory(source); }

    // The default creation time is 2026-01-01 10:00 in UTC. Tests that check the printed date pass
    // their own value, because the file shows local time.
    std::shared_ptr<Message> noteWithAudio(MessageSourceType source, const QString& audioPath,
                                           double createdAt = 1'767'261'600.0) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, createdAt, source,
                                              std::nullopt);
        // The note holds a file URL, not a plain path, so the code under test has to turn it back
        // into a path before it can find the folder.
        note->setAudioFileURLString(QUrl::fromLocalFile(audioPath).toString());
        return note;
    }

    // Every file below the fixture root whose name ends in ".md".
    QStringList markdownFiles() const {
        QStringList found;
        // Hidden and system entries are included so that a dot-named or otherwise unusual leftover
        // is found too. Linked folders are not followed, as that would need the FollowSymlinks
        // flag.
        QDirIterator it(root.path(), {u"*.md"_s}, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }
};

} // namespace

// The date is the note's own; a dotted name keeps all but its last extension.
TEST(TranscriptMarkdownRequest, writesTheFileBesideTheAudioWithTheNotesCreationDate) {
    MarkdownFixture f;
    const QString audio = f.folderOf(MessageSourceType::recorded) + u"/a.b.wav"_s;
    ASSERT_TRUE(writeFixtureFile(audio));
    // Built from local time so that the expected 14:05 holds in whatever time zone the test runs.
    // The note's own text still says 2026-01-01 10:00, so the expected 2026-03-02 can only come
    // from this number.
    const double created = QDateTime(QDate(2026, 3, 2), QTime(14, 5), Qt::LocalTime).toSecsSinceEpoch();
    const std::shared_ptr<Message> note = f.noteWithAudio(MessageSourceType::recorded, audio, created);
    note->setCachedAudioDuration(65.9);

    EXPECT_TRUE(writeTranscriptMarkdown(*f.storage, *note, u"Hello there"_s, std::nullopt));

    const QString markdown = QFileInfo(audio).canonicalPath() + u"/a.b.md"_s;
    // The list covers the whole root, so a second copy in any other folder would fail here as
    // well.
    EXPECT_EQ(f.markdownFiles(), QStringList{markdown});
    EXPECT_EQ(QString::fromUtf8(readFixtureFile(markdown)),
              u"---\ncreated: 2026-03-02 14:05\nsource: recorded\nduration: \"01:05\"\naudio: a.b.wav\n"
              u"tags: [transcript]\n---\n\n# 2026-03-02 14:05 Recording\n\nHello there"_s);
}

TEST(TranscriptMarkdownRequest, aLaterTranscriptionReplacesTheFileAndLeavesNoTemporary) {
    MarkdownFixture f;
    const QString folder = f.folderOf(MessageSourceType::imported);
    const QString audio = folder + u"/talk.m4a"_s;
    ASSERT_TRUE(writeFixtureFile(audio));
    const std::shared_ptr<Message> note = f.noteWithAudio(MessageSourceType::imported, audio);

    ASSERT_TRUE(writeTranscriptMarkdown(*f.storage, *note, u"first take"_s, std::nullopt));
    ASSERT_TRUE(writeTranscriptMarkdown(*f.storage, *note, u"second take"_s, u"[00:00:00.000 --> 00:00:01.000]  x"_s));

    const QByteArray written = readFixtureFile(folder + u"/talk.md"_s);
    // Checked before the absence of the first text, since an unreadable file would satisfy that
    // second check by being empty.
    EXPECT_TRUE(written.contains("second take")) << written.constData();
    EXPECT_FALSE(written.contains("first take"));
    // Hidden files are listed to catch a dot-named temporary. entryList sorts by name, so talk.m4a
    // comes before talk.md.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{u"talk.m4a"_s, u"talk.md"_s}));
}

// A row may name any place; only the library's own media folders are
// written to, whatever the row or a link in a media folder says.
TEST(TranscriptMarkdownRequest, writesNothingForAudioOutsideTheLibrary) {
    MarkdownFixture f;
    const QString outside = f.root.path() + u"/elsewhere"_s;
    ASSERT_TRUE(writeFixtureFile(outside + u"/taken.wav"_s));
    // The link itself sits in the right media folder and only its target lies outside, so a check
    // of the unresolved path would let it through.
    const QString linked = f.folderOf(MessageSourceType::recorded) + u"/linked.wav"_s;
    ASSERT_TRUE(QFile::link(outside + u"/taken.wav"_s, linked));
    // Meeting audio is expected one level deeper, in a session folder below the meeting folder.
    // Here it lies directly in the meeting folder.
    const QString sessionlessMeeting = f.folderOf(MessageSourceType::meeting) + u"/loose.m4a"_s;
    ASSERT_TRUE(writeFixtureFile(sessionlessMeeting));
    struct Case {
        const char* name;
        MessageSourceType source;
        QString audio;
    };
    const Case cases[] = {
        {"row outside the library", MessageSourceType::recorded, outside + u"/taken.wav"_s},
        {"link in a media folder to outside", MessageSourceType::recorded, linked},
        {"folder of another source", MessageSourceType::fnQuick, linked},
        {"meeting outside the library", MessageSourceType::meeting, outside + u"/taken.wav"_s},
        {"meeting audio not in a session folder", MessageSourceType::meeting, sessionlessMeeting},
        {"library folder itself", MessageSourceType::recorded, f.defaultLibrary() + u"/top.wav"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = f.noteWithAudio(c.source, c.audio);
        EXPECT_FALSE(writeTranscriptMarkdown(*f.storage, *note, u"secret words"_s, std::nullopt));
    }
    // A false result alone would not show that nothing was written. The outside folder is also
    // below the root, so a taken.md beside the link's target would be listed here.
    EXPECT_TRUE(f.markdownFiles().isEmpty()) << f.markdownFiles().join(u' ').toStdString();
}

TEST(TranscriptMarkdownRequest, aMeetingNotesFileGoesIntoItsSessionFolder) {
    MarkdownFixture f;
    const QString session = f.folderOf(MessageSourceType::meeting) + u"/2026-03-02 Weekly"_s;
    const QString audio = session + u"/combined.m4a"_s;
    ASSERT_TRUE(writeFixtureFile(audio));
    const std::shared_ptr<Message> note = f.noteWithAudio(MessageSourceType::meeting, audio);

    EXPECT_TRUE(writeTranscriptMarkdown(*f.storage, *note, u"[00:01] Me: hi"_s, std::nullopt));

    const QByteArray written = readFixtureFile(session + u"/combined.md"_s);
    EXPECT_TRUE(written.contains("\nsource: meeting\n"));
    // Matching the end of the file shows that the text passes through unchanged and that no
    // details block follows it when there is no timestamped text.
    EXPECT_TRUE(written.endsWith("Meeting\n\n[00:01] Me: hi"));
}

TEST(TranscriptMarkdownRequest, writesNothingWhenSwitchedOffOrWithoutAudio) {
    MarkdownFixture f;
    const QString audio = f.folderOf(MessageSourceType::recorded) + u"/r.wav"_s;
    ASSERT_TRUE(writeFixtureFile(audio));

    f.storage->setEnabled(false);
    EXPECT_FALSE(writeTranscriptMarkdown(*f.storage, *f.noteWithAudio(MessageSourceType::recorded, audio), u"t"_s,
                                         std::nullopt));
    // Switched on again so that the missing audio is the only reason left for the second refusal.
    f.storage->setEnabled(true);
    // Built by hand because noteWithAudio sets an audio URL on each note it makes.
    const auto withoutAudio = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 0.0,
                                                        MessageSourceType::recorded, std::nullopt);
    EXPECT_FALSE(writeTranscriptMarkdown(*f.storage, *withoutAudio, u"t"_s, std::nullopt));

    EXPECT_TRUE(f.markdownFiles().isEmpty());
}

// An audio file named like its own transcript is never overwritten.
TEST(TranscriptMarkdownRequest, neverReplacesTheAudioFileItself) {
    MarkdownFixture f;
    // Swapping the extension of notes.md for .md gives notes.md again, so the target and the audio
    // are the same path.
    const QString audio = f.folderOf(MessageSourceType::imported) + u"/notes.md"_s;
    ASSERT_TRUE(writeFixtureFile(audio, "original"));

    EXPECT_FALSE(writeTranscriptMarkdown(*f.storage, *f.noteWithAudio(MessageSourceType::imported, audio), u"t"_s,
                                         std::nullopt));
    EXPECT_EQ(readFixtureFile(audio), QByteArray("original"));
}

TEST(TranscriptMarkdownRequest, aFailedWriteIsLoggedAndKeepsTheEarlierFile) {
    MarkdownFixture f;
    const QString folder = f.folderOf(MessageSourceType::recorded);
    const QString audio = folder + u"/r.wav"_s;
    ASSERT_TRUE(writeFixtureFile(audio));
    ASSERT_TRUE(writeFixtureFile(folder + u"/r.md"_s, "earlier"));
    // Armed before the call and meant for the next rename, the step that puts the new text in
    // place of the old file.
    f.fileOps.failNext(FileOps::Op::rename, ENOSPC);

    EXPECT_FALSE(writeTranscriptMarkdown(*f.storage, *f.noteWithAudio(MessageSourceType::recorded, audio),
                                         u"secret words"_s, std::nullopt));

    EXPECT_EQ(readFixtureFile(folder + u"/r.md"_s), QByteArray("earlier"));
    // The half-done write must clean up after itself: only the earlier transcript and the audio
    // may remain.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{u"r.md"_s, u"r.wav"_s}));
    ASSERT_EQ(f.log.countStartingWith(u"TranscriptStorage error: "_s), 1);
    // The transcript is the user's own words, so an error line may report the failure but must not
    // quote the text.
    for (const QString& line : f.log.lines())
        EXPECT_FALSE(line.contains(u"secret"_s)) << line.toStdString();
}

// The request is what a worker thread gets: everything read off the note.
TEST(TranscriptMarkdownRequest, takesWhatTheWriteNeedsOffTheNote) {
    MarkdownFixture f;
    const QString audio = f.folderOf(MessageSourceType::imported) + u"/i.m4a"_s;
    ASSERT_TRUE(writeFixtureFile(audio));
    const std::shared_ptr<Message> note = f.noteWithAudio(MessageSourceType::imported, audio, 1234.5);
    note->setCachedAudioDuration(12.0);

    const TranscriptMarkdownRequest request = TranscriptMarkdownRequest::forNote(*note, u"t"_s, u"s"_s);

    // The audio is compared as a plain path although the note stores a URL, so the conversion
    // happens in forNote. The two texts stay separate, with the transcript before the timestamped
    // one.
    EXPECT_EQ(request, (TranscriptMarkdownRequest{audio, MessageSourceType::imported, 1234.5, 12.0, u"t"_s, u"s"_s}));
}
