/*
 * Turns per-frame speaker probabilities into timed segments and fits them to a requested number of
 * speakers. collectActivity streams the recording through the diarizer once and gathers a table of
 * 10 ms rows; the later steps read only that table, so changing the count needs no second model
 * run. One run cutter serves the plain segments, the durations that rank slots and both count
 * adjustments. A slot counts as a found speaker only when it owns at least one kept run. Slots are
 * zero-based in the data and one-based in the notes.
 */
#include "speakers/engine/Nemotron3SpeakerDetection.h"

#include "core/CancelledError.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace Nemotron3SpeakerDetection {

namespace {

// Both thresholds are compared with a strict greater-than, so a probability of exactly 0.5 is
// inactive.
constexpr float detectionThreshold = 0.5f;
constexpr float revealThreshold = 0.1f;
constexpr float frameSeconds = 0.01f;
constexpr float minimumRunSeconds = 0.2f;
// Compared with a sum over many frames, not with one probability, so only practically absent
// overlap falls below it.
constexpr float overlapScoreFloor = 0.001f;
constexpr qint64 samplesPerFrame = 160;

// Appends the kept runs of one slot above `threshold`. The lengths and times
// are single precision on purpose: a 20-frame run comes to 0.19999999 and is
// dropped, so the shortest kept run is 21 frames.
void cutSlot(const std::vector<float>& values, qint64 frameCount, qint64 numSpeakers, qint64 slot,
             float threshold, std::vector<Nemotron3Segment>& into) {
    // Minus one means no run is open; zero cannot serve, because a run may start at frame 0.
    qint64 runStart = -1;
    // One step past the last frame, read as inactive, closes a run that
    // reaches the end.
    for (qint64 t = 0; t <= frameCount; ++t) {
        // The bound is tested first, since the extra step at frameCount has no row to read.
        const bool active = t < frameCount && values[std::size_t(t * numSpeakers + slot)] > threshold;
        if (active && runStart < 0) {
            runStart = t;
        } else if (!active && runStart >= 0) {
            // The end frame is exclusive: frames 100 to 120 active close at t = 121, giving 21
            // frames, a length of about 0.21 s and a segment from 1.00 to 1.21 s.
            const float length = float(t - runStart) * frameSeconds;
            if (length >= minimumRunSeconds)
                into.push_back({slot, float(runStart) * frameSeconds, float(t) * frameSeconds});
            // Reset for dropped runs too; otherwise the next run would inherit the old start and
            // swallow the gap.
            runStart = -1;
        }
    }
}

// Callers append slot by slot, so the stable sort leaves segments with equal starts in ascending
// slot order.
std::vector<Segment> widened(std::vector<Nemotron3Segment> raw) {
    std::stable_sort(raw.begin(), raw.end(), [](const Nemotron3Segment& a, const Nemotron3Segment& b) {
        return a.startSeconds < b.startSeconds;
    });
    std::vector<Segment> result;
    result.reserve(raw.size());
    for (const Nemotron3Segment& segment : raw)
        result.push_back({double(segment.startSeconds), double(segment.endSeconds), segment.speakerIndex});
    return result;
}

std::vector<Segment> cutAll(const std::vector<float>& values, qint64 frameCount, qint64 numSpeakers) {
    std::vector<Nemotron3Segment> raw;
    for (qint64 slot = 0; slot < numSpeakers; ++slot)
        cutSlot(values, frameCount, numSpeakers, slot, detectionThreshold, raw);
    return widened(std::move(raw));
}

// Only runs that survive the minimum length count, so a slot with nothing but short bursts
// measures 0.
double keptDuration(const std::vector<float>& values, qint64 frameCount, qint64 numSpeakers, qint64 slot) {
    std::vector<Nemotron3Segment> runs;
    cutSlot(values, frameCount, numSpeakers, slot, detectionThreshold, runs);
    double total = 0;
    for (const Nemotron3Segment& run : runs)
        total += double(run.endSeconds) - double(run.startSeconds);
    return total;
}

// The first slot with the longest kept duration.
qint64 longestSlot(const std::vector<float>& values, qint64 frameCount, qint64 numSpeakers,
                   const std::vector<qint64>& slots) {
    // Needs a non-empty list. The strict comparison below lets the earlier slot win a tie.
    qint64 best = slots.front();
    double bestTotal = keptDuration(values, frameCount, numSpeakers, best);
    for (std::size_t i = 1; i < slots.size(); ++i) {
        const double total = keptDuration(values, frameCount, numSpeakers, slots[i]);
        if (total > bestTotal) {
            best = slots[i];
            bestTotal = total;
        }
    }
    return best;
}

// The set yields ascending order, which the binary search in revealMissing depends on.
std::vector<qint64> distinctSlots(const std::vector<Segment>& list) {
    std::set<qint64> slots;
    for (const Segment& segment : list)
        slots.insert(segment.slot);
    return {slots.begin(), slots.end()};
}

// Folds the slot with the shortest kept duration into another until `target` slots are left.
// Durations are measured anew each round, because a merge can lengthen the receiver. A merge only
// adds active frames to the receiver, so the remaining slots keep a run and the final cut has
// exactly `target` speakers. The target must be at least 1, which leaves `others` with at least
// one slot in each round.
CountResolution mergeSurplus(const Activity& activity, qint64 target, qint64 found,
                             const std::vector<qint64>& foundSlots, const QString& limitNote) {
    std::vector<float> values = activity.values;
    const qint64 frames = activity.frameCount;
    const qint64 width = activity.numSpeakers;
    std::vector<qint64> current = foundSlots;
    QStringList merges;
    while (qint64(current.size()) > target) {
        qint64 least = current.front();
        double leastTotal = keptDuration(values, frames, width, least);
        for (std::size_t i = 1; i < current.size(); ++i) {
            const double total = keptDuration(values, frames, width, current[i]);
            if (total < leastTotal) {
                least = current[i];
                leastTotal = total;
            }
        }
        std::vector<qint64> others;
        std::copy_if(current.begin(), current.end(), std::back_inserter(others),
                     [least](qint64 slot) { return slot != least; });

        // Each score sums another slot's probabilities over the frames where the weakest slot is
        // active: readings of 0.2, 0.1 and 0.3 in three such frames give 0.6. The highest sum
        // marks the slot that most likely shares the voice.
        std::vector<float> scores(others.size(), 0.0f);
        for (qint64 t = 0; t < frames; ++t) {
            const float* row = values.data() + t * width;
            if (row[least] > detectionThreshold) {
                for (std::size_t i = 0; i < others.size(); ++i)
                    scores[i] += row[others[i]];
            }
        }
        const auto largest = std::max_element(scores.begin(), scores.end());
        // Without real overlap the sums say nothing, so the slot with the longest kept duration
        // takes the frames.
        const qint64 into = *largest > overlapScoreFloor ? others[std::size_t(largest - scores.begin())]
                                                         : longestSlot(values, frames, width, others);
        for (qint64 t = 0; t < frames; ++t) {
            float* row = values.data() + t * width;
            // The maximum keeps the value a probability: 0.3 and 0.8 become 0.8. Zeroing the
            // source afterwards keeps it out of the final cut. Two adjoining runs of 15 frames,
            // each too short alone, become one kept run of 30.
            row[into] = std::max(row[into], row[least]);
            row[least] = 0;
        }
        merges.append(u"S%1->S%2"_s.arg(least + 1).arg(into + 1));
        current = std::move(others);
    }
    return {cutAll(values, frames, width),
            u"requested %1 < found %2%3: merged %4"_s.arg(target).arg(found).arg(limitNote, merges.join(u", ")),
            CountOutcome::merged};
}

// Ranks the slots without a kept run by their total probability and cuts the best `target - found`
// of them at 0.1, while the others stay at 0.5. With 4 requested and 2 found, two slots are read
// lower. They may still yield no run of sufficient length, so the result can fall short of the
// request; the note therefore reports the count after the cut, and the outcome is `revealed`
// either way.
CountResolution revealMissing(const Activity& activity, qint64 target, qint64 found,
                              const std::vector<qint64>& foundSlots, const QString& limitNote) {
    const qint64 width = activity.numSpeakers;
    std::vector<double> mass(std::size_t(width), 0.0);
    for (qint64 t = 0; t < activity.frameCount; ++t) {
        for (qint64 s = 0; s < width; ++s)
            mass[std::size_t(s)] += double(activity.values[std::size_t(t * width + s)]);
    }
    std::vector<qint64> missing;
    for (qint64 s = 0; s < width; ++s) {
        if (!std::binary_search(foundSlots.begin(), foundSlots.end(), s))
            missing.push_back(s);
    }
    // Largest mass first; equal masses keep the lower slot ahead.
    std::stable_sort(missing.begin(), missing.end(),
                     [&mass](qint64 a, qint64 b) { return mass[std::size_t(a)] > mass[std::size_t(b)]; });
    // The table may have fewer unused slots than the request asks for, so the minimum keeps the
    // range inside `missing`.
    const std::vector<qint64> extra(missing.begin(),
                                    missing.begin() + std::min<qint64>(target - found, qint64(missing.size())));

    std::vector<Nemotron3Segment> raw;
    for (qint64 s = 0; s < width; ++s) {
        const bool isExtra = std::find(extra.begin(), extra.end(), s) != extra.end();
        cutSlot(activity.values, activity.frameCount, width, s, isExtra ? revealThreshold : detectionThreshold,
                raw);
    }
    std::vector<Segment> result = widened(std::move(raw));
    const qint64 speakers = qint64(distinctSlots(result).size());

    QStringList read;
    for (qint64 slot : extra)
        read.append(QString::number(slot + 1));
    QString note = u"requested %1 > found %2%3: read slots [%4] at 0.1 -> %5 speakers"_s.arg(target)
                       .arg(found)
                       .arg(limitNote, read.join(u", "))
                       .arg(speakers);
    return {std::move(result), std::move(note), CountOutcome::revealed};
}

} // namespace

