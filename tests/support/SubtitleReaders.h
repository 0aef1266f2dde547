#pragma once

#include "support/HangBound.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Outside readers of the subtitle files the program writes: ffprobe and a
// strict python3-webvtt script, run as child programs.
struct SubtitleReaderRun {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// A reader that crashed or hung has exit code -1.
inline SubtitleReaderRun runSubtitleReader(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.start(program, arguments);
    SubtitleReaderRun run;
    if (!child.waitForFinished(kHangBoundMs) || child.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = child.exitCode();
    run.output = child.readAllStandardOutput();
    run.errors = child.readAllStandardError();
    return run;
}

// Debian's interpreter, which has Debian's python3-webvtt, before any other
// python3 on PATH.
inline QString webVttPython() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// What is missing for the WebVTT reader `script` (which answers "--check"),
// or empty.
inline QString missingWebVttReader(const QString& script) {
    const QString python = webVttPython();
    if (python.isEmpty())
        return QStringLiteral("python3");
    return runSubtitleReader(python, {script, QStringLiteral("--check")}).exitCode == 0 ? QString()
                                                                                         : QStringLiteral("python3-webvtt");
}
