/*
 * Keeps a tiny speaker model as plain text on disk and runs it with simple arithmetic, so that
 * tests get predictable speaker probabilities. Parameters are written out as model.mil with a few
 * companion files, and a load parses that text back and checks it against the files beside it. A
 * loaded model sums weighted embedding dimensions per speaker and passes each sum through a
 * sigmoid. The runtime and the models it loads hold one mutex-guarded block of switches and call
 * records, so a prediction shows up in the runtime that loaded the model. A package has to be
 * compiled into a temporary folder before its model can be loaded.
 */
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The three markers are matched differently: this one must equal the whole first line of
// model.mil, the compiled magic needs to be just a prefix of coremldata.bin, and the package
// manifest must equal the whole file.
constexpr QByteArrayView kToyMilHeader = "murmurscribe-toy-speaker-model 1";
constexpr QByteArrayView kToyCompiledMagic = "murmurscribe toy compiled speaker model\n";
constexpr QByteArrayView kToyPackageManifest = "murmurscribe toy speaker model package\n";
// The natural log comes to about -16.64. With a bias of 6 and a weight of 1 that gives a sigmoid
// of -10.64, about 0.000024, so silence reads as nobody speaking.
const float kToySilenceLogMel = std::log(5.9604645e-8f);

// These names are the words of the output lines in model.mil, so changing one makes folders
// written earlier unreadable.
QString toyTypeName(SpeakerArrayElementType type) {
    switch (type) {
    case SpeakerArrayElementType::float16:
        return u"float16"_s;
    case SpeakerArrayElementType::float32:
        return u"float32"_s;
    case SpeakerArrayElementType::int32:
        return u"int32"_s;
    }
    // Reached just for a value outside the enumeration; the null string matches no type name.
    return {};
}

// Searches through toyTypeName, so the two directions cannot drift apart. A new element type has
// to be added to this list as well, or the parser rejects what the writer produces.
std::optional<SpeakerArrayElementType> toyTypeFromName(QStringView name) {
    for (SpeakerArrayElementType type :
         {SpeakerArrayElementType::float16, SpeakerArrayElementType::float32, SpeakerArrayElementType::int32})
        if (toyTypeName(type) == name)
            return type;
    // The word "none" ends here too, which is why the parser handles it before it asks for a type.
    return std::nullopt;
}

void toyWriteFile(const QString& path, const QByteArray& bytes) {
    // Creates the missing parent folders, since callers pass nested paths such as
    // weights/weight.bin. Its result is not looked at, because a folder that could not be made
    // shows up as a failed open.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a toy speaker model file");
}

// Raw floats in the machine's own byte order, without a header or a count: a reader has to derive
// the number of values from the file size, four bytes each.
QByteArray toyFloatBytes(const std::vector<float>& values) {
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float)));
}

