/*
 * Pins down how a recorded meeting track is accepted and measured: a wav can have its two size
 * fields repaired first, an m4a must pass a walk over its top-level boxes, and then a probe
 * supplies the length. The tests build files byte by byte, damage chosen header fields, and run
 * inspectMeetingTrackFile on them, or call repairWAVHeader, isFinalizedMP4 and
 * wavFileSampleFrameCount directly. FaultInjectingFileOps counts file operations and can make the
 * next one of a kind fail, so the tests also show when nothing is written. The last suite repeats
 * the main cases on files made by sox and ffmpeg.
 */
#include "library/media/MeetingTrackInspection.h"

#include "audio/AudioFixtures.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "library/media/MediaFileProbe.h"
#include "library/media/WavFileProbe.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TestFiles.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Replaces the whole file, so a path can be used again for the next case. The ASSERT only leaves
// this helper; the calling test runs on after a failed open.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The first bytes only: some fixtures are gigabytes of holes.
QByteArray readHead(const QString& path, qint64 bytes) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// Reads an unsigned little-endian field, as RIFF headers store it. There is no bounds check: bytes
// must reach at least to offset + 4.
quint32 le32At(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Builds one MP4 box: a big-endian size that counts its own 8 header bytes, the four-letter type,
// then the body. A 16-byte body gives a size field of 24.
QByteArray box(const char* type, const QByteArray& body) {
    QByteArray out(4, '\0');
    qToBigEndian(quint32(8 + body.size()), out.data());
    return out + QByteArray(type, 4) + body;
}

// Answers a fixed length for any file; m4a has no native reader.
class FixedProbe final : public AudioFileProbe {
public:
    explicit FixedProbe(std::optional<AudioFileLength> answer) : m_answer(answer) {}
    std::optional<AudioFileLength> length(const QString&) const override { return m_answer; }

private:
    std::optional<AudioFileLength> m_answer;
};

// The same, and counts how often the decoder was asked.
class CountingProbe final : public AudioFileProbe {
public:
    explicit CountingProbe(std::optional<AudioFileLength> answer) : m_answer(answer) {}
    std::optional<AudioFileLength> length(const QString&) const override {
        ++m_calls;
        return m_answer;
    }
    int calls() const { return m_calls; }

private:
    std::optional<AudioFileLength> m_answer;
    // Mutable because length() is const in the interface, yet has to count.
    mutable int m_calls = 0;
};

class MeetingTrackInspectionTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built anew for each test, so counts and faults do not carry over from one test to the next.
    FaultInjectingFileOps ops;
    WavFileProbe probe;
};

} // namespace

