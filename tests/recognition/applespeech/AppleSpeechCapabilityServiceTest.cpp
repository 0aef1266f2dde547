/*
 * Checks how the service turns a language or identifier into a supported locale, reports whether
 * its speech assets are ready, and refuses to go on when they are not. Each case starts with a new
 * fixture, changes the fake settings, system, locales or inventory, and compares the answer. The
 * checks run in a fixed order: preview switch, system, transcriber, supported locale, then asset
 * status, and the first that fails decides the answer. The fakes record their queries, so tests
 * can also prove that a service was not asked.
 */
#include "recognition/applespeech/AppleSpeechCapabilityService.h"

#include "AppleSpeechServiceFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Reason = AppleSpeechCapabilityReason;
using State = AppleSpeechAssetState;
using ErrorKind = AppleSpeechCapabilityError::Kind;

TEST(AppleSpeechCapabilityService, resolvesOnceAndAnswersLaterRequestsFromTheCache) {
    AppleSpeechServiceFixture f;
    f.offer({u"de_AT"_s, u"de_CH"_s, u"de_DE"_s});
    // A reserved locale wins over the language's usual default, which is "de_DE" here, as the last
    // step of this test shows.
    f.inventory.reserved = {u"de_AT"_s};
    f.inventory.capacity = 5;
    LogCapture log;

    EXPECT_EQ(runTask(f.service().resolveLocale(u"de"_s)), u"de_AT"_s);
    EXPECT_EQ(log.lines(),
              QStringList{u"[Apple Speech] locale requested=de → resolved=de_AT via=reserved (reserved=1/5)"_s});
    EXPECT_EQ(f.log.entries().value(u"de"_s), u"requested=de → resolved=de_AT via=reserved"_s);
    EXPECT_EQ(f.log.reservations(), u"reserved_locales=1/5 [de_AT]"_s);

    // Cached: neither the reservations nor the log are read again.
    log.clear();
    f.inventory.calls.clear();
    // With the reservation gone, a fresh resolution would give "de_DE". Getting "de_AT" again
    // shows that the answer came from the cache.
    f.inventory.reserved.clear();
    EXPECT_EQ(runTask(f.service().resolveLocale(u"de"_s)), u"de_AT"_s);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(f.inventory.calls.isEmpty());

    // No longer supported: resolved afresh, logged in the diagnostics, not
    // printed a second time.
    f.locales.supported = {u"de_CH"_s, u"de_DE"_s};
    // A cached answer is used only while its locale is still supported. Without "de_AT" and with
    // nothing reserved, the canonical default wins, although "de_CH" comes first in the list.
    EXPECT_EQ(runTask(f.service().resolveLocale(u"de"_s)), u"de_DE"_s);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(f.log.entries().value(u"de"_s), u"requested=de → resolved=de_DE via=canonical_default"_s);
}

TEST(AppleSpeechCapabilityService, keepsNoNegativeAnswers) {
    AppleSpeechServiceFixture f;
    f.offer({u"en_US"_s});
    LogCapture log;
    // Three ways to find nothing: a language that is not offered, blank text, and a region without
    // a language. None of them leaves a log line or a diagnostic entry.
    for (const QString& request : {u"fr"_s, u"   "_s, u"-US"_s})
        EXPECT_EQ(runTask(f.service().resolveLocale(request)), std::nullopt) << request.toStdString();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(f.log.entries().isEmpty());

    // Taken after the failed requests, so the difference below counts the new request alone.
    const int asked = f.locales.supportedQueries;
    f.offer({u"en_US"_s, u"fr_FR"_s});
    // A remembered failure would hide a locale that became available later. The request is
    // therefore looked up again, with one more query.
    EXPECT_EQ(runTask(f.service().resolveLocale(u"fr"_s)), u"fr_FR"_s);
    EXPECT_EQ(f.locales.supportedQueries, asked + 1);
}

