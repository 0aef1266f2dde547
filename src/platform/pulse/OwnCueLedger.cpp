#include "platform/pulse/OwnCueLedger.h"

#include <algorithm>

double OwnCueLedger::Play::seconds() const {
    const double whole = samples ? double(samples->size()) / kRate : 0.0;
    if (cutAt == kNotYet)
        return whole;
    // What had reached the sink by the cut still sounds: up to the sink's
    // latency past it, which `latest - earliest` bounds.
    const double reached = cutAt - earliest + (timed() ? latest - earliest : 0.0);
    return std::clamp(reached, 0.0, whole);
}

std::uint64_t OwnCueLedger::begin(std::shared_ptr<const std::vector<float>> samples, double now) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_plays, [&](const Play& play) { return play.begunAt < now - kKeepSeconds; });
    Play play;
    play.id = ++m_lastId;
    play.samples = std::move(samples);
    play.begunAt = now;
    play.earliest = now;
    m_plays.push_back(std::move(play));
    // Two players may read the clock in one order and take the lock in the
    // other: the newest begin stays the one kept.
    if (now > m_lastBegunAt.load(std::memory_order_relaxed))
        m_lastBegunAt.store(now, std::memory_order_release);
    return m_lastId;
}

void OwnCueLedger::place(std::uint64_t id, const QString& sink) {
    std::lock_guard guard(m_lock);
    for (Play& play : m_plays) {
        if (play.id == id)
            play.sink = sink;
    }
}

void OwnCueLedger::time(std::uint64_t id, double earliest, double latest) {
    std::lock_guard guard(m_lock);
    for (Play& play : m_plays) {
        if (play.id != id)
            continue;
        // Never before the play itself.
        play.earliest = std::max(earliest, play.begunAt);
        play.latest = std::max(latest, play.earliest);
    }
}

void OwnCueLedger::cut(std::uint64_t id, double at) {
    std::lock_guard guard(m_lock);
    for (Play& play : m_plays) {
        if (play.id == id && play.cutAt == kNotYet)
            play.cutAt = at;
    }
}

void OwnCueLedger::forget(std::uint64_t id) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_plays, [&](const Play& play) { return play.id == id; });
}

std::vector<OwnCueLedger::Play> OwnCueLedger::playsSince(double since) const {
    std::lock_guard guard(m_lock);
    std::vector<Play> plays;
    for (const Play& play : m_plays) {
        if (play.begunAt >= since)
            plays.push_back(play);
    }
    return plays;
}
