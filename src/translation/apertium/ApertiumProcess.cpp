#include "translation/apertium/ApertiumProcess.h"

#include <QCoro/QCoroSignal>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

std::shared_ptr<ApertiumProcess> ApertiumProcess::start(const QString& program, const QStringList& arguments,
                                                        const QByteArray& input) {
    // Deleted from the event loop: the last holder may let go while the
    // process object is still inside its own signal.
    std::shared_ptr<ApertiumProcess> self(new ApertiumProcess, [](ApertiumProcess* p) { p->deleteLater(); });
    ApertiumProcess* raw = self.get();
    QProcess& process = raw->m_process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    QObject::connect(&process, &QProcess::finished, raw, [raw](int exitCode, QProcess::ExitStatus status) {
        raw->m_exitCode = exitCode;
        raw->m_exitStatus = status;
        raw->finish();
    });
    QObject::connect(&process, &QProcess::errorOccurred, raw, [raw](QProcess::ProcessError error) {
        // Every other error (a write to a killed child, a crash) ends in
        // finished(); a child that never started does not.
        if (error != QProcess::FailedToStart || raw->m_ended)
            return;
        raw->m_failedToStart = true;
        raw->finish();
    });
    process.start(program, arguments, QIODevice::ReadWrite);
    raw->m_processId = process.processId();
    if (raw->m_processId > 0) {
        // The child sets its group itself before it runs the program; set
        // here as well, so that the group exists whichever side runs first
        // and a kill right after the start reaches it. Refused (EACCES) once
        // the child has run the program, by which time it did so itself.
        ::setpgid(static_cast<pid_t>(raw->m_processId), static_cast<pid_t>(raw->m_processId));
        process.write(input);
        process.closeWriteChannel();
    }
    return self;
}

ApertiumProcess::~ApertiumProcess() {
    // Reached only after the child was reaped, unless the application is
    // going away with the child still running.
    killGroup();
}

void ApertiumProcess::killGroup() {
    if (m_ended || m_processId <= 0 || m_process.state() == QProcess::NotRunning)
        return;
    m_killed = true;
    ::kill(-static_cast<pid_t>(m_processId), SIGKILL);
}

void ApertiumProcess::finish() {
    if (m_ended)
        return;
    m_standardOutput = m_process.readAllStandardOutput();
    m_standardErrorSize = m_process.readAllStandardError().size();
    m_ended = true;
    Q_EMIT ended();
}

QCoro::Task<> apertiumProcessEnded(std::shared_ptr<ApertiumProcess> process) {
    if (!process->hasEnded())
        co_await qCoro(process.get(), &ApertiumProcess::ended);
}
