/*
 * Gets a diarization model ready to run and turns its output arrays into plain floats. load()
 * obtains the model, compiling a package when no compiled form exists, reads the weight files
 * beside it and hands everything to the constructor. The constructor allocates the input arrays
 * and output backings once, with shapes taken from the config, and registers the backings by
 * output name in predictionOptions. readFloats() goes the other way, copying row by row where the
 * array's layout permits and element by element otherwise.
 */
#include "speakers/engine/Nemotron3Models.h"

#include "core/Log.h"
#include "speakers/engine/Nemotron3Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

using ModelsClock = std::chrono::steady_clock;

// The steady clock keeps the duration right when the system time is changed meanwhile.
double modelsSecondsSince(ModelsClock::time_point start) {
    return std::chrono::duration<double>(ModelsClock::now() - start).count();
}

// The package beside a compiled model: the same name with "mlpackage" as
// its extension.
QString modelsPackagePath(const QString& compiledModelPath) {
    const QFileInfo info(compiledModelPath);
    const QString name = info.fileName();
    // Only the last extension is replaced: "a.b.mlmodelc" becomes "a.b.mlpackage". A name without
    // a dot, or with just a leading one, is kept whole and gets the extension added.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return QDir(info.path()).filePath(base + u".mlpackage"_s);
}

std::optional<QByteArray> modelsReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() may return the bytes read before an error, so the error state is checked to keep a
    // partial file from passing as a whole one. An empty file is still a result, not nullopt.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The caller must make sure that `bytes` holds at least `count` floats. The values are taken in
// the machine's own byte order, and memcpy avoids relying on the buffer's alignment.
std::vector<float> modelsFloatsOf(const QByteArray& bytes, qint64 count) {
    std::vector<float> floats(static_cast<std::size_t>(count));
    std::memcpy(floats.data(), bytes.constData(), std::size_t(count) * sizeof(float));
    return floats;
}

// Copies rows x columns values whose source rows lie rowStride apart into a
// dense result.
template <typename Element>
void modelsCopyRows(const Element* source, qint64 rows, qint64 columns, qint64 rowStride, float* destination) {
    // rowStride counts elements, not bytes. Two rows of 3 columns with stride 4 take source
    // elements 0-2 and 4-6 into destination 0-5.
    for (qint64 row = 0; row < rows; ++row) {
        const Element* from = source + row * rowStride;
        float* to = destination + row * columns;
        for (qint64 column = 0; column < columns; ++column)
            to[column] = float(from[column]);
    }
}

} // namespace

Nemotron3Models Nemotron3Models::load(const Nemotron3Config& config, SpeakerModelRuntime& runtime,
                                      const QString& compiledModelPath, const QString& modelFolder,
                                      SpeakerComputeUnits units) {
    const auto start = ModelsClock::now();

    std::shared_ptr<SpeakerModel> model;
    // The package is looked for only when the compiled model does not exist; a compiled model that
    // fails to load is not replaced by it, and the runtime's error passes through.
    if (QFileInfo::exists(compiledModelPath)) {
        model = runtime.loadModel(compiledModelPath, units);
    } else {
        const QString packagePath = modelsPackagePath(compiledModelPath);
        if (!QFileInfo::exists(packagePath))
            throw Nemotron3Error::modelLoadFailed(u"Neither "_s + config.modelFileName
                                                  + u" nor its .mlpackage found at "_s
                                                  + QFileInfo(compiledModelPath).absolutePath());
        // The compiled result stays in the runtime's temporary folder, so
        // every load of a package compiles it again.
        const std::unique_ptr<SpeakerCompiledModel> compiled = runtime.compileModel(packagePath);
        // `compiled` lives to the end of this block, so it is released only after the load has
        // returned.
        model = runtime.loadModel(compiled->path(), units);
    }

    const QDir folder(modelFolder);
    const std::optional<QByteArray> silenceBytes = modelsReadWhole(folder.filePath(u"learnable_sil_emb.bin"_s));
    if (!silenceBytes)
        throw Nemotron3Error::modelLoadFailed(u"Missing learnable_sil_emb.bin in "_s + modelFolder);
    // The count is derived from the size of the bytes read, so the copy below cannot run past
    // them.
    const qint64 silenceCount = silenceBytes->size() / qint64(sizeof(float));
    if (silenceCount != config.preEncoderDims)
        throw Nemotron3Error::modelLoadFailed(u"learnable_sil_emb.bin has %1 floats, expected %2"_s.arg(silenceCount)
                                                  .arg(config.preEncoderDims));
    std::vector<float> silenceEmbedding = modelsFloatsOf(*silenceBytes, silenceCount);

    std::optional<std::vector<float>> projection;
    // Without the split graph the projection stays empty and its file is not looked at, so its
    // absence is no error.
    if (config.splitGraph) {
        const std::optional<QByteArray> projectionBytes = modelsReadWhole(folder.filePath(u"pre_encode_proj_t.bin"_s));
        if (!projectionBytes || projectionBytes->size() != projectionFloats * qint64(sizeof(float)))
            throw Nemotron3Error::modelLoadFailed(
                u"Split-graph mode requires pre_encode_proj_t.bin ([1024,512] fp32) in "_s + modelFolder);
        projection = modelsFloatsOf(*projectionBytes, projectionFloats);
    }

    // Taken before the constructor runs, so the figure covers loading, any compiling and the
    // weight files, but not the array allocation.
    const double duration = modelsSecondsSince(start);
    logLine(u"Nemotron3Models", u"Loaded Nemotron 3 diarization model in "_s + QString::number(duration, 'f', 2)
                                    + u"s"_s);
    return Nemotron3Models(config, std::move(model), std::move(silenceEmbedding), std::move(projection), duration);
}