TEST(AppleSpeechCapabilityService, usesTheUsersRegionForAutomatic) {
    AppleSpeechServiceFixture f;
    f.offer({u"de_AT"_s, u"de_CH"_s, u"de_DE"_s, u"en_GB"_s, u"en_US"_s});
    // The user's region picks among the variants of the language: "de" with region CH gives
    // "de_CH", not the default "de_DE".
    f.system = {{u"de"_s}, u"de_CH"_s, u"CH"_s};
    EXPECT_EQ(runTask(f.service().resolveLocale(f.service().localeIdentifier(TranscriptionLanguage::automatic))),
              u"de_CH"_s);
    // With no preferred language listed, the automatic choice falls back to the system's own
    // locale.
    f.system = {{}, u"en_GB"_s, u"GB"_s};
    EXPECT_EQ(f.service().localeIdentifier(TranscriptionLanguage::automatic), u"en_GB"_s);
}

TEST(AppleSpeechCapabilityService, languageMappingsHoldTheLanguagesThatResolve) {
    AppleSpeechServiceFixture f;
    f.offer({u"en_US"_s, u"zh_TW"_s, u"de_DE"_s});
    LogCapture log;
    // French has no locale on offer. Simplified Chinese has none either, as "zh_TW" does not stand
    // in for it. Both are left out of the mapping instead of being given an empty value.
    const std::vector<TranscriptionLanguage> languages{TranscriptionLanguage::english, TranscriptionLanguage::french,
                                                       TranscriptionLanguage::traditionalChinese,
                                                       TranscriptionLanguage::simplifiedChinese};
    const QHash<TranscriptionLanguage, QString> expected{{TranscriptionLanguage::english, u"en_US"_s},
                                                         {TranscriptionLanguage::traditionalChinese, u"zh_TW"_s}};
    EXPECT_EQ(runTask(f.service().languageMappings(languages)), expected);
    // One line and one entry for each of the two languages that resolve; the others leave no
    // trace.
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_EQ(f.log.entries().size(), 2);
    EXPECT_EQ(f.locales.supportedQueries, 1) << "the lists are read once";

    log.clear();
    // The same answer now comes from the cache, so nothing is printed again.
    EXPECT_EQ(runTask(f.service().languageMappings(languages)), expected);
    EXPECT_TRUE(log.lines().isEmpty());

    // Each row turns off one condition that transcription depends on, while a matching locale
    // stays on offer.
    struct Off {
        const char* name;
        std::function<void(AppleSpeechServiceFixture&)> apply;
    };
    const Off offs[] = {
        {"preview off", [](AppleSpeechServiceFixture& g) { g.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false); }},
        {"older system", [](AppleSpeechServiceFixture& g) { g.os.systemSpeechAnalyzer = false; }},
        {"no transcriber", [](AppleSpeechServiceFixture& g) { g.locales.available = false; }},
    };
    for (const Off& off : offs) {
        SCOPED_TRACE(off.name);
        AppleSpeechServiceFixture g;
        g.offer({u"en_US"_s});
        off.apply(g);
        EXPECT_TRUE(runTask(g.service().languageMappings(languages)).isEmpty());
        // The mapping comes back empty before the supported locales are read, so a disabled
        // feature costs no query.
        EXPECT_EQ(g.locales.supportedQueries, 0);
    }
}

