/*
 * Checks what VirevidState reads, writes and starts while it is constructed, and how its setters,
 * filter cache and message caches behave afterwards. Stored values are seeded into the fakes of a
 * StateHarness before makeState(), because construction is what reads them. Without an argument
 * makeState() gives a deferred state that has started nothing; makeState(false) runs the start-up
 * sequence, whose steps the harness records in order. The recorded writes, calls and log lines
 * show side effects that the state's getters can't. The last two tests need no state and check the
 * exact text forms of two option enums.
 */
#include "state/VirevidState.h"

#include "state/MaxRecordingDuration.h"
#include "state/MessageFilterOption.h"
#include "StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turning a bool into a word lets the table's observers share one return type and join two values
// into one string, such as "true|false".
QString text(bool value) {
    return value ? u"true"_s : u"false"_s;
}

} // namespace

// Pins the value each listed getter gives when no key is stored. A changed default fails here, and
// so does a new write during construction, because the list of written keys is compared as a
// whole.
TEST(VirevidState, emptySettingsGiveEveryDefaultAndWriteOnlyTheAutoDeletePeriod) {
    StateHarness harness;
    // The current model comes from the models fake, not from a stored setting, so it is set before
    // construction and read back through the state further down.
    harness.models.currentModel = VirevidModel::small;
    // The capture starts before makeState() so that the line logged during construction is in it.
    LogCapture log;
    auto state = harness.makeState();

    EXPECT_TRUE(state->isSoundEffectsEnabled());
    EXPECT_TRUE(state->autoCopyToClipboard());
    EXPECT_TRUE(state->keyboardShortcutsEnabled());
    EXPECT_EQ(state->transcriptionModeRawValue(), u"fast"_s);
    EXPECT_EQ(state->transcriptionMode(), TranscriptionMode::fast);
    EXPECT_EQ(state->activeBackend(), u"appleSpeechTranscriber"_s);
    EXPECT_EQ(state->selectedLanguageCode(), u"auto"_s);
    EXPECT_FALSE(state->isAutoDeleteEnabled());
    EXPECT_EQ(state->autoDeletePeriod(), VirevidState::AutoDeletePeriod::oneYear);
    EXPECT_FALSE(state->isDeleteOversizedFilesEnabled());
    EXPECT_EQ(state->maxAudioFileSizeMB(), 50);
    EXPECT_EQ(state->currentModel(), VirevidModel::small);

    EXPECT_TRUE(state->isModelFirstTimeLoad());
    EXPECT_FALSE(state->hasCompletedModelSwapMigration());
    EXPECT_TRUE(state->useAUHALRecorder());
    EXPECT_EQ(state->lastRecordingDeviceId(), QString());
    EXPECT_EQ(state->maxRecordingDuration(), MaxRecordingDuration::unlimited);
    EXPECT_FALSE(state->disableParakeetProgressStream());
    EXPECT_FALSE(state->appleSpeechVolatileHUDPreviewEnabled());
    EXPECT_FALSE(state->useSourceFilenameForImportedFiles());
    EXPECT_FALSE(state->removeFillerWordsEnabled());
    EXPECT_FALSE(state->autoGenerateTitleEnabled());
    EXPECT_TRUE(state->aiChatEnabled());
    EXPECT_FALSE(state->translationEnabled());
    EXPECT_EQ(state->translationTargetLanguage(), QString());

    // The period is the one default that is stored at once: "One Year" is in the store after
    // construction although the user chose nothing. The other defaults are answered without being
    // written.
    EXPECT_EQ(harness.settings.writes(), QStringList{u"autoDeletePeriod"_s});
    EXPECT_EQ(harness.settings.values().value(u"autoDeletePeriod"_s).toString(), u"One Year"_s);

    // Deferred: nothing heavy has started.
    EXPECT_EQ(log.lines(), QStringList{u"Deferring VirevidState initialization to improve app launch speed"_s});
    // The list of calls covers the library, models, status bar and API fakes, so an empty list
    // means that a deferred state reached none of them.
    EXPECT_TRUE(harness.calls().isEmpty());
    EXPECT_FALSE(state->isInitializationInProgress());
    EXPECT_FALSE(state->isInitializationCompleted());
    EXPECT_FALSE(state->isModelLoaded());
    EXPECT_FALSE(state->canTranscribe());
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_EQ(state->statusBarController(), nullptr);
    // A count must exist for each filter before messages are loaded. contains() is asserted first
    // because value() also gives 0 for a missing key, which would hide a filter that was never
    // entered.
    for (const MessageFilterOption option : allMessageFilterOptions()) {
        ASSERT_TRUE(state->cachedMessageCounts.contains(option)) << messageFilterOptionRawText(option).toStdString();
        EXPECT_EQ(state->cachedMessageCounts.value(option), 0);
    }
    EXPECT_TRUE(state->activeMessageIDsSnapshot.isEmpty());
    EXPECT_EQ(state->activeMessageIDsRevision, 0);
}

