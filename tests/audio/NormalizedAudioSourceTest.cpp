/*
 * Checks how a source file becomes a private file of 16 kHz mono float samples, and how that file
 * is read back. Preparing tries the audio file reader first and the asset reader if that fails;
 * the samples go to a temporary name, are synced and renamed, and a receipt describes the result.
 * One fixture runs this over real media through FFmpeg, and a second, derived from it, scripts the
 * media but shares the same file operations, folders, capacity and clock. The last tests map a
 * finished file and copy windows out of it.
 */
#include "audio/normalize/NormalizedAudioSource.h"

#include "AudioFixtures.h"
#include "audio/decode/AudioDecodeError.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizerError.h"
#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeMediaDecoder.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Copies the raw memory of the floats, 4 bytes each in the machine's own byte order, so a
// comparison with a file is exact to the bit and allows no rounding.
QByteArray bytesOf(const std::vector<float>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size() * 4));
}

// The digest is lower-case hex, and the receipts are compared with it as text, so their case
// matters too.
QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Members are built in this order and each uses those above it: the folders need the file
// operations and the directory, and the normaliser needs all but the id. Both the folders and the
// normaliser go through the same fault-injecting operations, so a fault set by a test can strike
// either.
struct NormalizerFixture : ::testing::Test {
    TempDir dir;
    FaultInjectingFileOps files;
    PrivateTemporaryFolders folders{files, dir.file(u"private"_s)};
    FakeVolumeCapacity capacity;
    // Files written by a test get their modification time from the system. Starting the fake clock
    // at the real time keeps their ages near zero, so a sweep does not take them for old ones.
    FakeClock clock{static_cast<double>(QDateTime::currentSecsSinceEpoch())};
    NormalizedAudioSource source{FfmpegMediaDecoder::shared(), files, folders, capacity, clock};
    QUuid id = QUuid::createUuid();

