#pragma once

#include <mutex>

class ModelManager;

// The manager a transfer's progress may still reach: cleared when the
// manager goes, under the lock that the transfer's thread posts under.
struct DownloadProgressGate {
    std::mutex lock;
    ModelManager* manager = nullptr;
};
