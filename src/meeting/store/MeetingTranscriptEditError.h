#pragma once

#include "core/Error.h"

#include <QString>

#include <cstdint>

// Why an edit of a meeting's transcript was refused. The user text is fixed
// English, shown as it is wherever the refusal is reported.
class MeetingTranscriptEditError final : public Error {
public:
    enum class Kind {
        segmentCountMismatch,
        degradedAlignment,
        timestampMismatch,
        segmentDeletionUnsupported,
        dualTrackRoundTripMismatch,
        emptyManifestEditUnsupported
    };

    // The manifest holds `manifest` spoken segments, the edited text mapped
    // onto `projected`.
    static MeetingTranscriptEditError segmentCountMismatch(std::int64_t manifest, std::int64_t projected);
    // Any kind but segmentCountMismatch, which needs its counts.
    explicit MeetingTranscriptEditError(Kind kind);

    Kind kind() const { return m_kind; }

private:
    MeetingTranscriptEditError(Kind kind, const QString& userText);
    Kind m_kind;
};
