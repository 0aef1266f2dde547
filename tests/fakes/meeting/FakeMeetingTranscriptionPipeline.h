#pragma once

#include "fakes/core/FakeClock.h"
#include "fakes/voicetyping/ScriptedMeetingLivePreviewEngine.h"
#include "meeting/pipeline/MeetingTranscriptionPipeline.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// Makes real previews over the probes it is given and one scripted engine,
// on a clock of its own that moves only when a test advances it, and
// records each preview's events; `disabled` makes none.
class FakeMeetingLivePreviewFactory final : public MeetingLivePreviewFactory {
public:
    struct Made {
        std::shared_ptr<MeetingLivePreviewController> controller;
        bool includeMicrophone = false;
        std::function<bool()> isRecording;
        std::function<bool()> isPanelVisible;
        std::shared_ptr<std::vector<MeetingLivePreviewController::Event>> events;

        bool sawEvent(const QString& kind) const {
            return std::any_of(events->begin(), events->end(),
                               [&kind](const MeetingLivePreviewController::Event& event) { return event.kind == kind; });
        }
        std::optional<QString> stopReason() const {
            for (const MeetingLivePreviewController::Event& event : *events) {
                if (event.kind == QStringLiteral("stop"))
                    return event.reason;
            }
            return std::nullopt;
        }
    };

    bool disabled = false;
    std::vector<bool> includeMicrophoneAsked;
    std::vector<Made> made;
    FakeClock clock;
    std::shared_ptr<ScriptedMeetingLivePreviewEngine> engine = std::make_shared<ScriptedMeetingLivePreviewEngine>(&clock);

    std::shared_ptr<MeetingLivePreviewController> make(bool includeMicrophone,
                                                       const MeetingLivePreviewController::Configuration& configuration,
                                                       std::function<bool()> isRecording,
                                                       std::function<bool()> isPanelVisible) override {
        includeMicrophoneAsked.push_back(includeMicrophone);
        if (disabled)
            return nullptr;
        MeetingLivePreviewController::Parameters parameters;
        parameters.engine = engine;
        parameters.configuration = configuration;
        parameters.isRecording = isRecording;
        parameters.isPanelVisible = isPanelVisible;
        Made entry{std::make_shared<MeetingLivePreviewController>(clock, clock, std::move(parameters)),
                   includeMicrophone, std::move(isRecording), std::move(isPanelVisible),
                   std::make_shared<std::vector<MeetingLivePreviewController::Event>>()};
        entry.controller->log = [](const QString&) {};
        entry.controller->onEvent = [events = entry.events](const MeetingLivePreviewController::Event& event) {
            events->push_back(event);
        };
        made.push_back(entry);
        return entry.controller;
    }
};
