/*
 * Exercises how the state object picks, refuses, remembers and restores a transcription language
 * for each speech backend, and how it finishes a chunk of text. The language tests work on a fake
 * settings store, a fake model list and a state built from them, then compare the state, the
 * stored keys and the captured log with a table of expected results. Settings are seeded before
 * makeState, because the state takes its backend and language from them when it is built. Logs are
 * cleared after the setup, so that what remains comes from the one call under test.
 */
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/languages/LanguagesState.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

using LanguageMappings = QHash<TranscriptionLanguage, QString>;

// Put after a language's native name, this gives the whole refusal text, for example "Deutsch: The
// selected model does not support this language". The model load error, the status bar and the
// speech asset error are all compared with it.
const QString kLanguageUnsupportedSuffix = u": The selected model does not support this language"_s;

// Keeps the order of the input, so comparing two results checks the order of the languages as well
// as which ones are present.
QStringList languageCodesOf(const std::vector<TranscriptionLanguage>& languages) {
    QStringList codes;
    for (TranscriptionLanguage language : languages)
        codes.append(transcriptionLanguageCode(language));
    return codes;
}

// Empty parts are skipped, so a text with no codes gives an empty list and not a list holding one
// empty string. That lets a row say that a backend offers nothing.
QStringList splitLanguageCodes(QStringView codes) {
    QStringList list;
    for (QStringView code : codes.split(u' ', Qt::SkipEmptyParts))
        list.append(code.toString());
    return list;
}

} // namespace

// Every row compares the complete list, so a language that is missing, extra or out of place fails
// it. The expected codes are written as one string separated by spaces, in the order the backend
// must offer them.
TEST(VirevidStateLanguages, offersEachBackendItsOwnLanguagesInDeclarationOrder) {
    struct Case {
        const char* name;
        QString activeBackend;
        LanguageMappings mappings;
        QStringView expectedCodes;
    };
    // The unknown backend has an English mapping and must still offer automatic alone, which shows
    // that mappings count for the system speech analyser and not for the Parakeet fallback. In the
    // French and English row the mapping names French first, yet "en fr" is expected: a hash keeps
    // no order, so the order has to come from the language declaration.
    const Case cases[] = {
        {"Parakeet", u"parakeet"_s, {}, u"auto"},
        {"an unknown stored backend counts as Parakeet", u"qwen3Asr"_s, {{TranscriptionLanguage::english, u"en_US"_s}}, u"auto"},
        {"SenseVoice", u"senseVoice"_s, {}, u"auto en ko zh-cn zh-tw yue ja"},
        {"Qwen3-ASR", u"qwen3Asr17BMLX8Bit"_s, {},
         u"auto en de nl es ru ko fr zh-cn zh-tw yue ja pt tr pl ar sv it id hi fi vi el ms cs ro da hu th fa mk tl"},
        {"the system speech analyser: its mapped languages, in declaration order", u"appleSpeechTranscriber"_s,
         {{TranscriptionLanguage::french, u"fr_FR"_s}, {TranscriptionLanguage::english, u"en_US"_s}}, u"en fr"},
        {"the system speech analyser offers automatic only when mapped", u"appleSpeechTranscriber"_s,
         {{TranscriptionLanguage::german, u"de_DE"_s}, {TranscriptionLanguage::automatic, u"en_US"_s}}, u"auto de"},
        {"the system speech analyser without mappings offers nothing", u"appleSpeechTranscriber"_s, {}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own harness, so no stored key or mapping carries over into the next
        // one.
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, c.activeBackend);
        auto state = harness.makeState();
        // Mappings are given after the state is built, so the list of languages has to follow the
        // current mappings and cannot be fixed at construction.
        state->setAppleSpeechLanguageMappings(c.mappings);
        const QStringList offered = languageCodesOf(state->languages().availableLanguages());
        EXPECT_EQ(offered, splitLanguageCodes(c.expectedCodes));
    }
}

