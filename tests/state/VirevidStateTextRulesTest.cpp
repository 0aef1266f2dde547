/*
 * Checks the rules by which VirevidState judges short texts: languages, scripts, device names and
 * status placeholders. Most tests run a table in which each row gets its own harness and state, so
 * nothing carries over between rows. Inputs come from the harness fakes, set before makeState(),
 * or from function members of the state that are replaced after it. The placeholder rule is static
 * and needs neither.
 */
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "recognition/catalog/CatalogPrinters.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "voicetyping/VoiceTypingInputRoute.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(VirevidState, spokenPunctuationUsesTheApplicationsLanguage) {
    struct Case {
        QStringList localizations;
        QString language;
    };
    // The first localization decides, cut down to its language part: "pt-BR" before "en" gives
    // "pt", and "zh-Hans-CN" loses both script and region. An empty list gives "en".
    const Case cases[] = {
        {{u"pt-BR"_s, u"en"_s}, u"pt"_s},
        {{u"de-CH"_s}, u"de"_s},
        {{u"zh-Hans-CN"_s}, u"zh"_s},
        {{}, u"en"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        StateHarness harness;
        auto state = harness.makeState();
        // The function is replaced after construction and asked when punctuation is applied. It
        // holds a reference to the row, which outlives the state made inside the loop.
        state->applicationPreferredLocalizations = [&c] { return c.localizations; };
        (void)state->applySpokenPunctuationIfEnabled(u"hello comma world"_s, true);
        EXPECT_EQ(harness.spokenPunctuation.languages, QStringList{c.language});
    }
}

// Only a real change is logged, with counts of user-perceived characters; an
// empty result gives the dictation back as it was.
TEST(VirevidState, spokenPunctuationReturnsAndLogsOnlyARealChange) {
    struct Case {
        const char* name;
        bool enabled;
        std::function<QString(const QString&)> rule;
        QString expected;
        QStringList lines;
    };
    const QString dictation = u"Caf\u00e9 comma ok \U0001F44D"_s;
    const Case cases[] = {
        {"off", false, [](const QString&) { return u"changed"_s; }, dictation, {}},
        {"nothing left", true, [](const QString&) { return QString(); }, dictation, {}},
        {"no spoken punctuation", true, [](const QString& t) { return t; }, dictation, {}},
        {"replaced", true, [](const QString&) { return u"Caf\u00e9, ok \U0001F44D"_s; },
         u"Caf\u00e9, ok \U0001F44D"_s,
         {u"[VoiceTyping] spoken punctuation applied (15 \u2192 10 characters)"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.spokenPunctuation.rule = c.rule;
        auto state = harness.makeState();
        // Starting the capture after makeState() keeps the line logged during construction out of
        // the exact comparison.
        LogCapture log;
        EXPECT_EQ(state->applySpokenPunctuationIfEnabled(dictation, c.enabled), c.expected);
        EXPECT_EQ(log.lines(), c.lines);
        // When the feature is off the rule must not even be asked, whereas an empty or unchanged
        // result still counts as one request.
        EXPECT_EQ(harness.spokenPunctuation.languages.isEmpty(), !c.enabled);
    }
}

TEST(VirevidState, chineseScriptFollowsTheDominantLanguagesScript) {
    using S = VirevidState::ChineseScript;
    struct Case {
        QString text;
        std::optional<QString> language;
        S expected;
    };
    // A bare "zh" counts as simplified, and the script is found with underscores as well as
    // hyphens, as in "zh_Hant_TW". Japanese text isn't Chinese even though it is written with Han
    // characters.
    const Case cases[] = {
        {u"\u7e41\u9ad4\u4e2d\u6587"_s, u"zh-Hant"_s, S::traditional},
        {u"\u7b80\u4f53\u4e2d\u6587"_s, u"zh-Hans"_s, S::simplified},
        {u"\u4e2d\u6587"_s, u"zh"_s, S::simplified},
        {u"\u4e2d\u6587 TW"_s, u"zh_Hant_TW"_s, S::traditional},
        {u"\u65e5\u672c\u8a9e"_s, u"ja"_s, S::notChinese},
        {u"Deutsch"_s, u"de"_s, S::notChinese},
        {u""_s, std::nullopt, S::notChinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.value_or(u"none"_s).toStdString());
        StateHarness harness;
        // A row without a language registers nothing, so the recognizer has no answer for that
        // text and the result must be notChinese.
        if (c.language)
            harness.languageRecognizer.languages.insert(c.text, *c.language);
        auto state = harness.makeState();
        EXPECT_EQ(state->chineseScriptOfText(c.text), c.expected);
    }
}

TEST(VirevidState, parakeetFitsTheSystemLanguageWhenItKnowsItOrNothingMaps) {
    struct Case {
        QStringList preferred;
        bool compatible;
    };
    // The first preferred language that maps to a known one decides, so German after Japanese
    // doesn't help, while German before it does. "xx-YY" and an empty list map to nothing and
    // count as compatible.
    const Case cases[] = {
        {{u"de-DE"_s, u"ja-JP"_s}, true}, {{u"mt"_s}, true},      {{u"ja-JP"_s, u"de-DE"_s}, false},
        {{u"zh-Hant-TW"_s}, false},        {{u"xx-YY"_s}, true}, {{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.join(u',').toStdString());
        StateHarness harness;
        auto state = harness.makeState();
        state->systemPreferredLanguages = [&c] { return c.preferred; };
        EXPECT_EQ(state->isSystemLanguageParakeetCompatible(), c.compatible);
    }
}

TEST(VirevidState, inputRouteIsJudgedByTheDeviceNameInThisOrder) {
    using R = VoiceTypingInputRoute;
    struct Case {
        AudioInputDevice device;
        R expected;
    };
    // Each device is given as id and name. Names are matched without regard to case, so "AIRPODS"
    // and "usb" count, and built-in is accepted with a hyphen or a space. A name that fits no rule
    // is external, even when the id begins with "usb".
    const Case cases[] = {
        // The automatic entry, whatever its localised name says.
        {{u"automatic"_s, u"Automatisch (USB)"_s}, R::automatic},
        {{u"bt-1"_s, u"Jo's AIRPODS Pro"_s}, R::bluetooth},
        {{u"bt-2"_s, u"Headset (Bluetooth)"_s}, R::bluetooth},
        // Built-in is tested before USB.
        {{u"usb-1"_s, u"USB Built-in Microphone"_s}, R::builtIn},
        {{u"pci-1"_s, u"Built In Mic"_s}, R::builtIn},
        {{u"usb-2"_s, u"Yeti usb"_s}, R::usb},
        {{u"usb-3"_s, u"Scarlett 2i2"_s}, R::external},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device.name.toStdString());
        StateHarness harness;
        harness.microphones.selected = c.device;
        auto state = harness.makeState();
        EXPECT_EQ(state->voiceTyping().voiceTypingInputRoute(), c.expected);
        EXPECT_FALSE(voiceTypingInputRouteRawText(c.expected).isEmpty());
    }
}

TEST(VirevidState, placeholderTextsAreRecognisedExactly) {
    struct Case {
        QString text;
        bool placeholder;
    };
    // The near misses differ by a small letter, a trailing space or missing dots. A looser match
    // could take a real transcript for a status text.
    const Case cases[] = {
        {u"Downloading from iCloud..."_s, true},
        {u"Transcribing..."_s, true},
        {u"Modell wird geladen..."_s, true},
        {u"Processing audio..."_s, true},
        {u"Extracting audio..."_s, true},
        {u"Loading model..."_s, true},
        {u"loading model..."_s, false},
        {u"Processing audio... "_s, false},
        {u"Processing audio"_s, false},
        {u""_s, false},
        {u"We met at ten."_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VirevidState::isStatusPlaceholderText(c.text), c.placeholder);
    }
}