// The toy's weight file: a few bytes whose size model.mil declares, so a
// cut or swapped file is found at load, as a runtime checks its weights.
QByteArray toyWeightBytes() {
    // The load compares the length, 64, with the weights line and does not look at the byte
    // values.
    QByteArray bytes(64, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// An empty file gives an empty array, while a file that cannot be opened gives no value; callers
// use that to tell missing from present.
std::optional<QByteArray> toyRead(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The parsed model.mil.
struct ToyModel {
    ToySpeakerModelParameters parameters;
    // Holds three cases: a name that is absent was never mentioned, a name without a value was
    // declared as "none", and the rest carry their type. The outputTypes of the parameters keep
    // the typed ones.
    std::map<QString, std::optional<SpeakerArrayElementType>> declared;
    // The value -1 means that no weights line was seen. The parser takes positive sizes alone, so
    // the final check can tell the two apart.
    qint64 weightBytes = -1;
};

// Reads the text in one pass and then checks what needs the whole model. On failure it returns
// nothing and sets the problem text; on success the problem is left as it was. A missing speakers,
// embedding, subsampling, mel, upsample or graph line is no error in itself: the value the
// parameters start with stays.
std::optional<ToyModel> toyParseMil(const QByteArray& text, QString& problem) {
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front() != kToyMilHeader) {
        problem = u"model.mil is not a toy speaker model"_s;
        return std::nullopt;
    }
    ToyModel model;
    ToySpeakerModelParameters& p = model.parameters;
    // Emptied so that the lists hold just what the text declares, whatever a fresh parameter
    // object starts with.
    p.bands.clear();
    p.slots.clear();
    p.outputTypes.clear();
    const auto number = [&](const QByteArray& word, bool& ok) { return word.toLongLong(&ok); };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Collapses repeated spaces and drops those at the ends, so spacing is free after the
        // header line. The newline that ends the text leaves one empty last line, which the next
        // check skips.
        const QList<QByteArray> words = lines[i].simplified().split(' ');
        if (words.size() == 1 && words[0].isEmpty())
            continue;
        bool ok = true;
        const QByteArray& key = words[0];
        if (key == "graph" && words.size() == 2 && (words[1] == "split" || words[1] == "whole")) {
            // A graph line with another word does not match this branch and falls to the last one,
            // which reports it as malformed.
            p.splitGraph = words[1] == "split";
        } else if ((key == "speakers" || key == "embedding" || key == "subsampling" || key == "mel"
                    || key == "upsample" || key == "weights")
                   && words.size() == 2) {
            const qint64 value = number(words[1], ok);
            // Zero is refused because subsampling and upsample are used as divisors later. The
            // value is stored even when it is bad, which does no harm since the whole model is
            // then dropped.
            ok = ok && value > 0;
            (key == "speakers"      ? p.speakers
             : key == "embedding"   ? p.embedding
             : key == "subsampling" ? p.subsampling
             : key == "mel"         ? p.melBands
             : key == "upsample"    ? p.upsample
                                    : model.weightBytes) = value;
        } else if (key == "output" && words.size() == 3) {
            const QString name = QString::fromUtf8(words[1]);
            if (words[2] == "none") {
                model.declared[name] = std::nullopt;
            } else {
                const std::optional<SpeakerArrayElementType> type = toyTypeFromName(QString::fromUtf8(words[2]));
                ok = type.has_value();
                model.declared[name] = type;
                if (type)
                    p.outputTypes[name] = *type;
            }
        } else if (key == "band" && words.size() == 4) {
            ToySpeakerModelParameters::Band band;
            bool ok1 = false, ok2 = false, ok3 = false;
            band.dimension = number(words[1], ok1);
            band.firstBand = number(words[2], ok2);
            band.endBand = number(words[3], ok3);
            // A band is the half-open range from firstBand to endBand and must not be empty,
            // because its width divides the mean. The limits against embedding and mel wait until
            // after the loop, since those lines may come later in the text.
            ok = ok1 && ok2 && ok3 && band.firstBand >= 0 && band.endBand > band.firstBand;
            p.bands.push_back(band);
        } else if (key == "slot" && words.size() >= 4 && words[2] == "bias" && (words.size() - 4) % 3 == 0) {
            // A slot line has four words plus three for each weight: "slot 0 bias 6 weight 0 1"
            // has seven, and (7 - 4) % 3 is 0.
            const qint64 slot = number(words[1], ok);
            // Slots must come in order from 0 without gaps or repeats, because from here on a slot
            // is known by its position in the list.
            ok = ok && slot == qint64(p.slots.size());
            ToySpeakerModelParameters::Slot entry;
            bool biasOk = false;
            entry.bias = words[3].toFloat(&biasOk);
            ok = ok && biasOk;
            // The loop ends at the first bad triple, so a later good one cannot turn the result
            // back to valid.
            for (qsizetype w = 4; ok && w + 2 < words.size(); w += 3) {
                bool dimOk = false, weightOk = false;
                ok = words[w] == "weight";
                const qint64 dimension = number(words[w + 1], dimOk);
                const float weight = words[w + 2].toFloat(&weightOk);
                ok = ok && dimOk && weightOk;
                entry.weights.emplace_back(dimension, weight);
            }
            p.slots.push_back(entry);
        } else {
            ok = false;
        }
        if (!ok) {
            problem = u"model.mil line %1 is malformed"_s.arg(i + 1);
            return std::nullopt;
        }
    }
    const auto inEmbedding = [&](qint64 d) { return d >= 0 && d < p.embedding; };
    // Prediction indexes the slots by speaker and uses dimensions as plain offsets into a row
    // without checking again. These checks keep those accesses inside their arrays.
    bool consistent = qint64(p.slots.size()) == p.speakers && model.weightBytes >= 0;
    for (const auto& band : p.bands)
        consistent = consistent && inEmbedding(band.dimension) && band.endBand <= p.melBands;
    for (const auto& slot : p.slots)
        for (const auto& [dimension, weight] : slot.weights)
            consistent = consistent && inEmbedding(dimension);
    if (!consistent) {
        problem = u"model.mil does not describe a whole model"_s;
        return std::nullopt;
    }
    return model;
}

// Checks a compiled folder's files as a runtime would before it maps them.
std::optional<ToyModel> toyReadCompiled(const QString& folder, QString& problem) {
    // The checks run from the outside in and the first one that fails gives the problem text, so a
    // folder with several faults reports just one.
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir()) {
        problem = u"the compiled model is not a folder"_s;
        return std::nullopt;
    }
    const std::optional<QByteArray> magic = toyRead(dir.filePath(u"coremldata.bin"_s));
    if (!magic || !magic->startsWith(kToyCompiledMagic)) {
        problem = u"coremldata.bin is missing or unreadable"_s;
        return std::nullopt;
    }
    // Only its presence matters; the content is never read.
    if (!QFileInfo(dir.filePath(u"analytics/coremldata.bin"_s)).isFile()) {
        problem = u"analytics/coremldata.bin is missing"_s;
        return std::nullopt;
    }
    const std::optional<QByteArray> mil = toyRead(dir.filePath(u"model.mil"_s));
    if (!mil) {
        problem = u"model.mil is missing"_s;
        return std::nullopt;
    }
    std::optional<ToyModel> model = toyParseMil(*mil, problem);
    if (!model)
        return std::nullopt;
    const QFileInfo weights(dir.filePath(u"weights/weight.bin"_s));
    // The expected size comes from model.mil, so the text has to be parsed before this file can be
    // judged.
    if (!weights.isFile() || weights.size() != model->weightBytes) {
        problem = u"weights/weight.bin is missing or of the wrong size"_s;
        return std::nullopt;
    }
    return model;
}

