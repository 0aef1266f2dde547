#include "speakers/engine/Nemotron3Models.h"

#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "speakers/engine/Nemotron3Error.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

Nemotron3Config modelsSplitConfig() {
    return *Nemotron3Config::preset(u"c128-split-w8a8"_s);
}

// The configuration in use, as a whole graph under the same folder name.
Nemotron3Config modelsWholeConfig() {
    return Nemotron3Config(128, 0, 4, 40, 264, 40, u"Nemotron3Diarizer_c128_split_w8a8.mlmodelc"_s, false);
}

Nemotron3Models modelsLoad(const Nemotron3Config& config, SpeakerModelRuntime& runtime, const QString& folder) {
    return Nemotron3Models::load(config, runtime, QDir(folder).filePath(config.modelFileName), folder,
                                 SpeakerComputeUnits::all);
}

void modelsWrite(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The load's error message, or a failure when it throws something else.
QString modelsLoadFailure(const std::function<void()>& load) {
    try {
        load();
    } catch (const Nemotron3Error& error) {
        EXPECT_EQ(error.kind(), Nemotron3Error::Kind::modelLoadFailed);
        EXPECT_EQ(error.userText(), u"Failed to load Nemotron 3 diarization model: "_s + error.message());
        return error.message();
    }
    ADD_FAILURE() << "the load did not fail with Nemotron3Error";
    return {};
}

QStringList modelsFilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

// Where both exist the compiled model is loaded as it is; the package is
// never compiled.
TEST(Nemotron3Models, loadsTheCompiledModelEvenWhenAPackageIsBesideIt) {
    TempDir store;
    const QString folder = writeToySpeakerModel(store.path(), ToySpeakerModelParameters::defaults(),
                                                ToySpeakerModelForm::compiledAndPackage);
    ToySpeakerModelRuntime runtime;
    LogCapture log;
    const Nemotron3Models models = modelsLoad(modelsSplitConfig(), runtime, folder);

    const std::vector<ToySpeakerModelRuntime::Call> calls = runtime.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, ToySpeakerModelRuntime::Call::Kind::load);
    EXPECT_EQ(calls[0].path, QDir(folder).filePath(QString::fromLatin1(kToySpeakerModelFileName)));
    EXPECT_EQ(calls[0].units, SpeakerComputeUnits::all);
    EXPECT_EQ(models.silenceEmbedding, ToySpeakerModelParameters::defaults().silenceEmbedding);
    ASSERT_TRUE(models.preEncodeProjection.has_value());
    EXPECT_EQ(*models.preEncodeProjection, toyPreEncodeProjection(ToySpeakerModelParameters::defaults()));
    EXPECT_EQ(log.countStartingWith(u"[Nemotron3Models] Loaded Nemotron 3 diarization model in "_s), 1);
}

// A package alone is compiled on every load into the runtime's temporary
// place, nothing lands in the model folder, and the time it took is in the
// record and the log line.
TEST(Nemotron3Models, compilesAPackageOnEveryLoadWithoutWritingIntoTheModelFolder) {
    TempDir store;
    const QString folder = writeToySpeakerModel(store.path(), ToySpeakerModelParameters::defaults(),
                                                ToySpeakerModelForm::packageOnly);
    const QStringList before = modelsFilesBelow(folder);
    ToySpeakerModelRuntime runtime;
    LogCapture log;
    for (int load = 1; load <= 2; ++load) {
        const Nemotron3Models models = modelsLoad(modelsSplitConfig(), runtime, folder);
        EXPECT_EQ(runtime.count(ToySpeakerModelRuntime::Call::Kind::compile), load);
        EXPECT_EQ(runtime.count(ToySpeakerModelRuntime::Call::Kind::load), load);
        EXPECT_GE(models.compilationDuration, 0.0);
        EXPECT_TRUE(log.contains(u"[Nemotron3Models] Loaded Nemotron 3 diarization model in "_s
                                 + QString::number(models.compilationDuration, 'f', 2) + u"s"_s));
    }
    const std::vector<ToySpeakerModelRuntime::Call> calls = runtime.calls();
    EXPECT_EQ(calls[0].path, QDir(folder).filePath(u"Nemotron3Diarizer_c128_split_w8a8.mlpackage"_s));
    EXPECT_FALSE(calls[1].path.startsWith(folder));
    EXPECT_EQ(modelsFilesBelow(folder), before);
    const QRegularExpression line(u"^\\[Nemotron3Models\\] Loaded Nemotron 3 diarization model in \\d+\\.\\d\\ds$"_s);
    for (const QString& logged : log.lines()) {
        if (logged.startsWith(u"[Nemotron3Models]"_s)) {
            EXPECT_TRUE(line.match(logged).hasMatch()) << logged.toStdString();
        }
    }
}

