#pragma once

#include <QUuid>

#include <functional>
#include <span>

// One continuous system speech analysis of a meeting track: the generation
// names the session in the engine and in the live input status. The sample
// handler may be called from the capture threads. Copied freely.
struct AppleSpeechMeetingStreamHandle {
    using SampleHandler = std::function<void(std::span<const float> samples)>;

    QUuid generation;
    SampleHandler sampleHandler;
};
