/*
 * Drives the translation and AI features view models directly, without a QML view, and checks what
 * they store, what they change in the shared state and when they signal. Each fixture holds one
 * settings store and one state, and every model made from its services works on both. A second
 * model over the same fixture therefore shows whether a change really reached them or stayed in
 * the first model. The AI features setters take effect only while a language model is selected, so
 * tests that expect a write select one first.
 */
#include "ui/settings/AIFeaturesSettingsViewModel.h"
#include "ui/settings/TranslationSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "state/VirevidStateRecords.h"
#include "state/VirevidStateSettings.h"
#include "translation/TranslationLanguages.h"

#include <QSignalSpy>
#include <QUuid>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// The section is on the page exactly where translation can run.
TEST(TranslationSettingsViewModel, isAvailableWhereTranslationCanRun) {
    for (const bool available : {false, true}) {
        SettingsPageFixture f;
        // Set before the model is built from the fixture's services, with a new fixture for each
        // value.
        f.harness.osFeatures.translation = available;
        EXPECT_EQ(TranslationSettingsViewModel(f.services()).isAvailable(), available);
    }
}

// The picker offers "—" for no target first and then every target in the
// list's order. A fresh installation has no target; a code another part of
// the program stored that is none of the twenty stays stored and shown as
// it is, matching no option, until the user picks one.
TEST(TranslationSettingsViewModel, offersTheDashThenEveryTargetAndKeepsAForeignCode) {
    SettingsPageFixture f;
    TranslationSettingsViewModel model(f.services());
    const QVariantList options = model.targetOptions();
    const QList<TranslationTargetLanguage>& targets = translationTargetLanguages();
    // One option more than there are targets, as the dash comes first. The target at index 0 is
    // therefore option 1, and the size is asserted because the loop below reads up to
    // options.at(targets.size()).
    ASSERT_EQ(options.size(), targets.size() + 1);
    EXPECT_EQ(options.front().toMap().value(u"text"_s).toString(), u"\u2014"_s);
    // The dash carries the same empty string that targetLanguage() gives when no target is set, so
    // it is the option that matches a fresh installation.
    EXPECT_EQ(options.front().toMap().value(u"value"_s).toString(), QString());
    for (qsizetype at = 0; at < targets.size(); ++at) {
        EXPECT_EQ(options.at(at + 1).toMap().value(u"text"_s).toString(), targets.at(at).name);
        EXPECT_EQ(options.at(at + 1).toMap().value(u"value"_s).toString(), targets.at(at).code);
    }
    EXPECT_FALSE(model.translationEnabled());
    EXPECT_EQ(model.targetLanguage(), QString());

    // Written straight to the settings, past the model's setter, as another part of the program
    // would do. A second model is then built over the stored code.
    VirevidStateSettings::translationTargetLanguage.write(f.harness.settings, u"tlh"_s);
    TranslationSettingsViewModel foreign(f.services());
    EXPECT_EQ(foreign.targetLanguage(), u"tlh"_s);
    EXPECT_EQ(std::count_if(options.cbegin(), options.cend(),
                            [](const QVariant& option) { return option.toMap().value(u"value"_s) == u"tlh"_s; }),
              0);

    QSignalSpy changed(&foreign, &TranslationSettingsViewModel::targetLanguageChanged);
    // Starting from "tlh", each of the three codes differs from the one before, the empty one
    // included, so each signals once.
    for (const QString& code : {u"de"_s, QString(), u"pt-BR"_s}) {
        foreign.setTargetLanguage(code);
        EXPECT_EQ(foreign.targetLanguage(), code);
        EXPECT_EQ(VirevidStateSettings::translationTargetLanguage.read(f.harness.settings), code);
    }
    // Setting the code already in place must not signal, so the count stays at three.
    foreign.setTargetLanguage(u"pt-BR"_s);
    EXPECT_EQ(changed.count(), 3);
}

// Switching off stores the switch and ends the running translation at once,
// forgetting the remembered failures; the other host's page follows.
// Switching on again only stores.
TEST(TranslationSettingsViewModel, switchingOffEndsTheRunningTranslationAndForgetsItsFailures) {
    SettingsPageFixture f;
    TranslationSettingsViewModel model(f.services());
    TranslationSettingsViewModel otherHost(f.services());
    // The spy sits on the model that is never switched itself, so what it counts has come through
    // the shared state or settings.
    QSignalSpy otherShows(&otherHost, &TranslationSettingsViewModel::translationEnabledChanged);
    model.setTranslationEnabled(true);
    EXPECT_TRUE(VirevidStateSettings::translationEnabled.read(f.harness.settings));
    EXPECT_TRUE(otherHost.translationEnabled());

    // Both are set after translation was switched on, so that switching off has a running
    // translation and a failure to clear.
    f.state->setTranslating(true);
    f.state->setTranslationFailures({{QUuid::createUuid(), TranslationFailureKind::timedOut}});
    model.setTranslationEnabled(false);
    EXPECT_FALSE(VirevidStateSettings::translationEnabled.read(f.harness.settings));
    EXPECT_FALSE(f.state->isTranslating());
    EXPECT_TRUE(f.state->translationFailures().isEmpty());
    EXPECT_FALSE(otherHost.translationEnabled());

    // A failure put in while translation is off must survive switching on; only switching off
    // clears the list.
    f.state->setTranslationFailures({{QUuid::createUuid(), TranslationFailureKind::framework}});
    model.setTranslationEnabled(true);
    EXPECT_EQ(f.state->translationFailures().size(), 1);
    EXPECT_FALSE(f.state->isTranslating());
    // On, off and on again: one signal for each change.
    EXPECT_EQ(otherShows.count(), 3);
}

