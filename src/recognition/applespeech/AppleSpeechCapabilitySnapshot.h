#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// The vocabulary of the system speech backend: where a locale's assets
// stand, why the backend can or cannot serve a locale, and the answer of one
// capability probe. Plain values, usable from any thread.

// Stored and decoded through the raw text, which is the case name.
enum class AppleSpeechAssetState { unknown, unsupported, availableToDownload, downloading, installed };

QString appleSpeechAssetStateRawText(AppleSpeechAssetState state);
std::optional<AppleSpeechAssetState> appleSpeechAssetStateFromRaw(QStringView raw);
// The name every diagnostics text prints: the raw text, except "supported"
// for availableToDownload.
QString appleSpeechAssetStateShortName(AppleSpeechAssetState state);

// Stored and decoded through the raw text, which is the case name.
enum class AppleSpeechCapabilityReason {
    checking,
    ready,
    rolloutDisabled,
    unsupportedOS,
    unsupportedHardware,
    unsupportedLocale,
    assetRequired,
    downloading,
    failed,
};

QString appleSpeechCapabilityReasonRawText(AppleSpeechCapabilityReason reason);
std::optional<AppleSpeechCapabilityReason> appleSpeechCapabilityReasonFromRaw(QStringView raw);

struct AppleSpeechCapabilitySnapshot {
    AppleSpeechCapabilityReason reason = AppleSpeechCapabilityReason::checking;
    // As asked: the identifier passed in, or the one derived from the language.
    QString requestedLocaleIdentifier;
    // The supported locale the request resolved to.
    std::optional<QString> resolvedLocaleIdentifier;
    AppleSpeechAssetState assetState = AppleSpeechAssetState::unknown;
    // The snake_case name of the branch that answered; none for the ordinary
    // outcomes.
    std::optional<QString> diagnosticMessage;
    bool operator==(const AppleSpeechCapabilitySnapshot&) const = default;

    // The one readiness test of the backend.
    bool isReady() const;
    // A locale installed earlier in this launch (one of `everInstalled`, or
    // any with `force`) that is now reported as merely downloadable.
    bool wasLocaleEverInstalled(const QSet<QString>& everInstalled, bool force) const;
};

// "apple_speech_not_ready:<short asset state>/<reason>", or
// "apple_speech_not_ready:probe_timeout" when the probe gave no snapshot.
QString notReadyCode(const std::optional<AppleSpeechCapabilitySnapshot>& snapshot);
