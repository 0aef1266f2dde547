#pragma once

#include "meeting/store/MeetingTimedWord.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What the transcription of one meeting chunk gives the meeting pipeline and the
// transcriptions of finished tracks: no text is silence, `failed` no result.
struct MeetingChunkTranscriptionOutcome {
    enum class Kind { completed, failed };
    Kind kind = Kind::failed;
    std::optional<QString> text;
    std::optional<QList<MeetingTimedWord>> words;
    bool operator==(const MeetingChunkTranscriptionOutcome&) const = default;

    static MeetingChunkTranscriptionOutcome completed(std::optional<QString> text,
                                                      std::optional<QList<MeetingTimedWord>> words) {
        return {Kind::completed, std::move(text), std::move(words)};
    }
    static MeetingChunkTranscriptionOutcome failed() { return {}; }
};
