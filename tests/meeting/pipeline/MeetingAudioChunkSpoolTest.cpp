/*
 * Exercises the spool that cuts the samples of two audio streams into windows of fixed size and
 * parks each as a 16-bit file or, if that cannot be written, in memory. A window appears once
 * enough samples have been appended; a take with flush also makes one of the remainder, and
 * loading a window consumes its file. A reset empties the spool and restarts its sample positions,
 * a clean-up removes its folder, and a sweep removes folders whose spools are gone. After an
 * append the tests await a count or a take before they inspect the folder.
 */
#include "meeting/pipeline/MeetingAudioChunkSpool.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "meeting/capture/SystemAudioCrashRecoveryWriter.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace meeting_audio_chunk_spool_test {

// 0.1 s windows at 16 kHz: 1600 samples each.
constexpr double kSpoolInterval = 0.1;
constexpr int kSpoolRate = 16000;

// Rises by 0.005 per sample and starts over after 100, so it spans from to from + 0.495 and
// neighbouring samples differ. With the starting values used here it stays below 1 and is not
// clipped.
std::vector<float> ramp(std::size_t count, float from = 0.0f) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = from + float(i % 100) / 200.0f;
    return samples;
}

// Hidden and system entries are listed too, so that a stray file cannot go unnoticed. Sorting by
// name gives the lists a fixed order to compare.
QStringList spoolFiles(const MeetingAudioChunkSpool& spool) {
    return QDir(spool.rootDirectory()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// An empty name means that the window is held in memory.
QString fileNameOf(const PendingMeetingAudioChunk& chunk) {
    const auto* file = std::get_if<MeetingAudioChunkStorage::Pcm16File>(&chunk.storage.location);
    return file ? QFileInfo(file->path).fileName() : QString();
}

// Uses lstat, so a link would show its own mode and not its target's. A failure gives 0, which
// matches none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type but keeps the set-id and sticky bits, so a comparison with 0600 or 0700
    // covers those as well.
    return info.st_mode & 07777;
}

// The spool comes last because it is built from the folders and files declared before it.
struct SpoolRig {
    TempDir home;
    FaultInjectingFileOps files;
    PrivateTemporaryFolders folders{files, home.file(u"cache/tmp"_s)};
    MeetingAudioChunkSpool spool{files, folders, kSpoolRate, kSpoolInterval};

    // The default limit is higher than the number of windows that the tests relying on it create,
    // so it does not cut their results short.
    std::vector<PendingMeetingAudioChunk> take(bool flush, int limit = 10) {
        return runTask(spool.takePendingChunks(flush, limit));
    }
};

} // namespace meeting_audio_chunk_spool_test

using namespace meeting_audio_chunk_spool_test;

TEST(MeetingAudioChunkSpool, sizesWindowsFromTheIntervalAtLeastOneSample) {
    SpoolRig rig;
    EXPECT_EQ(rig.spool.samplesPerChunk(), 1600);
    MeetingAudioChunkSpool thirty(rig.files, rig.folders, kSpoolRate, 30.0);
    EXPECT_EQ(thirty.samplesPerChunk(), 480000);
    // 0.00001 s at 16000 Hz is 0.16 of a sample; a window of zero samples could not advance, so
    // the size is raised to 1.
    MeetingAudioChunkSpool tiny(rig.files, rig.folders, kSpoolRate, 0.00001);
    EXPECT_EQ(tiny.samplesPerChunk(), 1);
    tiny.append({0.1f, 0.2f, 0.3f}, MeetingAudioStream::system);
    const std::vector<PendingMeetingAudioChunk> windows = runTask(tiny.takePendingChunks(false, 10));
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[2].window, (MeetingAudioChunkWindow{2, 1}));
}

