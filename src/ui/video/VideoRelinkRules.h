#pragma once

#include "library/receipts/OriginalVideoSourceIdentity.h"

#include <QString>
#include <QUrl>

#include <optional>

class Message;
struct VideoStreamFacts;
namespace VideoUtils {
struct VideoProbe;
}

// What the video page decides when the user points a note at a moved video:
// whether the chosen file can be the note's video, and what is stored.

enum class RelinkCandidateVerdict {
    // Link without asking.
    link,
    // Refused: "The selected video does not match this transcript."
    identityMismatch,
    // Duration and tracks agree, but the name or the size differs: ask.
    confirmChanged,
    // An older note with nothing to compare against: ask.
    confirmUnverified,
};

// The identity of the chosen file as it is stored on the note.
OriginalVideoSourceIdentity relinkCandidateIdentity(const QUrl& chosen, const VideoUtils::VideoProbe& probe);

// The duration an older note without stored identity is checked against:
// its audio's duration when known, else the end of its last timed line.
std::optional<double> relinkReferenceDuration(const Message& note);

// The note's audio duration must have been loaded already when it can be.
RelinkCandidateVerdict judgeRelinkCandidate(const Message& note, const OriginalVideoSourceIdentity& candidate);

// The reference stored for the chosen file, as import stores one: a file
// URL made from the path's own bytes, so that a name that is no UTF-8 keeps
// its bytes.
QString relinkedVideoURLString(const QUrl& chosen);

// What the page shows a video at: its duration and the width over the
// height of its first video track after the track's display transform.
struct VideoMetadata {
    double duration = 0;
    double aspectRatio = 16.0 / 9.0;

    bool operator==(const VideoMetadata&) const = default;
};

// 16/9 without a video track or with a transform that flattens the picture.
double displayAspectRatio(const VideoStreamFacts& facts);

// "📹 [VIDEO] Loaded metadata - Duration: 2:05.250, Aspect: 1.78".
QString videoMetadataLogLine(const VideoMetadata& metadata);
