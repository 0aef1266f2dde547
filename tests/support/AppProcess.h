#pragma once

#include "support/HangBound.h"
#include "support/PrintTo.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <functional>
#include <unistd.h>
#include <utility>

// The real murmurscribe executable as a child process whose standard output
// is read line by line.
class AppProcess {
public:
    // `program`: the build's, or another copy of it (an installed one).
    explicit AppProcess(QProcessEnvironment environment, QString program = QStringLiteral(MURMURSCRIBE_EXECUTABLE))
        : m_program(std::move(program)) {
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(m_program);
    }
    ~AppProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // The folder the program runs in; the test's own when not set.
    void setWorkingDirectory(const QString& folder) { m_process.setWorkingDirectory(folder); }

    void start(const QStringList& arguments = {}) {
        if (m_ownProcessGroup || m_modifier) {
            m_process.setChildProcessModifier([ownGroup = m_ownProcessGroup, modifier = m_modifier] {
                if (ownGroup)
                    ::setpgid(0, 0);
                if (modifier)
                    modifier();
            });
        }
        if (m_launcher.isEmpty()) {
            m_process.setArguments(arguments);
        } else {
            // The launcher execs the program in its own process, so pid() stays the program's.
            m_process.setProgram(m_launcher.first());
            m_process.setArguments(m_launcher.mid(1) + QStringList{m_program} + arguments);
        }
        m_process.start();
        m_process.waitForStarted(5000);
    }

    // Starts the program through `launcher` (a program and its arguments)
    // that execs it, such as "unshare -m".
    void setLauncher(const QStringList& launcher) { m_launcher = launcher; }
    // Runs in the child between fork and exec: only async-signal-safe calls.
    void setChildProcessModifier(const std::function<void()>& modifier) { m_modifier = modifier; }
    // Starts the program in a process group of its own, as a test that stops
    // it (SIGSTOP) must: the kernel sends SIGHUP and SIGCONT to a stopped
    // process whose group becomes orphaned, as the test's group does when
    // the shell job that started the suite ends while the suite runs on, and
    // the program ends on SIGHUP. A group of its own has its parent, the
    // test, outside it in the same session, so it is not orphaned while the
    // test runs.
    void setOwnProcessGroup() { m_ownProcessGroup = true; }

    // Waits until a line equal to `line` has been printed; false on time-out
    // or when the process ended first.
    bool waitForLine(const QString& line, std::chrono::milliseconds timeout = kHangBound) {
        return waitFor([&] { return m_lines.contains(line); }, timeout);
    }
    // The same, until the line has been printed `times` times.
    bool waitForLineCount(const QString& line, int times, std::chrono::milliseconds timeout = kHangBound) {
        return waitFor([&] { return m_lines.count(line) >= times; }, timeout);
    }
    bool waitForLineStartingWith(const QString& prefix, std::chrono::milliseconds timeout = kHangBound) {
        return waitFor([&] { return countStartingWith(prefix) > 0; }, timeout);
    }
    // Waits for the process to end; false on time-out.
    bool waitForExit(std::chrono::milliseconds timeout = kHangBound) {
        const bool ended = m_process.waitForFinished(static_cast<int>(timeout.count()));
        readAvailable();
        return ended;
    }
    // Reads whatever arrives during `span` (for checks that something did
    // not happen within the span a behaviour is bounded by).
    void collectFor(std::chrono::milliseconds span) {
        QDeadlineTimer deadline(span);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            readAvailable();
        }
        readAvailable();
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    void sendSignal(int signalNumber) { ::kill(static_cast<pid_t>(m_process.processId()), signalNumber); }
    qint64 pid() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QString standardError() { return QString::fromUtf8(m_process.readAllStandardError()); }

    QStringList lines() {
        readAvailable();
        return m_lines;
    }
    int count(const QString& line) {
        readAvailable();
        return static_cast<int>(m_lines.count(line));
    }
    int countStartingWith(const QString& prefix) {
        readAvailable();
        int n = 0;
        for (const QString& l : m_lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QString rawOutput() {
        readAvailable();
        return QString::fromUtf8(m_raw);
    }

private:
    template <typename Pred>
    bool waitFor(Pred done, std::chrono::milliseconds timeout) {
        QDeadlineTimer deadline(timeout);
        readAvailable();
        while (!done()) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                readAvailable();
                return done();
            }
            m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(200, std::max<qint64>(1, deadline.remainingTime()))));
            readAvailable();
        }
        return true;
    }

    void readAvailable() {
        const QByteArray chunk = m_process.readAllStandardOutput();
        if (chunk.isEmpty())
            return;
        m_raw.append(chunk);
        m_pending.append(chunk);
        qsizetype newline;
        while ((newline = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(newline)));
            m_pending.remove(0, newline + 1);
        }
    }

    QString m_program;
    QProcess m_process;
    QStringList m_launcher;
    std::function<void()> m_modifier;
    bool m_ownProcessGroup = false;
    QByteArray m_raw;
    QByteArray m_pending;
    QStringList m_lines;
};
