/*
 * Checks that a video can be imported and makes its thumbnail, with the blocking file and media
 * work moved to the thread pool. Each public coroutine wraps a blocking helper in a job and awaits
 * it. The two treat failure differently: validateVideo lets a VideoError through to its caller,
 * while generateThumbnail logs the reason and returns no name, so a missing picture need not stop
 * an import. The VideoMedia and FileOps objects are held by reference and must outlive the awaited
 * work.
 */
#include "import/VideoProbe.h"

#include "core/DurableFile.h"
#include "core/FileOps.h"
#include "core/FileURLBytes.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "core/ThreadPoolTask.h"
#include "import/VideoError.h"
#include "platform/media/VideoMedia.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace VideoUtils {

namespace {

constexpr int kThumbnailBound = 640;
constexpr int kThumbnailQuality = 82;
// Steps per second to which thumbnailFrameTime rounds.
constexpr double kTimeScale = 600.0;

// Takes the size without its sign, since a rotation or mirroring can make it negative: -1080 gives
// 1080. NaN, infinity and anything that rounds to 0, such as 0.4, give none, and the upper limit
// keeps the cast within int.
std::optional<int> roundedDimension(double value) {
    const double rounded = std::round(std::abs(value));
    if (!std::isfinite(rounded) || rounded < 1.0 || rounded > 1e9)
        return std::nullopt;
    return static_cast<int>(rounded);
}

VideoProbe probeBlocking(VideoMedia& media, const QUrl& video) {
    // The name's own bytes: a name that is no UTF-8 is still found.
    const QByteArray path = fileSystemPathOf(video);
    struct stat info {};
    // An empty path is refused before stat is called. The same bytes then go to the probe, so both
    // look at the same name.
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
        throw VideoError(VideoError::Kind::fileNotFound);
    VideoStreamFacts facts;
    try {
        // A default stop token has no stop source behind it, so this probe cannot be cancelled
        // through it.
        facts = media.probe(path, std::stop_token());
    } catch (...) {
        throw mapMediaError(std::current_exception(), video);
    }
    if (facts.videoTrackCount < 1)
        throw VideoError(VideoError::Kind::noVideoTrack);
    if (facts.audioTrackCount < 1)
        throw VideoError(VideoError::Kind::noAudioTrack);
    if (!std::isfinite(facts.duration) || !(facts.duration > 0))
        throw VideoError(VideoError::Kind::invalidDuration);
    VideoProbe probe;
    probe.duration = facts.duration;
    probe.videoTrackCount = facts.videoTrackCount;
    probe.audioTrackCount = facts.audioTrackCount;
    const auto& [a, b, c, d] = facts.displayTransform;
    const double width = facts.naturalWidth;
    const double height = facts.naturalHeight;
    // Applies the display transform to the stored size. A quarter turn with a=0, b=1, c=-1, d=0
    // makes 1920 by 1080 into -1080 and 1920, stored as 1080 by 1920.
    probe.pixelWidth = roundedDimension(a * width + c * height);
    probe.pixelHeight = roundedDimension(b * width + d * height);
    // Asks again after the probe, so the size is the later one. A failure here only leaves
    // fileSize absent, as the video has already passed every check.
    if (::stat(path.constData(), &info) == 0)
        probe.fileSize = static_cast<qint64>(info.st_size);
    return probe;
}

// The result is ignored: there may be no file to remove, and the caller has already given up on
// the thumbnail.
void unlinkQuietly(FileOps& files, const QByteArray& path) {
    files.unlink(path.constData());
}

// The folder part of a path's bytes, with its trailing separator; empty for
// a bare name.
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

std::optional<QString> thumbnailBlocking(VideoMedia& media, FileOps& files, const QUrl& video, const QUuid& id,
                                         const QUrl& audioFile, double duration) {
    const QString name = videoThumbnailFileName(id);
    // For audio at "/notes/a.m4a" the folder is "/notes/". Its bytes are kept as they are and only
    // the new name is encoded.
    const QByteArray destination = folderOf(fileSystemPathOf(audioFile)) + QFile::encodeName(name);
    // Shared ending for a failed frame read and a failed write: it removes what stands under the
    // thumbnail's name, logs the reason and yields none.
    const auto skipped = [&](const QString& reason) {
        unlinkQuietly(files, destination);
        logLine(u"Video thumbnail generation skipped for "_s + video.fileName() + u": "_s + reason);
        return std::optional<QString>();
    };
    QImage frame;
    try {
        frame = media.uprightFrame(fileSystemPathOf(video), thumbnailFrameTime(duration),
                                   QSize(kThumbnailBound, kThumbnailBound));
    } catch (...) {
        return skipped(errorUserDescription(std::current_exception(), u"unknown error"_s));
    }
    // The JPEG is encoded in memory first, so an encoding failure happens before the destination
    // is written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kThumbnailQuality);
    if (frame.isNull() || !writer.write(frame) || bytes.isEmpty()) {
        logLine(u"Video thumbnail JPEG encoding failed for: "_s + video.fileName());
        return std::nullopt;
    }
    try {
        writeFileDurably(QFile::decodeName(destination), bytes, files);
    } catch (const Error& error) {
        return skipped(error.logDetail());
    }
    return name;
}

} // namespace

QCoro::Task<VideoProbe> validateVideo(VideoMedia& media, QUrl video) {
    // Bound to a name first: GCC 12 destroys a capturing lambda written
    // inside a co_await expression twice.
    auto job = [&media, video] { return probeBlocking(media, video); };
    co_return co_await runOnThreadPool(std::move(job));
}

QString videoThumbnailFileName(const QUuid& id) {
    return u"video_thumbnail_"_s + StoredJson::uuidText(id) + u".jpg"_s;
}

// 100 s gives 10 s, 2 s gives 0.5 s and an hour gives 30 s. A clip of 0.3 s is limited by its end
// to 0.25 s, and one shorter than 0.05 s gives 0. NaN and infinity also give 0, because both are
// caught before the comparison.
double thumbnailFrameTime(double duration) {
    const double end = duration - 0.05;
    const double latest = std::isfinite(end) && end > 0 ? end : 0.0;
    const double tenth = std::isfinite(duration) ? std::clamp(duration * 0.1, 0.5, 30.0) : 0.5;
    return std::round(std::min(latest, tenth) * kTimeScale) / kTimeScale;
}

// The URLs and id are taken by value because the coroutine outlives the call expression. The job
// copies video instead of moving it, since the handler below still needs its name for the log.
QCoro::Task<std::optional<QString>> generateThumbnail(VideoMedia& media, FileOps& files, QUrl video, QUuid id,
                                                      QUrl audioFile, double duration) {
    try {
        auto job = [&media, &files, video, id, audioFile, duration] {
            return thumbnailBlocking(media, files, video, id, audioFile, duration);
        };
        co_return co_await runOnThreadPool(std::move(job));
    } catch (...) {
        // Catches what thumbnailBlocking lets through, such as a write failure that is not an
        // Error, or a failure to run the job.
        logLine(u"Video thumbnail generation skipped for "_s + video.fileName() + u": "_s +
                errorUserDescription(std::current_exception(), u"unknown error"_s));
        co_return std::nullopt;
    }
}

} // namespace VideoUtils
