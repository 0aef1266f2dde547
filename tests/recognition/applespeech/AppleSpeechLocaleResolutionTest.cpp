/*
 * Tests the way from a language setting to one of the system's speech locales, and the log that
 * records it. An identifier is split into language, script and region, with the script filled in
 * if missing. The supported locales that fit the language are then narrowed by exact match,
 * reservation, installation, region, a default for the language and, last, text order. The log
 * tests cover the report's layout, its replacement of older entries and its limit on evictions.
 */
#include "recognition/applespeech/AppleSpeechLocaleResolution.h"

#include "recognition/applespeech/AppleSpeechLocaleResolutionLog.h"

#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Kind = AppleSpeechLocaleResolutionKind;

namespace {

QSet<QString> setOf(std::initializer_list<QString> items) {
    return QSet<QString>(items);
}

} // namespace

TEST(AppleSpeechLocaleResolution, componentsComeFromTheIdentifierAndItsLikelySubtags) {
    struct Case {
        QString identifier;
        std::optional<AppleSpeechLocaleComponents> expected;
    };
    // The script is filled in from the rest of the identifier: zh-TW gives Hant, plain zh gives
    // Hans. The region is not, so plain zh stays without one instead of gaining a likely region.
    // Letter case is rebuilt, as in pt-br to BR. An identifier with no usable language has no
    // components, even if it names a region, as -US does.
    const Case cases[] = {
        {u"en_US"_s, AppleSpeechLocaleComponents{u"en"_s, u"Latn"_s, u"US"_s}},
        {u"pt-br"_s, AppleSpeechLocaleComponents{u"pt"_s, u"Latn"_s, u"BR"_s}},
        {u"zh-TW"_s, AppleSpeechLocaleComponents{u"zh"_s, u"Hant"_s, u"TW"_s}},
        {u"zh"_s, AppleSpeechLocaleComponents{u"zh"_s, u"Hans"_s, std::nullopt}},
        {u"zh-Hant-TW"_s, AppleSpeechLocaleComponents{u"zh"_s, u"Hant"_s, u"TW"_s}},
        {u"yue"_s, AppleSpeechLocaleComponents{u"yue"_s, u"Hant"_s, std::nullopt}},
        {u"EN"_s, AppleSpeechLocaleComponents{u"en"_s, u"Latn"_s, std::nullopt}},
        {u""_s, std::nullopt},
        {u"und"_s, std::nullopt},
        {u"no such thing"_s, std::nullopt},
        {u"-US"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(appleSpeechLocaleComponents(c.identifier), c.expected);
    }
    // The key is the bare language except for Chinese, where the script is added to keep the two
    // written forms apart. A written script goes before the one that the region implies, so
    // zh-Hans-TW stays zh-Hans. Cantonese has a script too, but its key remains yue.
    EXPECT_EQ(appleSpeechLanguageKey(u"zh-HK"_s), u"zh-Hant"_s);
    EXPECT_EQ(appleSpeechLanguageKey(u"zh"_s), u"zh-Hans"_s);
    EXPECT_EQ(appleSpeechLanguageKey(u"zh-Hans-TW"_s), u"zh-Hans"_s);
    EXPECT_EQ(appleSpeechLanguageKey(u"yue"_s), u"yue"_s);
    EXPECT_EQ(appleSpeechLanguageKey(u"pt-PT"_s), u"pt"_s);
    EXPECT_EQ(appleSpeechLanguageKey(u""_s), std::nullopt);
}

TEST(AppleSpeechLocaleResolution, choosesBySupportReservationInstallationRegionAndDefault) {
    struct Case {
        const char* name;
        QString request;
        QSet<QString> supported;
        QSet<QString> reserved;
        QSet<QString> installed;
        std::optional<QString> region;
        std::optional<AppleSpeechLocaleChoice> expected;
    };
    // With all three reserved, a plain "en" goes to en_GB for region GB; region NZ matches none of
    // them, so the default en_US is taken. With just en_GB and en_AU reserved, the default is not
    // among them and text order gives en_AU. The kind is reserved in all three cases, as it names
    // the rule that narrowed the choice and not the one that broke the tie.
    const QSet<QString> english = setOf({u"en_US"_s, u"en_GB"_s, u"en_AU"_s});
    // de_AT comes first in text order, so getting de_DE without a region shows that the language's
    // default goes before text order. Region CH in turn goes before that default.
    const QSet<QString> german = setOf({u"de_AT"_s, u"de_CH"_s, u"de_DE"_s});
    // For zh-Hans-TW, zh_TW has the right language and region, but its script is Hant, so it is
    // neither an exact match nor a candidate. That leaves zh_CN, found as the default. A
    // reservation cannot cross scripts either: zh-Hant takes zh_TW although zh_CN is reserved.
    // Cantonese may use zh_HK as well as yue locales.
    const QSet<QString> chinese = setOf({u"zh_TW"_s, u"zh_CN"_s});
    // Rows in which several rules could apply fix their order: an exact match wins over a
    // reservation, and a reservation over an installed locale. A request that is blank, has no
    // language or finds no supported locale gives no choice at all, not some other language.
    const Case cases[] = {
        {"exact before anything reserved", u"en-US"_s, english, setOf({u"en_GB"_s}), setOf({u"en_AU"_s}),
         std::nullopt, AppleSpeechLocaleChoice{u"en_US"_s, Kind::exact}},
        {"exact, underscore", u"zh-TW"_s, chinese, {}, {}, std::nullopt, AppleSpeechLocaleChoice{u"zh_TW"_s, Kind::exact}},
        {"exact with region and script", u"zh-Hant-TW"_s, chinese, {}, {}, std::nullopt,
         AppleSpeechLocaleChoice{u"zh_TW"_s, Kind::exact}},
        {"exact with region, case rebuilt", u"pt-br"_s, setOf({u"pt_BR"_s, u"pt_PT"_s}), {}, {}, std::nullopt,
         AppleSpeechLocaleChoice{u"pt_BR"_s, Kind::exact}},
        {"a script that differs is no exact match", u"zh-Hans-TW"_s, chinese, {}, {}, std::nullopt,
         AppleSpeechLocaleChoice{u"zh_CN"_s, Kind::canonicalDefault}},
        {"traditional never lands on simplified", u"zh-HK"_s, chinese, {}, {}, std::nullopt,
         AppleSpeechLocaleChoice{u"zh_TW"_s, Kind::canonicalDefault}},
        {"traditional, even reserved simplified", u"zh-Hant"_s, chinese, setOf({u"zh_CN"_s}), {}, std::nullopt,
         AppleSpeechLocaleChoice{u"zh_TW"_s, Kind::canonicalDefault}},
        {"cantonese reserved", u"yue"_s, setOf({u"zh_HK"_s, u"yue_CN"_s}), setOf({u"yue_CN"_s}), {}, std::nullopt,
         AppleSpeechLocaleChoice{u"yue_CN"_s, Kind::reserved}},
        {"cantonese default", u"yue"_s, setOf({u"zh_HK"_s, u"yue_CN"_s}), {}, {}, u"FR"_s,
         AppleSpeechLocaleChoice{u"zh_HK"_s, Kind::canonicalDefault}},
        {"installed", u"en"_s, english, {}, setOf({u"en_GB"_s}), std::nullopt,
         AppleSpeechLocaleChoice{u"en_GB"_s, Kind::installed}},
        {"reserved before installed", u"en"_s, english, setOf({u"en_AU"_s}), setOf({u"en_GB"_s}), std::nullopt,
         AppleSpeechLocaleChoice{u"en_AU"_s, Kind::reserved}},
        {"among reserved: the user's region", u"en"_s, english, english, {}, u"GB"_s,
         AppleSpeechLocaleChoice{u"en_GB"_s, Kind::reserved}},
        {"among reserved: the default", u"en"_s, english, english, {}, u"NZ"_s,
         AppleSpeechLocaleChoice{u"en_US"_s, Kind::reserved}},
        {"among reserved: text order", u"en"_s, english, setOf({u"en_GB"_s, u"en_AU"_s}), {}, std::nullopt,
         AppleSpeechLocaleChoice{u"en_AU"_s, Kind::reserved}},
        {"system region", u"de"_s, german, {}, {}, u"CH"_s, AppleSpeechLocaleChoice{u"de_CH"_s, Kind::systemRegion}},
        {"canonical default", u"de"_s, german, {}, {}, std::nullopt,
         AppleSpeechLocaleChoice{u"de_DE"_s, Kind::canonicalDefault}},
        {"lexicographic", u"sv"_s, setOf({u"sv_SE"_s, u"sv_FI"_s}), {}, {}, std::nullopt,
         AppleSpeechLocaleChoice{u"sv_FI"_s, Kind::lexicographic}},
        {"padded request", u"  de-CH \n"_s, german, {}, {}, std::nullopt,
         AppleSpeechLocaleChoice{u"de_CH"_s, Kind::exact}},
        {"blanks only", u"  \n"_s, english, {}, {}, std::nullopt, std::nullopt},
        {"no language", u"-US"_s, english, {}, {}, std::nullopt, std::nullopt},
        {"no supported locale of the language", u"fr"_s, english, {}, {}, std::nullopt, std::nullopt},
        {"nothing supported", u"en"_s, {}, {}, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AppleSpeechLocaleChoice> choice =
            chooseSupportedLocale(c.request, c.supported, c.reserved, c.installed, c.region);
        // ASSERT ends the test on a mismatch, so the code below never reads an expected choice
        // that is not there.
        ASSERT_EQ(choice.has_value(), c.expected.has_value());
        if (choice) {
            EXPECT_EQ(choice->identifier, c.expected->identifier);
            EXPECT_EQ(appleSpeechLocaleResolutionKindName(choice->kind),
                      appleSpeechLocaleResolutionKindName(c.expected->kind));
        }
    }
}

TEST(AppleSpeechLocaleResolution, asksForTheLanguageOrTheUsersFirstLanguage) {
    // Holds the preferred languages in order, then the system locale and the region. Automatic
    // takes the first preferred language, en-GB here, and falls back to the system locale, de_CH,
    // if the list is empty.
    const AppleSpeechSystemLanguages british{{u"en-GB"_s, u"de-DE"_s}, u"de_CH"_s, u"CH"_s};
    const AppleSpeechSystemLanguages none{{}, u"de_CH"_s, u"CH"_s};
    EXPECT_EQ(appleSpeechLocaleIdentifier(TranscriptionLanguage::automatic, british), u"en-GB"_s);
    EXPECT_EQ(appleSpeechLocaleIdentifier(TranscriptionLanguage::automatic, none), u"de_CH"_s);
    // Chinese asks for a script and not a region, so that the later choice among supported locales
    // stays within the right script.
    EXPECT_EQ(appleSpeechLocaleIdentifier(TranscriptionLanguage::simplifiedChinese, none), u"zh-Hans"_s);
    EXPECT_EQ(appleSpeechLocaleIdentifier(TranscriptionLanguage::traditionalChinese, none), u"zh-Hant"_s);
    EXPECT_EQ(appleSpeechLocaleIdentifier(TranscriptionLanguage::cantonese, none), u"yue"_s);
    EXPECT_EQ(appleSpeechLocaleIdentifier(TranscriptionLanguage::english, none), u"en"_s);
    // A language set by the user goes before the system's languages, and is asked for without a
    // region.
    EXPECT_EQ(appleSpeechLocaleIdentifier(TranscriptionLanguage::german, british), u"de"_s);
}

TEST(AppleSpeechLocaleResolutionLog, reportsReservationsOrderEvictionsAndResolutions) {
    // A fixed time, in seconds since the Unix epoch, because the eviction line expected below
    // prints it as UTC.
    FakeClock clock(1'700'000'000.0);
    AppleSpeechLocaleResolutionLog log(clock);
    // Before anything is recorded, the reservations read as unknown and not as 0, since an empty
    // list would be a real answer.
    EXPECT_EQ(log.reportLines(), (QStringList{u"System speech locale resolution (this launch):"_s,
                                              u"reserved_locales=unknown"_s, u"reservation_lru(oldest first)=[]"_s,
                                              u"none"_s}));

    // The reserved locales are printed sorted, with their count and the limit as 2/5. The LRU list
    // keeps the order it was given, because there the order is the information.
    log.recordReservations({u"fr_FR"_s, u"de_DE"_s}, 5);
    log.setLRU({u"fr_FR"_s, u"de_DE"_s});
    log.recordResolution(u"fr"_s, u"fr_FR"_s, Kind::reserved);
    // Both entries are for "de", and the later one replaces the earlier, so the report has one
    // line for it, with de_DE.
    log.recordResolution(u"de"_s, u"de_CH"_s, Kind::systemRegion);
    log.recordResolution(u"de"_s, u"de_DE"_s, Kind::canonicalDefault);
    log.recordEviction(u"target=x reserve=skipped reason=gate_timeout"_s);
    EXPECT_EQ(log.reportLines(),
              (QStringList{u"System speech locale resolution (this launch):"_s,
                           u"reserved_locales=2/5 [de_DE, fr_FR]"_s,
                           u"reservation_lru(oldest first)=[fr_FR, de_DE]"_s,
                           u"reservation_eviction at=2023-11-14T22:13:20Z target=x reserve=skipped reason=gate_timeout"_s,
                           u"requested=de → resolved=de_DE via=canonical_default"_s,
                           u"requested=fr → resolved=fr_FR via=reserved"_s}));
}

TEST(AppleSpeechLocaleResolutionLog, keepsTheTenLatestEvictions) {
    FakeClock clock;
    AppleSpeechLocaleResolutionLog log(clock);
    // Eleven events are one more than the log keeps: event 1 is dropped, and the rest stay oldest
    // first, from event 2 to event 11.
    for (int n = 1; n <= 11; ++n)
        log.recordEviction(u"event %1"_s.arg(n));
    const QStringList evictions = log.evictions();
    // Must hold before first() and last() are called, which need a list that is not empty.
    ASSERT_EQ(evictions.size(), 10);
    // Compares just the end, because the log puts its own time stamp in front of the text.
    EXPECT_TRUE(evictions.first().endsWith(u" event 2"_s));
    EXPECT_TRUE(evictions.last().endsWith(u" event 11"_s));
}

TEST(AppleSpeechLocaleResolutionLog, writesListsInTheQuotedForm) {
    // Unlike the lists in the report above, which have bare items, this form puts every item in
    // double quotes; an empty list is the same in both.
    EXPECT_EQ(appleSpeechListText({}), u"[]"_s);
    EXPECT_EQ(appleSpeechListText({u"a"_s, u"b"_s}), u"[\"a\", \"b\"]"_s);
}
