#pragma once

#include "library/record/MessageSourceType.h"

#include <QString>

// One recording file without a note, found by the scan.
struct UnindexedRecordingCandidate {
    // The file as the folder listing gave it.
    QString url;
    QString path;
    // Links resolved, standardised.
    QString canonicalPath;
    MessageSourceType sourceType = MessageSourceType::recorded;
    // Seconds since 1970: creation date, else modification date, else scan time.
    double createdAt = 0;
    // Seconds, as the audio probe measured it.
    double duration = 0;
    bool operator==(const UnindexedRecordingCandidate&) const = default;
};
