/*
 * Exercises VirevidState and its language and voice typing parts against a StateHarness, whose
 * settings, models and status bar the tests can fill beforehand and inspect afterwards. Stored
 * settings are seeded before makeState(), and the tests then check what the state reads, what it
 * writes back, what it logs and what reaches the status bar. Status bar work is posted rather than
 * run at once, so runPostedWork() has to come before checks on its outcome. Three tests need no
 * harness, as they call static functions with tables of inputs.
 */
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/languages/LanguagesState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(VirevidState, transcriptionModeWriterStoresAndLogsEveryTime) {
    StateHarness harness;
    // The stored spelling matters: the setter writes "accurate" in lower case, so the capitalised
    // "Accurate" is not recognised and the state starts in fast mode.
    harness.settings.seed(u"transcriptionMode"_s, u"Accurate"_s);
    auto state = harness.makeState();
    EXPECT_EQ(state->transcriptionMode(), TranscriptionMode::fast);
    int changes = 0;
    QObject::connect(state.get(), &VirevidState::transcriptionModeChanged, [&] { ++changes; });
    // Forgets the settings activity so far, so that the writes compared below come from the setter
    // calls alone.
    harness.settings.clearLog();

    LogCapture log;
    state->setTranscriptionMode(TranscriptionMode::accurate);
    // Repeating the same value is deliberate. Both calls store and log, giving two writes and two
    // log lines, but the mode changes only once, so the signal count stays at 1.
    state->setTranscriptionMode(TranscriptionMode::accurate);

    EXPECT_EQ(state->transcriptionMode(), TranscriptionMode::accurate);
    EXPECT_EQ(harness.settings.values().value(u"transcriptionMode"_s).toString(), u"accurate"_s);
    EXPECT_EQ(harness.settings.writes(), (QStringList{u"transcriptionMode"_s, u"transcriptionMode"_s}));
    EXPECT_EQ(log.count(u"Selected transcription mode: Accurate (1.2x slower) (accurate)"_s), 2);
    EXPECT_EQ(changes, 1);

    // Needed because the next check compares the whole captured log, not a count of one message.
    log.clear();
    state->setTranscriptionMode(TranscriptionMode::fast);
    EXPECT_EQ(log.lines(), QStringList{u"Selected transcription mode: Fast (fast)"_s});
}

// Until completeInitialization() has run, switching the hot key changes the property and the
// stored value but causes no status bar call.
TEST(VirevidState, hotKeySwitchBeforeStartUpIsOnlyStored) {
    StateHarness harness;
    auto state = harness.makeState();
    harness.settings.clearLog();
    state->setKeyboardShortcutsEnabled(false);
    // Draining the queue makes the empty call list below meaningful; without this, a call that was
    // merely postponed would go unnoticed.
    runPostedWork();

    EXPECT_FALSE(state->keyboardShortcutsEnabled());
    EXPECT_EQ(harness.settings.writes(), QStringList{u"keyboardShortcutsEnabled"_s});
    EXPECT_FALSE(harness.settings.values().value(u"keyboardShortcutsEnabled"_s).toBool());
    EXPECT_TRUE(harness.statusBar.calls().isEmpty());
}

TEST(VirevidState, hotKeySwitchRegistersOnTheNextTurnOnceTheStatusBarExists) {
    StateHarness harness;
    auto state = harness.makeState();
    state->completeInitialization();

    state->setKeyboardShortcutsEnabled(false);
    state->setKeyboardShortcutsEnabled(true);
    // Only the creation done by completeInitialization() is visible here, which shows that neither
    // setter reaches the status bar synchronously.
    EXPECT_EQ(harness.statusBar.calls(), QStringList{u"statusBar.create"_s});
    runPostedWork();
    // Both switches arrive, in the order they were made: off then on yields false, then true, and
    // is not merged into the final value.
    EXPECT_EQ(harness.statusBar.calls(),
              (QStringList{u"statusBar.create"_s, u"statusBar.setToggleRecordingHotKeyEnabled(false)"_s,
                           u"statusBar.setToggleRecordingHotKeyEnabled(true)"_s}));
    EXPECT_TRUE(harness.settings.values().value(u"keyboardShortcutsEnabled"_s).toBool());
}

