/*
 * Starts a program through a local QProcess, which can be destroyed on return because a detached
 * child is not tied to it.
 */
#include "platform/process/DetachedProcessLauncher.h"

#include <QProcess>

std::optional<QString> QProcessDetachedLauncher::startDetached(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return std::nullopt;
    return process.errorString();
}