TEST(MeetingAudioChunkSpool, writesFullWindowsAsNamedLittleEndianFilesAndKeepsTheRest) {
    SpoolRig rig;
    // An empty append makes no window.
    rig.spool.append({}, MeetingAudioStream::system);
    EXPECT_EQ(runTask(rig.spool.pendingCount()), 0);

    std::vector<float> samples = ramp(4000);
    // The edge cases of the conversion, in order: 1.5 is clipped to 32767, -1.0 becomes -32767 and
    // not -32768, -0.99999 * 32767 = -32766.67 rounds to -32767, NaN becomes 0, and 0.25 * 32767 =
    // 8191.75 rounds to 8192.
    samples[0] = 1.5f;
    samples[1] = -1.0f;
    samples[2] = -0.99999f;
    samples[3] = std::numeric_limits<float>::quiet_NaN();
    samples[4] = 0.25f;
    // 4000 samples are two windows of 1600 with 800 left over.
    rig.spool.append(samples, MeetingAudioStream::system);
    EXPECT_EQ(runTask(rig.spool.pendingCount()), 2);
    EXPECT_EQ(spoolFiles(rig.spool), (QStringList{u"system-0-1600.pcm16"_s, u"system-1600-1600.pcm16"_s}));

    QFile first(rig.spool.rootDirectory() + u"/system-0-1600.pcm16"_s);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    // Two bytes per sample, with no room for a header.
    ASSERT_EQ(bytes.size(), 3200);
    const auto value = [&bytes](int i) { return qFromLittleEndian<qint16>(bytes.constData() + 2 * i); };
    EXPECT_EQ(value(0), 32767);
    EXPECT_EQ(value(1), -32767);
    EXPECT_EQ(value(2), -32767);
    EXPECT_EQ(value(3), 0);
    EXPECT_EQ(value(4), 8192);
    EXPECT_EQ(value(1599), SystemAudioCrashRecoveryWriter::pcmSample(samples[1599]));

    // The last half window waits in memory until a flush makes it a window.
    const std::vector<PendingMeetingAudioChunk> taken = rig.take(true);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[2].window, (MeetingAudioChunkWindow{3200, 800}));
    EXPECT_EQ(fileNameOf(taken[2]), u"system-3200-800.pcm16"_s);
    EXPECT_EQ(QFileInfo(rig.spool.rootDirectory() + u"/system-3200-800.pcm16"_s).size(), 1600);
}

TEST(MeetingAudioChunkSpool, tilesEachTrackAndHandsOutSystemFirstOnTies) {
    SpoolRig rig;
    // Exactly one window leaves nothing behind.
    rig.spool.append(ramp(1600), MeetingAudioStream::microphone);
    // The two system appends add up to 1800 samples, so the first window spans both of them and
    // 200 samples remain. Window borders do not depend on how the samples arrived.
    rig.spool.append(ramp(1000), MeetingAudioStream::system);
    rig.spool.append(ramp(800), MeetingAudioStream::system);
    rig.spool.append(ramp(100), MeetingAudioStream::microphone);
    const std::vector<PendingMeetingAudioChunk> taken = rig.take(true);
    ASSERT_EQ(taken.size(), 4u);
    // The microphone's window was complete first, but the order goes by start sample, with the
    // system track ahead on ties.
    const std::vector<std::pair<MeetingAudioStream, MeetingAudioChunkWindow>> expected{
        {MeetingAudioStream::system, {0, 1600}},
        {MeetingAudioStream::microphone, {0, 1600}},
        {MeetingAudioStream::system, {1600, 200}},
        {MeetingAudioStream::microphone, {1600, 100}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].stream, expected[i].first);
        EXPECT_EQ(taken[i].window, expected[i].second);
    }
    EXPECT_EQ(fileNameOf(taken[1]), u"mic-0-1600.pcm16"_s);
    EXPECT_EQ(fileNameOf(taken[3]), u"mic-1600-100.pcm16"_s);
}

TEST(MeetingAudioChunkSpool, handsOutAtLeastOneWindowAndNothingFromAnEmptySpool) {
    SpoolRig rig;
    EXPECT_TRUE(rig.take(true, 0).empty());
    rig.spool.append(ramp(3 * 1600), MeetingAudioStream::system);
    // A limit below 1 counts as 1, so 0 and -5 each take one of the three windows. The limit of 2
    // that follows finds just the last one, at 2 * 1600 = 3200.
    EXPECT_EQ(rig.take(false, 0).size(), 1u);
    EXPECT_EQ(rig.take(false, -5).size(), 1u);
    const std::vector<PendingMeetingAudioChunk> last = rig.take(false, 2);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].window.startSample, 3200);
    EXPECT_TRUE(rig.take(false, 2).empty());
}

TEST(MeetingAudioChunkSpool, readingConsumesTheFileAndATruncatedFileReadsAsNothing) {
    SpoolRig rig;
    rig.spool.append(ramp(2 * 1600), MeetingAudioStream::microphone);
    const std::vector<PendingMeetingAudioChunk> taken = rig.take(false);
    ASSERT_EQ(taken.size(), 2u);

    const std::optional<std::vector<float>> samples = rig.spool.loadSamples(taken[0]);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 1600u);
    const std::vector<float> original = ramp(1600);
    // Compares with the rounded 16-bit value instead of the original, since the file does not keep
    // the floats exactly. The picks include the first and the last sample.
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(57), std::size_t(1599)})
        EXPECT_FLOAT_EQ((*samples)[i], float(SystemAudioCrashRecoveryWriter::pcmSample(original[i])) / 32767.0f) << i;
    EXPECT_EQ(spoolFiles(rig.spool), QStringList{u"mic-1600-1600.pcm16"_s});

    const QString second = rig.spool.rootDirectory() + u"/mic-1600-1600.pcm16"_s;
    // One byte short of 3200, so the last sample is incomplete. The whole window is then refused;
    // the 1599 intact samples are not returned.
    ASSERT_EQ(::truncate(QFile::encodeName(second).constData(), 3199), 0);
    EXPECT_EQ(rig.spool.loadSamples(taken[1]), std::nullopt);
    // The damaged file is consumed like a good one.
    EXPECT_FALSE(QFileInfo::exists(second));
    // A file already gone reads as nothing too.
    EXPECT_EQ(rig.spool.loadSamples(taken[0]), std::nullopt);
}