    QString cacheFolder() const { return dir.file(u"private/Murmurscribe-NormalizedAudio-v1"_s); }
    // Hidden entries are listed because unfinished files have names that start with a dot; without
    // that flag a forgotten partial file would go unnoticed. A folder that does not exist also
    // gives an empty list.
    QStringList leftovers() const { return QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

} // namespace

// The streaming digest is the digest of the file, and of the samples the
// decoder gives for the same source; the file is private to the user.
TEST_F(NormalizerFixture, writesThePrimaryDecodeWithAMatchingDigest) {
    const QString wav = AudioFixtures::shared().path(u"sine-44k-stereo.wav"_s);
    const NormalizedAudioSourceReceipt receipt = runTask(source.prepare(wav, id));

    // A separate decode of the same source serves as the reference, so the file is not checked
    // only against its own receipt.
    const std::vector<float> decoded = AudioFileDecoder(FfmpegMediaDecoder::shared(), files).decodeAudioFile(wav);
    const QByteArray content = AudioFixtures::readAll(receipt.url.toLocalFile());
    EXPECT_EQ(content, bytesOf(decoded));
    EXPECT_EQ(receipt.sha256, sha256Of(content));
    EXPECT_EQ(receipt.decoder, NormalizedAudioSourceReceipt::Decoder::avAudioFile);
    EXPECT_EQ(receipt.sampleCount, static_cast<qint64>(decoded.size()));
    EXPECT_EQ(receipt.normalizedByteCount, static_cast<quint64>(content.size()));
    EXPECT_EQ(receipt.sourceByteCount, static_cast<quint64>(QFileInfo(wav).size()));
    EXPECT_DOUBLE_EQ(receipt.expectedDuration, 2.0);
    // The decoded length comes from the samples at 16,000 a second, while the expected length
    // comes from the source; 32,000 samples would make 2.0 s.
    EXPECT_DOUBLE_EQ(receipt.decodedDuration, receipt.sampleCount / 16'000.0);
    EXPECT_EQ(receipt.url.toLocalFile(), cacheFolder() + u"/normalized-"_s + id.toString(QUuid::WithoutBraces).toLower()
                                             + u".f32"_s);
    // The published file must be the only entry, which also shows that the temporary name is gone.
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(receipt.url.toLocalFile()).fileName()});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(receipt.url.toLocalFile()).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds. 0600
    // lets the owner read and write; the folder needs 0700 because entering it takes the execute
    // bit.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(cacheFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A container with video goes to the asset reader, and the receipt says so.
TEST_F(NormalizerFixture, fallsBackToTheAssetReaderAndSaysSo) {
    const QString video = AudioFixtures::shared().path(u"sine-48k-stereo.mp4"_s);
    const NormalizedAudioSourceReceipt first = runTask(source.prepare(video, id));
    // The id is part of the file name, so a second run over the same source gets a file of its
    // own, while content and digest stay the same.
    const NormalizedAudioSourceReceipt second = runTask(source.prepare(video, QUuid::createUuid()));

    EXPECT_EQ(first.decoder, NormalizedAudioSourceReceipt::Decoder::avAssetReader);
    const std::vector<float> decoded =
        runTask(AudioFileDecoder(FfmpegMediaDecoder::shared(), files).decodeAudioFileWithAssetReader(video));
    EXPECT_EQ(AudioFixtures::readAll(first.url.toLocalFile()), bytesOf(decoded));
    EXPECT_EQ(first.sha256, sha256Of(bytesOf(decoded)));
    EXPECT_NE(first.url, second.url);
    EXPECT_EQ(first.sha256, second.sha256);
    EXPECT_EQ(first.sampleCount, second.sampleCount);
    EXPECT_EQ(first.normalizedByteCount, second.normalizedByteCount);
}

// Writes that take only part of a block (a signal, a full pipe) still put
// every byte in the file, in order, and in the digest.
TEST_F(NormalizerFixture, keepsTheFileAndDigestWholeThroughShortWrites) {
    files.limitWriteSize(1'000);
    const QString wav = AudioFixtures::shared().path(u"sine-48k-stereo.wav"_s);
    const NormalizedAudioSourceReceipt receipt = runTask(source.prepare(wav, id));
    const std::vector<float> decoded = AudioFileDecoder(FfmpegMediaDecoder::shared(), files).decodeAudioFile(wav);
    EXPECT_EQ(AudioFixtures::readAll(receipt.url.toLocalFile()), bytesOf(decoded));
    // The digest must cover each byte once. Hashing a whole block again for every retry of its
    // remainder would leave the file right and the digest wrong.
    EXPECT_EQ(receipt.sha256, sha256Of(bytesOf(decoded)));
}

// The samples reach the disk before the name does, and the name before the
// folder is synced: a published ".f32" is always whole.
TEST_F(NormalizerFixture, syncsTheFileBeforeRenamingItAndTheFolderAfter) {
    const QString wav = AudioFixtures::shared().path(u"sine-16k-mono.wav"_s);
    runTask(source.prepare(wav, id));
    std::vector<FileOps::Op> calls = files.calls();
    const auto rename = std::find(calls.begin(), calls.end(), FileOps::Op::renameNoReplace);
    ASSERT_NE(rename, calls.end());
    // The reversed iterator starts just before the rename and walks back, so it finds the last
    // write and the last sync ahead of it. A smaller distance means closer to the rename: in
    // write, fsync, close, rename the sync is at 1 and the write at 2, and 1 < 2 shows that the
    // sync came later.
    const auto lastWrite = std::find(std::make_reverse_iterator(rename), calls.rend(), FileOps::Op::write);
    const auto fileSync = std::find(std::make_reverse_iterator(rename), calls.rend(), FileOps::Op::fsync);
    ASSERT_NE(fileSync, calls.rend());
    EXPECT_LT(fileSync - std::make_reverse_iterator(rename), lastWrite - std::make_reverse_iterator(rename));
    // The record holds only the kind of each call, so a sync found after the rename stands for the
    // folder's.
    EXPECT_NE(std::find(rename, calls.end(), FileOps::Op::fsync), calls.end());
}

// Whatever step fails, in both normalisers, no file of the id is left.
TEST_F(NormalizerFixture, leavesNoFileOfItsIdWhenBothNormalisersFail) {
    const QString wav = AudioFixtures::shared().path(u"sine-16k-mono.wav"_s);
    struct Case {
        FileOps::Op op;
        int errorNumber;
    };
    const Case cases[] = {{FileOps::Op::write, ENOSPC}, {FileOps::Op::fsync, EIO}, {FileOps::Op::close, EIO},
                          {FileOps::Op::renameNoReplace, EEXIST}, {FileOps::Op::open, EACCES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        // Faults that the previous case did not use up would otherwise strike in this one, and the
        // trace would name the wrong operation.
        files.clearFaults();
        // Every such call fails, the sweep's and each normaliser's.
        for (int i = 0; i < 6; ++i)
            files.failNext(c.op, c.errorNumber);
        // The base class is enough here, since the type of error may differ with the step that
        // failed.
        EXPECT_THROW(runTask(source.prepare(wav, QUuid::createUuid())), Error);
        EXPECT_EQ(leftovers(), QStringList{});
    }
}

// Both readers fail on a missing file, and the caller gets the second failure. It must keep its
// type and error number, so that a missing file can be told from a bad one.
TEST_F(NormalizerFixture, passesOnAMissingSourceFromTheFallback) {
    try {
        runTask(source.prepare(dir.file(u"missing.wav"_s), id));
        FAIL() << "normalised a missing file";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    EXPECT_EQ(leftovers(), QStringList{});
}

namespace {

// The same normaliser over scripted media, for lengths no test should write.
struct ScriptedNormalizer : NormalizerFixture {
    // Must stand before the normaliser below, which is built with it. Tests set its fields just
    // before a call to choose what each reader finds.
    FakeMediaDecoder media;
    NormalizedAudioSource scripted{media, files, folders, capacity, clock};
    QString input = dir.file(u"input.m4a"_s);

    void SetUp() override { AudioFixtures::writeBytes(input, "not read by the fake"); }
};

} // namespace

// One hour needs its 230,400,000 bytes plus a 512 MiB margin.
TEST_F(ScriptedNormalizer, refusesBeforeWritingWhenTheVolumeIsShort) {
    const QString folder = scripted.cacheDirectory();
    // Exactly the required amount is accepted and one byte less is refused. The need is 3,600 s ×
    // 16,000 samples × 4 bytes, plus 536,870,912.
    capacity.available = 767'270'912;
    EXPECT_NO_THROW(scripted.checkCapacity(folder, 3'600));
    capacity.available = 767'270'911;
    try {
        scripted.checkCapacity(folder, 3'600);
        FAIL() << "accepted a short volume";
    } catch (const NormalizedAudioSourceError& error) {
        EXPECT_EQ(error.kind(), NormalizedAudioSourceError::Kind::insufficientDiskSpace);
        EXPECT_EQ(error.userText(), u"Not enough free disk space to prepare long audio (required 767270912 bytes, "
                                    "available 767270911 bytes)"_s);
    }
    // An unknown amount of free space does not block the work; only a known shortage does.
    capacity.available.reset();
    EXPECT_NO_THROW(scripted.checkCapacity(folder, 3'600));

    // Both normalisers check before they write, and the caller hears the
    // fallback's refusal.
    capacity.available = 1'000;
    // 48,000 Hz, two channels and 172,800,000 frames, which is one hour, so both readers announce
    // the same length.
    media.audioFile.format = {48'000, 2, 3'600LL * 48'000};
    media.asset.containerDuration = 3'600;
    files.clearFaults();
    // Counting from here leaves out any writes made earlier. The asset reader's single open,
    // checked below, shows that the fallback was really tried and not skipped.
    const int writesBefore = files.count(FileOps::Op::write);
    EXPECT_THROW(runTask(scripted.prepare(input, id)), NormalizedAudioSourceError);
    EXPECT_EQ(files.count(FileOps::Op::write), writesBefore);
    EXPECT_EQ(media.record().assetOpens.size(), 1);
    EXPECT_EQ(leftovers(), QStringList{});

    // A query that fails is not the same as an unknown amount: the error goes to the caller, even
    // for ten seconds of audio.
    capacity.failWith = EIO;
    EXPECT_THROW(scripted.checkCapacity(folder, 10), VolumeCapacityError);
}

TEST_F(ScriptedNormalizer, acceptsADayOfAudioAndNoMore) {
    const QString folder = scripted.cacheDirectory();
    // The limit is inclusive. A day needs 5,529,600,000 bytes and the margin, so the fake's
    // starting capacity must not refuse that either; one second more fails with a decode error,
    // not a capacity error.
    EXPECT_NO_THROW(scripted.checkCapacity(folder, 86'400));
    try {
        scripted.checkCapacity(folder, 86'401);
        FAIL() << "accepted more than a day";
    } catch (const AudioDecodeError& error) {
        EXPECT_EQ(error.number(), AudioDecodeError::Code::tooLong);
        EXPECT_TRUE(error.recoverySuggestion().isEmpty());
    }
    // Every ordered comparison with NaN is false, so a plain test for zero or less would let it
    // through. It has to be refused explicitly or by a check that asks for a positive value.
    for (double seconds : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(scripted.checkCapacity(folder, seconds), NormalizedAudioSourceError);
}

// The fallback keeps its completeness check: 3,595 of 3,600 declared seconds
// pass, as 98.2 of 100 do; 97.9 of 100 fail and leave nothing behind.
TEST_F(ScriptedNormalizer, fallbackChecksItGotTheWholeSource) {
    // Makes the first reader fail at once, so the length check under test is the asset reader's.
    media.audioFile.openError = MediaError(MediaError::Kind::open, u"Invalid data found when processing input"_s);
    media.asset.containerDuration = 100;
    media.asset.outputSamples = 1'571'200; // 98.2 s
    const NormalizedAudioSourceReceipt receipt = runTask(scripted.prepare(input, id));
    EXPECT_EQ(receipt.decoder, NormalizedAudioSourceReceipt::Decoder::avAssetReader);
    EXPECT_EQ(receipt.sampleCount, 1'571'200);
    EXPECT_DOUBLE_EQ(receipt.expectedDuration, 100);
    // Removes the good result, so that the empty folder expected at the end speaks for the failed
    // attempt alone.
    removeFileQuietly(receipt.url.toLocalFile());

    // 1.8 s missing out of 100 passed above and 2.1 s missing fails here, so the allowance for
    // this length lies between the two.
    media.asset.outputSamples = 1'566'400; // 97.9 s
    try {
        runTask(scripted.prepare(input, QUuid::createUuid()));
        FAIL() << "accepted an incomplete decode";
    } catch (const NormalizedAudioSourceError& error) {
        EXPECT_EQ(error.userText(), u"Audio decoder stopped early (expected 100.00s, decoded 97.90s)"_s);
    }
    EXPECT_EQ(leftovers(), QStringList{});
}

// Not only our own errors: a primary that runs out of memory still leaves the
// decision to the asset reader, and nothing of its attempt on disk.
TEST_F(ScriptedNormalizer, anyFailureOfTheAudioFileReaderFallsBackToTheAssetReader) {
    // The first reader opens normally and fails only once it is read, so its attempt may already
    // have begun a file that must be removed.
    media.audioFile.failAtRead = 1;
    media.audioFile.readRunsOutOfMemory = true;
    const NormalizedAudioSourceReceipt receipt = runTask(scripted.prepare(input, id));
    EXPECT_EQ(receipt.decoder, NormalizedAudioSourceReceipt::Decoder::avAssetReader);
    // Matching the asset reader's own count shows that no samples of the abandoned attempt were
    // carried over.
    EXPECT_EQ(receipt.sampleCount, media.asset.outputSamples);
    removeFileQuietly(receipt.url.toLocalFile());
    EXPECT_EQ(leftovers(), QStringList{});
}

TEST_F(ScriptedNormalizer, refusesAnEmptyDecodeAndASourceWithoutAudio) {
    // The format promises 16,000 frames, one second, but the reader then delivers none. The
    // refusal must come from what was decoded and not from the announced length.
    media.audioFile.format = {16'000, 1, 16'000};
    media.audioFile.outputSamples = 0;
    media.asset.openError = MediaError(MediaError::Kind::noAudioStream, {});
    try {
        runTask(scripted.prepare(input, id));
        FAIL() << "normalised a source without audio";
    } catch (const NormalizerError& error) {
        EXPECT_EQ(error.number(), NormalizerError::Code::noAudioTrack);
        EXPECT_EQ(error.userText(), u"No audio track found"_s);
    }
    // Through prepare the first reader's refusal is hidden behind the fallback's error, so it is
    // called directly to show that an empty decode fails there as well.
    EXPECT_THROW(scripted.normalizeWithAudioFile(input, scripted.cacheDirectory(), id), NormalizedAudioSourceError);
    EXPECT_EQ(leftovers(), QStringList{});
}

// Day-old left-overs go; younger ones, folders, other names and links stay,
// and nothing a link points at is touched.
TEST_F(NormalizerFixture, sweepsOnlyStaleRegularFilesOfItsOwn) {
    const QString folder = source.cacheDirectory();
    const QString outside = dir.file(u"outside.f32"_s);
    AudioFixtures::writeBytes(outside, "precious");
    const double now = clock.nowSeconds();
    // Takes the absolute time to set, not an age. With link true the link's own times change and
    // its target's do not. The assertion returns only from the lambda, so the test goes on after a
    // failure.
    const auto age = [](const QString& path, double seconds, bool link = false) {
        const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, link ? AT_SYMLINK_NOFOLLOW : 0), 0);
    };
    struct Entry {
        const char* name;
        double ageSeconds;
        bool removed;
    };
    // 86,401 s is one second past a day, and 82,800 s is 23 hours. The other survivors are far
    // older than a day, so only their name or their kind can have kept them.
    const Entry entries[] = {
        {"normalized-old.f32", 86'401, true},        {".normalized-old.partial", 90'000, true},
        {"normalized-young.f32", 82'800, false},     {"keep-old.f32", 200'000, false},
        {"normalized-link.f32", 200'000, false},     {"normalized-folder", 200'000, false},
    };
    for (const Entry& e : entries) {
        const QString path = folder + u'/' + QLatin1String(e.name);
        // The ending of the name decides what is created: a link to the outside file, a folder or
        // a regular file.
        if (QLatin1String(e.name).endsWith(QLatin1String("link.f32")))
            ASSERT_TRUE(QFile::link(outside, path));
        else if (QLatin1String(e.name).endsWith(QLatin1String("folder")))
            ASSERT_TRUE(QDir().mkdir(path));
        else
            AudioFixtures::writeBytes(path, "x");
        // Must follow the creation, which would set the times to the present.
        age(path, now - e.ageSeconds, true);
    }
    // The target is made old too; otherwise a sweep that followed the link could spare it merely
    // for being young.
    age(outside, now - 200'000);

    source.sweepStaleFiles(folder);

    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        struct stat info {};
        // Looks at the entry itself. Following the link would report on the outside file instead,
        // whose content is checked separately below.
        const bool present =
            ::lstat(QFile::encodeName(folder + u'/' + QLatin1String(e.name)).constData(), &info) == 0;
        EXPECT_EQ(present, !e.removed);
    }
    EXPECT_EQ(AudioFixtures::readAll(outside), QByteArray("precious"));
}

namespace {

// 1, 2, 3 … `count`.
std::vector<float> sampleRamp(size_t count) {
    // Each value is its index plus one, so a copied sample tells where it came from and none can
    // be mistaken for a slot filled with 0.
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(i + 1);
    return samples;
}

// Writes the samples and maps them with their exact count, which mapping requires. The name is
// fixed, so each test uses a directory of its own.
MappedNormalizedAudioSource mappedSamples(const TempDir& dir, const std::vector<float>& samples) {
    const QString path = dir.file(u"normalized.f32"_s);
    AudioFixtures::writeBytes(path, bytesOf(samples));
    return MappedNormalizedAudioSource::map(path, static_cast<qint64>(samples.size()));
}

} // namespace

TEST(MappedNormalizedAudioSource, copiesOnlyTheOverlapAndLeavesTheRestAsGiven) {
    TempDir dir;
    const MappedNormalizedAudioSource mapped = mappedSamples(dir, sampleRamp(250));

    std::vector<float> window(300, 0.0f);
    // The second argument is a length, so this window covers positions -100 to 199. Slot i belongs
    // to sample i - 100, whose value is i - 99: slot 100 gets 1 and slot 299 gets 200.
    mapped.copySamples(-100, 300, window.data());
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(window[i], 0.0f) << i;
    for (size_t i = 100; i < 300; ++i)
        ASSERT_EQ(window[i], static_cast<float>(i - 99)) << i;

    std::vector<float> tail(10, -1.0f);
    mapped.copySamples(245, 10, tail.data());
    EXPECT_EQ(tail, (std::vector<float>{246, 247, 248, 249, 250, -1, -1, -1, -1, -1}));
    std::vector<float> untouched(10, -1.0f);
    // None of these three touches the file: the first starts just past the last sample, the second
    // ends at -10, and the third has no length.
    mapped.copySamples(250, 10, untouched.data());
    mapped.copySamples(-20, 10, untouched.data());
    mapped.copySamples(0, 0, untouched.data());
    EXPECT_EQ(untouched, std::vector<float>(10, -1.0f));
}

// A window is clamped to the file; what lies outside is never read.
TEST(MappedNormalizedAudioSource, copiesTheClampedWindowIntoANewArray) {
    TempDir dir;
    const std::vector<float> values = sampleRamp(250);
    const MappedNormalizedAudioSource mapped = mappedSamples(dir, values);
    const MappedNormalizedAudioSource empty;
    const auto slice = [&](qint64 first, qint64 last) {
        return std::vector<float>(values.begin() + first, values.begin() + last);
    };
    struct Case {
        const char* name;
        const MappedNormalizedAudioSource& source;
        qint64 start;
        qint64 end;
        std::vector<float> expected;
    };
    // Here the second number is an exclusive end, not a length. A start of -20 with an end of 3 is
    // cut to 0 to 3 and gives three samples, with no padding for the part before the file, unlike
    // copying into a given buffer.
    const Case cases[] = {
        {"whole", mapped, 0, 250, values},
        {"inside", mapped, 10, 13, {11, 12, 13}},
        {"end beyond the file", mapped, 245, 400, slice(245, 250)},
        {"start at the end", mapped, 250, 260, {}},
        {"start beyond the file", mapped, 300, 400, {}},
        {"negative start", mapped, -20, 3, {1, 2, 3}},
        {"inverted", mapped, 20, 10, {}},
        {"empty window", mapped, 20, 20, {}},
        {"no samples", empty, 0, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.source.samples(c.start, c.end), c.expected);
    }
    EXPECT_EQ(empty.sampleCount(), 0);
}

TEST(MappedNormalizedAudioSource, refusesAFileThatDoesNotHoldExactlyItsSamples) {
    TempDir dir;
    const QString path = dir.file(u"normalized.f32"_s);
    struct Case {
        qsizetype bytes;
        qint64 sampleCount;
    };
    // 100 samples take 400 bytes. 402 is no whole number of floats, 396 is one sample short and
    // 404 one too long. A count of zero is refused even when the file is empty and the sizes
    // agree.
    const Case cases[] = {{402, 100}, {396, 100}, {404, 100}, {0, 0}, {400, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        AudioFixtures::writeBytes(path, QByteArray(c.bytes, '\0'));
        try {
            MappedNormalizedAudioSource::map(path, c.sampleCount);
            ADD_FAILURE() << "mapped";
        } catch (const NormalizedAudioSourceError& error) {
            EXPECT_EQ(error.kind(), NormalizedAudioSourceError::Kind::invalidPayloadSize);
            // The error carries the size found in the file, not the size that was expected.
            EXPECT_EQ(error.first(), static_cast<double>(c.bytes));
        }
    }
}

// The conversion must work in both directions for each decoder, and it compares case exactly, so
// an upper-case form gives no decoder.
TEST(NormalizedAudioSourceReceipt, decodesOnlyTheTwoDecoderRawTexts) {
    using Decoder = NormalizedAudioSourceReceipt::Decoder;
    EXPECT_EQ(normalizedAudioDecoderRawText(Decoder::avAudioFile), u"av_audio_file"_s);
    EXPECT_EQ(normalizedAudioDecoderRawText(Decoder::avAssetReader), u"av_asset_reader"_s);
    EXPECT_EQ(normalizedAudioDecoderFromRaw(u"av_audio_file"), Decoder::avAudioFile);
    EXPECT_EQ(normalizedAudioDecoderFromRaw(u"av_asset_reader"), Decoder::avAssetReader);
    EXPECT_EQ(normalizedAudioDecoderFromRaw(u"AV_AUDIO_FILE"), std::nullopt);
    EXPECT_EQ(normalizedAudioDecoderFromRaw(u""), std::nullopt);
}
