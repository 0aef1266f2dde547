#pragma once

#include <QMetaObject>

#include <mutex>
#include <utility>

// The manager a transfer's progress may still reach: cleared when the
// manager goes, under the lock that the transfer's thread posts under.
template <typename Manager>
struct DownloadProgressGate {
    std::mutex lock;
    Manager* manager = nullptr;

    // From the transfer's thread: queues `apply(manager)` on the manager's
    // thread while the manager is there; nothing once it has gone.
    template <typename Apply>
    void post(Apply apply) {
        std::lock_guard guard(lock);
        if (Manager* target = manager)
            QMetaObject::invokeMethod(
                target, [target, apply = std::move(apply)] { apply(*target); }, Qt::QueuedConnection);
    }
};