TEST(MeetingAudioChunkSpool, resetCountsWhatArrivedAndRestartsTheClocks) {
    SpoolRig rig;
    rig.spool.append(ramp(100), MeetingAudioStream::system);
    // Both streams are in the result, with 0 for one that received nothing.
    EXPECT_EQ(rig.spool.reset(), (QHash<MeetingAudioStream, qint64>{{MeetingAudioStream::system, 100},
                                                                    {MeetingAudioStream::microphone, 0}}));

    rig.spool.append(ramp(1600 + 20), MeetingAudioStream::system);
    rig.spool.append(ramp(1700), MeetingAudioStream::microphone);
    EXPECT_EQ(runTask(rig.spool.pendingCount()), 2);
    // The counts cover samples already cut into windows as well as the remainder: 1600 + 20 gives
    // 1620.
    EXPECT_EQ(rig.spool.reset(), (QHash<MeetingAudioStream, qint64>{{MeetingAudioStream::system, 1620},
                                                                    {MeetingAudioStream::microphone, 1700}}));
    EXPECT_EQ(runTask(rig.spool.pendingCount()), 0);
    // The reset empties the folder but leaves it in place for the windows to come.
    EXPECT_TRUE(QFileInfo(rig.spool.rootDirectory()).isDir());
    EXPECT_TRUE(spoolFiles(rig.spool).isEmpty());

    // The remainders went too: the next window starts at sample 0.
    rig.spool.append(ramp(1600), MeetingAudioStream::system);
    const std::vector<PendingMeetingAudioChunk> taken = rig.take(true);
    ASSERT_EQ(taken.size(), 1u);
    // Had the 20 leftover samples survived the reset, the flush would have produced a second
    // window.
    EXPECT_EQ(taken[0].window, (MeetingAudioChunkWindow{0, 1600}));
}

TEST(MeetingAudioChunkSpool, keepsItsAudioInAPrivateFolderOfItsOwn) {
    SpoolRig rig;
    const QString root = rig.spool.rootDirectory();
    const QFileInfo info(root);
    // Spools share this parent folder, and each has a folder of its own in it, named with an
    // upper-case UUID.
    EXPECT_EQ(info.dir().absolutePath(), rig.home.file(u"cache/tmp/MurmurscribeMeetingChunks"_s));
    EXPECT_FALSE(QUuid::fromString(info.fileName()).isNull());
    EXPECT_EQ(info.fileName(), info.fileName().toUpper());
    EXPECT_EQ(modeOf(info.dir().absolutePath()), 0700);
    EXPECT_EQ(modeOf(root), 0700);

    rig.spool.append(ramp(1600), MeetingAudioStream::system);
    // Awaited so that the file is there before its mode is read.
    EXPECT_EQ(runTask(rig.spool.pendingCount()), 1);
    EXPECT_EQ(modeOf(root + u"/system-0-1600.pcm16"_s), 0600);

    MeetingAudioChunkSpool other(rig.files, rig.folders, kSpoolRate, kSpoolInterval);
    EXPECT_NE(other.rootDirectory(), root);

    // Removes this spool's folder and leaves its neighbour's alone, although both have the same
    // parent.
    runTask(rig.spool.cleanup());
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo(other.rootDirectory()).isDir());
}

// A killed program's spool folder is found by the next one, which removes it
// with whatever it holds; a spool that still runs keeps its own.
TEST(MeetingAudioChunkSpool, theSweepRemovesTheFoldersOfSpoolsThatAreGoneAndKeepsTheLiveOnes) {
    SpoolRig rig;
    rig.spool.append(ramp(1600), MeetingAudioStream::system);
    ASSERT_EQ(runTask(rig.spool.pendingCount()), 1);
    const QString parent = QFileInfo(rig.spool.rootDirectory()).absolutePath();
    // Takes the place of a killed program's folder: the name has the shape of a spool's, but no
    // running spool owns it. It gets a subfolder and a file, so removing it has to work
    // recursively.
    const QString killed = parent + u"/0F1E2D3C-0000-4000-8000-000000000001"_s;
    ASSERT_TRUE(QDir().mkpath(killed + u"/deeper"_s));
    QFile leftover(killed + u"/mic-0-1600.pcm16"_s);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write(QByteArray(3200, '\0'));
    leftover.close();
    QString ended;
    {
        // The scope ends this spool without cleanup(): its folder stays on disk but no longer
        // belongs to a live spool.
        MeetingAudioChunkSpool gone(rig.files, rig.folders, kSpoolRate, kSpoolInterval);
        gone.append(ramp(1600), MeetingAudioStream::microphone);
        ASSERT_EQ(runTask(gone.pendingCount()), 1);
        ended = gone.rootDirectory();
    }
    ASSERT_TRUE(QFileInfo(ended).isDir()) << "a spool that ends without its clean-up leaves its folder";

    // The two are the handmade folder and the one of the ended spool. The rig's spool still lives,
    // so its folder is neither counted nor touched, and a second sweep finds nothing.
    EXPECT_EQ(MeetingAudioChunkSpool::removeLeftoverFolders(rig.files, rig.folders), 2);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_EQ(spoolFiles(rig.spool), QStringList{u"system-0-1600.pcm16"_s});
    EXPECT_EQ(MeetingAudioChunkSpool::removeLeftoverFolders(rig.files, rig.folders), 0);
}

