/*
 * Pins down the value logic around the speech capability snapshot: decoding raw texts, deciding
 * whether speech is ready or was installed before, and building the code for a speech engine that
 * is not ready. It also covers two stored settings and the texts of the capability error. Most
 * tests walk a local table of cases, with SCOPED_TRACE naming the row that fails. The settings
 * tests build a new FakeSettingsStore for each row, so a seeded value cannot reach the next one.
 */
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"

#include "recognition/applespeech/AppleSpeechCapabilityError.h"
#include "recognition/applespeech/AppleSpeechSettings.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Reason = AppleSpeechCapabilityReason;
using State = AppleSpeechAssetState;

TEST(AppleSpeechCapabilitySnapshot, decodesOnlyExactRawTexts) {
    // Both lists here are written by hand, so a new enum value gets no round-trip check until it
    // is added to them.
    const State states[] = {State::unknown, State::unsupported, State::availableToDownload, State::downloading,
                            State::installed};
    for (const State state : states)
        EXPECT_EQ(appleSpeechAssetStateFromRaw(appleSpeechAssetStateRawText(state)), state);
    const Reason reasons[] = {Reason::checking,          Reason::ready,         Reason::rolloutDisabled,
                              Reason::unsupportedOS,     Reason::unsupportedHardware, Reason::unsupportedLocale,
                              Reason::assetRequired,     Reason::downloading,   Reason::failed};
    for (const Reason reason : reasons)
        EXPECT_EQ(appleSpeechCapabilityReasonFromRaw(appleSpeechCapabilityReasonRawText(reason)), reason);

    // A round trip alone would still pass if a text changed on both sides; these two lines fix the
    // spelling itself.
    EXPECT_EQ(appleSpeechAssetStateRawText(State::availableToDownload), u"availableToDownload"_s);
    EXPECT_EQ(appleSpeechCapabilityReasonRawText(Reason::unsupportedOS), u"unsupportedOS"_s);
    // Near misses. The text "supported" is the short name of availableToDownload, so a decoder
    // that also took short names would fail here. The rest differ by a capital, a trailing blank
    // or being empty, which rules out trimming and case folding.
    for (QStringView raw : {u"supported", u"Installed", u"installed ", u""})
        EXPECT_FALSE(appleSpeechAssetStateFromRaw(raw)) << raw.toString().toStdString();
    for (QStringView raw : {u"Ready", u"unsupportedOs", u"ready\n"})
        EXPECT_FALSE(appleSpeechCapabilityReasonFromRaw(raw)) << raw.toString().toStdString();
}

TEST(AppleSpeechCapabilitySnapshot, shortNamesDifferOnlyForDownloadable) {
    // The raw decoder refuses this short name, so a short name must not be stored or sent where
    // the raw text is expected.
    EXPECT_EQ(appleSpeechAssetStateShortName(State::availableToDownload), u"supported"_s);
    for (const State state : {State::unknown, State::unsupported, State::downloading, State::installed})
        EXPECT_EQ(appleSpeechAssetStateShortName(state), appleSpeechAssetStateRawText(state));
}

