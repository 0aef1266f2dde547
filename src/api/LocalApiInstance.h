#pragma once

#include <QString>

// Who this process is to local API clients: drawn once per process and
// shared by the server (socket name, discovery record, nonce check) and the
// status method. Design notes: docs/design/local-api.md.
struct LocalApiInstance {
    // A random UUID in its upper-case text form, 36 characters.
    QString instanceNonce;
    qint32 processID = 0;
    // The program path it was started with: argv[0] when absolute, else
    // /proc/self/exe, else "unknown".
    QString executablePath;
    QString appVersion;
    QString appBuild;

    static LocalApiInstance forThisProcess(const QString& argv0, const QString& version);
};
