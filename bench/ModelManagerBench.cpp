// Creating the model manager over a store that holds every speech model as
// its install leaves it (the Virevid models in both formats, the SenseVoice
// and Qwen3-ASR ONNX folders with their markers, Parakeet) as sparse files of
// about their real sizes: the clean-ups, the install checks and the
// selection, on the real file layer. Aim: under 10 ms.
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "models/MeetingLifecycleQuery.h"
#include "models/ModelDiskCapacity.h"
#include "models/manager/ModelManager.h"
#include "models/ModelStore.h"
#include "models/ModelInstallWork.h"
#include "models/Sha256Hex.h"
#include "models/checks/EngineModelChecks.h"
#include "models/onnx/OnnxModelFolderMarker.h"
#include "models/parakeet/ParakeetModelFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "RunBenchmarks.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Creates the missing parent folders, opens the file, which empties one already there, and sets
// its length without writing data. On a file system with sparse files, gigabytes of apparent size
// then take almost no disk space or time. Failing to open or resize throws, so no benchmark runs
// over an incomplete store.
void sparse(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        throw std::runtime_error("cannot make a sparse file");
}

// Fills Murmurscribe/Models under appSupport. The caller must give ModelStore the same appSupport,
// or the manager would look in another folder.
void storeEverything(FileOps& files, const QString& appSupport) {
    const QString store = appSupport + u"/Murmurscribe/Models"_s;
    for (const VirevidModel model : kAllVirevidModels) {
        for (const VirevidModelFormat format : kAllVirevidModelFormats) {
            // Paths and byte counts come from the expected-files list itself, so the files made
            // here keep matching it when it changes.
            for (const VirevidDownloadedModelFile& file : virevidModelExpectedFiles(model, format))
                sparse(store + u'/' + file.relativePath, file.byteCount);
        }
    }
    // Makes one folder's files, then its marker. Each path is relative to the folder and is used
    // for both the file and its record: "tokenizer/vocab.json" creates the tokenizer subfolder and
    // is recorded under that same name, with the size the file was given.
    const auto onnxFolder = [&files](const QString& folder, const QString& revision,
                                     const std::vector<std::pair<QString, qint64>>& contents) {
        std::vector<OnnxModelFolderRecord> records;
        for (const auto& [path, size] : contents) {
            sparse(folder + u'/' + path, size);
            // The install check reads no content, so the digests stand in.
            records.push_back({path, size, sha256HexOfText(path)});
        }
        writeOnnxModelFolderMarker(files, folder, revision, std::move(records));
    };
    onnxFolder(store + u'/' + ModelStore::kSenseVoiceFolderName.toString(), u"main"_s,
               {{OnnxSpeechModelFolders::kSenseVoiceModelFileName.toString(), 239'000'000},
                {OnnxSpeechModelFolders::kSenseVoiceTokensFileName.toString(), 315'000}});
    // The one revision goes into both the folder's name and its marker, so the two agree. The six
    // files below add up to 2,074,461,173 bytes of apparent size.
    const QString qwen3Revision = u"5c0ffee15d1fd417c45fc9c405651ddc3180a27a"_s;
    onnxFolder(store + u'/' + OnnxSpeechModelFolders::qwen3FolderName(qwen3Revision), qwen3Revision,
               {{u"conv_frontend.onnx"_s, 50'000'000}, {u"encoder.int8.onnx"_s, 320'000'000},
                {u"decoder.int8.onnx"_s, 1'700'000'000}, {u"tokenizer/merges.txt"_s, 1'671'853},
                {u"tokenizer/tokenizer_config.json"_s, 12'487}, {u"tokenizer/vocab.json"_s, 2'776'833}});
    // A single weight file, with no marker written beside it.
    sparse(store + u'/' + ModelStore::kParakeetFolderName.toString() + u'/' +
               ParakeetModelFolders::kF16WeightFileName.toString(),
           1'200'000'000);
}

void BM_ModelManagerCreationWithEveryModelStored(benchmark::State& state) {
    // Declared first, so it is destroyed last and removes the whole tree only after the objects
    // using its paths are gone.
    QTemporaryDir root;
    const QString appSupport = root.path() + u"/share"_s;
    LinuxFileOps files;
    storeEverything(files, appSupport);
    QDir().mkpath(root.path() + u"/home"_s);
    FakeSettingsStore settings;
    settings.seed(u"selectedVirevidModel"_s, u"ggml-large-v3-turbo"_s);
    ModelStore store(files, settings, {appSupport, root.path() + u"/home"_s});
    FakeTemporaryFolders temporary(root.path() + u"/tmp"_s);
    StoreEngineModelChecks engines(store);
    NullMeetingLifecycleQuery meetings;
    FakeOsFeatures os;
    FakeVolumeCapacity volume;
    VolumeModelDiskCapacity capacity(volume, files);
    // The setup above is not timed. All iterations share one store, so later ones run over
    // whatever earlier ones left on disk.
    for (auto _ : state) {
        // Made afresh in each iteration and destroyed at the end of the body, so its destruction
        // and the state checks below are timed too.
        ModelManager manager({store, settings, temporary, engines, meetings, os, capacity, SystemClock::shared(),
                              QtTimerSource::shared(), std::nullopt});
        benchmark::DoNotOptimize(manager.currentModel());
        // A model the manager holds as not installed would be measured without its checks.
        const std::pair<const char*, ModelInstallationState> states[] = {
            {"large Virevid", manager.largeTurboState()}, {"small Virevid", manager.smallState()},
            {"SenseVoice", manager.senseVoiceState()},    {"Qwen3-ASR", manager.qwen3ASR17BState()},
            {"Parakeet", manager.parakeetState()},
        };
        for (const auto& [name, installState] : states) {
            if (installState.kind != ModelInstallationState::Kind::installed) {
                // SkipWithError marks the run as failed but does not leave the function, hence the
                // return.
                state.SkipWithError((std::string("the store's ") + name + " model was not found").c_str());
                return;
            }
        }
    }
}
BENCHMARK(BM_ModelManagerCreationWithEveryModelStored)->Unit(benchmark::kMillisecond);
// The initialiser registers the goal before main runs; the variable itself is never read. The name
// must equal the benchmark function's, and the 10 is in the milliseconds set by Unit above.
[[maybe_unused]] const bool kCreationGoal = bench::addRunGoal(
    {"BM_ModelManagerCreationWithEveryModelStored", {"model manager made over every stored model", 10, "ms"}});

} // namespace
