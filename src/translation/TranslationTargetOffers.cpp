/*
 * Pairs each language with its availability and stably sorts the result by a small rank, so
 * languages of equal rank keep the order they came in.
 */
#include "translation/TranslationTargetOffers.h"

#include <algorithm>

namespace {

int offerRank(const std::optional<LanguageAvailabilityStatus>& status) {
    // With no availability at all every target ranks 0, and the sort leaves the list as it came.
    if (!status)
        return 0;
    switch (*status) {
    case LanguageAvailabilityStatus::installed:
        return 0;
    case LanguageAvailabilityStatus::supported:
        return 1;
    case LanguageAvailabilityStatus::unsupported:
        return 2;
    }
    return 2;
}

} // namespace

QList<OfferedTranslationTarget>
offeredTranslationTargets(const QList<TranslationTargetLanguage>& languages,
                          const std::optional<QHash<QString, TranslationTargetAvailability>>& availability) {
    QList<OfferedTranslationTarget> offered;
    offered.reserve(languages.size());
    for (const TranslationTargetLanguage& language : languages) {
        OfferedTranslationTarget target{language.code, language.name, std::nullopt, QString()};
        if (availability) {
            // A code missing from the hash yields a default entry, whose status is unsupported.
            const TranslationTargetAvailability found = availability->value(language.code);
            target.status = found.status;
            if (found.status == LanguageAvailabilityStatus::supported)
                target.package = found.package;
        }
        offered.append(std::move(target));
    }
    // For example, English unsupported, French installed and Spanish supported rank 2, 0 and 1,
    // and are listed as French, Spanish, English.
    std::stable_sort(offered.begin(), offered.end(), [](const OfferedTranslationTarget& a,
                                                        const OfferedTranslationTarget& b) {
        return offerRank(a.status) < offerRank(b.status);
    });
    return offered;
}
