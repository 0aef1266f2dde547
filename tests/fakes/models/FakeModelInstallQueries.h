/*
 * Answers each query straight from a public field that the test sets. No field is derived from
 * another, so a model can be current without a file, or count as downloaded while its file is
 * reported missing.
 */
#pragma once

#include "models/ModelInstallQueries.h"

// Which models are "on disk", as a test scripts it.
class FakeModelInstallQueries final : public ModelInstallQueries {
public:
    VirevidModel currentVirevidModel() const override { return currentModel; }
    bool senseVoiceModelInstalled() const override { return senseVoiceInstalled; }
    bool parakeetModelFilesExist() const override { return parakeetFilesExist; }
    bool qwen3ModelVerified() const override { return qwen3Verified; }
    bool virevidModelFileExists(VirevidModel model) const override {
        // Every model but small shares the large flag: largeTurbo, the default current model,
        // reads largeFileExists.
        return model == VirevidModel::small ? smallFileExists : largeFileExists;
    }
    bool virevidModelDownloaded(VirevidModel model) const override {
        return model == VirevidModel::small ? smallDownloaded : largeDownloaded;
    }

    VirevidModel currentModel = VirevidModel::largeTurbo;
    bool senseVoiceInstalled = false;
    bool parakeetFilesExist = false;
    bool qwen3Verified = false;
    bool smallFileExists = false;
    bool largeFileExists = false;
    bool smallDownloaded = false;
    bool largeDownloaded = false;
};
