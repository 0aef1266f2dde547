#pragma once

#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"

#include <QCoro/QCoroTask>

#include <mutex>

// A pipeline that counts what it is given and reports what tests tell it to.
// appendSamples may be called from any thread.
class FakeChunkedTranscriptionPipeline final : public ChunkedTranscriptionPipeline {
public:
    QHash<MeetingAudioStream, qint64> lead;
    bool started = false;
    int stopCalls = 0;
    std::optional<double> stopDeadline;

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
    QCoro::Task<> prepareContinuousAnalyzers(bool) override { co_return; }
    void start() override { started = true; }
    QCoro::Task<> stop(std::optional<double> deadline) override {
        ++stopCalls;
        stopDeadline = deadline;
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