// The count, the first entry and the three exclusions are checked apart from the full comparison
// at the end, so that a failure says which rule broke. With each excluded language declared once,
// 102 offered means 105 declared.
TEST(VirevidStateLanguages, offersVirevidEveryLanguageButKashmiriMaithiliAndOdia) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    auto state = harness.makeState();
    const QStringList offered = languageCodesOf(state->languages().availableLanguages());
    EXPECT_EQ(offered.size(), 102);
    // value(0) gives an empty string when the list is empty, so an empty offer fails here without
    // reading out of range.
    EXPECT_EQ(offered.value(0), u"auto"_s);
    for (const QString& excluded : {u"ks"_s, u"mai"_s, u"or"_s})
        EXPECT_FALSE(offered.contains(excluded)) << excluded.toStdString();
    // Declaration order: the offered list is the full list with three cases taken out.
    QStringList expected = languageCodesOf(allTranscriptionLanguages());
    expected.removeIf([](const QString& code) { return code == u"ks"_s || code == u"mai"_s || code == u"or"_s; });
    EXPECT_EQ(offered, expected);
}

// A refused language leaves the choice and every stored key as they were and
// shows the native name with the unsupported-language text.
TEST(VirevidStateLanguages, acceptsOnlyWhatTheActiveBackendCanTranscribe) {
    // One table covers both outcomes. A filled storedKey means the language must be accepted and
    // written there; an empty one means it must be refused with nothing written.
    struct Case {
        const char* name;
        QString activeBackend;
        LanguageMappings mappings;
        TranscriptionLanguage language;
        // The key an accepted language is stored under; empty when refused.
        QString storedKey;
    };
    // Automatic is left out on purpose of the check: for the system speech analyser it needs a
    // mapping like any other language, so with this table it is refused just as French is.
    const LanguageMappings englishOnly{{TranscriptionLanguage::english, u"en_US"_s}};
    // A refusal depends on the backend and not on the language alone: English is refused by
    // Parakeet and taken by the analyser once mapped. For an unknown backend both the verdict and
    // the key are those of Parakeet, so the unknown name never becomes part of a key.
    const Case cases[] = {
        {"Parakeet refuses English", u"parakeet"_s, {}, TranscriptionLanguage::english, {}},
        {"Parakeet takes automatic", u"parakeet"_s, {}, TranscriptionLanguage::automatic, u"selectedLanguageCode_parakeet"_s},
        {"SenseVoice takes Simplified Chinese", u"senseVoice"_s, {}, TranscriptionLanguage::simplifiedChinese,
         u"selectedLanguageCode_senseVoice"_s},
        {"SenseVoice takes Traditional Chinese", u"senseVoice"_s, {}, TranscriptionLanguage::traditionalChinese,
         u"selectedLanguageCode_senseVoice"_s},
        {"SenseVoice refuses Catalan", u"senseVoice"_s, {}, TranscriptionLanguage::catalan, {}},
        {"Qwen3-ASR takes Tagalog", u"qwen3Asr17BMLX8Bit"_s, {}, TranscriptionLanguage::tagalog,
         u"selectedLanguageCode_qwen3Asr17BMLX8Bit"_s},
        {"Qwen3-ASR refuses Catalan", u"qwen3Asr17BMLX8Bit"_s, {}, TranscriptionLanguage::catalan, {}},
        {"Virevid stores under the current model's key", u"virevid"_s, {}, TranscriptionLanguage::german,
         u"selectedLanguageCode_virevid_ggml-small"_s},
        {"Virevid refuses Odia", u"virevid"_s, {}, TranscriptionLanguage::odia, {}},
        {"an unknown backend refuses German as Parakeet does", u"retiredBackend"_s, {}, TranscriptionLanguage::german, {}},
        {"an unknown backend stores automatic under Parakeet's key", u"retiredBackend"_s, {}, TranscriptionLanguage::automatic,
         u"selectedLanguageCode_parakeet"_s},
        {"the system speech analyser takes a mapped language", u"appleSpeechTranscriber"_s, englishOnly,
         TranscriptionLanguage::english, u"selectedLanguageCode_appleSpeechTranscriber"_s},
        {"the system speech analyser refuses an unmapped language", u"appleSpeechTranscriber"_s, englishOnly,
         TranscriptionLanguage::french, {}},
        {"the system speech analyser refuses automatic unless mapped", u"appleSpeechTranscriber"_s, englishOnly,
         TranscriptionLanguage::automatic, {}},
        {"the system speech analyser without mappings refuses everything", u"appleSpeechTranscriber"_s, {},
         TranscriptionLanguage::english, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        // Virevid keeps one language per model, so the model decides the key. With the small
        // model, German goes to selectedLanguageCode_virevid_ggml-small.
        harness.models.currentModel = VirevidModel::small;
        harness.settings.seed(u"activeASRBackend"_s, c.activeBackend);
        auto state = harness.makeState();
        // Without a status bar controller the state would have nowhere to show the refusal, and
        // the status text check below could not see it.
        state->setStatusBarController(harness.statusBar.create());
        state->setAppleSpeechLanguageMappings(c.mappings);
        // A marker that no row selects. If it is still there after the call, the refusal left the
        // choice alone; if a code has replaced it, the selection went through.
        state->setSelectedLanguageCode(u"previous"_s);
        state->setModelLoadError(std::nullopt);
        // The setters above may write settings and status texts themselves. Clearing both records
        // here lets the checks below demand an exact list and not merely a matching entry.
        harness.settings.clearLog();
        harness.statusBar.statusTexts.clear();

        // Capture starts after the setup, so that its lines belong to selectLanguage.
        LogCapture log;
        state->languages().selectLanguage(c.language);

        const QString code = transcriptionLanguageCode(c.language);
        const QString name = transcriptionLanguageNativeName(c.language);
        if (c.storedKey.isEmpty()) {
            EXPECT_EQ(state->selectedLanguageCode(), u"previous"_s);
            EXPECT_EQ(harness.settings.writes(), QStringList());
            EXPECT_EQ(state->modelLoadError(), name + kLanguageUnsupportedSuffix);
            // Exactly one status text is expected, the same as the model load error, so a refusal
            // that was announced twice would fail.
            EXPECT_EQ(harness.statusBar.statusTexts, QStringList{name + kLanguageUnsupportedSuffix});
            // Here the number of log lines is enough; the wording of a rejection is checked in the
            // Parakeet and restore tests below.
            EXPECT_EQ(log.lines().size(), 1);
        } else {
            EXPECT_EQ(state->selectedLanguageCode(), code);
            // The list must hold this single key. Accepting a language therefore may not also
            // write the general key or the older Virevid key.
            EXPECT_EQ(harness.settings.writes(), QStringList{c.storedKey});
            EXPECT_EQ(harness.settings.values().value(c.storedKey).toString(), code);
            EXPECT_FALSE(state->modelLoadError().has_value());
            // The log has to name the backend in effect and not the stored text. For
            // "retiredBackend" the conversion gives no value, so the expected name is Parakeet's.
            // For German under Virevid the line ends in "Deutsch (de)".
            const QString backend = asrBackendRawText(
                asrBackendFromRaw(c.activeBackend).value_or(ASRBackend::parakeet));
            EXPECT_EQ(log.lines(), QStringList{u"Selected transcription language (%1): %2 (%3)"_s.arg(backend, name,
                                                                                                     code)});
        }
    }
}

// The texts are written out in full here, not built from the helpers the other tests use, so a
// change in the native name or in the wording shows up even if the helpers change with it.
TEST(VirevidStateLanguages, parakeetRefusalNamesEnglishInItsOwnLanguage) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    auto state = harness.makeState();
    LogCapture log;
    state->languages().selectLanguage(TranscriptionLanguage::english);
    EXPECT_EQ(state->modelLoadError(), u"English: The selected model does not support this language"_s);
    // Nothing was stored, so the choice started as automatic and the refusal must leave it there.
    EXPECT_EQ(state->selectedLanguageCode(), u"auto"_s);
    EXPECT_EQ(log.lines(), QStringList{u"[ASR Route] Rejected language request en for parakeet"_s});
}

