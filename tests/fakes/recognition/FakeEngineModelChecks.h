#pragma once

#include "recognition/EngineModelChecks.h"

#include <QFile>
#include <QStringList>

#include <functional>
#include <stdexcept>

// The engines' checks as the test sets them; the Qwen3-ASR marker calls are
// recorded, and its write fails when the test says so.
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
    bool qwen3HasExpectedModelDigest(const QString& license) const override {
        return qwen3LicenseCheck ? qwen3LicenseCheck(license) : qwen3Verified;
    }
    bool qwen3IsInstallVerified(const QString& folder) const override {
        return markerOnDisk ? QFile::exists(folder + u'/' + QString::fromLatin1(kMarkerName)) : qwen3Verified;
    }
    bool qwen3HasAllModelFiles(const QString&) const override { return qwen3AllFiles; }
    void qwen3WriteVerifiedInstallMarker(const QString& folder) override {
        if (failMarkerWrite)
            throw std::runtime_error("marker not written");
        markerWrites.append(folder);
        if (markerOnDisk) {
            QFile marker(folder + u'/' + QString::fromLatin1(kMarkerName));
            if (!marker.open(QIODevice::WriteOnly) || marker.write("{}") != 2)
                throw std::runtime_error("marker not written");
        }
    }
    void qwen3RemoveVerifiedInstallMarker(const QString& folder) override { markerRemovals.append(folder); }

    // Which folders hold a Parakeet model; none without it.
    std::function<bool(const QString& folder)> parakeetInstalledAt;
    QString senseVoiceRoot;
    // Which folders hold an intact SenseVoice model; none without it.
    std::function<bool(const QString& folder)> senseVoiceInstalledAt;
    bool qwen3Verified = false;
    // Judges the licence text when set, else `qwen3Verified` answers.
    std::function<bool(const QString& license)> qwen3LicenseCheck;
    // The marker is a real file in the folder, and a folder holding one is verified.
    bool markerOnDisk = false;
    bool qwen3AllFiles = true;
    bool failMarkerWrite = false;
    QStringList markerWrites;
    QStringList markerRemovals;
};
