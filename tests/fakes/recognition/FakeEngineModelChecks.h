#pragma once

#include "models/checks/EngineModelChecks.h"

#include <QFile>
#include <QStringList>

#include <functional>

// The engines' checks as the test sets them.
class FakeEngineModelChecks final : public EngineModelChecks {
public:
    static constexpr const char* kMarkerName = ".murmurscribe-verified-v1.json";

    bool ensureParakeetModelInstalledFromResources() override { return false; }
    bool parakeetModelFilesExist(const QString& folder) const override {
        return parakeetInstalledAt && parakeetInstalledAt(folder);
    }
    QString senseVoiceModelDirectory() const override { return senseVoiceRoot; }
    std::optional<SenseVoiceVariant> senseVoiceInstalledVariant(const QString& folder) const override {
        if (senseVoiceInstalledAt && senseVoiceInstalledAt(folder))
            return SenseVoiceVariant::fp16;
        return {};
    }
    bool qwen3IsInstallVerified(const QString& folder) const override {
        return markerOnDisk ? QFile::exists(folder + u'/' + QString::fromLatin1(kMarkerName)) : qwen3Verified;
    }

    // Which folders hold a Parakeet model; none without it.
    std::function<bool(const QString& folder)> parakeetInstalledAt;
    QString senseVoiceRoot;
    // Which folders hold an intact SenseVoice model; none without it.
    std::function<bool(const QString& folder)> senseVoiceInstalledAt;
    bool qwen3Verified = false;
    // A folder holding the marker file is verified, whatever `qwen3Verified` says.
    bool markerOnDisk = false;
};
