#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <memory>

// One run of the apertium program (or its mode listing) in a process group
// of its own: its script runs a pipeline of about ten processes, and killing
// the script alone would leave them running. Text reaches it on standard
// input only, and the arguments go as a list, never through a shell.
// GUI thread. Held through the pointer start() gives; the object lives on
// until its child has been reaped, so a killed child never turns into a
// zombie of ours.
class ApertiumProcess final : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<ApertiumProcess> start(const QString& program, const QStringList& arguments,
                                                  const QByteArray& input);
    ~ApertiumProcess() override;

    // SIGKILL to the whole group while the child has not been reaped (until
    // then its id cannot name another group); idempotent.
    void killGroup();
    bool wasKilled() const { return m_killed; }
    bool hasEnded() const { return m_ended; }
    bool failedToStart() const { return m_failedToStart; }
    bool crashed() const { return m_exitStatus == QProcess::CrashExit; }
    int exitCode() const { return m_exitCode; }
    const QByteArray& standardOutput() const { return m_standardOutput; }
    qsizetype standardErrorSize() const { return m_standardErrorSize; }
    // The child's id, which is also its group's; 0 before it started.
    qint64 processId() const { return m_processId; }

Q_SIGNALS:
    void ended();

private:
    ApertiumProcess() = default;
    void finish();

    QProcess m_process;
    qint64 m_processId = 0;
    bool m_killed = false;
    bool m_ended = false;
    bool m_failedToStart = false;
    QProcess::ExitStatus m_exitStatus = QProcess::NormalExit;
    int m_exitCode = 0;
    QByteArray m_standardOutput;
    qsizetype m_standardErrorSize = 0;
};

// Resumes once the child has ended and been reaped.
QCoro::Task<> apertiumProcessEnded(std::shared_ptr<ApertiumProcess> process);
