#pragma once

#include "core/Error.h"

#include <QString>

#include <exception>

class QUrl;

namespace VideoUtils {

// Why a video could not be probed, extracted or imported. The user text is
// the error's description.
class VideoError final : public Error {
public:
    enum class Kind {
        // The audio could not be written as M4A from this video (payload: the extension).
        unsupportedFormat,
        // The media libraries do not recognise the file's format (payload: the extension).
        unsupportedContainer,
        // Any other failure of the media libraries (payload: the extension and their code).
        decodingFailed,
        extractionFailed,
        noAudioTrack,
        noVideoTrack,
        fileNotFound,
        invalidDuration,
        cancelled,
        // The file is of a format the media libraries read, but broken or
        // cut short (payload: the extension): an MP4 that lost its index,
        // or whose last packet ends with the file.
        damaged,
    };

    static VideoError unsupportedFormat(const QString& extension);
    static VideoError damaged(const QString& extension);
    static VideoError unsupportedContainer(const QString& extension);
    static VideoError decodingFailed(const QString& extension, qint64 mediaCode);
    explicit VideoError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    // The video's file extension, unchanged; empty for kinds without one.
    const QString& fileExtension() const noexcept { return m_extension; }
    // The media libraries' code of decodingFailed; 0 otherwise.
    qint64 mediaCode() const noexcept { return m_mediaCode; }

private:
    VideoError(Kind kind, QString extension, qint64 mediaCode);

    Kind m_kind;
    QString m_extension;
    qint64 m_mediaCode;
};

// The localised description of a video error of this kind and payload.
QString videoErrorDescription(VideoError::Kind kind, const QString& extension = {}, qint64 mediaCode = 0);

// The error to report for a failure while reading `video`: a VideoError as it
// is; a cancelled media read as cancelled; a damaged file, then an
// unrecognised format (each also further down the chain of underlying
// errors) as damaged and unsupportedContainer; any other as decodingFailed
// with the outer error's code. Logs one line
// "Video decoding failed for <name>: <domain>(<code>): <description>" for
// every error that is not a VideoError. Any thread.
VideoError mapMediaError(const std::exception_ptr& error, const QUrl& video);

} // namespace VideoUtils
