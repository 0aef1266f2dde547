#pragma once

#include "runtimes/speakermodel/SpeakerModelRuntime.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A toy speaker model that the tests run where the real runtime cannot be
// built. Its folder is written at test time with the file set the model
// store installs; its parameters sit in "model.mil" in a small text form of
// its own, and its side file "pre_encode_proj_t.bin" averages chosen mel
// bands into chosen embedding dimensions.
//
// Every packed row the model may see (cache, FIFO, then chunk rows) gets,
// per speaker slot, sigmoid(bias + sum of weight x embedding value); masked
// rows get 0, and each 80 ms row's prediction repeats over its 10 ms rows.
// With the default parameters a 300 Hz tone lights slot 0, a 1500 Hz tone
// slot 1, and silence neither.
struct ToySpeakerModelParameters {
    // Embedding dimension `dimension` = mean of the log-mel bands
    // [firstBand, endBand) over the encoder frame's mel frames.
    struct Band {
        qint64 dimension = 0;
        qint64 firstBand = 0;
        qint64 endBand = 0;
    };
    struct Slot {
        float bias = 0;
        std::vector<std::pair<qint64, float>> weights; // (embedding dimension, weight)
    };

    bool splitGraph = true;
    qint64 speakers = 8;
    qint64 embedding = 512;
    qint64 subsampling = 8;
    qint64 melBands = 128;
    qint64 upsample = 8;
    std::vector<Band> bands;
    std::vector<Slot> slots; // one per speaker
    // Declared element types of the outputs; an output left out declares
    // no multi-array constraint.
    std::map<QString, SpeakerArrayElementType> outputTypes;
    std::vector<float> silenceEmbedding; // `embedding` floats

    // Slot 0 follows the mean of bands 10 to 14 (about 250 to 375 Hz), slot 1
    // the mean of bands 56 to 60 (about 1400 to 1550 Hz): sigmoid(x + 6),
    // so a band mean above -6 (a tone of amplitude 0.1 or more) is active and
    // silence (ln 2^-24, about -16.6) is not. The other slots sit at
    // sigmoid(-10). Outputs declare float32; the silence embedding is
    // ln 2^-24 everywhere, so its cache slots stay inactive too.
    static ToySpeakerModelParameters defaults();
    // The same model as a whole graph (chunk, cache and FIFO inputs).
    static ToySpeakerModelParameters wholeGraph();
};

// How the model arrives in its folder.
enum class ToySpeakerModelForm { compiled, packageOnly, compiledAndPackage };

inline constexpr const char* kToySpeakerModelFileName = "Nemotron3Diarizer_c128_split_w8a8.mlmodelc";

// Writes the store's eight installed files below `parentFolder` +
// "/Nemotron3Diarizer" (the compiled model's four, both side files, the
// licence and the notice; a package in place of or beside the compiled model
// as `form` says) and returns that model folder. Throws std::runtime_error
// when a file cannot be written.
QString writeToySpeakerModel(const QString& parentFolder,
                             const ToySpeakerModelParameters& parameters = ToySpeakerModelParameters::defaults(),
                             ToySpeakerModelForm form = ToySpeakerModelForm::compiled);
// The parts of that folder, for tests that write their own variants.
QByteArray toySpeakerModelMil(const ToySpeakerModelParameters& parameters);
std::vector<float> toyPreEncodeProjection(const ToySpeakerModelParameters& parameters);
// The paths below the model folder that writeToySpeakerModel writes for the
// compiled form, in the store's entry order.
QStringList toySpeakerModelEntries();

// The runtime over such folders, with switches for the failures the
// diarizer must handle and a log of what it was asked.
class ToySpeakerModelRuntime final : public SpeakerModelRuntime {
public:
    struct Call {
        enum class Kind { load, compile, predict };
        Kind kind = Kind::load;
        QString path;                                   // load, compile
        SpeakerComputeUnits units = SpeakerComputeUnits::all; // load
        QStringList inputs;                             // predict: input names, sorted
        QStringList backings;                           // predict: output backing names, sorted
        bool rejected = false;                          // predict: refused (backings or failure)
        std::map<QString, std::vector<float>> inputValues; // predict, when recordInputs
    };

    struct Switches {
        // Outputs the toy makes itself are Float16 with each row padded to 32
        // elements.
        bool float16PaddedOutputs = false;
        // The next this many predictions that come with output backings are
        // refused, writing nothing.
        int rejectBackings = 0;
        // Outputs written into their backing are left out of the result.
        bool omitBackedOutputs = false;
        // An output left out of every result, whatever the backings.
        QString dropOutput;
        bool failLoad = false;
        bool failCompile = false;
        // Every prediction is refused.
        bool failPredictions = false;
        // Keep each prediction's inputs as floats in the call log.
        bool recordInputs = false;
    };

    ToySpeakerModelRuntime();

    // Set before the runtime is used from another thread.
    Switches& switches();
    std::vector<Call> calls() const;
    int count(Call::Kind kind) const;
    void clearCalls();

    bool isAvailable() const override { return true; }
    std::shared_ptr<SpeakerModel> loadModel(const QString& compiledModelPath, SpeakerComputeUnits units) override;
    std::unique_ptr<SpeakerCompiledModel> compileModel(const QString& packagePath) override;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
