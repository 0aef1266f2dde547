#include "import/ProbingVideoImportControl.h"

#include "import/VideoError.h"
#include "import/VideoFixtures.h"
#include "platform/media/FfmpegVideoMedia.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using VideoUtils::VideoError;

namespace {

std::optional<VideoError::Kind> checkError(VideoImportControl& control, const QString& path) {
    try {
        runTask(control.checkVideo(QUrl::fromLocalFile(path)));
        return std::nullopt;
    } catch (const VideoError& error) {
        return error.kind();
    }
}

} // namespace

TEST(ProbingVideoImportControl, refusesAPickedFileThatIsNoUsableVideoWithItsVideoError) {
    ProbingVideoImportControl control(FfmpegVideoMedia::shared());
    EXPECT_EQ(checkError(control, VideoFixtures::shared().path(u"quarter.mp4"_s)), std::nullopt);
    EXPECT_EQ(checkError(control, VideoFixtures::shared().path(u"silent.mp4"_s)), VideoError::Kind::noAudioTrack);
    EXPECT_EQ(checkError(control, TempDir().file(u"gone.mov"_s)), VideoError::Kind::fileNotFound);
    // The import itself is not built: it fails, so the note keeps its retry.
    EXPECT_THROW(runTask(control.importVideo(QUrl::fromLocalFile(VideoFixtures::shared().path(u"quarter.mp4"_s)),
                                             nullptr)),
                 Error);
}