TEST(Nemotron3Models, failsWhenNeitherTheCompiledModelNorItsPackageExists) {
    TempDir store;
    const QString folder = writeToySpeakerModel(store.path());
    QDir(QDir(folder).filePath(QString::fromLatin1(kToySpeakerModelFileName))).removeRecursively();
    ToySpeakerModelRuntime runtime;
    EXPECT_EQ(modelsLoadFailure([&] { modelsLoad(modelsSplitConfig(), runtime, folder); }),
              u"Neither Nemotron3Diarizer_c128_split_w8a8.mlmodelc nor its .mlpackage found at "_s + folder);
    EXPECT_TRUE(runtime.calls().empty());
}

// The runtime's own failures reach the caller unchanged: readiness tells a
// missing runtime from a damaged model by them.
TEST(Nemotron3Models, passesTheRuntimesErrorsOnUnchanged) {
    TempDir store;
    const QString folder = writeToySpeakerModel(store.path());
    {
        ToySpeakerModelRuntime runtime;
        runtime.switches().failLoad = true;
        EXPECT_THROW(modelsLoad(modelsSplitConfig(), runtime, folder), SpeakerModelRuntimeError);
    }
    {
        UnavailableSpeakerModelRuntime runtime;
        try {
            modelsLoad(modelsSplitConfig(), runtime, folder);
            ADD_FAILURE() << "the unavailable runtime loaded a model";
        } catch (const SpeakerModelRuntimeError& error) {
            EXPECT_EQ(error.kind(), SpeakerModelRuntimeError::Kind::runtimeUnavailable);
        }
    }
    // A compiled folder the runtime cannot read: a cut model.mil, a missing
    // weight file.
    const QDir compiled(QDir(folder).filePath(QString::fromLatin1(kToySpeakerModelFileName)));
    modelsWrite(compiled.filePath(u"model.mil"_s), toySpeakerModelMil(ToySpeakerModelParameters::defaults()).left(60));
    ToySpeakerModelRuntime runtime;
    try {
        modelsLoad(modelsSplitConfig(), runtime, folder);
        ADD_FAILURE() << "a malformed model loaded";
    } catch (const SpeakerModelRuntimeError& error) {
        EXPECT_EQ(error.kind(), SpeakerModelRuntimeError::Kind::loadFailed);
    }
    modelsWrite(compiled.filePath(u"model.mil"_s), toySpeakerModelMil(ToySpeakerModelParameters::defaults()));
    QFile::remove(compiled.filePath(u"weights/weight.bin"_s));
    EXPECT_THROW(modelsLoad(modelsSplitConfig(), runtime, folder), SpeakerModelRuntimeError);
}