// A refresh needs two things at once: the system speech analyser is active and the language was
// accepted. French has no mapping and is refused, so it asks for nothing, while the other backends
// accept English without asking.
TEST(VirevidStateLanguages, onlyASystemSpeechSelectionRefreshesItsCapability) {
    struct Case {
        QString activeBackend;
        TranscriptionLanguage language;
        bool refreshes;
    };
    const Case cases[] = {
        {u"appleSpeechTranscriber"_s, TranscriptionLanguage::english, true},
        {u"appleSpeechTranscriber"_s, TranscriptionLanguage::french, false},
        {u"virevid"_s, TranscriptionLanguage::english, false},
        {u"qwen3Asr17BMLX8Bit"_s, TranscriptionLanguage::english, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activeBackend.toStdString() + " " + transcriptionLanguageCode(c.language).toStdString());
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, c.activeBackend);
        auto state = harness.makeState();
        // Every row gets the same mapping, so the two rows for other backends differ from the
        // first in the backend alone.
        state->setAppleSpeechLanguageMappings({{TranscriptionLanguage::english, u"en_US"_s}});
        state->languages().selectLanguage(c.language);
        // The setter does not wait for the refresh: it runs on a later turn.
        EXPECT_EQ(harness.modelLifecycle.calls().count(u"models.refreshAppleSpeechCapability(true)"_s), 0);
        // Runs the work the selection has queued. The count is taken before and after this call,
        // which tells a postponed refresh from one made inside selectLanguage.
        runPostedWork();
        // The recorded call includes its argument, so a refresh made with false would not be
        // counted.
        EXPECT_EQ(harness.modelLifecycle.calls().count(u"models.refreshAppleSpeechCapability(true)"_s),
                  c.refreshes ? 1 : 0);
    }
}

