/*
 * Answers a status request by filling one result in three steps and turning it into JSON. The
 * registered handler starts a coroutine that first copies what it needs from the app state, then
 * waits for the executable's digest, and last asks for the recording state. The coroutine itself
 * does not use its state pointer after the wait, so what it copied before is what the reply
 * carries.
 */
#include "state/localapi/StatusRoute.h"

#include "api/LocalApiInstance.h"
#include "api/LocalApiRecordingStatus.h"
#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/LocalApiPaths.h"
#include "api/protocol/StatusRecords.h"
#include "diagnostics/BuildProvenance.h"
#include "library/receipts/VirevidVADPolicyReceipt.h"
#include "models/ModelInstallQueries.h"
#include "recognition/catalog/ASRBackend.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/languages/LanguagesState.h"
#include "state/localapi/LocalApiHistoryNotes.h"
#include "state/localapi/LocalApiStateContext.h"

#include <limits>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// A stored text that names no known backend gives no value and becomes Parakeet. Both the backend
// field and the display name go through here, so they agree within one snapshot.
ASRBackend activeBackendOrParakeet(const VirevidState& state) {
    return asrBackendFromRaw(state.activeBackend()).value_or(ASRBackend::parakeet);
}

// The instance may carry an empty version or build; it is sent as "0", so neither field is ever
// blank.
QString textOrZero(const QString& text) { return text.isEmpty() ? u"0"_s : text; }

// The detector's settings are single-precision; the status carries them as
// the decimals they were set as (0.6, not 0.60000002384).
double asWritten(float value) {
    // digits10 is 6 for an IEEE float, so six significant digits are kept and a longer setting is
    // rounded: 0.1234567 is sent as 0.123457. The text is parsed back so that the status holds a
    // number and not a string.
    return QString::number(static_cast<double>(value), 'g', std::numeric_limits<float>::digits10).toDouble();
}

// The receipt's values as they stand, the executable's digest, and the
// voice-activity settings, which are there with or without a receipt.
BuildProvenanceStatus buildProvenanceStatus(const std::optional<BuildProvenanceReceipt>& receipt,
                                            std::optional<QString> executableSHA256) {
    BuildProvenanceStatus status;
    // Without a receipt the fields copied here keep the defaults of BuildProvenanceStatus, and
    // receiptAvailable is not set, which tells a client not to read them as real values.
    if (receipt) {
        status.receiptAvailable = true;
        status.schemaVersion = receipt->schemaVersion;
        status.sourceCommit = receipt->sourceCommit;
        status.sourceTree = receipt->sourceTree;
        status.trackedSourceDirty = receipt->trackedSourceDirty;
        status.configuration = receipt->configuration;
        status.sdkName = receipt->sdkName;
        status.architectures = receipt->architectures;
        status.virevidFrameworkSHA256 = receipt->virevidFrameworkSHA256;
        status.sileroModelSHA256 = receipt->sileroModelSHA256;
        status.speechToolkitRevision = receipt->speechToolkitRevision;
        status.speechModelLibraryRevision = receipt->speechModelLibraryRevision;
        status.arrayFrameworkRevision = receipt->arrayFrameworkRevision;
        status.languageModelLibraryRevision = receipt->languageModelLibraryRevision;
        status.tokenizerRevision = receipt->tokenizerRevision;
        status.mlxMetallibManifestSHA256 = receipt->mlxMetallibManifestSHA256;
        status.qwenModelRevision = receipt->qwenModelRevision;
        status.qwenArtifactMerkleSHA256 = receipt->qwenArtifactMerkleSHA256;
    }
    // An empty optional is passed on as it is: a missing digest leaves its field empty and does
    // not fail the request.
    status.executableSHA256 = std::move(executableSHA256);
    // The settings every Virevid run's voice-activity route is made with.
    const VirevidVADPolicyReceipt policy;
    // Only the threshold and the longest speech go through asWritten; the other settings are
    // copied as they stand.
    status.vadThreshold = asWritten(policy.threshold);
    status.vadMinSpeechMS = policy.minSpeechDurationMS;
    status.vadMinSilenceMS = policy.minSilenceDurationMS;
    status.vadMaxSpeechSeconds = asWritten(policy.maxSpeechDurationSeconds);
    status.vadSpeechPadMS = policy.speechPadMS;
    status.vadMergeGapSeconds = policy.maxMergeGapSeconds;
    status.vadMaxWindowSeconds = policy.maxWindowDurationSeconds;
    return status;
}

