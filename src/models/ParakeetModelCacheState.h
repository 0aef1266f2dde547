#pragma once

#include <QString>
#include <QStringList>

// What the Parakeet engine's check of its model cache found.
struct ParakeetModelCacheState {
    enum class Kind { intact, unverifiable, damaged };
    Kind kind = Kind::intact;
    // The integrity issues found; only a damaged cache has any.
    QStringList issues;

    static ParakeetModelCacheState intact() { return {Kind::intact, {}}; }
    static ParakeetModelCacheState unverifiable() { return {Kind::unverifiable, {}}; }
    static ParakeetModelCacheState damaged(QStringList issues) { return {Kind::damaged, std::move(issues)}; }
    bool operator==(const ParakeetModelCacheState&) const = default;

    // "intact", "unverifiable" or "damaged(<number of issues>)".
    QString logText() const;
};
