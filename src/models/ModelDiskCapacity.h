#pragma once

#include <QString>

#include <optional>

class FileOps;
class VolumeCapacity;

// The unit of the free and needed space that the model manager shows and its
// errors report.
inline constexpr double kBytesPerGiB = 1073741824.0;

// The free space a model install may use on the volume of a location: the
// location itself, or the nearest folder above it that exists. Nothing when
// the volume gives no figure; throws VolumeCapacityError when it cannot be
// measured.
class ModelDiskCapacity {
public:
    virtual ~ModelDiskCapacity() = default;
    virtual std::optional<qint64> availableCapacity(const QString& location) = 0;
};

class VolumeModelDiskCapacity final : public ModelDiskCapacity {
public:
    VolumeModelDiskCapacity(VolumeCapacity& volumes, FileOps& files);
    std::optional<qint64> availableCapacity(const QString& location) override;

private:
    VolumeCapacity& m_volumes;
    FileOps& m_files;
};
