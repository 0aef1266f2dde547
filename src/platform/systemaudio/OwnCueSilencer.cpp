#include "platform/systemaudio/OwnCueSilencer.h"

#include "core/Log.h"
#include "platform/pulse/OwnCueLedger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// Named as well: the library's files are compiled in batches.
namespace owncuesilencer {
namespace {

constexpr auto kTag = u"SystemAudio";
// The search runs on every fourth frame's mean: a cue's notes lie far below
// the quarter rate's limit, and a start found within two frames is exact
// enough for a silence with a margin.
constexpr int kStep = 4;
// How far back the ledger is asked: a play older than this cannot sound in
// frames held now.
constexpr double kLookBackSeconds = 10;

// The channels' mean of every kStep consecutive frames, each less the one
// before: the difference tilts the spectrum up, so that voices, whose
// strength lies below the cues' notes, weigh less in the match.
std::vector<double> coarse(const float* values, std::int64_t count, int stride, int channels) {
    std::vector<double> out(std::size_t(count / kStep));
    double previous = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        double sum = 0;
        for (int i = 0; i < kStep; ++i) {
            const float* frame = values + (std::int64_t(k) * kStep + i) * stride;
            for (int channel = 0; channel < channels; ++channel)
                sum += double(frame[channel]);
        }
        const double mean = sum / (kStep * channels);
        out[k] = k == 0 ? 0.0 : mean - previous;
        previous = mean;
    }
    return out;
}

} // namespace
} // namespace owncuesilencer

struct OwnCueSilencer::Pending {
    std::uint64_t id = 0;
    std::shared_ptr<const std::vector<float>> samples;
    // Bounds of the cue's first frame on the monitor's stamps.
    double from = 0;
    double to = 0;
    double seconds = 0;
    // Whether its bounds are known or it is past waiting for them.
    bool decidable = false;

    // The frames the cue can reach, margins included.
    double start() const { return from - kMarginSeconds; }
    double end() const { return to + seconds + kMarginSeconds; }
};

OwnCueSilencer::OwnCueSilencer(const OwnCueLedger& ledger, int rate, int channels)
    : m_ledger(ledger), m_rate(rate), m_channels(channels) {
    if (rate != OwnCueLedger::kRate || channels <= 0)
        throw std::invalid_argument("own cues are silenced at the ledger's rate");
}

std::vector<OwnCueSilencer::Pending> OwnCueSilencer::pendingPlays(double now) const {
    std::vector<Pending> pending;
    for (const OwnCueLedger::Play& play : m_ledger.playsSince(now - owncuesilencer::kLookBackSeconds)) {
        // A play the server has not placed yet may be on this sink.
        if (!play.sink.isEmpty() && play.sink != m_sink)
            continue;
        if (std::find(m_done.begin(), m_done.end(), play.id) != m_done.end() || !play.samples)
            continue;
        Pending entry;
        entry.id = play.id;
        entry.samples = play.samples;
        entry.seconds = play.seconds();
        entry.from = play.earliest - kSearchSeconds;
        const bool waitedEnough = now >= play.begunAt + kUntimedSeconds;
        entry.to = (play.timed() ? play.latest : play.begunAt + kUntimedSeconds) + kSearchSeconds;
        entry.decidable = (play.timed() && !play.sink.isEmpty()) || waitedEnough;
        if (entry.seconds > 0)
            pending.push_back(std::move(entry));
    }
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.from < b.from; });
    return pending;
}

