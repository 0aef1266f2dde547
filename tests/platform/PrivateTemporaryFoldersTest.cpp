#include "platform/tempdir/PrivateTemporaryFolders.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

TEST(PrivateTemporaryFolders, createsFoldersOnlyTheUserCanEnter) {
    TempDir dir;
    const QString root = dir.file(u"cache/tmp"_s);
    PrivateTemporaryFolders folders(LinuxFileOps::shared(), root);
    const QString folder = folders.folder(u"work"_s);
    EXPECT_EQ(folder, root + u"/work"_s);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // A second use checks again and finds them as they were.
    EXPECT_EQ(folders.folder(u"work"_s), folder);
}

// In the user's home, wherever the home lies, not in the shared temporary folder.
TEST(PrivateTemporaryFolders, defaultsToTheCacheFolderNeverTheSharedTmp) {
    PrivateTemporaryFolders folders(LinuxFileOps::shared());
    EXPECT_EQ(folders.root(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tmp"_s);
    EXPECT_TRUE(folders.root().startsWith(QDir::homePath() + u"/"_s)) << folders.root().toStdString();
}

// A folder of ours that an older build or a umask left open is narrowed.
TEST(PrivateTemporaryFolders, narrowsAFolderOfItsOwnThatOthersCouldEnter) {
    TempDir dir;
    const QString root = dir.file(u"tmp"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"/work"_s));
    ::chmod(QFile::encodeName(root + u"/work"_s).constData(), 0777);
    PrivateTemporaryFolders folders(LinuxFileOps::shared(), root);
    folders.folder(u"work"_s);
    EXPECT_EQ(modeOf(root + u"/work"_s), 0700u);
}

// A link in the folder's place, a file, or another user's folder could hand
// our files to someone else: each is refused, and nothing is changed there.
TEST(PrivateTemporaryFolders, refusesAFolderThatIsNotTheUsersOwn) {
    TempDir dir;
    const QString root = dir.file(u"tmp"_s);
    const QString elsewhere = dir.file(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    ASSERT_TRUE(QFile::link(elsewhere, root + u"/linked"_s));
    QFile(root + u"/plain"_s).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkpath(root + u"/foreign"_s));
    const bool canChown = ::chown(QFile::encodeName(root + u"/foreign"_s).constData(), 65534, 65534) == 0;
    PrivateTemporaryFolders folders(LinuxFileOps::shared(), root);

    QStringList names{u"linked"_s, u"plain"_s, u"../escape"_s, u".."_s};
    if (canChown)
        names.append(u"foreign"_s);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        try {
            folders.folder(name);
            ADD_FAILURE() << "accepted";
        } catch (const TemporaryFolderError& error) {
            EXPECT_EQ(error.kind(), TemporaryFolderError::Kind::untrusted);
        }
    }
    EXPECT_EQ(modeOf(elsewhere), 0755u);
}

TEST(PrivateTemporaryFolders, reportsAFolderThatCannotBeMade) {
    TempDir dir;
    FaultInjectingFileOps files;
    files.failNext(FileOps::Op::mkdir, EACCES);
    PrivateTemporaryFolders folders(files, dir.file(u"tmp"_s));
    try {
        folders.folder(u"work"_s);
        FAIL() << "made a folder";
    } catch (const TemporaryFolderError& error) {
        EXPECT_EQ(error.kind(), TemporaryFolderError::Kind::unavailable);
    }
}

// New files are the user's alone and never replace what is there, a link included.
TEST(PrivateTemporaryFolders, createsFilesExclusivelyForTheUser) {
    TempDir dir;
    const QString file = dir.file(u"new.partial"_s);
    const int fd = PrivateTemporaryFolders::createExclusive(LinuxFileOps::shared(), file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(PrivateTemporaryFolders::createExclusive(LinuxFileOps::shared(), file), -1);
    EXPECT_EQ(errno, EEXIST);

    const QString target = dir.file(u"target"_s);
    const QString link = dir.file(u"link.partial"_s);
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(PrivateTemporaryFolders::createExclusive(LinuxFileOps::shared(), link), -1);
    EXPECT_FALSE(QFile::exists(target));
}
