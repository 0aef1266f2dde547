/*
 * Lists the speech models with their installed and active flags, and switches to the one a client
 * names. Both methods read their facts through ModelFacts, a short-lived view of the context and
 * the state. A switch checks its preconditions, awaits the change made by ModelsState, and then
 * reads the state back to decide whether it worked. Refusals are thrown, so a precondition that
 * does not hold ends the request before the switch begins. The state is fetched anew after a wait,
 * since it may have gone meanwhile.
 */
#include "state/localapi/LocalApiModelRoutes.h"

#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/ModelRecords.h"
#include "models/manager/ModelManager.h"
#include "platform/os/OsFeatures.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/localapi/LocalApiRouteSupport.h"
#include "state/localapi/LocalApiStateContext.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace LocalApiRouteSupport;

namespace {

// Clients see these ids in the list and send them back to select a model. They are compared
// exactly, letter case included, so changing one breaks the clients that use it.
const QString kParakeetID = u"parakeet"_s;
const QString kSenseVoiceID = u"sensevoice"_s;
const QString kQwen3ID = u"qwen3-asr-1.7b-mlx-8bit"_s;
const QString kAppleSpeechID = u"apple-speechtranscriber"_s;
const QString kVirevidLargeTurboID = u"virevid-large-v3-turbo"_s;
const QString kVirevidSmallID = u"virevid-small"_s;

bool isInstalled(const ModelInstallationState& state) {
    return state.kind == ModelInstallationState::Kind::installed;
}

// The function is tested before it is called, because calling an empty std::function throws
// std::bad_function_call.
bool runtimeAvailable(const std::function<bool()>& available) {
    return available && available();
}

// What the installed flags and the refusals read: the model manager's
// states, and where a runtime is missing from this build, that.
struct ModelFacts {
    // Both members are references, so an instance must not outlive the context or the state, nor
    // be used after a wait during which the state could go. This is why modelsList builds a second
    // one after its refresh.
    const LocalApiStateContext& context;
    VirevidState& state;

