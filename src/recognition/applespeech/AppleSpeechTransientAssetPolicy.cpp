/*
 * Answers the small questions around speech assets that are not ready: whether an activity forbids
 * a restart, how blockers and decisions read as text, and when Parakeet may stand in. The
 * functions keep no state and depend on their arguments or fields alone. A new blocker field must
 * be added by hand to both any() and text(), while the defaulted comparison picks it up by itself.
 */
#include "recognition/applespeech/AppleSpeechTransientAssetPolicy.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace AppleSpeechTransientAssetPolicy {

bool RestartBlockers::any() const {
    return isRecording || isTranscribing || hasTranscriptionOwner || transcriptionGateBusy || importsActive ||
           translating || llmBusy || installingAppleSpeechAsset || meetingActive || installingUpdate ||
           speakerDetectionRunning;
}

QString RestartBlockers::text() const {
    const auto field = [](QStringView name, bool value) {
        return name.toString() + u": "_s + (value ? u"true"_s : u"false"_s);
    };
    // Lists the fields in the order of their declaration, so two printed values can be compared
    // position by position.
    const QStringList fields{
        field(u"isRecording", isRecording),
        field(u"isTranscribing", isTranscribing),
        field(u"hasTranscriptionOwner", hasTranscriptionOwner),
        field(u"transcriptionGateBusy", transcriptionGateBusy),
        field(u"importsActive", importsActive),
        field(u"translating", translating),
        field(u"llmBusy", llmBusy),
        field(u"installingAppleSpeechAsset", installingAppleSpeechAsset),
        field(u"meetingActive", meetingActive),
        field(u"installingUpdate", installingUpdate),
        field(u"speakerDetectionRunning", speakerDetectionRunning),
    };
    return u"RestartBlockers("_s + fields.join(u", "_s) + u')';
}

QString notReadyDecisionName(NotReadyDecision decision) {
    switch (decision) {
    case NotReadyDecision::proceedWithAppleSpeech:
        return u"proceedWithAppleSpeech"_s;
    case NotReadyDecision::fallbackToParakeet:
        return u"fallbackToParakeet"_s;
    case NotReadyDecision::failVisibly:
        return u"failVisibly"_s;
    }
    // A value outside the enumerators gives a null string.
    return {};
}

bool isParakeetFallbackAllowed(TranscriptionLanguage language,
                               std::optional<TranscriptionLanguage> systemPreferredLanguage) {
    if (language == TranscriptionLanguage::english)
        return true;
    // An unknown system language counts as English here: automatic with no system language gives
    // true, automatic with a German system gives false.
    if (language == TranscriptionLanguage::automatic)
        return !systemPreferredLanguage || *systemPreferredLanguage == TranscriptionLanguage::english;
    return false;
}

} // namespace AppleSpeechTransientAssetPolicy
