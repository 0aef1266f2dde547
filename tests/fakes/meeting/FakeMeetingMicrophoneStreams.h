#pragma once

#include "platform/meetingmic/MeetingMicrophoneStream.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Microphone streams that tests script: the formats (the device table's, or
// one forced), bind answers per source, failures of the next makes, taps and
// starts, and stops that hang until released. The test delivers buffers with
// their stamps, ends or suspends a stream, and reads what each stream was
// asked. Buffers are delivered on the test's thread, which stands in for the
// layer's delivery thread.
class FakeMeetingMicrophoneStreams final : public MeetingMicrophoneStreams {
public:
    // What one stream was asked and is doing; shared with the test, so it
    // outlives the stream.
    struct State {
        mutable std::mutex lock;
        std::optional<AudioDeviceId> bound;
        // The source it connected to at start.
        std::optional<AudioDeviceId> source;
        // Forced answer of currentDevice() while running.
        std::optional<std::optional<AudioDeviceId>> connectedOverride;
        bool running = false;
        bool ended = false;
        int starts = 0;
        int stops = 0;
        int tapInstalls = 0;
        std::int64_t bufferFrames = 0;
        std::int64_t framesDelivered = 0;
        MeetingMicrophoneStream::Observer observer;
        // Held while a tap call runs, so that removeTap waits for it.
        std::mutex tapLock;
        MeetingMicrophoneStream::Tap tap;

        bool isRunning() const {
            std::lock_guard guard(lock);
            return running;
        }
        bool hasTap() {
            std::lock_guard guard(tapLock);
            return bool(tap);
        }
    };

    explicit FakeMeetingMicrophoneStreams(AudioDevices& devices) : m_devices(devices) {}

    // Scripts, read when the next stream is made or asked.
    std::deque<std::exception_ptr> makeFailures;
    std::map<AudioDeviceId, int> bindStatus;
    std::deque<std::exception_ptr> tapFailures;
    // A null entry: start() returns without error and the stream is not running.
    std::deque<std::exception_ptr> startFailures;
    std::optional<MeetingMicrophoneStreamFormat> forcedFormat;

    // Stops block until releaseStops().
    void holdStops() {
        std::lock_guard guard(m_gate->lock);
        m_gate->hold = true;
    }
    void releaseStops() {
        {
            std::lock_guard guard(m_gate->lock);
            m_gate->hold = false;
        }
        m_gate->changed.notify_all();
    }
    int stopsWaiting() const {
        std::lock_guard guard(m_gate->lock);
        return m_gate->waiting;
    }

    std::unique_ptr<MeetingMicrophoneStream> makeStream() override {
        std::lock_guard guard(m_lock);
        if (!makeFailures.empty()) {
            const std::exception_ptr failure = makeFailures.front();
            makeFailures.pop_front();
            std::rethrow_exception(failure);
        }
        auto state = std::make_shared<State>();
        m_made.push_back(state);
        return std::make_unique<Stream>(*this, state);
    }

    std::vector<std::shared_ptr<State>> made() const {
        std::lock_guard guard(m_lock);
        return m_made;
    }
    // The newest stream.
    std::shared_ptr<State> last() const {
        std::lock_guard guard(m_lock);
        return m_made.empty() ? nullptr : m_made.back();
    }
    // The newest running stream.
    std::shared_ptr<State> running() const {
        std::lock_guard guard(m_lock);
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            if ((*it)->isRunning())
                return *it;
        }
        return nullptr;
    }

    // The format the stream delivers now: the forced one, else its source's.
    MeetingMicrophoneStreamFormat formatOf(const State& state) const {
        if (forcedFormat)
            return *forcedFormat;
        std::optional<AudioDeviceId> source;
        {
            std::lock_guard guard(state.lock);
            source = state.source ? state.source : state.bound;
        }
        const AudioDeviceSnapshot snapshot = m_devices.snapshot();
        const AudioDeviceInfo* device = snapshot.source(source ? *source : snapshot.defaultInputId());
        return device ? MeetingMicrophoneStreamFormat{device->sampleRate, device->channelCount}
                      : MeetingMicrophoneStreamFormat{};
    }

    // One buffer of the tap's size holding `value` in every channel,
    // stamped with the frames delivered so far and `hostTime`. False when
    // the stream has no tap or does not run.
    bool deliver(State& state, float value, std::optional<double> hostTime,
                 std::optional<std::int64_t> frameCount = std::nullopt, bool withSampleTime = true) {
        const MeetingMicrophoneStreamFormat format = formatOf(state);
        std::int64_t frames = 0;
        std::int64_t position = 0;
        {
            std::lock_guard guard(state.lock);
            if (!state.running)
                return false;
            frames = frameCount.value_or(state.bufferFrames);
            position = state.framesDelivered;
            state.framesDelivered += frames;
        }
        std::vector<float> samples(std::size_t(frames * std::max(format.channels, 1)), value);
        MeetingMicrophoneTapBuffer buffer;
        buffer.format = format;
        buffer.frameCount = frames;
        buffer.samples = samples;
        if (withSampleTime)
            buffer.sampleTime = position;
        buffer.hostTime = hostTime;
        std::lock_guard guard(state.tapLock);
        if (!state.tap)
            return false;
        state.tap(buffer);
        return true;
    }

    // The stream ends on its own, as when its source goes away.
    void end(State& state) {
        MeetingMicrophoneStream::Observer observer;
        {
            std::lock_guard guard(state.lock);
            state.running = false;
            state.ended = true;
            observer = state.observer;
        }
        if (observer)
            observer(MeetingMicrophoneStreamEvent::ended);
    }
    void suspend(State& state) { notify(state, MeetingMicrophoneStreamEvent::suspended); }

