#pragma once

#include "core/Error.h"

#include <QString>

#include <optional>

// Free space on the volume of a folder, as an unprivileged writer may use
// it. Nothing when the volume does not say; throws VolumeCapacityError when
// the query fails.
class VolumeCapacity {
public:
    virtual ~VolumeCapacity() = default;
    virtual std::optional<qint64> availableBytes(const QString& folder) = 0;
};

class VolumeCapacityError final : public Error {
public:
    VolumeCapacityError(int errorNumber, const QString& folder);
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    int m_errorNumber;
};