Nemotron3Models::Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<SpeakerModel> loadedModel,
                                 std::vector<float> silence, std::optional<std::vector<float>> projection,
                                 double loadDuration)
    : model(std::move(loadedModel)), silenceEmbedding(std::move(silence)),
      preEncodeProjection(std::move(projection)), compilationDuration(loadDuration),
      memoryOptimizer(std::make_shared<SpeakerAlignedArrayAllocator>()),
      predictionOptions(std::make_shared<Nemotron3PredictionOptions>()) {
    using Type = SpeakerArrayElementType;
    const qint64 W = config.chunkWindowFrames();
    const qint64 L = config.modelSequenceFrames();
    const qint64 E = config.preEncoderDims;
    const qint64 S = config.numSpeakers;

    chunkArray = memoryOptimizer->makeArray({1, config.chunkWindowMelFrames(), config.melFeatures}, Type::float32);
    spkcacheArray = memoryOptimizer->makeArray({1, config.spkcacheLen, E}, Type::float32);
    fifoArray = memoryOptimizer->makeArray({1, config.fifoLen, E}, Type::float32);
    chunkLengthArray = memoryOptimizer->makeArray({1}, Type::int32);
    spkcacheLengthArray = memoryOptimizer->makeArray({1}, Type::int32);
    fifoLengthArray = memoryOptimizer->makeArray({1}, Type::int32);

    // Used by the split run, which joins cache, FIFO and chunk rows into one sequence of L rows.
    // Without the split graph these three are not allocated here.
    if (config.splitGraph) {
        packedArray = memoryOptimizer->makeArray({1, L, E}, Type::float32);
        attnBiasArray = makeMultiArray({1, 1, 1, L}, Type::float32);
        outputMaskArray = makeMultiArray({1, L, 1}, Type::float32);
    }

    // The parameter loadedModel has been moved from by now, so the body has to use the member. The
    // 10 ms output has upsampleFactor rows for each row of speaker_preds: with L 100 and a factor
    // of 8, that is 800 rows.
    predsBacking = makeOutputBacking(*model, u"speaker_preds"_s, {1, L, S});
    hiresBacking = makeOutputBacking(*model, u"speaker_preds_10ms"_s, {1, L * config.upsampleFactor, S});
    if (!config.splitGraph)
        embsBacking = makeOutputBacking(*model, u"chunk_pre_encode_embs"_s, {1, W, E});

    // The keys must be the model's own output names, the same ones the element types were looked
    // up by.
    predictionOptions->outputBackings = {{u"speaker_preds"_s, predsBacking}, {u"speaker_preds_10ms"_s, hiresBacking}};
    if (embsBacking)
        predictionOptions->outputBackings.emplace(u"chunk_pre_encode_embs"_s, *embsBacking);
}

SpeakerMultiArray Nemotron3Models::makeOutputBacking(const SpeakerModel& model, const QString& name,
                                                     const std::vector<qint64>& shape) {
    // The backing takes the element type the model declares for that output, and float16 when it
    // declares none.
    return makeMultiArray(shape, model.outputElementType(name).value_or(SpeakerArrayElementType::float16));
}