// Runs construction once per row with other stored values and compares one observed string. A new
// rule for a stored key needs a new row, and a new observer if none of those below shows the
// value.
TEST(VirevidState, constructionReadsEachStoredKeyAsItsOwnRuleSays) {
    struct Case {
        const char* name;
        QMap<QString, QVariant> stored;
        VirevidModel model;
        // The observer gets the settings store as well as the state, because the period rows must
        // show what is stored after construction and not just what the state answers.
        std::function<QString(const VirevidState&, const FakeSettingsStore&)> observe;
        QString expected;
    };
    const auto soundEffects = [](const VirevidState& s, const FakeSettingsStore&) { return text(s.isSoundEffectsEnabled()); };
    const auto mode = [](const VirevidState& s, const FakeSettingsStore&) { return s.transcriptionModeRawValue(); };
    const auto sizeLimit = [](const VirevidState& s, const FakeSettingsStore&) {
        return QString::number(s.maxAudioFileSizeMB());
    };
    // Gives the period in memory and the period in the store side by side, so "Six Months|Six
    // Months" proves that both hold the seeded value.
    const auto period = [](const VirevidState& s, const FakeSettingsStore& settings) {
        return VirevidState::rawValue(s.autoDeletePeriod()) + u'|' +
               settings.values().value(u"autoDeletePeriod"_s).toString();
    };
    // Pairs the backend with the language because the language lookup depends on it. The rows for
    // "virevid" fix the order of keys: first the one with backend and model, then the one with the
    // backend alone, then plain selectedLanguageCode. A code that is unknown, or that the backend
    // doesn't take, is passed over and the search goes on; when no key gives a usable code the
    // answer is "auto".
    const auto language = [](const VirevidState& s, const FakeSettingsStore&) {
        return s.activeBackend() + u'|' + s.selectedLanguageCode();
    };
    const auto copy = [](const VirevidState& s, const FakeSettingsStore&) { return text(s.autoCopyToClipboard()); };
    const auto hotKeys = [](const VirevidState& s, const FakeSettingsStore&) { return text(s.keyboardShortcutsEnabled()); };
    const auto storage = [](const VirevidState& s, const FakeSettingsStore&) {
        return text(s.isAutoDeleteEnabled()) + u'|' + text(s.isDeleteOversizedFilesEnabled());
    };
    const VirevidModel large = VirevidModel::largeTurbo;
    // The rows sit at the edges of each rule. "Accurate" falls back to "fast" because the mode
    // text must match in case. Size limits 0 and -5 give 50, while 1 is accepted and the text
    // "200" is read as a number. For SenseVoice, "de" under its own key is refused and "ko" under
    // the plain key is taken. The backend "foo" is kept as it stands, yet its own "de" key doesn't
    // count, so the language ends as "auto".
    const Case cases[] = {
        {"sound effects stored off", {{u"soundEffectsEnabled"_s, false}}, large, soundEffects, u"false"_s},
        {"automatic copy stored off", {{u"autoCopyToClipboard"_s, false}}, large, copy, u"false"_s},
        {"hot keys stored off", {{u"keyboardShortcutsEnabled"_s, false}}, large, hotKeys, u"false"_s},
        {"mode with a capital A", {{u"transcriptionMode"_s, u"Accurate"_s}}, large, mode, u"fast"_s},
        {"mode accurate", {{u"transcriptionMode"_s, u"accurate"_s}}, large, mode, u"accurate"_s},
        {"size limit 0", {{u"maxAudioFileSizeMB"_s, 0}}, large, sizeLimit, u"50"_s},
        {"size limit -5", {{u"maxAudioFileSizeMB"_s, -5}}, large, sizeLimit, u"50"_s},
        {"size limit 1", {{u"maxAudioFileSizeMB"_s, 1}}, large, sizeLimit, u"1"_s},
        {"size limit as INI text", {{u"maxAudioFileSizeMB"_s, u"200"_s}}, large, sizeLimit, u"200"_s},
        {"period kept", {{u"autoDeletePeriod"_s, u"Six Months"_s}}, large, period, u"Six Months|Six Months"_s},
        {"storage switches on",
         {{u"autoDeleteEnabled"_s, true}, {u"deleteOversizedFilesEnabled"_s, true}},
         large,
         storage,
         u"true|true"_s},
        {"unknown backend looks up the Parakeet keys",
         {{u"activeASRBackend"_s, u"foo"_s}, {u"selectedLanguageCode_foo"_s, u"de"_s}, {u"selectedLanguageCode"_s, u"de"_s}},
         large,
         language,
         u"foo|auto"_s},
        {"Parakeet refuses German",
         {{u"activeASRBackend"_s, u"parakeet"_s},
          {u"selectedLanguageCode_parakeet"_s, u"de"_s},
          {u"selectedLanguageCode"_s, u"de"_s}},
         large,
         language,
         u"parakeet|auto"_s},
        {"Virevid small falls back to the Virevid key",
         {{u"activeASRBackend"_s, u"virevid"_s}, {u"selectedLanguageCode_virevid"_s, u"ja"_s}},
         VirevidModel::small,
         language,
         u"virevid|ja"_s},
        {"Virevid model key wins over the older keys",
         {{u"activeASRBackend"_s, u"virevid"_s},
          {u"selectedLanguageCode_virevid_ggml-large-v3-turbo"_s, u"fr"_s},
          {u"selectedLanguageCode_virevid"_s, u"ja"_s},
          {u"selectedLanguageCode"_s, u"de"_s}},
         large,
         language,
         u"virevid|fr"_s},
        {"the other model's key is not consulted",
         {{u"activeASRBackend"_s, u"virevid"_s}, {u"selectedLanguageCode_virevid_ggml-small"_s, u"fr"_s}},
         large,
         language,
         u"virevid|auto"_s},
        {"an unknown code moves on to the next key",
         {{u"activeASRBackend"_s, u"virevid"_s},
          {u"selectedLanguageCode_virevid_ggml-small"_s, u"xx"_s},
          {u"selectedLanguageCode"_s, u"de"_s}},
         VirevidModel::small,
         language,
         u"virevid|de"_s},
        {"SenseVoice skips a language outside its set",
         {{u"activeASRBackend"_s, u"senseVoice"_s},
          {u"selectedLanguageCode_senseVoice"_s, u"de"_s},
          {u"selectedLanguageCode"_s, u"ko"_s}},
         large,
         language,
         u"senseVoice|ko"_s},
    };
    // A new harness per row keeps the keys of one row from leaking into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.models.currentModel = c.model;
        for (auto it = c.stored.cbegin(); it != c.stored.cend(); ++it)
            harness.settings.seed(it.key(), it.value());
        auto state = harness.makeState();
        EXPECT_EQ(c.observe(*state, harness.settings), c.expected);
        // The period is written during construction in each row, also where a readable one was
        // already stored, and no other key is. A fallback such as 50 for a size limit of -5 is
        // therefore not written back over the stored value.
        EXPECT_EQ(harness.settings.writes(), QStringList{u"autoDeletePeriod"_s});
    }
}

