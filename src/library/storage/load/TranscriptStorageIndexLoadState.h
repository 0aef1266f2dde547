#pragma once

#include "core/SerialExecutor.h"
#include "library/storage/TranscriptStorage.h"

#include <memory>
#include <mutex>

// A load's way to the index file, as the GUI thread found it.
struct TranscriptStorage::IndexReadPlan {
    QString folder;
    QString indexFile;
    // The folder was found unreachable, yet the file appeared: it is read,
    // but saves stay out.
    bool failedHere = false;
};

// The state only this area of the library store touches.
struct TranscriptStorage::IndexLoadState {
    explicit IndexLoadState(TranscriptStorage& storage) : storage(storage) {}
    TranscriptStorage& storage;

    // Written by the load on the GUI thread; the clean-ups may read it from
    // their detached tasks.
    mutable std::mutex quarantineLock;
    QuarantinedMediaReferences quarantinedMediaReferences;

    // Reads and decodes the index off the GUI thread; made on first use.
    SerialExecutor& reader() {
        if (!m_reader)
            m_reader = std::make_unique<SerialExecutor>(QStringLiteral("com.murmurscribe.library.index-load"));
        return *m_reader;
    }

private:
    std::unique_ptr<SerialExecutor> m_reader;
};