// Gives 0.5 at 0, about 0.9975 at 6 and about 0.000045 at -10, the three levels the default slots
// work with.
float toySigmoid(double x) {
    return float(1.0 / (1.0 + std::exp(-x)));
}

} // namespace

ToySpeakerModelParameters ToySpeakerModelParameters::defaults() {
    ToySpeakerModelParameters p;
    // Dimension 0 is the mean of mel bands 10 to 14 and dimension 1 that of bands 56 to 60, so two
    // tones at different pitches can stand for two speakers.
    p.bands = {{0, 10, 15}, {1, 56, 61}};
    // A slot without weights has the constant input -10, so these speakers stay near zero whatever
    // the audio holds. The next two lines replace slots 0 and 1, which needs at least two
    // speakers.
    p.slots.assign(std::size_t(p.speakers), Slot{-10.0f, {}});
    // The probability passes 0.5 when the mean log-mel of the band rises above -6: a mean of -2
    // gives a sigmoid of 4, about 0.98.
    p.slots[0] = Slot{6.0f, {{0, 1.0f}}};
    p.slots[1] = Slot{6.0f, {{1, 1.0f}}};
    for (const char* name : {"speaker_preds", "speaker_preds_10ms", "chunk_pre_encode_embs"})
        p.outputTypes[QString::fromLatin1(name)] = SpeakerArrayElementType::float32;
    // With each dimension at the silence level, a row filled from this embedding scores like a
    // silent frame.
    p.silenceEmbedding.assign(std::size_t(p.embedding), kToySilenceLogMel);
    return p;
}

ToySpeakerModelParameters ToySpeakerModelParameters::wholeGraph() {
    ToySpeakerModelParameters p = defaults();
    p.splitGraph = false;
    return p;
}

// The writing half of toyParseMil: a new key must be added to both, since the parser rejects words
// it does not know.
QByteArray toySpeakerModelMil(const ToySpeakerModelParameters& p) {
    QByteArray text = kToyMilHeader.toByteArray() + '\n';
    text += "graph " + QByteArray(p.splitGraph ? "split" : "whole") + '\n';
    text += "speakers " + QByteArray::number(p.speakers) + '\n';
    text += "embedding " + QByteArray::number(p.embedding) + '\n';
    text += "subsampling " + QByteArray::number(p.subsampling) + '\n';
    text += "mel " + QByteArray::number(p.melBands) + '\n';
    text += "upsample " + QByteArray::number(p.upsample) + '\n';
    for (const char* name : {"speaker_preds", "speaker_preds_10ms", "chunk_pre_encode_embs"}) {
        // An output missing from the map is still written, as "none", so a test can remove an
        // entry to get a model that declares the output without a type.
        const auto found = p.outputTypes.find(QString::fromLatin1(name));
        text += "output " + QByteArray(name) + ' '
                + (found == p.outputTypes.end() ? QByteArray("none") : toyTypeName(found->second).toUtf8()) + '\n';
    }
    for (const auto& band : p.bands)
        text += "band " + QByteArray::number(band.dimension) + ' ' + QByteArray::number(band.firstBand) + ' '
                + QByteArray::number(band.endBand) + '\n';
    for (std::size_t s = 0; s < p.slots.size(); ++s) {
        // Nine significant digits are enough to bring back exactly the same float, so a written
        // and reloaded model predicts the same as its parameters say.
        text += "slot " + QByteArray::number(qint64(s)) + " bias " + QByteArray::number(p.slots[s].bias, 'g', 9);
        for (const auto& [dimension, weight] : p.slots[s].weights)
            text += " weight " + QByteArray::number(dimension) + ' ' + QByteArray::number(weight, 'g', 9);
        text += '\n';
    }
    text += "weights " + QByteArray::number(toyWeightBytes().size()) + '\n';
    return text;
}

