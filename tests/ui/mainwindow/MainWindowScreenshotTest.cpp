// The main window's content drawn for real, light and dark, at its default
// and its smallest size, in the states a person meets: the screenshots are
// written into the build tree for a person to look at; a few pixels are
// probed, no image is compared whole.
#include "ContentViewHarness.h"
#include "ui/settings/SettingsContentViewModel.h"
#include "ScreenshotProbes.h"
#include "XvfbGui.h"

#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace main_window_screenshots {
namespace {

// Draws the main window in a table of scenes, once for each variant of theme and size, saves every
// picture and probes two background colours in it. For each scene the test builds a new harness,
// sets the theme, lets the scene's prepare function bring the window into its state, and waits for
// it to settle before grabbing the image. Nothing carries over between scenes, so their order is
// free. This helper fills the library for the scenes that need several notes.
void addNotes(ContentViewHarness& h, int count) {
    QList<std::shared_ptr<Message>> notes;
    notes.reserve(count);
    // Every third note has a title, starting with the first: of five notes, 0 and 3 have one.
    for (int i = 0; i < count; ++i)
        notes.append(h.notes.makeNote(MessageSourceType::recorded,
                                      u"Note %1: the words of a note long enough to wrap onto a second line of "
                                      u"its card at the smallest size of the window."_s.arg(i),
                                      i % 3 == 0 ? std::optional<QString>(u"Title %1"_s.arg(i)) : std::nullopt));
    // Added in one go, since each add() copies the library's list and sets it anew; note by note,
    // that would happen 10,000 times in the largest scene.
    h.notes.add(notes);
}

struct Scene {
    // Used in the failure trace and in the screenshot's file name, so it must be unique among the
    // scenes or one picture would replace another.
    const char* name;
    // Handed to the harness as it is built, before prepare runs.
    bool modelLoaded;
    // Brings the window into the state; the name of an item that must show then.
    std::function<void(ContentViewHarness&)> prepare;
    const char* shows;
};

const Scene kScenes[] = {
    {"empty-library", true, [](ContentViewHarness&) {}, "readyEmptyState"},
    {"model-loading", false, [](ContentViewHarness&) {}, "modelLoadingView"},
    {"model-failed", false,
     [](ContentViewHarness& h) {
         h.content.state->setModelLoadError(u"The model file is incomplete. Download it again to use it."_s);
     },
     "modelLoadingError"},
    {"ten-thousand-notes", true, [](ContentViewHarness& h) { addNotes(h, 10'000); }, "homeNotes"},
    {"search-results", true,
     [](ContentViewHarness& h) {
         addNotes(h, 40);
         h.window().openSearch();
         // Of the 40 notes, 11 begin with these words: number 1 and numbers 10 to 19.
         h.window().setSearchText(u"Note 1"_s);
     },
     "searchCount"},
    {"search-empty", true,
     [](ContentViewHarness& h) {
         addNotes(h, 40);
         h.window().openSearch();
         // A word that no note's text or title contains.
         h.window().setSearchText(u"zebra"_s);
     },
     "searchEmptyState"},
    {"selected-note", true,
     [](ContentViewHarness& h) {
         addNotes(h, 5);
         // front() needs a library that isn't empty, so the notes are added first.
         h.window().showDetail(h.content.state->messages().front()->id().toString(), false);
     },
     "detailedTranscriptionView"},
    {"long-and-rtl-titles", true,
     [](ContentViewHarness& h) {
         // The title comes to 228 characters, 38 repeated six times, far more than a card's line
         // can hold.
         h.notes.addNote(MessageSourceType::recorded, u"short text"_s,
                         QString(u"A very long title that keeps on going "_s).repeated(6));
         h.notes.addNote(MessageSourceType::imported,
                         u"\u05D8\u05E7\u05E1\u05D8 \u05E7\u05E6\u05E8 \u05E9\u05DC \u05E4\u05EA\u05E7"_s,
                         u"\u05DB\u05D5\u05EA\u05E8\u05EA \u05D0\u05E8\u05D5\u05DB\u05D4 \u05DE\u05D0\u05D5\u05D3 "_s
                             .repeated(8));
     },
     "homeNotes"},
    {"recycle-bin", true,
     [](ContentViewHarness& h) {
         const auto note = h.notes.addNote(MessageSourceType::recorded, u"words that were deleted"_s, u"Gone"_s);
         // Eight days back on the harness's clock, not the system's, so the note's age is the same
         // in every run.
         note->setDeletedAt(h.content.harness.clock.nowSeconds() - 8 * 86'400.0);
         h.notes.recycle(note);
         h.window().setSelectedPage(MainWindowViewModel::Settings);
         // Lets the settings page be made before it is looked up by name.
         h.settle();
         QQuickItem* page = h.item(u"settingsContentView"_s);
         // Leaves only this lambda, not the test: the scene is still drawn, and the failure is
         // recorded.
         ASSERT_NE(page, nullptr);
         page->property("viewModel").value<SettingsContentViewModel*>()->setShowRecycleBin(true);
         h.settle();
     },
     "recycleBinPage"},
};

struct Variant {
    const char* name;
    bool dark;
    QSize size;
};

} // namespace

class MainWindowScreenshot : public testing::TestWithParam<Variant> {};

TEST_P(MainWindowScreenshot, drawsEachStateInTheTokensColours) {
    // Checked before a harness is built, as the scenes need the X server to draw.
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const Variant variant = GetParam();
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        ContentViewHarness h(variant.size, scene.modelLoaded);
        h.setDark(variant.dark);
        scene.prepare(h);
        h.settle();
        // The animations of an appearing page and a model load settle.
        QTest::qWait(400);
        // Does not stop the test, so the picture is saved even when the expected item is missing
        // and can show what was there instead.
        EXPECT_TRUE(h.shows(QString::fromLatin1(scene.shows)));

        const QImage image = h.view->grabWindow();
        saveScreenshot(image, u"main-%1-%2"_s.arg(QString::fromLatin1(scene.name), QString::fromLatin1(variant.name)));

        // The sidebar and the page behind the content keep their tokens.
        QQuickItem* sidebar = h.item(u"sidebar"_s);
        QQuickItem* pageArea = h.item(u"pageArea"_s);
        ASSERT_TRUE(sidebar && pageArea);
        // Probed near the bottom left corner, with a small tolerance rather than an exact match.
        EXPECT_LE(colorDistance(pixelAt(image, sidebar, {4, sidebar->height() - 4}),
                           colorToken(ColorToken::sidebarBackground).resolved(variant.dark)),
                  6);
        // Probed three pixels in from the right edge, at half height, to stay beside the content.
        EXPECT_LE(colorDistance(pixelAt(image, pageArea, {pageArea->width() - 3, pageArea->height() / 2}),
                           colorToken(ColorToken::appBackground).resolved(variant.dark)),
                  6);
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, MainWindowScreenshot,
                         testing::Values(Variant{"light-1000x700", false, {1000, 700}},
                                         Variant{"dark-1000x700", true, {1000, 700}},
                                         Variant{"light-800x500", false, {800, 500}},
                                         Variant{"dark-800x500", true, {800, 500}}),
                         [](const testing::TestParamInfo<Variant>& info) {
                             // GoogleTest allows no hyphen in a parameter's name, so
                             // "light-1000x700" becomes "light_1000x700"; the screenshot files
                             // keep the hyphens.
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(u'-', u'_');
                             return name.toStdString();
                         });

} // namespace main_window_screenshots
