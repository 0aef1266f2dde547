#pragma once

#include "voicetyping/MeetingLivePreviewEngine.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <span>

// Hands every captured buffer of a meeting track to that track's continuous
// analyser, and counts what it handed since the handlers were set: the
// pipeline's start reads the counts as how far each analyser's clock runs
// ahead of the spool's. route() runs on the capture threads, the rest on
// the GUI thread; the lock covers only the handler read and the count, the
// handler itself is called after it is released.
class AppleSpeechMeetingInputRouter {
public:
    using SampleHandler = std::function<void(std::span<const float> samples)>;

    // Installs both handlers (an empty one forwards nothing) and sets both
    // counts to 0.
    void setHandlers(SampleHandler system, SampleHandler microphone);
    void clearHandler(MeetingAudioStream stream);
    void clearHandlers();

    void route(std::span<const float> samples, MeetingAudioStream stream);
    qint64 forwardedSamples(MeetingAudioStream stream) const;

private:
    // Held through shared pointers so that the capture threads copy no
    // function (which may allocate) under the lock.
    using Handler = std::shared_ptr<const SampleHandler>;

    mutable std::mutex m_lock;
    Handler m_systemHandler;
    Handler m_microphoneHandler;
    qint64 m_systemForwardedSamples = 0;
    qint64 m_microphoneForwardedSamples = 0;
};