// What the state says at the moment of asking; the provenance and the
// recording state come after.
StatusResult stateStatusOf(VirevidState& state, const LocalApiInstance& instance) {
    // Nothing suspends in here, so on the GUI thread all these values belong to one moment. The
    // reply can be sent later: if the backend is switched while the digest is awaited, the reply
    // still names the earlier one.
    StatusResult result;
    result.appVersion = textOrZero(instance.appVersion);
    result.appBuild = textOrZero(instance.appBuild);
    result.protocolVersion = LocalAPI::protocolVersion;
    result.pid = instance.processID;
    result.instanceNonce = instance.instanceNonce;
    result.executablePath = instance.executablePath;
    // Written from the resolved backend and not from the stored text, so an unknown stored text
    // does not reach the client.
    result.backend = asrBackendRawText(activeBackendOrParakeet(state));
    result.activeLanguage = transcriptionLanguageCode(state.languages().selectedLanguage());
    result.modelDisplayName = localApiModelDisplayName(state);
    result.modelLoaded = state.isModelLoaded();
    result.canTranscribe = state.canTranscribe();
    result.messageCount = localApiHistoryNoteCount(state);
    return result;
}

QCoro::Task<QJsonObject> answerStatus(const LocalApiStateContext& context, const LocalApiInstance& instance,
                                      const BuildProvenance& provenance, LocalApiRecordingStatus& recording) {
    // The raw pointer is good only up to the first co_await, because the state may be destroyed
    // while the coroutine is suspended. Code that needs the state after the wait has to ask the
    // context again and test the answer.
    VirevidState* state = context.state.data();
    // Thrown inside the coroutine, so the error reaches whoever awaits the task and not the code
    // that merely calls the handler.
    if (!state)
        throw APIErrorPayload(APIErrorCode::internal, u"App state unavailable"_s);
    StatusResult result = stateStatusOf(*state, instance);
    const std::optional<BuildProvenanceReceipt> receipt = provenance.loadBundleReceipt();
    // Waits while the start-up hash still runs, with the GUI thread free.
    QCoro::Task<std::optional<QString>> hashing = provenance.executableSHA256();
    std::optional<QString> digest = co_await std::move(hashing);
    result.buildProvenance = buildProvenanceStatus(receipt, std::move(digest));
    // Read after the provenance, so that it is the state at the moment of
    // answering.
    result.recording = recording.currentStatus();
    co_return result.toJson();
}

} // namespace

QString localApiModelDisplayName(VirevidState& state) {
    // There is no default case, so a compiler that checks switches over enums can report a backend
    // added without a name.
    switch (activeBackendOrParakeet(state)) {
    case ASRBackend::virevid:
        // Any model other than largeTurbo is named as Small here.
        return state.services().models.currentVirevidModel() == VirevidModel::largeTurbo ? u"Virevid Large V3 Turbo"_s
                                                                                         : u"Virevid Small"_s;
    case ASRBackend::parakeet:
        return u"Parakeet"_s;
    case ASRBackend::senseVoice:
        return u"SenseVoice Small"_s;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        return u"Qwen3-ASR 1.7B"_s;
    case ASRBackend::appleSpeechTranscriber:
        // The program's name of its system speech engine, as the settings
        // and the model cards show it.
        return u"System speech"_s;
    }
    // Reached only by a value outside the enumerators; an unknown stored text has already become
    // Parakeet before the switch.
    return u"Parakeet"_s;
}

void registerStatusRoute(LocalApiRoutes& routes, const LocalApiStateContext& context, const LocalApiInstance& instance,
                         const BuildProvenance& provenance, LocalApiRecordingStatus& recording) {
    // The closure keeps plain addresses and is no coroutine itself: it hands references on to
    // answerStatus, whose suspended frame then depends on the four objects but not on the closure.
    routes.add(APIMethod::status,
               [context = &context, instance = &instance, provenance = &provenance,
                recording = &recording](const LocalApiRequest&) -> QCoro::Task<QJsonObject> {
                   return answerStatus(*context, *instance, *provenance, *recording);
               });
}
