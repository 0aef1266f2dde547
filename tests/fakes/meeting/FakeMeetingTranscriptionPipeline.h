#pragma once

#include "fakes/voicetyping/ScriptedMeetingLivePreviewController.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A pipeline that counts what it is given and reports what tests tell it to.
// appendSamples may be called from any thread.
class FakeMeetingTranscriptionPipeline final : public MeetingTranscriptionPipeline {
public:
    QHash<MeetingAudioStream, qint64> lead;
    bool started = false;
    int stopCalls = 0;
    std::optional<double> stopDeadline;
    // Told of each stop, for a test that outlives the pipeline.
    std::function<void(std::optional<double> deadline)> onStop;

    int sampleRate() const override { return 16000; }
    QHash<MeetingAudioStream, qint64> archiveLeadSamples() const override { return lead; }
    void appendSamples(MeetingAudioStream stream, const std::vector<float>& samples) override {
        std::lock_guard lock(m_lock);
        m_appended[stream] += qint64(samples.size());
    }
    qint64 appended(MeetingAudioStream stream) const {
        std::lock_guard lock(m_lock);
        return m_appended.value(stream, 0);
    }
    QCoro::Task<> prepareAppleSpeechAnalyzers(bool) override { co_return; }
    void start() override { started = true; }
    QCoro::Task<> stop(std::optional<double> deadline) override {
        ++stopCalls;
        stopDeadline = deadline;
        if (onStop)
            onStop(deadline);
        co_return;
    }

    // Reports a transcribed piece as the real pipeline does; false when no
    // hook is set or the hook dropped it.
    bool deliverSegment(const ChunkedTranscriptResult& result) {
        return onSegmentTranscribed && onSegmentTranscribed(result);
    }

private:
    mutable std::mutex m_lock;
    QHash<MeetingAudioStream, qint64> m_appended;
};

// Makes scripted previews over the probes it is given; `disabled` makes none.
class FakeMeetingLivePreviewFactory final : public MeetingLivePreviewFactory {
public:
    bool disabled = false;
    std::vector<bool> includeMicrophoneAsked;
    std::vector<std::shared_ptr<ScriptedMeetingLivePreviewController>> made;

    std::shared_ptr<MeetingLivePreviewController> make(bool includeMicrophone,
                                                       const MeetingLivePreviewController::Configuration& configuration,
                                                       std::function<bool()> isRecording,
                                                       std::function<bool()> isPanelVisible) override {
        includeMicrophoneAsked.push_back(includeMicrophone);
        if (disabled)
            return nullptr;
        MeetingLivePreviewController::Parameters parameters;
        parameters.configuration = configuration;
        parameters.isRecording = std::move(isRecording);
        parameters.isPanelVisible = std::move(isPanelVisible);
        parameters.streams = includeMicrophone
                                 ? std::vector<MeetingAudioStream>{MeetingAudioStream::system, MeetingAudioStream::microphone}
                                 : std::vector<MeetingAudioStream>{MeetingAudioStream::system};
        made.push_back(std::make_shared<ScriptedMeetingLivePreviewController>(std::move(parameters)));
        return made.back();
    }
};
