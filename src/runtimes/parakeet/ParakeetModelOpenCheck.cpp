/*
 * Settles whether the Parakeet library survives opening a model file by letting a child process
 * try it first. The open file's state is looked up among the kept outcomes: a known good state
 * returns at once and a known bad one throws without a new run. An unseen state starts the checker
 * on a copy of the caller's descriptor, and its exit decides which set the state joins. The mutex
 * guards both sets and the run counter, but is not held while the child runs.
 */
#include "runtimes/parakeet/ParakeetModelOpenCheck.h"

#include "core/ErrnoName.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "runtimes/parakeet/ParakeetRuntimeError.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kParakeetOpenCheckTag = u"parakeet.cpp";
// The real model takes a few seconds to open; a checker still running after
// this is taken for hung.
constexpr std::chrono::milliseconds kParakeetOpenCheckTimeout = std::chrono::minutes(2);

// Logs the refusal and throws the same text, so the log line and the error agree. The path goes in
// redacted.
[[noreturn]] void refuseParakeetFile(const QString& why, const QString& path) {
    const QString detail = u"Parakeet model not loaded: %1 path=%2"_s.arg(why, redactedPath(path));
    logLine(kParakeetOpenCheckTag, detail);
    throw ParakeetRuntimeError::modelUnusable(detail);
}

} // namespace

QString ParakeetModelOpenCheck::defaultCheckerPath() {
    return QCoreApplication::applicationDirPath() + u"/murmurscribe-parakeet-model-check"_s;
}

int ParakeetModelOpenCheck::runs() const {
    std::lock_guard lock(m_mutex);
    return m_runs;
}

void ParakeetModelOpenCheck::requireOpens(const QString& path, int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        refuseParakeetFile(u"cannot stat (%1)"_s.arg(errnoName(errno)), path);
    const FileState state{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                          static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                          static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
    {
        // The lock ends with this block, so other threads can look up outcomes during a run that
        // may last minutes. Two callers with the same unseen state may therefore each start a
        // checker.
        std::lock_guard lock(m_mutex);
        if (m_opened.contains(state))
            return;
        if (m_refused.contains(state))
            refuseParakeetFile(u"the library could not open it in a check process"_s, path);
        ++m_runs;
    }

    // The child opens the very file checked here, whatever the path names
    // by now: a copy of the descriptor that only the child keeps past exec.
    const int inherited = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (inherited < 0)
        refuseParakeetFile(u"cannot pass the file on (%1)"_s.arg(errnoName(errno)), path);
    const auto closeInherited = qScopeGuard([inherited] { ::close(inherited); });
    QProcess checker;
    checker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    checker.setStandardOutputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls such as fcntl
    // are allowed. Clearing the close-on-exec flag there leaves the parent's copy flagged, so
    // other children do not inherit it.
    checker.setChildProcessModifier([inherited] { ::fcntl(inherited, F_SETFD, 0); });
    checker.start(m_checkerPath, {u"/dev/fd/%1"_s.arg(inherited)});
    const bool finished = checker.waitForStarted() &&
                          checker.waitForFinished(static_cast<int>(kParakeetOpenCheckTimeout.count()));
    if (!finished) {
        checker.kill();
        checker.waitForFinished();
        // Not the file's fault as far as anyone knows: the next load asks again.
        refuseParakeetFile(u"the model check could not run"_s, path);
    }
    // A child ended by a signal counts as a refusal, just like a non-zero exit code.
    const bool opened = checker.exitStatus() == QProcess::NormalExit && checker.exitCode() == 0;
    {
        std::lock_guard lock(m_mutex);
        (opened ? m_opened : m_refused).insert(state);
    }
    if (!opened)
        refuseParakeetFile(u"the library could not open it in a check process"_s, path);
}
