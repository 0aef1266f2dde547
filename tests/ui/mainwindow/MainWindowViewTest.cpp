// The main window's content as a person meets it: which of the list, the
// model load and the empty states shows, the sidebar's pages, a note's page,
// the search and the keyboard.
#include "ContentViewHarness.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"
#include "FocusChainWalk.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "ui/mainwindow/HomeListViewModel.h"
#include "ui/mainwindow/HomeMessageListModel.h"
#include "ui/notecard/views/TypeText.h"

#include <QAccessible>
#include <QQmlAbstractUrlInterceptor>
#include <QSet>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace main_window_view_tests {
namespace {

// The focused item's name; a row of the note list (the list hands its focus
// to the current row) counts as the list.
QString focusName(const ContentViewHarness& h) {
    QQuickItem* focused = h.view->activeFocusItem();
    if (!focused)
        return u"<none>"_s;
    for (QQuickItem* up = focused; up; up = up->parentItem())
        if (up->objectName() == u"homeNotes"_s)
            return up->objectName();
    return focused->objectName();
}

void press(ContentViewHarness& h, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(h.view.get(), key, modifiers);
    h.settle();
}

void typeText(ContentViewHarness& h, const QString& text) {
    typeText(h.view.get(), text);
    h.settle();
}

int listCount(const ContentViewHarness& h) {
    return h.item(u"homeNotes"_s)->property("count").toInt();
}

void click(ContentViewHarness& h, const QString& name) {
    QQuickItem* item = h.item(name);
    ASSERT_NE(item, nullptr);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {}, centre.toPoint());
    h.settle();
}

// The history filters drawn as chosen, by filter: all is Home's row drawn
// as selected, every other one its own row under Home.
QList<int> chosenFilters(const ContentViewHarness& h) {
    QList<int> chosen;
    if (h.item(u"sidebarPage0"_s)->property("isSelected").toBool())
        chosen.append(static_cast<int>(MessageFilterOption::all));
    for (int filter = 1; filter < 5; ++filter) {
        if (h.item(u"sidebarFilter%1"_s.arg(filter))->property("isSelected").toBool())
            chosen.append(filter);
    }
    return chosen;
}

// The row that takes a filter: Home for all.
QString filterRow(int filter) {
    return filter == static_cast<int>(MessageFilterOption::all) ? u"sidebarPage0"_s : u"sidebarFilter%1"_s.arg(filter);
}

// The names the screen reader reads inside an item, in the item tree's order.
QStringList spokenNames(QQuickItem* under) {
    QStringList names;
    if (!under)
        return names;
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(under))
        names.append(accessible->text(QAccessible::Name));
    for (QQuickItem* child : under->childItems())
        names.append(spokenNames(child));
    return names;
}

// The QML files of the Ui module the engine was asked for, by their path in
// the module ("main/HomePage.qml"): a file is asked for when a file that uses
// its type is compiled, or when it is made from its address.
class UiFilesAskedFor final : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override {
        const QString prefix = u"qrc:/Murmurscribe/Ui/"_s;
        if (type == QmlFile && url.toString().startsWith(prefix))
            m_files.insert(url.toString().mid(prefix.size()));
        return url;
    }
    bool contains(const QString& file) const { return m_files.contains(file); }

private:
    QSet<QString> m_files;
};

} // namespace

TEST(MainWindowView, showsTheModelLoadThenTheEmptyLibraryThenTheNotes) {
    ContentViewHarness h({1000, 700}, /*modelLoaded=*/false);
    EXPECT_TRUE(h.shows(u"modelLoadingView"_s));
    EXPECT_FALSE(h.shows(u"homeNotes"_s));

    h.content.state->setModelLoaded(true);
    h.settle();
    EXPECT_FALSE(h.shows(u"modelLoadingView"_s));
    EXPECT_TRUE(h.shows(u"readyEmptyState"_s));

    h.notes.addNote(MessageSourceType::recorded, u"the first words"_s, u"First note"_s);
    h.settle();
    EXPECT_FALSE(h.shows(u"readyEmptyState"_s));
    ASSERT_TRUE(h.shows(u"homeNotes"_s));
    EXPECT_EQ(listCount(h), 1);
    EXPECT_EQ(h.item(u"noteHeading"_s)->property("text").toString(), u"First note"_s);
    EXPECT_EQ(h.item(u"cardTranscript"_s)->property("transcript").toString(), u"the first words"_s);
}

