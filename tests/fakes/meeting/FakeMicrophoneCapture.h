#pragma once

#include "fakes/core/FakeHold.h"
#include "meeting/capture/MicrophoneCapture.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A microphone capture that tests script: the access answers, the result or
// failure of a start, a hold on the access request, and a stop's outcome,
// hold, pending writer close and written count. The callbacks it was
// given stay in the public members for the test to call.
class FakeMicrophoneCapture final : public MicrophoneCapture {
public:
    bool grantsAccess = true;
    // What the capture-device status says at the start, apart from the answer.
    bool authorizedNow = true;
    std::exception_ptr startFailure;
    MicrophoneStartResult startResult;
    FakeHold authorizationHold;
    int authorizationRequests = 0;
    qint64 generation = 0;
    // (path, generation) of every start.
    std::vector<std::pair<QString, qint64>> starts;
    MicrophoneStopOutcome stopOutcome = MicrophoneStopOutcome::stopped;
    FakeHold stopHold;
    int stops = 0;
    // What the stop leaves for takeLastWriterClose.
    std::shared_ptr<MeetingMicrophoneWriterCompletion> writerCloseAtStop;
    std::shared_ptr<MeetingMicrophoneWriterCompletion> lastWriterClose;
    qint64 writtenBuffers = 1;

    QCoro::Task<bool> requestAuthorizationIfNeeded() override {
        ++authorizationRequests;
        co_await authorizationHold.wait();
        co_return grantsAccess;
    }
    bool isAuthorized() const override { return authorizedNow; }
    qint64 nextStartGeneration() override { return ++generation; }
    QCoro::Task<MicrophoneStartResult> start(const QString& trackPath, qint64 startGeneration) override {
        starts.emplace_back(trackPath, startGeneration);
        if (startFailure)
            std::rethrow_exception(startFailure);
        co_return startResult;
    }
    QCoro::Task<MicrophoneStopOutcome> stop() override {
        ++stops;
        co_await stopHold.wait();
        lastWriterClose = writerCloseAtStop;
        co_return stopOutcome;
    }
    std::optional<QString> audioFilePath() const override {
        if (starts.empty())
            return std::nullopt;
        return starts.back().first;
    }
    std::shared_ptr<MeetingMicrophoneWriterCompletion> takeLastWriterClose() override {
        return std::exchange(lastWriterClose, nullptr);
    }
    qint64 writtenBufferCount() const override { return writtenBuffers; }
};
