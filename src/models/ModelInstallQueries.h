#pragma once

#include "models/VirevidModel.h"

// Which speech models are present on disk, as start-up needs to know before it
// picks a model to load. The model store implements it; the null answers
// "nothing installed".
class ModelInstallQueries {
public:
    virtual ~ModelInstallQueries() = default;
    // The model choice the model manager holds (read at construction).
    virtual VirevidModel currentVirevidModel() const = 0;
    virtual bool senseVoiceModelInstalled() const = 0;
    virtual bool parakeetModelFilesExist() const = 0;
    // The pinned file has its digest and the install marker verifies.
    virtual bool qwen3ModelVerified() const = 0;
    // A usable file of the model exists in one of its locations.
    virtual bool virevidModelFileExists(VirevidModel model) const = 0;
    virtual bool virevidModelDownloaded(VirevidModel model) const = 0;
};

class NullModelInstallQueries final : public ModelInstallQueries {
public:
    VirevidModel currentVirevidModel() const override { return VirevidModel::largeTurbo; }
    bool senseVoiceModelInstalled() const override { return false; }
    bool parakeetModelFilesExist() const override { return false; }
    bool qwen3ModelVerified() const override { return false; }
    bool virevidModelFileExists(VirevidModel) const override { return false; }
    bool virevidModelDownloaded(VirevidModel) const override { return false; }
};
