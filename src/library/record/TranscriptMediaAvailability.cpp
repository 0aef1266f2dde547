/*
 * Works out whether a note's audio and original video are usable, from the note's record and fresh
 * file checks. resolve settles the audio first and the video independently of it; the audio test
 * picks a stricter check for paths inside the legacy container.
 */
#include "library/record/TranscriptMediaAvailability.h"

#include "library/record/MediaFileChecks.h"
#include "library/record/Message.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

bool isInsideLegacyContainer(const QString& path, const QString& homePath) {
    if (path.isEmpty())
        return false;
    const QString container = QDir::cleanPath(homePath + u"/Library/Containers/com.corvalune.Quietledger"_s);
    const QString standardised = QDir::cleanPath(path);
    // The added slash keeps out siblings: with container /h/C, /h/C/a.m4a is inside but
    // /h/C2/a.m4a is not. Cleaning first resolves "..", so /h/C/../a.m4a is outside; symbolic
    // links are not followed.
    return standardised == container || standardised.startsWith(container + u'/');
}

bool isReadableMediaFile(const QUrl& url, const QString& homePath, const MediaFileChecks& checks) {
    const QString path = mediaPathOf(url);
    if (isInsideLegacyContainer(path, homePath))
        return checks.opensReadOnly(path);
    return checks.isReadable(path);
}

TranscriptMediaAvailability TranscriptMediaAvailability::resolve(const Message& message,
                                                                 const MediaAvailabilityContext& context) {
    // The context's pointer defaults to null, so the caller must set fileChecks before calling.
    const MediaFileChecks& checks = *context.fileChecks;
    TranscriptMediaAvailability result;

    const std::optional<QUrl> audioURL =
        context.references.audioFileURL ? context.references.audioFileURL(message) : std::nullopt;
    // The order matters: a usable file wins even when a removal reason is recorded, and a recorded
    // reason wins over reporting the file as missing.
    if (audioURL && checks.exists(mediaPathOf(*audioURL)) && isReadableMediaFile(*audioURL, context.homePath, checks))
        result.audio = TranscriptAudioAvailability::available(*audioURL);
    else if (message.audioRemovalReason())
        result.audio = TranscriptAudioAvailability::removed(*message.audioRemovalReason());
    else if (audioURL)
        result.audio = TranscriptAudioAvailability::missing(*audioURL);
    else
        result.audio = TranscriptAudioAvailability::notAttached();

    const bool isVideoSource = message.originalVideoURLString() || message.originalVideoBookmarkData();
    if (!isVideoSource) {
        result.videoSource = TranscriptVideoSourceAvailability::notVideo();
    } else {
        const std::optional<QUrl> videoURL =
            context.references.originalVideoURL ? context.references.originalVideoURL(message) : std::nullopt;
        // Unlike audio, video needs only to exist; its readability is not tested.
        if (videoURL && checks.exists(mediaPathOf(*videoURL)))
            result.videoSource = TranscriptVideoSourceAvailability::available(*videoURL);
        else
            result.videoSource = TranscriptVideoSourceAvailability::unavailable(message.originalVideoFilename());
    }
    return result;
}
