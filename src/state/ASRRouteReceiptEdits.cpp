/*
 * Copies the results of a recognition run into the route receipt the caller passes in, one
 * function for each kind of result. The system speech edit also stamps the receipt with the
 * running system, whose build comes from a small os-release parser at the end. The functions keep
 * no state, and the receipt is changed in place.
 */
#include "state/ASRRouteReceiptEdits.h"

#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/VirevidExecutionReceipt.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/virevid/VirevidLanguageRoute.h"

#include <QFile>
#include <QSysInfo>
#include <QStringView>

using namespace Qt::Literals::StringLiterals;

namespace {

// An os-release value: the shell quoting of the format taken off, single
// quotes verbatim, backslash escapes elsewhere.
QString osReleaseValue(QStringView raw) {
    raw = raw.trimmed();
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing quote.
    if (raw.size() >= 2 && (raw.front() == u'"' || raw.front() == u'\'') && raw.back() == raw.front()) {
        const bool singleQuoted = raw.front() == u'\'';
        raw = raw.sliced(1, raw.size() - 2);
        if (singleQuoted)
            return raw.toString();
    }
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash is dropped and the character after it kept, even another backslash: a\"b
        // becomes a"b. A backslash at the very end has nothing to escape and stays.
        if (raw.at(i) == u'\\' && i + 1 < raw.size())
            ++i;
        value.append(raw.at(i));
    }
    return value;
}

} // namespace

void applyNormalizedInputToRouteReceipt(ASRRouteReceipt& receipt, const NormalizedAudioSourceReceipt& source) {
    receipt.recordDiskBackedInput(normalizedAudioDecoderRawText(source.decoder), source.decodedDuration,
                                  source.expectedDuration, source.sha256);
}

void applyVirevidLanguageRouteToRouteReceipt(ASRRouteReceipt& receipt, const VirevidLanguageRoute& route,
                                             const std::optional<VirevidExecutionReceipt>& execution) {
    std::optional<double> confidence;
    if (route.detectionConfidence)
        confidence = static_cast<double>(*route.detectionConfidence);
    receipt.recordVirevidResult(route.effectiveLanguage, route.detectedLanguage, confidence, route.fallbackReason,
                                execution.value_or(VirevidExecutionReceipt{}));
    // Assigned after the call above, which gets a default record when there is none, so that the
    // receipt ends up with the optional exactly as given.
    receipt.virevidExecution = execution;
}

void applyAppleSpeechRunToRouteReceipt(ASRRouteReceipt& receipt, const QString& locale,
                                       std::optional<AppleSpeechAssetState> bypassedState,
                                       const QString& segmentation) {
    receipt.effectiveLanguage = locale;
    receipt.resolvedLocaleIdentifier = locale;
    receipt.runtimeOSVersion = QSysInfo::prettyProductName();
    receipt.runtimeOSBuild = currentOSBuildVersion();
    receipt.systemAssetState =
        bypassedState ? appleSpeechAssetStateRawText(*bypassedState) + u"_status_bypass"_s : u"installed"_s;
    receipt.segmentation = segmentation;
}

std::optional<QString> currentOSBuildVersion() {
    return osBuildVersionFromOsRelease(u"/etc/os-release"_s);
}

std::optional<QString> osBuildVersionFromOsRelease(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString content = QString::fromUtf8(file.readAll());
    // The lines are views into `content`, which therefore has to stay alive and unchanged through
    // the loop.
    for (QStringView line : QStringView(content).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // indexOf gives -1 without an equals sign and 0 for an empty name; both are skipped. The
        // first BUILD_ID line decides the result, even when its value is empty, and later ones are
        // not read.
        if (equals <= 0 || line.first(equals).trimmed() != u"BUILD_ID")
            continue;
        const QString value = osReleaseValue(line.sliced(equals + 1));
        // An empty assignment names no build.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}