// Every row of the probe's table, from the gate or the inventory's answer.
TEST(AppleSpeechCapabilityService, probeAnswersOneSnapshotPerSituation) {
    struct Case {
        const char* name;
        std::function<void(AppleSpeechServiceFixture&)> arrange;
        // In row order: the reason, the requested identifier, the resolved locale, the asset state
        // and the diagnostic message. The resolved locale is absent when an earlier check fails,
        // and also when the inventory calls the asset unsupported.
        AppleSpeechCapabilitySnapshot expected;
    };
    const Case cases[] = {
        {"preview off, also on an older system",
         [](AppleSpeechServiceFixture& f) {
             // Both conditions fail here, and the preview switch must supply the reason because it
             // is checked before the system.
             f.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
             f.os.systemSpeechAnalyzer = false;
         },
         {Reason::rolloutDisabled, u"en"_s, std::nullopt, State::unknown, u"rollout_disabled"_s}},
        {"older system", [](AppleSpeechServiceFixture& f) { f.os.systemSpeechAnalyzer = false; },
         {Reason::unsupportedOS, u"en"_s, std::nullopt, State::unknown, u"os_below_26"_s}},
        {"no transcriber", [](AppleSpeechServiceFixture& f) { f.locales.available = false; },
         {Reason::unsupportedHardware, u"en"_s, std::nullopt, State::unsupported, u"speech_transcriber_unavailable"_s}},
        {"no supported locale", [](AppleSpeechServiceFixture& f) { f.offer({u"fr_FR"_s}); },
         {Reason::unsupportedLocale, u"en"_s, std::nullopt, State::unsupported, u"unsupported_locale"_s}},
        {"inventory: unsupported",
         [](AppleSpeechServiceFixture& f) { f.inventory.statuses[u"en_US"_s] = SpeechAssetStatus::unsupported; },
         {Reason::unsupportedLocale, u"en"_s, std::nullopt, State::unsupported, u"asset_inventory_unsupported"_s}},
        {"inventory: downloading",
         [](AppleSpeechServiceFixture& f) { f.inventory.statuses[u"en_US"_s] = SpeechAssetStatus::downloading; },
         {Reason::downloading, u"en"_s, u"en_US"_s, State::downloading, std::nullopt}},
        {"inventory: supported",
         [](AppleSpeechServiceFixture& f) { f.inventory.statuses[u"en_US"_s] = SpeechAssetStatus::supported; },
         {Reason::assetRequired, u"en"_s, u"en_US"_s, State::availableToDownload, std::nullopt}},
        {"inventory: installed",
         [](AppleSpeechServiceFixture& f) { f.inventory.statuses[u"en_US"_s] = SpeechAssetStatus::installed; },
         {Reason::ready, u"en"_s, u"en_US"_s, State::installed, std::nullopt}},
        {"inventory: another status",
         [](AppleSpeechServiceFixture& f) { f.inventory.statuses[u"en_US"_s] = SpeechAssetStatus::unknown; },
         {Reason::failed, u"en"_s, u"en_US"_s, State::unknown, u"unknown_asset_status"_s}},
        {"debug simulation of an installed answer",
         [](AppleSpeechServiceFixture& f) {
             // The simulation rewrites a real installed answer as one that still needs a download.
             // The message marks it, so it can be told from a real "supported" status.
             f.inventory.statuses[u"en_US"_s] = SpeechAssetStatus::installed;
             f.settings.seed(u"appleSpeechDebugSimulateSupportedProbes"_s, 1);
         },
         {Reason::assetRequired, u"en"_s, u"en_US"_s, State::availableToDownload, u"debug_simulated_supported"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleSpeechServiceFixture f;
        // The common starting point, which a row may replace. Both locales match the requested
        // "en", and the expected rows show that "en_US" is chosen.
        f.offer({u"en_US"_s, u"en_GB"_s});
        c.arrange(f);
        EXPECT_EQ(runTask(f.service().capabilitySnapshot(TranscriptionLanguage::english)), c.expected);
    }
}

TEST(AppleSpeechCapabilityService, aSwitchedOffPreviewTouchesNoSpeechServiceButProbeLocaleStillProbes) {
    AppleSpeechServiceFixture f;
    // The second list names the locales whose assets are installed. Those in the first list alone
    // can still be downloaded.
    f.offer({u"en_US"_s}, {u"en_US"_s});
    f.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
    runTask(f.service().probeCapability(TranscriptionLanguage::english));
    // The switch is checked before anything else, so neither the locale list nor the inventory is
    // touched.
    EXPECT_EQ(f.locales.supportedQueries, 0);
    EXPECT_TRUE(f.inventory.calls.isEmpty());
    // `probeLocale` does not look at the preview switch and reports the real state, so the same
    // installed locale is ready here.
    EXPECT_EQ(runTask(f.service().probeLocale(u"en_US"_s)),
              (AppleSpeechCapabilitySnapshot{Reason::ready, u"en_US"_s, u"en_US"_s, State::installed, {}}));
}

TEST(AppleSpeechCapabilityService, debugSimulationCountsDownOnlyOnInstalledAnswers) {
    AppleSpeechServiceFixture f;
    f.offer({u"en_US"_s, u"de_DE"_s}, {u"en_US"_s});
    // The value counts how many installed answers are still to be misreported: two here, so the
    // third English probe tells the truth.
    f.settings.seed(u"appleSpeechDebugSimulateSupportedProbes"_s, 2);
    LogCapture log;

    // A downloadable locale is reported unchanged and not counted.
    EXPECT_EQ(runTask(f.service().probeCapability(TranscriptionLanguage::german)).reason, Reason::assetRequired);
    EXPECT_EQ(f.settings.values().value(u"appleSpeechDebugSimulateSupportedProbes"_s), QVariant(2));

    EXPECT_EQ(runTask(f.service().probeCapability(TranscriptionLanguage::english)).diagnosticMessage,
              u"debug_simulated_supported"_s);
    // Compared as a number, so the check does not depend on the integer type the service stores.
    EXPECT_EQ(f.settings.values().value(u"appleSpeechDebugSimulateSupportedProbes"_s).toLongLong(), 1);
    EXPECT_EQ(runTask(f.service().probeCapability(TranscriptionLanguage::english)).diagnosticMessage,
              u"debug_simulated_supported"_s);
    // Using up the last simulation removes the key instead of storing zero, which ends the
    // simulation.
    EXPECT_FALSE(f.settings.values().contains(u"appleSpeechDebugSimulateSupportedProbes"_s));
    EXPECT_TRUE(runTask(f.service().probeCapability(TranscriptionLanguage::english)).isReady());
    // The logged number is what remains after this probe: 1 for the first and 0 for the second.
    EXPECT_EQ(log.count(u"[Apple Speech] DEBUG simulation: reporting installed en_US as supported (remaining=1)"_s), 1);
    EXPECT_EQ(log.count(u"[Apple Speech] DEBUG simulation: reporting installed en_US as supported (remaining=0)"_s), 1);

    // Negative: every installed answer, and the value stays.
    f.settings.seed(u"appleSpeechDebugSimulateSupportedProbes"_s, -1);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(runTask(f.service().probeCapability(TranscriptionLanguage::english)).reason, Reason::assetRequired);
    // A negative value is not counted down, so the simulation goes on until the setting is
    // changed. The log says "sticky" in place of a number.
    EXPECT_EQ(f.settings.values().value(u"appleSpeechDebugSimulateSupportedProbes"_s), QVariant(-1));
    EXPECT_EQ(log.count(u"[Apple Speech] DEBUG simulation: reporting installed en_US as supported (remaining=sticky)"_s), 3);

    // Only the capability probe applies it.
    EXPECT_TRUE(runTask(f.service().probeLocale(u"en"_s)).isReady());
}

TEST(AppleSpeechCapabilityService, requireInstalledSnapshotRefusesWhatIsNotInstalled) {
    // Each row breaks one or two conditions of a setup that would otherwise succeed, and names the
    // error that must come first.
    struct Case {
        const char* name;
        std::function<void(AppleSpeechServiceFixture&)> arrange;
        AppleSpeechCapabilityError expected;
    };
    const Case cases[] = {
        {"preview off before the system check",
         [](AppleSpeechServiceFixture& f) {
             // With both conditions broken, the error shows which check runs first: the preview
             // switch goes before the system.
             f.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
             f.os.systemSpeechAnalyzer = false;
         },
         AppleSpeechCapabilityError(ErrorKind::rolloutDisabled)},
        {"older system before the transcriber",
         [](AppleSpeechServiceFixture& f) {
             // The next step of the same order: an unsuitable system is reported before a missing
             // transcriber.
             f.os.systemSpeechAnalyzer = false;
             f.locales.available = false;
         },
         AppleSpeechCapabilityError(ErrorKind::unsupportedOS)},
        {"no transcriber", [](AppleSpeechServiceFixture& f) { f.locales.available = false; },
         AppleSpeechCapabilityError(ErrorKind::unsupportedHardware)},
        {"no supported locale", [](AppleSpeechServiceFixture& f) { f.offer({u"fr_FR"_s}); },
         AppleSpeechCapabilityError(ErrorKind::unsupportedLocale, u"de"_s)},
        {"downloadable: the requested identifier, not the resolved one",
         [](AppleSpeechServiceFixture& f) { f.offer({u"de_DE"_s}); },
         AppleSpeechCapabilityError(ErrorKind::assetUnavailable, u"de"_s)},
        {"downloading",
         [](AppleSpeechServiceFixture& f) { f.inventory.statuses[u"de_DE"_s] = SpeechAssetStatus::downloading; },
         AppleSpeechCapabilityError(ErrorKind::assetUnavailable, u"de"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleSpeechServiceFixture f;
        // Starts with "de_DE" installed, so without the row's change the call would succeed.
        f.offer({u"de_DE"_s}, {u"de_DE"_s});
        c.arrange(f);
        // Where the error carries an identifier, it is the "de" that was asked for, even when
        // "de_DE" had been resolved.
        EXPECT_EQ(capabilityErrorOf(f.service().requireInstalledSnapshot(TranscriptionLanguage::german)), c.expected);
        // `snapshotForLanguage` has to refuse in the same situations. Just the kind is compared,
        // not the text that goes with it.
        EXPECT_EQ(capabilityErrorOf(f.service().snapshotForLanguage(TranscriptionLanguage::german))->kind(),
                  c.expected.kind());
    }

    // Success marks the locale as the most recently used.
    AppleSpeechServiceFixture f;
    f.offer({u"de_DE"_s, u"fr_FR"_s}, {u"de_DE"_s, u"fr_FR"_s});
    f.inventory.reserved = {u"de_DE"_s, u"fr_FR"_s};
    f.settings.seed(u"appleSpeechReservationLRUIdentifiers"_s, f.inventory.reserved);
    // Has to come first: until a reconcile has run, touches wait and the order would not move.
    runTask(f.service().reconcileReservationLRU(false));
    EXPECT_TRUE(runTask(f.service().requireInstalledSnapshot(TranscriptionLanguage::german)).isReady());
    // German was in front; the successful request moved its locale to the back, the newest place.
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"fr_FR"_s, u"de_DE"_s}));
    // Asking by exact identifier counts as a use as well, so the two swap places again.
    EXPECT_TRUE(runTask(f.service().requireInstalledSnapshotForIdentifier(u"fr_FR"_s)).isReady());
    EXPECT_EQ(f.service().reservationLRU().order, (QStringList{u"de_DE"_s, u"fr_FR"_s}));
}

TEST(AppleSpeechCapabilityService, requireInstalledSnapshotForIdentifierMatchesExactlyAndKeepsTheAskedText) {
    AppleSpeechServiceFixture f;
    f.offer({u"en_US"_s, u"de_DE"_s}, {u"en_US"_s});
    // Surrounding white space is ignored for the match only. The snapshot keeps the text as asked,
    // so a caller can recognise its own request, and gives the clean identifier as the resolved
    // locale.
    EXPECT_EQ(runTask(f.service().requireInstalledSnapshotForIdentifier(u" en_US\n"_s)),
              (AppleSpeechCapabilitySnapshot{Reason::ready, u" en_US\n"_s, u"en_US"_s, State::installed, {}}));
    // Trimming finds "de_DE", which is not installed. The error again carries the text as given,
    // with its spaces.
    EXPECT_EQ(capabilityErrorOf(f.service().requireInstalledSnapshotForIdentifier(u" de_DE "_s)),
              AppleSpeechCapabilityError(ErrorKind::assetUnavailable, u" de_DE "_s));
    // No resolution: a looser spelling is no match.
    for (const QString& identifier : {u"en-US"_s, u"en"_s, u"  "_s}) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_EQ(capabilityErrorOf(f.service().snapshotForLocaleIdentifier(identifier)),
                  AppleSpeechCapabilityError(ErrorKind::unsupportedLocale, identifier));
    }
    // Diagnostic entries are written when a request is resolved to a locale. Exact matching skips
    // that step, so none of the calls above leaves one.
    EXPECT_TRUE(f.log.entries().isEmpty());

    // The preview switch holds for this path too: an installed locale is refused while it is off,
    // unlike with `probeLocale`.
    f.settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, false);
    EXPECT_EQ(capabilityErrorOf(f.service().requireInstalledSnapshotForIdentifier(u"en_US"_s))->kind(),
              ErrorKind::rolloutDisabled);
}
