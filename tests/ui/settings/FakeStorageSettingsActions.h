#pragma once

#include "ui/settings/StorageSettingsActions.h"

// The library store and operations as the storage section sees them,
// scripted by the test, recording what it was asked.
class FakeStorageSettingsActions final : public StorageSettingsActions {
public:
};