void OwnCueSilencer::push(const QString& sink, const Slice& slice, const SliceSink& out) {
    if (slice.frames <= 0)
        return;
    if (sink != m_sink) {
        flush(out);
        m_sink = sink;
        m_done.clear();
    }
    const double sliceEnd = slice.firstFrameTime + double(slice.frames) / m_rate;
    if (m_held.empty()) {
        // No play began within the look-back: nothing to search for.
        if (m_ledger.lastBegunAt() < slice.arrival - owncuesilencer::kLookBackSeconds) {
            out(slice);
            return;
        }
        const std::vector<Pending> pending = pendingPlays(slice.arrival);
        const bool near = std::any_of(pending.begin(), pending.end(), [&](const Pending& play) {
            return play.start() < sliceEnd && play.end() > slice.firstFrameTime;
        });
        if (!near) {
            out(slice);
            return;
        }
    }
    Held held;
    held.first = std::int64_t(m_samples.size()) / m_channels;
    held.frames = slice.frames;
    held.firstFrameTime = slice.firstFrameTime;
    held.arrival = slice.arrival;
    m_samples.insert(m_samples.end(), slice.samples, slice.samples + slice.frames * m_channels);
    m_held.push_back(held);
    settle(slice.arrival, false, out);
}

void OwnCueSilencer::poll(double now, const SliceSink& out) {
    if (!m_held.empty() && now - m_held.front().arrival > kLongestHoldSeconds)
        settle(now, true, out);
}

void OwnCueSilencer::flush(const SliceSink& out) {
    if (!m_held.empty())
        settle(m_held.back().arrival, true, out);
}

void OwnCueSilencer::settle(double now, bool force, const SliceSink& out) {
    const double heldEnd = heldEndTime();
    const double heldStart = m_held.empty() ? heldEnd : m_held.front().firstFrameTime;
    double keepFrom = std::numeric_limits<double>::infinity();
    for (const Pending& play : pendingPlays(now)) {
        // Frames that went on before the play was known cannot be reached.
        if (play.end() <= heldStart) {
            m_done.push_back(play.id);
            continue;
        }
        // Nothing of it has come in yet: it waits without holding anything,
        // to be looked for in the frames that will.
        if (play.start() >= heldEnd)
            continue;
        if (force || (play.decidable && heldEnd >= play.end())) {
            silence(play, force);
            m_done.push_back(play.id);
            continue;
        }
        keepFrom = std::min(keepFrom, play.start());
    }
    // Forgotten plays' ids go with them.
    if (m_done.size() > 64)
        m_done.erase(m_done.begin(), m_done.end() - 64);
    release(keepFrom, out);
}

