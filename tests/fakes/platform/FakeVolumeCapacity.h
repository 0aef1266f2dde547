#pragma once

#include "platform/volume/VolumeCapacity.h"

#include <QStringList>

#include <mutex>
#include <optional>

// Free space that tests set: a figure, no figure at all, or a failing query.
class FakeVolumeCapacity final : public VolumeCapacity {
public:
    std::optional<qint64> available = qint64(1) << 40;
    // When set, the query fails with this errno.
    std::optional<int> failWith;

    std::optional<qint64> availableBytes(const QString& folder) override {
        std::lock_guard lock(m_lock);
        m_asked.append(folder);
        if (failWith)
            throw VolumeCapacityError(*failWith, folder);
        return available;
    }
    QStringList asked() const {
        std::lock_guard lock(m_lock);
        return m_asked;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_asked;
};
