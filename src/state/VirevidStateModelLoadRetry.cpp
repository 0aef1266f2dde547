// The user's retry of a failed model load. GUI thread only.
#include "state/VirevidState.h"

#include "state/ProgressTicker.h"
#include "state/VirevidStateSettings.h"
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

constexpr QStringView kStateTag = u"VirevidState";
// The load starts after the user event that asked for it has been handled.
constexpr std::chrono::milliseconds kRetryDelay{300};

// The same text as the Virevid load's, which shows it when the file is missing there.
constexpr LocalizedText kFileNotFound{
    "VirevidState", "model_error_file_not_found", "Shown in place of a ready model when its file is missing",
    "The speech model file could not be found. Download it again to use it."};

QCoro::Task<> loadAfterDelay(QPointer<VirevidState> self, TimerSource& timers, ASRBackend backend) {
    QCoro::Task<> waiting = sleepOnTimer(timers, kRetryDelay);
    co_await std::move(waiting);
    if (!self)
        co_return;
    switch (backend) {
    case ASRBackend::virevid:
        self->loadVirevidModel();
        break;
    case ASRBackend::parakeet:
        self->loadParakeetModel(false);
        break;
    case ASRBackend::senseVoice:
        self->loadSenseVoiceModel();
        break;
    case ASRBackend::qwen3Asr17BMLX8Bit:
        // A load still in flight is followed by a fresh one.
        self->loadQwen3ASRModel(true);
        break;
    case ASRBackend::appleSpeechTranscriber:
        break;
    }
}

} // namespace

void VirevidState::retryModelLoad() {
    // A stored value that names no backend retries Parakeet.
    const ASRBackend backend = asrBackendFromRaw(activeBackend()).value_or(ASRBackend::parakeet);

    // The missing file is reported even while a retry is under way.
    if (backend == ASRBackend::virevid && !m_services.modelLoads.virevidModelFile(m_currentModel)) {
        // The download is offered beside the notice, where the user reads it.
        setVirevidModelNeedingRedownload(m_currentModel);
        setModelLoadError(kFileNotFound.text());
        return;
    }
    if (m_isRetryingModelLoad) {
        if (backend == ASRBackend::virevid)
            logLine(u"Retry already in progress or model still loading, ignoring duplicate request"_s);
        return;
    }

    QPointer<VirevidState> self(this);
    switch (backend) {
    case ASRBackend::appleSpeechTranscriber:
        setRetryingModelLoad(true);
        setModelLoadError(std::nullopt);
        // The probe is the system speech backend's own: it reports through
        // the published capability.
        postToEventLoop([self] {
            if (!self)
                return;
            self->m_services.modelLifecycle.refreshAppleSpeechCapability(true);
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

    setRetryingModelLoad(true);
    setModelLoadError(std::nullopt);
    if (progressTicker->modelLoadingProgress() != 0)
        progressTicker->setModelLoadingProgress(0);
    modelLoadingProgressTimer.reset();
    loadAfterDelay(self, m_services.timers, backend);
}
