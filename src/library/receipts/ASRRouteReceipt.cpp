/*
 * Builds and updates the record of how a transcript was made, and turns it into JSON and back.
 * atDispatch() fills in what is known before the engine runs and puts placeholder texts where an
 * answer is still to come. The record calls then overwrite those fields with what the engine or
 * the audio preparation reported. recordDiskBackedInput() replaces the coverage ratio while
 * recordFailedWindows() only lowers it, so the failed windows must be recorded last. One pair of
 * templates, putFields() and fromFields(), holds the key names for all the object types.
 */
#include "library/receipts/ASRRouteReceipt.h"

#include "core/PlainJsonObject.h"
#include "core/StoredJsonText.h"
#include "library/receipts/ReceiptJson.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

namespace {

// Both views point at string literals, which live as long as the program, so the table can be
// constexpr and owns no text.
struct DispatchRoute {
    QStringView backend;
    QStringView segmentation;
};

// The array size must equal the number of rows. A spare row would hold empty views, and an empty
// backend would then match it and get an empty route instead of the Parakeet one.
constexpr std::array<DispatchRoute, 5> kDispatchRoutes = {{
    {u"virevid", u"virevid_pending_audio"},
    {u"parakeet", u"parakeet_native_token_timing"},
    {u"senseVoice", u"sensevoice_pending_audio"},
    {u"qwen3Asr17BMLX8Bit", u"qwen3_30s_energy_chunks"},
    {u"appleSpeechTranscriber", u"apple_speechanalyzer_file"},
}};

// Repeats the route of the "parakeet" row and must change with it, because a backend without a row
// falls back to this text.
constexpr QStringView kParakeetDispatchRoute = u"parakeet_native_token_timing";

} // namespace

// The requested language is kept even when it is refused, so the receipt shows what was asked for;
// the effectiveLanguage argument is then dropped. The optional fields stay empty until a record
// call fills them.
ASRRouteReceipt ASRRouteReceipt::atDispatch(double createdAt, const QString& backend, const QString& model,
                                            const QString& requestedLanguage, const QString& effectiveLanguage,
                                            bool languageSupported) {
    ASRRouteReceipt receipt;
    receipt.createdAt = createdAt;
    receipt.backend = backend;
    receipt.model = model;
    receipt.requestedLanguage = requestedLanguage;
    receipt.effectiveLanguage = languageSupported ? effectiveLanguage : kUnavailable.toString();
    receipt.detectedLanguage = kUnavailable.toString();
    receipt.fallbackReason = languageSupported ? kNoFallback.toString() : kRejectedUnsupportedLanguage.toString();
    receipt.segmentation = dispatchSegmentation(backend);
    return receipt;
}

// The comparison is exact and case-sensitive: "senseVoice" gives "sensevoice_pending_audio", but
// "sensevoice" matches no row and gives the Parakeet route.
QString ASRRouteReceipt::dispatchSegmentation(QStringView backend) {
    for (const DispatchRoute& route : kDispatchRoutes) {
        if (route.backend == backend)
            return route.segmentation.toString();
    }
    return kParakeetDispatchRoute.toString();
}

void ASRRouteReceipt::recordDetectedLanguage(QStringView reported) {
    // Trimming yields a view into the caller's text; toString() below makes the copy the receipt
    // keeps.
    const QStringView trimmed = reported.trimmed();
    detectedLanguage = trimmed.isEmpty() ? kUnavailable.toString() : trimmed.toString();
}

// Replaces the language fields set at dispatch but leaves segmentation as it was. Unlike
// recordDetectedLanguage(), it does not trim: a detected text that is present but blank is stored
// as it is.
void ASRRouteReceipt::recordVirevidResult(const QString& engineLanguage, const std::optional<QString>& detected,
                                          std::optional<double> confidence, const std::optional<QString>& fallback,
                                          const VirevidExecutionReceipt& execution) {
    effectiveLanguage = engineLanguage;
    detectedLanguage = detected.value_or(kUnavailable.toString());
    // Assigned even when empty, so a confidence from an earlier call cannot remain beside a new
    // language.
    detectionConfidence = confidence;
    fallbackReason = fallback.value_or(kNoFallback.toString());
    virevidExecution = execution;
}

void ASRRouteReceipt::recordSystemAnalyserRun(const QString& resolvedLocale, const QString& osVersion,
                                              const std::optional<QString>& osBuild, QStringView reportedAssetStatus,
                                              const QString& route, bool fileRun) {
    effectiveLanguage = resolvedLocale;
    resolvedLocaleIdentifier = resolvedLocale;
    runtimeOSVersion = osVersion;
    runtimeOSBuild = osBuild;
    systemAssetState = systemAssetStateText(reportedAssetStatus);
    segmentation = route;
    // Other runs keep the detected language already in the receipt.
    if (fileRun)
        detectedLanguage = kUnavailable.toString();
}

QString ASRRouteReceipt::systemAssetStateText(QStringView reportedAssetStatus) {
    if (reportedAssetStatus == u"installed")
        return reportedAssetStatus.toString();
    // For example, "supported" becomes "supported_status_bypass", which keeps the reported status
    // readable in the stored text.
    return reportedAssetStatus.toString() + u"_status_bypass"_s;
}

void ASRRouteReceipt::recordDiskBackedInput(QStringView decoder, double decodedDurationSeconds,
                                            double expectedDurationSeconds, const QString& sha256) {
    audioPreparation = u"disk_backed_float32_v1:"_s + decoder.toString();
    // 57 s decoded of 60 s expected gives 0.95. The ratio is not capped, so a decode longer than
    // expected gives more than 1. An expected duration that is zero, negative or NaN gives 0.0
    // instead of a division.
    inputCoverageRatio = expectedDurationSeconds > 0 ? decodedDurationSeconds / expectedDurationSeconds : 0.0;
    normalizedInputSHA256 = sha256;
}

