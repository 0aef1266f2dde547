/*
 * Runs the video import on generated clips with the real FFmpeg decoder: what probing measures or
 * refuses, and which thumbnail a clip gives. probeFile turns a thrown VideoError into a value, so
 * one table can hold accepted and refused files side by side. The thumbnail tests write into a
 * temporary folder, read the JPEG back and judge it by mean colours, since lossy coding rules out
 * exact pixels. File operations are passed in, which lets a test make one fail while the decoder
 * stays real.
 */
#include "import/VideoProbe.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "import/VideoError.h"
#include "import/VideoFixtures.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using VideoUtils::VideoError;

namespace {

// After probeFile returns, either probe or error is set, not both; errorText stays empty on
// success.
struct ProbeOutcome {
    std::optional<VideoUtils::VideoProbe> probe;
    std::optional<VideoError::Kind> error;
    QString errorText;
};

ProbeOutcome probeFile(const QString& path) {
    ProbeOutcome outcome;
    try {
        outcome.probe = runTask(VideoUtils::validateVideo(FfmpegVideoMedia::shared(), QUrl::fromLocalFile(path)));
    } catch (const VideoError& error) {
        outcome.error = error.kind();
        outcome.errorText = error.userText();
    }
    return outcome;
}

// The mean colour of a rectangle of an image.
QColor meanColour(const QImage& image, const QRect& area) {
    // The area must be non-empty and lie inside the image: an empty one leaves count at 0, and the
    // averages divide by it.
    long red = 0, green = 0, blue = 0, count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    return QColor(int(red / count), int(green / count), int(blue / count));
}

// Wide margins instead of pure 255 and 0, because video and JPEG coding both shift colours. Green
// is not looked at.
bool isRed(const QColor& colour) {
    return colour.red() > 180 && colour.blue() < 80;
}

bool isBlue(const QColor& colour) {
    return colour.blue() > 180 && colour.red() < 80;
}

class VideoThumbnailTest : public ::testing::Test {
protected:
    // The files parameter hides the member of the same name, so a test can hand in a FileOps that
    // fails. The audio URL only places the result: nothing here creates that file, and the JPEG is
    // looked for in the same folder.
    std::optional<QString> thumbnail(const QString& fixture, double duration, FileOps& files) {
        return runTask(VideoUtils::generateThumbnail(FfmpegVideoMedia::shared(), files,
                                                     QUrl::fromLocalFile(VideoFixtures::shared().path(fixture)), id,
                                                     QUrl::fromLocalFile(folder.file(u"extracted_audio.m4a"_s)),
                                                     duration));
    }
    QImage image(const QString& name) const { return QImage(folder.file(name), "JPEG"); }

    TempDir folder;
    LinuxFileOps files;
    const QUuid id = QUuid::fromString(u"0f8e4bde-9c9b-4c43-9a53-6a0e3d0c1a2b"_s);
};

} // namespace

