/*
 * Takes videos whose file names are raw bytes through type detection, probing, thumbnails and
 * audio extraction with the real FFmpeg code. A fixture video is copied to a name given as bytes
 * and turned into a URL, and the steps under test get only that URL, so one that went through text
 * would look for a file that is not there. Sources and results live in separate temporary folders.
 */
#include "core/FileURLBytes.h"
#include "core/LinuxFileOps.h"
#include "import/AudioExtraction.h"
#include "import/VideoError.h"
#include "import/VideoFixtures.h"
#include "import/VideoProbe.h"
#include "import/VideoUtils.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "support/ByteNamedFiles.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using VideoUtils::VideoError;

namespace {

// Names that are bytes, not text: each would become another name (one that
// does not exist) if it went through a QString path on the way.
struct ByteName {
    const char* label;
    QByteArray name;
};

// A hex escape ends at the first character that is no hex digit, here the dot or the space; a
// digit or a letter from a to f right behind one would be read as part of it. The longest name
// leaves no room for a step that adds a suffix.
const std::vector<ByteName>& byteNames() {
    static const std::vector<ByteName> names{
        {"no UTF-8", QByteArray("clip-\xff\xfe.mp4")},
        {"a lone continuation byte", QByteArray("caf\xe9 \x80.mp4")},
        {"255 bytes", longestByteName(".mp4")},
    };
    return names;
}

qint64 sizeOf(const QByteArray& path) {
    // Asks the system with the bytes as they are. A failure gives -1, which no real file size can
    // equal.
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 ? static_cast<qint64>(info.st_size) : -1;
}

class ByteNamedVideoTest : public ::testing::Test {
protected:
    TempDir sources;
    TempDir library;
    ByteNamedFiles named{sources.path()};
    LinuxFileOps files;
};

} // namespace

TEST_F(ByteNamedVideoTest, aVideoWhoseNameIsNoTextIsProbedThumbnailedAndExtracted) {
    const QString fixture = VideoFixtures::shared().path(u"quarter.mp4"_s);
    int note = 0;
    for (const ByteName& c : byteNames()) {
        SCOPED_TRACE(c.label);
        const QByteArray path = named.copy(fixture, c.name);
        const QUrl video = fileURLFromFileSystemPath(path);
        ASSERT_EQ(fileSystemPathOf(video), path);
        EXPECT_TRUE(VideoUtils::isVideoFile(video));

        const VideoUtils::VideoProbe probe = runTask(VideoUtils::validateVideo(FfmpegVideoMedia::shared(), video));
        EXPECT_NEAR(probe.duration, 2.0, 0.1);
        EXPECT_EQ(probe.pixelWidth, 160);
        EXPECT_EQ(probe.pixelHeight, 90);
        EXPECT_EQ(probe.fileSize, sizeOf(path));

        // Derived from the counter, so each case has its own id and file names; a shared id could
        // let a later case reuse the audio of an earlier one.
        const QUuid id = QUuid::createUuidV5(QUuid(), QString::number(++note));
        const QUrl audioFile = QUrl::fromLocalFile(library.file(VideoUtils::extractedAudioFileName(id)));
        // The audio file does not exist yet, as the extraction comes further down. The thumbnail
        // is expected in the folder that its URL names.
        const std::optional<QString> thumbnail = runTask(
            VideoUtils::generateThumbnail(FfmpegVideoMedia::shared(), files, video, id, audioFile, probe.duration));
        ASSERT_EQ(thumbnail, VideoUtils::videoThumbnailFileName(id));
        const QImage image(library.file(*thumbnail), "JPEG");
        EXPECT_EQ(image.size(), QSize(160, 90));

        FfmpegAudioFileWriters writers(files);
        const AudioExtractionServices services{FfmpegVideoMedia::shared(), writers, files,
                                               [this] { return library.path(); }, nullptr};
        std::optional<AudioExtractionResult> result;
        // The completion writes into a local of this iteration, so it has to arrive before the
        // iteration ends.
        const auto operation = VideoUtils::extractAudio(services, video, id, [&result](AudioExtractionResult r) {
            result = std::move(r);
        });
        const QDeadlineTimer deadline(60'000);
        while (!result && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(result.has_value()) << "no completion";
        EXPECT_FALSE(result->error);
        EXPECT_EQ(result->audioFile, audioFile);
        EXPECT_GT(QFileInfo(audioFile.toLocalFile()).size(), 0);
    }
    QThreadPool::globalInstance()->waitForDone(60'000);
}

TEST_F(ByteNamedVideoTest, theNameIsOpenedAsItsBytesNotAsTheTextItWouldDecodeTo) {
    const QString fixture = VideoFixtures::shared().path(u"quarter.mp4"_s);
    named.copy(fixture, QByteArray("clip-\xff\xfe.mp4"));
    // What the name becomes as text and back: U+FFFD for each bad byte.
    const QByteArray replaced = QFile::encodeName(QFile::decodeName(QByteArray("clip-\xff\xfe.mp4")));
    // The name has 11 bytes; as text and back each of the two bad bytes turns into three, which
    // makes 15. If both names were equal, the test would prove nothing.
    ASSERT_NE(replaced, QByteArray("clip-\xff\xfe.mp4"));
    try {
        runTask(VideoUtils::validateVideo(FfmpegVideoMedia::shared(),
                                          fileURLFromFileSystemPath(named.pathOf(replaced))));
        FAIL() << "a name that is not there was probed";
    } catch (const VideoError& error) {
        EXPECT_EQ(error.kind(), VideoError::Kind::fileNotFound);
    }
}

TEST_F(ByteNamedVideoTest, aVideoOfNoExtensionIsKnownByTheContentItsBytesNameOpens) {
    const QString fixture = VideoFixtures::shared().path(u"quarter.mp4"_s);
    const QByteArray path = named.copy(fixture, QByteArray("clip-\xff\xfe"));
    const QUrl video = fileURLFromFileSystemPath(path);
    EXPECT_TRUE(VideoUtils::isVideoFile(video));
    const std::optional<QMimeType> type = VideoUtils::localFileType(video);
    ASSERT_TRUE(type.has_value());
    EXPECT_TRUE(VideoUtils::conformsToMediaType(*type, u"video/"));
    // Neither of these two names is created on disk: the extension comes from the name alone, in
    // lower case, while the type needs a file and stays empty without one.
    EXPECT_EQ(VideoUtils::fileNameExtension(fileURLFromFileSystemPath(named.pathOf("x\xff.MKV"))), u"mkv"_s);
    EXPECT_EQ(VideoUtils::localFileType(fileURLFromFileSystemPath(named.pathOf("missing-\xff"))), std::nullopt);
}
