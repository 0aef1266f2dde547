/*
 * Checks the recovery WAV writer by reading its file back from disk and comparing raw header bytes
 * and samples. The fixture gives a test its own folder and path, and the writer gets either the
 * real file operations or a fault-injecting set that fails chosen writes or syncs with a given
 * errno and counts calls. Blocks enter through append, and the two header sizes are compared
 * before and after a checkpoint, after finish, or after the writer is destroyed. Sizes are in
 * bytes at two bytes a sample behind a 44-byte header, and the RIFF size is the data size plus 36.
 */
#include "meeting/capture/SystemAudioCrashRecoveryWriter.h"

#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened reads as an empty array, just like an empty file, so it takes a
// size check to show there is a header to index.
QByteArray recoveryContents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// There is no bounds check: offset + 4 must lie within the bytes. The tests use offset 4 for the
// RIFF size and 40 for the data size.
quint32 recoverySizeAt(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The default 0.25 is stored as 8192 (0.25 × 32767 = 8191.75, rounded), which the checkpoint test
// looks for in the first sample.
std::vector<float> recoveryBlock(std::size_t count, float value = 0.25f) {
    return std::vector<float>(count, value);
}

class SystemAudioCrashRecoveryWriterTest : public ::testing::Test {
protected:
    TempDir folder;
    // Initialised from folder, so it has to be declared after it.
    QString path = folder.file(u"system-recovery.wav"_s);
};

} // namespace

