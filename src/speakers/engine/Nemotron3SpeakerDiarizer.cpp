/*
 * Runs a recording through the streaming diarizer once and derives both the raw segments and the
 * count-adjusted ones from that single activity table. Exceptions, cancellation included, pass
 * through to the caller, so no partial result is returned.
 */
#include "speakers/engine/Nemotron3SpeakerDiarizer.h"

#include "speakers/engine/Nemotron3Diarizer.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

Nemotron3SpeakerDiarizer::Nemotron3SpeakerDiarizer(std::shared_ptr<Nemotron3Diarizer> diarizer)
    : m_diarizer(std::move(diarizer)) {}

SpeakerDiarizerDescription Nemotron3SpeakerDiarizer::description(const QString& archiveName) {
    SpeakerDiarizerDescription description;
    description.engine = u"nemotron3"_s;
    description.modelName = archiveName;
    description.computeUnits = u"all"_s;
    // The pass feeds 16 kHz samples.
    description.feedBlockSeconds = double(Nemotron3SpeakerDetection::feedBlockSamples) / 16'000.0;
    description.clusteringThreshold = 0.5;
    // The widened float, about 0.200000003, is the very value the cut compares with; a plain
    // double 0.2 would differ slightly.
    description.minimumSegmentDurationSeconds = double(0.2f);
    description.countMethod = u"activity"_s;
    description.logLabel = u"Nemotron 3 c128 8-bit split, units=all"_s;
    return description;
}

SpeakerDiarization Nemotron3SpeakerDiarizer::diarize(const SpeakerDetectionSampleSource& audio,
                                                     std::optional<int> speakerCount,
                                                     const std::function<void(double)>& progress,
                                                     std::stop_token stop) {
    namespace detection = Nemotron3SpeakerDetection;
    const detection::Activity activity = detection::collectActivity(*m_diarizer, audio, progress, std::move(stop));
    SpeakerDiarization result;
    result.rawSegments = detection::segments(activity);
    // An absent count selects automatic mode, where the placeholder 0 is not read. An explicit 0
    // is different: it is raised to one speaker.
    result.resolution = detection::resolveSpeakerCount(activity, speakerCount.value_or(0), !speakerCount.has_value());
    return result;
}
