/*
 * Maps audio removal reasons to their raw text and back. The switch holds the spellings, and the
 * reverse lookup tries the listed values against it, so a new reason needs both a case and a list
 * entry.
 */
#include "library/record/TranscriptAudioRemovalReason.h"

#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

QString transcriptAudioRemovalReasonRawText(TranscriptAudioRemovalReason value) {
    switch (value) {
    case TranscriptAudioRemovalReason::removedByUser: return u"removedByUser"_s;
    case TranscriptAudioRemovalReason::automaticRetention: return u"automaticRetention"_s;
    case TranscriptAudioRemovalReason::legacyPrivacyPreference: return u"legacyPrivacyPreference"_s;
    case TranscriptAudioRemovalReason::voiceTypingCompleted: return u"voiceTypingCompleted"_s;
    }
    // Reached only by a number cast to the enum that matches no enumerator; the result is then a
    // null string.
    return {};
}

std::optional<TranscriptAudioRemovalReason> transcriptAudioRemovalReasonFromRaw(QStringView raw) {
    return valueFromRawText<TranscriptAudioRemovalReason>(allTranscriptAudioRemovalReasons(),
                                                          raw, transcriptAudioRemovalReasonRawText);
}

const std::vector<TranscriptAudioRemovalReason>& allTranscriptAudioRemovalReasons() {
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<TranscriptAudioRemovalReason> values{
        TranscriptAudioRemovalReason::removedByUser,
        TranscriptAudioRemovalReason::automaticRetention,
        TranscriptAudioRemovalReason::legacyPrivacyPreference,
        TranscriptAudioRemovalReason::voiceTypingCompleted,
    };
    return values;
}
