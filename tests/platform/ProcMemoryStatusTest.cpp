/*
 * Checks the memory reading on a made-up proc folder, where the expected number is known, and once
 * on the real one, where only a lower bound can be. The pressure tests ask whether watchPressure
 * accepts a callback, not whether it is ever called. The last one depends on the kernel and is
 * skipped where pressure information is missing, unless CI is set, when it fails.
 */
#include "platform/memory/ProcMemoryStatus.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(ProcMemoryStatus, readsTheResidentPagesOfStatm) {
    TempDir proc;
    // The second field is the resident count. With pages of 4096 bytes, 2560 of them are exactly
    // 10 MB, while the first field, 90000, would give about 351.6.
    write(proc.file(u"self/statm"_s), "90000 2560 300 10 0 800 0\n");
    const double pageMB = static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1'048'576.0;
    EXPECT_DOUBLE_EQ(ProcMemoryStatus(proc.path()).residentMemoryMB(), 2'560 * pageMB);
    EXPECT_GT(ProcMemoryStatus().residentMemoryMB(), 1.0);
}

TEST(ProcMemoryStatus, answersZeroWhenStatmCannotBeRead) {
    TempDir proc;
    EXPECT_EQ(ProcMemoryStatus(proc.path()).residentMemoryMB(), 0);
    // Now the file can be opened but holds no numbers; the answer is the same 0 as for the missing
    // file.
    write(proc.file(u"self/statm"_s), "garbage\n");
    EXPECT_EQ(ProcMemoryStatus(proc.path()).residentMemoryMB(), 0);
}

TEST(ProcMemoryStatus, saysSoWhenThereIsNoPressureInformation) {
    TempDir proc;
    LogCapture log;
    ProcMemoryStatus status(proc.path());
    EXPECT_FALSE(status.watchPressure([](MemoryStatus::Pressure) {}));
    EXPECT_EQ(log.lines(), QStringList{u"[ProcMemoryStatus] memory pressure is not watched errno=ENOENT"_s});
}

// Where the kernel has PSI, triggers are accepted and the watcher thread
// ends with the object.
TEST(ProcMemoryStatus, watchesTheKernelsPressureWhereItExists) {
    if (!QFile::exists(u"/proc/pressure/memory"_s)) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "the CI kernel has no pressure stall information";
        GTEST_SKIP() << "this kernel has no pressure stall information";
    }
    ProcMemoryStatus status;
    EXPECT_TRUE(status.watchPressure([](MemoryStatus::Pressure) {}));
    EXPECT_TRUE(status.watchPressure([](MemoryStatus::Pressure) {}));
}
