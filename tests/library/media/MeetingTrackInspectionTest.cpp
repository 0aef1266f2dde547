#include "library/media/MeetingTrackInspection.h"

#include "support/TestFiles.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "library/media/WavFileProbe.h"
#include "support/PrintTo.h"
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

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

quint32 le32At(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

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

class MeetingTrackInspectionTest : public ::testing::Test {
protected:
    TempDir dir;
    FaultInjectingFileOps ops;
    WavFileProbe probe;
};

} // namespace

TEST_F(MeetingTrackInspectionTest, repairsTheSizesAKilledRecorderLeftAndMeasuresTheAudio) {
    const QString path = dir.file(u"track.wav"_s);
    WavWriter{.sampleRate = 16'000, .brokenSizes = true}.write(path, 8'000);

    const std::optional<MeetingTrackInfo> info = inspectMeetingTrackFile(path, true, ops, probe);

    ASSERT_TRUE(info.has_value());
    const QByteArray bytes = readFileBytes(path);
    EXPECT_EQ(info->byteCount, bytes.size());
    EXPECT_EQ(info->frameCount, 8'000);
    EXPECT_DOUBLE_EQ(info->sampleRate, 16'000.0);
    EXPECT_DOUBLE_EQ(info->duration, 0.5);
    EXPECT_EQ(le32At(bytes, 4), quint32(bytes.size() - 8));
    EXPECT_EQ(le32At(bytes, 40), quint32(bytes.size() - 44));
    EXPECT_EQ(ops.count(FileOps::Op::fsync), 1);
}

TEST_F(MeetingTrackInspectionTest, aRepairedHeaderIsNotWrittenAgain) {
    const QString path = dir.file(u"track.WAV"_s);
    WavWriter{.brokenSizes = true}.write(path, 1'600);
    ASSERT_TRUE(inspectMeetingTrackFile(path, true, ops, probe).has_value());
    const QByteArray repaired = readFileBytes(path);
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

    EXPECT_FALSE(inspectMeetingTrackFile(path, false, ops, probe).has_value());
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(ops.count(FileOps::Op::write), 0);
}

TEST_F(MeetingTrackInspectionTest, aFailedRepairStepGivesNothing) {
    for (const FileOps::Op op : {FileOps::Op::open, FileOps::Op::read, FileOps::Op::write, FileOps::Op::fsync}) {
        SCOPED_TRACE(int(op));
        const QString path = dir.file(u"track.wav"_s);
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
    writeBytes(path, box("ftyp", QByteArray("M4A \0\0\0\0", 8)) + box("mdat", QByteArray(20, 'x')));
    ASSERT_EQ(QFileInfo(path).size(), 44);
    EXPECT_FALSE(inspectMeetingTrackFile(path, true, ops, FixedProbe({{100, 8'000.0}})).has_value());

    writeBytes(path, box("ftyp", QByteArray("M4A \0\0\0\0", 8)) + box("mdat", QByteArray(21, 'x')));
    EXPECT_TRUE(inspectMeetingTrackFile(path, true, ops, FixedProbe({{100, 8'000.0}})).has_value());
    for (const AudioFileLength length : {AudioFileLength{0, 8'000.0}, AudioFileLength{100, 0.0},
                                         AudioFileLength{100, std::numeric_limits<double>::infinity()},
                                         AudioFileLength{100, std::numeric_limits<double>::quiet_NaN()}}) {
        SCOPED_TRACE(length.frameCount);
        EXPECT_FALSE(inspectMeetingTrackFile(path, true, ops, FixedProbe(length)).has_value());
    }
    EXPECT_FALSE(inspectMeetingTrackFile(path, true, ops, FixedProbe(std::nullopt)).has_value());
}

TEST_F(MeetingTrackInspectionTest, anM4aMustHaveConsistentBoxesStartingWithFtyp) {
    const QByteArray ftyp = box("ftyp", QByteArray("M4A \0\0\0\0isomM4A ", 16));
    const QByteArray mdat = box("mdat", QByteArray(64, 'a'));
    QByteArray overlong = ftyp + mdat;
    qToBigEndian(quint32(mdat.size() + 1), overlong.data() + ftyp.size());
    QByteArray runsToEnd = ftyp + mdat;
    qToBigEndian(quint32(0), runsToEnd.data() + ftyp.size());
    QByteArray largeSize = ftyp + QByteArray(4, '\0') + "mdat" + QByteArray(8, '\0') + QByteArray(40, 'b');
    qToBigEndian(quint32(1), largeSize.data() + ftyp.size());
    qToBigEndian(quint64(16 + 40), largeSize.data() + ftyp.size() + 8);
    QByteArray tinyBox = ftyp + mdat;
    qToBigEndian(quint32(4), tinyBox.data() + ftyp.size());

    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"ftypThenMdat", ftyp + mdat, true},
        {"lastBoxRunsToTheEnd", runsToEnd, true},
        {"sixtyFourBitSize", largeSize, true},
        {"mdatFirst", mdat + ftyp, false},
        {"boxLongerThanTheFile", overlong, false},
        {"boxSmallerThanItsHeader", tinyBox, false},
        {"trailingBytes", ftyp + mdat + "xyz", false},
        {"wavBytes", WavWriter{}.bytes(100), false},
    };
    const FixedProbe answers({{1'000, 44'100.0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(u"track.m4a"_s);
        writeBytes(path, c.bytes);
        EXPECT_EQ(inspectMeetingTrackFile(path, true, ops, answers).has_value(), c.accepted);
    }
}

TEST_F(MeetingTrackInspectionTest, anM4aWrittenByAnEncoderPassesTheBoxCheck) {
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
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

    const std::optional<MeetingTrackInfo> info =
        inspectMeetingTrackFile(path, true, ops, FixedProbe({{22'050, 44'100.0}}));
    ASSERT_TRUE(info.has_value());
    EXPECT_DOUBLE_EQ(info->duration, 0.5);
    EXPECT_EQ(ops.count(FileOps::Op::write), 0) << "only wav headers are repaired";
}

TEST(WavFileProbe, countsTheFramesOfEverySupportedEncoding) {
    TempDir dir;
    const auto withFormat = [](quint16 tag, quint16 channels, quint16 bits, qint64 frames) {
        QByteArray bytes = WavWriter{.channels = channels, .bitsPerSample = bits}.bytes(frames);
        qToLittleEndian(tag, bytes.data() + 20);
        return bytes;
    };
    QByteArray extensible;
    {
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
    oddChunk.insert(36, QByteArray("LIST\x03\0\0\0abc\0", 12));
    QByteArray claimsTooMuch = WavWriter{}.bytes(10);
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
