/*
 * Builds a fresh identity record for the running process from a random nonce, the process id, a
 * usable program path and the version text.
 */
#include "api/LocalApiInstance.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

LocalApiInstance LocalApiInstance::forThisProcess(const QString& argv0, const QString& version) {
    LocalApiInstance instance;
    instance.instanceNonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    instance.processID = static_cast<qint32>(::getpid());
    if (!argv0.isEmpty() && QDir::isAbsolutePath(argv0)) {
        instance.executablePath = argv0;
    } else {
        // A relative argv[0] means nothing to a client in another folder.
        const QString resolved = QFile::symLinkTarget(u"/proc/self/exe"_s);
        // An empty result means the link could not be read.
        instance.executablePath = resolved.isEmpty() ? u"unknown"_s : resolved;
    }
    // An empty version becomes "0", and the build number repeats whatever the version ended up as.
    instance.appVersion = version.isEmpty() ? u"0"_s : version;
    instance.appBuild = instance.appVersion;
    return instance;
}
