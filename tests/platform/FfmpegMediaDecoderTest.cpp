#include "platform/media/FfmpegMediaDecoder.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// FFmpeg's own warnings arrive in our log, without the folder of the file.
TEST(FfmpegMediaDecoder, routesFfmpegWarningsIntoTheLog) {
    TempDir dir;
    const QString path = dir.file(u"header-promises-more.wav"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WavWriter{}.bytes(160'000).left(44 + 8'000));
    file.close();
    LogCapture log;

    const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(path);

    EXPECT_EQ(reader->format(), (MediaAudioFormat{16'000, 1, 4'000}));
    EXPECT_TRUE(log.contains(u"[FFmpeg] level=warning component=wav Estimating duration from bitrate, this may be "
                             "inaccurate"_s))
        << log.lines().join(u'\n').toStdString();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(dir.path())) << line.toStdString();
}

TEST(FfmpegMediaDecoder, refusesAFileThatIsNotMediaWithFfmpegsReason) {
    TempDir dir;
    const QString path = dir.file(u"not-media.wav"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, not audio");
    file.close();
    try {
        FfmpegMediaDecoder::shared().openAsset(path);
        FAIL() << "opened";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::open);
        EXPECT_FALSE(error.reason().isEmpty());
    }
}
