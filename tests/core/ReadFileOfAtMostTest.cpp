#include "core/FileOps.h"
#include "core/LinuxFileOps.h"

#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A file of the limit's size is read whole; one byte more, or none at all,
// reads as nothing.
TEST(ReadFileOfAtMost, readsAFileUpToTheLimitAndNothingLarger) {
    TempDir dir;
    writeFileBytes(dir.file(u"four"_s), "abcd");
    writeFileBytes(dir.file(u"five"_s), "abcde");
    LinuxFileOps& files = LinuxFileOps::shared();
    EXPECT_EQ(readFileOfAtMost(files, dir.file(u"four"_s), 4), QByteArray("abcd"));
    EXPECT_EQ(readFileOfAtMost(files, dir.file(u"five"_s), 4), std::nullopt);
    EXPECT_EQ(readFileOfAtMost(files, dir.file(u"missing"_s), 4), std::nullopt);
}