std::vector<float> toyPreEncodeProjection(const ToySpeakerModelParameters& p) {
    // Row f x melBands + b of the 1024 rows is mel band b of the encoder
    // frame's f-th mel frame; each band column averages its bands over all
    // of the frame's mel frames.
    constexpr qint64 rows = 1024;
    // The matrix has a fixed size whatever the parameters say, so the loop below skips entries
    // that would fall outside it.
    constexpr qint64 columns = 512;
    std::vector<float> projection(std::size_t(rows * columns), 0.0f);
    for (const auto& band : p.bands) {
        // The weights of one column add up to 1, which makes the product a mean. With 8 mel frames
        // and a band of 5, each of the 40 entries is 1/40, or 0.025.
        const float weight = 1.0f / float(p.subsampling * (band.endBand - band.firstBand));
        for (qint64 f = 0; f < p.subsampling; ++f)
            for (qint64 b = band.firstBand; b < band.endBand; ++b)
                if (f * p.melBands + b < rows && band.dimension < columns)
                    projection[std::size_t((f * p.melBands + b) * columns + band.dimension)] = weight;
    }
    return projection;
}

// Relative paths of what writeToySpeakerModel writes for the compiled form, without the package's
// files. Both lists have to be changed together.
QStringList toySpeakerModelEntries() {
    const QString compiled = QString::fromLatin1(kToySpeakerModelFileName);
    return {compiled + u"/analytics/coremldata.bin"_s,
            compiled + u"/coremldata.bin"_s,
            compiled + u"/model.mil"_s,
            compiled + u"/weights/weight.bin"_s,
            u"learnable_sil_emb.bin"_s,
            u"pre_encode_proj_t.bin"_s,
            u"LICENSE-OpenMDW-1.1.txt"_s,
            u"NOTICE.txt"_s};
}

// Returns the model folder, not the compiled model inside it. Existing files of the same name are
// replaced but nothing is deleted, so writing two forms under one parent leaves both there. A
// failed write throws and may leave part of the folder behind.
QString writeToySpeakerModel(const QString& parentFolder, const ToySpeakerModelParameters& parameters,
                             ToySpeakerModelForm form) {
    const QDir folder(QDir(parentFolder).filePath(u"Nemotron3Diarizer"_s));
    const QString compiled = QString::fromLatin1(kToySpeakerModelFileName);
    const QByteArray mil = toySpeakerModelMil(parameters);
    // The two conditions overlap on purpose: a form that is neither packageOnly nor compiled gets
    // both sets of files.
    if (form != ToySpeakerModelForm::packageOnly) {
        toyWriteFile(folder.filePath(compiled + u"/analytics/coremldata.bin"_s), "toy analytics\n");
        toyWriteFile(folder.filePath(compiled + u"/coremldata.bin"_s), kToyCompiledMagic.toByteArray());
        toyWriteFile(folder.filePath(compiled + u"/model.mil"_s), mil);
        toyWriteFile(folder.filePath(compiled + u"/weights/weight.bin"_s), toyWeightBytes());
    }
    if (form != ToySpeakerModelForm::compiled) {
        // Cuts at the last dot, so the package has the compiled model's base name, and compiling
        // it gives a folder with that name again.
        const QString package = compiled.left(compiled.lastIndexOf(u'.')) + u".mlpackage"_s;
        toyWriteFile(folder.filePath(package + u"/Manifest.json"_s), kToyPackageManifest.toByteArray());
        toyWriteFile(folder.filePath(package + u"/Data/com.apple.CoreML/model.mil"_s), mil);
        toyWriteFile(folder.filePath(package + u"/Data/com.apple.CoreML/weights/weight.bin"_s), toyWeightBytes());
    }
    // The files from here on are written for every form, because they belong to the model folder
    // rather than to the compiled model or the package.
    toyWriteFile(folder.filePath(u"learnable_sil_emb.bin"_s), toyFloatBytes(parameters.silenceEmbedding));
    toyWriteFile(folder.filePath(u"pre_encode_proj_t.bin"_s), toyFloatBytes(toyPreEncodeProjection(parameters)));
    toyWriteFile(folder.filePath(u"LICENSE-OpenMDW-1.1.txt"_s), "Toy licence text for tests.\n");
    toyWriteFile(folder.filePath(u"NOTICE.txt"_s), "Toy speaker model for tests; it recognises nobody.\n");
    return folder.path();
}