QString outcomeText(CountOutcome outcome) {
    switch (outcome) {
    case CountOutcome::automatic:
        return u"auto"_s;
    case CountOutcome::unchanged:
        return u"unchanged"_s;
    case CountOutcome::revealed:
        return u"revealed"_s;
    case CountOutcome::merged:
        return u"merged"_s;
    }
    return {};
}

// A total of 1,000,000 gives [0, 480000), [480000, 960000) and [960000, 1000000); a total of 0
// gives no block.
std::vector<std::pair<qint64, qint64>> feedBlocks(qint64 total) {
    std::vector<std::pair<qint64, qint64>> blocks;
    for (qint64 start = 0; start < total; start += feedBlockSamples)
        blocks.emplace_back(start, std::min(start + feedBlockSamples, total));
    return blocks;
}

Activity collectActivity(SpeakerDetectionDiarizer& diarizer, const SpeakerDetectionSampleSource& source,
                         const std::function<void(double)>& progress, std::stop_token stop) {
    diarizer.reset();
    const qint64 total = source.sampleCount();
    Activity activity;
    // A growth hint only: 480,000 samples reserve 3,000 rows of 8 values plus one spare row. Other
    // widths still work, as the vector grows on insertion.
    activity.values.reserve(std::size_t(std::max<qint64>(total / samplesPerFrame, 0) * 8 + 8));
    // Rows are joined in arrival order, and their position alone gives their time. The cut indexes
    // by frameCount, so a chunk's probabilities must hold as many rows as it reports.
    const auto absorb = [&activity](const std::vector<SpeakerActivityChunk>& chunks) {
        for (const SpeakerActivityChunk& chunk : chunks) {
            activity.values.insert(activity.values.end(), chunk.probabilities.begin(), chunk.probabilities.end());
            activity.frameCount += chunk.frameCount;
        }
    };

    // One buffer for the whole pass; a short last block is its first part.
    std::vector<float> buffer(std::size_t(feedBlockSamples), 0.0f);
    for (const auto& [start, end] : feedBlocks(total)) {
        if (stop.stop_requested())
            throw CancelledError();
        const qint64 count = end - start;
        source.copySamples(start, count, buffer.data());
        // The span stops at `count`, so samples of the previous block left behind a short last one
        // are not fed.
        diarizer.appendAudio(std::span<const float>(buffer.data(), std::size_t(count)));
        absorb(diarizer.processAvailable());
        if (progress)
            progress(double(end) / double(std::max<qint64>(total, 1)));
    }
    // Collects the rows still due after the last block, so progress reaches 1.0 before this call.
    // It also runs for an empty source, which reports no progress.
    absorb(diarizer.finish());
    activity.numSpeakers = diarizer.numSpeakers();
    return activity;
}

std::vector<Segment> segments(const Activity& activity) {
    return cutAll(activity.values, activity.frameCount, activity.numSpeakers);
}

CountResolution resolveSpeakerCount(const Activity& activity, qint64 requested, bool automatic) {
    std::vector<Segment> raw = segments(activity);
    if (automatic)
        return {std::move(raw), u"auto"_s, CountOutcome::automatic};

    // A request of 0 becomes 1, as mergeSurplus requires, and 12 becomes 8 with a remark in the
    // note.
    const qint64 target = std::clamp<qint64>(requested, 1, speakerCountLimit);
    const QString limitNote = requested > speakerCountLimit
                                  ? u" (requested %1, model limit %2)"_s.arg(requested).arg(speakerCountLimit)
                                  : QString();
    const std::vector<qint64> foundSlots = distinctSlots(raw);
    const qint64 found = qint64(foundSlots.size());
    if (found == target)
        return {std::move(raw), u"requested %1 = found %1%2"_s.arg(target).arg(limitNote), CountOutcome::unchanged};
    if (found > target)
        return mergeSurplus(activity, target, found, foundSlots, limitNote);
    return revealMissing(activity, target, found, foundSlots, limitNote);
}

} // namespace Nemotron3SpeakerDetection
