/*
 * Fills the library's diarization config from the load options, encoding both model paths into
 * members first so that the raw pointers taken from them stay valid while the object lives and the
 * strings are unchanged.
 */
#include "runtimes/onnxspeech/OnnxSpeakerDiarizationConfig.h"

#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"

#include <QFile>

#include <algorithm>

namespace {

const char* const kProvider = "cpu";

}  // namespace

OnnxSpeakerDiarizationConfig::OnnxSpeakerDiarizationConfig(const SpeakerDiarizationLoadOptions& options)
    : segmentationModel(QFile::encodeName(options.segmentationModel)),
      embeddingModel(QFile::encodeName(options.embeddingModel)) {
    // A count of 0 or less becomes 1, while 4 stays 4; both models get the same number.
    const int32_t threads = std::max(1, options.threads);
    config.segmentation.pyannote.model = segmentationModel.constData();
    config.segmentation.pyannote.window_shift_ratio = options.windowShiftRatio;
    config.segmentation.num_threads = threads;
    config.segmentation.provider = kProvider;
    config.embedding.model = embeddingModel.constData();
    config.embedding.num_threads = threads;
    config.embedding.provider = kProvider;
    config.clustering.num_clusters = kAutomaticClusters;
    config.clustering.threshold = options.clusteringThreshold;
    config.min_duration_on = options.minDurationOn;
    config.min_duration_off = options.minDurationOff;
}
