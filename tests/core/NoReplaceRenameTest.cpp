/*
 * Checks a rename that must not overwrite its target, first with scripted system calls and then on
 * real files. The scripted run starts with renameat2, falls back to link and unlink, and where
 * links are refused too, to lstat and a plain rename. ScriptedSteps supplies the outcome of the
 * calls and records their order, so a case is judged by result, errno and path taken.
 */
#include "core/LinuxFileOps.h"

#include "support/TempDir.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// System calls that answer what the case says and record what was asked.
struct ScriptedSteps {
    int renameNoReplaceErrno = 0;
    int linkErrno = 0;
    int unlinkFromErrno = 0;
    // By default the target is absent, the one lstat answer after which the plain rename may go
    // ahead.
    int lstatErrno = ENOENT;
    QStringList calls;

    // The steps capture this, so the ScriptedSteps object must stay in place for as long as they
    // are used.
    NoReplaceRenameSteps steps() {
        const auto answer = [](int error) {
            errno = error;
            return error == 0 ? 0 : -1;
        };
        return {
            [this, answer](const char*, const char*) { calls << u"renameat2"_s; return answer(renameNoReplaceErrno); },
            [this, answer](const char*, const char*) { calls << u"link"_s; return answer(linkErrno); },
            [this, answer](const char* path) {
                // The path is recorded because unlink has two roles: on "from" it completes the
                // move, on "to" it takes the new link back.
                calls << u"unlink "_s + QString::fromUtf8(path);
                // Undoing the link succeeds and sets errno to 0, so the case that expects EACCES
                // passes only if the first error is kept across the undo.
                return answer(QByteArrayView(path) == "from" ? unlinkFromErrno : 0);
            },
            [this, answer](const char*, struct stat*) { calls << u"lstat"_s; return answer(lstatErrno); },
            [this, answer](const char*, const char*) { calls << u"rename"_s; return answer(0); },
        };
    }
};

} // namespace

TEST(NoReplaceRename, fallsBackOnlyWhereTheFileSystemLacksTheCallAndNeverReplaces) {
    struct Case {
        const char* name;
        int renameNoReplaceErrno;
        int linkErrno;
        int unlinkFromErrno;
        int lstatErrno;
        int result;
        int error;
        QStringList calls;
    };
    // In "target present" renameat2 and link are both unsupported, lstat then finds something, and
    // the result is EEXIST with no rename. An lstat that fails with EIO leaves the target unknown,
    // which must stop the rename as well.
    const Case cases[] = {
        {"supported", 0, 0, 0, ENOENT, 0, 0, {u"renameat2"_s}},
        {"target exists", EEXIST, 0, 0, ENOENT, -1, EEXIST, {u"renameat2"_s}},
        {"other failure", EACCES, 0, 0, ENOENT, -1, EACCES, {u"renameat2"_s}},
        {"no flag: hard link", EINVAL, 0, 0, ENOENT, 0, 0, {u"renameat2"_s, u"link"_s, u"unlink from"_s}},
        {"no flag: link finds the target", EINVAL, EEXIST, 0, ENOENT, -1, EEXIST, {u"renameat2"_s, u"link"_s}},
        {"no flag: unlink fails, link undone", EINVAL, 0, EACCES, ENOENT, -1, EACCES,
         {u"renameat2"_s, u"link"_s, u"unlink from"_s, u"unlink to"_s}},
        {"no links: target absent", EINVAL, EPERM, 0, ENOENT, 0, 0,
         {u"renameat2"_s, u"link"_s, u"lstat"_s, u"rename"_s}},
        {"no links: target present", ENOSYS, ENOTSUP, 0, 0, -1, EEXIST, {u"renameat2"_s, u"link"_s, u"lstat"_s}},
        {"no links: target unknown", EINVAL, EPERM, 0, EIO, -1, EIO, {u"renameat2"_s, u"link"_s, u"lstat"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSteps script {c.renameNoReplaceErrno, c.linkErrno, c.unlinkFromErrno, c.lstatErrno, {}};
        errno = 0;
        const int result = renameWithoutReplacing(script.steps(), "from", "to");
        // Taken at once, before the checks below can change errno.
        const int error = errno;
        EXPECT_EQ(result, c.result);
        // After a success errno has no defined meaning, so it is compared only for failures.
        if (c.result != 0) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(script.calls, c.calls);
    }
}

TEST(NoReplaceRename, theRealCallMovesAndNeverOverwrites) {
    TempDir dir;
    const QByteArray from = QFile::encodeName(dir.file(u"from"_s));
    const QByteArray to = QFile::encodeName(dir.file(u"to"_s));
    QFile source(dir.file(u"from"_s));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.close();
    QFile existing(dir.file(u"taken"_s));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();

    // Must succeed for the test to go on, as the next rename uses the moved file as its source.
    ASSERT_EQ(LinuxFileOps::shared().renameNoReplace(from.constData(), to.constData()), 0);
    EXPECT_FALSE(QFile::exists(dir.file(u"from"_s)));
    EXPECT_EQ(LinuxFileOps::shared().renameNoReplace(to.constData(), QFile::encodeName(dir.file(u"taken"_s)).constData()),
              -1);
    EXPECT_EQ(errno, EEXIST);
    // Reads the target again, since an error code alone would not show that its content survived.
    QFile taken(dir.file(u"taken"_s));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "keep");
}
