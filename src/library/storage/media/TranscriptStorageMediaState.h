#pragma once

#include "library/storage/TranscriptStorage.h"

// The state only this area of the library store touches.
struct TranscriptStorage::MediaState {
    explicit MediaState(TranscriptStorage& storage) : storage(storage) {}
    TranscriptStorage& storage;
};