// A refusal borrows the place of the model load error, so the earlier error has to be set aside
// and put back once a language is accepted. Otherwise choosing a wrong language and then a right
// one would hide that the model failed to load.
TEST(VirevidStateLanguages, acceptedSelectionBringsBackTheErrorARefusalReplaced) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    auto state = harness.makeState();
    state->setAppleSpeechLanguageMappings({{TranscriptionLanguage::english, u"en_US"_s}});
    state->setModelLoadError(u"load failed"_s);

    // German has no mapping, so this is the refusal that covers "load failed".
    state->languages().selectLanguage(TranscriptionLanguage::german);
    EXPECT_EQ(state->modelLoadError(), u"Deutsch"_s + kLanguageUnsupportedSuffix);
    EXPECT_EQ(state->appleSpeechAssetErrorMessage(), u"Deutsch"_s + kLanguageUnsupportedSuffix);

    state->languages().selectLanguage(TranscriptionLanguage::english);
    // The old error returns instead of the field being emptied, because accepting a language does
    // not mean that the model has loaded.
    EXPECT_EQ(state->modelLoadError(), u"load failed"_s);
    EXPECT_EQ(state->selectedLanguageCode(), u"en"_s);
    // The record of the refusal must be gone as well, or the state would still count the restored
    // error as a language refusal.
    EXPECT_FALSE(state->languages().rejectedLanguageRequestError.has_value());
}

