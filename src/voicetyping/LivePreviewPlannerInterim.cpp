// Interim bodies of the live preview's segmenter, planner and bounded call,
// so that their users build before the real ones land. Each block goes as
// its real body arrives; the file goes with the last block.
#include "voicetyping/BoundedPreviewCall.h"
#include "voicetyping/LivePreviewPlanner.h"

// --- segmenter and planner ---
LivePreviewSegmenter::Config LivePreviewSegmenter::configurationFor(double) { return {}; }
LivePreviewSegmenter::LivePreviewSegmenter() : m_config(Config{}) {}
LivePreviewSegmenter::LivePreviewSegmenter(Config config) : m_config(config) {}
std::vector<float> LivePreviewSegmenter::frameLevels(std::span<const float>, qint64, qint64) const { return {}; }
std::vector<float> LivePreviewSegmenter::frameLevels(std::span<const float>) const { return {}; }
LivePreviewSegmenter::NoiseFloor LivePreviewSegmenter::noiseFloor(std::span<const float>, std::span<const float>) const {
    return {};
}
std::optional<LivePreviewSegmenter::Cut> LivePreviewSegmenter::findCut(std::span<const float>,
                                                                       std::span<const float>) const {
    return std::nullopt;
}
LivePreviewPlanner::LivePreviewPlanner(LivePreviewSegmenter segmenter, qint64 contextMaxSamples)
    : m_segmenter(segmenter), m_contextMaxSamples(contextMaxSamples) {}
void LivePreviewPlanner::appendOpen(std::span<const float> samples) { m_open.insert(m_open.end(), samples.begin(), samples.end()); }
void LivePreviewPlanner::clearOpen() { m_open.clear(); }
void LivePreviewPlanner::clearRecent() { m_recent.clear(); }
std::optional<LivePreviewPlanner::Seal> LivePreviewPlanner::takeSeal() { return std::nullopt; }
std::optional<LivePreviewPlanner::ProvisionalAudio> LivePreviewPlanner::provisionalAudio() const { return std::nullopt; }
std::vector<float> LivePreviewPlanner::contextPrefix(qint64) const { return {}; }
void LivePreviewPlanner::appendRecent(std::span<const float>) {}
// --- end segmenter and planner ---

// --- bounded call ---
QCoro::Task<std::optional<MeetingPreviewCallOutcome>> bounded(double, std::function<double()>,
                                                              BoundedPreviewCallSleep, BoundedPreviewCallWork call) {
    const std::stop_source stop;
    co_return co_await call(stop.get_token());
}
// --- end bounded call ---
