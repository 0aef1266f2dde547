#pragma once

#include <QString>

// The result of one run of the container migration.
struct ContainerMigrationOutcome {
    enum class Kind { notNeeded, readRefused, readFailed, targetUnreadable, writeFailed, done, partial };

    Kind kind = Kind::notNeeded;
    // `partial` only: the notes whose audio was not copied.
    qsizetype failedCount = 0;

    static ContainerMigrationOutcome of(Kind kind) { return {kind, 0}; }
    static ContainerMigrationOutcome partial(qsizetype failed) { return {Kind::partial, failed}; }

    bool operator==(const ContainerMigrationOutcome&) const = default;
};

// "container_migration=done", "container_migration=partial(2)", ….
QString containerMigrationOutcomeText(const ContainerMigrationOutcome& outcome);
