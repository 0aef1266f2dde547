// Creating the model manager over a store that holds every speech model (the
// Virevid models in both formats, SenseVoice, Qwen3-ASR, Parakeet) as sparse
// files of their published sizes: the clean-ups, the install checks and the
// selection, on the real file layer. Aim: under 10 ms.
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "models/MeetingLifecycleQuery.h"
#include "models/ModelDiskCapacity.h"
#include "models/ModelManager.h"
#include "models/ModelStore.h"
#include "models/ModelInstallWork.h"
#include "recognition/EngineModelChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

void sparse(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        throw std::runtime_error("cannot make a sparse file");
}

void storeEverything(const QString& appSupport) {
    const QString store = appSupport + u"/Murmurscribe/Models"_s;
    for (const VirevidModel model : kAllVirevidModels) {
        for (const VirevidModelFormat format : kAllVirevidModelFormats) {
            for (const VirevidDownloadedModelFile& file : virevidModelExpectedFiles(model, format))
                sparse(store + u'/' + file.relativePath, file.byteCount);
        }
    }
    const QString senseVoice = store + u"/SenseVoiceSmallMLX"_s;
    sparse(senseVoice + u"/model.safetensors"_s, 468101574);
    sparse(senseVoice + u"/am.mvn"_s, 11203);
    sparse(senseVoice + u"/config.json"_s, 517);
    sparse(senseVoice + u"/chn_jpn_yue_eng_ko_spectok.bpe.model"_s, 377341);
    const QString qwen3 = store + u"/Qwen3-ASR-1.7B-MLX-8bit-e5450a26"_s;
    const std::pair<const char*, qint64> qwen3Files[] = {
        {".gitattributes", 1519}, {"README.md", 1129}, {"config.json", 7188},
        {"merges.txt", 1671853}, {"model.safetensors", 2463307541}, {"model.safetensors.index.json", 78968},
        {"tokenizer_config.json", 12487}, {"vocab.json", 2776833},
    };
    for (const auto& [name, size] : qwen3Files)
        sparse(qwen3 + u'/' + QString::fromLatin1(name), size);
    const QString parakeet = appSupport + u"/FluidAudio/Models/parakeet-tdt-0.6b-v3"_s;
    for (const char* entry : {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc"})
        QDir().mkpath(parakeet + u'/' + QString::fromLatin1(entry));
    sparse(parakeet + u"/parakeet_vocab.json"_s, 100);
}

void BM_ModelManagerCreationWithEveryModelStored(benchmark::State& state) {
    QTemporaryDir root;
    const QString appSupport = root.path() + u"/share"_s;
    storeEverything(appSupport);
    QDir().mkpath(root.path() + u"/home"_s);
    FakeSettingsStore settings;
    settings.seed(u"selectedVirevidModel"_s, u"ggml-large-v3-turbo"_s);
    LinuxFileOps files;
    ModelStore store(files, settings, {appSupport, root.path() + u"/home"_s});
    FakeTemporaryFolders temporary(root.path() + u"/tmp"_s);
    StoreEngineModelChecks engines(store);
    NullMeetingLifecycleQuery meetings;
    FakeOsFeatures os;
    FakeVolumeCapacity volume;
    VolumeModelDiskCapacity capacity(volume, files);
    const Qwen3PinnedFiles qwen3 = Qwen3PinnedFiles::published();
    for (auto _ : state) {
        ModelManager manager({store, settings, temporary, engines, meetings, os, capacity, qwen3, SystemClock::shared(),
                              QtTimerSource::shared(), std::nullopt});
        benchmark::DoNotOptimize(manager.currentModel());
        if (manager.largeTurboState().kind != ModelInstallationState::Kind::installed) {
            state.SkipWithError("the store's large model was not found");
            break;
        }
    }
}
BENCHMARK(BM_ModelManagerCreationWithEveryModelStored)->Unit(benchmark::kMillisecond);

} // namespace