// Only the virevid backend takes its identifier from the current model; the other recognised
// backends use their own stored name. A string that matches no backend exactly, such as "qwen3Asr"
// or the capitalised "Virevid", ends up as "parakeet".
TEST(VirevidState, currentModelIdentifierFollowsTheStoredBackend) {
    struct Case {
        QString storedBackend;
        VirevidModel model;
        QString expected;
    };
    const Case cases[] = {
        {u"virevid"_s, VirevidModel::largeTurbo, u"ggml-large-v3-turbo"_s},
        {u"virevid"_s, VirevidModel::small, u"ggml-small"_s},
        {u"parakeet"_s, VirevidModel::small, u"parakeet"_s},
        {u"senseVoice"_s, VirevidModel::small, u"senseVoice"_s},
        {u"qwen3Asr17BMLX8Bit"_s, VirevidModel::small, u"qwen3Asr17BMLX8Bit"_s},
        {u"appleSpeechTranscriber"_s, VirevidModel::small, u"appleSpeechTranscriber"_s},
        {u"qwen3Asr"_s, VirevidModel::small, u"parakeet"_s},
        {u"Virevid"_s, VirevidModel::small, u"parakeet"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedBackend.toStdString());
        StateHarness harness;
        harness.models.currentModel = c.model;
        harness.settings.seed(u"activeASRBackend"_s, c.storedBackend);
        auto state = harness.makeState();
        EXPECT_EQ(state->currentModelIdentifier(), c.expected);
    }
}

TEST(VirevidState, voiceTypingSessionIsActiveWithEitherSessionID) {
    StateHarness harness;
    auto state = harness.makeState();
    EXPECT_FALSE(state->voiceTyping().isVoiceTypingSessionActive());
    state->voiceTyping().shortcutVoiceTypingSessionID = QUuid::createUuid();
    EXPECT_TRUE(state->voiceTyping().isVoiceTypingSessionActive());
    // Clearing the first ID before setting the other makes the last check depend on fnSessionID
    // alone.
    state->voiceTyping().shortcutVoiceTypingSessionID.reset();
    state->voiceTyping().fnSessionID = QUuid::createUuid();
    EXPECT_TRUE(state->voiceTyping().isVoiceTypingSessionActive());
}

// The model becomes part of the key only for virevid: with the small model it ends in
// "_virevid_ggml-small", while parakeet with the same model gives just
// "selectedLanguageCode_parakeet". These strings name stored settings, so changing one would
// orphan the language saved under it.
TEST(VirevidState, languageKeyIsPerBackendAndPerVirevidModel) {
    struct Case {
        ASRBackend backend;
        VirevidModel model;
        QString expected;
    };
    const Case cases[] = {
        {ASRBackend::virevid, VirevidModel::largeTurbo, u"selectedLanguageCode_virevid_ggml-large-v3-turbo"_s},
        {ASRBackend::virevid, VirevidModel::small, u"selectedLanguageCode_virevid_ggml-small"_s},
        {ASRBackend::parakeet, VirevidModel::small, u"selectedLanguageCode_parakeet"_s},
        {ASRBackend::senseVoice, VirevidModel::largeTurbo, u"selectedLanguageCode_senseVoice"_s},
        {ASRBackend::qwen3Asr17BMLX8Bit, VirevidModel::small, u"selectedLanguageCode_qwen3Asr17BMLX8Bit"_s},
        {ASRBackend::appleSpeechTranscriber, VirevidModel::largeTurbo,
         u"selectedLanguageCode_appleSpeechTranscriber"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(LanguagesState::languageSettingsKey(c.backend, c.model), c.expected);
    }
}

// Decoding is sensitive to case and spacing: "One Year" is accepted, "one year" and "OneYear" give
// no value.
TEST(VirevidState, autoDeletePeriodDecodesOnlyExactRawValues) {
    using P = VirevidState::AutoDeletePeriod;
    struct Case {
        QStringView raw;
        std::optional<P> expected;
    };
    const Case cases[] = {
        {u"Never", P::never},           {u"One Week", P::oneWeek},       {u"One Month", P::oneMonth},
        {u"Three Months", P::threeMonths}, {u"Six Months", P::sixMonths}, {u"One Year", P::oneYear},
        {u"one year", std::nullopt},    {u"OneYear", std::nullopt},      {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toString().toStdString());
        EXPECT_EQ(VirevidState::autoDeletePeriodFromRawValue(c.raw), c.expected);
        // Accepted strings must also survive the way back through rawValue(); rejected ones have
        // no period to convert.
        if (c.expected) {
            EXPECT_EQ(VirevidState::rawValue(*c.expected), c.raw.toString());
        }
    }
}

// The stored text is cut at line breaks, each piece is trimmed of spaces and tabs, empty pieces
// are dropped and the rest joined with ", ". For " Kubernetes \n\n\tgRPC, proto\r\n" that leaves
// "Kubernetes" and "gRPC, proto". Commas are not separators, and a no-break space is kept as part
// of the term.
TEST(VirevidState, vocabularyPromptJoinsTheTrimmedLines) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, QString()},
        {"only breaks and blanks", u"\n \t\r\n\n"_s, QString()},
        {"three lines ending in CRLF", u" Kubernetes \n\n\tgRPC, proto\r\n"_s, u"Kubernetes, gRPC, proto"_s},
        {"every kind of line break",
         u"a\u000Bb\u000Cc\rd\u0085e\u2028f\u2029g"_s,
         u"a, b, c, d, e, f, g"_s},
        {"only spaces and tabs are trimmed", u"\u00A0term\u00A0"_s, u"\u00A0term\u00A0"_s},
        {"a comma stays inside its term", u"New York, NY\nParis"_s, u"New York, NY, Paris"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        // The "absent" case leaves the key unset, which differs from storing text that holds
        // nothing but blanks.
        if (c.stored)
            harness.settings.seed(u"customVocabulary"_s, *c.stored);
        auto state = harness.makeState();
        EXPECT_EQ(state->customVocabularyPromptText(), c.expected);
    }
}