// Owned jointly by the runtime and each model it loads, so a model can go on recording after the
// runtime is gone.
struct ToySpeakerModelRuntime::Shared {
    mutable QMutex mutex;
    Switches switches;
    std::vector<Call> calls;

    // Takes the mutex itself, and QMutex is not recursive by default: calling this with the lock
    // held would block forever.
    void record(Call call) {
        QMutexLocker lock(&mutex);
        calls.push_back(std::move(call));
    }
};

namespace {

// Owns the temporary folder, which QTemporaryDir removes on destruction, so the path is good just
// as long as this object lives. A model loaded from it may live longer, because loading reads all
// it needs into memory.
class ToyCompiledModel final : public SpeakerCompiledModel {
public:
    explicit ToyCompiledModel(std::unique_ptr<QTemporaryDir> folder, QString path)
        : m_folder(std::move(folder)), m_path(std::move(path)) {}
    QString path() const override { return m_path; }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
};

QStringList toyNames(const SpeakerFeatures& features) {
    QStringList names;
    for (const auto& [name, array] : features)
        names.append(name);
    return names;
}

// Makes a copy, so a recorded call keeps its values when the caller reuses the input array for the
// next prediction. A negative count is treated as empty.
std::vector<float> toyValues(const SpeakerMultiArray& array) {
    std::vector<float> values(std::size_t(std::max<qint64>(array.count(), 0)));
    for (qint64 i = 0; i < qint64(values.size()); ++i)
        values[std::size_t(i)] = float(array.value(i));
    return values;
}

// Holds the parsed parameters and no state that passes from one prediction to the next, so the
// same inputs give the same outputs unless the switches change.
class ToySpeakerModel final : public SpeakerModel {
public:
    ToySpeakerModel(ToyModel model, std::shared_ptr<ToySpeakerModelRuntime::Shared> shared)
        : m_model(std::move(model)), m_shared(std::move(shared)) {}

    std::optional<SpeakerArrayElementType> outputElementType(const QString& name) const override {
        const auto found = m_model.declared.find(name);
        // An output that was never mentioned and one declared as "none" both come back without a
        // type.
        return found == m_model.declared.end() ? std::nullopt : found->second;
    }

