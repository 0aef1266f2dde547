#pragma once

#include <optional>

#include <QString>

class Message;
struct DisplayProjection;

// The meeting store's side of a meeting note's edit. A meeting's manifest is
// the canonical copy of its transcript and the note mirrors it, so an edit is
// written into the manifest before the library is saved. GUI thread.
class MeetingManifestEdits {
public:
    enum class Outcome {
        // The note has no session, or its session folder is gone: the
        // library alone holds the edit.
        noManifest,
        // The manifest cannot hold the edit faithfully, or could not be read
        // or written; the reason is logged and nothing was written. The caller
        // rolls the note back.
        refused,
        // The manifest holds the edit and the note is its mirror again.
        committed,
    };

    virtual ~MeetingManifestEdits() = default;
    // `message` already holds the edit (`edit`, absent when it was removed)
    // and the text and timed lines of `projection`.
    virtual Outcome commitEdit(Message& message, const DisplayProjection& projection,
                               const std::optional<QString>& edit) = 0;
};