TEST(MainWindowView, aFilterWithoutNotesAndASearchWithoutResultsShowTheirOwnEmptyStates) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"a grocery list"_s);
    h.settle();

    h.content.state->setSelectedFilter(MessageFilterOption::imported);
    h.settle();
    EXPECT_TRUE(h.shows(u"filterEmptyState"_s));
    EXPECT_FALSE(h.shows(u"homeNotes"_s));

    h.content.state->setSelectedFilter(MessageFilterOption::all);
    h.window().openSearch();
    h.window().setSearchText(u"zebra"_s);
    h.settle();
    EXPECT_TRUE(h.shows(u"searchEmptyState"_s));
    EXPECT_FALSE(h.shows(u"filterEmptyState"_s));

    h.window().setSearchText(u"grocery"_s);
    h.settle();
    EXPECT_TRUE(h.shows(u"homeNotes"_s));
    EXPECT_EQ(listCount(h), 1);
}

// What an empty list says in its place is read too, its title as a heading.
TEST(MainWindowView, theScreenReaderReadsEachEmptyStatesTitleAndText) {
    ContentViewHarness h;
    HomeListViewModel& list = *h.item(u"homeNoteList"_s)->property("viewModel").value<HomeListViewModel*>();
    const auto reads = [&h](const QString& state, const QString& title, const QString& subtitle) {
        SCOPED_TRACE(state.toStdString());
        ASSERT_TRUE(h.shows(state));
        const QStringList names = spokenNames(h.item(state));
        EXPECT_TRUE(names.contains(title)) << names.join(u" | "_s).toStdString();
        EXPECT_TRUE(names.contains(subtitle)) << names.join(u" | "_s).toStdString();
    };
    reads(u"readyEmptyState"_s, list.readyTitle(), list.readySubtitle());
    h.notes.addNote(MessageSourceType::recorded, u"a grocery list"_s);
    h.content.state->setSelectedFilter(MessageFilterOption::imported);
    h.settle();
    reads(u"filterEmptyState"_s, list.filterEmptyTitle(), list.filterEmptySubtitle());
    h.content.state->setSelectedFilter(MessageFilterOption::all);
    h.window().openSearch();
    h.window().setSearchText(u"zebra"_s);
    h.settle();
    reads(u"searchEmptyState"_s, list.searchNoResultsTitle(), list.searchNoResultsSubtitle());
}

TEST(MainWindowView, openingTheSearchPutsTheKeyboardInItsFieldAndTypingFiltersTheList) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"apples and pears"_s);
    h.notes.addNote(MessageSourceType::recorded, u"a meeting about budgets"_s);
    h.settle();
    ASSERT_EQ(listCount(h), 2);

    h.item(u"searchToggle"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Space);
    ASSERT_TRUE(h.window().isSearching());
    EXPECT_EQ(focusName(h), u"searchField"_s);

    typeText(h, u"budget"_s);
    EXPECT_EQ(h.window().searchText(), u"budget"_s);
    EXPECT_EQ(listCount(h), 1);
    EXPECT_TRUE(h.shows(u"searchCount"_s));

    // Escape closes the search and the whole list is back.
    press(h, Qt::Key_Escape);
    EXPECT_FALSE(h.window().isSearching());
    EXPECT_EQ(listCount(h), 2);
}

using focus_chain::focusRingProblem;
using focus_chain::stopName;

// Reading order: the sidebar, the header, the recording controls, then the
// list and the buttons of its current card, however many notes there are.
// The sidebar's pages not built yet are disabled and take no Tab; so is the
// import button while a recording runs. Only the current card's buttons are
// stops: with two notes listed, each button comes once. Shift+Tab walks the
// same stops the other way, the current card's buttons before the card,
// though they show only once the keyboard is on the card.
TEST(MainWindowView, tabAndShiftTabWalkEveryControlInReadingOrderEachShowingItsFocusRing) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"older words"_s, u"Older"_s);
    h.notes.addNote(MessageSourceType::recorded, u"newer words"_s, u"Newer"_s);
    h.settle();

    const QStringList expected = {
        u"sidebarPage0"_s,          u"sidebarFilter1"_s,
        u"sidebarFilter2"_s,        u"sidebarFilter3"_s,
        u"sidebarFilter4"_s,        u"sidebarPage1"_s,
        u"sidebarPage2"_s,          u"sidebarPage3"_s,
        u"sidebarPage4"_s,          u"sidebarVersionLink"_s,
        u"searchToggle"_s,
        u"recordingPressButton"_s,  u"importMediaPressButton"_s,
        u"homeNotes"_s,             u"cardToolbarButton-copy"_s,
        u"cardMoreActionsButton"_s,
    };
    EXPECT_EQ(focus_chain::walk(h), expected);
    EXPECT_EQ(focus_chain::reversedWalk(focus_chain::walk(h, /*forward=*/false)), expected);
    // Once round again: a card left by the keyboard takes it back as before.
    EXPECT_EQ(focus_chain::walk(h), expected);
}

