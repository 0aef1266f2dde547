#pragma once

#include "recognition/EngineModelChecks.h"

#include <QStringList>

#include <stdexcept>

// The engines' checks as the test sets them; the Qwen3-ASR marker calls are
// recorded, and its write fails when the test says so.
class FakeEngineModelChecks final : public EngineModelChecks {
public:
    bool ensureParakeetModelInstalledFromResources() override { return false; }
    bool parakeetModelFilesExist(const QString&) const override { return false; }
    QString senseVoiceModelDirectory() const override { return senseVoiceRoot; }
    std::optional<SenseVoiceVariant> senseVoiceInstalledVariant(const QString&) const override { return {}; }
    bool qwen3HasExpectedModelDigest(const QString&) const override { return qwen3Verified; }
    bool qwen3IsInstallVerified(const QString&) const override { return qwen3Verified; }
    bool qwen3HasAllModelFiles(const QString&) const override { return qwen3AllFiles; }
    void qwen3WriteVerifiedInstallMarker(const QString& folder) override {
        if (failMarkerWrite)
            throw std::runtime_error("marker not written");
        markerWrites.append(folder);
    }
    void qwen3RemoveVerifiedInstallMarker(const QString& folder) override { markerRemovals.append(folder); }

    QString senseVoiceRoot;
    bool qwen3Verified = false;
    bool qwen3AllFiles = true;
    bool failMarkerWrite = false;
    QStringList markerWrites;
    QStringList markerRemovals;
};
