#pragma once

#include "library/storage/TranscriptStorage.h"

#include <mutex>

// The state only this area of the library store touches.
struct TranscriptStorage::IndexLoadState {
    explicit IndexLoadState(TranscriptStorage& storage) : storage(storage) {}
    TranscriptStorage& storage;

    // Written by the load on the GUI thread; the clean-ups may read it from
    // their detached tasks.
    mutable std::mutex quarantineLock;
    QuarantinedMediaReferences quarantinedMediaReferences;
};
