// The real program over a library folder and index that someone else made
// hostile: a stored folder that is no place for a library, an index that is
// not a regular file, an index with one bad row.
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kInitializationStartLine = u"Completing deferred VirevidState initialization"_s;
const QString kInitializationDoneLine = u"VirevidState initialization completed"_s;
// Ends at "reason=" so that a test can count the refusals for one reason, by adding it, and all
// refusals, by using the prefix as it is.
const QString kRefusalPrefix = u"[Storage] configured library folder refused (reason="_s;

// The names a library would leave in a folder it used.
const QStringList kLibraryEntries{u"messages.json"_s, u"Audio"_s, u"Transcripts"_s, u".pending-media-deletions"_s,
                                  u".murmurscribe-write-check"_s};

// Pads the number with zeros to twelve digits, so 1234 becomes
// "00000000-0000-4000-8000-000000001234": the shape of a UUID, and a different one for each row.
QString noteId(int n) {
    return u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QChar(u'0'));
}

// A minimal row as the library stores it.
QByteArray noteRow(int n) {
    // Both places marked %1 take the number and %2 takes the id, so row 2 has createdAt 2 and the
    // text "note 2".
    return uR"({"createdAt":%1,"id":"%2","text":"note %1","timestamp":"2026-12-16 10:00"})"_s.arg(n).arg(noteId(n))
        .toUtf8();
}

// A set drops order and duplicates, so it tells which notes are there and not how they are sorted.
// Bytes that do not parse as a JSON array give an empty set.
QSet<QString> idsIn(const QByteArray& index) {
    QSet<QString> ids;
    for (const QJsonValue& row : QJsonDocument::fromJson(index).array())
        ids.insert(row.toObject().value(u"id"_s).toString());
    return ids;
}

// Reads the entry itself and not what a link leads to. The mask drops the file type but keeps the
// set-id and sticky bits, so a comparison with 0700 also fails on one of those. A missing path
// gives 0, which no test here expects.
mode_t permissionsOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Uses lstat so that a dangling link counts as present too. The result keeps the order of `names`,
// which lets two calls for one folder be compared as lists.
QStringList entriesAt(const QString& folder, const QStringList& names) {
    QStringList present;
    for (const QString& name : names) {
        struct stat info {};
        if (::lstat(QFile::encodeName(folder + u'/' + name).constData(), &info) == 0)
            present.append(name);
    }
    return present;
}