// From the list, where the window puts the keyboard when it shows and on the
// way back from a note's page, Shift+Tab leaves the page for the sidebar and
// reaches each of its stops up to the first row; Tab from the sidebar's last
// stop comes back to the page.
TEST(MainWindowView, shiftTabFromTheListReachesEverySidebarStopAndTabLeadsBackToThePage) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"older words"_s, u"Older"_s);
    h.notes.addNote(MessageSourceType::recorded, u"newer words"_s, u"Newer"_s);
    h.settle();
    const QStringList expected = {
        u"importMediaPressButton"_s, u"recordingPressButton"_s, u"searchToggle"_s, u"sidebarVersionLink"_s,
        u"sidebarPage4"_s,           u"sidebarPage3"_s,         u"sidebarPage2"_s,   u"sidebarPage1"_s,
        u"sidebarFilter4"_s,
        u"sidebarFilter3"_s,
        u"sidebarFilter2"_s,         u"sidebarFilter1"_s,       u"sidebarPage0"_s,
    };
    // Shift+Tab until the sidebar's first row, or twice the stops expected.
    auto backwardsToTheFirstRow = [&] {
        QStringList stops;
        for (int step = 0; step < 2 * expected.size(); ++step) {
            press(h, Qt::Key_Backtab, Qt::ShiftModifier);
            stops.append(stopName(h.view->activeFocusItem()));
            if (stops.back() == u"sidebarPage0"_s)
                break;
        }
        return stops;
    };

    ASSERT_EQ(focusName(h), u"homeNotes"_s);
    EXPECT_EQ(backwardsToTheFirstRow(), expected);

    h.window().showDetail(h.content.state->messages().front()->id().toString(), false);
    h.settle();
    h.item(u"detailBack"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Return);
    ASSERT_EQ(focusName(h), u"homeNotes"_s);
    EXPECT_EQ(backwardsToTheFirstRow(), expected);

    h.item(u"sidebarVersionLink"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Tab);
    EXPECT_EQ(stopName(h.view->activeFocusItem()), u"searchToggle"_s);
}

// The list's current row stays with its note as newer notes come in above
// it, out of sight: the keyboard on it brings it into view.
TEST(MainWindowView, theKeyboardOnACardOutOfSightBringsItIntoView) {
    ContentViewHarness h({1000, 500});
    h.notes.addNote(MessageSourceType::recorded, u"the first words"_s, u"First"_s);
    h.settle();
    for (int note = 0; note < 8; ++note)
        h.notes.addNote(MessageSourceType::recorded, u"newer words"_s, u"Newer %1"_s.arg(note));
    h.settle();
    QQuickItem* list = h.item(u"homeNotes"_s);
    const auto* current = list->property("currentItem").value<QQuickItem*>();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->property("heading").toString(), u"First"_s);

    const QStringList forward = focus_chain::walk(h);
    EXPECT_TRUE(forward.contains(u"cardMoreActionsButton"_s)) << forward.join(u' ').toStdString();
    EXPECT_EQ(focus_chain::reversedWalk(focus_chain::walk(h, /*forward=*/false)), forward);
}

// Space, Return and the keypad's Enter act on the record, pause, import and
// card buttons as a click does.
TEST(MainWindowView, theRecordPauseImportAndCardButtonsActOnSpaceReturnAndEnter) {
    ContentViewHarness h;
    VirevidState& state = *h.content.state;
    // Ready to record, as the recording's own tests set the state.
    state.setStatusBarController(h.content.harness.statusBar.create());
    state.setActiveBackend(u"parakeet"_s);
    state.setCanTranscribe(true);
    TempDir recordings;
    h.content.harness.library.audioDirectories.insert(MessageSourceType::recorded, recordings.path());
    h.notes.addNote(MessageSourceType::recorded, u"words to copy"_s);
    h.settle();
    auto focus = [&](const QString& name) {
        h.item(name)->forceActiveFocus(Qt::TabFocusReason);
        h.settle();
        EXPECT_EQ(stopName(h.view->activeFocusItem()), name);
    };

    QQuickItem* list = h.item(u"homeNotes"_s);
    list->forceActiveFocus(Qt::TabFocusReason);
    list->setProperty("currentIndex", list->property("count").toInt() - 1);
    h.settle();
    press(h, Qt::Key_Tab);
    ASSERT_EQ(stopName(h.view->activeFocusItem()), u"cardToolbarButton-copy"_s);
    press(h, Qt::Key_Space);
    EXPECT_EQ(h.content.harness.pasteboard.string(), u"words to copy"_s);

    // The copied badge stands in the copy button's place for a while.
    list->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    press(h, Qt::Key_Tab);
    ASSERT_EQ(stopName(h.view->activeFocusItem()), u"cardMoreActionsButton"_s);
    press(h, Qt::Key_Return);
    EXPECT_TRUE(h.item(u"cardMoreActionsButton"_s)->property("menuOpen").toBool());
    press(h, Qt::Key_Escape);

    focus(u"recordingPressButton"_s);
    press(h, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return state.isRecording(); }));
    h.settle();
    // While recording, the pause control follows the record button.
    press(h, Qt::Key_Tab);
    ASSERT_EQ(stopName(h.view->activeFocusItem()), u"recordingPauseButton"_s);
    EXPECT_TRUE(focusRingProblem(h).isEmpty()) << focusRingProblem(h).toStdString();
    press(h, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return state.isRecordingPaused(); }));
    h.settle();
    press(h, Qt::Key_Enter);
    ASSERT_TRUE(spinUntil([&] { return !state.isRecordingPaused(); }));
    focus(u"recordingPressButton"_s);
    press(h, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !state.isRecording(); }));
    h.settle();

    focus(u"importMediaPressButton"_s);
    press(h, Qt::Key_Enter);
    EXPECT_EQ(h.content.dialogs.filePanelCount(), 1);
}