namespace {

// Returns nothing because the fatal assertions of gtest need a void function. A failed one leaves
// only this helper, and the calling test goes on.
void selectTheLanguageModel(SettingsPageFixture& f) {
    const std::optional<LLMModel> model = f.languageModels->findModel(LLMModelCatalogue::kGemma4E4BID);
    ASSERT_TRUE(model);
    f.languageModels->selectModel(*model);
    ASSERT_TRUE(f.languageModels->selectedModelID());
}

} // namespace

// Without a selected model the section is disabled and ignores every
// switch; selecting one enables it at once, clearing disables it again.
TEST(AIFeaturesSettingsViewModel, isEnabledOnlyWhileALanguageModelIsSelected) {
    SettingsPageFixture f;
    AIFeaturesSettingsViewModel model(f.services());
    QSignalSpy enabledChanged(&model, &AIFeaturesSettingsViewModel::isEnabledChanged);
    EXPECT_FALSE(model.isEnabled());
    // The whole list of writes is kept, so a write to any key by an ignored switch would show in
    // the comparison.
    const QStringList writesBefore = f.harness.settings.writes();
    model.setAutoGenerateTitleEnabled(true);
    // Each ignored value is the opposite of the default, so one taken by mistake could be seen.
    model.setAiChatEnabled(false);
    model.setUseSourceFilenameForImportedFiles(true);
    EXPECT_EQ(f.harness.settings.writes(), writesBefore);
    EXPECT_FALSE(model.autoGenerateTitleEnabled());
    EXPECT_TRUE(model.aiChatEnabled());

    selectTheLanguageModel(f);
    EXPECT_TRUE(model.isEnabled());
    model.setAutoGenerateTitleEnabled(true);
    EXPECT_TRUE(f.state->autoGenerateTitleEnabled());

    f.languageModels->clearSelection();
    EXPECT_FALSE(model.isEnabled());
    // One signal for selecting and one for clearing; the ignored switches gave none.
    EXPECT_EQ(enabledChanged.count(), 2);
}

// Defaults: chat on, both title switches off. Titles and chat store every
// write; the source-file-name switch stores only a change.
TEST(AIFeaturesSettingsViewModel, eachSwitchStoresItsKeyAndTheFileNameSwitchOnlyAChange) {
    SettingsPageFixture f;
    // Selected before the model is built, as the switches below would otherwise be ignored and no
    // write would be counted.
    selectTheLanguageModel(f);
    AIFeaturesSettingsViewModel model(f.services());
    EXPECT_FALSE(model.autoGenerateTitleEnabled());
    EXPECT_FALSE(model.useSourceFilenameForImportedFiles());
    EXPECT_TRUE(model.aiChatEnabled());

    struct Case {
        const char* name;
        const SettingKey<bool>& key;
        // Pointers to the setter and getter let one loop run the same steps on all three switches.
        void (AIFeaturesSettingsViewModel::*flip)(bool);
        bool (AIFeaturesSettingsViewModel::*shown)() const;
        bool storesEveryWrite;
    };
    const Case cases[] = {
        {"titles", VirevidStateSettings::autoGenerateTitleEnabled,
         &AIFeaturesSettingsViewModel::setAutoGenerateTitleEnabled,
         &AIFeaturesSettingsViewModel::autoGenerateTitleEnabled, true},
        {"file name", VirevidStateSettings::useSourceFilenameForImportedFiles,
         &AIFeaturesSettingsViewModel::setUseSourceFilenameForImportedFiles,
         &AIFeaturesSettingsViewModel::useSourceFilenameForImportedFiles, false},
        {"chat", VirevidStateSettings::aiChatEnabled, &AIFeaturesSettingsViewModel::setAiChatEnabled,
         &AIFeaturesSettingsViewModel::aiChatEnabled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool start = (model.*c.shown)();
        // Counts the writes of this case's key only, so writes to other keys do not matter.
        const auto writes = [&] { return f.harness.settings.writes().count(c.key.name); };
        const qsizetype before = writes();
        (model.*c.flip)(start);
        // The switch was just set to the value it already had. Titles and chat write it again,
        // which adds 1; the file name switch sees no change and adds 0.
        EXPECT_EQ(writes() - before, c.storesEveryWrite ? 1 : 0);
        (model.*c.flip)(!start);
        EXPECT_EQ((model.*c.shown)(), !start);
        EXPECT_EQ(c.key.read(f.harness.settings), !start);
        // A model built afresh must show the flipped value too. For chat, which starts on, all
        // three checks expect off.
        EXPECT_EQ((AIFeaturesSettingsViewModel(f.services()).*c.shown)(), !start);
    }
}
