/*
 * A forked child builds a PrivateTestHome and calls exit(); the parent then checks that both of
 * the child's folders are gone and its own remain, learning the child's home path from a file.
 */
#include "support/PrivateTestHome.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// A process that ends in exit() leaves neither of its folders behind, and
// a forked child that does so leaves its parent's home alone.
TEST(PrivateTestHome, aProcessThatEndsInExitRemovesItsFoldersAndNotItsParents) {
    // The fast style forks without running main again, so the child inherits the list of live
    // homes and must skip its parent's by process ID.
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString parentRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString parentHome = qEnvironmentVariable("HOME");
    ASSERT_TRUE(QDir(parentRuntime).exists() && QDir(parentHome).exists());
    const TempDir temporary;
    // Kept apart from `temporary`, which must end up empty.
    const TempDir report;
    const QString homeFile = report.file(QStringLiteral("home"));
    // TMPDIR is set before the home is made, so the runtime folder lands in `temporary`; _Exit(2)
    // skips the exit handlers and fails the expected code 0.
    EXPECT_EXIT(
        {
            qputenv("TMPDIR", QFile::encodeName(temporary.path()));
            const PrivateTestHome home;
            QFile file(homeFile);
            if (!file.open(QIODevice::WriteOnly) || file.write(qgetenv("HOME")) <= 0)
                std::_Exit(2);
            file.close();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(entriesOf(temporary.path()), QStringList());
    QFile file(homeFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString childHome = QFile::decodeName(file.readAll());
    EXPECT_FALSE(childHome.isEmpty());
    // Rules out that the child reported the home it inherited.
    EXPECT_NE(childHome, parentHome);
    EXPECT_FALSE(QDir(childHome).exists()) << childHome.toStdString();
    EXPECT_TRUE(QDir(parentRuntime).exists());
    EXPECT_TRUE(QDir(parentHome).exists());
}