    SpeakerFeatures predict(const SpeakerFeatures& inputs, const SpeakerFeatures& outputBackings) override {
        ToySpeakerModelRuntime::Switches switches;
        {
            QMutexLocker lock(&m_shared->mutex);
            // The copy gives the whole call one consistent set of switches, and it must be taken
            // before the count goes down. With rejectBackings at 1 the copy holds 1 and this call
            // is refused, while the shared count drops to 0 and the next call passes.
            switches = m_shared->switches;
            if (!outputBackings.empty() && m_shared->switches.rejectBackings > 0)
                --m_shared->switches.rejectBackings;
        }
        ToySpeakerModelRuntime::Call call;
        call.kind = ToySpeakerModelRuntime::Call::Kind::predict;
        call.inputs = toyNames(inputs);
        call.backings = toyNames(outputBackings);
        if (switches.recordInputs)
            for (const auto& [name, array] : inputs)
                call.inputValues[name] = toyValues(array);
        // Records the call as rejected and returns the error; the caller has to throw it. Going
        // through here keeps refused predictions in the call list.
        const auto refuse = [&](const QString& detail) {
            call.rejected = true;
            m_shared->record(call);
            return SpeakerModelRuntimeError::predictionFailed(detail);
        };
        if (switches.failPredictions)
            throw refuse(u"the toy model refuses every prediction"_s);
        if (!outputBackings.empty() && switches.rejectBackings > 0)
            throw refuse(u"the toy model does not take these output backings"_s);

        const ToySpeakerModelParameters& p = m_model.parameters;
        std::vector<float> rows; // embeddings of every packed row, `embedding` wide
        std::vector<bool> active;
        std::vector<float> chunkEmbeddings;
        qint64 windowFrames = 0;
        if (p.splitGraph) {
            const SpeakerMultiArray& packed = input(inputs, u"packed"_s, 3, refuse);
            const SpeakerMultiArray& mask = input(inputs, u"output_mask"_s, 3, refuse);
            // Checked for presence and rank alone; its values have no influence on the toy's
            // result.
            input(inputs, u"attn_bias"_s, 4, refuse);
            const qint64 length = packed.shape()[1];
            if (packed.shape()[2] != p.embedding || mask.count() != length)
                throw refuse(u"the packed input does not have the model's shape"_s);
            rows = embeddingRows(packed, length);
            // The mask decides which rows get a prediction. Rows at or below 0.5 keep zeros in the
            // output.
            for (qint64 r = 0; r < length; ++r)
                active.push_back(mask.value(r) > 0.5);
        } else {
            const SpeakerMultiArray& chunk = input(inputs, u"chunk"_s, 3, refuse);
            const SpeakerMultiArray& cache = input(inputs, u"spkcache"_s, 3, refuse);
            const SpeakerMultiArray& fifo = input(inputs, u"fifo"_s, 3, refuse);
            const qint64 chunkLength = qint64(input(inputs, u"chunk_lengths"_s, 1, refuse).value(0));
            const qint64 cacheLength = qint64(input(inputs, u"spkcache_lengths"_s, 1, refuse).value(0));
            const qint64 fifoLength = qint64(input(inputs, u"fifo_lengths"_s, 1, refuse).value(0));
            // These bounds have to hold before anything is packed, since the copies below trust
            // the lengths. The chunk length counts mel frames, while the cache and fifo lengths
            // count embedding rows.
            if (chunk.shape()[2] != p.melBands || chunk.shape()[1] % p.subsampling != 0
                || cache.shape()[2] != p.embedding || fifo.shape()[2] != p.embedding || cacheLength < 0
                || cacheLength > cache.shape()[1] || fifoLength < 0 || fifoLength > fifo.shape()[1] || chunkLength < 0
                || chunkLength > chunk.shape()[1])
                throw refuse(u"the whole-graph inputs do not have the model's shapes"_s);
            windowFrames = chunk.shape()[1] / p.subsampling;
            chunkEmbeddings = preEncode(chunk, windowFrames);
            const std::vector<float> cacheRows = embeddingRows(cache, cache.shape()[1]);
            const std::vector<float> fifoRows = embeddingRows(fifo, fifo.shape()[1]);
            // Rounds up, so a partly filled encoder frame counts: with a subsampling of 8, a chunk
            // length of 9 gives (9 + 7) / 8 = 2 frames.
            const qint64 valid = (chunkLength + p.subsampling - 1) / p.subsampling;
            // Uses the full capacities and not the filled lengths, so the output shape stays the
            // same from call to call.
            const qint64 length = cache.shape()[1] + fifo.shape()[1] + windowFrames;
            rows.assign(std::size_t(length * p.embedding), 0.0f);
            active.assign(std::size_t(length), false);
            qint64 n = 0;
            // Puts the filled rows one after another from the left. With 2 of 4 cache rows, 1 of 3
            // fifo rows and 2 of 2 chunk frames, rows 0 to 4 of 9 are active and 5 to 8 stay
            // empty. The chunk's predictions therefore start at row 3, cache length plus fifo
            // length, and not at the capacity of 7.
            const auto pack = [&](const std::vector<float>& from, qint64 count) {
                std::copy_n(from.begin(), count * p.embedding, rows.begin() + n * p.embedding);
                std::fill_n(active.begin() + n, count, true);
                n += count;
            };
            pack(cacheRows, cacheLength);
            pack(fifoRows, fifoLength);
            pack(chunkEmbeddings, valid);
        }

        const qint64 length = qint64(active.size());
        const qint64 S = p.speakers;
        std::vector<float> predictions(std::size_t(length * S), 0.0f);
        for (qint64 r = 0; r < length; ++r) {
            // Inactive rows are left at exactly 0, which tells them from a quiet active row with
            // its small positive value.
            if (!active[std::size_t(r)])
                continue;
            const float* row = rows.data() + r * p.embedding;
            for (qint64 s = 0; s < S; ++s) {
                double x = p.slots[std::size_t(s)].bias;
                for (const auto& [dimension, weight] : p.slots[std::size_t(s)].weights)
                    x += double(weight) * double(row[dimension]);
                predictions[std::size_t(r * S + s)] = toySigmoid(x);
            }
        }
        std::vector<float> highRes(std::size_t(length * p.upsample * S));
        // Repeats each row instead of interpolating: with an upsample of 8, output rows 0 to 7 are
        // all copies of row 0.
        for (qint64 r = 0; r < length * p.upsample; ++r)
            std::copy_n(predictions.begin() + (r / p.upsample) * S, S, highRes.begin() + r * S);

        SpeakerFeatures result;
        // Delivers one output. A dropped one is skipped first, so neither its backing nor the
        // result sees it; a backed one is written into the caller's array, and otherwise a new
        // array is made.
        const auto emit = [&](const QString& name, std::vector<qint64> shape, const std::vector<float>& values) {
            if (name == switches.dropOutput)
                return;
            const auto backing = outputBackings.find(name);
            if (backing != outputBackings.end()) {
                SpeakerMultiArray target = backing->second;
                // An output declared without a type takes a backing of any element type, but the
                // shape must still match exactly.
                const std::optional<SpeakerArrayElementType> declared = outputElementType(name);
                if (target.shape() != shape || (declared && target.elementType() != *declared))
                    throw refuse(u"the backing of "_s + name + u" does not match the output"_s);
                for (qint64 i = 0; i < qint64(values.size()); ++i)
                    target.setValue(i, values[std::size_t(i)]);
                // The values are written to the backing either way; the switch decides just
                // whether the result also names the output.
                if (!switches.omitBackedOutputs)
                    result[name] = target;
                return;
            }
            SpeakerMultiArray own = makeOwn(name, shape, switches.float16PaddedOutputs);
            for (qint64 i = 0; i < qint64(values.size()); ++i)
                own.setValue(i, values[std::size_t(i)]);
            result[name] = own;
        };
        emit(u"speaker_preds"_s, {1, length, S}, predictions);
        emit(u"speaker_preds_10ms"_s, {1, length * p.upsample, S}, highRes);
        // A split graph receives rows that are already embedded, so it has no such output to give,
        // and a backing passed for it is ignored.
        if (!p.splitGraph)
            emit(u"chunk_pre_encode_embs"_s, {1, windowFrames, p.embedding}, chunkEmbeddings);
        m_shared->record(call);
        return result;
    }

private:
    // Checks rank along with presence, so callers may index the shape directly afterwards. The
    // reference points into the caller's inputs and is good as long as they are.
    template <typename Refuse>
    const SpeakerMultiArray& input(const SpeakerFeatures& inputs, const QString& name, std::size_t rank,
                                   const Refuse& refuse) const {
        const auto found = inputs.find(name);
        if (found == inputs.end() || found->second.isNull() || found->second.shape().size() != rank)
            throw refuse(u"input "_s + name + u" is missing or has the wrong rank"_s);
        return found->second;
    }