// Starts the program, lets the deferred start-up run, then ends it as the
// session would.
void runUntilStartedThenTerminate(AppProcess& app) {
    app.start();
    ASSERT_TRUE(app.waitForLine(kInitializationStartLine));
    ASSERT_TRUE(app.waitForLine(kInitializationDoneLine));
    // A normal exit with code 0 shows that the program handles the signal and shuts down by
    // itself; QProcess would report a death by the signal as a crash.
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace

TEST(LibraryHostileExecutable, aStoredFolderThatIsNoPlaceForALibraryGivesWayToTheDefault) {
    struct Case {
        QString stored;
        QString reason;
    };
    const Case cases[] = {
        {u"/"_s, u"file_system_root"_s},
        {u"/proc/self/cwd"_s, u"system_folder"_s},
        {u"/tmp"_s, u"temporary_directory"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        IsolatedHome home;
        // "/proc/self/cwd" leads to the folder the program runs in.
        const QString workingFolder = home.home.file(u"cwd"_s);
        QDir().mkpath(workingFolder);
        // The test process has a /proc/self/cwd of its own, which leads elsewhere, so the
        // program's working folder is examined by its real path.
        const QString refusedPlace = c.stored == u"/proc/self/cwd" ? workingFolder : c.stored;
        // A shared place such as /tmp may hold entries of these names already, so the state before
        // the run is the measure and not an empty list.
        const QStringList before = entriesAt(refusedPlace, kLibraryEntries);
        home.writeSettings("[General]\ntranscriptBaseDirectoryPath=" + c.stored.toUtf8() + '\n');
        writeFileBytes(home.indexFile(), '[' + noteRow(1) + ']');

        AppProcess app(home.environment());
        app.setWorkingDirectory(workingFolder);
        runUntilStartedThenTerminate(app);

        // The space after the reason keeps a longer reason with the same beginning from matching.
        // Together with the next count it proves one refusal, for this reason and no other.
        EXPECT_EQ(app.countStartingWith(kRefusalPrefix + c.reason + u' '), 1);
        EXPECT_EQ(app.countStartingWith(kRefusalPrefix), 1);
        EXPECT_EQ(app.countStartingWith(u"[PersistenceBench] load=reload rows=1 "_s), 1)
            << "the default index was read";
        EXPECT_EQ(idsIn(readFileBytes(home.indexFile())), QSet<QString>{noteId(1)});
        EXPECT_EQ(entriesAt(refusedPlace, kLibraryEntries), before) << "nothing was made at the refused place";
        // QDir::isEmpty passes over hidden entries by default; the dot names a library would leave
        // are covered by the comparison above.
        EXPECT_TRUE(QDir(workingFolder).isEmpty());
        const QSettings settings(home.settingsFile(), QSettings::IniFormat);
        // The refusal holds for the run only: the user's stored choice stays in the settings as it
        // was.
        EXPECT_EQ(settings.value(u"transcriptBaseDirectoryPath"_s).toString(), c.stored);
    }
}

TEST(LibraryHostileExecutable, anIndexThatIsNotARegularFileIsLeftAloneAndNeverReadWithoutEnd) {
    struct Case {
        const char* name;
        // Returns nothing because the ASSERT macros inside the lambdas need a void function.
        std::function<void(const QString&)> plant;
    };
    const Case cases[] = {
        {"link to an endless device", [](const QString& index) { ASSERT_TRUE(QFile::link(u"/dev/zero"_s, index)); }},
        {"FIFO", [](const QString& index) { ASSERT_EQ(::mkfifo(QFile::encodeName(index).constData(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHome home;
        // Neither a link nor a FIFO can be made in a folder that does not exist.
        QDir().mkpath(home.libraryFolder());
        c.plant(home.indexFile());
        struct stat planted {};
        ASSERT_EQ(::lstat(QFile::encodeName(home.indexFile()).constData(), &planted), 0);

        AppProcess app(home.environment());
        runUntilStartedThenTerminate(app);

        EXPECT_EQ(app.count(u"TranscriptStorage: Failed to load messages: could not read messages.json "
                            u"(file#not_regular_file)"_s),
                  1);
        EXPECT_TRUE(
            app.lines().contains(u"[MessagePersistence] event=termination-flush skipped reason=index_not_loaded"_s));
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(home.indexFile()).constData(), &after), 0);
        // Replacing the entry through a rename would change the inode, and writing to it in place
        // would change the time. For the link these are the values of the link itself, as lstat
        // does not follow it.
        EXPECT_EQ(after.st_ino, planted.st_ino);
        EXPECT_EQ(after.st_mode, planted.st_mode);
        EXPECT_EQ(after.st_mtim.tv_sec, planted.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, planted.st_mtim.tv_nsec);
        // QDir lists a FIFO only with the System filter, and a dot file only with Hidden. With
        // both, the check below also catches a temporary file or a backup left beside the index.
        const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        EXPECT_EQ(QDir(home.libraryFolder()).entryList(everything), QStringList{u"messages.json"_s});
    }
}

TEST(LibraryHostileExecutable, oneBadRowAmongTwoThousandHidesNoOtherNote) {
    constexpr int kRows = 2000;
    constexpr int kBad = 1234;
    struct Case {
        const char* name;
        QByteArray badRow;
        // What the quarantine file should hold for the bad row, which need not be the row's own
        // bytes.
        QByteArray quarantined;
    };
    QByteArray invalidUtf8 = noteRow(kBad);
    // The byte 0xff occurs nowhere in valid UTF-8. The rest of the row stays sound JSON, so the
    // text is the sole trouble.
    invalidUtf8.replace("note ", "note \xff");
    QByteArray outOfRange = noteRow(kBad);
    // 1e400 is correct JSON grammar but beyond the largest double, about 1.8e308. The key is part
    // of the search so that the same digits in the id and the text stay.
    outOfRange.replace(QByteArray("\"createdAt\":") + QByteArray::number(kBad), "\"createdAt\":1e400");
    // Decoding turns the invalid byte into U+FFFD, so the first row is expected with the three
    // bytes of that character in its place. The second row is plain ASCII and is expected
    // unchanged.
    const Case cases[] = {
        {"invalid UTF-8 byte", invalidUtf8, QString::fromUtf8(invalidUtf8).toUtf8()},
        {"number out of range", outOfRange, outOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHome home;
        QByteArray index = "[";
        QSet<QString> goodIds;
        for (int n = 1; n <= kRows; ++n) {
            if (n > 1)
                index += ",\n";
            index += n == kBad ? c.badRow : noteRow(n);
            if (n != kBad)
                goodIds.insert(noteId(n));
        }
        index += "]";
        writeFileBytes(home.indexFile(), index);

        AppProcess app(home.environment());
        runUntilStartedThenTerminate(app);

        EXPECT_TRUE(
            app.lines().contains(u"TranscriptStorage: Salvaged 1999 message(s); quarantined 1 undecodable row(s)"_s));
        const QByteArray written = readFileBytes(home.indexFile());
        // Equality of the sets means that all 1999 good notes are in the rewritten index and that
        // the bad one has left it.
        EXPECT_EQ(idsIn(written), goodIds);
        const QStringList quarantine =
            QDir(home.libraryFolder()).entryList({u"messages.json.quarantined-rows-*.json"_s}, QDir::Files);
        ASSERT_EQ(quarantine.size(), 1);
        EXPECT_EQ(readFileBytes(home.libraryFolder() + u'/' + quarantine.constFirst()), '[' + c.quarantined + ']');
        const QStringList preserved = QDir(home.libraryFolder()).entryList({u"messages.json.corrupt-*"_s}, QDir::Files);
        ASSERT_EQ(preserved.size(), 1);
        // The whole index is kept byte for byte as well, so the invalid byte that the quarantine
        // file shows as U+FFFD can still be found here.
        EXPECT_EQ(readFileBytes(home.libraryFolder() + u'/' + preserved.constFirst()), index);
    }
}

TEST(LibraryHostileExecutable, theFoldersAndFilesTheLibraryCreatesAreTheUsersAlone) {
    IsolatedHome home;
    // A quarantined-rows file makes the start-up ask for the Imported folder.
    writeFileBytes(home.libraryFolder() + u"/messages.json.quarantined-rows-20260101-000000.json"_s, "[{}]");
    // Sets 0755 explicitly, whatever the umask of the test run, as the starting point for the
    // check that an existing folder is not tightened.
    QFile::setPermissions(home.libraryFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                    | QFile::ExeOther);

    AppProcess app(home.environment());
    runUntilStartedThenTerminate(app);

    EXPECT_EQ(permissionsOf(home.libraryFolder()), 0755u) << "an existing folder keeps its mode";
    EXPECT_EQ(permissionsOf(home.libraryFolder() + u"/Audio"_s), 0700u);
    EXPECT_EQ(permissionsOf(home.libraryFolder() + u"/Audio/Imported"_s), 0700u);
    EXPECT_EQ(permissionsOf(home.indexFile()), 0600u);

    // A library made from nothing: its folder too.
    IsolatedHome empty;
    AppProcess second(empty.environment());
    runUntilStartedThenTerminate(second);
    EXPECT_EQ(permissionsOf(empty.libraryFolder()), 0700u);
    EXPECT_EQ(permissionsOf(empty.indexFile()), 0600u);
}
