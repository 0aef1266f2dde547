/*
 * Exercises SymlinkLocalAPIHelperInstaller on a real file system, with all paths under a temporary
 * folder. One path is syncHelperCopy, which takes the shipped helper to an installed copy; the
 * other is install, which points the full command and the short alias at that copy. The tests
 * drive the two separately, so those of install write the copy themselves. HelperFolders supplies
 * the paths, the small helpers read back links, modes and folder contents, and LogCapture holds
 * the log lines the installer is expected to write. Failures of the copy are provoked through
 * FaultInjectingFileOps in place of LinuxFileOps.
 */
#include "api/SymlinkLocalAPIHelperInstaller.h"

#include "core/LinuxFileOps.h"
#include "core/Redaction.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/TestFiles.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// This prefix plus the redacted path of the copy is a whole log line and is compared as such; the
// failure prefix is only matched at the start, since the error text follows it.
const QString kSyncedPrefix = u"[LocalAPI] CLI helper synced to "_s;
const QString kSyncFailedPrefix = u"[LocalAPI] CLI helper sync failed: "_s;

// Makes missing parent folders and replaces earlier content. The mode is set by chmod after the
// write, so the process's umask cannot take bits away from it.
void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Modification time at second `seconds` of 2026, so two files compare by it alone.
void setModified(const QString& path, time_t seconds) {
    // utimensat takes the access time first and the modification time second; the 250 are
    // nanoseconds, so the modification time is not a whole second.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 250}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Looks at the path itself and does not follow a link. For a path that does not exist lstat fails
// and the zeroed struct is returned, so isLink then answers false.
struct stat statOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Empty when the path is no symbolic link, so comparing it with a target also checks that a link
// is there.
QString linkOf(const QString& path) { return QFileInfo(path).symLinkTarget(); }

bool isLink(const QString& path) { return S_ISLNK(statOf(path).st_mode); }

// Hidden lists dot files and System lists dangling links, so a leftover temporary shows under
// either form. Names come sorted, which lets callers compare with a fixed list.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

constexpr time_t kShippedTime = 1767225600 + 3600;

// A shipped helper beside a program folder, a data folder for the copy and
// a home for the links, all in one temporary folder that may carry any
// characters.
class HelperFolders {
public:
    // m_home is built from m_root, so m_root has to stay declared before it.
    explicit HelperFolders(const QString& homeName = u"home"_s) : m_home(m_root.file(homeName)) {
        QDir().mkpath(m_home);
    }

    SymlinkLocalAPIHelperInstaller::Paths paths() const {
        // The order of the candidates matters: shipped() is the first, beside the program, and the
        // last is the packaged one.
        return {{m_home + u"/program/murmurscribe-cli"_s, m_home + u"/libexec/murmurscribe/murmurscribe-cli"_s},
                m_home + u"/data/Murmurscribe/bin/murmurscribe"_s,
                LocalAPICommandLinks::forHome(m_home)};
    }
    QString shipped() const { return paths().shippedHelperCandidates.constFirst(); }
    QString copy() const { return paths().installedHelperPath; }
    QString full() const { return paths().links.fullCommandPath; }
    QString alias() const { return paths().links.shortAliasPath; }
    QString home() const { return m_home; }

    // The time is set after the bytes, because writing them would move it to the present.
    void ship(const QByteArray& bytes, time_t modified = kShippedTime) const {
        writeFile(shipped(), bytes, 0755);
        setModified(shipped(), modified);
    }

private:
    TempDir m_root;
    QString m_home;
};

} // namespace

TEST(SymlinkLocalAPIHelperInstaller, linksBothCommandsAndSaysSoAgainWhenRunTwice) {
    // symlink(2) takes the path as bytes: no quoting can go wrong.
    for (const QString& homeName : {u"home"_s, u"it's \"Ann's\" home"_s, u"with  spaces $HOME `x`"_s}) {
        SCOPED_TRACE(homeName.toStdString());
        HelperFolders folders(homeName);
        writeFile(folders.copy(), "#!/bin/sh\n", 0755);
        // A full command left pointing at an older place is replaced.
        QDir().mkpath(QFileInfo(folders.full()).path());
        // The target is never created, so the link found by the first run is dangling.
        ASSERT_TRUE(QFile::link(folders.home() + u"/old/murmurscribe"_s, folders.full()));
        SymlinkLocalAPIHelperInstaller installer(folders.paths());
        // The second run meets links that are already right and has to report the same outcome.
        // The log capture is made anew in each run, so its one line is compared alone.
        for (int run = 0; run < 2; ++run) {
            LogCapture log;
            const auto outcome = installer.install();
            // The outer parentheses keep the comma inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(outcome.linkedPaths, (QStringList{folders.full(), folders.alias()}));
            EXPECT_FALSE(outcome.mqSkippedBecauseTaken);
            EXPECT_EQ(linkOf(folders.full()), folders.copy());
            EXPECT_EQ(linkOf(folders.alias()), folders.copy());
            EXPECT_EQ(log.lines(), QStringList{u"[LocalAPI] CLI installed: "_s + redactedPath(folders.full()) +
                                               u", "_s + redactedPath(folders.alias())});
        }
        EXPECT_EQ(namesIn(QFileInfo(folders.full()).path()), (QStringList{u"mq"_s, u"murmurscribe"_s}))
            << "no temporary link is left behind";
    }
}