// The remembered language R comes from storedLanguageCode; candidates are the
// preferred language (unless automatic), R, then automatic.
TEST(VirevidStateLanguages, restoresTheFirstCandidateTheBackendCanTranscribe) {
    // currentModel decides which per-model key Virevid reads and writes. A preferred language
    // without a value means the caller asked for none, which leads to the same candidates as
    // automatic does.
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> stored;
        VirevidModel currentModel;
        LanguageMappings mappings;
        ASRBackend backend;
        std::optional<TranscriptionLanguage> preferred;
        QString expectedCode;
        QString expectedKey;
    };
    // These two tables differ in automatic alone, which decides whether the last candidate can be
    // used with the system speech analyser.
    const LanguageMappings englishOnly{{TranscriptionLanguage::english, u"en_US"_s}};
    const LanguageMappings englishAndAutomatic{{TranscriptionLanguage::english, u"en_US"_s}, {TranscriptionLanguage::automatic, u"en_US"_s}};
    // For example, SenseVoice with German preferred and "ja" remembered: German is not among its
    // languages, Japanese is, so "ja" is chosen and automatic is not reached. With the analyser, a
    // remembered "fr" and mappings for English and automatic, French fails and automatic is taken.
    const Case cases[] = {
        {"Virevid remembers per model: German of the small model is not used under large-v3-turbo",
         {{u"selectedLanguageCode_virevid_ggml-small"_s, u"de"_s}}, VirevidModel::largeTurbo, {}, ASRBackend::virevid,
         std::nullopt, u"auto"_s, u"selectedLanguageCode_virevid_ggml-large-v3-turbo"_s},
        {"Virevid with the small model picks its German", {{u"selectedLanguageCode_virevid_ggml-small"_s, u"de"_s}},
         VirevidModel::small, {}, ASRBackend::virevid, std::nullopt, u"de"_s,
         u"selectedLanguageCode_virevid_ggml-small"_s},
        {"a preferred language wins and is stored under the current model's key", {}, VirevidModel::largeTurbo, {},
         ASRBackend::virevid, TranscriptionLanguage::german, u"de"_s, u"selectedLanguageCode_virevid_ggml-large-v3-turbo"_s},
        {"automatic as the preferred language is skipped for the remembered one",
         {{u"selectedLanguageCode_virevid_ggml-large-v3-turbo"_s, u"de"_s}}, VirevidModel::largeTurbo, {},
         ASRBackend::virevid, TranscriptionLanguage::automatic, u"de"_s, u"selectedLanguageCode_virevid_ggml-large-v3-turbo"_s},
        {"an unsupported preferred language falls through to the remembered one",
         {{u"selectedLanguageCode_senseVoice"_s, u"ja"_s}}, VirevidModel::largeTurbo, {}, ASRBackend::senseVoice,
         TranscriptionLanguage::german, u"ja"_s, u"selectedLanguageCode_senseVoice"_s},
        {"Parakeet passes over a preferred German without refusing it", {}, VirevidModel::largeTurbo, {},
         ASRBackend::parakeet, TranscriptionLanguage::german, u"auto"_s, u"selectedLanguageCode_parakeet"_s},
        {"the older Virevid key reaches the model's key", {{u"selectedLanguageCode_virevid"_s, u"it"_s}},
         VirevidModel::small, {}, ASRBackend::virevid, std::nullopt, u"it"_s,
         u"selectedLanguageCode_virevid_ggml-small"_s},
        {"the general key serves Qwen3-ASR", {{u"selectedLanguageCode"_s, u"fr"_s}}, VirevidModel::largeTurbo, {},
         ASRBackend::qwen3Asr17BMLX8Bit, std::nullopt, u"fr"_s, u"selectedLanguageCode_qwen3Asr17BMLX8Bit"_s},
        {"the system speech analyser takes a preferred mapped language", {}, VirevidModel::largeTurbo, englishOnly,
         ASRBackend::appleSpeechTranscriber, TranscriptionLanguage::english, u"en"_s,
         u"selectedLanguageCode_appleSpeechTranscriber"_s},
        {"the system speech analyser falls to a mapped automatic when the remembered one is unmapped",
         {{u"selectedLanguageCode_appleSpeechTranscriber"_s, u"fr"_s}}, VirevidModel::largeTurbo,
         englishAndAutomatic, ASRBackend::appleSpeechTranscriber, std::nullopt, u"auto"_s,
         u"selectedLanguageCode_appleSpeechTranscriber"_s},
        {"the system speech analyser keeps a remembered mapped language",
         {{u"selectedLanguageCode_appleSpeechTranscriber"_s, u"en"_s}}, VirevidModel::largeTurbo, englishOnly,
         ASRBackend::appleSpeechTranscriber, TranscriptionLanguage::german, u"en"_s,
         u"selectedLanguageCode_appleSpeechTranscriber"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.models.currentModel = c.currentModel;
        // The state starts on SenseVoice, so in the rows that restore another backend the
        // activeBackend check proves that the switch took place.
        harness.settings.seed(u"activeASRBackend"_s, u"senseVoice"_s);
        for (const auto& [key, value] : c.stored)
            harness.settings.seed(key, value);
        auto state = harness.makeState();
        state->setAppleSpeechLanguageMappings(c.mappings);
        // A successful restore clears this error, unlike selectLanguage, which keeps an error that
        // was there before.
        state->setModelLoadError(u"old error"_s);
        harness.settings.clearLog();

        LogCapture log;
        state->languages().restoreLanguageForBackend(c.backend, c.preferred);

        const QString backend = asrBackendRawText(c.backend);
        EXPECT_EQ(state->activeBackend(), backend);
        EXPECT_EQ(state->selectedLanguageCode(), c.expectedCode);
        // The chosen language must be found under the key of the restored backend, and for Virevid
        // under that of the current model, whether it was remembered or has just been chosen.
        EXPECT_EQ(harness.settings.values().value(c.expectedKey).toString(), c.expectedCode);
        EXPECT_FALSE(state->modelLoadError().has_value());
        EXPECT_FALSE(state->languages().rejectedLanguageRequestError.has_value());
        // The optional is read without a check, so every expectedCode in the table must be a known
        // language code.
        const TranscriptionLanguage chosen = *transcriptionLanguageFromCode(c.expectedCode);
        // A single line is expected. Candidates that were passed over on the way, such as German
        // for Parakeet, must not be logged as rejected requests.
        EXPECT_EQ(log.lines(), QStringList{u"Selected transcription language (%1): %2 (%3)"_s.arg(
                                   backend, transcriptionLanguageNativeName(chosen), c.expectedCode)});
    }
}

