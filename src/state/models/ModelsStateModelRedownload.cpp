// The re-download that the model-loading view offers when a Virevid model's
// files failed the load. GUI thread.
#include "state/models/ModelsState.h"

#include "state/VirevidState.h"

#include "state/ModelLoadSupervision.h"
#include "state/VirevidStateServices.h"
#include "state/StateLogTexts.h"
#include "core/CancelledError.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "models/VirevidModelRedownloads.h"
#include "recognition/catalog/ASRBackend.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kRedownloadFailed{"VirevidState", "model_redownload_failed",
                                          "Re-downloading the Virevid model failed. %1 = reason",
                                          "The model could not be downloaded again: %1"};

// Sorts a stored failure by rethrowing it, as the type inside an exception_ptr can't be read
// directly. The pointer must not be null; the caller below asks only after testing that.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The state may be destroyed while the download is awaited, so it is held weakly and first touched
// after the check that follows the await.
QCoro::Task<> runRedownload(QPointer<VirevidState> self, VirevidModelRedownloads& redownloads, VirevidModel model) {
    bool downloaded = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> redownloading = redownloads.redownloadVirevidModel(model);
        downloaded = co_await std::move(redownloading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the outcome is looked at, so success, refusal, failure and cancellation all
    // end the running mark.
    self->setRedownloadingVirevidModel(false);
    if (failure) {
        const QString description = ModelLoadSupervision::describe(failure);
        logLine(kVirevidTag, u"re-download failed: "_s + description);
        // A cancelled download is logged but leaves the load error as it was.
        if (!isCancellation(failure))
            self->setModelLoadError(kRedownloadFailed.text().arg(description));
        co_return;
    }
    // A refusal (a meeting, another download) was logged by the model
    // manager; the offer stays.
    if (!downloaded)
        co_return;
    self->setVirevidModelNeedingRedownload(std::nullopt);
    // The user may have switched backend or model during the download; the fresh files are then
    // kept without starting a load.
    if (asrBackendFromRaw(self->activeBackend()) == ASRBackend::virevid && self->currentModel() == model)
        self->models().loadVirevidModel();
}

} // namespace

std::optional<VirevidModel> ModelsState::virevidModelRedownloadCandidate() const {
    const std::optional<VirevidModel> model = m_state.virevidModelNeedingRedownload();
    if (!model || asrBackendFromRaw(m_state.activeBackend()) != ASRBackend::virevid || *model != m_state.currentModel())
        return std::nullopt;
    // The running mark alone keeps the offer alive, so it survives the load error being cleared
    // mid-download.
    if (!m_state.modelLoadError() && !m_state.isRedownloadingVirevidModel())
        return std::nullopt;
    return model;
}

std::optional<VirevidModel> ModelsState::requestVirevidModelRedownload() {
    const std::optional<VirevidModel> candidate = virevidModelRedownloadCandidate();
    if (!candidate)
        return std::nullopt;
    // A result means that the offer stands, not that a download was started by this call.
    if (m_state.isRedownloadingVirevidModel() || isLoadingVirevidModel)
        return candidate;
    // Set before the call, because the coroutine runs at once up to its first suspension and
    // clears the mark itself; setting it afterwards could leave it on for good.
    m_state.setRedownloadingVirevidModel(true);
    logLine(kVirevidTag, u"re-download requested from the load error: model="_s + virevidModelFileStem(*candidate));
    runRedownload(QPointer<VirevidState>(&m_state), m_services.virevidRedownloads, *candidate);
    return candidate;
}