void OwnCueSilencer::silence(const Pending& play, bool force) {
    const std::int64_t heldFrames = std::int64_t(m_samples.size()) / m_channels;
    const std::int64_t length =
        std::min<std::int64_t>(std::llround(play.seconds * m_rate), std::int64_t(play.samples->size()));
    const std::int64_t first = frameAt(play.from);
    const std::int64_t last = frameAt(play.to);
    if (length < owncuesilencer::kStep * 8 || heldFrames <= first)
        return;
    // The search covers every start between the bounds; a forced one makes
    // do with the frames there are, as long as half the cue is among them.
    const std::int64_t span = std::min(heldFrames - first, last - first + length);
    const std::vector<double> heard =
        owncuesilencer::coarse(m_samples.data() + first * m_channels, span, m_channels, m_channels);
    const std::vector<double> cue = owncuesilencer::coarse(play.samples->data(), length, 1, 1);
    const auto cueSize = std::int64_t(cue.size());
    std::vector<double> heardEnergy(heard.size() + 1, 0.0);
    for (std::size_t i = 0; i < heard.size(); ++i)
        heardEnergy[i + 1] = heardEnergy[i] + heard[i] * heard[i];
    std::vector<double> cueEnergy(cue.size() + 1, 0.0);
    for (std::size_t i = 0; i < cue.size(); ++i)
        cueEnergy[i + 1] = cueEnergy[i] + cue[i] * cue[i];
    const std::int64_t lags = (last - first) / owncuesilencer::kStep + 1;
    double best = 0;
    std::int64_t bestLag = -1;
    for (std::int64_t lag = 0; lag < lags; ++lag) {
        const std::int64_t overlap = std::min(cueSize, std::int64_t(heard.size()) - lag);
        if (overlap < (force ? cueSize / 2 : cueSize) || overlap <= 0)
            break;
        double dot = 0;
        const double* h = heard.data() + lag;
        for (std::int64_t i = 0; i < overlap; ++i)
            dot += h[i] * cue[std::size_t(i)];
        const double energy = (heardEnergy[std::size_t(lag + overlap)] - heardEnergy[std::size_t(lag)])
                              * cueEnergy[std::size_t(overlap)];
        if (energy <= 0)
            continue;
        const double match = dot / std::sqrt(energy);
        if (match > best) {
            best = match;
            bestLag = lag;
        }
    }
    if (bestLag < 0 || best < kLeastMatch) {
        logLine(owncuesilencer::kTag, u"own cue not found in the system audio sink=%1 match=%2"_s.arg(m_sink).arg(
                                          best, 0, 'f', 2));
        return;
    }
    const std::int64_t start = first + bestLag * owncuesilencer::kStep;
    const auto margin = std::int64_t(std::llround(kMarginSeconds * m_rate));
    const auto ramp = std::int64_t(std::llround(kRampSeconds * m_rate));
    const std::int64_t from = start - margin;
    const std::int64_t to = start + length + margin;
    for (std::int64_t frame = std::max<std::int64_t>(from, 0); frame < std::min(to, heldFrames); ++frame) {
        const std::int64_t inside = std::min(frame - from, to - 1 - frame);
        const double gain = inside >= ramp ? 0.0
                                           : 0.5 + 0.5 * std::cos(std::numbers::pi * double(inside) / double(ramp));
        float* values = m_samples.data() + frame * m_channels;
        for (int channel = 0; channel < m_channels; ++channel)
            values[channel] = float(double(values[channel]) * gain);
    }
    // Where the cue was found against the ledger's earliest bound.
    const double offset = timeAt(start) - (play.from + kSearchSeconds);
    logLine(owncuesilencer::kTag, u"own cue silenced sink=%1 seconds=%2 match=%3 offset_ms=%4"_s.arg(m_sink)
                                      .arg(double(length) / m_rate, 0, 'f', 3)
                                      .arg(best, 0, 'f', 2)
                                      .arg(offset * 1000, 0, 'f', 1));
}

std::int64_t OwnCueSilencer::frameAt(double time) const {
    for (const Held& held : m_held) {
        if (time < held.firstFrameTime)
            return held.first;
        const double end = held.firstFrameTime + double(held.frames) / m_rate;
        if (time < end)
            return held.first
                   + std::clamp<std::int64_t>(std::int64_t(std::floor((time - held.firstFrameTime) * m_rate)), 0,
                                              held.frames - 1);
    }
    return std::int64_t(m_samples.size()) / m_channels;
}

double OwnCueSilencer::timeAt(std::int64_t frame) const {
    for (const Held& held : m_held) {
        if (frame < held.first + held.frames)
            return held.firstFrameTime + double(frame - held.first) / m_rate;
    }
    return heldEndTime();
}

double OwnCueSilencer::heldEndTime() const {
    if (m_held.empty())
        return -std::numeric_limits<double>::infinity();
    const Held& last = m_held.back();
    return last.firstFrameTime + double(last.frames) / m_rate;
}

void OwnCueSilencer::release(double before, const SliceSink& out) {
    std::int64_t released = 0;
    while (!m_held.empty()) {
        const Held& held = m_held.front();
        if (held.firstFrameTime + double(held.frames) / m_rate > before)
            break;
        Slice slice;
        slice.samples = m_samples.data() + held.first * m_channels;
        slice.frames = held.frames;
        slice.firstFrameTime = held.firstFrameTime;
        slice.arrival = held.arrival;
        out(slice);
        released = held.first + held.frames;
        m_held.pop_front();
    }
    if (released == 0)
        return;
    m_samples.erase(m_samples.begin(), m_samples.begin() + released * m_channels);
    for (Held& held : m_held)
        held.first -= released;
}