// When no candidate fits, the restore acts as a refusal: the old backend and its language stay in
// force and nothing is stored, while the notice names the remembered language.
TEST(VirevidStateLanguages, restoreWithNothingFittingRefusesAndKeepsTheBackend) {
    struct Case {
        const char* name;
        LanguageMappings mappings;
        QList<std::pair<QString, QString>> stored;
        std::optional<TranscriptionLanguage> preferred;
        // The language named in the refusal: the remembered one.
        TranscriptionLanguage refused;
    };
    // In the first row nothing is remembered, so automatic is both the remembered language and the
    // last candidate, and it has no mapping. In the second, German, French and automatic all fail;
    // the notice names French, not the preferred German.
    const Case cases[] = {
        {"no mappings at all", {}, {}, std::nullopt, TranscriptionLanguage::automatic},
        {"a remembered language the analyser lacks and no automatic", {{TranscriptionLanguage::english, u"en_US"_s}},
         {{u"selectedLanguageCode_appleSpeechTranscriber"_s, u"fr"_s}}, TranscriptionLanguage::german, TranscriptionLanguage::french},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
        harness.settings.seed(u"selectedLanguageCode_virevid_ggml-large-v3-turbo"_s, u"de"_s);
        for (const auto& [key, value] : c.stored)
            harness.settings.seed(key, value);
        auto state = harness.makeState();
        // Stops the test if the stored German was not loaded at the start. Without that starting
        // point, finding "de" after the call would not show that the choice was kept.
        ASSERT_EQ(state->selectedLanguageCode(), u"de"_s);
        state->setAppleSpeechLanguageMappings(c.mappings);
        state->setModelLoadError(u"old error"_s);
        harness.settings.clearLog();

        LogCapture log;
        state->languages().restoreLanguageForBackend(ASRBackend::appleSpeechTranscriber, c.preferred);

        const QString notice = transcriptionLanguageNativeName(c.refused) + kLanguageUnsupportedSuffix;
        EXPECT_EQ(state->activeBackend(), u"virevid"_s);
        EXPECT_EQ(state->selectedLanguageCode(), u"de"_s);
        // No key at all may be written, and that includes the active backend: a failed switch must
        // not come into effect at the next start.
        EXPECT_EQ(harness.settings.writes(), QStringList());
        EXPECT_EQ(state->modelLoadError(), notice);
        // The earlier error is set aside here, from where a later accepted selection can bring it
        // back.
        EXPECT_EQ(state->languages().modelLoadErrorBeforeRejectedLanguage, u"old error"_s);
        // The analyser's own error text carries the notice too, although the active backend is
        // still Virevid.
        EXPECT_EQ(state->appleSpeechAssetErrorMessage(), notice);
        EXPECT_EQ(log.lines(), QStringList{u"[ASR Route] Rejected language request %1 for appleSpeechTranscriber"_s.arg(
                                   transcriptionLanguageCode(c.refused))});
    }
}

