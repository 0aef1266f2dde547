#include "platform/volume/StatvfsVolumeCapacity.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/statvfs.h>

using namespace Qt::Literals::StringLiterals;

TEST(StatvfsVolumeCapacity, reportsWhatAnUnprivilegedWriterMayUse) {
    TempDir dir;
    struct statvfs info {};
    ASSERT_EQ(::statvfs(dir.path().toLocal8Bit().constData(), &info), 0);
    const std::optional<qint64> available = StatvfsVolumeCapacity::shared().availableBytes(dir.path());
    ASSERT_TRUE(available);
    // Other writers may change the figure between the two queries; a block
    // count taken in the wrong unit (f_bsize against f_frsize, f_bfree
    // against f_bavail) would be off by far more.
    EXPECT_NEAR(static_cast<double>(*available), static_cast<double>(info.f_bavail) * info.f_frsize, 64.0 * 1024 * 1024);
}

TEST(StatvfsVolumeCapacity, failsForAFolderThatIsNotThere) {
    try {
        StatvfsVolumeCapacity::shared().availableBytes(u"/nonexistent/folder"_s);
        FAIL() << "answered";
    } catch (const VolumeCapacityError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}
