#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"

#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

QString appleSpeechAssetStateRawText(AppleSpeechAssetState state) {
    switch (state) {
    case AppleSpeechAssetState::unknown:
        return u"unknown"_s;
    case AppleSpeechAssetState::unsupported:
        return u"unsupported"_s;
    case AppleSpeechAssetState::availableToDownload:
        return u"availableToDownload"_s;
    case AppleSpeechAssetState::downloading:
        return u"downloading"_s;
    case AppleSpeechAssetState::installed:
        return u"installed"_s;
    }
    return {};
}

std::optional<AppleSpeechAssetState> appleSpeechAssetStateFromRaw(QStringView raw) {
    return valueFromRawText<AppleSpeechAssetState>(
        {AppleSpeechAssetState::unknown, AppleSpeechAssetState::unsupported,
         AppleSpeechAssetState::availableToDownload, AppleSpeechAssetState::downloading,
         AppleSpeechAssetState::installed},
        raw, appleSpeechAssetStateRawText);
}

QString appleSpeechAssetStateShortName(AppleSpeechAssetState state) {
    if (state == AppleSpeechAssetState::availableToDownload)
        return u"supported"_s;
    return appleSpeechAssetStateRawText(state);
}

QString appleSpeechCapabilityReasonRawText(AppleSpeechCapabilityReason reason) {
    switch (reason) {
    case AppleSpeechCapabilityReason::checking:
        return u"checking"_s;
    case AppleSpeechCapabilityReason::ready:
        return u"ready"_s;
    case AppleSpeechCapabilityReason::rolloutDisabled:
        return u"rolloutDisabled"_s;
    case AppleSpeechCapabilityReason::unsupportedOS:
        return u"unsupportedOS"_s;
    case AppleSpeechCapabilityReason::unsupportedHardware:
        return u"unsupportedHardware"_s;
    case AppleSpeechCapabilityReason::unsupportedLocale:
        return u"unsupportedLocale"_s;
    case AppleSpeechCapabilityReason::assetRequired:
        return u"assetRequired"_s;
    case AppleSpeechCapabilityReason::downloading:
        return u"downloading"_s;
    case AppleSpeechCapabilityReason::failed:
        return u"failed"_s;
    }
    return {};
}

std::optional<AppleSpeechCapabilityReason> appleSpeechCapabilityReasonFromRaw(QStringView raw) {
    return valueFromRawText<AppleSpeechCapabilityReason>(
        {AppleSpeechCapabilityReason::checking, AppleSpeechCapabilityReason::ready,
         AppleSpeechCapabilityReason::rolloutDisabled, AppleSpeechCapabilityReason::unsupportedOS,
         AppleSpeechCapabilityReason::unsupportedHardware, AppleSpeechCapabilityReason::unsupportedLocale,
         AppleSpeechCapabilityReason::assetRequired, AppleSpeechCapabilityReason::downloading,
         AppleSpeechCapabilityReason::failed},
        raw, appleSpeechCapabilityReasonRawText);
}

bool AppleSpeechCapabilitySnapshot::isReady() const {
    return reason == AppleSpeechCapabilityReason::ready && assetState == AppleSpeechAssetState::installed &&
           resolvedLocaleIdentifier.has_value();
}

bool AppleSpeechCapabilitySnapshot::wasLocaleEverInstalled(const QSet<QString>& everInstalled, bool force) const {
    if (assetState != AppleSpeechAssetState::availableToDownload || !resolvedLocaleIdentifier)
        return false;
    return force || everInstalled.contains(*resolvedLocaleIdentifier);
}

QString notReadyCode(const std::optional<AppleSpeechCapabilitySnapshot>& snapshot) {
    if (!snapshot)
        return u"apple_speech_not_ready:probe_timeout"_s;
    return u"apple_speech_not_ready:"_s + appleSpeechAssetStateShortName(snapshot->assetState) + u'/' +
           appleSpeechCapabilityReasonRawText(snapshot->reason);
}
