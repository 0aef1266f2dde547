/*
 * Builds the error that refuses a transcript edit: each kind is mapped to a stable code and an
 * English text, and both go to the Error base. Kinds with a fixed text use the public constructor,
 * which looks the text up; a segment count mismatch goes through its factory, which writes the two
 * counts into the text. Both ways end in the private constructor.
 */
#include "meeting/store/MeetingTranscriptEditError.h"

namespace {

// The codes are spelled out because they do not all follow from the enumerator names:
// emptyManifestEditUnsupported has no second "edit" in its code. A new kind needs a case here and
// in editErrorText, or it falls through to an empty string.
QString editErrorCode(MeetingTranscriptEditError::Kind kind) {
    using Kind = MeetingTranscriptEditError::Kind;
    switch (kind) {
    case Kind::segmentCountMismatch:
        return QStringLiteral("meeting_edit_segment_count_mismatch");
    case Kind::degradedAlignment:
        return QStringLiteral("meeting_edit_degraded_alignment");
    case Kind::timestampMismatch:
        return QStringLiteral("meeting_edit_timestamp_mismatch");
    case Kind::segmentDeletionUnsupported:
        return QStringLiteral("meeting_edit_segment_deletion_unsupported");
    case Kind::dualTrackRoundTripMismatch:
        return QStringLiteral("meeting_edit_dual_track_round_trip_mismatch");
    case Kind::emptyManifestEditUnsupported:
        return QStringLiteral("meeting_edit_empty_manifest_unsupported");
    }
    return {};
}

QString editErrorText(MeetingTranscriptEditError::Kind kind) {
    using Kind = MeetingTranscriptEditError::Kind;
    switch (kind) {
    case Kind::segmentCountMismatch:
        // No fixed text exists for this kind, as its message needs the counts; the lookup ends in
        // the empty string below.
        break;
    case Kind::degradedAlignment:
        return QStringLiteral("Meeting edit alignment was not reliable enough to save");
    case Kind::timestampMismatch:
        return QStringLiteral("Meeting edit timestamps did not match the manifest");
    case Kind::segmentDeletionUnsupported:
        return QStringLiteral("Deleting an entire Meeting timestamp segment is not supported");
    case Kind::dualTrackRoundTripMismatch:
        return QStringLiteral("Dual-track meeting edit did not round-trip to the submitted text");
    case Kind::emptyManifestEditUnsupported:
        return QStringLiteral("Editing a meeting without any mapped transcript segments is not supported");
    }
    return {};
}

} // namespace

MeetingTranscriptEditError::MeetingTranscriptEditError(Kind kind, const QString& userText)
    // The texts carry counts and fixed words only, so they are fit for the log.
    : Error(editErrorCode(kind), userText, userText), m_kind(kind) {
    // The index is the enumerator's position, from 0 for segmentCountMismatch to 5 for
    // emptyManifestEditUnsupported, so reordering the enum changes the reported numbers.
    setKindIndex(int(kind));
}

MeetingTranscriptEditError::MeetingTranscriptEditError(Kind kind) : MeetingTranscriptEditError(kind, editErrorText(kind)) {}

MeetingTranscriptEditError MeetingTranscriptEditError::segmentCountMismatch(std::int64_t manifest,
                                                                            std::int64_t projected) {
    // For 12 and 11 the text reads "Meeting edit segment mismatch (manifest: 12, projection: 11)".
    return MeetingTranscriptEditError(Kind::segmentCountMismatch,
                                      QStringLiteral("Meeting edit segment mismatch (manifest: ") +
                                          QString::number(manifest) + QStringLiteral(", projection: ") +
                                          QString::number(projected) + QLatin1Char(')'));
}
