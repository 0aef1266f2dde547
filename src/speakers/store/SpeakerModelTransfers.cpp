#include "speakers/store/SpeakerModelTransfers.h"

#include "models/transfer/ResumableModelDownload.h"

void SpeakerModelTransfers::add(const std::shared_ptr<ResumableModelDownload>& transfer) {
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_transfers, [](const auto& held) { return held.expired(); });
    m_transfers.push_back(transfer);
}

void SpeakerModelTransfers::cancelAll() {
    std::vector<std::shared_ptr<ResumableModelDownload>> running;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& held : m_transfers) {
            if (auto transfer = held.lock())
                running.push_back(std::move(transfer));
        }
    }
    // Outside the lock: a cancel waits on nothing, but a transfer ending now
    // may drop its last reference here.
    for (const auto& transfer : running)
        transfer->cancel();
}