// The embedding's float count is its byte count over 4: stray bytes past
// the last whole float are ignored, a missing float is not.
TEST(Nemotron3Models, readsTheSilenceEmbeddingByWholeFloats) {
    struct Case {
        qsizetype bytes;
        QString failure; // empty: loads 512 floats
    };
    const Case cases[] = {
        {2048, {}},
        {2050, {}},
        {2044, u"learnable_sil_emb.bin has 511 floats, expected 512"_s},
        {0, u"learnable_sil_emb.bin has 0 floats, expected 512"_s},
    };
    TempDir store;
    const QString folder = writeToySpeakerModel(store.path());
    std::vector<float> silence(513);
    for (std::size_t i = 0; i < silence.size(); ++i)
        silence[i] = float(i) * 0.5f - 3.0f;
    const QByteArray all(reinterpret_cast<const char*>(silence.data()), qsizetype(silence.size() * sizeof(float)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        modelsWrite(QDir(folder).filePath(u"learnable_sil_emb.bin"_s), all.left(c.bytes));
        ToySpeakerModelRuntime runtime;
        if (c.failure.isEmpty()) {
            const Nemotron3Models models = modelsLoad(modelsSplitConfig(), runtime, folder);
            EXPECT_EQ(models.silenceEmbedding, std::vector<float>(silence.begin(), silence.begin() + 512));
        } else {
            EXPECT_EQ(modelsLoadFailure([&] { modelsLoad(modelsSplitConfig(), runtime, folder); }), c.failure);
        }
    }
    QFile::remove(QDir(folder).filePath(u"learnable_sil_emb.bin"_s));
    ToySpeakerModelRuntime runtime;
    EXPECT_EQ(modelsLoadFailure([&] { modelsLoad(modelsSplitConfig(), runtime, folder); }),
              u"Missing learnable_sil_emb.bin in "_s + folder);
}

// The projection's size is fixed; a whole-graph configuration never reads it.
TEST(Nemotron3Models, requiresTheWholeProjectionOnlyForTheSplitGraph) {
    TempDir store;
    const QString folder = writeToySpeakerModel(store.path());
    const QString projection = QDir(folder).filePath(u"pre_encode_proj_t.bin"_s);
    const QString failure = u"Split-graph mode requires pre_encode_proj_t.bin ([1024,512] fp32) in "_s + folder;
    ToySpeakerModelRuntime runtime;

    QFile file(projection);
    ASSERT_TRUE(file.resize(2'097'148));
    EXPECT_EQ(modelsLoadFailure([&] { modelsLoad(modelsSplitConfig(), runtime, folder); }), failure);
    ASSERT_TRUE(file.resize(2'097'156));
    EXPECT_EQ(modelsLoadFailure([&] { modelsLoad(modelsSplitConfig(), runtime, folder); }), failure);
    ASSERT_TRUE(QFile::remove(projection));
    EXPECT_EQ(modelsLoadFailure([&] { modelsLoad(modelsSplitConfig(), runtime, folder); }), failure);

    const Nemotron3Models whole = modelsLoad(modelsWholeConfig(), runtime, folder);
    EXPECT_FALSE(whole.preEncodeProjection.has_value());
}

// The split graph takes packed rows with a bias and a mask and gives no
// embeddings; the whole graph is the reverse. Every array has the model's
// shape, and the options hold exactly the backings that exist.
TEST(Nemotron3Models, makesTheArraysAndBackingsOfItsGraph) {
    using Shape = std::vector<qint64>;
    TempDir store;
    const QString folder = writeToySpeakerModel(store.path());
    ToySpeakerModelRuntime runtime;

    const Nemotron3Models split = modelsLoad(modelsSplitConfig(), runtime, folder);
    EXPECT_EQ(split.chunkArray.shape(), (Shape{1, 1056, 128}));
    EXPECT_EQ(split.spkcacheArray.shape(), (Shape{1, 264, 512}));
    EXPECT_EQ(split.fifoArray.shape(), (Shape{1, 40, 512}));
    for (const SpeakerMultiArray* length :
         {&split.chunkLengthArray, &split.spkcacheLengthArray, &split.fifoLengthArray}) {
        EXPECT_EQ(length->shape(), Shape{1});
        EXPECT_EQ(length->elementType(), SpeakerArrayElementType::int32);
    }
    ASSERT_TRUE(split.packedArray && split.attnBiasArray && split.outputMaskArray);
    EXPECT_EQ(split.packedArray->shape(), (Shape{1, 436, 512}));
    EXPECT_EQ(split.attnBiasArray->shape(), (Shape{1, 1, 1, 436}));
    EXPECT_EQ(split.outputMaskArray->shape(), (Shape{1, 436, 1}));
    EXPECT_EQ(split.outputMaskArray->strides(), (Shape{436, 1, 1}));
    EXPECT_EQ(split.predsBacking.shape(), (Shape{1, 436, 8}));
    EXPECT_EQ(split.hiresBacking.shape(), (Shape{1, 3488, 8}));
    EXPECT_EQ(split.predsBacking.elementType(), SpeakerArrayElementType::float32);
    EXPECT_FALSE(split.embsBacking.has_value());
    ASSERT_TRUE(split.predictionOptions);
    EXPECT_EQ(split.predictionOptions->outputBackings.size(), 2u);
    EXPECT_TRUE(split.predictionOptions->outputBackings.at(u"speaker_preds"_s).sharesStorageWith(split.predsBacking));
    EXPECT_TRUE(
        split.predictionOptions->outputBackings.at(u"speaker_preds_10ms"_s).sharesStorageWith(split.hiresBacking));

    const Nemotron3Models whole = modelsLoad(modelsWholeConfig(), runtime, folder);
    EXPECT_FALSE(whole.packedArray || whole.attnBiasArray || whole.outputMaskArray);
    ASSERT_TRUE(whole.embsBacking.has_value());
    EXPECT_EQ(whole.embsBacking->shape(), (Shape{1, 132, 512}));
    EXPECT_EQ(whole.predictionOptions->outputBackings.size(), 3u);
    EXPECT_TRUE(
        whole.predictionOptions->outputBackings.at(u"chunk_pre_encode_embs"_s).sharesStorageWith(*whole.embsBacking));

    // Copies share the arrays and the options, as the diarizer relies on.
    const Nemotron3Models copy = split;
    EXPECT_TRUE(copy.chunkArray.sharesStorageWith(split.chunkArray));
    EXPECT_EQ(copy.predictionOptions, split.predictionOptions);
}

// Without a declared multi-array type the backing is Float16.
TEST(Nemotron3Models, backsAnOutputWithoutAConstraintInFloat16) {
    ToySpeakerModelParameters parameters = ToySpeakerModelParameters::defaults();
    parameters.outputTypes.erase(u"speaker_preds"_s);
    parameters.outputTypes[u"speaker_preds_10ms"_s] = SpeakerArrayElementType::float32;
    TempDir store;
    const QString folder = writeToySpeakerModel(store.path(), parameters);
    ToySpeakerModelRuntime runtime;
    const Nemotron3Models models = modelsLoad(modelsSplitConfig(), runtime, folder);
    EXPECT_EQ(models.predsBacking.elementType(), SpeakerArrayElementType::float16);
    EXPECT_EQ(models.hiresBacking.elementType(), SpeakerArrayElementType::float32);
    EXPECT_EQ(Nemotron3Models::makeMultiArray({2, 3}).elementType(), SpeakerArrayElementType::float16);
}

// A Float16 output whose rows are padded to 32 elements reads back as its
// rows without the padding.
TEST(Nemotron3Models, readsBackPaddedFloat16RowsWithoutThePadding) {
    SpeakerMultiArray array =
        SpeakerMultiArray::withLayout({1, 436, 8}, {436 * 32, 32, 1}, SpeakerArrayElementType::float16);
    // The storage ends with the last row's eighth element; every gap before
    // it holds -1, which must not show.
    auto* halves = static_cast<_Float16*>(array.data());
    const qint64 stored = array.storageBytes() / 2;
    for (qint64 row = 0; row < 436; ++row)
        for (qint64 column = 0; column < 32 && row * 32 + column < stored; ++column)
            halves[row * 32 + column] = column < 8 ? _Float16(float(row % 50) + float(column) * 0.125f) : _Float16(-1);

    const std::vector<float> floats = Nemotron3Models::readFloats(array);
    ASSERT_EQ(floats.size(), 3488u);
    for (qint64 row = 0; row < 436; ++row)
        for (qint64 column = 0; column < 8; ++column)
            ASSERT_EQ(floats[std::size_t(row * 8 + column)], float(row % 50) + float(column) * 0.125f)
                << row << ", " << column;
    EXPECT_EQ(Nemotron3Models::readFloatsElementwise(array, 3488), floats);
}

// Layouts and types the row copy does not handle take the element-wise
// path, which follows the strides; it reads the same values.
TEST(Nemotron3Models, readsOtherLayoutsAndTypesElementByElement) {
    SpeakerMultiArray integers =
        SpeakerMultiArray::withLayout({1, 3, 2}, {12, 4, 1}, SpeakerArrayElementType::int32);
    SpeakerMultiArray outer = SpeakerAlignedArrayAllocator().makeArray({2, 3, 5}, SpeakerArrayElementType::float32);
    SpeakerMultiArray transposed = SpeakerMultiArray::withLayout({2, 3}, {1, 2}, SpeakerArrayElementType::float32);
    SpeakerMultiArray contiguous = SpeakerMultiArray::make({2, 3, 2}, SpeakerArrayElementType::float32);
    for (SpeakerMultiArray* array : {&integers, &outer, &transposed, &contiguous}) {
        std::vector<float> expected;
        for (qint64 i = 0; i < array->count(); ++i) {
            array->setValue(i, double(i * 3 - 4));
            expected.push_back(float(i * 3 - 4));
        }
        EXPECT_EQ(Nemotron3Models::readFloats(*array), expected);
    }
    EXPECT_TRUE(Nemotron3Models::readFloatsElementwise(integers, 0).empty());
    EXPECT_EQ(static_cast<const qint32*>(integers.data())[4], 2); // element 2 sits in the second row
}
