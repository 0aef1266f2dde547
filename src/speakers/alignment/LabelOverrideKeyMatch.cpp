/*
 * Pairs stored correction keys with the keys of a rebuilt alignment, first by exact text and then
 * by nearly equal times. `parse` cuts a key into a fixed part and a list of times, and grouping by
 * the fixed part limits the time comparison to keys of one form and piece index. `resolve` builds
 * a one-to-one mapping: exact matches take their stored key out of play, then the remaining
 * candidates are sorted and handed out greedily. `groupByFixed` and `matchingKeys` divide the same
 * work for looking up single keys, where one key may have several matches.
 */
#include "speakers/alignment/LabelOverrideKeyMatch.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

constexpr QStringView kMatchedCurrentKeyPrefix = u"aligned2:";
constexpr QStringView kMatchedLegacyKeyPrefix = u"aligned:";

// An optional sign and ASCII digits, within 64 bits.
std::optional<qint64> parseOverrideKeyInteger(QStringView text) {
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    // toLongLong ignores surrounding whitespace, so without this check " 12" would pass as 12.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Reads a "1000-2000" pair. "-5-10" splits into three parts and is refused. When the second number
// fails, the first is already in `times`; `parse` then drops the whole list.
bool appendOverrideKeyTimes(QStringView text, QList<qint64>& times) {
    const QList<QStringView> parts = text.split(u'-');
    if (parts.size() != 2)
        return false;
    for (QStringView part : parts) {
        const std::optional<qint64> value = parseOverrideKeyInteger(part);
        if (!value)
            return false;
        times.append(*value);
    }
    return true;
}

// Unsigned arithmetic gives the true distance of any two 64-bit values.
quint64 overrideKeyTimeDistance(qint64 a, qint64 b) {
    return a >= b ? static_cast<quint64>(a) - static_cast<quint64>(b)
                  : static_cast<quint64>(b) - static_cast<quint64>(a);
}

// The summed distance when every time lies within 1 ms of its partner.
std::optional<qint64> overrideKeyDistanceWithinOneMs(const LabelOverrideKeyMatch::Parsed& a,
                                           const LabelOverrideKeyMatch::Parsed& b) {
    if (a.fixed != b.fixed || a.times.size() != b.times.size())
        return std::nullopt;
    qint64 total = 0;
    for (qsizetype i = 0; i < a.times.size(); ++i) {
        const quint64 distance = overrideKeyTimeDistance(a.times[i], b.times[i]);
        // The limit holds for each time, not for the sum: four times that are each 1 ms off still
        // match with a total of 4, while a single time 2 ms off rules the pair out.
        if (distance > 1)
            return std::nullopt;
        total += static_cast<qint64>(distance);
    }
    return total;
}

struct OverrideKeyMatchCandidate {
    qint64 difference = 0;
    qsizetype position = 0;
    QString overrideKey;
    QString projectionKey;
};

} // namespace

namespace LabelOverrideKeyMatch {

std::optional<Parsed> parse(const QString& key) {
    if (key.startsWith(kMatchedCurrentKeyPrefix)) {
        const QList<QStringView> parts = QStringView(key).sliced(kMatchedCurrentKeyPrefix.size()).split(u':');
        if (parts.size() != 3 || !parseOverrideKeyInteger(parts[1]))
            return std::nullopt;
        // "aligned2:1000-2000:3:1200-1500" gives the fixed part "aligned2:3" and the times 1000,
        // 2000, 1200, 1500. The index is kept as written, so "03" and "3" do not match.
        Parsed parsed{kMatchedCurrentKeyPrefix.toString() + parts[1].toString(), {}};
        if (!appendOverrideKeyTimes(parts[0], parsed.times) || !appendOverrideKeyTimes(parts[2], parsed.times))
            return std::nullopt;
        return parsed;
    }
    if (key.startsWith(kMatchedLegacyKeyPrefix)) {
        const QList<QStringView> parts = QStringView(key).sliced(kMatchedLegacyKeyPrefix.size()).split(u':');
        // Here the index comes first and colons separate the times, so they may be negative:
        // "aligned:3:1200:1500" gives "aligned:3" with 1200 and 1500.
        if (parts.size() != 3 || !parseOverrideKeyInteger(parts[0]))
            return std::nullopt;
        const std::optional<qint64> start = parseOverrideKeyInteger(parts[1]);
        const std::optional<qint64> end = parseOverrideKeyInteger(parts[2]);
        if (!start || !end)
            return std::nullopt;
        return Parsed{kMatchedLegacyKeyPrefix.toString() + parts[0].toString(), {*start, *end}};
    }
    return std::nullopt;
}

QHash<QString, QString> resolve(const QStringList& overrideKeys, const QStringList& projectionKeys) {
    // Repeated projection keys collapse to their first place, and that place later decides ties.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& key : projectionKeys) {
        if (!seen.contains(key)) {
            seen.insert(key);
            distinct.append(key);
        }
    }

