/*
 * Builds the texts of a media failure from its kind, the library's own reason and what is known of
 * the file's content. One helper picks the translated sentence for the user, the other a fixed
 * word that goes into both the error code and the detail text. The constructor passes these to the
 * base class and keeps the three values for callers to query.
 */
#include "platform/media/MediaDecoder.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

QString userTextFor(MediaError::Kind kind, MediaError::Content content) {
    switch (kind) {
    case MediaError::Kind::open:
        // Content changes the sentence for this kind alone; an unrecognised file gets the general
        // one below.
        if (content == MediaError::Content::damaged)
            return QCoreApplication::translate("MediaError",
                                               "The file is damaged or ends early, so its audio cannot be read.");
        return QCoreApplication::translate("MediaError", "The file could not be opened as audio.");
    case MediaError::Kind::videoStream:
        return QCoreApplication::translate("MediaError", "The audio-file reader does not read files that hold video.");
    case MediaError::Kind::noAudioStream:
        return QCoreApplication::translate("MediaError", "The file holds no audio.");
    case MediaError::Kind::converter:
        return QCoreApplication::translate("MediaError", "The audio could not be converted.");
    case MediaError::Kind::read:
        return QCoreApplication::translate("MediaError", "The audio could not be read.");
    case MediaError::Kind::convert:
        return QCoreApplication::translate("MediaError", "The audio could not be converted.");
    }
    return {};
}

QStringView kindName(MediaError::Kind kind) {
    switch (kind) {
    case MediaError::Kind::open: return u"open";
    case MediaError::Kind::videoStream: return u"video_stream";
    case MediaError::Kind::noAudioStream: return u"no_audio_stream";
    case MediaError::Kind::converter: return u"converter";
    case MediaError::Kind::read: return u"read";
    case MediaError::Kind::convert: return u"convert";
    }
    return u"";
}

} // namespace

// The base is built before the members, so the texts read `reason` before it is moved into
// m_reason. Kind read with reason "x" gives the code media_read and the detail "media kind=read
// reason=x". A missing audio stream with unknown content is stored as unrecognised.
MediaError::MediaError(Kind kind, QString reason, Content content)
    : Error(u"media_"_s + kindName(kind).toString(),
            reason.isEmpty() ? userTextFor(kind, content) : userTextFor(kind, content) + u" ("_s + reason + u')',
            u"media kind=%1 reason=%2%3"_s.arg(kindName(kind), reason,
                                              content == Content::damaged        ? u" content=damaged"_s
                                              : content == Content::unrecognised ? u" content=unrecognised"_s
                                                                                 : QString())),
      m_kind(kind), m_reason(std::move(reason)),
      m_content(kind == Kind::noAudioStream && content == Content::unknown ? Content::unrecognised : content) {}
