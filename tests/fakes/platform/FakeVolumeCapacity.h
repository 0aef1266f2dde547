#pragma once

#include "platform/volume/VolumeCapacity.h"

#include <QMap>
#include <QStringList>

#include <mutex>
#include <optional>

// Free space that tests set: a figure, no figure at all, or a failing query.
class FakeVolumeCapacity final : public VolumeCapacity {
public:
    std::optional<qint64> available = qint64(1) << 40;
    // Figures of particular folders, asked by exact path; `available` for the rest.
    QMap<QString, qint64> availableByFolder;
    // When set, the query fails with this errno.
    std::optional<int> failWith;

    std::optional<qint64> availableBytes(const QString& folder) override {
        std::lock_guard lock(m_lock);
        m_asked.append(folder);
        if (failWith)
            throw VolumeCapacityError(*failWith, folder);
        const auto figure = availableByFolder.constFind(folder);
        return figure != availableByFolder.constEnd() ? std::optional<qint64>(*figure) : available;
    }
    QStringList asked() const {
        std::lock_guard lock(m_lock);
        return m_asked;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_asked;
};
