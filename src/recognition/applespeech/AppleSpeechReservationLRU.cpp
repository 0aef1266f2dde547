/*
 * Keeps a list of locales ordered by use, where position alone carries the age: the front is the
 * next to evict and the back the latest used. Mutations are plain values that describe one change,
 * which applyTo turns into calls on the list. Lookups are linear scans.
 */
#include "recognition/applespeech/AppleSpeechReservationLRU.h"

#include <algorithm>

AppleSpeechReservationLRU::AppleSpeechReservationLRU(const QStringList& stored) {
    for (const QString& identifier : stored) {
        if (!order.contains(identifier))
            order.append(identifier);
    }
}

void AppleSpeechReservationLRU::touch(const QString& identifier, bool insertIfMissing) {
    const qsizetype at = order.indexOf(identifier);
    if (at >= 0)
        order.removeAt(at);
    else if (!insertIfMissing)
        return;
    order.append(identifier);
}

void AppleSpeechReservationLRU::remove(const QString& identifier) {
    order.removeAll(identifier);
}

// With b, x in the order, a, b, c held by the system and c as a seed, x is dropped, a goes in
// front and c behind, giving a, b, c.
void AppleSpeechReservationLRU::reconcile(const QStringList& systemReserved, const QSet<QString>& seeds) {
    const QSet<QString> held(systemReserved.cbegin(), systemReserved.cend());
    order.erase(std::remove_if(order.begin(), order.end(), [&](const QString& id) { return !held.contains(id); }),
                order.end());
    QStringList unseeded;
    QStringList seeded;
    for (const QString& id : held) {
        if (order.contains(id))
            continue;
        (seeds.contains(id) ? seeded : unseeded).append(id);
    }
    // The new identifiers were collected from a QSet, whose iteration order is not defined;
    // sorting makes the result repeatable.
    std::sort(unseeded.begin(), unseeded.end());
    std::sort(seeded.begin(), seeded.end());
    order = unseeded + order + seeded;
}

std::optional<QString> AppleSpeechReservationLRU::firstEvictable(const QSet<QString>& excluded) const {
    for (const QString& identifier : order) {
        if (!excluded.contains(identifier))
            return identifier;
    }
    return std::nullopt;
}

void AppleSpeechReservationLRUMutation::applyTo(AppleSpeechReservationLRU& lru) const {
    switch (kind) {
    case Kind::touch:
        lru.touch(identifier, true);
        break;
    case Kind::remove:
        lru.remove(identifier);
        break;
    case Kind::moveToFront:
        // Removing first keeps the identifier from appearing twice.
        lru.remove(identifier);
        lru.order.prepend(identifier);
        break;
    case Kind::reconcile:
        lru.reconcile(list, {});
        break;
    }
}
