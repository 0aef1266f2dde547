/*
 * Turns the translation targets offered for one note into labels, a usable flag and plain maps for
 * a view. noteTranslationTargets pairs the language list with the availability answer for the
 * note, the label and usable functions read a single target, and translationTargetsForView joins
 * both results into one map per target. Nothing is kept between calls, so a later call follows the
 * availability the state gives then.
 */
#include "ui/notecard/NoteCardTranslationTargets.h"

#include "core/LocalizedText.h"
#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "state/textservices/TextServicesState.h"

#include <QVariantMap>

namespace {

// The pair's translator comes as a system package, named as the package
// manager installs it; a pair no package brings says that no package does,
// rather than naming the translator's own jargon.
constexpr LocalizedText kTargetNeedsPackage{"TranslateMenuItem", "translation_target_needs_package",
                                            "A target language whose translator is not installed; %1 is the "
                                            "language, %2 the package that installs it",
                                            "%1 (install %2)"};
constexpr LocalizedText kTranslationTargetHeading{"TranslationTargetLanguagePicker", "translation_target",
                                                  "Target Language", "Target Language"};
constexpr LocalizedText kTargetUnavailable{"TranslateMenuItem", "translation_target_unavailable",
                                           "A target language no installable translator reaches from the note's "
                                           "language; %1 is the language",
                                           "%1 (no Debian package for this pair)"};

} // namespace

QList<OfferedTranslationTarget> noteTranslationTargets(const VirevidState& state, const Message& note) {
    // The availability function may be unset; the offers are then built from no answer at all.
    const auto& availability = state.textServices().translationTargetAvailability;
    return offeredTranslationTargets(translationTargetLanguages(),
                                     availability ? availability(note) : std::nullopt);
}

QString offeredTranslationTargetLabel(const OfferedTranslationTarget& target) {
    // Supported with a package named means the package is still to be installed: "German" with
    // "x-de" gives "German (install x-de)" in English. Both places are filled in one pass, so a
    // "%2" inside the name stays as it is.
    if (target.status == LanguageAvailabilityStatus::supported && !target.package.isEmpty())
        return kTargetNeedsPackage.text().arg(target.name, target.package);
    if (target.status == LanguageAvailabilityStatus::unsupported)
        return kTargetUnavailable.text().arg(target.name);
    return target.name;
}

bool offeredTranslationTargetUsable(const OfferedTranslationTarget& target) {
    // A target that still needs its package counts as usable; its label carries the hint.
    return target.status != LanguageAvailabilityStatus::unsupported;
}

QVariantList translationTargetsForView(const VirevidState& state, const Message& note) {
    QVariantList languages;
    for (const OfferedTranslationTarget& target : noteTranslationTargets(state, note)) {
        // Unusable targets stay in the list, with their reason in the name.
        languages.append(QVariantMap{{QStringLiteral("code"), target.code},
                                     {QStringLiteral("name"), offeredTranslationTargetLabel(target)},
                                     {QStringLiteral("usable"), offeredTranslationTargetUsable(target)}});
    }
    return languages;
}

QString translationTargetHeadingText() {
    return kTranslationTargetHeading.text();
}