    bool parakeetInstalled() const {
        return context.modelManager && isInstalled(context.modelManager->parakeetState());
    }
    bool senseVoiceRuns() const { return runtimeAvailable(context.senseVoiceRuntimeAvailable); }
    bool senseVoiceInstalled() const {
        return context.modelManager && isInstalled(context.modelManager->senseVoiceState());
    }
    // Qwen3 depends on three separate facts: the system supports it, the runtime is there, and the
    // model is installed. The list joins them into one flag, while a selection tests them one by
    // one so that each gets its own message.
    bool qwen3SystemSupported() const { return state.services().osFeatures.qwen3ASRSystemSupported(); }
    bool qwen3Runs() const { return runtimeAvailable(context.qwen3RuntimeAvailable); }
    bool qwen3Installed() const {
        return context.modelManager && isInstalled(context.modelManager->qwen3ASR17BState());
    }
    bool virevidInstalled(VirevidModel model) const {
        return context.modelManager && isInstalled(context.modelManager->virevidState(model));
    }
    bool appleSpeechReady() const { return state.systemSpeech().appleSpeechCapabilityStorage.isReady(); }
    // The manager's choice takes precedence; the state's own model only stands in when there is no
    // manager.
    VirevidModel currentVirevidModel() const {
        return context.modelManager ? context.modelManager->currentModel() : state.currentModel();
    }
};

QCoro::Task<QJsonObject> modelsList(LocalApiStateContext context) {
    VirevidState* state = &liveState(context.state);
    // The backend and the Virevid model are read before the wait and the installed flags after it.
    // The active flags thus describe the moment the request arrived, even if a switch happens
    // during the refresh.
    const ASRBackend backend = activeBackend(*state);
    const VirevidModel virevidModel = ModelFacts{context, *state}.currentVirevidModel();
    const bool appleSpeechOffered = isAppleSpeechOffered(*state);
    if (appleSpeechOffered) {
        // So that the installed flag is the capability of this moment.
        QCoro::Task<void> refresh =
            state->systemSpeech().refreshAppleSpeechCapability(backend == ASRBackend::appleSpeechTranscriber);
        co_await std::move(refresh);
        state = &liveState(context.state);
    }
    const ModelFacts facts{context, *state};
    const bool virevid = backend == ASRBackend::virevid;

    ModelsListResult result;
    result.models.append({kParakeetID, u"Parakeet"_s, facts.parakeetInstalled(), backend == ASRBackend::parakeet});
    // A model the manager counts as installed is still reported as not installed when its runtime
    // is unavailable, so a client does not take it for one it can select.
    result.models.append({kSenseVoiceID, u"SenseVoice Small"_s, facts.senseVoiceRuns() && facts.senseVoiceInstalled(),
                          backend == ASRBackend::senseVoice});
    result.models.append({kQwen3ID, u"Qwen3-ASR 1.7B (Beta)"_s,
                          facts.qwen3SystemSupported() && facts.qwen3Runs() && facts.qwen3Installed(),
                          backend == ASRBackend::qwen3Asr17BMLX8Bit});
    // The system speech engine by the name the program gives it everywhere
    // (status's model name too); its id stays.
    if (appleSpeechOffered)
        result.models.append({kAppleSpeechID, u"System speech"_s, facts.appleSpeechReady(),
                              backend == ASRBackend::appleSpeechTranscriber});
    // There is a current Virevid model whichever backend is active, so the model alone does not
    // make an entry active. With Parakeet active and large turbo as the current Virevid model,
    // both Virevid entries report inactive.
    result.models.append({kVirevidLargeTurboID, ModelsState::virevidModelDisplayName(VirevidModel::largeTurbo),
                          facts.virevidInstalled(VirevidModel::largeTurbo),
                          virevid && virevidModel == VirevidModel::largeTurbo});
    result.models.append({kVirevidSmallID, ModelsState::virevidModelDisplayName(VirevidModel::small),
                          facts.virevidInstalled(VirevidModel::small), virevid && virevidModel == VirevidModel::small});
    co_return result.toJson();
}

// The system speech id is named only when that backend is offered, so the message suggests the
// same ids that the list contains.
QString unknownModelMessage(const QString& id, bool appleSpeechOffered) {
    QStringList valid{kParakeetID, kSenseVoiceID, kQwen3ID};
    if (appleSpeechOffered)
        valid.append(kAppleSpeechID);
    valid.append({kVirevidSmallID, kVirevidLargeTurboID});
    return u"Unknown model id: "_s + id + u". Valid: "_s + valid.join(u", "_s);
}

// The switches report no failure of their own: what the state holds after
// them decides.
[[noreturn]] void refuseIncomplete(const QString& id) {
    refuse(APIErrorCode::notReady, u"Model selection did not complete: "_s + id +
                                       u". The current recording or another model operation may still own the "
                                       u"transcription engine"_s);
}

void verifyBackend(const VirevidState& state, ASRBackend requested, const QString& id) {
    if (activeBackend(state) != requested)
        refuseIncomplete(id);
}

// The context and the id are references that are used again after the wait. This holds because
// modelsSelect keeps both in its own frame and awaits this task at once; a caller that let the
// task run on past them would leave it with dangling references.
QCoro::Task<void> switchBackend(const LocalApiStateContext& context, ASRBackend backend,
                                std::optional<VirevidModel> virevidModel, const QString& id) {
    QCoro::Task<void> change = liveState(context.state).models().changeBackend(backend, virevidModel, false);
    co_await std::move(change);
    // The state is looked up again rather than kept from before the change, and the backend it
    // holds now decides the outcome.
    verifyBackend(liveState(context.state), backend, id);
}

// Returns only for ready and throws for everything else. The switch has no default label, so
// compilers that warn about unhandled enumerators can point out a newly added reason; a value that
// no case lists ends at the refusal after the switch.
void refuseAppleSpeechUnlessReady(AppleSpeechCapabilityReason reason) {
    switch (reason) {
    case AppleSpeechCapabilityReason::ready: return;
    // Since refuse does not return, these groups need no break and cannot run on into the next
    // one.
    case AppleSpeechCapabilityReason::rolloutDisabled:
    case AppleSpeechCapabilityReason::unsupportedOS:
        refuse(APIErrorCode::notReady, u"System speech is not available in this build"_s);
    case AppleSpeechCapabilityReason::unsupportedHardware:
        refuse(APIErrorCode::notReady, u"System speech is unavailable on this computer"_s);
    case AppleSpeechCapabilityReason::unsupportedLocale:
        refuse(APIErrorCode::badRequest, u"System speech has no model for the selected language on this computer"_s);
    // A download still under way is answered like a missing package, because in both cases the
    // model cannot be used yet.
    case AppleSpeechCapabilityReason::assetRequired:
    case AppleSpeechCapabilityReason::downloading:
        refuse(APIErrorCode::modelNotInstalled,
               u"The system speech model for the selected language is not installed — install its package "
               u"with your system's package manager (for English: sudo apt install pocketsphinx-en-us)"_s);
    case AppleSpeechCapabilityReason::checking:
    case AppleSpeechCapabilityReason::failed:
        refuse(APIErrorCode::notReady, u"System speech readiness could not be confirmed"_s);
    }
    refuse(APIErrorCode::notReady, u"System speech readiness could not be confirmed"_s);
}

QCoro::Task<void> selectAppleSpeech(LocalApiStateContext context) {
    VirevidState* state = &liveState(context.state);
    // Asked before the refresh, so where system speech is not offered the client is refused
    // without waiting for a capability check.
    if (!isAppleSpeechOffered(*state))
        refuse(APIErrorCode::notReady, u"System speech is not available in this build"_s);
    QCoro::Task<void> refresh = state->systemSpeech().refreshAppleSpeechCapability(false);
    co_await std::move(refresh);
    state = &liveState(context.state);
    // Judges the capability stored by the refresh just awaited. Unless it is ready this throws,
    // and the backend is left as it was.
    refuseAppleSpeechUnlessReady(state->systemSpeech().appleSpeechCapabilityStorage.reason);
    QCoro::Task<void> change =
        state->models().changeBackend(ASRBackend::appleSpeechTranscriber, std::nullopt, false);
    co_await std::move(change);
    if (activeBackend(liveState(context.state)) != ASRBackend::appleSpeechTranscriber)
        refuse(APIErrorCode::notReady, u"System speech could not be selected; check Settings → Speech Models"_s);
}

// Two ways lead to the requested model. Coming from another backend, the backend and the model are
// changed in one call; with Virevid already active only the model is changed. Both end in the same
// check of what the state then holds.
QCoro::Task<void> selectVirevid(LocalApiStateContext context, VirevidModel model, QString id) {
    VirevidState* state = &liveState(context.state);
    if (!ModelFacts{context, *state}.virevidInstalled(model))
        refuse(APIErrorCode::modelNotInstalled,
               ModelsState::virevidModelDisplayName(model) + u" is not downloaded — install it in the app first"_s);
    if (activeBackend(*state) != ASRBackend::virevid) {
        QCoro::Task<void> change = state->models().changeBackend(ASRBackend::virevid, model, false);
        co_await std::move(change);
    } else {
        QCoro::Task<void> change = state->models().changeModel(model);
        co_await std::move(change);
    }
    state = &liveState(context.state);
    // The backend alone would not prove success. Going from small to large turbo leaves it at
    // Virevid throughout, so a model change that did not happen shows only in currentModel.
    if (activeBackend(*state) != ASRBackend::virevid || state->currentModel() != model)
        refuseIncomplete(id);
    // Reached only once the state has confirmed the model, so a failed switch does not get here to
    // save its choice. The manager was there for the installed check but is held weakly, so it is
    // tested again after the wait.
    if (context.modelManager)
        context.modelManager->saveModelSelection(model);
}

QCoro::Task<QJsonObject> modelsSelect(LocalApiStateContext context, LocalApiRequest request) {
    const std::optional<ModelsSelectParams> params = ModelsSelectParams::fromJson(request.params());
    if (!params)
        refuse(APIErrorCode::badRequest, u"Missing model id"_s);
    const QString& id = params->id;
    VirevidState& state = liveState(context.state);
    // Tested before the id is looked at, so during a meeting even an unknown id is answered with
    // notReady.
    if (state.models().isMeetingLifecycleBlockingSwitch())
        refuse(APIErrorCode::notReady,
               u"Model switching is unavailable while a meeting is starting, recording, or finishing"_s);
    // Used only up to the first wait of each branch. The helpers that wait fetch the state again
    // themselves.
    const ModelFacts facts{context, state};

    if (id == kParakeetID) {
        if (!facts.parakeetInstalled())
            refuse(APIErrorCode::modelNotInstalled, u"Parakeet is not downloaded — install it in the app first"_s);
        co_await switchBackend(context, ASRBackend::parakeet, std::nullopt, id);
    } else if (id == kSenseVoiceID) {
        // The runtime is asked about before the download: on a computer that cannot run the model,
        // being told to install it would not help the client.
        if (!facts.senseVoiceRuns())
            refuse(APIErrorCode::notReady, u"The SenseVoice runtime is not available on this computer"_s);
        if (!facts.senseVoiceInstalled())
            refuse(APIErrorCode::modelNotInstalled, u"SenseVoice is not downloaded — install it in the app first"_s);
        co_await switchBackend(context, ASRBackend::senseVoice, std::nullopt, id);
    } else if (id == kQwen3ID) {
        // The same order as for SenseVoice, with system support in front. If several of the three
        // are missing, the client hears only the first.
        if (!facts.qwen3SystemSupported())
            refuse(APIErrorCode::notReady, u"Qwen3-ASR 1.7B is not supported on this computer"_s);
        if (!facts.qwen3Runs())
            refuse(APIErrorCode::notReady, u"The Qwen3-ASR runtime is not available on this computer"_s);
        if (!facts.qwen3Installed())
            refuse(APIErrorCode::modelNotInstalled,
                   u"Qwen3-ASR 1.7B is not downloaded — install it in the app first"_s);
        co_await switchBackend(context, ASRBackend::qwen3Asr17BMLX8Bit, std::nullopt, id);
    } else if (id == kAppleSpeechID) {
        // This helper and selectVirevid test for themselves whether the model is ready or
        // installed, so the branches for them have no check here.
        co_await selectAppleSpeech(context);
    } else if (id == kVirevidLargeTurboID) {
        co_await selectVirevid(context, VirevidModel::largeTurbo, id);
    } else if (id == kVirevidSmallID) {
        co_await selectVirevid(context, VirevidModel::small, id);
    } else {
        // The system speech id does not get here even when that backend is not offered:
        // selectAppleSpeech refuses it with notReady, while this message leaves it out of the
        // valid ids.
        refuse(APIErrorCode::badRequest, unknownModelMessage(id, isAppleSpeechOffered(state)));
    }
    // Each way to this line has read the new backend back from the state, so ok means the switch
    // took effect.
    co_return APIOKResult{true}.toJson();
}

} // namespace

void registerModelRoutes(LocalApiRoutes& routes, const LocalApiStateContext& context) {
    routes.add(APIMethod::modelsList, [context](const LocalApiRequest&) { return modelsList(context); });
    routes.add(APIMethod::modelsSelect,
               [context](const LocalApiRequest& request) { return modelsSelect(context, request); });
}