TEST(VirevidStateLanguages, storedCodeFallsBackThroughTheOlderKeysToAutomatic) {
    // The backend is passed to the call and need not be the active one, so no row seeds an active
    // backend.
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> stored;
        ASRBackend backend;
        QString expected;
    };
    const QList<std::pair<QString, QString>> generalFrench{{u"selectedLanguageCode"_s, u"fr"_s}};
    // The keys are tried from the most specific to the most general: the backend's own key (for
    // Virevid, that of the given model), then for Virevid the older key, then the general key, and
    // at last automatic. Take "or", "de" and "fr" stored in that order for Virevid: Odia is
    // unsupported, so "de" is returned and "fr" is not reached. The analyser returns "fr" here
    // without any mapping, so a remembered language can still turn out unusable during a restore.
    const Case cases[] = {
        {"general French for Virevid", generalFrench, ASRBackend::virevid, u"fr"_s},
        {"general French for Qwen3-ASR", generalFrench, ASRBackend::qwen3Asr17BMLX8Bit, u"fr"_s},
        {"general French for the system speech analyser", generalFrench, ASRBackend::appleSpeechTranscriber,
         u"fr"_s},
        {"general French for Parakeet", generalFrench, ASRBackend::parakeet, u"auto"_s},
        {"general French for SenseVoice", generalFrench, ASRBackend::senseVoice, u"auto"_s},
        {"a string that is no code", {{u"selectedLanguageCode_qwen3Asr17BMLX8Bit"_s, u"klingon"_s}},
         ASRBackend::qwen3Asr17BMLX8Bit, u"auto"_s},
        {"a string that is no code is passed over for the next key",
         {{u"selectedLanguageCode_qwen3Asr17BMLX8Bit"_s, u"klingon"_s}, {u"selectedLanguageCode"_s, u"ja"_s}},
         ASRBackend::qwen3Asr17BMLX8Bit, u"ja"_s},
        {"an unsupported language is passed over for the next key",
         {{u"selectedLanguageCode_senseVoice"_s, u"de"_s}, {u"selectedLanguageCode"_s, u"ko"_s}},
         ASRBackend::senseVoice, u"ko"_s},
        {"the model's key comes before the older Virevid key",
         {{u"selectedLanguageCode_virevid_ggml-small"_s, u"nl"_s}, {u"selectedLanguageCode_virevid"_s, u"de"_s}},
         ASRBackend::virevid, u"nl"_s},
        {"the older Virevid key comes before the general key",
         {{u"selectedLanguageCode_virevid_ggml-small"_s, u"or"_s},
          {u"selectedLanguageCode_virevid"_s, u"de"_s},
          {u"selectedLanguageCode"_s, u"fr"_s}},
         ASRBackend::virevid, u"de"_s},
        {"the older Virevid key serves no other backend", {{u"selectedLanguageCode_virevid"_s, u"ja"_s}},
         ASRBackend::senseVoice, u"auto"_s},
        {"another model's key is not read", {{u"selectedLanguageCode_virevid_ggml-large-v3-turbo"_s, u"de"_s}},
         ASRBackend::virevid, u"auto"_s},
        {"nothing stored", {}, ASRBackend::virevid, u"auto"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        for (const auto& [key, value] : c.stored)
            harness.settings.seed(key, value);
        auto state = harness.makeState();
        // Taken after the state is built, so that anything written during construction is not
        // mistaken for an effect of the read.
        const QMap<QString, QVariant> before = harness.settings.values();
        harness.settings.clearLog();
        // The model comes from the argument, so the small model's key is read and German stored
        // for large-v3-turbo stays unseen.
        EXPECT_EQ(state->languages().storedLanguageCode(c.backend, VirevidModel::small), c.expected);
        // Reading never deletes or rewrites a key.
        EXPECT_EQ(harness.settings.values(), before);
        // The write log also catches a key rewritten with the value it already had, which
        // comparing the values would miss.
        EXPECT_EQ(harness.settings.writes(), QStringList());
        EXPECT_EQ(harness.settings.removals(), QStringList());
    }
}