TEST(VideoProbe, measuresVideosAndRefusesWhatCannotBeImported) {
    VideoFixtures::shared().make({u"quarter.mp4"_s, u"silent.mp4"_s, u"audio-only.mp4"_s, u"random.mkv"_s,
                                  u"truncated.mp4"_s, u"rotated-90.mp4"_s, u"quarter.mkv"_s, u"quarter.webm"_s});
    struct Case {
        QString fixture;
        std::optional<VideoError::Kind> error;
        int width = 0;
        int height = 0;
    };
    const Case cases[] = {
        {u"quarter.mp4"_s, std::nullopt, 160, 90},
        {u"quarter.mkv"_s, std::nullopt, 160, 90},
        {u"quarter.webm"_s, std::nullopt, 160, 90},
        // Portrait through its display matrix: the upright size.
        {u"rotated-90.mp4"_s, std::nullopt, 90, 160},
        {u"silent.mp4"_s, VideoError::Kind::noAudioTrack},
        {u"audio-only.mp4"_s, VideoError::Kind::noVideoTrack},
        {u"random.mkv"_s, VideoError::Kind::unsupportedContainer},
        // Cut before its index at the end: an MP4 by its bytes, so damaged,
        // not of a format this system cannot open.
        {u"truncated.mp4"_s, VideoError::Kind::damaged},
        {u"missing.mp4"_s, VideoError::Kind::fileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture.toStdString());
        // missing.mp4 is never written; a path in a new temporary folder names no file.
        const QString path = c.fixture == u"missing.mp4"_s ? TempDir().file(c.fixture)
                                                             : VideoFixtures::shared().path(c.fixture);
        const ProbeOutcome outcome = probeFile(path);
        // An accepted file has no error, so comparing the optionals covers both directions: a
        // refusal that was not expected and a file wrongly let through.
        EXPECT_EQ(outcome.error, c.error);
        if (c.error)
            continue;
        ASSERT_TRUE(outcome.probe.has_value());
        EXPECT_TRUE(outcome.probe->hasVideoTrack);
        EXPECT_TRUE(outcome.probe->hasAudioTrack);
        EXPECT_EQ(outcome.probe->videoTrackCount, 1);
        EXPECT_EQ(outcome.probe->audioTrackCount, 1);
        EXPECT_NEAR(outcome.probe->duration, 2.0, 0.1);
        EXPECT_EQ(outcome.probe->pixelWidth, c.width);
        EXPECT_EQ(outcome.probe->pixelHeight, c.height);
        EXPECT_EQ(outcome.probe->fileSize, QFileInfo(path).size());
    }
}

TEST(VideoProbe, anUnrecognisedContainerNamesItsTypeAndLogsTheMediaError) {
    LogCapture log;
    const ProbeOutcome outcome = probeFile(VideoFixtures::shared().path(u"random.mkv"_s));
    ASSERT_EQ(outcome.error, VideoError::Kind::unsupportedContainer);
    EXPECT_EQ(outcome.errorText, u"This system cannot open MKV video files."_s);
    bool logged = false;
    // The line must carry both the file name and the FFmpeg error; on failure the whole captured
    // log is printed.
    for (const QString& line : log.lines())
        logged = logged || line.contains(u"Video decoding failed for random.mkv: FFmpeg("_s);
    EXPECT_TRUE(logged) << log.lines().join(u'\n').toStdString();
}

TEST(VideoThumbnail, takesItsFrameAtATenthOfTheDurationWithinItsLimits) {
    struct Case {
        double duration;
        double expected;
    };
    // A tenth of the duration, held between 0.5 and 30 s: 3 s would give 0.3 and is raised to 0.5,
    // 1000 s would give 100 and is cut to 30. Very short clips go below the floor so that the time
    // stays inside them, 0.3 s giving 0.25. Zero, negative and NaN durations give 0.
    const Case cases[] = {
        {0.02, 0.0}, {0.3, 0.25}, {3.0, 0.5}, {12.0, 1.2}, {100.0, 10.0}, {1000.0, 30.0}, {3600.0, 30.0},
        {0.0, 0.0},  {-4.0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        EXPECT_DOUBLE_EQ(VideoUtils::thumbnailFrameTime(c.duration), c.expected);
    }
}

TEST_F(VideoThumbnailTest, showsTheFrameAtItsTimeDecodedOnFromTheKeyFrameBefore) {
    VideoFixtures::shared().make({u"ramp-12s.mp4"_s, u"ramp-100s.mp4"_s});
    // The luma grows by 20 a second; the key frame before 10 s is at 6.4 s.
    struct Case {
        QString fixture;
        double duration;
        int luma;
    };
    // The frame times are 1.2 s and 10 s, so the luma is 1.2 * 20 = 24 and 10 * 20 = 200. Stopping
    // at the key frame at 6.4 s would show 128 instead.
    const Case cases[] = {{u"ramp-12s.mp4"_s, 12.0, 24}, {u"ramp-100s.mp4"_s, 100.0, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture.toStdString());
        const std::optional<QString> name = thumbnail(c.fixture, c.duration, files);
        ASSERT_EQ(name, u"video_thumbnail_0F8E4BDE-9C9B-4C43-9A53-6A0E3D0C1A2B.jpg"_s);
        const QImage frame = image(*name);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), QSize(64, 64));
        // Limited-range luma turned into full-range grey.
        const int expectedGrey = std::clamp((c.luma - 16) * 255 / 219, 0, 255);
        // Luma 24 becomes 8 * 255 / 219 = 9 and 200 becomes 184 * 255 / 219 = 214. The key frame's
        // 128 would give 130, far outside the tolerance of 8.
        EXPECT_NEAR(meanColour(frame, frame.rect()).green(), expectedGrey, 8);
    }
}

