// The user's retry of a failed model load. GUI thread only.
#include "state/models/ModelsState.h"

#include "state/VirevidState.h"

#include "state/ProgressTicker.h"
#include "state/VirevidStateSettings.h"
#include "state/StateLogTexts.h"
#include "state/StateUserTexts.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "platform/settings/SettingsStore.h"
#include "recognition/ModelLifecycle.h"
#include "recognition/ModelLoadServices.h"

#include <QCoro/QCoroTask>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// The load starts after the user event that asked for it has been handled.
constexpr std::chrono::milliseconds kRetryDelay{300};

QCoro::Task<> loadAfterDelay(QPointer<VirevidState> self, TimerSource& timers, ASRBackend backend) {
    QCoro::Task<> waiting = sleepOnTimer(timers, kRetryDelay);
    co_await std::move(waiting);
    if (!self)
        co_return;
    switch (backend) {
    case ASRBackend::virevid:
        self->models().loadVirevidModel();
        break;
    case ASRBackend::parakeet:
        self->models().loadParakeetModel(false);
        break;
    case ASRBackend::senseVoice:
        self->models().loadSenseVoiceModel();
        break;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        // A load still in flight is followed by a fresh one.
        self->models().loadQwen3ASRModel(true);
        break;
    case ASRBackend::appleSpeechTranscriber:
        break;
    }
}

} // namespace

void ModelsState::retryModelLoad() {
    // A stored value that names no backend retries Parakeet.
    const ASRBackend backend = asrBackendFromRaw(m_state.activeBackend()).value_or(ASRBackend::parakeet);

    // The missing file is reported even while a retry is under way.
    if (backend == ASRBackend::virevid && !m_services.modelLoads.virevidModelFile(m_state.currentModel())) {
        // The download is offered beside the notice, where the user reads it.
        m_state.setVirevidModelNeedingRedownload(m_state.currentModel());
        m_state.setModelLoadError(kModelFileNotFoundText.text());
        return;
    }
    if (m_state.isRetryingModelLoad()) {
        if (backend == ASRBackend::virevid)
            logLine(u"Retry already in progress or model still loading, ignoring duplicate request"_s);
        return;
    }

    QPointer<VirevidState> self(&m_state);
    switch (backend) {
    case ASRBackend::appleSpeechTranscriber:
        m_state.setRetryingModelLoad(true);
        m_state.setModelLoadError(std::nullopt);
        // The probe is the system speech backend's own: it reports through
        // the published capability.
        m_state.postToEventLoop([self] {
            if (!self)
                return;
            self->services().modelLifecycle.refreshAppleSpeechCapability(true);
            self->setRetryingModelLoad(false);
        });
        return;
    case ASRBackend::virevid:
        if (isLoadingVirevidModel) {
            logLine(u"Retry already in progress or model still loading, ignoring duplicate request"_s);
            return;
        }
        break;
    case ASRBackend::parakeet:
        break;
    case ASRBackend::senseVoice:
        if (senseVoiceModelLoadingTask) {
            logLine(kStateTag, u"SenseVoice load still in flight — ignoring duplicate retry"_s);
            return;
        }
        m_services.modelLoads.resetSenseVoiceCrashBreaker();
        break;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        // Re-enables a backend that the crash breaker disabled.
        m_services.settings.remove(VirevidStateSettings::qwenMLXFailCount.name);
        m_services.settings.sync();
        break;
    }

    m_state.setRetryingModelLoad(true);
    m_state.setModelLoadError(std::nullopt);
    if (m_state.progressTicker->modelLoadingProgress() != 0)
        m_state.progressTicker->setModelLoadingProgress(0);
    modelLoadingProgressTimer.reset();
    loadAfterDelay(self, m_services.timers, backend);
}
