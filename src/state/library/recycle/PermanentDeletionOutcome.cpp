/*
 * Maps a deletion outcome to its stored word, back again, and to the notice shown to the user.
 * Reading uses the writing function for its comparison, so each word is spelled in one place only.
 */
#include "state/library/recycle/PermanentDeletionOutcome.h"

#include "core/RawText.h"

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
    // Reached only by a number cast to the enum that matches no enumerator; the result is then a
    // null string.
    return {};
}

std::optional<PermanentDeletionOutcome> permanentDeletionOutcomeFromRaw(QStringView raw) {
    // A new enumerator must be added to this list by hand, or its word is written but not read
    // back.
    return valueFromRawText<PermanentDeletionOutcome>({PermanentDeletionOutcome::deleted,
                                                       PermanentDeletionOutcome::cleanupPending,
                                                       PermanentDeletionOutcome::unchanged},
                                                      raw, permanentDeletionOutcomeRawText);
}

std::optional<QString> permanentDeletionOutcomeUserText(PermanentDeletionOutcome outcome) {
    switch (outcome) {
    case PermanentDeletionOutcome::deleted:
        return std::nullopt;
    case PermanentDeletionOutcome::cleanupPending:
        return kPermanentDeletionCleanupPendingText.text();
    case PermanentDeletionOutcome::unchanged:
        return kPermanentDeletionUnchangedText.text();
    }
    return std::nullopt;
}
