#pragma once

#include "support/HangBound.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// xterm running `cat` into a file of the test's, as a terminal application
// without AT-SPI. The terminal passes each key on at once (no line editing),
// so the file shows what arrived as it arrives.
class XtermWithCat {
public:
    explicit XtermWithCat(const QString& display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        const QString script = QStringLiteral("stty -icanon && : > '%1' && exec cat > '%2'")
                                   .arg(m_folder.filePath(QStringLiteral("ready")),
                                        m_folder.filePath(QStringLiteral("typed")));
        m_process.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                  script});
    }
    ~XtermWithCat() { quit(); }
    XtermWithCat(const XtermWithCat&) = delete;
    XtermWithCat& operator=(const XtermWithCat&) = delete;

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

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};
