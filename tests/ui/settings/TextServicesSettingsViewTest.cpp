/*
 * Renders the three settings sections in one QML host page and checks them as a user meets them:
 * by key presses, accessible names, visibility, enabled state and colour. The view struct first
 * puts settings and helper files in place, then builds a view model for each section over one
 * shared fixture, and loads the page with those models as properties. A test then acts through the
 * keyboard, a view model or the fixture, and reads the result back from the QML items by object
 * name. Where the outside world changes under a loaded page, the test calls appeared() on the
 * integrations model before it settles and looks again.
 */
#include "ui/settings/AIFeaturesSettingsViewModel.h"
#include "ui/settings/IntegrationsSettingsViewModel.h"
#include "ui/settings/TranslationSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "SettingsViewHarness.h"
#include "api/LocalApiSettings.h"
#include "state/VirevidStateSettings.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The three sections over the real state, every row shown: the API on with
// the helper linked, translation on, a model selected, automatic titles on.
struct TextServicesView : SettingsViewHarness {
    // The stored settings, the helper and the model choice are put in place before the view models
    // are built, so the page loads with its dependent rows already shown. With `everyRow` false
    // none of that is done, and a test starts with no helper file and no selected model and adds
    // what it needs.
    explicit TextServicesView(bool everyRow = true) {
        display.setReduceMotion(true);
        if (everyRow) {
            LocalApiSettings::localAPIEnabled.write(page.harness.settings, true);
            VirevidStateSettings::autoGenerateTitleEnabled.write(page.harness.settings, true);
            page.state->setTranslationEnabled(true);
            placeHelper(true);
            selectModel();
        }
        integrations = std::make_unique<IntegrationsSettingsViewModel>(page.services());
        translation = std::make_unique<TranslationSettingsViewModel>(page.services());
        aiFeatures = std::make_unique<AIFeaturesSettingsViewModel>(page.services());
        // The page gets plain pointers to the view models, which stay owned by the unique_ptr
        // members here. They must therefore outlive the loaded view.
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/TextServicesSectionsHost.qml")),
             {{u"integrations"_s, QVariant::fromValue(integrations.get())},
              {u"translation"_s, QVariant::fromValue(translation.get())},
              {u"aiFeatures"_s, QVariant::fromValue(aiFeatures.get())}});
    }
    // Members of this struct are destroyed before those of its base. Dropping the view here ends
    // the QML items while the view models they are bound to still exist; without it the bindings
    // would outlive their objects.
    ~TextServicesView() { view.reset(); }

    // Creates an empty file where the installer expects the helper, and both folders it needs,
    // since neither opening a file nor making a link creates a missing folder. With `linked` the
    // command path becomes a link to the helper, which is the installed state; without it the
    // helper is there but still to be installed.
    void placeHelper(bool linked) {
        const QString helper = page.helperInstaller.installedHelperPath();
        QDir().mkpath(QFileInfo(helper).path());
        QDir().mkpath(QFileInfo(page.helperInstaller.commandLinks().fullCommandPath).path());
        QFile file(helper);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (linked)
            QFile::link(helper, page.helperInstaller.commandLinks().fullCommandPath);
    }
    void selectModel() {
        // The lookup result is dereferenced unchecked, so this model must be present in the
        // catalogue.
        page.languageModels->selectModel(*page.languageModels->findModel(LLMModelCatalogue::kGemma4E4BID));
        settle();
    }
    // Several rows hold a control with the same object name, such as "settingsToggleSwitch", so
    // the search starts at the row. The row itself must exist; a control missing from it comes
    // back as null.
    QQuickItem* control(const QString& row, const QString& name) const {
        return item(row)->findChild<QQuickItem*>(name);
    }

    // Declared before the view models, so it is destroyed after them; they are built on the
    // services it hands out.
    SettingsPageFixture page;
    std::unique_ptr<IntegrationsSettingsViewModel> integrations;
    std::unique_ptr<TranslationSettingsViewModel> translation;
    std::unique_ptr<AIFeaturesSettingsViewModel> aiFeatures;
};

} // namespace