SpeakerMultiArray Nemotron3Models::makeMultiArray(const std::vector<qint64>& shape,
                                                  std::optional<SpeakerArrayElementType> type) {
    return SpeakerMultiArray::make(shape, type.value_or(SpeakerArrayElementType::float16));
}

// Returns the array's values densely packed, without stride padding. The checks below decide
// whether the storage can be read directly as evenly spaced rows; whatever fails one of them takes
// the slower element-wise path.
std::vector<float> Nemotron3Models::readFloats(const SpeakerMultiArray& array) {
    const qint64 count = array.count();
    const std::vector<qint64>& shape = array.shape();
    const std::vector<qint64>& strides = array.strides();
    const std::size_t rank = shape.size();
    // The row copy reads neighbouring elements as neighbouring columns, which holds only for a
    // last stride of 1. An array without dimensions is turned away here too.
    if (strides.empty() || strides.back() != 1)
        return readFloatsElementwise(array, count);

    qint64 rows = 0;
    qint64 columns = 0;
    qint64 rowStride = 0;
    // Leading dimensions of size 1 have index 0 only, so their strides do not matter. Shape {1, 3,
    // 4} with strides {32, 8, 1} is read as 3 rows of 4 columns, 8 elements apart. With rank 2
    // there are no leading dimensions to check.
    bool leadingOnes = rank >= 2;
    for (std::size_t i = 0; leadingOnes && i + 2 < rank; ++i)
        leadingOnes = shape[i] == 1;
    if (leadingOnes) {
        rows = shape[rank - 2];
        columns = shape[rank - 1];
        rowStride = strides[rank - 2];
    } else {
        // Other shapes qualify only when fully dense. For {2, 3, 4} the strides must be {12, 4,
        // 1}, checked from the last to the first, and the array is then copied as a single row of
        // 24.
        qint64 expected = 1;
        for (std::size_t i = rank; i-- > 0;) {
            if (strides[i] != expected)
                return readFloatsElementwise(array, count);
            expected *= shape[i];
        }
        rows = 1;
        columns = count;
        rowStride = count;
    }

    std::vector<float> result(std::size_t(std::max<qint64>(count, 0)));
    // Leaves before the span is computed, which needs at least one row and one column.
    if (rows <= 0 || columns <= 0)
        return result;
    // Overlapping, repeated or backward rows do not fit the span formula, which takes the last row
    // to end furthest into the storage.
    if (rowStride < columns)
        return readFloatsElementwise(array, count);
    // The rows must lie inside the storage; a layout that claims more is read
    // element by element, which reads nothing out of bounds.
    const qint64 span = (rows - 1) * rowStride + columns;
    // The last row needs no padding after it: 3 rows of 4 columns with stride 8 span 2 * 8 + 4 =
    // 20 elements, or 40 bytes in float16.
    if (span * speakerArrayElementBytes(array.elementType()) > array.storageBytes())
        return readFloatsElementwise(array, count);

    switch (array.elementType()) {
    case SpeakerArrayElementType::float16: {
        // Whole span converted first, then the rows copied out without the
        // padding between them.
        const auto* source = static_cast<const _Float16*>(array.data());
        std::vector<float> converted(static_cast<std::size_t>(span));
        for (qint64 i = 0; i < span; ++i)
            converted[std::size_t(i)] = float(source[i]);
        modelsCopyRows(converted.data(), rows, columns, rowStride, result.data());
        return result;
    }
    case SpeakerArrayElementType::float32:
        modelsCopyRows(static_cast<const float*>(array.data()), rows, columns, rowStride, result.data());
        return result;
    // Integers have no direct copy here and leave the switch for the element-wise read.
    case SpeakerArrayElementType::int32:
        break;
    }
    return readFloatsElementwise(array, count);
}

// Works for any layout and element type because it goes through the array's own accessor, at the
// cost of one call per value. A count of zero or less gives an empty result.
std::vector<float> Nemotron3Models::readFloatsElementwise(const SpeakerMultiArray& array, qint64 count) {
    std::vector<float> result(std::size_t(std::max<qint64>(count, 0)));
    for (qint64 i = 0; i < count; ++i)
        result[std::size_t(i)] = float(array.value(i));
    return result;
}
