#include "ModelSwitcherFixture.h"
#include "SidebarWindowHarness.h"
#include "fakes/platform/FakeDialogService.h"
#include "support/SpinUntil.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Model = ASRLanguageBenchmarkModel;

namespace {

// The whole sidebar column, so that the model and language section sits at
// its foot with the room above it that its popovers open into.
struct SwitcherView : SidebarWindowHarness, ModelSwitcherFixture {
    explicit SwitcherView(const QString& backend = u"virevid"_s) {
        display.setReduceMotion(true);
        installSmall();
        installParakeet();
        state->setActiveBackend(backend);
        state->setModelLoaded(true);
        make();
        sidebar = std::make_unique<SidebarViewModel>(SidebarViewModel::Services{
            *state, dialogs, {[this] { return page; }, [this](NavigationItem item) { page = item; }}, {}, nullptr});
        loadUi(u"sidebar/SidebarView.qml"_s,
               {{u"viewModel"_s, QVariant::fromValue(sidebar.get())},
                {u"modelSwitcherModel"_s, QVariant::fromValue(switcher.get())}},
               QSize(220, 640));
    }
    ~SwitcherView() { view.reset(); }

    void click(QQuickItem* target) {
        ASSERT_TRUE(target);
        clickAt(target, QPointF(target->width() / 2, target->height() / 2));
    }
    // A popover by name: an object below the section.
    QObject* popup(const QString& name) const {
        QObject* found = part(u"sidebarModelSwitcher"_s)->findChild<QObject*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    bool popoverOpen() const {
        return popup(u"sidebarModelPopover"_s)->property("opened").toBool();
    }
    bool languageMenuOpen() const {
        return popup(u"sidebarLanguageMenu"_s)->property("opened").toBool();
    }
    QQuickItem* entry(Model model) const {
        const QList<QQuickItem*> found = items(u"sidebarModelEntry_"_s + asrLanguageBenchmarkModelRawText(model));
        return found.isEmpty() ? nullptr : found.first();
    }
    QQuickItem* focused() const { return view->activeFocusItem(); }
    // The section stands in a repeater, whose rows have no object parent:
    // look through the window's items.
    QQuickItem* part(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.isEmpty() ? nullptr : found.first();
    }

    FakeDialogService dialogs;
    NavigationItem page = NavigationItem::home;
    std::unique_ptr<SidebarViewModel> sidebar;
};

} // namespace

// The button opens the popover of every model and a second press on it
// closes it again, instead of the press closing it and the click reopening
// it; a click elsewhere closes it too.
TEST(SidebarModelSwitcherView, theButtonTogglesThePopoverAndAClickElsewhereClosesIt) {
    SwitcherView v;
    EXPECT_EQ(v.part(u"sidebarModelName"_s)->property("text").toString(), u"Virevid Small"_s);
    v.click(v.part(u"sidebarModelButton"_s));
    ASSERT_TRUE(spinUntil([&] { return v.popoverOpen(); }));
    EXPECT_TRUE(v.switcher->isShowingModelSwitcher());
    ASSERT_TRUE(v.entry(Model::parakeet));
    EXPECT_TRUE(v.entry(Model::parakeet)->isVisible());

    v.click(v.part(u"sidebarModelButton"_s));
    ASSERT_TRUE(spinUntil([&] { return !v.popoverOpen(); }));
    v.settle();
    EXPECT_FALSE(v.popoverOpen());
    EXPECT_FALSE(v.switcher->isShowingModelSwitcher());

    v.click(v.part(u"sidebarModelButton"_s));
    ASSERT_TRUE(spinUntil([&] { return v.popoverOpen(); }));
    v.click(v.item(u"sidebarHeader"_s));
    ASSERT_TRUE(spinUntil([&] { return !v.popoverOpen(); }));
    EXPECT_FALSE(v.switcher->isShowingModelSwitcher());
}

// A click on an entry that can be chosen switches and closes; one on a model
// that is not installed does nothing at all.
TEST(SidebarModelSwitcherView, aClickChoosesAnEnabledEntryOnly) {
    SwitcherView v;
    v.click(v.part(u"sidebarModelButton"_s));
    ASSERT_TRUE(spinUntil([&] { return v.popoverOpen(); }));
    v.click(v.entry(Model::senseVoice));
    EXPECT_TRUE(v.changes.empty());
    EXPECT_TRUE(v.popoverOpen());
    EXPECT_LT(v.entry(Model::senseVoice)->opacity(), 1.0);

    v.click(v.entry(Model::parakeet));
    ASSERT_EQ(v.changes.size(), 1u);
    EXPECT_EQ(std::get<0>(v.changes[0]), ASRBackend::parakeet);
    ASSERT_TRUE(spinUntil([&] { return !v.popoverOpen(); }));
}

// By keyboard: Return opens with the keys on the chosen model, Down skips
// the models that cannot be chosen and reaches the way to the speech models,
// Return switches, and the keys go back to the button; Escape closes without
// a choice.
TEST(SidebarModelSwitcherView, theKeyboardOpensMovesChoosesAndCloses) {
    SwitcherView v;
    ASSERT_TRUE(v.activate());
    QQuickItem* button = v.part(u"sidebarModelButton"_s);
    button->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return v.focused() == v.entry(Model::virevidSmall); }));

    // Large V3 Turbo is not installed: Down goes on to the speech models,
    // then wraps round to Parakeet; Up comes back.
    v.press(Qt::Key_Down);
    EXPECT_EQ(v.focused(), v.part(u"sidebarSpeechModelsEntry"_s));
    v.press(Qt::Key_Down);
    EXPECT_EQ(v.focused(), v.entry(Model::parakeet));
    v.press(Qt::Key_Up);
    EXPECT_EQ(v.focused(), v.part(u"sidebarSpeechModelsEntry"_s));
    v.press(Qt::Key_Down);
    EXPECT_EQ(v.focused(), v.entry(Model::parakeet));
    v.press(Qt::Key_Return);
    ASSERT_EQ(v.changes.size(), 1u);
    EXPECT_EQ(std::get<0>(v.changes[0]), ASRBackend::parakeet);
    ASSERT_TRUE(spinUntil([&] { return !v.popoverOpen() && v.focused() == button; }));

    v.press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return v.popoverOpen(); }));
    v.press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !v.popoverOpen(); }));
    EXPECT_FALSE(v.switcher->isShowingModelSwitcher());
    EXPECT_EQ(v.focused(), button);
    EXPECT_EQ(v.changes.size(), 1u);
}

