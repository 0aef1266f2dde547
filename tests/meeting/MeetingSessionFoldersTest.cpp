/*
 * Checks how a meeting's folder is named, created and searched for files, and how markers in the
 * .discard folder decide whether a session counts as discarded. Naming is tested on plain values;
 * the rest runs on a real temporary tree with symbolic links, through LinuxFileOps, or through
 * FaultInjectingFileOps where a system call has to fail. The marker fixture extends the folder
 * fixture and puts its root one level deeper, so that link targets can lie outside the root but
 * still inside the temporary tree. A common thread is that a doubtful path yields nothing, whereas
 * a doubtful marker counts as a discard.
 */
#include "meeting/store/MeetingSessionFolders.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingDiscardTombstone.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace session_folders_test {

// Written in upper case here, while folder suffixes and marker file names use lower case: the
// suffix for this id is e621e1f8, its first eight digits.
const QUuid kSession(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s);
const QUuid kOtherSession(u"0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9"_s);
const QUuid kNote(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);

// The parent folder must exist, as QFile does not create it. A failed ASSERT leaves only this
// helper, so the calling test goes on with its failure recorded.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The target comes first, as with symlink itself, and need not exist. That is what lets tests
// build dangling links and loops.
void linkTo(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// lstat does not follow a link, so the mode is that of the entry itself. A failed lookup gives 0,
// which cannot pass for the expected 0700.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The temporary folder itself may lie behind a link (/tmp on some systems).
QString canonical(const QString& path) {
    // Returns an empty string for a path that does not exist, so tests create the folder before
    // they ask.
    return QFileInfo(path).canonicalFilePath();
}

// Note and date are fixed, so two tombstones for the same session compare equal, and one read back
// from disk can be checked as a whole.
MeetingDiscardTombstone tombstoneOf(const QUuid& session) {
    return {session, kNote, std::nullopt, meetingDate("2025-03-04T08:15:00Z")};
}


TEST(MeetingSessionFolders, makesSlugsFromMeetingNames) {
    struct Case {
        const char* name;
        QString meetingName;
        std::optional<QUuid> session;
        // The limit of fifty counts whole characters and leaves out the suffix: sixty letters with
        // an id give 50 + 9 = 59. In the last row 49 letters and an e with two accents make fifty
        // characters, so both accents stay and the x goes.
        QString slug;
    };
    // A plain space becomes a hyphen, while other spaces, colons, slashes and symbols vanish
    // without a trace. Hyphens are not merged: " - " gives three, and so do the three spaces left
    // around the dropped rocket and plus sign. If nothing remains, the word meeting stands in,
    // with the suffix still added when there is an id.
    const Case cases[] = {
        {"application and start time", u"Zoom - 2025-03-04 09:15:00"_s, kSession,
         u"zoom---2025-03-04-091500-e621e1f8"_s},
        {"no session id, no suffix", u"Zoom - 2025-03-04 09:15:00"_s, std::nullopt, u"zoom---2025-03-04-091500"_s},
        {"only punctuation", u"???"_s, std::nullopt, u"meeting"_s},
        {"only punctuation with an id", u"???"_s, kSession, u"meeting-e621e1f8"_s},
        {"empty", QString(), std::nullopt, u"meeting"_s},
        {"non-Latin letters kept", u"Réunion 東京"_s, std::nullopt, u"réunion-東京"_s},
        {"decomposed accent composed", u"Re\u0301union"_s, std::nullopt, u"réunion"_s},
        {"slashes, tabs and other spaces dropped", u"a/b\tc\u00A0d"_s, std::nullopt, u"abcd"_s},
        {"symbols and emoji dropped", u"Stand-up 🚀 + Q&A"_s, std::nullopt, u"stand-up---qa"_s},
        {"final sigma by full lower-casing", u"ΣΑΣ"_s, std::nullopt, u"σας"_s},
        {"dotted capital I keeps its dot", u"İ"_s, std::nullopt, u"i\u0307"_s},
        {"sharp s stays", u"STRAßE"_s, std::nullopt, u"straße"_s},
        {"fifty characters before the suffix", QString(60, u'A'), kSession, QString(50, u'a') + u"-e621e1f8"_s},
        {"a character is never split", QString(49, u'a') + u"e\u0301\u0301x"_s, std::nullopt,
         QString(49, u'a') + u"é\u0301"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meetingSessionFolderSlug(c.meetingName, c.session), c.slug);
    }
}

// The folder's name comes from the meeting's, perhaps a window title's: a
// log line keeps its length and hash, and where it lies as any path.
TEST(MeetingSessionFolders, aLoggableFolderKeepsItsNameOutOfTheLine) {
    // The same name gives the same length and hash in all three rows, whatever its parent, so log
    // lines about one folder can be matched. The 21 characters are those of the name alone.
    const struct {
        QString folder;
        QString logged;
    } cases[] = {
        {u"/srv/meetings/2025-03-04/youtube-talk-e621e1f8"_s, u"/…/…/2025-03-04/[chars=21 hash=3f120a88]"_s},
        {u"youtube-talk-e621e1f8"_s, u"[chars=21 hash=3f120a88]"_s},
        {u"/youtube-talk-e621e1f8"_s, u"/[chars=21 hash=3f120a88]"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loggableSessionFolder(c.folder), c.logged) << c.folder.toStdString();
}

TEST(MeetingSessionFolders, namesTheDayInTheGivenTimeZone) {
    // 23:30 UTC is 01:30 on the 5th at two hours ahead, and 05:00 UTC is 19:00 on the 3rd at ten
    // hours behind. The day follows the zone passed in, not the date in UTC.
    const QDateTime lateEvening = meetingDate("2025-03-04T23:30:00Z");
    EXPECT_EQ(meetingDayFolderName(lateEvening, QTimeZone::utc()), u"2025-03-04"_s);
    EXPECT_EQ(meetingDayFolderName(lateEvening, QTimeZone(2 * 3600)), u"2025-03-05"_s);
    EXPECT_EQ(meetingDayFolderName(meetingDate("2025-03-04T05:00:00Z"), QTimeZone(-10 * 3600)), u"2025-03-03"_s);
}

// The temporary folder itself plays the meetings root. Nothing is created in it beforehand, so
// each test builds exactly the tree it needs.
class MeetingSessionFolderTree : public ::testing::Test {
public:
    QString meetings() const { return m_dir.path(); }
    QString at(const QString& relative) const { return m_dir.file(relative); }
    TempDir m_dir;
    LinuxFileOps m_ops;
};

TEST_F(MeetingSessionFolderTree, createsPrivateDayAndSessionFolders) {
    const std::optional<QString> folder = createSessionFolder(meetings(), u"Zoom - 2025-03-04 09:15:00"_s,
                                                              meetingDate("2025-03-04T09:15:00Z"), kSession,
                                                              QTimeZone::utc(), m_ops);
    ASSERT_EQ(folder, at(u"2025-03-04/zoom---2025-03-04-091500-e621e1f8"_s));
    EXPECT_TRUE(QDir(*folder).isEmpty());
    EXPECT_EQ(modeOf(*folder), mode_t(0700));
    // The day folder is made on the way and must be as private as the session folder, since its
    // entries are named after meetings.
    EXPECT_EQ(modeOf(at(u"2025-03-04"_s)), mode_t(0700));

    // A second meeting on the same day shares the day folder.
    EXPECT_TRUE(createSessionFolder(meetings(), u"Teams"_s, meetingDate("2025-03-04T11:00:00Z"), kOtherSession,
                                    QTimeZone::utc(), m_ops));
}

// Whatever holds the name already (the same meeting's folder, a file, a
// link, even a dangling one) is left as it is.
TEST_F(MeetingSessionFolderTree, refusesToReuseAnythingAtTheSessionPath) {
    const QDateTime start = meetingDate("2025-03-04T09:15:00Z");
    const std::optional<QString> first =
        createSessionFolder(meetings(), u"Standup"_s, start, kSession, QTimeZone::utc(), m_ops);
    ASSERT_TRUE(first);
    // A file inside the first folder, to show later that the refused attempt neither emptied nor
    // replaced it.
    writeBytes(*first + u"/session.json"_s, "{}");

    QDir(meetings()).mkpath(u"2025-03-04"_s);
    // The names have to equal the slugs of the meetings tried below: without an id, "A file"
    // becomes a-file and "A link" becomes a-link.
    writeBytes(at(u"2025-03-04/a-file"_s), "x");
    // A check that followed the link would find nothing at its target and take the name as free.
    linkTo(at(u"nowhere"_s), at(u"2025-03-04/a-link"_s));

    for (const QString& name : {u"Standup"_s, u"A file"_s, u"A link"_s}) {
        SCOPED_TRACE(name.toStdString());
        LogCapture log;
        // The standup folder was made with an id suffix, so only the same id leads to the same
        // path. The other two names were planted without one.
        const std::optional<QUuid> session = name == u"Standup"_s ? std::optional(kSession) : std::nullopt;
        EXPECT_EQ(createSessionFolder(meetings(), name, start, session, QTimeZone::utc(), m_ops), std::nullopt);
        const QString slug = meetingSessionFolderSlug(name, session);
        EXPECT_TRUE(log.contains(u"[MeetingStorage] Refusing to reuse existing session folder: "_s +
                                 loggableSessionFolder(slug)));
        // The folder's name is the meeting's, perhaps a window title's.
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(slug)) << line.toStdString();
    }
    EXPECT_EQ(QDir(*first).entryList(QDir::Files), QStringList {u"session.json"_s});
    EXPECT_EQ(QFileInfo(at(u"2025-03-04/a-link"_s)).symLinkTarget(), at(u"nowhere"_s));
}

// A day folder that is a link would put the session where no lookup, scan or
// deletion looks: no session folder is made through it.
TEST_F(MeetingSessionFolderTree, makesNoSessionFolderThroughALinkedDayFolder) {
    TempDir outside;
    const QString elsewhere = outside.path();
    // The link has the very name of the day folder, and its target is a real, writable folder, so
    // creation through it would succeed if the link were followed.
    linkTo(elsewhere, at(u"2025-03-04"_s));
    LogCapture log;

    EXPECT_EQ(createSessionFolder(meetings(), u"Standup"_s, meetingDate("2025-03-04T09:15:00Z"), kSession,
                                  QTimeZone::utc(), m_ops),
              std::nullopt);

    // The link is reported as not being a directory, even though it leads to one.
    EXPECT_TRUE(log.contains(u"[MeetingStorage] Failed to create folder: ENOTDIR"_s));
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(MeetingSessionFolderTree, reportsAFolderThatCannotBeCreated) {
    // The first mkdir makes the day folder, the second the session folder.
    for (const int skip : {0, 1}) {
        SCOPED_TRACE(skip);
        LogCapture log;
        FaultInjectingFileOps ops;
        ops.failNext(FileOps::Op::mkdir, EACCES, skip);
        // Round 0 uses the 4th, round 1 the 5th. With a new day each time no day folder exists
        // yet, so the second mkdir of a round really is the one for the session folder.
        const QString day = u"2025-03-0%1"_s.arg(skip + 4);
        const QDateTime start = meetingDate(skip ? "2025-03-05T09:00:00Z" : "2025-03-04T09:00:00Z");
        EXPECT_EQ(createSessionFolder(meetings(), u"Standup"_s, start, kSession, QTimeZone::utc(), ops), std::nullopt);
        EXPECT_TRUE(log.contains(u"[MeetingStorage] Failed to create folder: EACCES"_s));
        // If the second mkdir fails, the day folder made by the first stays; there is no rollback.
        EXPECT_EQ(QFileInfo::exists(at(day)), skip == 1);
        EXPECT_FALSE(QFileInfo::exists(at(day + u"/standup-e621e1f8"_s)));
    }
}

// A journal names its tracks by bare file names inside the session folder;
// anything that could reach another folder is refused.
TEST_F(MeetingSessionFolderTree, resolvesOnlyFilesDirectlyInsideTheSessionFolder) {
    const QString folder = at(u"2025-03-04/standup"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(at(u"other"_s)));
    // Results come back with links resolved, so expected paths have to start from the canonical
    // folder.
    const QString real = canonical(folder);
    writeBytes(folder + u"/mic.wav"_s, "RIFF");
    writeBytes(at(u"other/mic.wav"_s), "RIFF");
    linkTo(at(u"other/mic.wav"_s), folder + u"/outside.wav"_s);
    linkTo(folder + u"/mic.wav"_s, folder + u"/inside.wav"_s);
    linkTo(at(u"other/gone.wav"_s), folder + u"/dangling.wav"_s);
    linkTo(u"/etc"_s, folder + u"/etc"_s);

    struct Case {
        QString relativePath;
        std::optional<QString> expected;
    };
    // A name is checked twice, by its text and by where it leads. Slashes, an empty name and
    // anything containing ".." are refused as text, even the harmless looking a..b.wav; so is an
    // embedded NUL, at which a system call would end the path. A link may stay only if its target
    // lies in the folder, and the answer is then the target, not the link. A name with nothing
    // behind it is accepted, but a dangling link is not.
    const Case cases[] = {
        {u"mic.wav"_s, real + u"/mic.wav"_s},
        {u"system.m4a"_s, real + u"/system.m4a"_s},  // need not exist yet
        {u"inside.wav"_s, real + u"/mic.wav"_s},
        {u"outside.wav"_s, std::nullopt},
        {u"dangling.wav"_s, std::nullopt},
        {u"etc"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"sub/mic.wav"_s, std::nullopt},
        {u"mic.wav/"_s, std::nullopt},
        {u"../mic.wav"_s, std::nullopt},
        {u".."_s, std::nullopt},
        {u"."_s, std::nullopt},
        {u"a..b.wav"_s, std::nullopt},
        {u"/etc/passwd"_s, std::nullopt},
        {u"mic\u0000.wav"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relativePath.toStdString());
        EXPECT_EQ(resolveSessionFile(c.relativePath, folder, m_ops), c.expected);
    }
}

TEST_F(MeetingSessionFolderTree, resolvesTheSessionFolderThroughALink) {
    const QString folder = at(u"2025-03-04/standup"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    linkTo(folder, at(u"linked"_s));
    // A link in place of the session folder itself is followed; the limit on links concerns the
    // entries inside it.
    EXPECT_EQ(resolveSessionFile(u"mic.wav"_s, at(u"linked"_s), m_ops), canonical(folder) + u"/mic.wav"_s);
}

TEST_F(MeetingSessionFolderTree, canonicalFormResolvesLinksThenStandardises) {
    ASSERT_TRUE(QDir().mkpath(at(u"real/day"_s)));
    linkTo(at(u"real"_s), at(u"via"_s));
    linkTo(at(u"loop-b"_s), at(u"loop-a"_s));
    linkTo(at(u"loop-a"_s), at(u"loop-b"_s));
    writeBytes(at(u"plain"_s), "x");
    const QString real = canonical(at(u"real"_s));
    EXPECT_EQ(canonicalMeetingPath(at(u"via/day"_s), m_ops), real + u"/day"_s);
    // Missing parts are allowed: new does not exist and is cancelled by the "..", and x stays at
    // the end as it is. Links are resolved first, so via has already become real.
    EXPECT_EQ(canonicalMeetingPath(at(u"via/new/../day/./x"_s), m_ops), real + u"/day/x"_s);
    EXPECT_EQ(canonicalMeetingPath(at(u"via/new/deeper"_s), m_ops), real + u"/new/deeper"_s);
    // A loop, a plain file used as a folder and an empty path have no canonical form. They give an
    // empty result, unlike a part that is merely missing.
    EXPECT_EQ(canonicalMeetingPath(at(u"loop-a/x"_s), m_ops), std::nullopt);
    EXPECT_EQ(canonicalMeetingPath(at(u"plain/x"_s), m_ops), std::nullopt);
    EXPECT_EQ(canonicalMeetingPath(QString(), m_ops), std::nullopt);
}

TEST_F(MeetingSessionFolderTree, trustsOnlyARealDiscardFolderDirectlyInTheRoot) {
    const QString root = at(u"Meetings"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"/.discard"_s));
    ASSERT_TRUE(QDir().mkpath(root + u"/2025-03-04/.discard"_s));
    ASSERT_TRUE(QDir().mkpath(root + u"/discard"_s));
    ASSERT_TRUE(QDir().mkpath(at(u"elsewhere/.discard"_s)));
    linkTo(root, at(u"root-link"_s));

    EXPECT_TRUE(isSafeDiscardDirectory(root + u"/.discard"_s, root, m_ops));
    // Root and candidate are both brought to canonical form, so a link to the root is accepted on
    // either side.
    EXPECT_TRUE(isSafeDiscardDirectory(at(u"root-link/.discard"_s), root, m_ops));
    EXPECT_TRUE(isSafeDiscardDirectory(root + u"/.discard"_s, at(u"root-link"_s), m_ops));
    // Each refusal here breaks a condition: the right name below a day folder, the wrong name in
    // the root, the right name outside the root, and a name that does not exist.
    EXPECT_FALSE(isSafeDiscardDirectory(root + u"/2025-03-04/.discard"_s, root, m_ops));
    EXPECT_FALSE(isSafeDiscardDirectory(root + u"/discard"_s, root, m_ops));
    EXPECT_FALSE(isSafeDiscardDirectory(at(u"elsewhere/.discard"_s), root, m_ops));
    EXPECT_FALSE(isSafeDiscardDirectory(root + u"/missing"_s, root, m_ops));

    const QString linkedRoot = at(u"LinkedMeetings"_s);
    ASSERT_TRUE(QDir().mkpath(linkedRoot));
    // Here the marker folder itself is the link. Its name and place are right and its target is a
    // real .discard folder, yet it is refused, unlike a link to the root.
    linkTo(at(u"elsewhere/.discard"_s), linkedRoot + u"/.discard"_s);
    EXPECT_FALSE(isSafeDiscardDirectory(linkedRoot + u"/.discard"_s, linkedRoot, m_ops));
}

class MeetingDiscardMarkers : public MeetingSessionFolderTree {
protected:
    // Creates the root but not the marker folder, so every test begins in the state where nothing
    // was ever discarded.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root())); }

public:
    // These helpers are public because the lambdas in the table of damaged markers call them
    // through a reference to this fixture from a derived test class, where protected access would
    // not compile.
    QString root() const { return at(u"Meetings"_s); }
    QString markerFolder() const { return root() + u"/.discard"_s; }
    // The session that names the file and the content are passed separately, so that a tombstone
    // can be filed under one session and speak of another.
    void writeTombstone(const QUuid& named, const QByteArray& bytes) {
        QDir().mkpath(markerFolder());
        writeBytes(meetingDiscardTombstonePath(root(), named), bytes);
    }
    MeetingDiscardMarkerState::Kind kindOf(const QUuid& session) {
        return readDiscardMarker(root(), session, m_ops).kind();
    }
};

TEST_F(MeetingDiscardMarkers, readsMissingUntilATombstoneNamesTheSession) {
    EXPECT_EQ(kindOf(kSession), MeetingDiscardMarkerState::Kind::missing);
    QDir().mkpath(markerFolder());
    // An empty marker folder reads the same as an absent one.
    EXPECT_EQ(kindOf(kSession), MeetingDiscardMarkerState::Kind::missing);

    // The file name is the lower-case id, the id inside upper case.
    writeTombstone(kSession, tombstoneOf(kSession).encoded());
    const MeetingDiscardMarkerState state = readDiscardMarker(root(), kSession, m_ops);
    EXPECT_EQ(state, MeetingDiscardMarkerState::valid(tombstoneOf(kSession)));
    EXPECT_EQ(kindOf(kOtherSession), MeetingDiscardMarkerState::Kind::missing);
}

TEST_F(MeetingDiscardMarkers, readsDamagedForAnythingUntrustworthy) {
    struct Case {
        const char* name;
        std::function<void(MeetingDiscardMarkers&)> plant;
    };
    // Each row has a file under the session's own name, so none may read as missing. Behind the
    // first link the content is valid, and being a link is enough to refuse it. Reading /dev/zero
    // would never reach an end. In the last row only spaces follow a good tombstone, which JSON
    // allows, so it is the size that counts against it.
    const Case cases[] = {
        {"tombstone of another session",
         [](MeetingDiscardMarkers& t) { t.writeTombstone(kSession, tombstoneOf(kOtherSession).encoded()); }},
        {"malformed", [](MeetingDiscardMarkers& t) { t.writeTombstone(kSession, "{\"sessionID\":"); }},
        {"link to a valid tombstone",
         [](MeetingDiscardMarkers& t) {
             writeBytes(t.at(u"kept.json"_s), tombstoneOf(kSession).encoded());
             QDir().mkpath(t.markerFolder());
             linkTo(t.at(u"kept.json"_s), meetingDiscardTombstonePath(t.root(), kSession));
         }},
        {"link to /dev/zero",
         [](MeetingDiscardMarkers& t) {
             QDir().mkpath(t.markerFolder());
             linkTo(u"/dev/zero"_s, meetingDiscardTombstonePath(t.root(), kSession));
         }},
        {"past the bound",
         [](MeetingDiscardMarkers& t) {
             t.writeTombstone(kSession,
                              tombstoneOf(kSession).encoded() + QByteArray(kMeetingDiscardTombstoneByteLimit, ' '));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the previous row would make symlink fail, as it does not replace an
        // existing entry.
        QDir(markerFolder()).removeRecursively();
        c.plant(*this);
        EXPECT_EQ(kindOf(kSession), MeetingDiscardMarkerState::Kind::damaged);
    }
}

// An unsafe marker folder could hold anything: every session counts as
// discarded, even one that has a good tombstone there.
TEST_F(MeetingDiscardMarkers, readsEverySessionDamagedBehindAnUnsafeMarkerFolder) {
    const QString elsewhere = at(u"elsewhere"_s);
    QDir().mkpath(elsewhere);
    // Removing the .discard part from the path puts the tombstone directly into elsewhere. Once
    // .discard links there, the file appears under exactly the name a lookup would use.
    writeBytes(meetingDiscardTombstonePath(elsewhere, kSession).replace(u"/.discard/"_s, u"/"_s),
               tombstoneOf(kSession).encoded());
    linkTo(elsewhere, markerFolder());
    EXPECT_EQ(kindOf(kSession), MeetingDiscardMarkerState::Kind::damaged);
    // This session has no tombstone even behind the link; with a real marker folder it would read
    // as missing.
    EXPECT_EQ(kindOf(kOtherSession), MeetingDiscardMarkerState::Kind::damaged);

    // Removes the link and not its target, which frees the name for a plain file. That second form
    // must give the same answer.
    ASSERT_EQ(::unlink(QFile::encodeName(markerFolder()).constData()), 0);
    writeBytes(markerFolder(), "not a folder");
    EXPECT_EQ(kindOf(kSession), MeetingDiscardMarkerState::Kind::damaged);
    EXPECT_EQ(kindOf(kOtherSession), MeetingDiscardMarkerState::Kind::damaged);
}

// Only the lower-case file name is the session's: a tombstone under another
// spelling neither marks it nor breaks it.
TEST_F(MeetingDiscardMarkers, looksOnlyAtTheLowerCaseFileName) {
    QDir().mkpath(markerFolder());
    writeBytes(markerFolder() + u"/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.json"_s, tombstoneOf(kSession).encoded());
    EXPECT_EQ(kindOf(kSession), MeetingDiscardMarkerState::Kind::missing);
}

// A marker folder whose presence cannot be told is not read as empty: that
// could bring a deleted meeting back.
TEST_F(MeetingDiscardMarkers, readsDamagedWhenTheMarkerFolderCannotBeLookedUp) {
    FaultInjectingFileOps ops;
    // Only a lookup that says the folder is absent may lead to missing; an input or output error
    // says nothing about it.
    ops.failPath(FileOps::Op::lstat, markerFolder(), EIO);
    EXPECT_EQ(readDiscardMarker(root(), kSession, ops).kind(), MeetingDiscardMarkerState::Kind::damaged);
    // The same tree read without the fault gives missing, so the failed lookup alone made the
    // difference.
    EXPECT_EQ(kindOf(kSession), MeetingDiscardMarkerState::Kind::missing);
}

} // namespace session_folders_test
