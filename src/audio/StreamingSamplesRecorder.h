#pragma once

#include <QCoro/QCoroTask>

// The microphone recorder that hands out live 16 kHz samples, as far as the
// app-wide state drives it. `AUHALRecorder` implements it; the null has
// nothing attached.
class StreamingSamplesRecorder {
public:
    virtual ~StreamingSamplesRecorder() = default;
    // Detaches the live-sample callback from the recorder.
    virtual QCoro::Task<> detachStreamingSamples() = 0;
};

class NullStreamingSamplesRecorder final : public StreamingSamplesRecorder {
public:
    QCoro::Task<> detachStreamingSamples() override { co_return; }
};