private:
    struct StopGate {
        mutable std::mutex lock;
        std::condition_variable changed;
        bool hold = false;
        int waiting = 0;
    };

    static void notify(State& state, MeetingMicrophoneStreamEvent event) {
        MeetingMicrophoneStream::Observer observer;
        {
            std::lock_guard guard(state.lock);
            observer = state.observer;
        }
        if (observer)
            observer(event);
    }

    std::exception_ptr takeFailure(std::deque<std::exception_ptr>& failures, bool& scripted) {
        std::lock_guard guard(m_lock);
        scripted = !failures.empty();
        if (!scripted)
            return nullptr;
        std::exception_ptr failure = failures.front();
        failures.pop_front();
        return failure;
    }

    class Stream final : public MeetingMicrophoneStream {
    public:
        Stream(FakeMeetingMicrophoneStreams& owner, std::shared_ptr<State> state)
            : m_owner(owner), m_state(std::move(state)), m_gate(owner.m_gate) {}
        ~Stream() override {
            std::lock_guard guard(m_state->lock);
            m_state->running = false;
            std::lock_guard tapGuard(m_state->tapLock);
            m_state->tap = nullptr;
        }

        int bind(AudioDeviceId source) override {
            int status = 0;
            {
                std::lock_guard guard(m_owner.m_lock);
                if (const auto found = m_owner.bindStatus.find(source); found != m_owner.bindStatus.end())
                    status = found->second;
            }
            const AudioDeviceSnapshot snapshot = m_owner.m_devices.snapshot();
            const AudioDeviceInfo* device = snapshot.source(source);
            if (status == 0 && (!device || device->isMonitor))
                status = 5;
            if (status == 0) {
                std::lock_guard guard(m_state->lock);
                m_state->bound = source;
            }
            return status;
        }
        MeetingMicrophoneStreamFormat format() const override { return m_owner.formatOf(*m_state); }

        void installTap(std::int64_t bufferFrames, Tap tap) override {
            bool scripted = false;
            if (const std::exception_ptr failure = m_owner.takeFailure(m_owner.tapFailures, scripted))
                std::rethrow_exception(failure);
            {
                std::lock_guard guard(m_state->lock);
                m_state->bufferFrames = bufferFrames;
                ++m_state->tapInstalls;
            }
            std::lock_guard tapGuard(m_state->tapLock);
            m_state->tap = std::move(tap);
        }
        void removeTap() override {
            std::lock_guard tapGuard(m_state->tapLock);
            m_state->tap = nullptr;
        }
        void setObserver(Observer observer) override {
            std::lock_guard guard(m_state->lock);
            m_state->observer = std::move(observer);
        }

        void start() override {
            bool scripted = false;
            const std::exception_ptr failure = m_owner.takeFailure(m_owner.startFailures, scripted);
            if (failure)
                std::rethrow_exception(failure);
            const AudioDeviceSnapshot snapshot = m_owner.m_devices.snapshot();
            std::lock_guard guard(m_state->lock);
            ++m_state->starts;
            if (scripted)
                return;
            const AudioDeviceId source = m_state->bound ? *m_state->bound : snapshot.defaultInputId();
            if (source == 0 || !snapshot.source(source))
                throw MeetingMicrophoneStreamError(2, QStringLiteral("No such entity"));
            m_state->source = source;
            m_state->running = true;
        }
        void stop() override {
            {
                std::unique_lock guard(m_gate->lock);
                ++m_gate->waiting;
                m_gate->changed.wait(guard, [this] { return !m_gate->hold; });
                --m_gate->waiting;
            }
            std::lock_guard guard(m_state->lock);
            m_state->running = false;
            ++m_state->stops;
        }
        bool isRunning() const override { return m_state->isRunning(); }
        std::optional<AudioDeviceId> currentDevice() const override {
            std::lock_guard guard(m_state->lock);
            if (!m_state->running)
                return std::nullopt;
            if (m_state->connectedOverride)
                return *m_state->connectedOverride;
            return m_state->source;
        }

    private:
        FakeMeetingMicrophoneStreams& m_owner;
        std::shared_ptr<State> m_state;
        std::shared_ptr<StopGate> m_gate;
    };

    AudioDevices& m_devices;
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<State>> m_made;
    std::shared_ptr<StopGate> m_gate = std::make_shared<StopGate>();
};
