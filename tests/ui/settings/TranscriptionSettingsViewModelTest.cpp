/*
 * Checks the transcription section at view-model level, without drawing QML. Each test stores an
 * engine or a mode in the state first, builds the view model on the fixture's services, and then
 * changes things from either side: through the row's dropdown or through the state. The engine
 * decides the language row's text, whether it is disabled, which pins it uses and whether the mode
 * row is shown. An engine change replaces the language row object, while a language change leaves
 * it in place, so pointers to the row are good until the next engine change.
 */
#include "ui/settings/TranscriptionSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "state/VirevidStateSettings.h"
#include "state/languages/LanguagesState.h"
#include "support/LogCapture.h"
#include "text/TranscriptionLanguage.h"
#include "ui/sidebar/DropdownTexts.h"
#include "ui/sidebar/LanguagePins.h"
#include "ui/sidebar/LanguageDropdownViewModel.h"
#include "ui/sidebar/StyledDropdownViewModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TranscriptionSettings : SettingsPageFixture {
    // The section as drawn with `backend` stored; none leaves the key absent.
    explicit TranscriptionSettings(std::optional<QString> backend = std::nullopt) {
        // The engine is stored before the model is built, so the tests see how the model starts
        // from a stored value, not how it reacts to a change.
        if (backend)
            state->setActiveBackend(*backend);
        model = std::make_unique<TranscriptionSettingsViewModel>(services());
    }
    // Fetches the row anew at each call, because the model swaps the object when the engine
    // changes; a reference kept across such a change would dangle.
    LanguagePickerRowViewModel& language() { return *model->language(); }
    // The row of `code` in the open language list.
    int languageRow(const QString& code) {
        // Searches by language code, so the tests do not depend on the order of the list. The list
        // has to be expanded first. A missing code records a failure but does not stop the test,
        // and the caller gets -1.
        DropdownRowListModel* rows = language().dropdown()->languages();
        for (int row = 0; row < rows->count(); ++row) {
            if (rows->rowAt(row)->key == code)
                return row;
        }
        ADD_FAILURE() << "no row for " << code.toStdString();
        return -1;
    }

    // Held by pointer because it can be built only after the constructor has stored the engine. As
    // a member of the derived struct it is destroyed before the fixture whose services it was
    // given.
    std::unique_ptr<TranscriptionSettingsViewModel> model;
};

const QString kStandardAutomatic = transcriptionLanguageNativeName(TranscriptionLanguage::automatic);

} // namespace

// What the card shows for each stored engine: an absent key is the system
// speech engine, the default on this desktop; a text that names no engine is
// Parakeet.
TEST(TranscriptionSettingsViewModel, theCardFollowsTheStoredEngine) {
    enum class Description { standard, parakeetHint, systemSpeech };
    struct Case {
        // No value means the key is never written, which gives a different engine from a text that
        // is written but not recognised.
        std::optional<QString> stored;
        QString backendKey;
        bool disabled;
        Description description;
        bool modeRow;
    };
    // The comparison with engine names is case-sensitive: "Virevid" with a capital is no engine,
    // so it ends as "parakeet" with the language row disabled and no mode row, while "virevid"
    // shows the mode row.
    const Case cases[] = {
        {std::nullopt, u"appleSpeechTranscriber"_s, false, Description::systemSpeech, false},
        {u"virevid"_s, u"virevid"_s, false, Description::standard, true},
        {u"parakeet"_s, u"parakeet"_s, true, Description::parakeetHint, false},
        {u"senseVoice"_s, u"senseVoice"_s, false, Description::standard, false},
        {u"qwen3Asr17BMLX8Bit"_s, u"qwen3Asr17BMLX8Bit"_s, false, Description::standard, false},
        {u"appleSpeechTranscriber"_s, u"appleSpeechTranscriber"_s, false, Description::systemSpeech, false},
        {u"whisperLarge"_s, u"parakeet"_s, true, Description::parakeetHint, false},
        {u"Virevid"_s, u"parakeet"_s, true, Description::parakeetHint, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"<absent>"_s).toStdString());
        TranscriptionSettings f(c.stored);
        EXPECT_EQ(f.model->backendKey(), c.backendKey);
        // The pins go by the engine in effect, not by the stored text: "whisperLarge" must give
        // the pins key of "parakeet".
        EXPECT_EQ(f.language().dropdown()->pinsKey(), LanguagePins::settingsKey(c.backendKey));
        EXPECT_EQ(f.language().isDisabled(), c.disabled);
        EXPECT_EQ(f.model->showsModeRow(), c.modeRow);
        // The name of the automatic entry depends on the engine as well: system speech calls it
        // "System language", the others keep the standard name.
        const QString automatic = f.language().dropdown()->displayName(TranscriptionLanguage::automatic);
        switch (c.description) {
        case Description::standard:
            EXPECT_EQ(f.language().description(), DropdownTexts::kLanguageDescription.text());
            EXPECT_EQ(automatic, kStandardAutomatic);
            break;
        case Description::parakeetHint:
            EXPECT_EQ(f.language().description(), u"Parakeet detects the spoken language automatically."_s);
            EXPECT_EQ(automatic, kStandardAutomatic);
            break;
        case Description::systemSpeech:
            EXPECT_EQ(f.language().description(),
                      u"System speech follows the first of your system languages that it supports, unless you choose "
                      u"one here."_s);
            EXPECT_EQ(automatic, u"System language"_s);
            break;
        }
    }
}