// Each model not on disk shows disabled and reads "Not installed", to a
// screen reader too; Return on the way to the speech models at the foot
// opens Settings there.
TEST(SidebarModelSwitcherView, modelsNotInstalledShowAsSuchAndTheKeysReachTheSpeechModels) {
    SwitcherView v;
    ASSERT_TRUE(v.activate());
    v.click(v.part(u"sidebarModelButton"_s));
    ASSERT_TRUE(spinUntil([&] { return v.popoverOpen(); }));
    for (const Model model : {Model::senseVoice, Model::qwen3ASR17B, Model::virevidTurbo}) {
        SCOPED_TRACE(asrLanguageBenchmarkModelRawText(model).toStdString());
        QQuickItem* entry = v.entry(model);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->isEnabled());
        QQuickItem* note = entry->findChild<QQuickItem*>(u"sidebarModelEntryNote"_s);
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->property("text").toString(), u"Not installed"_s);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(entry)->text(QAccessible::Description).left(13),
                  u"Not installed"_s);
    }
    QQuickItem* link = v.part(u"sidebarSpeechModelsEntry"_s);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isVisible());
    link->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !v.popoverOpen(); }));
    EXPECT_EQ(v.state->pendingNavigation(), NavigationItem::settings);
    EXPECT_EQ(v.state->pendingSettingsScrollTarget(), u"speech_models"_s);
}

// The failed load shows the Retry entry above the models; it retries.
TEST(SidebarModelSwitcherView, aFailedLoadOffersRetryAtTheTop) {
    SwitcherView v;
    v.state->setModelLoadError(u"damaged"_s);
    v.settle();
    v.click(v.part(u"sidebarModelButton"_s));
    ASSERT_TRUE(spinUntil([&] { return v.popoverOpen(); }));
    QQuickItem* retry = v.part(u"sidebarModelRetryEntry"_s);
    ASSERT_TRUE(retry->isVisible());
    EXPECT_LT(retry->mapToScene({0, 0}).y(), v.entry(Model::parakeet)->mapToScene({0, 0}).y());
    v.click(retry);
    EXPECT_EQ(v.retries, 1);
    ASSERT_TRUE(spinUntil([&] { return !v.popoverOpen(); }));
}

// The language menu lists the backend's languages and a click chooses one;
// under Parakeet the row is faded and its button takes no clicks.
TEST(SidebarModelSwitcherView, theLanguageMenuChoosesAndParakeetClosesIt) {
    SwitcherView v;
    v.click(v.part(u"sidebarLanguageButton"_s));
    ASSERT_TRUE(spinUntil([&] { return v.languageMenuOpen(); }));
    const QList<QQuickItem*> german = v.items(u"sidebarLanguageEntry_de"_s);
    ASSERT_EQ(german.size(), 1);
    EXPECT_EQ(german.first()->property("name").toString(), u"Deutsch"_s);
    const QList<QQuickItem*> shownNames = v.items(u"dropdownRowName"_s);
    EXPECT_TRUE(std::any_of(shownNames.begin(), shownNames.end(),
                            [](QQuickItem* name) { return name->property("text").toString() == u"Deutsch"_s; }))
        << "the row draws its language's name";
    EXPECT_GT(v.popup(u"sidebarLanguageMenu"_s)->property("height").toDouble(), german.first()->height())
        << "the menu is as tall as its list";
    // The list scrolls: bring the row into view as the keyboard would.
    german.first()->forceActiveFocus(Qt::TabFocusReason);
    v.settle();
    v.click(german.first());
    EXPECT_EQ(v.state->selectedLanguageCode(), u"de"_s);
    ASSERT_TRUE(spinUntil([&] { return !v.languageMenuOpen(); }));
    EXPECT_EQ(v.part(u"sidebarLanguageName"_s)->property("text").toString(), u"Deutsch"_s);

    v.state->setActiveBackend(u"parakeet"_s);
    v.settle();
    EXPECT_DOUBLE_EQ(v.part(u"sidebarLanguageRow"_s)->opacity(), 0.55);
    EXPECT_FALSE(v.part(u"sidebarLanguageButton"_s)->isEnabled());
    v.click(v.part(u"sidebarLanguageButton"_s));
    EXPECT_FALSE(v.languageMenuOpen());
}
