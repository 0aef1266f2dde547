#pragma once

#include <QString>

#include <functional>

class Clock;
class FileOps;

// What the container migration works with besides its folders and settings.
struct ContainerMigrationContext {
    FileOps& fileOps;
    const Clock& clock;
    // The user's home folder: stored references under it are looked up in the
    // container as well, and log lines redact it.
    QString homePath;
    // H/Library/Containers/com.corvalune.Quietledger.
    QString legacyContainerPath;
    // Runs before the library index is read, so that every save already
    // requested has reached it. Nothing when empty.
    std::function<void()> settlePendingSaves;
    // Runs the index write serialised with the library's own saves; the write
    // runs inline when empty.
    std::function<void(const std::function<void()>&)> runSerialised;
    // Runs after the merged index was written.
    std::function<void()> indexWritten;
};
