// The fresh engine context a meeting asks for when a window keeps failing:
// a new Virevid context made from the current model's file, the model read
// again into the SenseVoice, Qwen3-ASR or Parakeet object, or the system
// speech locale prepared and its analyser warmed. A rebuild that ends after
// the backend or the model changed is thrown away, never installed. GUI
// thread; the loads run on the engines' own workers.
#include "state/meeting/MeetingState.h"

#include "state/ModelLoadSupervision.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/languages/LanguagesState.h"
#include "state/meeting/MeetingSpeechPreparation.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "core/Log.h"
#include "recognition/ModelLoadServices.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <memory>

using namespace Qt::Literals::StringLiterals;

// Named: the state library builds in unity batches.
namespace meeting_context_rebuild {

constexpr QStringView kTag = u"MeetingASR";

// Used to compare the backend at the end of a rebuild with the one it was started for, so an
// unknown identifier has to resolve here as it does where the window is transcribed.
ASRBackend activeBackendOf(const VirevidState& state) {
    return asrBackendFromRaw(state.activeBackend()).value_or(ASRBackend::parakeet);
}

// Builds the new context beside the old one and swaps it in only at the end, so a failed or
// outdated rebuild leaves the state's present context in place. Problems are answered with false,
// not thrown.
QCoro::Task<bool> rebuildVirevid(QPointer<VirevidState> self, ModelLoadServices& loads) {
    const std::optional<QString> file = loads.virevidModelFile(self->currentModel());
    if (!file)
        co_return false;
    // Noted before the load, because the path alone can't show every change: if the user goes from
    // one model to another and back, the path matches again, but a generation that went from 7 to
    // 8 still gives it away.
    const quint64 generation = self->models().modelLoadGeneration;
    const QString path = *file;

    std::shared_ptr<VirevidContext> fresh;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::shared_ptr<VirevidContext>> creating = loads.createVirevidContext(path);
        fresh = co_await std::move(creating);
    } catch (...) {
        // Stored so that the check for a living state comes first, before the outcome is looked
        // at.
        failure = std::current_exception();
    }
    // Has to precede the second look at the model file, which reads the current model from the
    // state.
    if (!self)
        co_return false;
    if (failure) {
        logLine(kTag, u"Virevid context rebuild failed: "_s + ModelLoadSupervision::describe(failure));
        co_return false;
    }

    // The user may have picked another model or backend while the file was read.
    const std::optional<QString> nowFile = loads.virevidModelFile(self->currentModel());
    const bool stillCurrent = nowFile && *nowFile == path && activeBackendOf(*self) == ASRBackend::virevid &&
                              self->models().modelLoadGeneration == generation;
    // All four conditions must hold. When one fails, the fresh context is released as this
    // coroutine ends, and the state keeps what it has.
    if (!stillCurrent) {
        logLine(kTag, u"Late Virevid context rebuild discarded \u2014 model selection changed while it was loading"_s);
        co_return false;
    }
    // A run still going on the old context holds its own reference, so the swap doesn't pull the
    // object away from under it.
    self->virevidContext = std::move(fresh);
    // Comes after the swap, so that it finds the new context in the state.
    self->models().syncVocabularyPromptProbeContext();
    co_return true;
}

