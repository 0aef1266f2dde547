#pragma once

#include "support/HangBound.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A Tk text field (Debian's wish) with the keyboard focus, writing what it
// holds into a file of the test's after every change. Tk names no process
// on its windows (no _NET_WM_PID), so the window list knows it by its window.
class TkTextWindow {
public:
    explicit TkTextWindow(const QString& display) {
        const QString script = m_folder.filePath(QStringLiteral("field.tcl"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("text .t -width 40 -height 4\n"
                                  "pack .t\n"
                                  "proc save {} {\n"
                                  "    set out [open {%1} w]\n"
                                  "    puts -nonewline $out [.t get 1.0 {end -1c}]\n"
                                  "    close $out\n"
                                  "    .t edit modified 0\n"
                                  "}\n"
                                  "bind .t <<Modified>> save\n"
                                  "focus -force .t\n"
                                  "tkwait visibility .t\n"
                                  "close [open {%2} w]\n")
                       .arg(m_folder.filePath(QStringLiteral("typed")), m_folder.filePath(QStringLiteral("ready")))
                       .toUtf8());
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("wish"), {script});
    }
    ~TkTextWindow() { quit(); }
    TkTextWindow(const TkTextWindow&) = delete;
    TkTextWindow& operator=(const TkTextWindow&) = delete;

    bool waitUntilReady() {
        return spinUntil([&] {
            return QFile::exists(m_folder.filePath(QStringLiteral("ready"))) ||
                   m_process.state() == QProcess::NotRunning;
        }) && m_process.state() == QProcess::Running;
    }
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
