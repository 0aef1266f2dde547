#pragma once

#include "library/record/MediaFileChecks.h"

// Asks the file system directly, bypassing the memoised existence cache.
class SystemMediaFileChecks final : public MediaFileChecks {
public:
    bool exists(const QString& path) const override;
    bool isReadable(const QString& path) const override;
    bool opensReadOnly(const QString& path) const override;
};
