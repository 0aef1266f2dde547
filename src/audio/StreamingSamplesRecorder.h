#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

// The microphone recorder that hands out live 16 kHz samples, as far as the
// app-wide state drives it. `AUHALRecorder` implements it; the null has
// nothing attached.
class StreamingSamplesRecorder {
public:
    // One block of 16 kHz mono float samples; on the live-sample queue.
    using StreamingSamplesCallback = std::function<void(const std::vector<float>& samples)>;

    virtual ~StreamingSamplesRecorder() = default;
    // Installs the live-sample callback, or removes it when empty; the
    // blocks the recorder delivers afterwards go to the new one.
    virtual QCoro::Task<> setOnStreamingSamples(StreamingSamplesCallback callback) = 0;
    // Detaches the live-sample callback from the recorder.
    virtual QCoro::Task<> detachStreamingSamples() = 0;
};

class NullStreamingSamplesRecorder final : public StreamingSamplesRecorder {
public:
    QCoro::Task<> setOnStreamingSamples(StreamingSamplesCallback) override { co_return; }
    QCoro::Task<> detachStreamingSamples() override { co_return; }
};
