// The system speech backend's section of the diagnostics report: what this
// launch observed of each locale's assets, how locales were resolved, and
// one line on the current state. Locale identifiers, states and flags only;
// never audio or text. GUI thread only.
#include "state/systemspeech/SystemSpeechState.h"

#include "state/VirevidState.h"
#include "core/Log.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"
#include "recognition/applespeech/AppleSpeechSettings.h"

using namespace Qt::Literals::StringLiterals;

QStringList SystemSpeechState::appleSpeechCapabilityDiagnosticsLines() const {
    QStringList lines = historyReportLines(appleSpeechAssetHistory.chains, appleSpeechAssetHistory.transitions,
                                           appleSpeechAssetHistory.bypassEvents);
    lines.append(AppleSpeechLocaleResolutionLog::shared().reportLines());

    const AppleSpeechCapabilitySnapshot& snapshot = appleSpeechCapabilityStorage;
    const bool active = asrBackendFromRaw(m_state.activeBackend()) == ASRBackend::appleSpeechTranscriber;
    lines.append(
        u"current: backend_active=%1 reason=%2 asset=%3 locale=%4 can_transcribe=%5 background_reprobe=%6"_s.arg(
            boolText(active), appleSpeechCapabilityReasonRawText(snapshot.reason),
            appleSpeechAssetStateShortName(snapshot.assetState), snapshot.resolvedLocaleIdentifier.value_or(u"none"_s),
            boolText(m_state.canTranscribe()), appleSpeechTransientReprobeTask ? u"running"_s : u"idle"_s));

    const qint64 simulated = AppleSpeechSettings::appleSpeechDebugSimulateSupportedProbes.read(m_services.settings);
    if (simulated != 0)
        lines.append(u"debug_simulate_supported_probes="_s + QString::number(simulated));
    return lines;
}
