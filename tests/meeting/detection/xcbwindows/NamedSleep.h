#pragma once

#include "platform/process/ProcessInstances.h"
#include "support/HangBound.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// A process that runs an executable of the given file name, as an
// application of that name would: a copy of `sleep`, running it once the
// object is made and stopped with the object. Its windows are made by the
// test and name it by _NET_WM_PID.
class NamedSleep {
public:
    explicit NamedSleep(const QString& executableName) {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (sleep.isEmpty() || !m_folder.isValid())
            return;
        const QString copy = m_folder.filePath(executableName);
        if (!QFile::copy(sleep, copy) || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner))
            return;
        m_process.start(copy, {QStringLiteral("600")});
        if (!m_process.waitForStarted(kHangBoundMs))
            return;
        // The exec that gives the child its executable may still be under
        // way when QProcess reports it started: until then the window source
        // names the test program, or nothing, as the window's application.
        m_started = spinUntil([&] { return ProcessInstances::executableFileName(pid()) == executableName; });
    }
    ~NamedSleep() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(kHangBoundMs);
    }
    NamedSleep(const NamedSleep&) = delete;
    NamedSleep& operator=(const NamedSleep&) = delete;

    bool isRunning() const { return m_started; }
    quint32 pid() const { return static_cast<quint32>(m_process.processId()); }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    bool m_started = false;
};