TEST(MainWindowView, theArrowsMoveThroughTheListReturnOpensANoteAndEscapeComesBack) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"older words"_s, u"Older"_s);
    h.notes.addNote(MessageSourceType::recorded, u"newer words"_s, u"Newer"_s);
    h.settle();
    QQuickItem* list = h.item(u"homeNotes"_s);
    list->forceActiveFocus(Qt::TabFocusReason);
    list->setProperty("currentIndex", 0);

    press(h, Qt::Key_Down);
    EXPECT_EQ(list->property("currentIndex").toInt(), 1);
    press(h, Qt::Key_Up);
    EXPECT_EQ(list->property("currentIndex").toInt(), 0);

    press(h, Qt::Key_Down);
    press(h, Qt::Key_Return);
    ASSERT_TRUE(h.window().showsDetail());
    ASSERT_TRUE(h.shows(u"detailedTranscriptionView"_s));
    ASSERT_NE(h.window().detailPage(), nullptr);
    // The second row of the list is the note it showed there.
    EXPECT_EQ(h.window().detailPage()->title(),
              h.window().list()->notes()->index(1, 0).data(HomeMessageListModel::HeadingRole).toString());
    EXPECT_FALSE(h.shows(u"homeNotes"_s));

    // Back by the keyboard: the page's back button.
    h.item(u"detailBack"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Return);
    EXPECT_FALSE(h.window().showsDetail());
    EXPECT_TRUE(h.shows(u"homeNotes"_s));
    EXPECT_EQ(focusName(h), u"homeNotes"_s);
}

// A note's page opened other than by Return on the list's current card (a
// press on another card, its video thumbnail, the screen reader) gives the
// keyboard back to that note's card, not to the card that was current.
TEST(MainWindowView, backFromANotesPageTheKeyboardIsOnThatNotesCard) {
    ContentViewHarness h;
    for (int i = 0; i < 3; ++i)
        h.notes.addNote(MessageSourceType::recorded, u"words %1"_s.arg(i), u"Note %1"_s.arg(i));
    h.settle();
    QQuickItem* list = h.item(u"homeNotes"_s);
    ASSERT_NE(list, nullptr);
    list->forceActiveFocus(Qt::TabFocusReason);
    list->setProperty("currentIndex", 0);
    h.settle();
    const QString opened =
        h.window().list()->notes()->index(2, 0).data(HomeMessageListModel::NoteIdRole).toString();

    h.window().showDetail(opened, false);
    h.settle();
    ASSERT_TRUE(h.shows(u"detailedTranscriptionView"_s));
    h.item(u"detailBack"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Return);
    ASSERT_FALSE(h.window().showsDetail());
    EXPECT_EQ(focusName(h), u"homeNotes"_s);
    EXPECT_EQ(list->property("currentIndex").toInt(), 2);
    const auto* current = list->property("currentItem").value<QQuickItem*>();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->property("noteId").toString(), opened);
}

// While the welcome is due nothing of the window's layout is made, since
// nothing of it shows; it comes as the welcome ends, the keyboard on the
// list as at any other start.
TEST(MainWindowView, theLayoutUnderTheWelcomeIsMadeWhenTheWelcomeEnds) {
    WindowContentHarness content({}, nullptr, true);
    content.state->setModelLoaded(true);
    QuickViewHarness h;
    h.loadUi(u"main/ContentView.qml"_s, content.contentViewProperties(), {1000, 700});
    content.mainWindow->windowAppeared();
    h.settle();
    ASSERT_TRUE(content.mainWindow->showOnboarding());
    for (const QString& name : {u"sidebar"_s, u"homePage"_s, u"pageArea"_s})
        EXPECT_TRUE(h.items(name).isEmpty()) << name.toStdString();

    ASSERT_TRUE(content.onboarding.finish);
    content.onboarding.finish();
    h.settle();
    EXPECT_FALSE(content.mainWindow->showOnboarding());
    EXPECT_NE(h.shown(u"sidebar"_s), nullptr);
    EXPECT_NE(h.shown(u"homePage"_s), nullptr);
    bool onList = false;
    for (QQuickItem* up = h.view->activeFocusItem(); up && !onList; up = up->parentItem())
        onList = up->objectName() == u"homeNotes"_s;
    EXPECT_TRUE(onList);
}

