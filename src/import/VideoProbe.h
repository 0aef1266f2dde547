#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class FileOps;
class VideoMedia;

namespace VideoUtils {

// What validateVideo measured of a video that can be imported.
struct VideoProbe {
    // Both always true in a returned probe.
    bool hasVideoTrack = true;
    bool hasAudioTrack = true;
    // Seconds, finite and above zero.
    double duration = 0;
    int videoTrackCount = 1;
    int audioTrackCount = 1;
    // The first video track's upright size; absent when below 1.
    std::optional<int> pixelWidth;
    std::optional<int> pixelHeight;
    // Absent when the file's attributes cannot be read.
    std::optional<qint64> fileSize;

    bool operator==(const VideoProbe&) const = default;
};

// Checks that `video` can be imported and measures it, on the thread pool;
// resumes on the caller's thread. Throws VideoError: fileNotFound before any
// media work, then the mapped media failure, noVideoTrack before
// noAudioTrack, invalidDuration.
QCoro::Task<VideoProbe> validateVideo(VideoMedia& media, QUrl video);

// "video_thumbnail_" + the id in upper case + ".jpg".
QString videoThumbnailFileName(const QUuid& id);
// When the thumbnail's frame is taken: 10 % of the duration held between
// 0.5 and 30 s, but never past 0.05 s before the end (and never below 0), in
// steps of 1/600 s.
double thumbnailFrameTime(double duration);

// Writes the video's thumbnail beside `audioFile`: the frame at
// thumbnailFrameTime, upright, fitted within 640 by 640, as JPEG of quality
// 82, written durably. Returns its file name, or none (logged) when no
// thumbnail could be made; then no file of that name is left. Runs on the
// thread pool; never throws.
QCoro::Task<std::optional<QString>> generateThumbnail(VideoMedia& media, FileOps& files, QUrl video, QUuid id,
                                                      QUrl audioFile, double duration);

} // namespace VideoUtils
