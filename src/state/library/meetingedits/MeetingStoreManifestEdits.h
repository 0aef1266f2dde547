#pragma once

#include "meeting/MeetingManifestEdits.h"

class Clock;
class FileOps;
class MeetingTranscriptStorage;

// A meeting note's edit committed into its manifest through the meeting
// store: the manifest's segments take the edited words, anything the
// manifest cannot hold faithfully is refused with nothing written, and the
// note becomes the manifest's mirror again, its "transcript.md" rewritten.
// The library save after it is the caller's. GUI thread.
class MeetingStoreManifestEdits final : public MeetingManifestEdits {
public:
    // `files` writes the Markdown copy.
    MeetingStoreManifestEdits(MeetingTranscriptStorage& store, const Clock& clock, FileOps& files);

    Outcome commitEdit(Message& message, const DisplayProjection& projection,
                       const std::optional<QString>& edit) override;

private:
    MeetingTranscriptStorage& m_store;
    const Clock& m_clock;
    FileOps& m_files;
};
