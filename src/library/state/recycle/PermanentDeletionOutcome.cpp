/*
 * Turns deletion outcomes into raw text, back again, and into a message for the user where there
 * is one.
 */
#include "library/state/recycle/PermanentDeletionOutcome.h"

using namespace Qt::Literals::StringLiterals;

QString permanentDeletionOutcomeRawText(PermanentDeletionOutcome outcome) {
    switch (outcome) {
    case PermanentDeletionOutcome::deleted:
        return u"deleted"_s;
    case PermanentDeletionOutcome::cleanupPending:
        return u"cleanupPending"_s;
    case PermanentDeletionOutcome::unchanged:
        return u"unchanged"_s;
    }
    return {};
}

std::optional<PermanentDeletionOutcome> permanentDeletionOutcomeFromRaw(QStringView raw) {
    for (const PermanentDeletionOutcome outcome : {PermanentDeletionOutcome::deleted,
                                                   PermanentDeletionOutcome::cleanupPending,
                                                   PermanentDeletionOutcome::unchanged}) {
        // The comparison is exact and case-sensitive: "cleanupPending" matches on the second pass,
        // while "Deleted" matches none and gives nullopt.
        if (raw == permanentDeletionOutcomeRawText(outcome))
            return outcome;
    }
    return std::nullopt;
}

std::optional<QString> permanentDeletionOutcomeUserText(PermanentDeletionOutcome outcome) {
    switch (outcome) {
    case PermanentDeletionOutcome::deleted:
        // A completed deletion has no message, so callers must test the optional before showing
        // anything; the other two outcomes carry a text.
        return std::nullopt;
    case PermanentDeletionOutcome::cleanupPending:
        return kPermanentDeletionCleanupPendingText.text();
    case PermanentDeletionOutcome::unchanged:
        return kPermanentDeletionUnchangedText.text();
    }
    return std::nullopt;
}
