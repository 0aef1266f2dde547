#pragma once

#include "speakers/engine/Nemotron3SpeakerDetection.h"
#include "speakers/engine/SpeakerDetectionInputs.h"

#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

// What one diarization of a whole recording gives: the automatic segments
// and the segments that meet the requested speaker count.
struct SpeakerDiarization {
    // The automatic cut, sorted by start.
    std::vector<Nemotron3SpeakerDetection::Segment> rawSegments;
    // The final segments, the count note and the outcome.
    Nemotron3SpeakerDetection::CountResolution resolution;
};

// The diarizer's engine facts, known before any model is loaded: they go
// into the run receipt and the run's log lines.
struct SpeakerDiarizerDescription {
    QString engine;       // "nemotron3" | "sherpa-onnx"
    QString modelName;    // the receipt's modelArchive
    QString computeUnits; // "all" | "cpu"
    std::optional<double> feedBlockSeconds;
    double clusteringThreshold = 0.5;
    double minimumSegmentDurationSeconds = double(0.2f);
    QString countMethod;  // "activity" | "clustering"
    QString logLabel;     // how the log lines name the model and its units

    bool operator==(const SpeakerDiarizerDescription&) const = default;
};

// Where the identification run hands a whole recording to the speaker model
// and gets speaker segments back, whatever model and runtime answer it.
class SpeakerDiarizer {
public:
    virtual ~SpeakerDiarizer() = default;

    // Blocking, for the thread pool; one call at a time. `progress(f)`, f in
    // [0, 1], on the calling thread. A stop request ends it promptly with
    // CancelledError. `speakerCount` absent finds the count automatically.
    virtual SpeakerDiarization diarize(const SpeakerDetectionSampleSource& audio, std::optional<int> speakerCount,
                                       const std::function<void(double)>& progress, std::stop_token stop) = 0;
    // False once it cannot serve another run (its runner is gone): the
    // readiness sequence then runs again.
    virtual bool isUsable() const { return true; }
};