// Tab walks every control of the three sections in reading order, each with
// its ring, and comes round to the first again.
TEST(TextServicesSettingsView, tabWalksEveryControlInReadingOrderWithItsRing) {
    TextServicesView v;
    ASSERT_TRUE(v.activate());
    const QStringList stops{u"localApiRow"_s,          u"copyCommandButton"_s,  u"documentationLink"_s,
                            u"translationToggleRow"_s, u"translationTargetRow"_s, u"autoTitleRow"_s,
                            u"importFilenameTitleRow"_s, u"chatRow"_s};
    QStringList walked;
    // One press more than there are stops: eight presses visit the eight controls and the ninth
    // must land on "localApiRow" again, which is why the expected list repeats its first entry.
    for (int stop = 0; stop < stops.size() + 1; ++stop) {
        v.press(Qt::Key_Tab);
        walked.append(v.focusedAmong(stops));
        EXPECT_TRUE(v.focusRingShows()) << walked.last().toStdString();
    }
    EXPECT_EQ(walked, stops + QStringList{stops.first()});
}

// The screen reader names each control by its row's title.
TEST(TextServicesSettingsView, eachControlIsNamedByItsTitle) {
    TextServicesView v;
    struct Case { QString row; QString control; QString name; };
    const Case cases[] = {
        {u"localApiRow"_s, u"settingsToggleSwitch"_s, u"Local API (CLI & MCP)"_s},
        {u"commandLineRow"_s, u"copyCommandButton"_s, u"Copy command"_s},
        {u"commandLineRow"_s, u"documentationLink"_s, u"Documentation"_s},
        {u"translationToggleRow"_s, u"settingsToggleSwitch"_s, u"Translate after transcription"_s},
        {u"translationTargetRow"_s, u"settingsPicker"_s, u"Target Language"_s},
        {u"autoTitleRow"_s, u"settingsToggleSwitch"_s, u"Auto-generate titles"_s},
        {u"importFilenameTitleRow"_s, u"settingsToggleSwitch"_s, u"Use source filename for imports"_s},
        {u"chatRow"_s, u"settingsToggleSwitch"_s, u"Chat with transcripts"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.toStdString() + " of " + c.row.toStdString());
        QQuickItem* control = v.control(c.row, c.control);
        ASSERT_TRUE(control);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        // Qt returns null for an object without an accessible interface, so this stops the test
        // before the name is read.
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
    }
}

