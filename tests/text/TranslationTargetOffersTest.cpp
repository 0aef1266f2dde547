/*
 * Checks the list that offeredTranslationTargets builds from the known languages and an optional
 * map of availability by language code. A table of cases runs through it: the codes are compared
 * with an order written out by hand, then the status and package of an entry are compared with
 * what the case itself put in the map. A last call stands apart from the table, because there the
 * package given in is not the one expected back.
 */
#include "translation/TranslationTargetOffers.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList offeredCodes(const QList<OfferedTranslationTarget>& targets) {
    QStringList codes;
    for (const OfferedTranslationTarget& target : targets)
        codes.append(target.code);
    return codes;
}

} // namespace

// Installed pairs first, then those a package brings, then the rest, each
// group in the list's own order; without an answer the list stays as it is.
TEST(TranslationTargetOffers, listsInstalledTargetsFirstAndThoseAPackageBringsNext) {
    using Status = LanguageAvailabilityStatus;
    // This order is sorted neither by code nor by name, so a function that sorted its result would
    // not match the cases.
    const QList<TranslationTargetLanguage> languages{
        {u"ar"_s, u"Arabic"_s}, {u"fr"_s, u"French"_s}, {u"de"_s, u"German"_s},
        {u"it"_s, u"Italian"_s}, {u"es"_s, u"Spanish"_s}, {u"pt-BR"_s, u"Portuguese"_s},
    };
    struct Case {
        const char* name;
        // No value means that nothing is known at all, which is different from a map that leaves a
        // code out.
        std::optional<QHash<QString, TranslationTargetAvailability>> availability;
        QStringList order;
    };
    // In the last case ar and fr are installed, it and pt-BR have packages, and de and es are
    // absent. The map literal names pt-BR before it, yet the list's order puts it first.
    const Case cases[] = {
        {"nothing known", std::nullopt, {u"ar"_s, u"fr"_s, u"de"_s, u"it"_s, u"es"_s, u"pt-BR"_s}},
        {"an English note: only Spanish installed",
         QHash<QString, TranslationTargetAvailability>{{u"es"_s, {Status::installed, {}}},
                                                       {u"ar"_s, {Status::unsupported, {}}},
                                                       {u"fr"_s, {Status::unsupported, {}}},
                                                       {u"de"_s, {Status::unsupported, {}}},
                                                       {u"it"_s, {Status::unsupported, {}}},
                                                       {u"pt-BR"_s, {Status::unsupported, {}}}},
         {u"es"_s, u"ar"_s, u"fr"_s, u"de"_s, u"it"_s, u"pt-BR"_s}},
        {"a Spanish note: two installed, two packages, targets left out count as unreached",
         QHash<QString, TranslationTargetAvailability>{{u"pt-BR"_s, {Status::supported, u"apertium-es-pt"_s}},
                                                       {u"fr"_s, {Status::installed, {}}},
                                                       {u"it"_s, {Status::supported, u"apertium-spa-ita"_s}},
                                                       {u"ar"_s, {Status::installed, {}}}},
         {u"ar"_s, u"fr"_s, u"it"_s, u"pt-BR"_s, u"de"_s, u"es"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<OfferedTranslationTarget> offered = offeredTranslationTargets(languages, c.availability);
        EXPECT_EQ(offeredCodes(offered), c.order);
        for (const OfferedTranslationTarget& target : offered) {
            SCOPED_TRACE(target.code.toStdString());
            // With no map there is nothing to look up, so the loop must go on before the optional
            // is dereferenced below.
            if (!c.availability) {
                EXPECT_EQ(target.status, std::nullopt);
                continue;
            }
            // QHash::value returns a default-made availability for a missing code, so de and es in
            // the last case are expected to carry the default status and package.
            const TranslationTargetAvailability expected = c.availability->value(target.code);
            EXPECT_EQ(target.status, expected.status);
            EXPECT_EQ(target.package, expected.package);
            EXPECT_FALSE(target.name.isEmpty());
        }
    }
    // A package named for a pair that is not merely missing is not shown.
    const QList<OfferedTranslationTarget> stray = offeredTranslationTargets(
        {{u"es"_s, u"Spanish"_s}},
        QHash<QString, TranslationTargetAvailability>{{u"es"_s, {Status::installed, u"apertium-eng-spa"_s}}});
    EXPECT_TRUE(stray.first().package.isEmpty());
}
