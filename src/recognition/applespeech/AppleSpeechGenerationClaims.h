#pragma once

#include <QList>
#include <QUuid>

// Generations cancelled before their run became active, oldest first; only
// the 64 most recent are kept, so claims of runs that never come age out.
struct AppleSpeechGenerationClaims {
    static constexpr qsizetype kLimit = 64;

    QList<QUuid> abandoned;

    // Records the generation once.
    void abandon(const QUuid& generation);
    // Removes the claim and says whether there was one.
    bool consume(const QUuid& generation);

    bool operator==(const AppleSpeechGenerationClaims&) const = default;
};