TEST_F(MeetingTrackInspectionTest, repairsTheSizesAKilledRecorderLeftAndMeasuresTheAudio) {
    const QString path = dir.file(u"track.wav"_s);
    // 8,000 mono frames of 2 bytes make 16,000 bytes of audio behind a 44-byte header, 16,044 in
    // all.
    WavWriter{.sampleRate = 16'000, .brokenSizes = true}.write(path, 8'000);

    const std::optional<MeetingTrackInfo> info = inspectMeetingTrackFile(path, true, ops, probe);

    ASSERT_TRUE(info.has_value());
    const QByteArray bytes = readFileBytes(path);
    EXPECT_EQ(info->byteCount, bytes.size());
    EXPECT_EQ(info->frameCount, 8'000);
    EXPECT_DOUBLE_EQ(info->sampleRate, 16'000.0);
    EXPECT_DOUBLE_EQ(info->duration, 0.5);
    // The RIFF size counts everything after its own 8 bytes, here 16,036; the data chunk counts
    // the audio alone, 16,000.
    EXPECT_EQ(le32At(bytes, 4), quint32(bytes.size() - 8));
    EXPECT_EQ(le32At(bytes, 40), quint32(bytes.size() - 44));
    EXPECT_EQ(ops.count(FileOps::Op::fsync), 1);
}

TEST_F(MeetingTrackInspectionTest, aRepairedHeaderIsNotWrittenAgain) {
    const QString path = dir.file(u"track.WAV"_s);
    WavWriter{.brokenSizes = true}.write(path, 1'600);
    ASSERT_TRUE(inspectMeetingTrackFile(path, true, ops, probe).has_value());
    const QByteArray repaired = readFileBytes(path);
    // The first inspection has already written, so the later count is compared with this value and
    // not with 0.
    const int writes = ops.count(FileOps::Op::write);

    const std::optional<MeetingTrackInfo> again = inspectMeetingTrackFile(path, true, ops, probe);

    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->frameCount, 1'600);
    EXPECT_EQ(readFileBytes(path), repaired);
    EXPECT_EQ(ops.count(FileOps::Op::write), writes);
}

TEST_F(MeetingTrackInspectionTest, withoutTheRepairABrokenHeaderHoldsNoAudioAndStaysAsItIs) {
    const QString path = dir.file(u"track.wav"_s);
    WavWriter{.brokenSizes = true}.write(path, 1'600);
    const QByteArray before = readFileBytes(path);

    // The zero sizes claim an empty data chunk, which counts as no audio even though 3,200 bytes
    // follow.
    EXPECT_FALSE(inspectMeetingTrackFile(path, false, ops, probe).has_value());
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(ops.count(FileOps::Op::write), 0);
}

TEST_F(MeetingTrackInspectionTest, aFailedRepairStepGivesNothing) {
    // By the time fsync fails the new sizes have been written, yet a track whose header may not
    // have reached the disk is still not reported.
    for (const FileOps::Op op : {FileOps::Op::open, FileOps::Op::read, FileOps::Op::write, FileOps::Op::fsync}) {
        SCOPED_TRACE(int(op));
        const QString path = dir.file(u"track.wav"_s);
        // Written afresh each round, since an earlier round may have left a repaired header that
        // needs no further write or fsync.
        WavWriter{.brokenSizes = true}.write(path, 1'600);
        ops.clearFaults();
        ops.failNext(op, EIO);
        EXPECT_FALSE(inspectMeetingTrackFile(path, true, ops, probe).has_value());
    }
}

TEST_F(MeetingTrackInspectionTest, rejectsWhatIsNoReadableRegularTrack) {
    const QString valid = dir.file(u"valid.wav"_s);
    WavWriter{}.write(valid, 1'600);
    QByteArray noData = WavWriter{}.bytes(0);
    // Offset 36 holds the id of the data chunk, offset 8 the form type, 32 the bytes per frame and
    // 34 the bits per sample. Changing 32 along with 34 keeps the 8-bit header consistent, so it
    // is refused for its encoding and not for contradicting itself.
    QByteArray riffOnly = WavWriter{}.bytes(100);
    riffOnly.replace(36, 4, "junk");
    QByteArray notWave = WavWriter{}.bytes(100);
    notWave.replace(8, 4, "AVI ");
    QByteArray eightBit = WavWriter{}.bytes(100);
    eightBit[34] = 8;
    eightBit[32] = 1;

    struct Case {
        const char* name;
        QString path;
        // Empty for a path the loop must not write: one stays missing, one is a folder, and one is
        // a link whose target would be overwritten.
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"missing", dir.file(u"missing.wav"_s), std::nullopt},
        {"headerWithoutAudioBytes", dir.file(u"empty.wav"_s), noData},
        {"noDataChunk", dir.file(u"nodata.wav"_s), riffOnly},
        {"notWave", dir.file(u"avi.wav"_s), notWave},
        {"unsupportedEightBit", dir.file(u"eight.wav"_s), eightBit},
        {"text", dir.file(u"text.wav"_s), QByteArray("this is not audio at all, only some words and more words")},
        {"folder", dir.file(u"folder.wav"_s), std::nullopt},
        {"symbolicLink", dir.file(u"link.wav"_s), std::nullopt},
    };
    QDir().mkpath(dir.file(u"folder.wav"_s));
    // The target is a good track, so only the link itself can be the reason for refusing it.
    ASSERT_TRUE(QFile::link(valid, dir.file(u"link.wav"_s)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes)
            writeBytes(c.path, *c.bytes);
        const QByteArray before = readFileBytes(c.path);
        EXPECT_FALSE(inspectMeetingTrackFile(c.path, true, ops, probe).has_value());
        EXPECT_EQ(readFileBytes(c.path), before) << "nothing is written to a rejected file";
    }
    EXPECT_EQ(readFileBytes(valid), WavWriter{}.bytes(1'600)) << "the link's target was left alone";
}

TEST_F(MeetingTrackInspectionTest, demandsAtLeastFortyFiveBytesAndAPositiveFiniteLength) {
    const QString path = dir.file(u"track.m4a"_s);
    // ftyp takes 16 bytes and moov 12, so an mdat with 8 bytes of body ends the file at 44 and one
    // with 9 at 45. Both have whole boxes and the probe answers the same, which leaves the size as
    // the only difference that matters.
    const QByteArray head = box("ftyp", QByteArray("M4A \0\0\0\0", 8)) + box("moov", QByteArray(4, 'm'));
    writeBytes(path, head + box("mdat", QByteArray(8, 'x')));
    ASSERT_EQ(QFileInfo(path).size(), 44);
    EXPECT_FALSE(inspectMeetingTrackFile(path, true, ops, FixedProbe({{100, 8'000.0}})).has_value());

    writeBytes(path, head + box("mdat", QByteArray(9, 'x')));
    EXPECT_TRUE(inspectMeetingTrackFile(path, true, ops, FixedProbe({{100, 8'000.0}})).has_value());
    // The last rate is positive and finite, but 100 frames divided by it overflow to infinity, so
    // the duration has to be checked as well as its two inputs.
    for (const AudioFileLength length : {AudioFileLength{0, 8'000.0}, AudioFileLength{-5, 8'000.0},
                                         AudioFileLength{100, 0.0}, AudioFileLength{100, -8'000.0},
                                         AudioFileLength{100, std::numeric_limits<double>::infinity()},
                                         AudioFileLength{100, std::numeric_limits<double>::quiet_NaN()},
                                         AudioFileLength{100, std::numeric_limits<double>::denorm_min()}}) {
        SCOPED_TRACE(length.sampleRate);
        EXPECT_FALSE(inspectMeetingTrackFile(path, true, ops, FixedProbe(length)).has_value());
    }
    EXPECT_FALSE(inspectMeetingTrackFile(path, true, ops, FixedProbe(std::nullopt)).has_value());
}

TEST_F(MeetingTrackInspectionTest, anM4aMustBeFinalisedBeforeTheDecoderIsAsked) {
    const QByteArray ftyp = box("ftyp", QByteArray("M4A \0\0\0\0isomM4A ", 16));
    const QByteArray moov = box("moov", QByteArray(24, 'm'));
    const QByteArray mdat = box("mdat", QByteArray(64, 'a'));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
    };
    // The refused files are 96 and 104 bytes long, well over the 45-byte minimum, so it is the
    // missing moov or mdat that stops them.
    const Case cases[] = {
        {"finalised", ftyp + mdat + moov, true},
        {"interruptedBeforeTheIndex", ftyp + mdat, false},
        {"ftypAndMoovOnly", ftyp + moov + box("free", QByteArray(40, '\0')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(u"track.m4a"_s);
        writeBytes(path, c.bytes);
        CountingProbe probe({{1'000, 44'100.0}});
        EXPECT_EQ(inspectMeetingTrackFile(path, true, ops, probe).has_value(), c.accepted);
        EXPECT_EQ(probe.calls(), c.accepted ? 1 : 0) << "an unfinalised file never reaches the decoder";
        EXPECT_EQ(isFinalizedMP4(path, c.bytes.size(), ops), c.accepted);
    }
}

TEST_F(MeetingTrackInspectionTest, theMp4WalkFindsAnIndexAndMediaDataWithinTheFile) {
    const QByteArray ftyp = box("ftyp", QByteArray("M4A \0\0\0\0isomM4A ", 16));
    const QByteArray moov = box("moov", QByteArray(24, 'm'));
    const QByteArray mdat = box("mdat", QByteArray(64, 'a'));
    const auto withSizeAt = [](QByteArray bytes, qsizetype at, quint32 size) {
        qToBigEndian(size, bytes.data() + at);
        return bytes;
    };
    // "mdat" in the 64-bit form: size field 1, the real size after the type.
    const auto largeMdat = [](quint64 realSize, qsizetype payload) {
        // realSize should be 16 + payload, counting the 4-byte marker, the type and the 8-byte
        // size; some cases pass other values to break the box.
        QByteArray out(4, '\0');
        qToBigEndian(quint32(1), out.data());
        out += "mdat";
        QByteArray large(8, '\0');
        qToBigEndian(realSize, large.data());
        return out + large + QByteArray(payload, 'b');
    };

    struct Case {
        const char* name;
        QByteArray bytes;
        bool finalised;
    };
    // The walk steps from box to box by the size fields, so a size below its own header, 7 or 15
    // here, cannot lead to a next box, and one past the end means the media is cut. Size 0 means
    // up to the end of the file. The largest 64-bit value must not wrap around into a position
    // that looks valid. An mdat needs a body but an empty moov is enough, and three stray bytes
    // after both are ignored.
    const Case cases[] = {
        {"moovBeforeMdat", ftyp + moov + mdat, true},
        {"mdatBeforeMoov", ftyp + mdat + moov, true},
        {"noFtypFirst", mdat + moov, true},
        {"mdatWithoutMoov", ftyp + mdat, false},
        {"moovWithoutMdat", ftyp + moov, false},
        {"mdatOnlyAHeader", ftyp + moov + box("mdat", {}), false},
        {"moovOnlyAHeader", ftyp + box("moov", {}) + mdat, true},
        {"sixtyFourBitMdat", ftyp + largeMdat(16 + 40, 40) + moov, true},
        {"sixtyFourBitMdatLast", ftyp + moov + largeMdat(16 + 40, 40), true},
        {"sixtyFourBitSizeBelowItsHeader", ftyp + largeMdat(15, 40) + moov, false},
        {"sixtyFourBitSizeBeyondTheFile", ftyp + moov + largeMdat(16 + 41, 40), false},
        {"sixtyFourBitSizeBeyondAnyFile", ftyp + moov + largeMdat(~quint64(0), 40), false},
        {"sixtyFourBitHeaderCutShort", ftyp + moov + largeMdat(16 + 40, 40).left(12), false},
        {"lastAtomBeyondTheEnd", withSizeAt(ftyp + moov + mdat, ftyp.size() + moov.size(), quint32(mdat.size() + 1)),
         false},
        {"lastAtomRunsToTheEnd", withSizeAt(ftyp + moov + mdat, ftyp.size() + moov.size(), 0), true},
        {"atomSmallerThanItsHeader", withSizeAt(ftyp + mdat + moov, ftyp.size(), 7), false},
        {"bytesAfterBoth", ftyp + moov + mdat + "xyz", true},
        {"wavBytes", WavWriter{}.bytes(100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(u"walk.m4a"_s);
        writeBytes(path, c.bytes);
        EXPECT_EQ(isFinalizedMP4(path, c.bytes.size(), ops), c.finalised);
    }
    EXPECT_EQ(ops.count(FileOps::Op::write), 0);
}

TEST_F(MeetingTrackInspectionTest, theMp4WalkReadsOnlyAtomHeadersAndAFailedCallIsNotFinalised) {
    const QByteArray ftyp = box("ftyp", QByteArray("M4A \0\0\0\0isomM4A ", 16));
    const QString path = dir.file(u"walk.m4a"_s);
    const QByteArray bytes = ftyp + box("mdat", QByteArray(100'000, 'a')) + box("moov", QByteArray(24, 'm'));
    writeBytes(path, bytes);

    ASSERT_TRUE(isFinalizedMP4(path, bytes.size(), ops));
    EXPECT_EQ(ops.count(FileOps::Op::read), 3) << "one header read per atom, never the media data";

    for (const FileOps::Op op : {FileOps::Op::open, FileOps::Op::read}) {
        SCOPED_TRACE(int(op));
        ops.clearFaults();
        ops.failNext(op, EIO);
        EXPECT_FALSE(isFinalizedMP4(path, bytes.size(), ops));
    }
    ops.clearFaults();
    EXPECT_FALSE(isFinalizedMP4(dir.file(u"missing.m4a"_s), bytes.size(), ops));
    ASSERT_TRUE(QFile::link(path, dir.file(u"link.m4a"_s)));
    EXPECT_FALSE(isFinalizedMP4(dir.file(u"link.m4a"_s), bytes.size(), ops)) << "a link is never followed";
}

TEST_F(MeetingTrackInspectionTest, anM4aWrittenByAnEncoderPassesTheBoxCheck) {
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    // With CI set in the environment a missing ffmpeg is a failure; elsewhere the test is skipped.
    if (ffmpeg.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "ffmpeg is missing";
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const QString path = dir.file(u"encoded.m4a"_s);
    QProcess encoder;
    encoder.start(ffmpeg, {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=0.5"_s,
                           u"-c:a"_s, u"aac"_s, path});
    ASSERT_TRUE(encoder.waitForFinished(30'000));
    ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();

    // The fixed answer, 22,050 / 44,100 = 0.5 s, takes the decoder out of this test: only the
    // checks made before the probe judge the real file.
    const std::optional<MeetingTrackInfo> info =
        inspectMeetingTrackFile(path, true, ops, FixedProbe({{22'050, 44'100.0}}));
    ASSERT_TRUE(info.has_value());
    EXPECT_DOUBLE_EQ(info->duration, 0.5);
    EXPECT_EQ(ops.count(FileOps::Op::write), 0) << "only wav headers are repaired";
}

TEST(WavFileProbe, countsTheFramesOfEverySupportedEncoding) {
    TempDir dir;
    // Offset 20 holds the format tag; the rest of the header stays as WavWriter made it for the
    // given width and channels.
    const auto withFormat = [](quint16 tag, quint16 channels, quint16 bits, qint64 frames) {
        QByteArray bytes = WavWriter{.channels = channels, .bitsPerSample = bits}.bytes(frames);
        qToLittleEndian(tag, bytes.data() + 20);
        return bytes;
    };
    QByteArray extensible;
    {
        // A 40-byte format chunk whose tag only points to the real encoding further in, at offset
        // 24. Two channels of 24 bits make 6 bytes a frame, so the 60 data bytes hold 10 frames.
        // The RIFF size is left at 0, which must not hinder the count.
        QByteArray fmt(40, '\0');
        qToLittleEndian(quint16(0xFFFE), fmt.data());
        qToLittleEndian(quint16(2), fmt.data() + 2);
        qToLittleEndian(quint32(48'000), fmt.data() + 4);
        qToLittleEndian(quint16(6), fmt.data() + 12);
        qToLittleEndian(quint16(24), fmt.data() + 14);
        qToLittleEndian(quint16(1), fmt.data() + 24);
        extensible = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVEfmt " + QByteArray("\x28\0\0\0", 4) + fmt
            + "data" + QByteArray("\x3c\0\0\0", 4) + QByteArray(60, 'e');
    }
    // A chunk of odd length is padded before the next one.
    QByteArray oddChunk = WavWriter{}.bytes(10);
    // The chunk declares 3 bytes but fills 4, so the data chunk moves from 36 to 36 + 12 = 48.
    // Ignoring the pad byte would look for it at 47.
    oddChunk.insert(36, QByteArray("LIST\x03\0\0\0abc\0", 12));
    QByteArray claimsTooMuch = WavWriter{}.bytes(10);
    // Claims 1,000,000 bytes where 20 follow; the count must stop at the end of the file, 20 / 2 =
    // 10 frames.
    qToLittleEndian(quint32(1'000'000), claimsTooMuch.data() + 40);

    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<AudioFileLength> expected;
    };
    const Case cases[] = {
        {"pcm16Mono", WavWriter{}.bytes(320), AudioFileLength{320, 16'000.0}},
        {"pcm16Stereo", WavWriter{.channels = 2}.bytes(320), AudioFileLength{320, 16'000.0}},
        {"pcm24", WavWriter{.bitsPerSample = 24}.bytes(100), AudioFileLength{100, 16'000.0}},
        {"pcm32", WavWriter{.bitsPerSample = 32}.bytes(100), AudioFileLength{100, 16'000.0}},
        {"float32", withFormat(3, 1, 32, 100), AudioFileLength{100, 16'000.0}},
        {"extensible24", extensible, AudioFileLength{10, 48'000.0}},
        {"oddChunkBeforeData", oddChunk, AudioFileLength{10, 16'000.0}},
        {"dataSizeBeyondTheFile", claimsTooMuch, AudioFileLength{10, 16'000.0}},
        {"float16", withFormat(3, 1, 16, 100), std::nullopt},
        {"compressed", withFormat(2, 1, 16, 100), std::nullopt},
        {"pcm8", WavWriter{.bitsPerSample = 8}.bytes(100), std::nullopt},
        {"truncatedHeader", WavWriter{}.bytes(10).left(30), std::nullopt},
    };
    const WavFileProbe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(u"probe.wav"_s);
        writeBytes(path, c.bytes);
        EXPECT_EQ(probe.length(path), c.expected);
    }
}

TEST_F(MeetingTrackInspectionTest, theWavRepairSizesTheDataChunkThatRunsToTheEndOfTheFile) {
    // A metadata chunk of odd length is followed by one pad byte.
    QByteArray oddChunk = WavWriter{.brokenSizes = true}.bytes(10);
    // Data now starts at 48 in a file of 76 bytes, so its size has to become 76 - 48 - 8 = 20.
    oddChunk.insert(36, QByteArray("LIST\x03\0\0\0abc\0", 12));
    QByteArray floatFact = WavWriter{.bitsPerSample = 32, .brokenSizes = true}.bytes(10);
    qToLittleEndian(quint16(3), floatFact.data() + 20);
    // The fact chunk takes 12 bytes and records the 10 frames; the repair has to step over it and
    // leave it alone.
    floatFact.insert(36, QByteArray("fact\x04\0\0\0\x0a\0\0\0", 12));
    // The sizes of a writer that finished, then had bytes appended after it.
    QByteArray grown = WavWriter{}.bytes(10) + QByteArray(6, 'g');

    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 dataOffset;
    };
    // dataOffset is where the data chunk's id starts; its size field follows 4 bytes later. The
    // grown file has 70 bytes, so its data size goes from 20 to 70 - 36 - 8 = 26 and the appended
    // bytes count as audio.
    const Case cases[] = {
        {"bothSizesZero", WavWriter{.brokenSizes = true}.bytes(100), 36},
        {"oneByteOfAudio", WavWriter{.brokenSizes = true}.bytes(100).left(45), 36},
        {"oddChunkBeforeData", oddChunk, 48},
        {"floatWithFactChunk", floatFact, 48},
        {"dataGrewPastItsSize", grown, 36},
        {"alreadyRight", WavWriter{}.bytes(100), 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(u"repair.wav"_s);
        writeBytes(path, c.bytes);

        ASSERT_NO_THROW(repairWAVHeader(path, ops));

        const QByteArray after = readFileBytes(path);
        ASSERT_EQ(after.size(), c.bytes.size()) << "the repair never moves or adds audio";
        EXPECT_EQ(le32At(after, 4), quint32(after.size() - 8));
        EXPECT_EQ(le32At(after, int(c.dataOffset) + 4), quint32(after.size() - c.dataOffset - 8));
        // Puts the two old sizes back into the repaired bytes; whatever else the repair touched
        // then shows as a difference.
        QByteArray rest = after;
        qToLittleEndian(le32At(c.bytes, 4), rest.data() + 4);
        qToLittleEndian(le32At(c.bytes, int(c.dataOffset) + 4), rest.data() + c.dataOffset + 4);
        EXPECT_EQ(rest, c.bytes) << "only the two size fields change";
    }
}

TEST_F(MeetingTrackInspectionTest, aWavHeaderThatLeadsToNoAudioIsCorruptAndStaysAsItWas) {
    // An empty wav with a LIST chunk of 10 bytes in front of data: 54 bytes, enough to pass the
    // 45-byte minimum, but with the data header at the very end and no audio after it.
    QByteArray dataLast = WavWriter{.brokenSizes = true}.bytes(0);
    dataLast.insert(36, QByteArray("LIST\x02\0\0\0ab", 10));
    QByteArray noData = WavWriter{}.bytes(100);
    noData.replace(36, 4, "junk");
    QByteArray notRiff = WavWriter{}.bytes(100);
    notRiff.replace(0, 4, "RIFX");
    QByteArray notWave = WavWriter{}.bytes(100);
    notWave.replace(8, 4, "AVI ");
    QByteArray chunkPastTheEnd = WavWriter{}.bytes(100);
    // The format chunk now claims 1,000 bytes, so the next chunk would start at 20 + 1,000 = 1,020
    // in a file of 244 bytes.
    qToLittleEndian(quint32(1'000), chunkPastTheEnd.data() + 16);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"headerOnly", WavWriter{.brokenSizes = true}.bytes(0)},
        {"dataAsTheLastEightBytes", dataLast},
        {"noDataChunk", noData},
        {"notRiff", notRiff},
        {"notWave", notWave},
        {"chunkSizeLeadsPastTheEnd", chunkPastTheEnd},
        {"text", QByteArray("this is not audio at all, only some words and more words")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(u"corrupt.wav"_s);
        writeBytes(path, c.bytes);
        try {
            repairWAVHeader(path, ops);
            ADD_FAILURE() << "repaired";
        } catch (const MeetingTrackFileError& error) {
            EXPECT_EQ(error.kind(), MeetingTrackFileError::Kind::corruptFile);
            EXPECT_EQ(error.code(), u"meeting_track_file_corrupt"_s);
        }
        EXPECT_EQ(readFileBytes(path), c.bytes);
        EXPECT_FALSE(inspectMeetingTrackFile(path, true, ops, probe).has_value());
    }
    // Covers all the cases at once: the count runs over the whole test, direct repairs and
    // inspections alike.
    EXPECT_EQ(ops.count(FileOps::Op::write), 0);
}

TEST_F(MeetingTrackInspectionTest, theWavRepairReportsTheFailedCallWithItsErrno) {
    struct Case {
        FileOps::Op op;
        int errorNumber;
    };
    // The faults run from the first look at the path down to the close: a failed close after a
    // good write still counts as a failed repair. ioFailed with the errno sets these apart from
    // the corruptFile of a bad header.
    for (const Case c : {Case{FileOps::Op::lstat, EACCES}, Case{FileOps::Op::open, EACCES},
                         Case{FileOps::Op::fstat, EIO}, Case{FileOps::Op::read, EIO}, Case{FileOps::Op::write, ENOSPC},
                         Case{FileOps::Op::fsync, EIO}, Case{FileOps::Op::close, EIO}}) {
        SCOPED_TRACE(int(c.op));
        const QString path = dir.file(u"track.wav"_s);
        WavWriter{.brokenSizes = true}.write(path, 1'600);
        ops.clearFaults();
        ops.failNext(c.op, c.errorNumber);
        try {
            repairWAVHeader(path, ops);
            ADD_FAILURE() << "repaired";
        } catch (const MeetingTrackFileError& error) {
            EXPECT_EQ(error.kind(), MeetingTrackFileError::Kind::ioFailed);
            EXPECT_EQ(error.errorNumber(), c.errorNumber);
        }
    }
}

TEST_F(MeetingTrackInspectionTest, theWavRepairTakesFilesUpToTheLargestSizeItsFieldsCanDescribe) {
    // Sparse files: only the header holds bytes.
    const QByteArray header = WavWriter{.brokenSizes = true}.bytes(1);
    // This is 2^32 - 1. At 8 bytes more the RIFF field would still fit, since it leaves out 8
    // bytes, so refusing that size shows that the limit is on the file's own length.
    const qint64 largest = 4'294'967'295;
    for (const qint64 size : {largest, largest + 1, largest + 8}) {
        SCOPED_TRACE(size);
        const QString path = dir.file(u"large.wav"_s);
        writeBytes(path, header);
        {
            // The block closes the file before the repair opens it. Growing by resize leaves a
            // hole that takes up no disk space on file systems with sparse files.
            QFile file(path);
            ASSERT_TRUE(file.resize(size));
        }
        if (size == largest) {
            ASSERT_NO_THROW(repairWAVHeader(path, ops));
            const QByteArray after = readHead(path, 44);
            EXPECT_EQ(le32At(after, 4), quint32(largest - 8));
            EXPECT_EQ(le32At(after, 40), quint32(largest - 44));
        } else {
            EXPECT_THROW(repairWAVHeader(path, ops), MeetingTrackFileError);
            // A file that is too large is refused with its header untouched.
            EXPECT_EQ(readHead(path, 44), header.left(44));
        }
        QFile::remove(path);
    }
}

TEST_F(MeetingTrackInspectionTest, aFortyFiveByteWavIsRepairedAndHandedToTheDecoder) {
    const QString path = dir.file(u"short.wav"_s);
    for (const int size : {44, 45}) {
        SCOPED_TRACE(size);
        writeBytes(path, WavWriter{.brokenSizes = true}.bytes(10).left(size));
        // One byte is only half a 16-bit frame, so a fixed answer stands in for the real wav
        // probe; what counts is whether it is asked.
        CountingProbe answers({{1, 16'000.0}});
        EXPECT_EQ(inspectMeetingTrackFile(path, true, ops, answers).has_value(), size == 45);
        EXPECT_EQ(answers.calls(), size == 45 ? 1 : 0);
        if (size == 45) {
            EXPECT_EQ(le32At(readFileBytes(path), 40), 1u);
        }
    }
}

TEST(WavFileSampleFrameCount, countsFramesByTheHeadersBlockSizeToTheEndOfTheFile) {
    TempDir dir;
    FaultInjectingFileOps ops;
    QByteArray floatFact = WavWriter{.bitsPerSample = 32, .brokenSizes = true}.bytes(25);
    qToLittleEndian(quint16(3), floatFact.data() + 20);
    floatFact.insert(36, QByteArray("fact\x04\0\0\0\x19\0\0\0", 12));
    QByteArray oddChunk = WavWriter{}.bytes(10);
    oddChunk.insert(36, QByteArray("LIST\x03\0\0\0abc\0", 12));
    QByteArray dataFirst = WavWriter{}.bytes(10);
    // Renames the format chunk, so data is met before any block size is known.
    dataFirst.replace(12, 4, "data");
    QByteArray zeroBlock = WavWriter{}.bytes(10);
    // The frame count divides by this field, so 0 must end in no answer.
    qToLittleEndian(quint16(0), zeroBlock.data() + 32);
    QByteArray shortFormat = WavWriter{}.bytes(10);
    // 12 bytes end just before the block size, which sits 12 bytes into the format chunk.
    qToLittleEndian(quint32(12), shortFormat.data() + 16);

    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<qint64> frames;
    };
    // The header's sizes do not matter here: 70 frames are found although both read 0. A lone
    // trailing byte is dropped, 15 / 2 = 7, and a good header without audio gives 0, while a
    // broken one gives no value.
    const Case cases[] = {
        {"pcm16Mono", WavWriter{}.bytes(300), 300},
        {"pcm16Stereo", WavWriter{.channels = 2}.bytes(300), 300},
        {"float32WithFact", floatFact, 25},
        {"oddChunkBeforeData", oddChunk, 10},
        {"staleSizes", WavWriter{.brokenSizes = true}.bytes(70), 70},
        {"partialLastFrame", WavWriter{}.bytes(7) + "x", 7},
        {"headerOnly", WavWriter{}.bytes(0), 0},
        {"dataBeforeFormat", dataFirst, std::nullopt},
        {"blockSizeZero", zeroBlock, std::nullopt},
        {"formatTooShort", shortFormat, std::nullopt},
        {"notRiff", QByteArray("RIFX") + WavWriter{}.bytes(10).mid(4), std::nullopt},
        {"shorterThanItsRiffHeader", QByteArray("RIFF\0\0"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(u"count.wav"_s);
        writeBytes(path, c.bytes);
        EXPECT_EQ(wavFileSampleFrameCount(path, ops), c.frames);
    }
    EXPECT_EQ(wavFileSampleFrameCount(dir.file(u"missing.wav"_s), ops), std::nullopt);
    writeBytes(dir.file(u"target.wav"_s), WavWriter{}.bytes(300));
    // A link is refused here too, even when it leads to a good file.
    ASSERT_TRUE(QFile::link(dir.file(u"target.wav"_s), dir.file(u"link.wav"_s)));
    EXPECT_EQ(wavFileSampleFrameCount(dir.file(u"link.wav"_s), ops), std::nullopt);
}

namespace {

using Command = AudioFixtures::Command;

// Tracks as the meeting writers leave them, made by the real tools: a 16-bit
// crash-safe copy, a 32-bit float microphone track and AAC system tracks with
// the index at the end (as an encoder finishing its file writes it) or at the
// front, each whole and cut by `head -c`.
class MeetingTrackFilesOnDisk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaves s_dir null when a tool is missing. SetUp has to require the same three tools, or
        // a test would go on to use the null pointer.
        if (!firstMissingTool({u"sox"_s, u"ffmpeg"_s, u"head"_s}).isEmpty())
            return;
        s_dir = new TempDir;
        // Half a second at 16,000 Hz makes the 8,000 frames the tests expect. The encoding options
        // must come before the file name to apply to the output.
        const auto sox = [](const QString& name, const QStringList& encoding, const QString& tone) {
            QStringList arguments{u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s};
            arguments += encoding;
            arguments += {s_dir->file(name), u"synth"_s, u"0.5"_s, u"sine"_s, tone};
            return Command{u"sox"_s, arguments};
        };
        const auto aac = [](const QString& name, bool indexFirst) {
            QStringList arguments{u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                  u"sine=frequency=440:sample_rate=16000:duration=1"_s, u"-c:a"_s, u"aac"_s};
            // Options have to stand before the output path; this one moves the index to the front.
            if (indexFirst)
                arguments += {u"-movflags"_s, u"+faststart"_s};
            arguments += s_dir->file(name);
            return Command{u"ffmpeg"_s, arguments};
        };
        AudioFixtures::runAll({
            sox(u"system-recovery.wav"_s, {u"-b"_s, u"16"_s, u"-e"_s, u"signed-integer"_s}, u"440"_s),
            sox(u"mic.wav"_s, {u"-b"_s, u"32"_s, u"-e"_s, u"floating-point"_s}, u"300"_s),
            aac(u"system.m4a"_s, false),
            aac(u"faststart.m4a"_s, true),
        });
        const QByteArray system = readFileBytes(s_dir->file(u"system.m4a"_s));
        const QByteArray faststart = readFileBytes(s_dir->file(u"faststart.m4a"_s));
        // The box begins with its 4-byte size, ahead of the type found here. Cutting at this
        // offset drops the index and leaves everything before it whole.
        const qsizetype moov = system.indexOf("moov") - 4;
        const auto head = [](const QString& source, qint64 bytes) {
            return Command{u"head"_s, {u"-c"_s, QString::number(bytes), s_dir->file(source)}};
        };
        // A second batch, since the lengths come from the files the first one made. The results
        // are taken in the order of the commands.
        const std::vector<QByteArray> cuts = AudioFixtures::runAll({
            head(u"system.m4a"_s, moov),
            head(u"system.m4a"_s, system.size() / 2),
            head(u"faststart.m4a"_s, faststart.size() / 2),
        });
        writeBytes(s_dir->file(u"cut-before-index.m4a"_s), cuts[0]);
        writeBytes(s_dir->file(u"cut-in-media.m4a"_s), cuts[1]);
        writeBytes(s_dir->file(u"faststart-cut.m4a"_s), cuts[2]);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s, u"head"_s); }

    // A copy the test may change.
    QString copyOf(const QString& name) {
        const QString path = m_work.file(name);
        // QFile::copy does not overwrite, so a copy left from before has to go first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(s_dir->file(name), path));
        return path;
    }

    static inline TempDir* s_dir = nullptr;
    TempDir m_work;
    FaultInjectingFileOps ops;
};

// What a writer killed before it finished its header leaves: both sizes 0.
void zeroWavSizes(const QString& path) {
    QByteArray bytes = readFileBytes(path);
    // Searched for and not taken as 36, because a writer may put other chunks in front of data.
    // The file must contain a data chunk, as the result is used unchecked.
    const qsizetype data = bytes.indexOf("data");
    qToLittleEndian(quint32(0), bytes.data() + 4);
    qToLittleEndian(quint32(0), bytes.data() + data + 4);
    writeBytes(path, bytes);
}

} // namespace

TEST_F(MeetingTrackFilesOnDisk, killedWavWritersComeBackWithEveryFrame) {
    for (const QString& name : {u"system-recovery.wav"_s, u"mic.wav"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copyOf(name);
        const QByteArray whole = readFileBytes(path);
        zeroWavSizes(path);
        // Also shows that the zeroing worked, so that the repair below has something to do.
        EXPECT_FALSE(inspectMeetingTrackFile(path, false, ops, MediaFileProbe::shared()).has_value())
            << "without the repair the stale header holds no audio";

        const std::optional<MeetingTrackInfo> info =
            inspectMeetingTrackFile(path, true, ops, MediaFileProbe::shared());

        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->frameCount, 8'000);
        EXPECT_EQ(info->sampleRate, 16'000.0);
        EXPECT_DOUBLE_EQ(info->duration, 0.5);
        EXPECT_EQ(info->byteCount, whole.size());
        // Equal bytes mean the sizes computed from the file length are the ones sox itself had
        // written.
        EXPECT_EQ(readFileBytes(path), whole) << "the repair restores the header the tool wrote";
        EXPECT_EQ(wavFileSampleFrameCount(path, ops), 8'000);
    }
}

TEST_F(MeetingTrackFilesOnDisk, onlyAFinalisedAacTrackIsReadable) {
    struct Case {
        const char* name;
        bool readable;
    };
    // The first cut has whole media but no index. The last has its index at the front, but its
    // media box runs past the end of the file.
    const Case cases[] = {
        {"system.m4a", true},
        {"faststart.m4a", true},
        {"cut-before-index.m4a", false},
        {"cut-in-media.m4a", false},
        {"faststart-cut.m4a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = copyOf(QString::fromLatin1(c.name));
        const QByteArray before = readFileBytes(path);
        EXPECT_EQ(isFinalizedMP4(path, before.size(), ops), c.readable);
        const std::optional<MeetingTrackInfo> info =
            inspectMeetingTrackFile(path, true, ops, MediaFileProbe::shared());
        ASSERT_EQ(info.has_value(), c.readable);
        if (info) {
            EXPECT_EQ(info->sampleRate, 16'000.0);
            EXPECT_NEAR(info->duration, 1.0, 0.05);
            EXPECT_EQ(info->byteCount, before.size());
        }
        EXPECT_EQ(readFileBytes(path), before);
    }
    EXPECT_EQ(ops.count(FileOps::Op::write), 0) << "only wav headers are repaired";
}