TEST(AppleSpeechCapabilitySnapshot, isReadyOnlyWithAReadyInstalledResolvedLocale) {
    struct Case {
        const char* name;
        AppleSpeechCapabilitySnapshot snapshot;
        bool ready;
    };
    // Each row after the first changes one field of the ready row, so every condition is shown to
    // be needed by itself.
    const Case cases[] = {
        {"ready", {Reason::ready, u"en"_s, u"en_US"_s, State::installed, {}}, true},
        {"no resolved locale", {Reason::ready, u"en"_s, std::nullopt, State::installed, {}}, false},
        {"not installed", {Reason::ready, u"en"_s, u"en_US"_s, State::availableToDownload, {}}, false},
        {"another reason", {Reason::assetRequired, u"en"_s, u"en_US"_s, State::installed, {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.snapshot.isReady(), c.ready);
    }
}

TEST(AppleSpeechCapabilitySnapshot, wasLocaleEverInstalledOnlyForADownloadableResolvedLocale) {
    // Earlier installs are kept as resolved identifiers. The snapshot below asks for "de", yet the
    // lookup has to use its resolved "de_DE" to find a match.
    const QSet<QString> earlier{u"de_DE"_s};
    struct Case {
        const char* name;
        State state;
        std::optional<QString> resolved;
        bool force;
        bool expected;
    };
    // The force flag stands in for the lookup in the set and for nothing else: fr_FR turns from
    // false to true with it, but a missing resolved locale or another asset state still gives
    // false. The last four rows use de_DE, which is in the set, so the state alone decides them.
    const Case cases[] = {
        {"downloadable, installed earlier", State::availableToDownload, u"de_DE"_s, false, true},
        {"downloadable, never installed", State::availableToDownload, u"fr_FR"_s, false, false},
        {"downloadable, forced", State::availableToDownload, u"fr_FR"_s, true, true},
        {"no resolved locale, forced", State::availableToDownload, std::nullopt, true, false},
        {"installed, forced", State::installed, u"de_DE"_s, true, false},
        {"downloading, forced", State::downloading, u"de_DE"_s, true, false},
        {"unknown, forced", State::unknown, u"de_DE"_s, true, false},
        {"unsupported, forced", State::unsupported, u"de_DE"_s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppleSpeechCapabilitySnapshot snapshot{Reason::assetRequired, u"de"_s, c.resolved, c.state, {}};
        EXPECT_EQ(snapshot.wasLocaleEverInstalled(earlier, c.force), c.expected);
    }
}

TEST(AppleSpeechCapabilitySnapshot, notReadyCodeNamesTheShortStateAndTheReason) {
    // Without a snapshot there is no state or reason to name, so the code reports the probe's
    // timeout instead.
    EXPECT_EQ(notReadyCode(std::nullopt), u"apple_speech_not_ready:probe_timeout"_s);
    EXPECT_EQ(notReadyCode(AppleSpeechCapabilitySnapshot{Reason::failed, u"en"_s, u"en_US"_s, State::unknown, {}}),
              u"apple_speech_not_ready:unknown/failed"_s);
    // The state goes in by its short name, giving "supported/assetRequired", while the reason
    // keeps its raw text.
    EXPECT_EQ(notReadyCode(AppleSpeechCapabilitySnapshot{Reason::assetRequired, u"en"_s, u"en_US"_s,
                                                         State::availableToDownload, {}}),
              u"apple_speech_not_ready:supported/assetRequired"_s);
}

TEST(AppleSpeechSettings, thePreviewSwitchIsOnUnlessABooleanSaysOff) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        bool enabled;
    };
    // The text "false" counts as a Boolean and switches the preview off, but "sometimes" cannot be
    // read as one and leaves the default, on.
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"false", QVariant(false), false},
        {"true", QVariant(true), true},
        {"false as stored text", QVariant(u"false"_s), false},
        {"not a Boolean", QVariant(u"sometimes"_s), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        // An absent row leaves the key unset, which is a different case from storing an empty
        // value.
        if (c.stored)
            settings.seed(u"appleSpeechTranscriberPreviewEnabled"_s, *c.stored);
        EXPECT_EQ(isAppleSpeechTranscriberPreviewEnabled(settings), c.enabled);
    }
}

TEST(AppleSpeechSettings, theDebugEverInstalledLocaleIsTrimmedAndBlankCountsAsAbsent) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> expected;
    };
    // Blank text comes back as no value instead of an empty string, so a caller need not test for
    // both. Padding goes at both ends: two blanks before and a newline after de_DE.
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"blanks only", u" \n\t "_s, std::nullopt},
        {"padded", u"  de_DE\n"_s, u"de_DE"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        if (c.stored)
            settings.seed(u"appleSpeechDebugTreatAsEverInstalledLocale"_s, *c.stored);
        EXPECT_EQ(appleSpeechDebugEverInstalledLocale(settings), c.expected);
    }
}

TEST(AppleSpeechCapabilityError, describesEachKindWithoutItsPayload) {
    using Kind = AppleSpeechCapabilityError::Kind;
    struct Case {
        Kind kind;
        const char* code;
    };
    const Case cases[] = {
        {Kind::unsupportedLocale, "unsupported_locale"},     {Kind::assetUnavailable, "asset_unavailable"},
        {Kind::installationFailed, "installation_failed"},   {Kind::rolloutDisabled, "rollout_disabled"},
        {Kind::unsupportedOS, "unsupported_os"},             {Kind::unsupportedHardware, "unsupported_hardware"},
        {Kind::reservationLimit, "reservation_limit"},       {Kind::installationCancelled, "installation_cancelled"},
    };
    // A set drops duplicates, so its size matches the number of cases only if no two kinds share a
    // user text.
    QSet<QString> texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The payload is a marker that is easy to find: it has to reach the log detail and stay
        // out of the text shown to the user.
        const AppleSpeechCapabilityError error(c.kind, u"payload-xyz"_s);
        EXPECT_EQ(error.code(), QString::fromUtf8(c.code));
        EXPECT_FALSE(error.userText().isEmpty());
        // A text with this prefix would mean that the key was shown instead of the message it
        // stands for.
        EXPECT_FALSE(error.userText().startsWith(u"apple_speech_"_s)) << "a bare key";
        EXPECT_FALSE(error.userText().contains(u"payload-xyz"_s));
        EXPECT_FALSE(error.userText().contains(u"Apple"_s)) << error.userText().toStdString();
        EXPECT_TRUE(error.logDetail().contains(u"payload-xyz"_s));
        texts.insert(error.userText());
    }
    EXPECT_EQ(texts.size(), static_cast<qsizetype>(std::size(cases)));
    // Built without a payload, so the name must come from the message itself.
    EXPECT_TRUE(AppleSpeechCapabilityError(Kind::installationFailed).userText().contains(u"pocketsphinx-en-us"_s));
}
