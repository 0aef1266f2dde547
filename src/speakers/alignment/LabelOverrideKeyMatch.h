#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// How a stored speaker correction's key finds the piece it was made for
// after the alignment is rebuilt: keys of the timed forms ("aligned2:",
// "aligned:") match a current key of the same form and piece index when
// every time lies within 1 ms; every other key matches only itself. Pure;
// any thread.
namespace LabelOverrideKeyMatch {

// A timed key split into what must be equal ("aligned2:" or "aligned:" and
// the piece index as written) and its times in milliseconds.
struct Parsed {
    QString fixed;
    QList<qint64> times;

    bool operator==(const Parsed&) const = default;
};

struct GroupedKey {
    QString key;
    Parsed parsed;

    bool operator==(const GroupedKey&) const = default;
};

// The keys that parse, by `fixed`, each list in input order; `keys` holds
// every input key, parsed or not.
struct KeyGroups {
    QHash<QString, QList<GroupedKey>> groups;
    QSet<QString> keys;
};

// Absent for a key of any other form and for a malformed one; a negative
// time of the "aligned2:" form never parses (its "-" is the separator).
std::optional<Parsed> parse(const QString& key);

// Maps projection keys to the stored key that applies to them. An exact
// match is always kept; the rest are paired by the smallest total
// difference, then the earliest piece, then the smaller stored key. Each
// stored key goes to at most one distinct projection key.
QHash<QString, QString> resolve(const QStringList& overrideKeys, const QStringList& projectionKeys);

KeyGroups groupByFixed(const QStringList& keys);

// `key` itself when the set holds it, then, in group order, every other
// grouped key of its form and piece index within 1 ms at every time.
QStringList matchingKeys(const QString& key, const KeyGroups& groups, const QSet<QString>& keySet);

} // namespace LabelOverrideKeyMatch
