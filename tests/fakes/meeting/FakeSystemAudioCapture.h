#pragma once

#include "fakes/core/FakeHold.h"
#include "meeting/capture/SystemAudioCapture.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

// A system capture that tests script: what a start throws, what a stop
// answers, and holds to stop either midway. Records what it was asked. The
// callbacks it was given stay in the public members, so a test delivers
// buffers by calling them.
class FakeSystemAudioCapture final : public SystemAudioCapture {
public:
    std::exception_ptr startFailure;
    bool stopAnswer = true;
    FakeHold startHold;
    FakeHold stopHold;
    std::vector<QString> startedPaths;
    int stops = 0;
    int discards = 0;
    int restarts = 0;
    std::optional<QString> recoveryPath;

    QCoro::Task<> start(const QString& systemTrackPath) override {
        startedPaths.push_back(systemTrackPath);
        co_await startHold.wait();
        if (startFailure)
            std::rethrow_exception(startFailure);
        recoveryPath = systemTrackPath + QStringLiteral(".recovery");
    }
    QCoro::Task<bool> stop() override {
        ++stops;
        co_await stopHold.wait();
        co_return stopAnswer;
    }
    void discardRecoveryFile() override {
        ++discards;
        recoveryPath.reset();
    }
    QCoro::Task<> restartStream(std::stop_token) override {
        ++restarts;
        throw SystemAudioRestartError(SystemAudioRestartError::Kind::notRunning);
        co_return;
    }
    std::optional<QString> recoveryAudioFilePath() const override { return recoveryPath; }
};
