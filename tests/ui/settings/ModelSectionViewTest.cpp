#include "SettingsPageFixture.h"
#include "SettingsViewHarness.h"
#include "ShippedModelCatalogue.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "models/ModelStoreFixture.h"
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
        fixture.speechModelGround.engines.qwen3AllFiles = false;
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
    EXPECT_EQ(SettingsViewHarness::accessibleName(w.shown(u"modelFailureRow"_s)), w.manager->smallState().error);
    EXPECT_GT(w.top(w.shown(u"modelFailureRow"_s)), w.top(w.shown(u"modelPickerHelpButton"_s)));
    EXPECT_NE(w.shown(u"modelDiskSpaceWarning"_s), nullptr) << "the measurement before the download";
}

// Tab reaches the cards one after another and the help link after them, each
// with its ring.
TEST(ModelSectionView, tabReachesEveryCardAndTheHelpLinkInOrder) {
    SpeechSectionWindow w;
    QQuickItem* section = w.shown(u"modelSection"_s);
    ASSERT_NE(section, nullptr);
    const QStringList stopsWanted = kCards + QStringList{u"modelPickerHelpButton"_s};
    QStringList reached;
    for (int step = 0; step < 120 && reached.size() < stopsWanted.size(); ++step) {
        w.press(Qt::Key_Tab);
        const QString at = w.focusedAmong(stopsWanted);
        if (stopsWanted.contains(at) && (reached.isEmpty() || reached.constLast() != at)) {
            reached.append(at);
            EXPECT_TRUE(w.focusRingShows()) << at.toStdString();
        }
    }
    EXPECT_EQ(reached, stopsWanted);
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