// Taking the default for a value that cannot be read could delete a year of
// notes the user meant to keep, so the value stays, unread and unwritten,
// and deletes nothing until the user chooses a period.
TEST(VirevidState, aStoredPeriodThatCannotBeReadIsKeptAndDeletesNothingUntilAPeriodIsChosen) {
    // The texts miss a valid raw text by content, by case or by a trailing space. The list and the
    // number show that a value of another type is treated the same way, even when the list
    // contains valid period texts.
    const QVariant stored[] = {u"Forever"_s, u"one year"_s, u"One Year "_s, u""_s,
                               QStringList{u"One Year"_s, u"Never"_s}, QVariant::fromValue(42)};
    for (const QVariant& value : stored) {
        SCOPED_TRACE(value.toString().toStdString());
        StateHarness harness;
        // Automatic deletion is switched on so that the period alone decides: the switch must stay
        // on while the period reads as never.
        harness.settings.seed(u"autoDeleteEnabled"_s, true);
        harness.settings.seed(u"autoDeletePeriod"_s, value);
        LogCapture log;
        auto state = harness.makeState();

        EXPECT_TRUE(state->isAutoDeleteEnabled());
        EXPECT_EQ(state->autoDeletePeriod(), VirevidState::AutoDeletePeriod::never);
        // This is the exception to the write seen in the other construction tests. Writing any
        // period here would replace the stored value that has to survive.
        EXPECT_TRUE(harness.settings.writes().isEmpty());
        EXPECT_EQ(harness.settings.values().value(u"autoDeletePeriod"_s), value);
        EXPECT_EQ(log.count(u"[VirevidState] stored autoDeletePeriod cannot be read; no automatic deletion until a "
                            u"period is chosen"_s),
                  1);

        // An explicit choice ends the protected condition: the setter replaces the unreadable
        // value with the raw text of the chosen period.
        state->setAutoDeletePeriod(VirevidState::AutoDeletePeriod::sixMonths);
        EXPECT_EQ(state->autoDeletePeriod(), VirevidState::AutoDeletePeriod::sixMonths);
        EXPECT_EQ(harness.settings.values().value(u"autoDeletePeriod"_s).toString(), u"Six Months"_s);
    }
}

