/*
 * Loads the page's QML on top of the real manager and checks what a user would see and reach:
 * visibility, vertical order, texts and the path of the Tab key. Items are found by object name,
 * and state is changed through the view models, after which the tests wait and let the scene
 * settle before measuring. Pictures are saved along the way in light and dark, but they are not
 * compared with anything. The last test goes through the main window instead and checks when the
 * page is created and removed.
 */
#include "LLMModelsPageRig.h"
#include "ui/mainwindow/ContentViewHarness.h"
#include "ui/settings/SettingsViewHarness.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Kind = LLMInstallationState::Kind;

namespace {

// The page on the offscreen platform over the real manager. The window goes
// before the page's view model.
struct PageView : SettingsViewHarness {
    LLMModelsPageRig rig;
    PageView() {
        rig.open();
    }
    // Members of this struct are destroyed before those of its base, so without the reset the view
    // would outlive the rig and its bindings would refer to a page already gone.
    ~PageView() { view.reset(); }
    void show() {
        loadUi(u"llm/LLMModelsView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(rig.page.get())}}, {760, 900});
    }
    // Gives the first item of that name; when there is none the test is marked as failed and null
    // is returned, so callers check before using the result.
    QQuickItem* named(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        return found.value(0);
    }
    // Scene coordinates make items with different parents comparable.
    double top(QQuickItem* item) const { return item->mapToScene({}).y(); }
    double bottom(QQuickItem* item) const { return top(item) + item->height(); }
    // Writes page-<name>-light.png and page-<name>-dark.png to a folder beside the test program,
    // then goes back to light so that the checks that follow start from the same appearance.
    void render(const QString& name) {
        // The picture is of the fill, not of its growth towards it.
        for (QQuickItem* fill : items(u"llmCardProgressFill"_s)) {
            // The fill's `shown` value moves towards the card's progress, so the two are equal
            // only once the movement has ended.
            EXPECT_TRUE(spinUntil([fill] {
                const QObject* card = fill->parentItem()->property("viewModel").value<QObject*>();
                return card && fill->property("shown").toDouble() == card->property("progress").toDouble();
            }));
        }
        settle();
        const QString folder = QCoreApplication::applicationDirPath() + u"/llm-renders"_s;
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            setDark(dark);
            const QImage image = view->grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(folder + u"/page-"_s + name + (dark ? u"-dark.png"_s : u"-light.png"_s)));
        }
        setDark(false);
    }
};

} // namespace

TEST(LLMModelsView, showsTheHeaderTheCardsTheFooterAndTheAIFeaturesWithoutFailureRows) {
    PageView v;
    v.show();
    EXPECT_TRUE(v.shows(u"llmModelsPage"_s));
    EXPECT_TRUE(v.shows(u"llmModelsTitle"_s));
    EXPECT_TRUE(v.shows(u"betaBadge"_s));
    QQuickItem* gemma = v.named(u"llmModelCard_gemma4-e4b"_s);
    QQuickItem* other = v.named(u"llmModelCard_other"_s);
    ASSERT_TRUE(gemma && other);
    EXPECT_LT(v.bottom(gemma), v.top(other));
    // The rows exist even when nothing has failed, so it is their visibility that is checked and
    // not their absence.
    EXPECT_FALSE(v.named(u"llmFailureRow_gemma4-e4b"_s)->isVisible());
    EXPECT_FALSE(v.named(u"llmFailureRow_other"_s)->isVisible());
    QQuickItem* footer = v.named(u"llmModelsFooter"_s);
    QQuickItem* features = v.named(u"aiFeaturesSection"_s);
    ASSERT_TRUE(footer && features);
    EXPECT_LT(v.bottom(other), v.top(footer));
    // The pixel of slack lets the two sections touch, or overlap by a rounding error.
    EXPECT_LT(v.bottom(footer), v.top(features) + 1);
    EXPECT_EQ(v.named(u"llmModelsDiskSpace"_s)->property("text").toString(), v.rig.page->diskSpaceText());
    v.render(u"not-downloaded"_s);
}

