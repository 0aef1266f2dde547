#pragma once

#include "models/manager/ModelManager.h"
#include "models/VirevidModelRedownloads.h"

// The re-download of a model that failed to load, by the model manager.
class ModelManagerVirevidRedownloads final : public VirevidModelRedownloads {
public:
    explicit ModelManagerVirevidRedownloads(ModelManager& manager) : m_manager(manager) {}

    QCoro::Task<bool> redownloadVirevidModel(VirevidModel model) override {
        return m_manager.redownloadVirevidModel(model);
    }

private:
    ModelManager& m_manager;
};
