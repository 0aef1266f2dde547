/*
 * Runs the loaded model over an audio source and settles its answer against an optional speaker
 * count. diarize passes the model a clamped count, and reconcile then picks the automatic
 * clustering or the counted one, renaming the latter's slots so that speakers keep their numbers.
 * The automatic segments are kept as rawSegments in every case. reconcile works on the answer
 * alone and touches no model state.
 */
#include "speakers/engine/OnnxSpeakerDiarizer.h"

#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

namespace detection = Nemotron3SpeakerDetection;

// Converts the runner's segments to the detection type and orders them by start time. The sort is
// stable, so segments that start together stay in the runner's order.
std::vector<detection::Segment> widened(const std::vector<SpeakerDiarizationSegment>& segments) {
    std::vector<detection::Segment> result;
    result.reserve(segments.size());
    for (const SpeakerDiarizationSegment& segment : segments)
        result.push_back({double(segment.start), double(segment.end), qint64(segment.speaker)});
    std::stable_sort(result.begin(), result.end(),
                     [](const detection::Segment& a, const detection::Segment& b) { return a.start < b.start; });
    return result;
}

// The set iterates in ascending order, which relabel relies on when it hands out free names and
// reconcile when it lists merges.
std::set<qint64> distinctSlots(const std::vector<detection::Segment>& segments) {
    std::set<qint64> slots;
    for (const detection::Segment& segment : segments)
        slots.insert(segment.slot);
    return slots;
}

// Seconds both clusterings give to each (first slot, second slot) pair.
std::map<std::pair<qint64, qint64>, double> overlaps(const std::vector<detection::Segment>& first,
                                                     const std::vector<detection::Segment>& second) {
    std::map<std::pair<qint64, qint64>, double> seconds;
    for (const detection::Segment& a : first) {
        for (const detection::Segment& b : second) {
            // Negative when the segments are apart and zero when they only touch; neither makes an
            // entry, so a pair in the map has truly shared time. Segments 0 to 5 s and 3 to 8 s
            // add 2 s.
            const double shared = std::min(a.end, b.end) - std::max(a.start, b.start);
            if (shared > 0)
                seconds[{a.slot, b.slot}] += shared;
        }
    }
    return seconds;
}

// The second clustering's slots renamed after the first's, so that a speaker
// keeps its number from an automatic run to a counted one: pairs are matched
// by the most shared time first, and a slot the first clustering has no
// match for takes the lowest number no matched slot uses. Gives the renamed
// segments and, per first slot, the renamed slot it shares most time with.
struct Relabelled {
    std::vector<detection::Segment> segments;
    std::set<qint64> kept;             // first slots a second slot is named after
    std::map<qint64, qint64> mostWith; // first slot -> the renamed slot it shares most time with
};

// Example: the first clustering has slot 0 at 0-10 s, slot 1 at 10-14 s and slot 2 at 14-20 s; the
// second has slot 1 at 0-10 s and slot 0 at 10-20 s. The pairs sort as 10 s (0, 1), 6 s (2, 0) and
// 4 s (1, 0). Second slot 1 is named 0 and second slot 0 is named 2; the last pair finds its
// second slot taken. First slot 1 is therefore not kept, and mostWith sends it to 2.
Relabelled relabel(const std::vector<detection::Segment>& first, const std::vector<detection::Segment>& second) {
    const std::map<std::pair<qint64, qint64>, double> shared = overlaps(first, second);
    std::vector<std::tuple<double, qint64, qint64>> pairs;
    for (const auto& [slots, seconds] : shared)
        pairs.emplace_back(seconds, slots.first, slots.second);
    // Most shared time first; ties by the lower first, then second slot.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });

    std::map<qint64, qint64> names; // second slot -> name
    Relabelled result;
    std::set<qint64> usedNames;
    for (const auto& [seconds, from, to] : pairs) {
        // Keeps the matching one to one: each second slot gets one name, and each first slot gives
        // its name away once.
        if (names.contains(to) || result.kept.contains(from))
            continue;
        names[to] = from;
        result.kept.insert(from);
        usedNames.insert(from);
    }
    // Names can have gaps after the matching. If 0 and 2 are taken, the first unmatched slot gets
    // 1 and the next gets 3. The counter never has to step back, because names are only added.
    qint64 next = 0;
    for (qint64 slot : distinctSlots(second)) {
        if (names.contains(slot))
            continue;
        while (usedNames.contains(next))
            ++next;
        names[slot] = next;
        usedNames.insert(next);
    }
    for (detection::Segment segment : second) {
        segment.slot = names[segment.slot];
        result.segments.push_back(segment);
    }
    std::map<qint64, double> best;
    for (const auto& [seconds, from, to] : pairs) {
        // Pairs come in descending order, so the first one seen for a slot wins and ties keep the
        // lower second slot. A kept slot may still point at another name here, when its best
        // partner went to a slot sharing more time. A first slot without any overlap gets no
        // entry.
        if (!best.contains(from) || seconds > best[from]) {
            best[from] = seconds;
            result.mostWith[from] = names[to];
        }
    }
    return result;
}

} // namespace

