/*
 * Measures the volume of the nearest existing folder, so a models folder not yet created can still
 * be asked about.
 */
#include "models/ModelDiskCapacity.h"

#include "models/ModelDiskSpacePolicy.h"
#include "platform/volume/VolumeCapacity.h"

#include <cerrno>

VolumeModelDiskCapacity::VolumeModelDiskCapacity(VolumeCapacity& volumes, FileOps& files)
    : m_volumes(volumes), m_files(files) {}

std::optional<qint64> VolumeModelDiskCapacity::availableCapacity(const QString& location) {
    const std::optional<QString> existing = ModelDiskSpacePolicy::nearestExistingLocation(m_files, location);
    // Throws where ModelDiskSpacePolicy::availableCapacity would answer none, so callers can tell
    // a failure from a missing figure.
    if (!existing)
        throw VolumeCapacityError(ENOENT, location);
    return m_volumes.availableBytes(*existing);
}
