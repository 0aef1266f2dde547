#include "SettingsPageFixture.h"
#include "SettingsViewHarness.h"
#include "ShippedModelCatalogue.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "models/ModelStoreFixture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/settings/SettingsContentViewModel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList kCards{u"modelCard_parakeet"_s, u"modelCard_senseVoice"_s, u"modelCard_qwen3"_s,
                         u"modelCard_largeTurbo"_s, u"modelCard_small"_s};

// The whole settings page in a window, over a model manager the test makes
// once its store is laid out; motion is reduced.
struct SpeechSectionWindow : SettingsViewHarness {
    explicit SpeechSectionWindow(std::function<void(SettingsPageFixture&)> layOut = {}) {
        display.setReduceMotion(true);
        if (layOut)
            layOut(fixture);
        manager = std::make_unique<ModelManager>(fixture.speechModelGround.services(shippedModelCatalogue()));
        fixture.speechModelsOverride = manager.get();
        page = std::make_unique<SettingsContentViewModel>(fixture.services(), recycleBin, true);
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/EscapeHost.qml")),
             {{u"viewModel"_s, QVariant::fromValue(page.get())}}, {900, 700});
        EXPECT_TRUE(activate());
        settle();
    }
    ~SpeechSectionWindow() {
        view.reset();
        page.reset();
    }

    QQuickItem* shown(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        const auto it = std::find_if(found.cbegin(), found.cend(), [](QQuickItem* i) { return i->isVisible(); });
        return it == found.cend() ? nullptr : *it;
    }
    int shownCount(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        return static_cast<int>(std::count_if(found.cbegin(), found.cend(), [](QQuickItem* i) { return i->isVisible(); }));
    }
    double top(QQuickItem* item) const { return item->mapToItem(shown(u"settingsScroll"_s), QPointF()).y(); }

    SettingsPageFixture fixture;
    std::unique_ptr<ModelManager> manager;
    FakeRecycleBinActions recycleBinActions{*fixture.state};
    RecycleBinViewModel recycleBin{*fixture.state, recycleBinActions, fixture.harness.clock, fixture.dialogs};
    std::unique_ptr<SettingsContentViewModel> page;
};

} // namespace

// The section stands between Transcription and Integrations with its five
// cards in their order, the help link below them, and nothing that is not due.
TEST(ModelSectionView, theSectionLoadsOnThePageWithEveryCardInItsOrder) {
    SpeechSectionWindow w;
    QQuickItem* section = w.shown(u"modelSection"_s);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(w.shown(u"transcriptionSettingsSection"_s), nullptr);
    EXPECT_GT(w.top(section), w.top(w.shown(u"transcriptionSettingsSection"_s)));
    double previous = w.top(section);
    for (const QString& name : kCards + QStringList{u"modelPickerHelpButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* card = w.shown(name);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(SettingsViewHarness::isWithin(card, section));
        EXPECT_GT(w.top(card), previous);
        EXPECT_GT(card->height(), 0);
        previous = w.top(card);
    }
    EXPECT_EQ(SettingsViewHarness::accessibleName(w.shown(u"modelCard_small"_s)), u"Virevid Small"_s);
    EXPECT_EQ(w.shownCount(u"modelFailureRow"_s), 0);
    EXPECT_EQ(w.shown(u"modelDiskSpaceWarning"_s), nullptr);
    EXPECT_EQ(w.shownCount(u"deprecatedModelCard"_s), 0);
    EXPECT_EQ(w.shown(u"deprecatedModelsDivider"_s), nullptr);
}

// A failed install shows its row with the manager's text; an earlier
// release's folder shows its card below the divider, and both go with the
// last card.
TEST(ModelSectionView, failureRowsAndDeprecatedCardsShowWhileTheyAreDue) {
    QStringList folders;
    SpeechSectionWindow w([&folders](SettingsPageFixture& f) {
        for (const DeprecatedModel& model : DeprecatedModel::all(f.speechModelGround.store.locations())) {
            writeFileBytes(model.directory + u"/weights.bin"_s, QByteArray(8, 'd'));
            folders.append(model.directory);
        }
    });
    EXPECT_EQ(w.shownCount(u"deprecatedModelCard"_s), 2);
    EXPECT_NE(w.shown(u"deprecatedModelsDivider"_s), nullptr);
    for (int i = 0; i < 2; ++i) {
        w.page->speechModels()->deprecatedCard(0)->deleteModel();
        w.settle();
    }
    EXPECT_EQ(w.shownCount(u"deprecatedModelCard"_s), 0);
    EXPECT_EQ(w.shown(u"deprecatedModelsDivider"_s), nullptr);
    for (const QString& folder : folders)
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();

    // Refused for want of room before any request.
    w.fixture.speechModelGround.volume.available = 1;
    EXPECT_ANY_THROW(runTask(w.manager->downloadSmallModel()));
    w.settle();
    ASSERT_EQ(w.shownCount(u"modelFailureRow"_s), 1);
    EXPECT_EQ(SettingsViewHarness::accessibleName(w.shown(u"modelFailureRow"_s)),
              u"Virevid Small: "_s + w.manager->smallState().error);
    EXPECT_GT(w.top(w.shown(u"modelFailureRow"_s)), w.top(w.shown(u"modelPickerHelpButton"_s)));
    EXPECT_NE(w.shown(u"modelDiskSpaceWarning"_s), nullptr) << "the measurement before the download";
}

// The card a control sits in, by the card's object name.
QString cardOf(QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (item->objectName().startsWith(u"modelCard_"_s) || item->objectName() == u"modelPickerHelpButton"_s)
            return item->objectName();
    }
    return {};
}

