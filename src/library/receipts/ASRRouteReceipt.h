#pragma once

#include "library/receipts/VirevidExecutionReceipt.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// How a note's current transcript was produced: backend, model, languages,
// fallback, route and audio preparation. It carries no transcript text, file
// name or path, so diagnostics and the local API may show it. Times are
// seconds since 1970.
struct ASRRouteReceipt {
    double createdAt = 0;
    QString backend;
    QString model;
    QString requestedLanguage;
    QString effectiveLanguage;
    QString detectedLanguage;
    std::optional<double> detectionConfidence;
    QString fallbackReason;
    QString segmentation;
    std::optional<QString> resolvedLocaleIdentifier;
    std::optional<QString> runtimeOSVersion;
    std::optional<QString> runtimeOSBuild;
    std::optional<QString> systemAssetState;
    std::optional<QString> audioPreparation;
    std::optional<double> inputCoverageRatio;
    std::optional<QString> normalizedInputSHA256;
    std::optional<VirevidExecutionReceipt> virevidExecution;

    bool operator==(const ASRRouteReceipt&) const = default;

    static constexpr QStringView kUnavailable = u"unavailable";
    static constexpr QStringView kNoFallback = u"none";
    static constexpr QStringView kRejectedUnsupportedLanguage = u"rejected_unsupported_language";

    // The receipt the dispatch writes as a transcription starts. An
    // unsupported language records the refusal: effective language
    // "unavailable" and fallback "rejected_unsupported_language".
    static ASRRouteReceipt atDispatch(double createdAt, const QString& backend, const QString& model,
                                      const QString& requestedLanguage, const QString& effectiveLanguage,
                                      bool languageSupported);
    // The route recorded before the engine has chosen one; a backend
    // identifier that cannot be parsed counts as Parakeet.
    static QString dispatchSegmentation(QStringView backend);

    // The engine's reported language, trimmed; "unavailable" when blank.
    void recordDetectedLanguage(QStringView reported);
    // A Virevid run's language decision and execution record; an absent
    // detected language or fallback reason is recorded as "unavailable" or
    // "none".
    void recordVirevidResult(const QString& engineLanguage, const std::optional<QString>& detected,
                             std::optional<double> confidence, const std::optional<QString>& fallback,
                             const VirevidExecutionReceipt& execution);
    // A system speech analyser run: its resolved locale is both the effective
    // language and the resolved locale; a file run detects no language.
    void recordSystemAnalyserRun(const QString& resolvedLocale, const QString& osVersion,
                                 const std::optional<QString>& osBuild, QStringView reportedAssetStatus,
                                 const QString& route, bool fileRun);
    // "installed", or the reported status with "_status_bypass" when the
    // analyser ran although its assets were not reported installed.
    static QString systemAssetStateText(QStringView reportedAssetStatus);
    // An engine read the normalised 16 kHz copy from disk.
    void recordDiskBackedInput(QStringView decoder, double decodedDurationSeconds, double expectedDurationSeconds,
                               const QString& sha256);
    // Windows of a bounded run failed: coverage never rises, and is left
    // alone when the total duration is not positive.
    void recordFailedWindows(double totalDurationSeconds, double failedDurationSeconds);
    // ";failed_windows=N;failed_ranges_s=a-b,c-d" with one decimal, appended
    // to the route of a bounded run that left windows untranscribed.
    static QString failedWindowsSuffix(const std::vector<std::pair<double, double>>& failedRangesSeconds);

    QJsonObject toJson() const;
    // The fields toJson() writes, into a QJsonObject or StoredJsonText::Object.
    template <typename Object>
    void putFields(Object& object) const;
    // Throws StoredJsonError when a required key is missing or a value, or
    // the nested execution record, cannot be read.
    static ASRRouteReceipt fromJson(const QJsonObject& object);
    // The same from a QJsonObject or a PlainJsonObject (whose readers throw
    // their own error).
    template <typename Object>
    static ASRRouteReceipt fromFields(const Object& object);
};
