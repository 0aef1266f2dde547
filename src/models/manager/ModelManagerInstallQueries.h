#pragma once

#include "models/ModelInstallQueries.h"

class ModelManager;

// What start-up asks of the store, answered by the model manager: its
// selection and the states it derived, and the Virevid files as they are on
// disk now.
class ModelManagerInstallQueries final : public ModelInstallQueries {
public:
    explicit ModelManagerInstallQueries(const ModelManager& manager);

    VirevidModel currentVirevidModel() const override;
    bool senseVoiceModelInstalled() const override;
    bool parakeetModelFilesExist() const override;
    bool qwen3ModelVerified() const override;
    bool virevidModelFileExists(VirevidModel model) const override;
    bool virevidModelDownloaded(VirevidModel model) const override;

private:
    const ModelManager& m_manager;
};
