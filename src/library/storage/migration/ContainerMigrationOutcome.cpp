/*
 * Turns the outcome of a migration run into a fixed key=value text, adding the number of failed
 * notes when the run was partial.
 */
#include "library/storage/migration/ContainerMigrationOutcome.h"

using namespace Qt::Literals::StringLiterals;

QString containerMigrationOutcomeText(const ContainerMigrationOutcome& outcome) {
    using Kind = ContainerMigrationOutcome::Kind;
    // There is no default case, so the compiler can warn when a new kind is not handled here.
    switch (outcome.kind) {
    case Kind::notNeeded:
        return u"container_migration=not_needed"_s;
    case Kind::readRefused:
        return u"container_migration=read_refused"_s;
    case Kind::readFailed:
        return u"container_migration=read_failed"_s;
    case Kind::targetUnreadable:
        return u"container_migration=target_unreadable"_s;
    case Kind::writeFailed:
        return u"container_migration=write_failed"_s;
    case Kind::done:
        return u"container_migration=done"_s;
    case Kind::partial:
        return u"container_migration=partial(%1)"_s.arg(outcome.failedCount);
    }
    // Reached only if `kind` holds a value outside the enumeration.
    return {};
}
