#pragma once

#include "speakers/engine/OnnxDiarizerConfig.h"
#include "speakers/engine/SpeakerDiarizer.h"

#include <QStringList>

#include <memory>

class LoadedSpeakerDiarizationModel;
struct SpeakerDiarizationAnswer;

// The segmentation and embedding models loaded in a speech runner, behind
// the run's seam. The runner clusters the recording by the threshold and,
// when a count is asked and the threshold found another, into that count;
// the count's outcome is read from the two. Unusable once its runner is
// gone.
class OnnxSpeakerDiarizer final : public SpeakerDiarizer {
public:
    explicit OnnxSpeakerDiarizer(std::unique_ptr<LoadedSpeakerDiarizationModel> model);
    ~OnnxSpeakerDiarizer() override;

    // Engine "sherpa-onnx", the two file names, units "cpu", no feed blocks,
    // the configuration's threshold and shortest run, the count met by the
    // clustering.
    static SpeakerDiarizerDescription description(const OnnxDiarizerConfig& config, const QStringList& fileNames,
                                                  int threads);
    // The count the runner clusters into for a request: 1 to 8.
    static int clusterCount(int requested);
    // The segments and the count's outcome of the runner's answer; pure.
    static SpeakerDiarization reconcile(const SpeakerDiarizationAnswer& answer, std::optional<int> speakerCount);

    SpeakerDiarization diarize(const SpeakerDetectionSampleSource& audio, std::optional<int> speakerCount,
                               const std::function<void(double)>& progress, std::stop_token stop) override;
    bool isUsable() const override;

private:
    std::unique_ptr<LoadedSpeakerDiarizationModel> m_model;
};
