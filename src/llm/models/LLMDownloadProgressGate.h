#pragma once

#include <mutex>

class LLMModelManager;

// The manager a transfer's progress may still reach: cleared when the
// manager goes, under the lock that the transfer's thread posts under.
struct LLMDownloadProgressGate {
    std::mutex lock;
    LLMModelManager* manager = nullptr;
};