// Reading the selected language turns an unknown code into automatic but does not correct the
// stored code, so the text survives the read.
TEST(VirevidStateLanguages, unknownSelectedCodeReadsAsAutomaticAndStaysStored) {
    StateHarness harness;
    auto state = harness.makeState();
    state->setSelectedLanguageCode(u"xx-not-a-code"_s);
    EXPECT_EQ(state->languages().selectedLanguage(), TranscriptionLanguage::automatic);
    EXPECT_EQ(state->selectedLanguageCode(), u"xx-not-a-code"_s);
    state->setSelectedLanguageCode(u"zh-tw"_s);
    EXPECT_EQ(state->languages().selectedLanguage(), TranscriptionLanguage::traditionalChinese);
}

// The state's finishing reads the filler-word switch as it stands at the call.
TEST(VirevidStateLanguages, chunkTextFinishingFollowsTheFillerWordSwitch) {
    StateHarness harness;
    // The rules are given two filler words, but the switch is not touched yet. The first call
    // therefore shows what finishing does with the switch off.
    harness.transcriptTextRules.fillerWords = {u"um"_s, u"uh"_s};
    auto state = harness.makeState();
    // With the switch off, the outer spaces are trimmed and the fillers stay.
    EXPECT_EQ(state->languages().finishChunkText(u" Um, uh. "_s, std::nullopt, true), u"Um, uh."_s);
    EXPECT_EQ(harness.transcriptTextRules.fillerCalls(), 0);
    state->setRemoveFillerWordsEnabled(true);
    // The text consists of fillers alone, so nothing is left. The result is no value rather than
    // an empty string, which lets a caller tell that there is no text to keep.
    EXPECT_EQ(state->languages().finishChunkText(u" Um, uh. "_s, std::nullopt, true), std::nullopt);
    // The comma after the filler goes with it, and the rest keeps its lower-case start.
    EXPECT_EQ(state->languages().finishChunkText(u"Um, we agreed."_s, std::nullopt, true), u"we agreed."_s);
    // This text holds neither filler word, so it comes back whole with the switch on and the last
    // argument false.
    EXPECT_EQ(state->languages().finishChunkText(u"Failed to reach them."_s, std::nullopt, false),
              u"Failed to reach them."_s);
}