TEST(MeetingAudioChunkSpool, keepsAWindowInMemoryWhenItsFileCannotBeWritten) {
    SpoolRig rig;
    LogCapture log;
    const QString path = rig.spool.rootDirectory() + u"/system-0-1600.pcm16"_s;
    // Set before the append, because that is what leads to the file being opened.
    rig.files.failPath(FileOps::Op::open, path, EACCES);
    const std::vector<float> samples = ramp(1600, 0.1f);
    rig.spool.append(samples, MeetingAudioStream::system);
    const std::vector<PendingMeetingAudioChunk> taken = rig.take(false);
    ASSERT_EQ(taken.size(), 1u);
    // Held in memory, the samples stay floats, so they compare equal without the rounding of the
    // 16-bit files.
    EXPECT_EQ(taken[0].storage, (MeetingAudioChunkStorage{MeetingAudioChunkStorage::Memory{samples}}));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Could not spool system-0-1600.pcm16: "_s + qt_error_string(EACCES)))
        << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    // Loading works the same for both kinds of storage, so a caller need not know where a window
    // was kept.
    EXPECT_EQ(rig.spool.loadSamples(taken[0]), samples);
}

TEST(MeetingAudioChunkSpool, followsNoLinkPlantedInItsFolder) {
    SpoolRig rig;
    const QString outside = rig.home.file(u"outside.pcm16"_s);
    {
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("keep");
    }
    const QString root = rig.spool.rootDirectory();
    // The link has the very name the first window's file would get, so writing through it would
    // overwrite the file outside. The second link points to a folder, for the clean-up to meet.
    ASSERT_TRUE(QFile::link(outside, root + u"/system-0-1600.pcm16"_s));
    ASSERT_TRUE(QFile::link(rig.home.path(), root + u"/elsewhere"_s));

    rig.spool.append(ramp(1600), MeetingAudioStream::system);
    const std::vector<PendingMeetingAudioChunk> taken = rig.take(false);
    ASSERT_EQ(taken.size(), 1u);
    // With its name taken by a link, the window is kept in memory.
    EXPECT_TRUE(std::holds_alternative<MeetingAudioChunkStorage::Memory>(taken[0].storage.location));

    runTask(rig.spool.cleanup());
    // The links went with the folder, while the file outside keeps its content.
    EXPECT_FALSE(QFileInfo::exists(root));
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("keep"));
}

TEST(MeetingAudioChunkSpool, holdsWindowsInMemoryWhileItsFolderIsGoneAndMakesItAgainOnReset) {
    SpoolRig rig;
    LogCapture log;
    const QString root = rig.spool.rootDirectory();
    // Removed behind the spool's back. The append does not make the folder again: the write fails
    // with ENOENT and the window falls back to memory.
    ASSERT_TRUE(QDir(root).removeRecursively());
    const std::vector<float> samples = ramp(1600, 0.3f);
    rig.spool.append(samples, MeetingAudioStream::microphone);
    const std::vector<PendingMeetingAudioChunk> held = rig.take(false);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].storage, (MeetingAudioChunkStorage{MeetingAudioChunkStorage::Memory{samples}}));
    EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Could not spool mic-0-1600.pcm16: "_s + qt_error_string(ENOENT)));
    EXPECT_EQ(rig.spool.loadSamples(held[0]), samples);

    // Makes the folder again and restarts the positions, which is why the next file is named
    // mic-0-1600 and not mic-1600-1600.
    rig.spool.reset();
    rig.spool.append(samples, MeetingAudioStream::microphone);
    const std::vector<PendingMeetingAudioChunk> written = rig.take(false);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(fileNameOf(written[0]), u"mic-0-1600.pcm16"_s);
    // The folder made by the reset is as private as the first one.
    EXPECT_EQ(modeOf(root), 0700);
}
