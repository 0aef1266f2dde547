#pragma once

// The speech runners this process started and has not reaped, found in
// /proc: the runner benchmarks read a runner's own memory there.

#include "runtimes/onnxspeech/SpeechRunnerChildren.h"

#include <QFileInfo>
#include <QString>

#include <sys/types.h>

#include <vector>

namespace bench {

// The children of this process whose executable is `runnerProgram`.
inline std::vector<pid_t> heldSpeechRunners(const QString& runnerProgram) {
    const QString program = QFileInfo(runnerProgram).canonicalFilePath();
    std::vector<pid_t> found;
    for (const pid_t pid : childProcesses())
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program)
            found.push_back(pid);
    return found;
}

} // namespace bench