// Tab reaches the cards in their order, each card's languages link within it
// after the card itself, and the help link after them, each with its ring.
TEST(ModelSectionView, tabReachesEveryCardAndItsControlsInOrder) {
    SpeechSectionWindow w;
    ASSERT_NE(w.shown(u"modelCard_systemSpeech"_s), nullptr) << "the system speech card shows while it is checked";
    const QStringList cards{u"modelCard_parakeet"_s,     u"modelCard_senseVoice"_s, u"modelCard_qwen3"_s,
                            u"modelCard_systemSpeech"_s, u"modelCard_largeTurbo"_s, u"modelCard_small"_s,
                            u"modelPickerHelpButton"_s};
    QStringList cardsReached;
    QStringList linksReached;
    for (int step = 0; step < 160 && !cardsReached.contains(cards.constLast()); ++step) {
        w.press(Qt::Key_Tab);
        QQuickItem* focused = w.view->activeFocusItem();
        const QString card = cardOf(focused);
        if (card.isEmpty())
            continue;
        SCOPED_TRACE(card.toStdString());
        EXPECT_TRUE(w.focusRingShows()) << focused->objectName().toStdString();
        if (cardsReached.isEmpty() || cardsReached.constLast() != card)
            cardsReached.append(card);
        if (w.focusedAmong({u"modelCardLanguagesLink"_s}) == u"modelCardLanguagesLink"_s)
            linksReached.append(card);
    }
    EXPECT_EQ(cardsReached, cards);
    // The system speech link waits for the languages the system names.
    EXPECT_EQ(linksReached, (QStringList{u"modelCard_parakeet"_s, u"modelCard_senseVoice"_s, u"modelCard_qwen3"_s,
                                         u"modelCard_largeTurbo"_s, u"modelCard_small"_s}));
}

// A languages link opens its popover with the keyboard in its search field;
// Escape closes it and gives the keyboard back to the link.
TEST(ModelSectionView, aLanguagesLinkOpensItsPopoverAndEscapeReturnsToTheLink) {
    SpeechSectionWindow w;
    QQuickItem* card = w.shown(u"modelCard_small"_s);
    ASSERT_NE(card, nullptr);
    QQuickItem* link = card->findChild<QQuickItem*>(u"modelCardLanguagesLink"_s);
    ASSERT_NE(link, nullptr);
    link->forceActiveFocus(Qt::TabFocusReason);
    w.settle();
    w.press(Qt::Key_Space);
    QQuickItem* search = w.shown(u"modelLanguagesSearchField"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->hasActiveFocus());
    EXPECT_EQ(w.shownCount(u"modelLanguagesSearchField"_s), 1);
    w.press(Qt::Key_Escape);
    EXPECT_EQ(w.shown(u"modelLanguagesSearchField"_s), nullptr);
    EXPECT_TRUE(link->hasActiveFocus());
    EXPECT_EQ(w.root()->property("escapesBehind").toInt(), 0) << "the popover's Escape stays with it";
}

// The picker help opens from its link and closes with Escape.
TEST(ModelSectionView, theHelpLinkTogglesItsPopover) {
    SpeechSectionWindow w;
    QQuickItem* help = w.shown(u"modelPickerHelpButton"_s);
    ASSERT_NE(help, nullptr);
    help->forceActiveFocus(Qt::TabFocusReason);
    w.settle();
    w.press(Qt::Key_Return);
    QQuickItem* text = w.shown(u"modelPickerHelpText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->property("text").toString().isEmpty());
    w.press(Qt::Key_Escape);
    EXPECT_EQ(w.shown(u"modelPickerHelpText"_s), nullptr);
    EXPECT_TRUE(help->hasActiveFocus());
}

// The window shown again reads the disk again: a folder that turned up while
// it was hidden shows its card.
TEST(ModelSectionView, theWindowShownAgainLooksForEarlierReleasesFoldersAgain) {
    SpeechSectionWindow w;
    EXPECT_EQ(w.shownCount(u"deprecatedModelCard"_s), 0);
    w.view->hide();
    w.settle();
    const DeprecatedModel left = DeprecatedModel::all(w.fixture.speechModelGround.store.locations()).front();
    writeFileBytes(left.directory + u"/weights.bin"_s, QByteArray(8, 'd'));
    w.view->show();
    w.settle();
    EXPECT_EQ(w.shownCount(u"deprecatedModelCard"_s), 1);
}