TEST(SymlinkLocalAPIHelperInstaller, keepsAnAliasThatNamesSomethingElseAndReplacesADanglingOne) {
    struct Case {
        const char* name;
        // Makes what the alias is before the install.
        std::function<void(const HelperFolders&)> arrange;
        // True where the install has to leave the alias untouched, link only the full command and
        // report mq as skipped.
        bool aliasKept;
    };
    const Case cases[] = {
        {"another program's file",
         [](const HelperFolders& f) { writeFile(f.alias(), "other program\n", 0755); }, true},
        {"a link to another program",
         [](const HelperFolders& f) {
             writeFile(f.home() + u"/other/mq"_s, "other program\n", 0755);
             QFile::link(f.home() + u"/other/mq"_s, f.alias());
         },
         true},
        {"a dangling link of an earlier copy",
         [](const HelperFolders& f) { QFile::link(f.home() + u"/gone/bin/murmurscribe"_s, f.alias()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelperFolders folders;
        writeFile(folders.copy(), "#!/bin/sh\n", 0755);
        // QFile::link makes no folders, so the alias's folder has to exist before a case is
        // arranged.
        QDir().mkpath(QFileInfo(folders.alias()).path());
        c.arrange(folders);
        const QString before = linkOf(folders.alias());
        const QByteArray contentBefore = readFileBytes(folders.alias());
        LogCapture log;
        const auto outcome = SymlinkLocalAPIHelperInstaller(folders.paths()).install();
        EXPECT_EQ(linkOf(folders.full()), folders.copy());
        if (c.aliasKept) {
            EXPECT_EQ(outcome.linkedPaths, QStringList{folders.full()});
            EXPECT_TRUE(outcome.mqSkippedBecauseTaken);
            // For a plain file both values are empty, so there the comparison of contents is what
            // shows that the file survived.
            EXPECT_EQ(linkOf(folders.alias()), before);
            EXPECT_EQ(readFileBytes(folders.alias()), contentBefore);
            EXPECT_EQ(log.lines(), QStringList{u"[LocalAPI] CLI installed: "_s + redactedPath(folders.full()) +
                                               u" (mq skipped: name taken)"_s});
        } else {
            EXPECT_EQ(outcome.linkedPaths, (QStringList{folders.full(), folders.alias()}));
            EXPECT_FALSE(outcome.mqSkippedBecauseTaken);
            EXPECT_EQ(linkOf(folders.alias()), folders.copy());
        }
    }
}

TEST(SymlinkLocalAPIHelperInstaller, refusesWithoutACopyAndLinksNothing) {
    HelperFolders folders;
    SymlinkLocalAPIHelperInstaller installer(folders.paths());
    try {
        installer.install();
        // FAIL returns from the test, so the checks below are reached only after the expected
        // error was caught.
        FAIL() << "installed without a helper";
    } catch (const LocalAPIHelperInstaller::InstallError& error) {
        EXPECT_EQ(error.message(), u"helper missing — rebuild/update the app"_s);
        EXPECT_FALSE(error.isUserCancelled());
    }
    EXPECT_FALSE(isLink(folders.full()));
    EXPECT_FALSE(isLink(folders.alias()));
}

TEST(SymlinkLocalAPIHelperInstaller, syncCopiesAChangedHelperAndStaysSilentWhileItIsUnchanged) {
    HelperFolders folders;
    LogCapture log;
    const QString synced = kSyncedPrefix + redactedPath(folders.copy());

    // Nothing shipped, nothing done.
    SymlinkLocalAPIHelperInstaller::syncHelperCopy(folders.paths(), LinuxFileOps::shared());
    // Not even the folder for the copy is made.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folders.copy()).path()));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();

    folders.ship("#!/bin/sh\necho one\n");
    SymlinkLocalAPIHelperInstaller::syncHelperCopy(folders.paths(), LinuxFileOps::shared());
    EXPECT_EQ(readFileBytes(folders.copy()), "#!/bin/sh\necho one\n");
    // The mask drops the file type and leaves the permission bits.
    EXPECT_EQ(statOf(folders.copy()).st_mode & 07777, 0755u) << "the copy runs";
    EXPECT_EQ(log.lines(), QStringList{synced});

    log.clear();
    SymlinkLocalAPIHelperInstaller::syncHelperCopy(folders.paths(), LinuxFileOps::shared());
    EXPECT_TRUE(log.lines().isEmpty()) << "an unchanged helper is not copied again";

    // The same size with another modification time is another build.
    struct Change {
        const char* name;
        QByteArray bytes;
        time_t modified;
    };
    // Each change differs from the state before it in one respect besides its bytes. The first
    // helper has 19 bytes; "echo two" has 19 again but is 60 seconds newer; "echo three!" has 22
    // at that same time. Comparing size alone would miss the first change, time alone the second.
    const Change changes[] = {{"same size, newer", "#!/bin/sh\necho two\n", kShippedTime + 60},
                              {"other size, same time", "#!/bin/sh\necho three!\n", kShippedTime + 60}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        log.clear();
        folders.ship(change.bytes, change.modified);
        SymlinkLocalAPIHelperInstaller::syncHelperCopy(folders.paths(), LinuxFileOps::shared());
        EXPECT_EQ(readFileBytes(folders.copy()), change.bytes);
        // The copy carries the shipped file's time, not the moment of copying.
        EXPECT_EQ(statOf(folders.copy()).st_mtim.tv_sec, change.modified);
        EXPECT_EQ(log.lines(), QStringList{synced});
    }
    EXPECT_EQ(namesIn(QFileInfo(folders.copy()).path()), QStringList{u"murmurscribe"_s});
}

TEST(SymlinkLocalAPIHelperInstaller, aFailedCopyKeepsTheOldHelperAndLeavesNoTemporary) {
    struct Case {
        FileOps::Op op;
        int errorNumber;
        const char* logged;
    };
    // One failure for each of three steps of the replacement: writing the bytes, flushing them and
    // renaming the result into place.
    const Case cases[] = {
        {FileOps::Op::write, ENOSPC, "errno=ENOSPC"},
        {FileOps::Op::fsync, EIO, "errno=EIO"},
        {FileOps::Op::rename, EACCES, "errno=EACCES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        HelperFolders folders;
        folders.ship("#!/bin/sh\necho old\n");
        // The old copy is made with the real file operations, so that the fault below hits only
        // the update.
        SymlinkLocalAPIHelperInstaller::syncHelperCopy(folders.paths(), LinuxFileOps::shared());
        ASSERT_EQ(readFileBytes(folders.copy()), "#!/bin/sh\necho old\n");

        // Both size (25 bytes against 19) and time differ, so the sync has a reason to copy.
        folders.ship("#!/bin/sh\necho new build\n", kShippedTime + 60);
        FaultInjectingFileOps files;
        files.failNext(c.op, c.errorNumber);
        LogCapture log;
        // The failure must not escape as an exception, which would end the test; it shows only in
        // the log.
        SymlinkLocalAPIHelperInstaller::syncHelperCopy(folders.paths(), files);
        EXPECT_EQ(readFileBytes(folders.copy()), "#!/bin/sh\necho old\n");
        EXPECT_EQ(statOf(folders.copy()).st_mode & 07777, 0755u);
        // An assertion rather than an expectation, as the next lines index the first entry.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(kSyncFailedPrefix)) << log.lines()[0].toStdString();
        EXPECT_TRUE(log.lines()[0].contains(QLatin1String(c.logged))) << log.lines()[0].toStdString();
        EXPECT_EQ(namesIn(QFileInfo(folders.copy()).path()), QStringList{u"murmurscribe"_s});

        // Nothing is retried until the next launch, which then copies.
        SymlinkLocalAPIHelperInstaller::syncHelperCopy(folders.paths(), LinuxFileOps::shared());
        EXPECT_EQ(readFileBytes(folders.copy()), "#!/bin/sh\necho new build\n");
    }
}

TEST(SymlinkLocalAPIHelperInstaller, findsTheHelperBesideTheProgramOrInThePackage) {
    HelperFolders folders;
    // With neither candidate on disk the answer is no path at all, not an empty one.
    EXPECT_EQ(SymlinkLocalAPIHelperInstaller::shippedHelperPath(folders.paths()), std::nullopt);
    const QString packaged = folders.paths().shippedHelperCandidates.constLast();
    writeFile(packaged, "#!/bin/sh\n", 0755);
    EXPECT_EQ(SymlinkLocalAPIHelperInstaller::shippedHelperPath(folders.paths()), packaged);
    // Now both candidates exist and the one beside the program wins over the packaged one.
    folders.ship("#!/bin/sh\n");
    EXPECT_EQ(SymlinkLocalAPIHelperInstaller::shippedHelperPath(folders.paths()), folders.shipped());
}
