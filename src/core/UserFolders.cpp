/*
 * Derives per-user folders from environment variables, treating an empty or relative value as
 * unset.
 */
#include "core/UserFolders.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

QString UserFolders::stateFolder(const QString& applicationName) {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u"/.local/state"_s;
    return base + u'/' + applicationName;
}

QString UserFolders::runtimeFolder(const QString& applicationName) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The application name enters only the fallback; the runtime directory itself is returned
    // bare.
    if (runtime.isEmpty() || QDir::isRelativePath(runtime))
        return stateFolder(applicationName);
    return runtime;
}
