#pragma once

#include "library/record/MessageAudioReferences.h"
#include "library/storage/TranscriptStorage.h"

// The container migration keeps nothing between runs: the settings hold its
// bookkeeping. These are its views of the store's other areas.
struct TranscriptStorage::MigrationState {
    explicit MigrationState(TranscriptStorage& storage) : storage(storage) {}

    // Stored media references of that edition are also looked up in CONTAINER/Data.
    LegacyMediaLocations mediaLocations() const;
    // Both flags of the container library's verdict, read together.
    bool containerLibraryReadRefusedInFallback() const;

    TranscriptStorage& storage;
};
