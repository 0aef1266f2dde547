/*
 * Holds no state of its own: each question goes to the referenced manager, which must outlive this
 * object. For SenseVoice, Parakeet and Qwen3 a derived state is reduced to yes or no, and a state
 * of any kind other than installed counts as no.
 */
#include "models/manager/ModelManagerInstallQueries.h"

#include "models/manager/ModelManager.h"
#include "models/ModelStore.h"

namespace {

bool isInstalled(const ModelInstallationState& state) {
    return state.kind == ModelInstallationState::Kind::installed;
}

} // namespace

ModelManagerInstallQueries::ModelManagerInstallQueries(const ModelManager& manager) : m_manager(manager) {}

VirevidModel ModelManagerInstallQueries::currentVirevidModel() const {
    return m_manager.currentModel();
}

bool ModelManagerInstallQueries::senseVoiceModelInstalled() const {
    return isInstalled(m_manager.senseVoiceState());
}

// Looks at no file itself, whatever the name suggests: the answer is as current as the state the
// manager reports.
bool ModelManagerInstallQueries::parakeetModelFilesExist() const {
    return isInstalled(m_manager.parakeetState());
}

bool ModelManagerInstallQueries::qwen3ModelVerified() const {
    return isInstalled(m_manager.qwen3ASR17BState());
}

bool ModelManagerInstallQueries::virevidModelFileExists(VirevidModel model) const {
    return m_manager.store().resolvedFileURL(model).has_value();
}

bool ModelManagerInstallQueries::virevidModelDownloaded(VirevidModel model) const {
    return m_manager.store().isDownloaded(model);
}