// The window starts on the home page and compiles only what that shows: the
// other pages, a note's page and the welcome are compiled when first shown,
// and each then arrives with its view model.
TEST(MainWindowView, theWindowCompilesThePagesItDoesNotShowOnlyWhenTheyAreFirstShown) {
    UiFilesAskedFor asked;
    ContentViewHarness h({1000, 700}, true, &asked);
    h.notes.addNote(MessageSourceType::recorded, u"words"_s, u"A note"_s);
    h.settle();
    ASSERT_TRUE(asked.contains(u"main/HomePage.qml"_s)) << "the engine's files are not seen";
    ASSERT_TRUE(h.shows(u"homePage"_s));

    struct Page {
        int page;
        QString file;
        QString view;
    };
    const std::vector<Page> pages = {
        {MainWindowViewModel::Settings, u"settings/SettingsContentView.qml"_s, u"settingsContentView"_s},
        {MainWindowViewModel::Vocabulary, u"main/VocabularyContentView.qml"_s, u"vocabularyContentView"_s},
        {MainWindowViewModel::Shortcuts, u"shortcuts/ShortcutsContentView.qml"_s, u"shortcutsContentView"_s},
        {MainWindowViewModel::Ai, u"llm/LLMModelsView.qml"_s, u"llmModelsPage"_s},
    };
    const QString detailFile = u"detail/DetailedTranscriptionView.qml"_s;
    for (const Page& page : pages)
        EXPECT_FALSE(asked.contains(page.file)) << page.file.toStdString();
    EXPECT_FALSE(asked.contains(detailFile));
    EXPECT_FALSE(asked.contains(u"onboarding/OnboardingView.qml"_s));

    for (const Page& page : pages) {
        SCOPED_TRACE(page.file.toStdString());
        h.window().setSelectedPage(page.page);
        h.settle();
        EXPECT_TRUE(asked.contains(page.file));
        QQuickItem* view = h.shown(page.view);
        ASSERT_NE(view, nullptr);
        EXPECT_NE(view->property("viewModel").value<QObject*>(), nullptr);
        EXPECT_GT(view->width(), 0);
    }

    h.window().setSelectedPage(MainWindowViewModel::Home);
    h.window().showDetail(h.content.state->messages().front()->id().toString(), false);
    h.settle();
    EXPECT_TRUE(asked.contains(detailFile));
    QQuickItem* detail = h.shown(u"detailedTranscriptionView"_s);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->property("viewModel").value<QObject*>(), h.window().detailPage());
}

TEST(MainWindowView, theSidebarsPagesReplaceTheHomePageAndANotesPageReturnsWithIt) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"words"_s, u"A note"_s);
    h.settle();
    h.window().showDetail(h.content.state->messages().front()->id().toString(), false);
    h.settle();
    ASSERT_TRUE(h.shows(u"detailedTranscriptionView"_s));

    h.item(u"sidebarPage4"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Return);
    EXPECT_EQ(h.window().selectedPage(), MainWindowViewModel::Settings);
    EXPECT_TRUE(h.shows(u"settingsContentView"_s));
    EXPECT_FALSE(h.shows(u"detailedTranscriptionView"_s));
    EXPECT_FALSE(h.shows(u"homePage"_s));

    // Back home, the note whose page was open shows again.
    h.item(u"sidebarPage0"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Return);
    EXPECT_EQ(h.window().selectedPage(), MainWindowViewModel::Home);
    EXPECT_TRUE(h.shows(u"detailedTranscriptionView"_s));
}

