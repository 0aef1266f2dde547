#pragma once

// The library store and the library operations as the storage section uses
// them.
class StorageSettingsActions {
public:
    virtual ~StorageSettingsActions() = default;
};