// The failure stands after all the cards, not beside its own.
TEST(LLMModelsView, aRefusedDownloadShowsItsRowBelowAllTheCards) {
    PageView v;
    v.show();
    // The first byte count at or above 40 %.
    v.rig.stallAfter(LLMModelsPageRig::kGemmaPath, (v.rig.servedSize() * 2 + 4) / 5);
    v.rig.gemmaCard().activateAction();
    ASSERT_TRUE(spinUntil([&] { return v.rig.gemmaCard().statusText() == u"40%"_s; }));
    v.settle();
    v.render(u"downloading-40"_s);

    v.rig.otherCard().activateAction();
    ASSERT_TRUE(spinUntil([&] { return v.rig.otherCard().isFailed(); }));
    v.settle();
    QQuickItem* row = v.named(u"llmFailureRow_other"_s);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisible());
    EXPECT_FALSE(v.named(u"llmFailureRow_gemma4-e4b"_s)->isVisible());
    EXPECT_GT(v.top(row), v.bottom(v.named(u"llmModelCard_other"_s)));
    QQuickItem* text = nullptr;
    // The hidden rows hold a text of the same name, so the visible one has to be picked out.
    for (QQuickItem* candidate : v.items(u"llmFailureText"_s)) {
        if (candidate->isVisible())
            text = candidate;
    }
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), u"Another LLM download is in progress"_s);
    EXPECT_LT(v.bottom(row), v.top(v.named(u"llmModelsFooter"_s)) + 1);
    v.render(u"failed-with-row"_s);
}

// Tab reaches each card, its buttons and the trash, then the footer's link;
// Return on the link opens the models folder.
TEST(LLMModelsView, tabGoesThroughTheCardsTheirButtonsTheTrashAndTheFooterLink) {
    PageView v;
    // Installed before the page is shown, the first model is already active; that is why its card
    // offers Stop and the trash while the second has its primary button.
    v.rig.install(v.rig.model(0));
    v.show();
    ASSERT_TRUE(v.activate());
    const QStringList expected{u"llmModelCard_gemma4-e4b"_s, u"llmCardStopButton"_s, u"llmCardTrashButton"_s,
                               u"llmModelCard_other"_s,      u"llmCardPrimaryButton"_s, u"llmModelsShowFolderButton"_s};
    QStringList reached;
    // One Tab for each expected stop: an extra stop or a missing one shifts the names that follow
    // and the lists differ.
    for (int tab = 0; tab < expected.size(); ++tab) {
        v.press(Qt::Key_Tab);
        reached.append(v.focusedAmong(expected));
        EXPECT_TRUE(v.focusRingShows()) << reached.last().toStdString();
    }
    EXPECT_EQ(reached, expected);
    // Focus is still on the last stop, the footer's link, so Return acts on it.
    v.press(Qt::Key_Return);
    EXPECT_EQ(v.rig.workspace.openedFolders, QStringList{v.rig.llmFolder()});
    v.render(u"active"_s);
}

// The main window's AI destination shows the page, made anew on each visit.
TEST(LLMModelsView, theMainWindowsAIDestinationShowsThePage) {
    ContentViewHarness v;
    // The page is not built along with the window, only once its destination is chosen.
    EXPECT_EQ(v.item(u"llmModelsPage"_s, false), nullptr);
    v.window().setSelectedPage(MainWindowViewModel::Ai);
    v.settle();
    QQuickItem* page = v.item(u"llmModelsPage"_s);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_GT(page->width(), 0);
    EXPECT_TRUE(v.item(u"aiFeaturesSection"_s));
    v.window().setSelectedPage(MainWindowViewModel::Home);
    v.settle();
    // Leaving removes the holder as well, so a hidden page does not stay behind and the next visit
    // starts with a new one.
    EXPECT_EQ(v.item(u"llmPageHolder"_s, false), nullptr);
}