// Escape that nothing on the page takes leaves a note's page as its Back
// does, from the page or its toolbar; in the open search it closes the
// search only. The settings page gives way to the page shown before it.
TEST(MainWindowView, escapeLeavesANotesPageAndTheSettingsPageAsBackDoes) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"words"_s, u"A note"_s);
    h.settle();
    const QString id = h.content.state->messages().front()->id().toString();
    const auto showNote = [&] {
        h.window().showDetail(id, false);
        h.settle();
        ASSERT_TRUE(h.shows(u"detailedTranscriptionView"_s));
    };

    showNote();
    h.item(u"detailMainColumn"_s)->forceActiveFocus(Qt::OtherFocusReason);
    press(h, Qt::Key_Escape);
    EXPECT_FALSE(h.window().showsDetail());
    EXPECT_TRUE(h.shows(u"homeNotes"_s));

    showNote();
    h.window().detailPage()->openSearch();
    h.settle();
    h.item(u"detailSearchField"_s)->forceActiveFocus(Qt::OtherFocusReason);
    press(h, Qt::Key_Escape);
    ASSERT_NE(h.window().detailPage(), nullptr);
    EXPECT_FALSE(h.window().detailPage()->isSearching());
    EXPECT_TRUE(h.window().showsDetail()) << "the search closes, the page stays";
    h.item(u"detailBack"_s)->forceActiveFocus(Qt::TabFocusReason);
    press(h, Qt::Key_Escape);
    EXPECT_FALSE(h.window().showsDetail());

    for (const auto before : {MainWindowViewModel::Vocabulary, MainWindowViewModel::Home}) {
        SCOPED_TRACE(static_cast<int>(before));
        h.window().setSelectedPage(before);
        h.window().setSelectedPage(MainWindowViewModel::Settings);
        h.settle();
        ASSERT_TRUE(h.shows(u"settingsContentView"_s));
        h.item(u"settingsContentView"_s)->forceActiveFocus(Qt::OtherFocusReason);
        press(h, Qt::Key_Escape);
        EXPECT_EQ(h.window().selectedPage(), before);
    }
}

// On the settings page Tab walks every control from the top of the page to
// its end in reading order, each with its one ring whole and scrolled into
// sight, and then leaves the page.
TEST(MainWindowView, tabWalksTheSettingsPageInReadingOrderWithEachRingInSight) {
    ContentViewHarness h({1000, 700});
    h.window().setSelectedPage(MainWindowViewModel::Settings);
    h.settle();
    QQuickItem* scroll = h.item(u"settingsScroll"_s);
    ASSERT_NE(scroll, nullptr);
    QQuickItem* content = scroll->property("contentItem").value<QQuickItem*>();
    h.item(u"settingsContentView"_s)->forceActiveFocus(Qt::TabFocusReason);
    h.settle();
    QPointF previous(-1, -1);
    QStringList stops;
    for (int step = 0; step < 120; ++step) {
        QTest::keyClick(h.view.get(), Qt::Key_Tab);
        h.settle();
        QQuickItem* focused = h.view->activeFocusItem();
        if (!focus_chain::isWithin(focused, scroll))
            break;
        const QString name = stopName(focused);
        stops.append(name);
        SCOPED_TRACE(name.toStdString());
        const QString problem = focusRingProblem(h);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        const QRectF shown = scroll->mapRectToScene(scroll->boundingRect());
        EXPECT_TRUE(shown.contains(focused->mapRectToScene(focused->boundingRect()).center()));
        // Reading order: further down, or on the same line further right.
        const QPointF at = focused->mapToItem(content, QPointF(0, focused->height() / 2));
        EXPECT_TRUE(at.y() > previous.y() + 1 || (std::abs(at.y() - previous.y()) <= 1 && at.x() > previous.x()))
            << "after " << (stops.size() > 1 ? stops.at(stops.size() - 2).toStdString() : std::string("the top"));
        previous = at;
    }
    // Theme, launch at login, taskbar, automatic checks, microphone, language,
    // filler words, the speech models (below), auto copy, sounds, auto-stop,
    // the folder's two buttons, five folder buttons, the bin, the clean-up
    // and the two switches below.
    EXPECT_GE(stops.size(), 32) << stops.join(u", "_s).toStdString();
    // The speech model cards in their order, each but the system speech card
    // (whose languages wait for the system) followed by its languages link,
    // the Qwen3-ASR one in its advice block, then the picker help.
    QStringList speechModels;
    for (const QString& stop : stops)
        if (stop.startsWith(u"modelCard"_s) || stop == u"modelPickerHelpButton"_s)
            speechModels.append(stop);
    EXPECT_EQ(speechModels,
              (QStringList{u"modelCard_parakeet"_s, u"modelCardLanguagesLink"_s, u"modelCard_senseVoice"_s,
                           u"modelCardLanguagesLink"_s, u"modelCard_qwen3"_s, u"modelCardLanguagesLink"_s,
                           u"modelCard_systemSpeech"_s, u"modelCard_largeTurbo"_s, u"modelCardLanguagesLink"_s,
                           u"modelCard_small"_s, u"modelCardLanguagesLink"_s, u"modelPickerHelpButton"_s}))
        << stops.join(u", "_s).toStdString();
    EXPECT_FALSE(focus_chain::isWithin(h.view->activeFocusItem(), scroll));
}

