#pragma once

#include "support/HangBound.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A program on a test's X server that receives typed text and writes what
// it holds into the file "typed" of a folder of the test's, after creating
// "ready" there once it can take keys. The programs differ only in how they
// are started.
class TypingTargetProgram {
public:
    ~TypingTargetProgram() { quit(); }
    TypingTargetProgram(const TypingTargetProgram&) = delete;
    TypingTargetProgram& operator=(const TypingTargetProgram&) = delete;

    bool waitUntilReady() {
        return spinUntil([&] {
            return QFile::exists(m_folder.filePath(QStringLiteral("ready"))) ||
                   m_process.state() == QProcess::NotRunning;
        }) && m_process.state() == QProcess::Running;
    }
    qint32 processID() const { return static_cast<qint32>(m_process.processId()); }
    QString typed() const {
        QFile file(m_folder.filePath(QStringLiteral("typed")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitForTyped(const QString& expected) const {
        return spinUntil([&] { return typed() == expected; });
    }
    void quit() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kHangBoundMs))
            m_process.kill();
        m_process.waitForFinished(kHangBoundMs);
    }

protected:
    TypingTargetProgram() = default;
    QString file(const QString& name) const { return m_folder.filePath(name); }
    void start(const QString& display, const QString& program, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, arguments);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};