// Space flips each switch; the rows that hang on a switch come and go with
// it, and the API's switch reaches the server.
TEST(TextServicesSettingsView, spaceFlipsASwitchAndItsRowsFollow) {
    TextServicesView v;
    ASSERT_TRUE(v.activate());
    struct Case { QString row; QString dependent; };
    const Case cases[] = {
        {u"localApiRow"_s, u"commandLineRow"_s},
        {u"translationToggleRow"_s, u"translationTargetRow"_s},
        {u"autoTitleRow"_s, u"importFilenameTitleRow"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        ASSERT_TRUE(v.shows(c.dependent));
        // Focus is given directly, with the reason Tab would give, so the Space that follows goes
        // to this switch wherever the previous case left the focus.
        v.control(c.row, u"settingsToggleSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
        v.press(Qt::Key_Space);
        EXPECT_FALSE(v.shows(c.dependent));
        v.press(Qt::Key_Space);
        EXPECT_TRUE(v.shows(c.dependent));
    }
    // Two presses on the API switch give exactly one disable and then one enable. The list is
    // compared whole, so a call made while the page loaded, or by one of the other switches, would
    // fail here too.
    EXPECT_EQ(v.page.harness.localApi.calls(), (QStringList{u"api.disable"_s, u"api.enable"_s}));
    EXPECT_TRUE(v.page.state->translationEnabled());
}

// With no model selected the AI card shows the note, is drawn at half
// strength and takes no input; selecting a model enables it in place.
TEST(TextServicesSettingsView, theAICardIsDimmedUntilAModelIsSelected) {
    TextServicesView v(false);
    QQuickItem* card = v.item(u"aiFeaturesSection"_s);
    ASSERT_TRUE(card);
    EXPECT_DOUBLE_EQ(card->opacity(), 0.5);
    EXPECT_FALSE(card->isEnabled());
    EXPECT_TRUE(v.shows(u"aiFeaturesRequiresModel"_s));
    EXPECT_FALSE(v.shows(u"importFilenameTitleRow"_s));
    // An item's isEnabled() takes its ancestors into account, so the switch reads as disabled
    // because the card around it is.
    EXPECT_FALSE(v.control(u"chatRow"_s, u"settingsToggleSwitch"_s)->isEnabled());

    v.selectModel();
    // `card` is the pointer fetched before the selection, so this also needs the card to be
    // updated rather than created again.
    EXPECT_DOUBLE_EQ(card->opacity(), 1);
    EXPECT_TRUE(card->isEnabled());
    EXPECT_FALSE(v.shows(u"aiFeaturesRequiresModel"_s));
    EXPECT_TRUE(v.control(u"chatRow"_s, u"settingsToggleSwitch"_s)->isEnabled());
}

// The command-line row in each state: Install disabled without the helper,
// enabled with it; after an install the check mark, the copy button and the
// links made; a failure in the error colour.
TEST(TextServicesSettingsView, theCommandLineRowShowsEachInstallState) {
    TextServicesView v(false);
    v.integrations->setLocalAPIEnabled(true);
    v.settle();
    QQuickItem* install = v.item(u"installCommandLineButton"_s);
    ASSERT_TRUE(install);
    EXPECT_TRUE(install->isVisible());
    EXPECT_FALSE(install->isEnabled());
    EXPECT_FALSE(v.shows(u"copyCommandButton"_s));

    // The helper now exists but has no link to it. The file appears behind the model's back, so
    // appeared() is called to have the row take it into account.
    v.placeHelper(false);
    v.integrations->appeared();
    v.settle();
    EXPECT_TRUE(install->isEnabled());

    v.page.helperInstaller.failWith = LocalAPIHelperInstaller::InstallError(u"refused"_s, false);
    // Invoking "clicked" by name sends no mouse event and does not depend on the button being
    // enabled, which is why the enabled state is checked separately above.
    QMetaObject::invokeMethod(install, "clicked");
    v.settle();
    QQuickItem* status = v.item(u"commandLineStatus"_s);
    // The row shows its own general wording, not the "refused" carried by the error.
    EXPECT_EQ(status->property("text").toString(), u"Installation failed or was cancelled."_s);
    // Kept for comparison: the same status item must have another colour once the second attempt
    // succeeds, so no colour value is written into the test.
    const QColor failedColour = status->property("color").value<QColor>();

    v.page.helperInstaller.failWith.reset();
    QMetaObject::invokeMethod(install, "clicked");
    v.settle();
    EXPECT_NE(status->property("color").value<QColor>(), failedColour);
    EXPECT_TRUE(v.shows(u"commandLineInstalledMark"_s));
    EXPECT_FALSE(install->isVisible());
    EXPECT_TRUE(v.shows(u"copyCommandButton"_s));
    EXPECT_TRUE(v.shows(u"installOutcome"_s));
    EXPECT_TRUE(v.item(u"installOutcome"_s)->property("text").toString().startsWith(u"Created links: "_s));
    EXPECT_EQ(v.item(u"copyCommandLabel"_s)->property("text").toString(), u"mq list --limit 3"_s);
}

// Off the search path, the row says so under its status and shows the line
// to add, selectable; on it, neither shows.
TEST(TextServicesSettingsView, theCommandLineRowGivesTheLineThatPutsItsFolderOnThePath) {
    TextServicesView v(false);
    v.integrations->setLocalAPIEnabled(true);
    v.settle();
    EXPECT_FALSE(v.shows(u"searchPathNotice"_s));
    EXPECT_FALSE(v.shows(u"searchPathLine"_s));

    // Neither of the two folders listed here is the one that holds the command, so the notice is
    // due once the model has looked again.
    v.page.searchPath = u"/usr/bin:/bin"_s;
    v.integrations->appeared();
    v.settle();
    EXPECT_TRUE(v.shows(u"searchPathNotice"_s));
    EXPECT_TRUE(v.item(u"searchPathNotice"_s)->property("text").toString().contains(u"is not on your PATH"_s));
    ASSERT_TRUE(v.shows(u"searchPathLine"_s));
    EXPECT_EQ(v.item(u"searchPathLine"_s)->property("text").toString(), v.integrations->searchPathLine());
    EXPECT_TRUE(v.item(u"searchPathLine"_s)->property("selectByMouse").toBool());
}