TEST_F(SystemAudioCrashRecoveryWriterTest, headerHoldsTheFormatAndBothSizes) {
    const QByteArray header = SystemAudioCrashRecoveryWriter::wavHeader(160'000);
    ASSERT_EQ(header.size(), 44);
    EXPECT_EQ(header.mid(0, 4), "RIFF");
    EXPECT_EQ(recoverySizeAt(header, 4), 160'036u);
    EXPECT_EQ(header.mid(8, 4), "WAVE");
    EXPECT_EQ(header.mid(12, 4), "fmt ");
    struct Field { int offset; int size; quint32 value; };
    // WAV format fields as offset, width and value: a 16-byte format chunk, PCM (1), one channel,
    // 16000 samples a second, 16000 × 2 = 32000 bytes a second, 2 bytes a frame, 16 bits, and the
    // data size as passed in.
    const Field fields[] = {{16, 4, 16}, {20, 2, 1}, {22, 2, 1}, {24, 4, 16'000}, {28, 4, 32'000},
                            {32, 2, 2},  {34, 2, 16}, {40, 4, 160'000}};
    for (const Field& field : fields) {
        SCOPED_TRACE(field.offset);
        const quint32 value = field.size == 2 ? qFromLittleEndian<quint16>(header.constData() + field.offset)
                                              : recoverySizeAt(header, field.offset);
        EXPECT_EQ(value, field.value);
    }
    EXPECT_EQ(header.mid(36, 4), "data");
    // The largest data size that still fits: 4294967259 + 36 = 4294967295, the highest 32-bit
    // value.
    EXPECT_EQ(recoverySizeAt(SystemAudioCrashRecoveryWriter::wavHeader(4'294'967'259u), 4), 4'294'967'295u);
}

TEST_F(SystemAudioCrashRecoveryWriterTest, convertsSamplesToSixteenBitsHalfAwayFromZero) {
    struct Case { float in; std::int16_t out; };
    // 0.5 × 32767 = 16383.5 goes to 16384 and its negative to -16384. Finite values beyond ±1 are
    // clamped, so -32768 does not occur here, while infinities become 0 like NaN instead of
    // clamping to full scale.
    const Case cases[] = {
        {1.5f, 32767}, {1.0f, 32767}, {0.5f, 16384}, {-0.5f, -16384}, {-1.0f, -32767}, {-1.5f, -32767},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0}, {0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SystemAudioCrashRecoveryWriter::pcmSample(c.in), c.out);
    }
}

TEST_F(SystemAudioCrashRecoveryWriterTest, aCopyFinishedWithoutSamplesIsTheBareHeader) {
    {
        SystemAudioCrashRecoveryWriter writer(path, LinuxFileOps::shared());
        writer.append({});
        // With no samples stored, finish answers false but leaves the file in place with its
        // header.
        EXPECT_FALSE(writer.finish());
    }
    const QByteArray bytes = recoveryContents(path);
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(recoverySizeAt(bytes, 4), 36u);
    EXPECT_EQ(recoverySizeAt(bytes, 40), 0u);
}

// A copy let go without finish() still holds every block handed to it, with
// its sizes: the program's objects may go while a meeting records.
TEST_F(SystemAudioCrashRecoveryWriterTest, aCopyLetGoUnfinishedKeepsEveryBlockHandedToIt) {
    {
        // The inner scope destroys the writer before the file is read, and that destruction is
        // what this test is about.
        SystemAudioCrashRecoveryWriter writer(path, LinuxFileOps::shared());
        for (int block = 0; block < 50; ++block)
            writer.append(recoveryBlock(320));
    }
    const QByteArray bytes = recoveryContents(path);
    // 50 × 320 = 16000 samples are far short of a checkpoint, so the sizes read below can only
    // have been written as the writer went away.
    ASSERT_EQ(bytes.size(), 44 + 50 * 320 * 2);
    EXPECT_EQ(recoverySizeAt(bytes, 40), 50u * 320u * 2u);
    EXPECT_EQ(recoverySizeAt(bytes, 4), 50u * 320u * 2u + 36u);
}

// The header moves only at whole checkpoints of 80000 samples, so a killed
// program leaves it describing the data up to the last one.
TEST_F(SystemAudioCrashRecoveryWriterTest, rewritesSizesAndSyncsEveryEightyThousandSamples) {
    // No failure is scripted here; the fault-injecting operations serve to count the fsync calls.
    FaultInjectingFileOps files;
    SystemAudioCrashRecoveryWriter writer(path, files);
    writer.append(recoveryBlock(40'000));
    // 40000 + 39999 leaves the copy one sample short of the checkpoint: the samples are already in
    // the file, but the header still says 0 data bytes.
    writer.append(recoveryBlock(39'999));
    EXPECT_EQ(writer.storedSampleCount(), 79'999);
    QByteArray bytes = recoveryContents(path);
    EXPECT_EQ(bytes.size(), 44 + 2 * 79'999);
    EXPECT_EQ(recoverySizeAt(bytes, 4), 36u);
    EXPECT_EQ(recoverySizeAt(bytes, 40), 0u);
    EXPECT_EQ(files.count(FileOps::Op::fsync), 0);

    // The sample that completes the checkpoint: 80000 × 2 = 160000 data bytes, and one fsync goes
    // with the rewrite.
    writer.append(recoveryBlock(1));
    EXPECT_EQ(writer.storedSampleCount(), 80'000);
    bytes = recoveryContents(path);
    EXPECT_EQ(recoverySizeAt(bytes, 4), 160'036u);
    EXPECT_EQ(recoverySizeAt(bytes, 40), 160'000u);
    EXPECT_EQ(files.count(FileOps::Op::fsync), 1);
    // Appends after the rewrite still go to the end.
    writer.append(recoveryBlock(10, -1.0f));
    EXPECT_TRUE(writer.finish());
    bytes = recoveryContents(path);
    ASSERT_EQ(bytes.size(), 44 + 2 * 80'010);
    EXPECT_EQ(recoverySizeAt(bytes, 40), 160'020u);
    // The first and last samples together show that the rewrite at the front of the file neither
    // moved the append position nor overwrote audio.
    EXPECT_EQ(qFromLittleEndian<qint16>(bytes.constData() + bytes.size() - 2), -32767);
    EXPECT_EQ(qFromLittleEndian<qint16>(bytes.constData() + 44), 8192);
}

TEST_F(SystemAudioCrashRecoveryWriterTest, creatingOverAnExistingFileFailsAndLeavesItUntouched) {
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an earlier meeting");
    existing.close();
    try {
        // Creation has to be exclusive: opening with truncation would destroy the only copy of an
        // earlier meeting.
        SystemAudioCrashRecoveryWriter writer(path, LinuxFileOps::shared());
        FAIL() << "created over an existing copy";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), EEXIST);
    }
    EXPECT_EQ(recoveryContents(path), "an earlier meeting");
}

TEST_F(SystemAudioCrashRecoveryWriterTest, aHeaderThatCannotBeWrittenFailsCreationAndLeavesNoFile) {
    FaultInjectingFileOps files;
    // The header is the first write, made in the constructor, so this failure strikes creation
    // itself.
    files.failNext(FileOps::Op::write, ENOSPC);
    try {
        SystemAudioCrashRecoveryWriter writer(path, files);
        FAIL() << "created without its header";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOSPC);
    }
    // A leftover file would make the next creation at this path fail with EEXIST, as in the test
    // above.
    EXPECT_FALSE(QFile::exists(path));
}

// A full disk does not end the copy: the blocks it refuses (the silence owed
// for the first of them included) are written as silence of their length in
// front of the next block it takes, so every later sample keeps its time.
TEST_F(SystemAudioCrashRecoveryWriterTest, goesOnOnTheMeetingsClockAfterTheDiskRefusedBlocks) {
    struct Case { const char* name; int storedBefore; int refusedBlocks; };
    // In the last case the first block is refused itself, and the next two are refused at the
    // silence owed before them.
    const Case cases[] = {
        {"one block", 100, 1},
        {"nothing stored before", 0, 1},
        {"three blocks, two of them refused at their silence", 100, 3},
    };
    constexpr int kRefusedBlock = 50;
    constexpr int kAfter = 200;
    const std::int16_t before = SystemAudioCrashRecoveryWriter::pcmSample(0.25f);
    const std::int16_t after = SystemAudioCrashRecoveryWriter::pcmSample(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const QString file = here.file(u"system-recovery.wav"_s);
        FaultInjectingFileOps files;
        LogCapture log;
        SystemAudioCrashRecoveryWriter writer(file, files);
        if (c.storedBefore > 0)
            writer.append(recoveryBlock(std::size_t(c.storedBefore), 0.25f));
        EXPECT_EQ(writer.storedSampleCount(), c.storedBefore);
        // One failure is queued for each refused block. An append whose silence is refused must
        // not go on to try its own samples, or it would use up two failures and a later block
        // would be stored too early.
        for (int refused = 0; refused < c.refusedBlocks; ++refused)
            files.failNext(FileOps::Op::write, ENOSPC);
        for (int refused = 0; refused < c.refusedBlocks; ++refused)
            writer.append(recoveryBlock(kRefusedBlock, 0.75f));
        EXPECT_EQ(writer.storedSampleCount(), c.storedBefore);
        writer.append(recoveryBlock(kAfter, 0.5f));
        // For the last case 3 × 50 = 150 samples of silence, so 100 + 150 + 200 = 450 stored
        // samples and 900 data bytes.
        const std::int64_t silence = std::int64_t(c.refusedBlocks) * kRefusedBlock;
        const std::int64_t stored = c.storedBefore + silence + kAfter;
        EXPECT_EQ(writer.storedSampleCount(), stored);
        EXPECT_TRUE(writer.finish());

        const QByteArray bytes = recoveryContents(file);
        ASSERT_EQ(bytes.size(), 44 + 2 * stored);
        EXPECT_EQ(recoverySizeAt(bytes, 40), std::uint32_t(2 * stored));
        for (std::int64_t at = 0; at < stored; ++at) {
            // Three ranges in order: what was stored before, zeros for the refused blocks, then
            // the later block. The refused value 0.75 must not turn up anywhere.
            const std::int16_t expected = at < c.storedBefore ? before : at < c.storedBefore + silence ? 0 : after;
            ASSERT_EQ(qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * at), expected) << at;
        }
        // One line for the whole run of refusals, not one for each block.
        EXPECT_EQ(log.countStartingWith(u"[SystemAudioRecovery] write failed at %1 samples; the copy goes on, with "
                                        u"silence for what the disk refuses: "_s.arg(c.storedBefore)),
                  1);
        EXPECT_EQ(log.count(u"[SystemAudioRecovery] recovery copy kept on the meeting's clock: %1 samples the disk "
                            u"refused written as silence"_s.arg(silence)),
                  1);
    }
}

// A size rewrite that fails keeps the copy and its samples: the next
// blocks are written, and the finish writes the sizes.
TEST_F(SystemAudioCrashRecoveryWriterTest, aFailedSizeRewriteIsTriedAgainAndTheCopyGoesOn) {
    FaultInjectingFileOps files;
    LogCapture log;
    SystemAudioCrashRecoveryWriter writer(path, files);
    files.failNext(FileOps::Op::fsync, ENOSPC);
    writer.append(recoveryBlock(80'000));
    writer.append(recoveryBlock(200));
    EXPECT_EQ(writer.storedSampleCount(), 80'200);
    EXPECT_TRUE(writer.finish());
    // The failed sync at 80000 samples and the one in finish. The 200 samples in between do not
    // reach another checkpoint.
    EXPECT_EQ(files.count(FileOps::Op::fsync), 2);
    const QByteArray bytes = recoveryContents(path);
    ASSERT_EQ(bytes.size(), 44 + 2 * 80'200);
    EXPECT_EQ(recoverySizeAt(bytes, 4), 2u * 80'200 + 36);
    EXPECT_EQ(recoverySizeAt(bytes, 40), 2u * 80'200);
    EXPECT_EQ(log.countStartingWith(u"[SystemAudioRecovery] size rewrite failed at 80000 samples; tried again at "
                                    u"the next checkpoint: "_s),
              1);
}

// Past 4294967259 data bytes the RIFF size no longer fits: the header keeps
// its last sizes. A sparse file stands in for the 37 hours of samples.
TEST_F(SystemAudioCrashRecoveryWriterTest, sizesPastTheThirtyTwoBitLimitAreNotWritten) {
    const QByteArray header = SystemAudioCrashRecoveryWriter::wavHeader(1000);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, header.constData(), size_t(header.size())), header.size());
    // Growing the file this way leaves the file position at 44, so the position check at the end
    // shows that the rewrite itself moved to the end.
    ASSERT_EQ(::ftruncate(fd, off_t(44) + off_t(4'294'967'300LL)), 0);
    using Checkpoint = SystemAudioCrashRecoveryWriter::Checkpoint;

    // 2147483630 × 2 = 4294967260 bytes, one more than the limit. One sample fewer gives
    // 4294967258, and with the 36 added 4294967294, which still fits.
    EXPECT_EQ(SystemAudioCrashRecoveryWriter::rewriteSizes(LinuxFileOps::shared(), fd, 2'147'483'630),
              Checkpoint::beyondLimit);
    QByteArray bytes(44, '\0');
    // pread takes its own offset and so does not disturb the position checked at the end.
    ASSERT_EQ(::pread(fd, bytes.data(), 44, 0), 44);
    EXPECT_EQ(recoverySizeAt(bytes, 4), 1036u);
    EXPECT_EQ(recoverySizeAt(bytes, 40), 1000u);

    EXPECT_EQ(SystemAudioCrashRecoveryWriter::rewriteSizes(LinuxFileOps::shared(), fd, 2'147'483'629),
              Checkpoint::written);
    ASSERT_EQ(::pread(fd, bytes.data(), 44, 0), 44);
    EXPECT_EQ(recoverySizeAt(bytes, 4), 4'294'967'294u);
    EXPECT_EQ(recoverySizeAt(bytes, 40), 4'294'967'258u);
    // Back at the end, where the next recoveryBlock goes.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), off_t(44) + off_t(4'294'967'300LL));
    ::close(fd);
}
