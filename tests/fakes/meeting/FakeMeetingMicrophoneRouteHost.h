#pragma once

#include "meeting/capture/MeetingMicrophoneRouteRecovery.h"

#include <utility>
#include <vector>

// The capture side of route recovery: a generation the test moves, segment
// times it sets, a target snapshot it prepares, and a record of the episodes
// begun and the receipts reported.
class FakeMeetingMicrophoneRouteHost final : public MeetingMicrophoneRouteHost {
public:
    struct Report {
        MeetingMicrophoneRestartReceipt receipt;
        double uptime = 0;
    };

    qint64 generation = 1;
    SegmentTimes times;
    bool running = true;
    MeetingMicrophoneRouteTargetSnapshot snapshot;
    std::vector<std::optional<QString>> carriedIntents;
    std::vector<MeetingMicrophoneRestartReason> episodes;
    std::vector<Report> reports;

    bool isCurrentGeneration(qint64 candidate) const override { return candidate == generation; }
    SegmentTimes segmentTimes() const override { return times; }
    bool engineRunning() const override { return running; }
    MeetingMicrophoneRouteTargetSnapshot targetSnapshot(const std::optional<QString>& carried) override {
        carriedIntents.push_back(carried);
        return snapshot;
    }
    void beginEpisode(MeetingMicrophoneRestartReason reason, qint64) override { episodes.push_back(reason); }
    void reportRouteRecovery(const MeetingMicrophoneRestartReceipt& receipt, double uptime) override {
        reports.push_back({receipt, uptime});
    }
};
