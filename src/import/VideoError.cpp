/*
 * Turns a failure met while reading a video into a VideoError that carries its kind, a localised
 * user text and a line for the log. A caught exception enters through mapMediaError, which
 * searches it and the errors it wraps, logs it and picks the kind. Code that already knows the
 * reason builds the error directly, through a factory or the public constructor. Both ways end in
 * the private constructor, where codeName supplies the identifier and videoErrorDescription the
 * text, with withArguments filling in the file type and error code.
 */
#include "import/VideoError.h"

#include "core/LocalizedText.h"
#include "core/Log.h"
#include "platform/media/VideoMedia.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace VideoUtils {

namespace {

// The keys that are English sentences name this system, not another.
constexpr LocalizedText kUnsupportedFormat{"VideoUtils", "Video format or codec %@ is not supported by this system",
                                           "Video container or codec cannot be decoded by the media libraries"};
constexpr LocalizedText kUnsupportedContainer{
    "VideoUtils", "video_unsupported_container",
    "Video import: this system cannot open this container. %@ = file type, e.g. MKV",
    "This system cannot open %@ video files."};
constexpr LocalizedText kUnsupportedContainerGeneric{
    "VideoUtils", "video_unsupported_container_generic",
    "Video import: this system cannot open this video file's format (type unknown)",
    "This system cannot open this video file's format."};
constexpr LocalizedText kDecodingFailed{"VideoUtils", "Could not decode %@ video (error %d)",
                                        "The media libraries failed to read a video that appeared supported"};
constexpr LocalizedText kExtractionFailed{"VideoUtils", "Failed to extract audio from video"};
constexpr LocalizedText kNoAudioTrack{"VideoUtils", "No audio track found in video"};
constexpr LocalizedText kNoVideoTrack{"VideoUtils", "No video track found in this file",
                                      "Selected file is not a playable video"};
constexpr LocalizedText kFileNotFound{"VideoUtils", "Video file not found"};
constexpr LocalizedText kInvalidDuration{"VideoUtils", "Video has invalid or zero duration"};
constexpr LocalizedText kCancelled{"VideoUtils", "Video import was cancelled", "User cancelled video audio extraction"};
constexpr LocalizedText kUnknownType{"VideoUtils", "unknown", "Unknown file format", "unknown"};
constexpr LocalizedText kDamaged{"VideoUtils", "video_file_damaged",
                                 "Video import: the file is of a known format but broken or cut short, such as a copy "
                                 "that stopped early",
                                 "This video file is damaged or ends early, so its audio cannot be read."};

// Falls back to a localised word so that the sentence around it still reads without an extension;
// "mkv" becomes "MKV". Unlike containerName it does not trim and names every type, mp4 included.
QString typeText(const QString& extension) {
    return extension.isEmpty() ? kUnknownType.text() : extension.toUpper();
}

// The name a container text shows; empty for the containers this system
// opens itself and for no extension, which get the generic text.
QString containerName(const QString& extension) {
    static const QSet<QString> kOwnContainers{u"mp4"_s, u"mov"_s, u"m4v"_s, u"qt"_s};
    const QString trimmed = extension.trimmed();
    const QString lower = trimmed.toLower();
    // "mkv" goes on to be shown as "MKV", but "MP4" ends here: a sentence saying that MP4 files
    // cannot be opened would be untrue when only this one file was not recognised.
    if (lower.isEmpty() || kOwnContainers.contains(lower))
        return {};
    return trimmed.toUpper();
}

// These identifiers are separate from the keys of the localised texts: damaged is "video_damaged"
// here, while its text key is "video_file_damaged". The view points at string literals, so it
// stays valid after the return.
QStringView codeName(VideoError::Kind kind) {
    switch (kind) {
    case VideoError::Kind::unsupportedFormat: return u"video_unsupported_format";
    case VideoError::Kind::unsupportedContainer: return u"video_unsupported_container";
    case VideoError::Kind::decodingFailed: return u"video_decoding_failed";
    case VideoError::Kind::extractionFailed: return u"video_extraction_failed";
    case VideoError::Kind::noAudioTrack: return u"video_no_audio_track";
    case VideoError::Kind::noVideoTrack: return u"video_no_video_track";
    case VideoError::Kind::fileNotFound: return u"video_file_not_found";
    case VideoError::Kind::invalidDuration: return u"video_invalid_duration";
    case VideoError::Kind::cancelled: return u"video_cancelled";
    case VideoError::Kind::damaged: return u"video_damaged";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new kind is not handled.
    return u"video_error";
}

// A "%@" of a key is its text argument: every one is replaced in one pass,
// so an argument holding "%@" or "%d" stays as it is.
QString withArguments(const QString& format, const QString& text, std::optional<qint64> number = std::nullopt) {
    // With "MKV" and -5, "Could not decode %@ video (error %d)" becomes "Could not decode MKV
    // video (error -5)". The result is built apart from the format, so inserted text is not
    // scanned again.
    QString out;
    out.reserve(format.size() + text.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        // The bound check keeps the look-ahead inside the string; a "%" at the very end is copied
        // as it is.
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'@') {
                out += text;
                // Steps over the "@"; the loop's own increment then moves past the placeholder.
                ++i;
                continue;
            }
            // Without a number, "%d" is left in the text unchanged.
            if (format[i + 1] == u'd' && number) {
                out += QString::number(*number);
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// A VideoMediaError of this kind, this one or one it wraps, as deep as the
// chain goes.
bool isMediaErrorOfKind(const std::exception& error, VideoMediaError::Kind kind) {
    // A VideoMediaError of another kind does not end the search, because the error it wraps may
    // still match.
    if (const auto* media = dynamic_cast<const VideoMediaError*>(&error); media && media->kind() == kind)
        return true;
    const auto* ours = dynamic_cast<const Error*>(&error);
    if (!ours)
        return false;
    bool found = false;
    // Each call goes one level deeper. When there is no underlying error to visit, found keeps its
    // false and the recursion ends.
    visitError(ours->underlyingError(), [&](const std::exception& inner) { found = isMediaErrorOfKind(inner, kind); });
    return found;
}

// Gives the "<domain>(<code>): <description>" part of the log line. An Error without a user text
// shows its log detail instead; any other exception has no domain or code, so its type name and 0
// stand in for them.
QString errorSummary(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error)) {
        const QString description = ours->userText().isEmpty() ? ours->logDetail() : ours->userText();
        return u"%1(%2): %3"_s.arg(ours->errorDomain()).arg(ours->domainCode()).arg(description);
    }
    return u"%1(0): %2"_s.arg(dynamicTypeName(error), QString::fromUtf8(error.what()));
}

} // namespace

VideoError::VideoError(Kind kind) : VideoError(kind, {}, 0) {}

// The base class is initialised before the members, so the identifier, user text and log text are
// all made from extension before it is moved into m_extension.
VideoError::VideoError(Kind kind, QString extension, qint64 mediaCode)
    : Error(codeName(kind).toString(), videoErrorDescription(kind, extension, mediaCode),
            u"video kind=%1 ext=%2 code=%3"_s.arg(codeName(kind), extension).arg(mediaCode)),
      m_kind(kind), m_extension(std::move(extension)), m_mediaCode(mediaCode) {
    // Hands the base class the enumerator's position, from 0 for unsupportedFormat to 9 for
    // damaged. Inserting or reordering enumerators changes these numbers.
    setKindIndex(static_cast<int>(kind));
}

VideoError VideoError::unsupportedFormat(const QString& extension) {
    return VideoError(Kind::unsupportedFormat, extension, 0);
}

VideoError VideoError::unsupportedContainer(const QString& extension) {
    return VideoError(Kind::unsupportedContainer, extension, 0);
}

VideoError VideoError::damaged(const QString& extension) {
    return VideoError(Kind::damaged, extension, 0);
}

// The one factory that takes a media code; the others pass 0, which is what mediaCode() promises
// for their kinds.
VideoError VideoError::decodingFailed(const QString& extension, qint64 mediaCode) {
    return VideoError(Kind::decodingFailed, extension, mediaCode);
}

// Only unsupportedFormat, unsupportedContainer and decodingFailed put the extension into the text.
// A damaged error also carries it, but its sentence does not show it.
QString videoErrorDescription(VideoError::Kind kind, const QString& extension, qint64 mediaCode) {
    switch (kind) {
    case VideoError::Kind::unsupportedFormat:
        return withArguments(kUnsupportedFormat.text(), typeText(extension));
    case VideoError::Kind::unsupportedContainer: {
        const QString name = containerName(extension);
        return name.isEmpty() ? kUnsupportedContainerGeneric.text() : withArguments(kUnsupportedContainer.text(), name);
    }
    case VideoError::Kind::decodingFailed:
        return withArguments(kDecodingFailed.text(), typeText(extension), mediaCode);
    case VideoError::Kind::extractionFailed: return kExtractionFailed.text();
    case VideoError::Kind::noAudioTrack: return kNoAudioTrack.text();
    case VideoError::Kind::noVideoTrack: return kNoVideoTrack.text();
    case VideoError::Kind::fileNotFound: return kFileNotFound.text();
    case VideoError::Kind::invalidDuration: return kInvalidDuration.text();
    case VideoError::Kind::cancelled: return kCancelled.text();
    case VideoError::Kind::damaged: return kDamaged.text();
    }
    return {};
}

VideoError mapMediaError(const std::exception_ptr& error, const QUrl& video) {
    // The text after the last dot with its case kept, so "clip.old.MKV" gives "MKV"; upper-casing
    // is left to the description.
    const QString extension = QFileInfo(video.path()).suffix();
    // VideoError has no default constructor, so the result stays empty until the visitor picks
    // one.
    std::optional<VideoError> mapped;
    const bool readable = visitError(error, [&](const std::exception& held) {
        if (const auto* own = dynamic_cast<const VideoError*>(&held)) {
            // Returns before the logging below, so an error that was already mapped is not logged
            // as a decoding failure. VideoError is final, so the copy loses nothing of a derived
            // type.
            mapped = *own;
            return;
        }
        QString line = u"Video decoding failed for "_s + video.fileName() + u": "_s + errorSummary(held);
        if (const auto* ours = dynamic_cast<const Error*>(&held))
            visitError(ours->underlyingError(),
                       [&](const std::exception& inner) { line += u" underlying="_s + errorSummary(inner); });
        logLine(line);
        // The order decides the kind. Cancellation counts only on the outer error, while the next
        // two tests search the whole chain, so a chain holding both damaged and unrecognisedFormat
        // becomes damaged. An Error with domain code 7 that matches none of them becomes
        // decodingFailed with 7, and an exception of a foreign type gets 0.
        const auto* media = dynamic_cast<const VideoMediaError*>(&held);
        if (media && media->kind() == VideoMediaError::Kind::cancelled)
            mapped = VideoError(VideoError::Kind::cancelled);
        else if (isMediaErrorOfKind(held, VideoMediaError::Kind::damaged))
            mapped = VideoError::damaged(extension);
        else if (isMediaErrorOfKind(held, VideoMediaError::Kind::unrecognisedFormat))
            mapped = VideoError::unsupportedContainer(extension);
        else if (const auto* ours = dynamic_cast<const Error*>(&held))
            mapped = VideoError::decodingFailed(extension, ours->domainCode());
        else
            mapped = VideoError::decodingFailed(extension, 0);
    });
    // The held error could not be read as a std::exception, so there is no type or message to
    // report; the log line keeps its usual shape with "unknown" and 0.
    if (!readable) {
        logLine(u"Video decoding failed for "_s + video.fileName() + u": unknown(0): unknown error"_s);
        return VideoError::decodingFailed(extension, 0);
    }
    // Every path through the visitor sets mapped, and a new branch there must do so too, or this
    // would read an empty optional.
    return *mapped;
}

} // namespace VideoUtils
