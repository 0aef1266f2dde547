/*
 * Pins the texts that video errors show to the user, how any exception from reading a video
 * becomes a VideoError, and what that mapping logs. The mapping tests hand exceptions over as
 * exception pointers, some wrapped in another error, since the mapping has to look beneath a
 * wrapper to find the media failure. No video is opened: the URLs only supply a file name and its
 * extension.
 */
#include "import/VideoError.h"

#include "platform/media/VideoMedia.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using VideoUtils::VideoError;

// A storage error that wraps the media failure that caused it; outside the
// anonymous namespace, so that its logged type name is plain.
class WrappingError final : public Error {
public:
    // The wrapper has a message of its own and keeps the inner exception as its underlying error,
    // which is the link the mapping and the log line follow.
    explicit WrappingError(std::exception_ptr inner) : Error(u"wrapper"_s, u"wrapped"_s, u"wrapper"_s) {
        setUnderlyingError(std::move(inner));
    }
};

TEST(VideoError, describesEachCaseWithItsTypeOrContainer) {
    struct Case {
        VideoError error;
        QString text;
    };
    // The container name is trimmed and upper-cased before it is shown, so " MkV\n" reads as MKV.
    // MP4, mov, qt and an empty name get the general sentence instead, also after trimming and
    // whatever their case. The decoding text falls back to "unknown" when the name is empty.
    const Case cases[] = {
        {VideoError::unsupportedContainer(u"mkv"_s), u"This system cannot open MKV video files."_s},
        {VideoError::unsupportedContainer(u" MkV\n"_s), u"This system cannot open MKV video files."_s},
        {VideoError::unsupportedContainer(u"MP4"_s), u"This system cannot open this video file's format."_s},
        {VideoError::unsupportedContainer(u" mov "_s), u"This system cannot open this video file's format."_s},
        {VideoError::unsupportedContainer(u"qt"_s), u"This system cannot open this video file's format."_s},
        {VideoError::unsupportedContainer(u""_s), u"This system cannot open this video file's format."_s},
        {VideoError::decodingFailed(u"webm"_s, -22), u"Could not decode WEBM video (error -22)"_s},
        {VideoError::decodingFailed(u""_s, 5), u"Could not decode unknown video (error 5)"_s},
        {VideoError::unsupportedFormat(u"avi"_s), u"Video format or codec AVI is not supported by this system"_s},
        {VideoError(VideoError::Kind::extractionFailed), u"Failed to extract audio from video"_s},
        {VideoError(VideoError::Kind::noAudioTrack), u"No audio track found in video"_s},
        {VideoError(VideoError::Kind::noVideoTrack), u"No video track found in this file"_s},
        {VideoError(VideoError::Kind::fileNotFound), u"Video file not found"_s},
        {VideoError(VideoError::Kind::invalidDuration), u"Video has invalid or zero duration"_s},
        {VideoError(VideoError::Kind::cancelled), u"Video import was cancelled"_s},
        {VideoError::damaged(u"mp4"_s), u"This video file is damaged or ends early, so its audio cannot be read."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.logDetail().toStdString());
        EXPECT_EQ(c.error.userText(), c.text);
    }
}

TEST(VideoError, mapsMediaFailuresByWhatTheyMean) {
    const QUrl video = QUrl::fromLocalFile(u"/videos/Interview.MKV"_s);
    // One exception serves two cases, bare and wrapped, so both must map to the same kind.
    const auto unrecognised = std::make_exception_ptr(
        VideoMediaError(VideoMediaError::Kind::unrecognisedFormat, -1094995529, u"Invalid data found"_s));
    struct Case {
        const char* name;
        std::exception_ptr error;
        VideoError::Kind kind;
        qint64 code;
    };
    // Only the plain media failure hands its code on, here -5; the unrecognised, damaged and
    // cancelled ones report 0 although their media errors carry a code. An exception of a foreign
    // type still becomes decodingFailed, with code 0, and a VideoError keeps its kind.
    const Case cases[] = {
        {"unrecognised", unrecognised, VideoError::Kind::unsupportedContainer, 0},
        {"unrecognised underneath", std::make_exception_ptr(WrappingError(unrecognised)),
         VideoError::Kind::unsupportedContainer, 0},
        {"damaged underneath",
         std::make_exception_ptr(WrappingError(std::make_exception_ptr(
             VideoMediaError(VideoMediaError::Kind::damaged, -1094995529, u"Invalid data found"_s)))),
         VideoError::Kind::damaged, 0},
        {"other failure", std::make_exception_ptr(VideoMediaError(VideoMediaError::Kind::failed, -5, u"I/O"_s)),
         VideoError::Kind::decodingFailed, -5},
        {"cancelled read", std::make_exception_ptr(VideoMediaError(VideoMediaError::Kind::cancelled, -1, u"exit"_s)),
         VideoError::Kind::cancelled, 0},
        {"own error", std::make_exception_ptr(VideoError(VideoError::Kind::noAudioTrack)),
         VideoError::Kind::noAudioTrack, 0},
        {"foreign", std::make_exception_ptr(std::runtime_error("odd")), VideoError::Kind::decodingFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoError mapped = VideoUtils::mapMediaError(c.error, video);
        EXPECT_EQ(mapped.kind(), c.kind);
        EXPECT_EQ(mapped.mediaCode(), c.code);
        // The extension is taken from the URL, and is compared just for the kinds that are
        // expected to carry it; the cancelled and noAudioTrack cases leave it unchecked.
        if (c.kind == VideoError::Kind::unsupportedContainer || c.kind == VideoError::Kind::decodingFailed ||
            c.kind == VideoError::Kind::damaged) {
            EXPECT_EQ(mapped.fileExtension(), u"MKV"_s);
        }
    }
}

TEST(VideoError, logsTheMediaFailureAndWhatItWraps) {
    // Has to exist before the first mapping, or that line would not be captured.
    LogCapture log;
    const auto inner =
        std::make_exception_ptr(VideoMediaError(VideoMediaError::Kind::failed, -5, u"Input/output error"_s));
    // The returned error is dropped, as only the log matters here.
    VideoUtils::mapMediaError(std::make_exception_ptr(WrappingError(inner)), QUrl::fromLocalFile(u"/v/a.mp4"_s));
    // The line names the file without its folder, then the wrapper with its type, code and text,
    // then the media failure beneath it, so the FFmpeg code -5 can still be found in the log.
    EXPECT_EQ(log.count(u"Video decoding failed for a.mp4: WrappingError(0): wrapped underlying=FFmpeg(-5): "
                        u"Input/output error"_s),
              1)
        << log.lines().join(u'\n').toStdString();
    // An error of our own is passed on without a line.
    VideoUtils::mapMediaError(std::make_exception_ptr(VideoError(VideoError::Kind::cancelled)),
                              QUrl::fromLocalFile(u"/v/a.mp4"_s));
    // Still the one line of the first call; a second would mean that the cancelled error was
    // logged too.
    EXPECT_EQ(log.lines().filter(u"Video decoding failed"_s).size(), 1);
}
