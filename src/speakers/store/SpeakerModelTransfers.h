#pragma once

#include <memory>
#include <mutex>
#include <vector>

class ResumableModelDownload;

// The transfers a speaker model store has in flight, held weakly so that a
// cancel reaches every one still running. Safe from any thread.
class SpeakerModelTransfers {
public:
    void add(const std::shared_ptr<ResumableModelDownload>& transfer);
    // Must not be called from a transfer's own progress handler.
    void cancelAll();

private:
    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<std::weak_ptr<ResumableModelDownload>> m_transfers;
};
