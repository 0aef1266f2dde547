#pragma once

#include "core/OneShotResult.h"
#include "platform/systemaudio/SystemAudioSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SerialExecutor;

// One scripted stream: its start and stop can fail or hang until released,
// and the test pushes buffers (delivered on the output's queue, the push
// waiting until they are handled) and end reports with chosen codes.
class FakeSystemAudioStream final : public SystemAudioStream {
public:
    FakeSystemAudioStream(SystemAudioStreamSetup setup, SystemAudioStreamDelegate& delegate)
        : m_setup(std::move(setup)), m_delegate(delegate) {}

    // Scripted before the call it affects.
    std::exception_ptr startError;
    std::exception_ptr stopError;
    // The call waits until release…() (stop: forever, unless released).
    bool startHangs = false;
    bool stopHangs = false;
    // Runs inside startCapture before it answers, on the caller's thread.
    std::function<void(FakeSystemAudioStream&)> duringStart;

    void releaseStart();
    void releaseStop();

    const SystemAudioStreamSetup& setup() const { return m_setup; }
    int startCalls() const { return m_startCalls.load(); }
    int stopCalls() const { return m_stopCalls.load(); }
    bool hasOutput() const { return m_output != nullptr; }

    // Delivers one buffer of `frames` frames, every value `value`, or the
    // values `samples` when given, and waits until the output has handled it.
    void push(const SystemAudioBuffer& buffer, double arrivalUptime);
    void pushConstant(const MediaTime& pts, std::int64_t frames, double rate, int channels, float value,
                      double arrivalUptime, std::optional<MediaTime> duration = std::nullopt);
    // Waits until every buffer delivered so far has been handled.
    void drain();
    // The stream ends on its own, with SystemAudioStreamError(code).
    void reportStop(int code);

    void addAudioOutput(SystemAudioStreamOutput& output, SerialExecutor& queue) override;
    QCoro::Task<> startCapture() override;
    QCoro::Task<> stopCapture() override;

private:
    SystemAudioStreamSetup m_setup;
    SystemAudioStreamDelegate& m_delegate;
    SystemAudioStreamOutput* m_output = nullptr;
    SerialExecutor* m_queue = nullptr;
    std::atomic<int> m_startCalls {0};
    std::atomic<int> m_stopCalls {0};
    std::shared_ptr<OneShotResult<void>> m_startGate = std::make_shared<OneShotResult<void>>();
    std::shared_ptr<OneShotResult<void>> m_stopGate = std::make_shared<OneShotResult<void>>();
    std::vector<float> m_scratch;
};

// The content lists and the streams made, in order; each new stream can be
// scripted before the capture uses it.
class FakeSystemAudioSource final : public SystemAudioSource {
public:
    FakeSystemAudioSource() { content.displays = {QStringLiteral("default-sink")}; }

    SystemAudioShareableContent content;
    std::exception_ptr contentError;
    std::function<void(FakeSystemAudioStream&)> onMakeStream;

    int contentCalls() const { return m_contentCalls; }
    std::vector<std::shared_ptr<FakeSystemAudioStream>> streams() const {
        std::lock_guard guard(m_lock);
        return m_streams;
    }
    std::shared_ptr<FakeSystemAudioStream> latest() const {
        std::lock_guard guard(m_lock);
        return m_streams.empty() ? nullptr : m_streams.back();
    }

    QCoro::Task<SystemAudioShareableContent> shareableContent() override;
    std::shared_ptr<SystemAudioStream> makeStream(const SystemAudioStreamSetup& setup,
                                                  SystemAudioStreamDelegate& delegate) override;

private:
    mutable std::mutex m_lock;
    int m_contentCalls = 0;
    std::vector<std::shared_ptr<FakeSystemAudioStream>> m_streams;
};
