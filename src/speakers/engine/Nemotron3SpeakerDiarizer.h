#pragma once

#include "speakers/engine/SpeakerDiarizer.h"

#include <memory>

class Nemotron3Diarizer;

// The streaming diarizer behind the run's seam: the activity pass over the
// whole recording, then the cut and the requested count on that activity.
class Nemotron3SpeakerDiarizer final : public SpeakerDiarizer {
public:
    explicit Nemotron3SpeakerDiarizer(std::shared_ptr<Nemotron3Diarizer> diarizer);

    // The compiled model's facts: engine "nemotron3", units "all", 30 s feed
    // blocks, the cut's 0.5 and 0.2 s, the count met on the activity.
    static SpeakerDiarizerDescription description(const QString& archiveName);

    SpeakerDiarization diarize(const SpeakerDetectionSampleSource& audio, std::optional<int> speakerCount,
                               const std::function<void(double)>& progress, std::stop_token stop) override;

    const std::shared_ptr<Nemotron3Diarizer>& diarizer() const { return m_diarizer; }

private:
    std::shared_ptr<Nemotron3Diarizer> m_diarizer;
};