    // Exact matches come first, through a set, so that only the keys left
    // without one are ever parsed.
    const QSet<QString> stored(overrideKeys.cbegin(), overrideKeys.cend());
    QHash<QString, QString> mapping;
    QSet<QString> used;
    for (const QString& key : std::as_const(distinct)) {
        if (stored.contains(key)) {
            mapping.insert(key, key);
            used.insert(key);
        }
    }
    // A stored key with an exact match is withdrawn here, so a neighbour within 1 ms can't claim
    // it too.
    QSet<QString> leftOver = stored;
    leftOver.subtract(used);
    if (leftOver.isEmpty())
        return mapping;

    QHash<QString, QList<GroupedKey>> groups;
    for (const QString& key : std::as_const(leftOver)) {
        // The group is looked up before the arguments are evaluated, so `fixed` is read before the
        // move empties it.
        if (std::optional<Parsed> parsed = parse(key))
            groups[parsed->fixed].append(GroupedKey{key, std::move(*parsed)});
    }
    if (groups.isEmpty())
        return mapping;

    std::vector<OverrideKeyMatchCandidate> candidates;
    for (qsizetype position = 0; position < distinct.size(); ++position) {
        const QString& key = distinct[position];
        if (mapping.contains(key))
            continue;
        const std::optional<Parsed> parsed = parse(key);
        if (!parsed)
            continue;
        const auto group = groups.constFind(parsed->fixed);
        if (group == groups.cend())
            continue;
        for (const GroupedKey& storedKey : *group) {
            if (const std::optional<qint64> difference = overrideKeyDistanceWithinOneMs(*parsed, storedKey.parsed))
                candidates.push_back({*difference, position, storedKey.key, key});
        }
    }
    // Hash order decides how the candidates were collected. Comparing difference, piece position
    // and stored key leaves no ties, so the result does not depend on that order.
    std::sort(candidates.begin(), candidates.end(),
              [](const OverrideKeyMatchCandidate& a, const OverrideKeyMatchCandidate& b) {
                  return std::tie(a.difference, a.position, a.overrideKey) <
                         std::tie(b.difference, b.position, b.overrideKey);
              });
    // Closest pair first: if one stored key is 2 ms off piece 0 and 1 ms off piece 4, piece 4 gets
    // it, and piece 0 stays unmapped unless another candidate fits.
    for (const OverrideKeyMatchCandidate& candidate : candidates) {
        if (mapping.contains(candidate.projectionKey) || used.contains(candidate.overrideKey))
            continue;
        mapping.insert(candidate.projectionKey, candidate.overrideKey);
        used.insert(candidate.overrideKey);
    }
    return mapping;
}

KeyGroups groupByFixed(const QStringList& keys) {
    // A key given twice is listed twice in its group, but only once in `keys`.
    KeyGroups result;
    for (const QString& key : keys) {
        result.keys.insert(key);
        if (std::optional<Parsed> parsed = parse(key))
            result.groups[parsed->fixed].append(GroupedKey{key, std::move(*parsed)});
    }
    return result;
}

QStringList matchingKeys(const QString& key, const KeyGroups& groups, const QSet<QString>& keySet) {
    QStringList result;
    if (keySet.contains(key))
        result.append(key);
    const std::optional<Parsed> parsed = parse(key);
    if (!parsed)
        return result;
    const auto group = groups.groups.constFind(parsed->fixed);
    if (group == groups.groups.cend())
        return result;
    for (const GroupedKey& candidate : *group) {
        // The key itself was handled through `keySet` above; skipping it here keeps it from being
        // listed twice, or at all when the set lacks it.
        if (candidate.key != key && overrideKeyDistanceWithinOneMs(*parsed, candidate.parsed))
            result.append(candidate.key);
    }
    return result;
}

} // namespace LabelOverrideKeyMatch