void ASRRouteReceipt::recordFailedWindows(double totalDurationSeconds, double failedDurationSeconds) {
    // Written as a negation so that NaN, which fails every ordered comparison, also returns here.
    if (!(totalDurationSeconds > 0))
        return;
    // 90 s failed of 600 s leaves 0.85. The lower bound holds the result at 0 when the failed time
    // exceeds the total.
    const double remaining = std::max(0.0, 1.0 - failedDurationSeconds / totalDurationSeconds);
    // A missing ratio counts as full coverage. Repeated calls do not add up: 30 s and then 60 s of
    // 600 s end at 0.9, not 0.85, so the caller must pass the failed time of the whole run.
    inputCoverageRatio = std::min(inputCoverageRatio.value_or(1.0), remaining);
}

// The ranges 30 to 60 and 90 to 120 give ";failed_windows=2;failed_ranges_s=30.0-60.0,90.0-120.0".
// QString::number() ignores the user's locale, so a decimal comma can never be confused with the
// separator. An empty list still produces a suffix, with a count of 0.
QString ASRRouteReceipt::failedWindowsSuffix(const std::vector<std::pair<double, double>>& failedRangesSeconds) {
    QStringList ranges;
    ranges.reserve(static_cast<qsizetype>(failedRangesSeconds.size()));
    for (const auto& [start, end] : failedRangesSeconds)
        ranges.append(QString::number(start, 'f', 1) + u'-' + QString::number(end, 'f', 1));
    return u";failed_windows="_s + QString::number(failedRangesSeconds.size()) + u";failed_ranges_s="_s
           + ranges.join(u',');
}

// The keys and their types must match those in fromFields(); a new field needs a line in both.
template <typename Object>
void ASRRouteReceipt::putFields(Object& object) const {
    put(object, u"createdAt", createdAt);
    put(object, u"backend", backend);
    put(object, u"model", model);
    put(object, u"requestedLanguage", requestedLanguage);
    put(object, u"effectiveLanguage", effectiveLanguage);
    put(object, u"detectedLanguage", detectedLanguage);
    putOptional(object, u"detectionConfidence", detectionConfidence);
    put(object, u"fallbackReason", fallbackReason);
    put(object, u"segmentation", segmentation);
    putOptional(object, u"resolvedLocaleIdentifier", resolvedLocaleIdentifier);
    putOptional(object, u"runtimeOSVersion", runtimeOSVersion);
    putOptional(object, u"runtimeOSBuild", runtimeOSBuild);
    putOptional(object, u"systemAssetState", systemAssetState);
    putOptional(object, u"audioPreparation", audioPreparation);
    putOptional(object, u"inputCoverageRatio", inputCoverageRatio);
    putOptional(object, u"normalizedInputSHA256", normalizedInputSHA256);
    // The key is left out when there is no execution record, and fromFields() takes its absence to
    // mean the same.
    if (virevidExecution)
        put(object, u"virevidExecution", virevidExecution->toJson());
}
// The template body is visible only in this source file, so each object type that callers use
// needs an instantiation here, or linking fails.
template void ASRRouteReceipt::putFields(QJsonObject&) const;
template void ASRRouteReceipt::putFields(StoredJsonText::Object&) const;

QJsonObject ASRRouteReceipt::toJson() const {
    QJsonObject object;
    putFields(object);
    return object;
}

// Plain members use the require readers and optional members the read ones. The receipt is a local
// value, so an error thrown part of the way leaves the caller with no half-filled result.
template <typename Object>
ASRRouteReceipt ASRRouteReceipt::fromFields(const Object& object) {
    ASRRouteReceipt receipt;
    receipt.createdAt = requireDouble(object, u"createdAt");
    receipt.backend = requireString(object, u"backend");
    receipt.model = requireString(object, u"model");
    receipt.requestedLanguage = requireString(object, u"requestedLanguage");
    receipt.effectiveLanguage = requireString(object, u"effectiveLanguage");
    receipt.detectedLanguage = requireString(object, u"detectedLanguage");
    receipt.detectionConfidence = readDouble(object, u"detectionConfidence");
    receipt.fallbackReason = requireString(object, u"fallbackReason");
    receipt.segmentation = requireString(object, u"segmentation");
    receipt.resolvedLocaleIdentifier = readString(object, u"resolvedLocaleIdentifier");
    receipt.runtimeOSVersion = readString(object, u"runtimeOSVersion");
    receipt.runtimeOSBuild = readString(object, u"runtimeOSBuild");
    receipt.systemAssetState = readString(object, u"systemAssetState");
    receipt.audioPreparation = readString(object, u"audioPreparation");
    receipt.inputCoverageRatio = readDouble(object, u"inputCoverageRatio");
    receipt.normalizedInputSHA256 = readString(object, u"normalizedInputSHA256");
    if (const std::optional<QJsonObject> execution = readObject(object, u"virevidExecution"))
        receipt.virevidExecution = VirevidExecutionReceipt::fromJson(*execution);
    return receipt;
}
// Reading is instantiated for PlainJsonObject, whereas writing is for StoredJsonText::Object.
template ASRRouteReceipt ASRRouteReceipt::fromFields(const QJsonObject&);
template ASRRouteReceipt ASRRouteReceipt::fromFields(const PlainJsonObject&);

ASRRouteReceipt ASRRouteReceipt::fromJson(const QJsonObject& object) {
    return fromFields(object);
}