// The empty library's breathing ring moves only where it can be seen: with
// the window minimised or hidden its clock stops, and it goes on when the
// window shows again.
TEST(MainWindowView, theReadyRingPausesWhereNobodySeesIt) {
    ContentViewHarness h;
    ASSERT_TRUE(h.shows(u"readyEmptyState"_s));
    QObject* clock = h.item(u"readyEmptyState"_s)->findChild<QObject*>(u"readyRingClock"_s);
    ASSERT_TRUE(clock);
    const auto ticking = [&] { return clock->property("running").toBool(); };
    EXPECT_TRUE(ticking());

    h.view->showMinimized();
    h.settle();
    EXPECT_FALSE(ticking());
    h.view->showNormal();
    h.settle();
    EXPECT_TRUE(ticking());

    h.view->hide();
    h.settle();
    EXPECT_FALSE(ticking());
    h.view->show();
    h.settle();
    EXPECT_TRUE(ticking());
}

// The ring breathes out to scale 1.1 and opacity 0.5 and back, eased in and
// out over 2 s each way, whatever the steps its clock takes. The window is
// minimised so that only the test moves the clock.
TEST(MainWindowView, theReadyRingBreathesAlongItsEasedCurve) {
    ContentViewHarness h;
    ASSERT_TRUE(h.shows(u"readyEmptyState"_s));
    QQuickItem* ready = h.item(u"readyEmptyState"_s);
    QQuickItem* ring = h.item(u"readyRing"_s);
    ASSERT_TRUE(ready && ring);
    h.view->showMinimized();
    h.settle();
    // Minimised, the ring's clock stands still; a tick it took before that,
    // while the window was being laid out on a busy machine, is undone.
    QObject* clock = ready->findChild<QObject*>(u"readyRingClock"_s);
    ASSERT_NE(clock, nullptr);
    ASSERT_FALSE(clock->property("running").toBool());
    ready->setProperty("breathMilliseconds", 0);
    struct Step {
        double advance;
        double scale;
        double opacity;
    };
    // In-out quadratic: 2t^2 up to the middle, 1 - (2 - 2t)^2 / 2 after it.
    const std::vector<Step> steps {
        {0, 1.0, 1.0},        {500, 1.0125, 0.9375}, {500, 1.05, 0.75},  {1000, 1.1, 0.5},
        {1000, 1.05, 0.75},   {900, 1.0005, 0.9975}, {100, 1.0, 1.0},    {4500, 1.0125, 0.9375},
        {-200, 1.0125, 0.9375},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        QMetaObject::invokeMethod(ready, "advanceBreath", Q_ARG(double, steps[i].advance));
        EXPECT_NEAR(ring->scale(), steps[i].scale, 1e-9) << i;
        EXPECT_NEAR(ring->opacity(), steps[i].opacity, 1e-9) << i;
    }
}

// A history filter taken by a click, by Space or by Return shows as the
// chosen one in place of the one before, and the list narrows to its notes;
// Home takes all of them back.
TEST(MainWindowView, aHistoryFilterTakenByMouseOrKeyboardShowsAsChosenAndNarrowsTheList) {
    ContentViewHarness h;
    h.notes.addNote(MessageSourceType::recorded, u"said aloud"_s);
    h.notes.addNote(MessageSourceType::imported, u"from a file"_s);
    h.notes.addNote(MessageSourceType::imported, u"from another file"_s);
    h.settle();
    const int all = static_cast<int>(MessageFilterOption::all);
    const int recorded = static_cast<int>(MessageFilterOption::recorded);
    const int imported = static_cast<int>(MessageFilterOption::imported);
    ASSERT_EQ(chosenFilters(h), QList<int>{all});
    ASSERT_EQ(listCount(h), 3);

    click(h, u"sidebarFilter%1"_s.arg(imported));
    EXPECT_EQ(h.content.state->selectedFilter(), MessageFilterOption::imported);
    EXPECT_EQ(chosenFilters(h), QList<int>{imported});
    EXPECT_EQ(listCount(h), 2);

    const struct {
        Qt::Key key;
        int filter;
        int notes;
    } keys[] = {{Qt::Key_Space, recorded, 1}, {Qt::Key_Return, all, 3}, {Qt::Key_Enter, imported, 2}};
    for (const auto& step : keys) {
        SCOPED_TRACE(step.filter);
        h.item(filterRow(step.filter))->forceActiveFocus(Qt::TabFocusReason);
        press(h, step.key);
        EXPECT_EQ(chosenFilters(h), QList<int>{step.filter});
        EXPECT_EQ(listCount(h), step.notes);
    }
}

