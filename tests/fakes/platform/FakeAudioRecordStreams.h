#pragma once

#include "platform/pulse/AudioRecordStreams.h"
#include "platform/pulse/RecorderContext.h"

#include <QtGlobal>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Recording streams that tests script: they open (or refuse to), start with
// the statuses the test queued, hand the test's samples to the recorder's
// context exactly as the sound server's callback does, fail renders, and end
// as a stream whose device vanished. Records what it was asked.
class FakeAudioRecordStreams final : public AudioRecordStreams {
public:
    static constexpr int kEndedStatus = 15;

    class Stream final : public AudioRecordStream {
    public:
        Stream(FakeAudioRecordStreams& owner, Device device, std::shared_ptr<RecorderContext> context)
            : device(std::move(device)), m_owner(owner), m_context(std::move(context)) {}
        ~Stream() override { m_owner.forget(this); }

        int start() override {
            // A stream whose device went can never run again (the sound
            // server answers "bad state").
            if (ended) {
                ++starts;
                return kEndedStatus;
            }
            const int status = m_owner.nextStartStatus();
            if (status == 0)
                running = true;
            ++starts;
            return status;
        }
        int stop() override {
            running = false;
            return 0;
        }
        bool hasEnded() const override { return ended; }
        Latency latency() const override { return m_owner.latency; }
        void setEndedHandler(EndedHandler handler) override {
            m_onEnded = std::move(handler);
            if (ended && m_onEnded)
                m_onEnded();
        }

        // What the server's read callback does with one slice.
        void deliver(const std::vector<qint16>& samples) { m_context->deliver(samples.data(), samples.size()); }
        void failRender(int status) { m_context->renderFailed(status); }
        // The device vanished: the stream ends and says so.
        void end() {
            ended = true;
            running = false;
            if (m_onEnded)
                m_onEnded();
        }
        bool hasEndedHandler() const { return bool(m_onEnded); }
        const RecorderContext& context() const { return *m_context; }

        const Device device;
        bool running = false;
        bool ended = false;
        int starts = 0;

    private:
        FakeAudioRecordStreams& m_owner;
        std::shared_ptr<RecorderContext> m_context;
        EndedHandler m_onEnded;
    };

    std::unique_ptr<AudioRecordStream> open(const Device& device, std::shared_ptr<RecorderContext> context) override {
        opened.push_back(device);
        if (m_openFailures > 0) {
            --m_openFailures;
            throw AudioRecordStreamError(AudioRecordStreamError::Kind::connectFailed, -2, QStringLiteral("refused"));
        }
        auto stream = std::make_unique<Stream>(*this, device, std::move(context));
        m_live.push_back(stream.get());
        return stream;
    }

    void failNextOpens(int count) { m_openFailures = count; }
    // The next `count` starts answer `status`.
    void failNextStarts(int count, int status) { m_startStatuses.insert(m_startStatuses.end(), count, status); }

    // The newest stream still open, or null.
    Stream* current() const { return m_live.empty() ? nullptr : m_live.back(); }
    int openStreams() const { return int(m_live.size()); }

    AudioRecordStream::Latency latency {std::nullopt, std::nullopt, 480.0};
    std::vector<Device> opened;

private:
    int nextStartStatus() {
        if (m_startStatuses.empty())
            return 0;
        const int status = m_startStatuses.front();
        m_startStatuses.pop_front();
        return status;
    }
    void forget(Stream* stream) { std::erase(m_live, stream); }

    int m_openFailures = 0;
    std::deque<int> m_startStatuses;
    std::vector<Stream*> m_live;
};