TEST(VirevidState, restoringABackendKeepsOnlyALanguageItSupports) {
    StateHarness harness;
    harness.models.currentModel = VirevidModel::small;
    harness.settings.seed(u"selectedLanguageCode_parakeet"_s, u"de"_s);
    // This key lacks the model suffix. Restoring virevid still finds "ja" here and then stores it
    // under the key for the small model, as checked below.
    harness.settings.seed(u"selectedLanguageCode_virevid"_s, u"ja"_s);
    auto state = harness.makeState();
    state->setModelLoadError(u"old error"_s);

    LogCapture log;
    // Parakeet does not support the stored "de", so the selection becomes "auto", and that
    // replaces "de" in the settings. The restore also activates the backend and clears the earlier
    // load error.
    state->languages().restoreLanguageForBackend(ASRBackend::parakeet, std::nullopt);
    EXPECT_EQ(state->activeBackend(), u"parakeet"_s);
    EXPECT_EQ(state->selectedLanguageCode(), u"auto"_s);
    EXPECT_EQ(harness.settings.values().value(u"selectedLanguageCode_parakeet"_s).toString(), u"auto"_s);
    EXPECT_FALSE(state->modelLoadError().has_value());

    state->languages().restoreLanguageForBackend(ASRBackend::virevid, std::nullopt);
    EXPECT_EQ(state->activeBackend(), u"virevid"_s);
    EXPECT_EQ(state->languages().selectedLanguage(), TranscriptionLanguage::japanese);
    EXPECT_EQ(harness.settings.values().value(u"selectedLanguageCode_virevid_ggml-small"_s).toString(), u"ja"_s);

    EXPECT_EQ(log.lines(), (QStringList{
                               u"Selected transcription language (parakeet): Auto (auto)"_s,
                               u"Selected transcription language (virevid): 日本語 (ja)"_s,
                           }));
}

// A refusal puts its notice in the model load error and keeps the selected language; the error it
// displaced returns once a valid language is chosen.
TEST(VirevidState, refusedLanguageShowsItsNoticeUntilAValidOneIsChosen) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    auto state = harness.makeState();
    state->completeInitialization();
    state->setModelLoadError(u"X"_s);
    harness.statusBar.statusTexts.clear();

    LogCapture log;
    state->languages().selectLanguage(TranscriptionLanguage::german);
    // A second refusal in a row must not treat the first notice as the error to bring back. The
    // error goes from "X" to the Deutsch notice, then the Français notice, and after automatic is
    // selected it is "X" again.
    state->languages().selectLanguage(TranscriptionLanguage::french);
    const QString notice = u"Français: The selected model does not support this language"_s;
    EXPECT_EQ(state->modelLoadError(), notice);
    EXPECT_EQ(state->selectedLanguageCode(), u"auto"_s);
    EXPECT_FALSE(state->appleSpeechAssetErrorMessage().has_value());
    EXPECT_EQ(harness.statusBar.statusTexts,
              (QStringList{u"Deutsch: The selected model does not support this language"_s, notice}));
    EXPECT_EQ(log.lines(), (QStringList{u"[ASR Route] Rejected language request de for parakeet"_s,
                                        u"[ASR Route] Rejected language request fr for parakeet"_s}));

    state->languages().selectLanguage(TranscriptionLanguage::automatic);
    EXPECT_EQ(state->modelLoadError(), u"X"_s);
    EXPECT_FALSE(state->languages().rejectedLanguageRequestError.has_value());
}

TEST(VirevidState, newerErrorSurvivesTheEndOfALanguageRefusal) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    auto state = harness.makeState();
    state->languages().selectLanguage(TranscriptionLanguage::german);
    // An error set while the notice is showing takes its place. Ending the refusal must then leave
    // "newer" alone instead of putting back what was there before German was refused.
    state->setModelLoadError(u"newer"_s);
    state->languages().selectLanguage(TranscriptionLanguage::automatic);
    EXPECT_EQ(state->modelLoadError(), u"newer"_s);
}
