#pragma once

#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"

#include <QString>

// What a live session reports as text forms: the display (all final text so
// far, joined, and the current partial text), or one final segment as it
// arrived.
struct AppleSpeechLiveTranscriptionUpdate {
    enum class Kind { display, finalizedSegment };

    Kind kind = Kind::display;
    // display
    QString finalized;
    QString volatileText;
    // finalizedSegment
    AppleSpeechSegment segment;

    static AppleSpeechLiveTranscriptionUpdate display(QString finalized, QString volatileText) {
        return {Kind::display, std::move(finalized), std::move(volatileText), {}};
    }
    static AppleSpeechLiveTranscriptionUpdate finalizedSegment(AppleSpeechSegment segment) {
        return {Kind::finalizedSegment, {}, {}, std::move(segment)};
    }

    bool operator==(const AppleSpeechLiveTranscriptionUpdate&) const = default;
};
