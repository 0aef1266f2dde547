#pragma once

#include "platform/volume/VolumeCapacity.h"

// statvfs: the blocks available to unprivileged users times the fragment size.
class StatvfsVolumeCapacity final : public VolumeCapacity {
public:
    std::optional<qint64> availableBytes(const QString& folder) override;
    static StatvfsVolumeCapacity& shared();
};
