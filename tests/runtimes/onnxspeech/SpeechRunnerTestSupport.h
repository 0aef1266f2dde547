#pragma once

// Shared by the tests of the program's side of the speech runner.

#include "runtimes/onnxspeech/SpeechRunner.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// A stand-in for the runner at `path`: a shell script that misbehaves as a
// broken or foreign helper program would. Empty when it cannot be written.
inline QString writeFakeSpeechRunner(const QString& path, const QByteArray& script) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script + '\n') < 0)
        return {};
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The runner's failure that `call` threw, none when it threw nothing.
template <typename Call>
std::optional<SpeechRunnerFailure> speechRunnerFailureOf(Call call) {
    try {
        call();
    } catch (const SpeechRunnerFailure& failure) {
        return failure;
    }
    return std::nullopt;
}