// Choosing another engine makes the language row anew for it and takes the
// mode row away; the stored mode waits for Virevid to come back.
TEST(TranscriptionSettingsViewModel, anotherEngineRebuildsTheLanguageRowAndTheModeRowFollows) {
    TranscriptionSettings f(u"virevid"_s);
    VirevidStateSettings::transcriptionMode.write(f.harness.settings, u"accurate"_s);
    // A QPointer turns null when its object is destroyed, so it can show later that the old row
    // was really deleted.
    QPointer<LanguagePickerRowViewModel> before = f.model->language();
    QSignalSpy changed(f.model.get(), &TranscriptionSettingsViewModel::languageChanged);
    f.state->setActiveBackend(u"senseVoice"_s);
    EXPECT_EQ(changed.count(), 1);
    // This has to come before the deferred deletes are run. Afterwards `before` is null, and the
    // comparison would hold for whatever row the model returned.
    EXPECT_NE(f.model->language(), before.data());
    EXPECT_FALSE(f.model->showsModeRow());
    EXPECT_EQ(f.model->language()->dropdown()->pinsKey(), LanguagePins::settingsKey(u"senseVoice"_s));
    // The old row is deleted through a posted event, and no event loop runs here, so the pending
    // deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(VirevidStateSettings::transcriptionMode.read(f.harness.settings), u"accurate"_s);

    f.state->setActiveBackend(u"parakeet"_s);
    EXPECT_TRUE(f.model->language()->isDisabled());
    f.state->setActiveBackend(u"virevid"_s);
    EXPECT_TRUE(f.model->showsModeRow());
    // The spy was made after the model, so it counts the three engine changes alone: to
    // SenseVoice, to Parakeet and back to Virevid.
    EXPECT_EQ(changed.count(), 3);
}

// A text in "transcriptionMode" that is no mode shows Fast; picking Accurate
// stores it and the state logs the choice.
TEST(TranscriptionSettingsViewModel, pickingAModeStoresItsRawTextAndLogsIt) {
    struct Case { QString stored; QString shown; };
    const Case cases[] = {{u"turbo"_s, u"fast"_s}, {u""_s, u"fast"_s}, {u"Accurate"_s, u"fast"_s},
                          {u"accurate"_s, u"accurate"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Uses the plain fixture because the mode text must be stored before the view model
        // exists, and TranscriptionSettings builds its model in its constructor.
        SettingsPageFixture setup;
        VirevidStateSettings::transcriptionMode.write(setup.harness.settings, c.stored);
        setup.state->setActiveBackend(u"virevid"_s);
        TranscriptionSettingsViewModel model(setup.services());
        StyledDropdownViewModel* mode = model.mode()->dropdown();
        EXPECT_EQ(mode->selection(), c.shown);
        // Capturing starts just before the pick, so lines logged during setup are not counted. In
        // the last case the mode is already "accurate", and picking it again must still log one
        // line.
        LogCapture log;
        // Index 1 is the Accurate entry, as the stored text checked next confirms.
        mode->pick(1);
        EXPECT_EQ(VirevidStateSettings::transcriptionMode.read(setup.harness.settings), u"accurate"_s);
        EXPECT_EQ(setup.state->transcriptionMode(), TranscriptionMode::accurate);
        EXPECT_EQ(log.count(u"Selected transcription mode: Accurate (1.2x slower) (accurate)"_s), 1);
        EXPECT_EQ(mode->selection(), u"accurate"_s);
    }
}

// A language picked in the row goes to the state; one chosen elsewhere shows
// in the row as it stands.
TEST(TranscriptionSettingsViewModel, theLanguageRowPicksThroughTheStateAndFollowsIt) {
    TranscriptionSettings f(u"senseVoice"_s);
    LanguageDropdownViewModel* dropdown = f.language().dropdown();
    // The list is opened first because languageRow() looks through the rows of the open list.
    dropdown->toggleExpanded();
    dropdown->selectLanguage(f.languageRow(u"ja"_s));
    EXPECT_EQ(f.state->languages().selectedLanguage(), TranscriptionLanguage::japanese);
    EXPECT_EQ(dropdown->selectedLanguage(), TranscriptionLanguage::japanese);

    f.state->languages().selectLanguage(TranscriptionLanguage::english);
    // The same dropdown object must still be in use: a new language updates the row, and only a
    // new engine rebuilds it.
    EXPECT_EQ(f.model->language()->dropdown(), dropdown);
    EXPECT_EQ(dropdown->selectedLanguage(), TranscriptionLanguage::english);
}

// The filler-word switch writes only its key.
TEST(TranscriptionSettingsViewModel, theFillerWordSwitchWritesItsKey) {
    TranscriptionSettings f(u"virevid"_s);
    EXPECT_FALSE(f.model->removeFillerWords());
    // Taken after setup, so that the comparison below shows the switch itself caused no recorded
    // call on the harness.
    const QStringList callsBefore = f.harness.calls();
    f.model->setRemoveFillerWords(true);
    EXPECT_TRUE(VirevidStateSettings::removeFillerWordsEnabled.read(f.harness.settings));
    EXPECT_TRUE(f.state->removeFillerWordsEnabled());
    EXPECT_TRUE(f.model->removeFillerWords());
    EXPECT_EQ(f.harness.calls(), callsBefore);
    // A second model on the same services must start with the switch on, which shows that the
    // value comes from what was stored and not from the first model's memory.
    EXPECT_TRUE(TranscriptionSettingsViewModel(f.services()).removeFillerWords());
}