// Fixes the order of the start-up steps, since the whole list is compared and not just its
// contents. Migration and the stored path come before messages are loaded, and the automatic
// deletion schedule comes last, after the messages are there.
TEST(VirevidState, constructionWithoutDeferralRunsTheFullInitialization) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    LogCapture log;
    // Passing false turns deferral off, so the sequence has run by the time makeState() returns
    // and no event processing is needed before the checks.
    auto state = harness.makeState(false);

    EXPECT_EQ(harness.calls(), (QStringList{
                                   u"library.migrateLegacyEditionDefaults"_s,
                                   u"library.syncStoredPathWithBookmark"_s,
                                   u"models.loadVirevidModel"_s,
                                   u"library.loadMessages(true)"_s,
                                   u"statusBar.create"_s,
                                   u"api.configure"_s,
                                   u"library.startAutoDeleteSchedule"_s,
                               }));
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[VirevidState] Registered observer for modelSelectionChanged"_s,
                               u"Creating StatusBarController in performFullInitialization"_s,
                           }));
    EXPECT_NE(state->statusBarController(), nullptr);
    // The full variant has no once-guard of its own and marks nothing.
    EXPECT_FALSE(state->isInitializationCompleted());
}

// With this backend no Virevid model is loaded. The capability refresh is posted and not run
// inside the constructor, so it shows up only after runPostedWork(). The final comparison covers
// the whole list and so also rules out a load that was posted.
TEST(VirevidState, constructionWithoutDeferralRefreshesTheSystemAnalyserInsteadOfLoadingVirevid) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    auto state = harness.makeState(false);
    EXPECT_FALSE(harness.modelLifecycle.calls().contains(u"models.loadVirevidModel"_s));
    runPostedWork();
    EXPECT_EQ(harness.modelLifecycle.calls(), QStringList{u"models.refreshAppleSpeechCapability(true)"_s});
}

// Setters compare before they notify, so listeners can react to each signal without checking for
// repeats.
TEST(VirevidState, publishedSettersNotifyOnlyOnARealChange) {
    StateHarness harness;
    auto state = harness.makeState();
    int recording = 0;
    int error = 0;
    int period = 0;
    // A connection to a lambda without a context object is direct, so the counters are up to date
    // as soon as each setter returns and no event loop has to run.
    QObject::connect(state.get(), &VirevidState::isRecordingChanged, [&] { ++recording; });
    QObject::connect(state.get(), &VirevidState::modelLoadErrorChanged, [&] { ++error; });
    QObject::connect(state.get(), &VirevidState::maxAudioFileSizeMBChanged, [&] { ++period; });

    // Recording starts as false, so false, true, true gives one signal. The error goes from none
    // to "X", stays "X", then returns to none, which gives two. The size limit is already 50 by
    // default, so setting 50 gives none, and `period`, which counts that signal, stays 0.
    state->setRecording(false);
    state->setRecording(true);
    state->setRecording(true);
    state->setModelLoadError(u"X"_s);
    state->setModelLoadError(u"X"_s);
    state->setModelLoadError(std::nullopt);
    state->setMaxAudioFileSizeMB(50);

    EXPECT_EQ(recording, 1);
    EXPECT_EQ(error, 2);
    EXPECT_EQ(period, 0);
    EXPECT_TRUE(state->isRecording());
}