// The model read again inside the object the state holds for the backend;
// `current` answers whether that object is still the state's.
template <typename Context>
QCoro::Task<bool> reloadInPlace(QPointer<VirevidState> self, ASRBackend backend, std::shared_ptr<Context> context,
                                QCoro::Task<void> reloading, QString failureLine,
                                std::shared_ptr<Context> VirevidState::*slot) {
    // The task passed in has already begun when this runs, since QCoro tasks start at once; here
    // its end is awaited. As the model is read into the existing object, nothing is installed
    // afterwards.
    std::exception_ptr failure;
    try {
        co_await std::move(reloading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        logLine(kTag, failureLine + ModelLoadSupervision::describe(failure));
        co_return false;
    }
    // Compares identity, not content: if the state now holds another object, the model was
    // reloaded into one that is no longer in use, and the answer is false.
    co_return self->meetings().isMeetingRebuildStillCurrent(backend, (*self).*slot == context);
}

// There is no context object to replace for this backend. Recovery means a fresh capability
// snapshot and, where possible, a warmed engine.
QCoro::Task<bool> refreshSystemSpeech(QPointer<VirevidState> self) {
    // Both are copied, so they survive the waits below even if the state goes meanwhile.
    const std::shared_ptr<AppleSpeechCapabilityService> service = self->systemSpeech().appleSpeechCapabilityService;
    const std::shared_ptr<AppleSpeechTranscriberEngine> engine = self->systemSpeech().appleSpeechEngine;
    if (!service)
        co_return false;
    const TranscriptionLanguage language = self->languages().selectedLanguage();

    AppleSpeechCapabilitySnapshot snapshot;
    std::exception_ptr failure;
    try {
        QCoro::Task<AppleSpeechCapabilitySnapshot> preparing = prepareMeetingSpeechSnapshot(service, language);
        snapshot = co_await std::move(preparing);
        // Warming needs a resolved locale and an engine. Without either it is left out, and the
        // snapshot alone decides the answer.
        if (snapshot.resolvedLocaleIdentifier && engine) {
            QCoro::Task<> warming = engine->prewarm(*snapshot.resolvedLocaleIdentifier);
            co_await std::move(warming);
        }
    } catch (...) {
        // Covers both steps: if warming throws, the whole refresh counts as failed and the new
        // snapshot isn't stored.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        logLine(kTag, u"Apple Speech asset refresh failed: "_s + ModelLoadSupervision::describe(failure));
        co_return false;
    }
    // With no object to compare, true is passed and only the active backend is checked.
    if (!self->meetings().isMeetingRebuildStillCurrent(ASRBackend::appleSpeechTranscriber, true))
        co_return false;
    // Stored before the asset state is recorded, because that call is given no snapshot of its
    // own. This happens even when the snapshot says not ready.
    self->systemSpeech().storeAppleSpeechCapability(snapshot);
    self->systemSpeech().recordAppleSpeechAssetState();
    // A false answer makes the window give up without its third attempt.
    co_return snapshot.isReady();
}

} // namespace meeting_context_rebuild

// Answers true only when the backend is ready for another attempt and still the active one. The
// caller passes the backend it read at the start, so a switch during the load is caught at the
// end.
QCoro::Task<bool> MeetingState::rebuildMeetingASRContext(ASRBackend backend) {
    namespace R = meeting_context_rebuild;
    QPointer<VirevidState> self(&m_state);
    ModelLoadServices& loads = m_services.modelLoads;
    switch (backend) {
    case ASRBackend::virevid: {
        QCoro::Task<bool> rebuilding = R::rebuildVirevid(self, loads);
        co_return co_await std::move(rebuilding);
    }
    case ASRBackend::senseVoice: {
        const std::shared_ptr<SenseVoiceContext> context = m_state.senseVoiceContext;
        // Without an object there is nothing to read the model into, and a rebuild doesn't create
        // one.
        if (!context)
            co_return false;
        QCoro::Task<bool> reloading =
            R::reloadInPlace(self, backend, context, loads.loadSenseVoiceModel(context),
                             u"SenseVoice context rebuild failed: "_s, &VirevidState::senseVoiceContext);
        co_return co_await std::move(reloading);
    }
    case ASRBackend::qwen3Asr17BMLX8Bit: {
        const std::shared_ptr<Qwen3ASR17BContext> context = m_state.qwen3ASR17BContext;
        if (!context)
            co_return false;
        QCoro::Task<bool> reloading =
            R::reloadInPlace(self, backend, context, loads.loadQwen3ASR17BModel(context),
                             u"Qwen3-ASR 1.7B context rebuild failed: "_s, &VirevidState::qwen3ASR17BContext);
        co_return co_await std::move(reloading);
    }
    case ASRBackend::parakeet: {
        const std::shared_ptr<ParakeetContext> context = m_state.parakeetContext;
        if (!context)
            co_return false;
        // The load and the later comparison use the same local reference, so the identity check
        // speaks of the very object that was reloaded.
        QCoro::Task<bool> reloading =
            R::reloadInPlace(self, backend, context, loads.reloadParakeetModels(context),
                             u"Parakeet context rebuild failed: "_s, &VirevidState::parakeetContext);
        co_return co_await std::move(reloading);
    }
    case ASRBackend::appleSpeechTranscriber: {
        QCoro::Task<bool> refreshing = R::refreshSystemSpeech(self);
        co_return co_await std::move(refreshing);
    }
    }
    // Reached only for a value that matches none of the cases, which counts as not recovered.
    co_return false;
}

// For example, a reload begun for SenseVoice that ends after a switch to Parakeet gives false,
// even though the SenseVoice object itself is unchanged. A replaced object gives false too, with
// the same log line.
bool MeetingState::isMeetingRebuildStillCurrent(ASRBackend backend, bool contextStillCurrent) const {
    if (contextStillCurrent && meeting_context_rebuild::activeBackendOf(m_state) == backend)
        return true;
    logLine(meeting_context_rebuild::kTag, u"Late "_s + asrBackendRawText(backend) +
                                               u" context rebuild discarded \u2014 backend changed while it was loading"_s);
    return false;
}
