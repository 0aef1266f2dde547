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

QCoro::Task<void> scriptedImport(bool fail) {
    if (fail)
        throw Error(u"import_failed"_s, u"The import failed"_s, u"scripted"_s);
    co_return;
}

} // namespace

TEST(ProbingVideoImportControl, refusesAPickedFileThatIsNoUsableVideoWithItsVideoError) {
    ProbingVideoImportControl control(FfmpegVideoMedia::shared());
    EXPECT_EQ(checkError(control, VideoFixtures::shared().path(u"quarter.mp4"_s)), std::nullopt);
    EXPECT_EQ(checkError(control, VideoFixtures::shared().path(u"silent.mp4"_s)), VideoError::Kind::noAudioTrack);
    EXPECT_EQ(checkError(control, TempDir().file(u"gone.mov"_s)), VideoError::Kind::fileNotFound);
}

// The import is the state's, handed in once it exists: before that, and
// after it is taken back, an import fails so that the note keeps its retry;
// in between the call and its failure reach the importer as they are.
TEST(ProbingVideoImportControl, importsThroughTheImporterHandedIn) {
    ProbingVideoImportControl control(FfmpegVideoMedia::shared());
    const QUrl video = QUrl::fromLocalFile(u"/videos/clip.mp4"_s);
    EXPECT_THROW(runTask(control.importVideo(video, nullptr)), Error);

    QList<QUrl> imported;
    bool fail = false;
    control.setImporter([&](QUrl url, std::shared_ptr<Message>) {
        imported.append(url);
        return scriptedImport(fail);
    });
    runTask(control.importVideo(video, nullptr));
    EXPECT_EQ(imported, QList<QUrl>{video});
    fail = true;
    EXPECT_THROW(runTask(control.importVideo(video, nullptr)), Error);
    EXPECT_EQ(imported.size(), 2);

    control.setImporter({});
    EXPECT_THROW(runTask(control.importVideo(video, nullptr)), Error);
    EXPECT_EQ(imported.size(), 2);
}