    // Only the dimensions some slot weighs are read; the others stay 0.
    std::vector<float> embeddingRows(const SpeakerMultiArray& array, qint64 rowCount) const {
        // Skipping the unweighted dimensions cannot change a prediction, because the slot sums
        // read the weighted ones alone.
        const qint64 E = m_model.parameters.embedding;
        std::vector<float> rows(std::size_t(rowCount * E), 0.0f);
        for (qint64 r = 0; r < rowCount; ++r)
            for (const auto& slot : m_model.parameters.slots)
                for (const auto& [dimension, weight] : slot.weights)
                    rows[std::size_t(r * E + dimension)] = float(array.value(r * E + dimension));
        return rows;
    }

    // The whole graph's own pre-encode: each band dimension is the mean of
    // its bands over the encoder frame's mel frames, the same as the
    // projection file computes in the split graph.
    std::vector<float> preEncode(const SpeakerMultiArray& chunk, qint64 windowFrames) const {
        const ToySpeakerModelParameters& p = m_model.parameters;
        std::vector<float> embeddings(std::size_t(windowFrames * p.embedding), 0.0f);
        for (qint64 frame = 0; frame < windowFrames; ++frame)
            for (const auto& band : p.bands) {
                // The mean covers all mel frames of the encoder frame, even those past the chunk
                // length. With a length of 9 and a subsampling of 8, frame 1 averages mel frames 8
                // to 15, so what the caller left in 9 to 15 counts.
                double sum = 0;
                for (qint64 f = 0; f < p.subsampling; ++f)
                    for (qint64 b = band.firstBand; b < band.endBand; ++b)
                        sum += chunk.value(((frame * p.subsampling) + f) * p.melBands + b);
                embeddings[std::size_t(frame * p.embedding + band.dimension)] =
                    float(sum / double(p.subsampling * (band.endBand - band.firstBand)));
            }
        return embeddings;
    }

    SpeakerMultiArray makeOwn(const QString& name, const std::vector<qint64>& shape, bool float16Padded) const {
        if (float16Padded) {
            // Rounds the row up to a multiple of 32 elements: 4 speakers give (4 + 31) / 32 * 32 =
            // 32. A shape of 1 x 10 x 4 then has the strides 320, 32 and 1, which catches readers
            // that assume rows without gaps. The shape must have three dimensions.
            const qint64 rowStride = (shape[2] + 31) / 32 * 32;
            return SpeakerMultiArray::withLayout(shape, {shape[1] * rowStride, rowStride, 1},
                                                 SpeakerArrayElementType::float16);
        }
        // Falls back to float32 when the model declares no type for the output.
        return SpeakerMultiArray::make(shape, outputElementType(name).value_or(SpeakerArrayElementType::float32));
    }