TEST(VirevidState, changingTheFilterClearsTheFilteredListButReassigningKeepsIt) {
    StateHarness harness;
    auto state = harness.makeState();
    // The cache is filled with an empty list on purpose. An empty list is a valid cached result
    // and differs from no cache, so the checks use has_value() and not the list's length.
    state->filteredMessagesCache = QList<std::shared_ptr<Message>>{};
    // The state starts with the filter all, so this is a reassignment and must not throw the
    // cached list away. The change to meeting must, or the old filter's messages would still be
    // shown.
    state->setSelectedFilter(MessageFilterOption::all);
    EXPECT_TRUE(state->filteredMessagesCache.has_value());
    state->setSelectedFilter(MessageFilterOption::meeting);
    EXPECT_FALSE(state->filteredMessagesCache.has_value());
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::meeting);
}

// The revision moves with the set of active message IDs, not with the number of refreshes. With no
// messages the set stays empty, so two refreshes leave 0. The five counts are one for each filter
// option, present even when nothing is counted.
TEST(VirevidState, refreshingTheCachesTwiceLeavesTheRevisionAlone) {
    StateHarness harness;
    auto state = harness.makeState();
    state->refreshMessageIndexCaches();
    state->refreshMessageIndexCaches();
    EXPECT_EQ(state->activeMessageIDsRevision, 0);
    EXPECT_EQ(state->cachedMessageCounts.size(), 5);
}

// The raw text is not always the enumerator's name: fnQuick is written "fn_quick", and "fnQuick"
// is refused. Other case is refused too, so renaming an enumerator must not change its raw text.
TEST(MessageFilterOption, decodesOnlyExactRawTexts) {
    struct Case {
        QStringView raw;
        std::optional<MessageFilterOption> expected;
    };
    const Case cases[] = {
        {u"all", MessageFilterOption::all},
        {u"fn_quick", MessageFilterOption::fnQuick},
        {u"recorded", MessageFilterOption::recorded},
        {u"imported", MessageFilterOption::imported},
        {u"meeting", MessageFilterOption::meeting},
        {u"fnQuick", std::nullopt},
        {u"All", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toString().toStdString());
        EXPECT_EQ(messageFilterOptionFromRaw(c.raw), c.expected);
        // Valid rows are also encoded again, so both directions must agree. Rows that expect none
        // have no option to encode, and reading the empty optional would be undefined.
        if (c.expected) {
            EXPECT_EQ(messageFilterOptionRawText(*c.expected), c.raw.toString());
        }
    }
    // Fixes the first and last place in the list, so a new option added at either end fails here.
    EXPECT_EQ(allMessageFilterOptions().front(), MessageFilterOption::all);
    EXPECT_EQ(allMessageFilterOptions().back(), MessageFilterOption::meeting);
}

// Raw texts carry their own unit and plural: "1 hour" is valid and "1 hours" is not. Nothing is
// parsed as a number, so a new duration needs its own exact text in both conversion functions.
TEST(MaxRecordingDuration, decodesOnlyExactRawTexts) {
    struct Case {
        QStringView raw;
        std::optional<MaxRecordingDuration> expected;
    };
    const Case cases[] = {
        {u"Unlimited", MaxRecordingDuration::unlimited}, {u"30 min", MaxRecordingDuration::thirtyMinutes},
        {u"1 hour", MaxRecordingDuration::oneHour},      {u"2 hours", MaxRecordingDuration::twoHours},
        {u"4 hours", MaxRecordingDuration::fourHours},   {u"6 hours", MaxRecordingDuration::sixHours},
        {u"unlimited", std::nullopt},                    {u"1 hours", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toString().toStdString());
        EXPECT_EQ(maxRecordingDurationFromRaw(c.raw), c.expected);
        // Encoding the decoded value must give the same text back, or a stored duration would no
        // longer be readable after it was saved.
        if (c.expected) {
            EXPECT_EQ(maxRecordingDurationRawText(*c.expected), c.raw.toString());
        }
    }
}