// The large clips have to come out with a longer side of 640, while 90x160 keeps its size and is
// not enlarged.
TEST_F(VideoThumbnailTest, isUprightAndFittedWithinTheBound) {
    VideoFixtures::shared().make({u"rotated-90.mp4"_s, u"rotated-90-large.mp4"_s, u"quarter-large.mp4"_s});
    struct Case {
        QString fixture;
        QSize size;
        // Where the red quarter of the recorded picture shows.
        QPoint redQuadrant;
    };
    // The display matrix turns the picture a quarter counter-clockwise, as
    // ffmpeg shows it: the top-left quarter ends at the bottom left.
    const Case cases[] = {
        {u"rotated-90.mp4"_s, QSize(90, 160), QPoint(0, 1)},
        {u"rotated-90-large.mp4"_s, QSize(360, 640), QPoint(0, 1)},
        {u"quarter-large.mp4"_s, QSize(640, 360), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture.toStdString());
        const std::optional<QString> name = thumbnail(c.fixture, 1.0, files);
        ASSERT_TRUE(name.has_value());
        const QImage frame = image(*name);
        ASSERT_EQ(frame.size(), c.size);
        // For 90x160 the halves are 45 and 80, so quarter (1, 1) is sampled from x 56, y 100 over
        // 22 by 40 pixels.
        const int halfWidth = frame.width() / 2;
        const int halfHeight = frame.height() / 2;
        for (int qx = 0; qx < 2; ++qx)
            for (int qy = 0; qy < 2; ++qy) {
                // The middle of each quarter, clear of the edges JPEG blurs.
                const QRect area(qx * halfWidth + halfWidth / 4, qy * halfHeight + halfHeight / 4, halfWidth / 2,
                                 halfHeight / 2);
                const QColor colour = meanColour(frame, area);
                SCOPED_TRACE(testing::Message() << "quarter " << qx << "," << qy);
                // One quarter is red and the other three are blue, so a wrong turn moves the red
                // one and fails two of these checks.
                EXPECT_TRUE(QPoint(qx, qy) == c.redQuadrant ? isRed(colour) : isBlue(colour));
            }
    }
}

TEST_F(VideoThumbnailTest, aFailureLeavesNoFileAndAnswersNone) {
    FaultInjectingFileOps faults;
    const QString destination = folder.file(u"video_thumbnail_0F8E4BDE-9C9B-4C43-9A53-6A0E3D0C1A2B.jpg"_s);
    // A folder that takes no new file: the temporary file cannot be made.
    faults.failNext(FileOps::Op::open, EACCES);
    LogCapture log;
    EXPECT_EQ(thumbnail(u"quarter.mp4"_s, 2.0, faults), std::nullopt);
    EXPECT_FALSE(QFile::exists(destination));
    // Hidden files are listed too, so a temporary file left under a dot name would be caught.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // An earlier thumbnail of the id does not survive a video that gives no frame.
    ASSERT_TRUE(thumbnail(u"quarter.mp4"_s, 2.0, files).has_value());
    ASSERT_TRUE(QFile::exists(destination));
    EXPECT_EQ(thumbnail(u"audio-only.mp4"_s, 2.0, files), std::nullopt);
    EXPECT_FALSE(QFile::exists(destination));
    // One line for the failed open and one for the clip without a picture.
    EXPECT_GE(log.lines().filter(u"Video thumbnail generation skipped for "_s).size(), 2);
}