    ToyModel m_model;
    std::shared_ptr<ToySpeakerModelRuntime::Shared> m_shared;
};

} // namespace

ToySpeakerModelRuntime::ToySpeakerModelRuntime() : m_shared(std::make_shared<Shared>()) {}

// Hands out the reference without taking the lock, so set switches while no load, compile or
// prediction runs on another thread.
ToySpeakerModelRuntime::Switches& ToySpeakerModelRuntime::switches() {
    return m_shared->switches;
}

std::vector<ToySpeakerModelRuntime::Call> ToySpeakerModelRuntime::calls() const {
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->calls;
}

// Counts attempts, including loads and compiles that failed and predictions that were refused.
int ToySpeakerModelRuntime::count(Call::Kind kind) const {
    QMutexLocker lock(&m_shared->mutex);
    return int(std::count_if(m_shared->calls.begin(), m_shared->calls.end(),
                             [kind](const Call& call) { return call.kind == kind; }));
}

// Forgets the calls but leaves the switches as they are, so a test can clear the records between
// its phases.
void ToySpeakerModelRuntime::clearCalls() {
    QMutexLocker lock(&m_shared->mutex);
    m_shared->calls.clear();
}

std::shared_ptr<SpeakerModel> ToySpeakerModelRuntime::loadModel(const QString& compiledModelPath,
                                                                SpeakerComputeUnits units) {
    Call call;
    call.kind = Call::Kind::load;
    call.path = compiledModelPath;
    call.units = units;
    // Recorded before anything can fail, so a load that throws is still counted. The compute units
    // are kept for the record and do not affect the model.
    m_shared->record(call);
    bool fail = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        // Read under the lock but acted on after it is released; loading the files needs no lock.
        fail = m_shared->switches.failLoad;
    }
    if (fail)
        throw SpeakerModelRuntimeError::loadFailed(u"the toy runtime was told to fail the load"_s);
    QString problem;
    std::optional<ToyModel> model = toyReadCompiled(compiledModelPath, problem);
    if (!model)
        throw SpeakerModelRuntimeError::loadFailed(problem);
    return std::make_shared<ToySpeakerModel>(std::move(*model), m_shared);
}

// Checks the package, then writes its text and weights unchanged into a compiled folder of its
// own. The package itself is not modified.
std::unique_ptr<SpeakerCompiledModel> ToySpeakerModelRuntime::compileModel(const QString& packagePath) {
    Call call;
    call.kind = Call::Kind::compile;
    call.path = packagePath;
    m_shared->record(call);
    bool fail = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        fail = m_shared->switches.failCompile;
    }
    const QDir package(packagePath);
    const std::optional<QByteArray> manifest = toyRead(package.filePath(u"Manifest.json"_s));
    const std::optional<QByteArray> mil = toyRead(package.filePath(u"Data/com.apple.CoreML/model.mil"_s));
    const std::optional<QByteArray> weights =
        toyRead(package.filePath(u"Data/com.apple.CoreML/weights/weight.bin"_s));
    QString problem;
    // All causes give the same message, and the parser's problem text is dropped. The weight size
    // is not compared here, so a package with a cut weight file compiles and then fails at load.
    if (fail || !manifest || *manifest != kToyPackageManifest || !mil || !weights || !toyParseMil(*mil, problem))
        throw SpeakerModelRuntimeError::compileFailed(u"the toy package cannot be compiled"_s);

    // Held by a unique_ptr from the start, so a throw further down also removes the half-written
    // folder.
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        throw SpeakerModelRuntimeError::compileFailed(u"no temporary folder for the compiled model"_s);
    // Removes just the last suffix: "a.b.mlpackage" becomes "a.b.mlmodelc".
    const QString name = QFileInfo(packagePath).completeBaseName() + u".mlmodelc"_s;
    const QDir compiled(folder->filePath(name));
    try {
        toyWriteFile(compiled.filePath(u"analytics/coremldata.bin"_s), "toy analytics\n");
        toyWriteFile(compiled.filePath(u"coremldata.bin"_s), kToyCompiledMagic.toByteArray());
        toyWriteFile(compiled.filePath(u"model.mil"_s), *mil);
        toyWriteFile(compiled.filePath(u"weights/weight.bin"_s), *weights);
    } catch (const std::runtime_error&) {
        // Turns the plain write error into the runtime's own error type, so callers have one kind
        // of compile failure to handle.
        throw SpeakerModelRuntimeError::compileFailed(u"the compiled toy model cannot be written"_s);
    }
    return std::make_unique<ToyCompiledModel>(std::move(folder), compiled.path());
}
