#pragma once

#include "core/Error.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// The speaker diarizer's model runtime, cut where the diarizer meets the
// compiled model: load a compiled model folder or compile a package, ask an
// output's declared element type, predict on named multi-arrays. The real
// runtime cannot be built here; the program holds the unavailable one and
// tests a toy. Every call blocks and is made on one thread at a time.

enum class SpeakerComputeUnits { all, cpuOnly, cpuAndGPU, cpuAndNeuralEngine };

enum class SpeakerArrayElementType { float16, float32, int32 };

// Bytes of one element: 2 for Float16, 4 otherwise.
qint64 speakerArrayElementBytes(SpeakerArrayElementType type);

// A failure of the runtime itself: no runtime in this build (persistent,
// reported once and never answered with a repair download), a model it
// cannot compile or load, a prediction it refuses, an array it cannot make.
class SpeakerModelRuntimeError final : public Error {
public:
    enum class Kind { runtimeUnavailable, compileFailed, loadFailed, predictionFailed, arrayCreationFailed };

    static SpeakerModelRuntimeError runtimeUnavailable(QStringView operation);
    static SpeakerModelRuntimeError compileFailed(const QString& detail);
    static SpeakerModelRuntimeError loadFailed(const QString& detail);
    static SpeakerModelRuntimeError predictionFailed(const QString& detail);
    static SpeakerModelRuntimeError arrayCreationFailed(const QString& detail);

    Kind kind() const noexcept { return m_kind; }
    // Whether retrying, reinstalling or downloading again can help: false
    // only for the missing runtime.
    bool isPersistent() const noexcept { return m_kind == Kind::runtimeUnavailable; }

private:
    SpeakerModelRuntimeError(Kind kind, QString code, QString userText, QString logDetail);
    Kind m_kind;
};

// A multi-array: shape, strides in elements, element type and storage. A
// reference, as the runtime's arrays are: copies share one storage, which is
// released with the last of them. Element (i0, i1, ...) lives at offset
// i0 x strides[0] + i1 x strides[1] + ... elements from the start.
class SpeakerMultiArray {
public:
    // An empty array of rank 0 and no storage; only a placeholder.
    SpeakerMultiArray() = default;

    // The runtime's own layout: contiguous, row-major, zero-filled. Throws
    // SpeakerModelRuntimeError arrayCreationFailed for a negative dimension
    // or a size that cannot be allocated.
    static SpeakerMultiArray make(std::vector<qint64> shape, SpeakerArrayElementType type);
    // Storage laid out by the given strides (in elements), zero-filled, large
    // enough for the furthest element; `alignment` is a power of two, and
    // the storage is rounded up to `minimumBytes` and to a multiple of
    // `byteMultiple`. Throws as make does, and for strides that do not match
    // the rank.
    static SpeakerMultiArray withLayout(std::vector<qint64> shape, std::vector<qint64> strides,
                                        SpeakerArrayElementType type, std::size_t alignment = 16,
                                        qint64 minimumBytes = 0, qint64 byteMultiple = 1);

    const std::vector<qint64>& shape() const noexcept { return m_shape; }
    const std::vector<qint64>& strides() const noexcept { return m_strides; }
    SpeakerArrayElementType elementType() const noexcept { return m_type; }
    bool isNull() const noexcept { return !m_storage; }
    // Elements in the shape (the product of its dimensions; 1 for rank 0).
    qint64 count() const noexcept;
    qint64 storageBytes() const noexcept;
    void* data() noexcept;
    const void* data() const noexcept;
    // Whether two handles share one storage.
    bool sharesStorageWith(const SpeakerMultiArray& other) const noexcept { return m_storage == other.m_storage; }

    // Element `linearIndex` in row-major order of the shape, through the
    // strides, as a number; out-of-range indices read 0 and write nothing.
    double value(qint64 linearIndex) const noexcept;
    void setValue(qint64 linearIndex, double value) noexcept;

private:
    struct Storage;
    std::vector<qint64> m_shape;
    std::vector<qint64> m_strides;
    SpeakerArrayElementType m_type = SpeakerArrayElementType::float32;
    std::shared_ptr<Storage> m_storage;
};

// Makes the arrays whose storage the model reads fastest: 64-byte aligned,
// zero-filled, a multiple of 64 bytes and at least 64, element stride 1 in
// the last dimension, the last dimension's row padded up to a multiple of 16
// elements, each outer stride the inner stride times the inner dimension.
class SpeakerAlignedArrayAllocator {
public:
    static constexpr std::size_t alignmentBytes = 64;
    static constexpr qint64 rowMultiple = 16;

    // Throws SpeakerModelRuntimeError arrayCreationFailed when the storage
    // cannot be allocated.
    SpeakerMultiArray makeArray(const std::vector<qint64>& shape, SpeakerArrayElementType type) const;
};

// Named arrays: a prediction's inputs, its outputs, or output backings.
using SpeakerFeatures = std::map<QString, SpeakerMultiArray>;

// A loaded model. Predictions on one model are made one at a time.
class SpeakerModel {
public:
    virtual ~SpeakerModel() = default;

    // The element type the model declares for output `name`; none when it
    // has no such output or the output has no multi-array constraint.
    virtual std::optional<SpeakerArrayElementType> outputElementType(const QString& name) const = 0;

    // Runs the model on `inputs`. Outputs named in `outputBackings` are
    // written into those arrays, which the runtime may reject (it throws,
    // having written nothing); such an output may then be missing from the
    // result or be the backing itself. Throws SpeakerModelRuntimeError
    // predictionFailed.
    virtual SpeakerFeatures predict(const SpeakerFeatures& inputs, const SpeakerFeatures& outputBackings) = 0;
};

// A package compiled into a temporary folder of the runtime's choosing,
// removed when this object goes; the loaded model does not need it.
class SpeakerCompiledModel {
public:
    virtual ~SpeakerCompiledModel() = default;
    virtual QString path() const = 0;
};

class SpeakerModelRuntime {
public:
    virtual ~SpeakerModelRuntime() = default;

    // Whether this build has the runtime at all; the unavailable runtime
    // answers false.
    virtual bool isAvailable() const = 0;

    // Loads the compiled model folder at `compiledModelPath`. Throws
    // SpeakerModelRuntimeError.
    virtual std::shared_ptr<SpeakerModel> loadModel(const QString& compiledModelPath, SpeakerComputeUnits units) = 0;

    // Compiles the package at `packagePath`. Nothing is written beside the
    // package, so every load of a package compiles it again. Throws
    // SpeakerModelRuntimeError.
    virtual std::unique_ptr<SpeakerCompiledModel> compileModel(const QString& packagePath) = 0;
};

// Stands in where no speaker-model runtime is built: the program's runtime.
// Every load and compile throws the persistent "runtime unavailable" error.
class UnavailableSpeakerModelRuntime final : public SpeakerModelRuntime {
public:
    bool isAvailable() const override { return false; }
    std::shared_ptr<SpeakerModel> loadModel(const QString& compiledModelPath, SpeakerComputeUnits units) override;
    std::unique_ptr<SpeakerCompiledModel> compileModel(const QString& packagePath) override;
};