// While no speech model is loaded, the model's view stands in place of the
// notes whatever the filter; a filter taken meanwhile still shows as chosen,
// and its notes are the ones listed once the model is loaded.
TEST(MainWindowView, aFilterTakenWhileNoModelIsLoadedShowsAsChosenAndItsNotesComeWithTheModel) {
    ContentViewHarness h({1000, 700}, /*modelLoaded=*/false);
    h.notes.addNote(MessageSourceType::recorded, u"said aloud"_s);
    h.notes.addNote(MessageSourceType::imported, u"from a file"_s);
    h.settle();
    const int imported = static_cast<int>(MessageFilterOption::imported);

    click(h, u"sidebarFilter%1"_s.arg(imported));
    EXPECT_EQ(chosenFilters(h), QList<int>{imported});
    EXPECT_TRUE(h.shows(u"modelLoadingView"_s));
    EXPECT_FALSE(h.shows(u"homeNotes"_s));

    h.content.state->setModelLoaded(true);
    h.settle();
    EXPECT_FALSE(h.shows(u"modelLoadingView"_s));
    ASSERT_TRUE(h.shows(u"homeNotes"_s));
    EXPECT_EQ(listCount(h), 1);
    EXPECT_EQ(chosenFilters(h), QList<int>{imported});
}

// A card's title is read whole: a long one, in either direction, wraps
// onto more lines inside its card and never runs past it.
TEST(MainWindowView, aLongOrRightToLeftTitleWrapsInsideItsCard) {
    ContentViewHarness h({800, 500});
    const QString longTitle = QString(u"A very long title that keeps going "_s).repeated(8);
    const QString rightToLeft = u"\u05DB\u05D5\u05EA\u05E8\u05EA \u05D0\u05E8\u05D5\u05DB\u05D4 \u05DE\u05D0\u05D5\u05D3 "_s.repeated(10);
    h.notes.addNote(MessageSourceType::recorded, u"short"_s, rightToLeft);
    h.notes.addNote(MessageSourceType::recorded, u"short"_s, longTitle);
    h.notes.addNote(MessageSourceType::recorded, u"short"_s, u"Short"_s);
    h.settle();
    const QList<QQuickItem*> headings = h.items(u"noteHeading"_s);
    ASSERT_EQ(headings.size(), 3);
    qreal shortHeight = 0;
    for (QQuickItem* heading : headings) {
        if (heading->property("text").toString() == u"Short"_s)
            shortHeight = heading->height();
    }
    ASSERT_GT(shortHeight, 0);
    const qreal listWidth = h.item(u"homeNotes"_s)->width();
    for (QQuickItem* heading : headings) {
        SCOPED_TRACE(heading->property("text").toString().left(12).toStdString());
        EXPECT_FALSE(heading->property("truncated").toBool());
        EXPECT_LE(heading->mapToItem(h.item(u"homeNotes"_s), QPointF(heading->width(), 0)).x(), listWidth);
        if (heading->property("text").toString() != u"Short"_s) {
            EXPECT_GT(heading->property("lineCount").toInt(), 1);
            EXPECT_GT(heading->height(), shortHeight);
        }
    }
}

TEST(MainWindowView, theDeviceNoticeKeepsItsWordsWhileItFadesAway) {
    ContentViewHarness h;
    h.content.state->setRecordingDeviceToast(u"Recording with USB Microphone"_s);
    h.settle();
    QQuickItem* toast = h.item(u"deviceToast"_s);
    ASSERT_TRUE(toast);
    ASSERT_TRUE(spinUntil([&] { return qFuzzyCompare(toast->opacity(), 1.0); }));
    EXPECT_EQ(toast->property("text").toString(), u"Recording with USB Microphone"_s);

    h.content.state->setRecordingDeviceToast(std::nullopt);
    h.settle();
    EXPECT_EQ(toast->property("text").toString(), u"Recording with USB Microphone"_s);
    EXPECT_TRUE(spinUntil([&] { return !toast->isVisible(); }));
}

TEST(MainWindowView, aStartUpAlertWaitsForTheHomePage) {
    ContentViewHarness h;
    h.window().setSelectedPage(MainWindowViewModel::Settings);
    h.settle();
    ASSERT_FALSE(h.shows(u"homePage"_s));
    h.content.dialogs.clear();
    h.content.state->setShowQwenCrashRecoveryDialog(true);
    h.settle();
    EXPECT_EQ(h.content.dialogs.count(), 0);

    h.window().setSelectedPage(MainWindowViewModel::Home);
    h.settle();
    ASSERT_EQ(h.content.dialogs.count(), 1);
    EXPECT_EQ(h.content.dialogs.last().title, u"Error"_s);
    h.content.dialogs.press(0);

    // The home page left behind goes a turn later; it does not speak for the new one.
    h.window().setSelectedPage(MainWindowViewModel::Settings);
    h.settle();
    h.window().setSelectedPage(MainWindowViewModel::Home);
    h.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    h.settle();
    h.content.state->setShowQwenCrashRecoveryDialog(true);
    EXPECT_EQ(h.content.dialogs.count(), 2);
}

} // namespace main_window_view_tests
