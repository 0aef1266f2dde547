#pragma once

#include "library/record/NoteMediaReferences.h"
#include "library/record/TranscriptAudioRemovalReason.h"

#include <QString>
#include <QUrl>

#include <optional>

class MediaFileChecks;
class Message;

// The state of a note's audio at one moment. Only the payload of the current
// kind is set, so equality is by kind and payload.
struct TranscriptAudioAvailability {
    enum class Kind { available, removed, missing, notAttached };

    Kind kind = Kind::notAttached;
    // available: the file; missing: the file the note names (expectedURL).
    QUrl url;
    // removed.
    std::optional<TranscriptAudioRemovalReason> reason;

    static TranscriptAudioAvailability available(const QUrl& url) { return {Kind::available, url, {}}; }
    static TranscriptAudioAvailability removed(TranscriptAudioRemovalReason reason) {
        return {Kind::removed, {}, reason};
    }
    static TranscriptAudioAvailability missing(const QUrl& expectedURL) { return {Kind::missing, expectedURL, {}}; }
    static TranscriptAudioAvailability notAttached() { return {}; }

    bool operator==(const TranscriptAudioAvailability&) const = default;
};

// The state of a note's original video at one moment.
struct TranscriptVideoSourceAvailability {
    enum class Kind { available, unavailable, notVideo };

    Kind kind = Kind::notVideo;
    // available.
    QUrl url;
    // unavailable: the file name to look for, when the note knows one.
    std::optional<QString> expectedFilename;

    static TranscriptVideoSourceAvailability available(const QUrl& url) { return {Kind::available, url, {}}; }
    static TranscriptVideoSourceAvailability unavailable(const std::optional<QString>& expectedFilename) {
        return {Kind::unavailable, {}, expectedFilename};
    }
    static TranscriptVideoSourceAvailability notVideo() { return {}; }

    bool operator==(const TranscriptVideoSourceAvailability&) const = default;
};

// What the availability of a note's media is computed against.
struct MediaAvailabilityContext {
    NoteMediaReferences references;
    const MediaFileChecks* fileChecks = nullptr;
    // The current user's home folder.
    QString homePath;
};

// Whether a note's audio and original video can be used right now; never
// stored, built afresh on every evaluation without caching.
struct TranscriptMediaAvailability {
    TranscriptAudioAvailability audio;
    TranscriptVideoSourceAvailability videoSource;

    // Reads the note and the file system, changes nothing. GUI thread.
    static TranscriptMediaAvailability resolve(const Message& message, const MediaAvailabilityContext& context);

    bool operator==(const TranscriptMediaAvailability&) const = default;
};

// The earlier edition kept its files in its sandbox container under the home
// folder; a path is inside when its standardised form is that folder or lies
// below it. An empty path never is.
bool isInsideLegacyContainer(const QString& path, const QString& homePath);

// Files inside the earlier edition's container must really open: the file
// manager's readability test is not trusted there.
bool isReadableMediaFile(const QUrl& url, const QString& homePath, const MediaFileChecks& checks);
