#pragma once

#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/engine/Nemotron3Config.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// The output backings a prediction hands the runtime. One object is shared
// by every copy of a models record, so dropping the backings after the
// runtime rejected them holds for the rest of the record's life.
struct Nemotron3PredictionOptions {
    SpeakerFeatures outputBackings;
};

// The loaded speaker model with its two side files and everything a
// prediction needs, made once per load and reused for every chunk. Copies
// share the model, the arrays and the options, so only one prediction may
// use a record at a time.
struct Nemotron3Models {
    // One model run's read-back.
    struct Output {
        std::vector<float> predictions;        // "speaker_preds", numSpeakers per 80 ms row
        std::vector<float> highResPredictions; // "speaker_preds_10ms", numSpeakers per 10 ms row
        std::vector<float> chunkEmbeddings;    // preEncoderDims per encoder frame of the window
        qint64 chunkLength = 0;                // encoder frames of the window's valid input
        double inputPrepSeconds = 0;
        double predictSeconds = 0;
        double readbackSeconds = 0;
    };

    std::shared_ptr<SpeakerModel> model;
    std::vector<float> silenceEmbedding;
    std::optional<std::vector<float>> preEncodeProjection; // split graph only; 1024 x 512
    double compilationDuration = 0;
    SpeakerMultiArray chunkArray;
    SpeakerMultiArray chunkLengthArray;
    SpeakerMultiArray spkcacheArray;
    SpeakerMultiArray spkcacheLengthArray;
    SpeakerMultiArray fifoArray;
    SpeakerMultiArray fifoLengthArray;
    std::optional<SpeakerMultiArray> packedArray;     // split graph only
    std::optional<SpeakerMultiArray> attnBiasArray;   // split graph only
    std::optional<SpeakerMultiArray> outputMaskArray; // split graph only
    std::shared_ptr<SpeakerAlignedArrayAllocator> memoryOptimizer;
    SpeakerMultiArray predsBacking;
    SpeakerMultiArray hiresBacking;
    std::optional<SpeakerMultiArray> embsBacking; // whole graph only
    std::shared_ptr<Nemotron3PredictionOptions> predictionOptions;

    // The pre-encode projection's fixed size: 1024 x 512 floats.
    static constexpr qint64 projectionRows = 1024;
    static constexpr qint64 projectionFloats = 1024 * 512;

    // Loads the compiled model named by the configuration (or compiles its
    // package when the compiled folder is absent) and the side files from
    // `modelFolder`. Blocking; the caller runs it off the main thread.
    // Throws Nemotron3Error modelLoadFailed, or the runtime's own error
    // unchanged.
    static Nemotron3Models load(const Nemotron3Config& config, SpeakerModelRuntime& runtime,
                                const QString& compiledModelPath, const QString& modelFolder,
                                SpeakerComputeUnits units);

    // Builds the input arrays, output backings and options around a loaded
    // model. Throws the runtime's error when an array cannot be made.
    Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<SpeakerModel> model,
                    std::vector<float> silenceEmbedding, std::optional<std::vector<float>> preEncodeProjection,
                    double loadDuration);

    // An array for output `name` in the element type the model declares,
    // Float16 when it declares none.
    static SpeakerMultiArray makeOutputBacking(const SpeakerModel& model, const QString& name,
                                               const std::vector<qint64>& shape);
    // An array in the runtime's own layout, Float16 when no type is given.
    static SpeakerMultiArray makeMultiArray(const std::vector<qint64>& shape,
                                            std::optional<SpeakerArrayElementType> type = std::nullopt);
    // Every element as a float in row-major order of the shape, whole rows
    // at a time where the layout allows; never fails.
    static std::vector<float> readFloats(const SpeakerMultiArray& array);
    // The first `count` elements, one by one through the strides.
    static std::vector<float> readFloatsElementwise(const SpeakerMultiArray& array, qint64 count);
};