OnnxSpeakerDiarizer::OnnxSpeakerDiarizer(std::unique_ptr<LoadedSpeakerDiarizationModel> model)
    : m_model(std::move(model)) {}

OnnxSpeakerDiarizer::~OnnxSpeakerDiarizer() = default;

SpeakerDiarizerDescription OnnxSpeakerDiarizer::description(const OnnxDiarizerConfig& config,
                                                            const QStringList& fileNames, int threads) {
    SpeakerDiarizerDescription description;
    description.engine = u"sherpa-onnx"_s;
    description.modelName = fileNames.join(u'+');
    description.computeUnits = u"cpu"_s;
    // Widening keeps the float's rounding, so 0.2f is reported as a double slightly above 0.2.
    description.clusteringThreshold = double(config.clusteringThreshold);
    description.minimumSegmentDurationSeconds = double(config.minDurationOn);
    description.countMethod = u"clustering"_s;
    description.logLabel =
        u"pyannote segmentation 3.0 + 3D-Speaker ERes2Net base, cpu threads=%1"_s.arg(threads);
    return description;
}

// Zero and negative requests become 1, and larger ones stop at the model limit. diarize and
// reconcile both go through here, so the count asked of the model is the one its answer is
// compared with.
int OnnxSpeakerDiarizer::clusterCount(int requested) {
    return int(std::clamp<qint64>(requested, 1, detection::speakerCountLimit));
}

SpeakerDiarization OnnxSpeakerDiarizer::reconcile(const SpeakerDiarizationAnswer& answer,
                                                  std::optional<int> speakerCount) {
    SpeakerDiarization result;
    result.rawSegments = widened(answer.automatic.segments);
    if (!speakerCount) {
        result.resolution = {result.rawSegments, u"auto"_s, detection::CountOutcome::automatic};
        return result;
    }
    const qint64 requested = *speakerCount;
    const qint64 target = clusterCount(*speakerCount);
    // Only a request above the limit is noted; one raised to 1 leaves no trace in the text.
    const QString limitNote = requested > detection::speakerCountLimit
                                  ? u" (requested %1, model limit %2)"_s.arg(requested).arg(detection::speakerCountLimit)
                                  : QString();
    const std::set<qint64> foundSlots = distinctSlots(result.rawSegments);
    const qint64 found = qint64(foundSlots.size());
    if (found == target) {
        // The threshold's cut already has the count: no second clustering.
        result.resolution = {result.rawSegments, u"requested %1 = found %1%2"_s.arg(target).arg(limitNote),
                             detection::CountOutcome::unchanged};
        return result;
    }
    // The runner leaves the second clustering out when its own count of the
    // first already matched; the first then stands for both.
    const Relabelled counted =
        relabel(result.rawSegments, answer.requested ? widened(answer.requested->segments) : result.rawSegments);
    if (found > target) {
        QStringList merges;
        for (qint64 slot : foundSlots) {
            // A kept slot still has its own name in the result, so it was not merged away. A slot
            // with no shared time has no destination to show and is left out of the note. Numbers
            // are printed from 1, so slot 1 going to slot 2 reads S2->S3.
            if (counted.kept.contains(slot) || !counted.mostWith.contains(slot))
                continue;
            merges.append(u"S%1->S%2"_s.arg(slot + 1).arg(counted.mostWith.at(slot) + 1));
        }
        result.resolution = {counted.segments,
                             u"requested %1 < found %2%3: merged %4"_s.arg(target).arg(found).arg(limitNote,
                                                                                             merges.join(u", ")),
                             detection::CountOutcome::merged};
        return result;
    }
    // Counted from the segments rather than taken from the request, as the clustering may end with
    // another number: a request for 4 can read "clustered into 4 -> 3 speakers".
    const qint64 speakers = qint64(distinctSlots(counted.segments).size());
    result.resolution = {counted.segments,
                         u"requested %1 > found %2%3: clustered into %1 -> %4 speakers"_s.arg(target)
                             .arg(found)
                             .arg(limitNote)
                             .arg(speakers),
                         detection::CountOutcome::revealed};
    return result;
}

SpeakerDiarization OnnxSpeakerDiarizer::diarize(const SpeakerDetectionSampleSource& audio,
                                                std::optional<int> speakerCount,
                                                const std::function<void(double)>& progress, std::stop_token stop) {
    const auto read = [&audio](qint64 start, qint64 count, float* destination) {
        audio.copySamples(start, count, destination);
    };
    // No count stays no count, which asks the model for the automatic clustering alone.
    const std::optional<int> clusters = speakerCount ? std::optional<int>(clusterCount(*speakerCount)) : std::nullopt;
    const SpeakerDiarizationAnswer answer =
        m_model->diarize(audio.sampleCount(), read, clusters, progress, std::move(stop));
    // Gets the count as requested, not the clamped one, so that the note can name a request above
    // the limit.
    return reconcile(answer, speakerCount);
}

bool OnnxSpeakerDiarizer::isUsable() const {
    return m_model->isAlive();
}
