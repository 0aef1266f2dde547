#pragma once

#include "recognition/EngineRuns.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>

// Records every run it is asked for ("parakeet <file name>"), answers
// `outcome`, and throws `failure` when one is set.
class FakeEngineRuns final : public EngineRuns {
public:
    QCoro::Task<Outcome> runParakeetTranscription(QUrl audioFile) override {
        return record(QStringLiteral("parakeet"), audioFile);
    }
    QCoro::Task<Outcome> runSenseVoiceTranscription(QUrl audioFile) override {
        return record(QStringLiteral("senseVoice"), audioFile);
    }
    QCoro::Task<Outcome> runQwen3ASRTranscription(QUrl audioFile) override {
        return record(QStringLiteral("qwen3Asr17BMLX8Bit"), audioFile);
    }

    QList<QString> runs;
    Outcome outcome = Outcome::ran;
    std::exception_ptr failure;
    // Called inside each run, before it answers (a test looks at the state).
    std::function<void()> duringRun;

private:
    QCoro::Task<Outcome> record(QString backend, QUrl audioFile) {
        runs.append(backend + u' ' + audioFile.fileName());
        if (duringRun)
            duringRun();
        if (failure)
            std::rethrow_exception(failure);
        co_return outcome;
    }
};
