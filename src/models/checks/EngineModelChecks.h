#pragma once


#include <QString>

#include <functional>
#include <optional>

class FileOps;
class ModelStore;

// The engines' checks of their installed model files, as the model store and
// start-up ask them. Synchronous and read-only; any thread.
class EngineModelChecks {
public:
    // The stored weight precision of an intact SenseVoice model; int8 is
    // the ONNX folder's.
    enum class SenseVoiceVariant { fp32, fp16, int8 };

    virtual ~EngineModelChecks() = default;

    // Puts the Parakeet model that ships with the program in place when its
    // files are missing; whether they are there afterwards.
    virtual bool ensureParakeetModelInstalledFromResources() = 0;
    // The folder holds one of the Parakeet weight files (by existence).
    virtual bool parakeetModelFilesExist(const QString& folder) const = 0;

    // The models root that holds, or would hold, the SenseVoice folder.
    virtual QString senseVoiceModelDirectory() const = 0;
    virtual std::optional<SenseVoiceVariant> senseVoiceInstalledVariant(const QString& modelFolder) const = 0;

    // The folder's verified-install marker matches the files now there.
    virtual bool qwen3IsInstallVerified(const QString& modelFolder) const = 0;
};

// The size and kind checks over the store, through FileOps. The Parakeet
// install from the program's resources is the engine's, handed in by the
// composition root (without one the install only reports whether the files
// are there). SenseVoice and Qwen3-ASR are installed as ONNX model folders:
// a folder counts as installed as its verified install marker describes it.
class StoreEngineModelChecks final : public EngineModelChecks {
public:
    explicit StoreEngineModelChecks(const ModelStore& store, std::function<bool()> installParakeetModel = {});

    bool ensureParakeetModelInstalledFromResources() override;
    bool parakeetModelFilesExist(const QString& folder) const override;
    QString senseVoiceModelDirectory() const override;
    std::optional<SenseVoiceVariant> senseVoiceInstalledVariant(const QString& modelFolder) const override;
    bool qwen3IsInstallVerified(const QString& modelFolder) const override;

private:
    const ModelStore& m_store;
    std::function<bool()> m_installParakeetModel;
};

// The SenseVoice file set's total size: 468490635 bytes.
qint64 senseVoiceExpectedModelByteCount();
