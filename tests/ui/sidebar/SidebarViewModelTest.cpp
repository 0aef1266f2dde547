/*
 * Tests the sidebar's view model from its inputs to what a view reads: the page and the history
 * filter go in, and row flags, counts, signals, dialogs and opened folders or pages come out. The
 * fixture holds the state, the notes and the page; a test prepares them, calls makeSidebar, acts
 * through the sidebar or the state, and then reads the two list models or what the fakes recorded.
 * Many tests run a table of cases in a loop. Where a case would leave deleted notes or a running
 * recording behind, it builds a fixture of its own.
 */
#include "ui/sidebar/SidebarViewModel.h"

#include "SidebarFixture.h"
#include "library/record/Message.h"
#include "state/MessageFilterOption.h"
#include "state/library/LibraryState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A TEST_F body is a member of a class derived from this one, so protected inheritance still lets
// it use the fixture's members directly. The fixture is new for each test but shared by all turns
// of a loop inside one, so such loops must reset what they count.
class SidebarViewModelTest : public testing::Test, protected SidebarFixture {
protected:
    // Reads one flag of a navigation row through data(), the way a view does, so that the tests
    // cover the model's roles and not just the view model's getters.
    bool navigationFlag(int row, SidebarNavigationModel::Role role) const {
        SidebarNavigationModel& rows = *sidebar->navigation();
        return rows.data(rows.index(row), role).toBool();
    }
    // Finds the row by the filter's place in options(), so callers name a filter and not a row
    // number. A filter that is not listed there, such as all, gives the position one past the last
    // row; pass only the four listed ones.
    QVariant filterRow(MessageFilterOption filter, HistoryFilterListModel::Role role) const {
        HistoryFilterListModel& rows = *sidebar->filters();
        const auto& options = HistoryFilterListModel::options();
        const auto at = std::find(options.begin(), options.end(), filter) - options.begin();
        return rows.data(rows.index(static_cast<int>(at)), role);
    }
};

// An item's enum value is also its row, so home is row 0, vocabulary row 1 and settings row 4.
// Reordering the enum without the rows, or the rows without the enum, breaks each test that uses
// this.
constexpr int row(NavigationItem item) {
    return static_cast<int>(item);
}

} // namespace

// Selected is the page shown, and for Home only while the history shows all
// notes; the filters are open while Home is shown; the highlight sits on the
// first selected row, none for Home under a category; the page shown is
// what the screen reader calls selected.
TEST_F(SidebarViewModelTest, selectionExpansionAndHighlightFollowThePageAndTheFilter) {
    makeSidebar();
    // Checks the model's signals and indexes against Qt's rules for as long as it lives, here
    // through every case below. In Fatal mode a broken rule ends the whole test program instead of
    // failing one expectation.
    QAbstractItemModelTester tester(sidebar->navigation(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const struct {
        NavigationItem page;
        MessageFilterOption filter;
        int highlighted;
        bool expanded;
    } cases[] = {
        {NavigationItem::home, MessageFilterOption::all, 0, true},
        {NavigationItem::home, MessageFilterOption::recorded, -1, true},
        {NavigationItem::home, MessageFilterOption::meeting, -1, true},
        {NavigationItem::vocabulary, MessageFilterOption::all, 1, false},
        {NavigationItem::vocabulary, MessageFilterOption::imported, 1, false},
        {NavigationItem::settings, MessageFilterOption::fnQuick, 4, false},
        {NavigationItem::settings, MessageFilterOption::all, 4, false},
    };
    // One sidebar serves all cases, so each case is also a change from the one before: from Home
    // under meeting to Vocabulary under all, for example, both the page and the filter move.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << navigationItemRawValue(c.page).toStdString() << " "
                                        << messageFilterOptionRawText(c.filter).toStdString());
        state->setSelectedFilter(c.filter);
        setPage(c.page);
        EXPECT_EQ(sidebar->highlightedIndex(), c.highlighted);
        EXPECT_EQ(sidebar->isHistoryExpanded(), c.expanded);
        for (const NavigationItem item : allNavigationItems()) {
            SCOPED_TRACE(navigationItemRawValue(item).toStdString());
            // The filter counts for Home alone. Settings under fnQuick is still selected, while
            // Home under recorded is not, which leaves no selected row and a highlight of -1.
            const bool selected = item == c.page && (item != NavigationItem::home || c.filter == MessageFilterOption::all);
            EXPECT_EQ(navigationFlag(row(item), SidebarNavigationModel::IsSelectedRole), selected);
            EXPECT_EQ(sidebar->isItemSelected(item), selected);
            EXPECT_EQ(navigationFlag(row(item), SidebarNavigationModel::HasExpandedChildrenRole),
                      item == NavigationItem::home && c.expanded);
            // Current follows the page and ignores the filter: Home under recorded is current
            // though not selected.
            EXPECT_EQ(navigationFlag(row(item), SidebarNavigationModel::IsCurrentRole), item == c.page);
        }
    }
}

// The expected titles, symbols and raw values come from the navigationItem functions, so this
// holds the rows to those functions and not to a certain wording. Comparing the raw value also
// proves that each item stands at the row its enum value names.
TEST_F(SidebarViewModelTest, theRowsCarryTitlesSymbolsTheBadgeAndTheChevronAndAllArePages) {
    makeSidebar();
    SidebarNavigationModel& rows = *sidebar->navigation();
    // An assertion that stops the test, because the loop below reads rows by number up to 4.
    ASSERT_EQ(rows.rowCount(), 5);
    for (const NavigationItem item : allNavigationItems()) {
        SCOPED_TRACE(navigationItemRawValue(item).toStdString());
        const QModelIndex at = rows.index(row(item));
        EXPECT_EQ(rows.data(at, SidebarNavigationModel::RawValueRole).toString(), navigationItemRawValue(item));
        EXPECT_EQ(rows.data(at, SidebarNavigationModel::TitleRole).toString(), navigationItemTitle(item));
        EXPECT_EQ(rows.data(at, SidebarNavigationModel::SymbolRole).toString(), navigationItemIcon(item));
        EXPECT_EQ(rows.data(at, SidebarNavigationModel::IsBetaRole).toBool(), item == NavigationItem::ai);
        EXPECT_EQ(rows.data(at, SidebarNavigationModel::HasChevronRole).toBool(), item == NavigationItem::home);
        EXPECT_TRUE(rows.data(at, SidebarNavigationModel::IsAvailableRole).toBool());
        EXPECT_TRUE(rows.data(at, SidebarNavigationModel::TooltipRole).toString().isEmpty());
    }
}

// A click selects the item; on Home it also brings the history back to all
// notes, also when Home is the page shown already. A click on the page
// already shown, or on a page this build does not have, changes nothing.
TEST_F(SidebarViewModelTest, aClickSelectsTheItemAndOnHomeBringsBackAllNotes) {
    // The first three fields set the scene and the last three are the outcome. Writes counts how
    // often the page is set: a click on Home while Home is shown resets the filter but writes no
    // page, so it stays 0.
    const struct {
        NavigationItem from;
        MessageFilterOption filter;
        NavigationItem clicked;
        NavigationItem page;
        MessageFilterOption filterAfter;
        int writes;
    } cases[] = {
        {NavigationItem::home, MessageFilterOption::recorded, NavigationItem::home, NavigationItem::home,
         MessageFilterOption::all, 0},
        {NavigationItem::settings, MessageFilterOption::recorded, NavigationItem::home, NavigationItem::home,
         MessageFilterOption::all, 1},
        {NavigationItem::home, MessageFilterOption::imported, NavigationItem::vocabulary, NavigationItem::vocabulary,
         MessageFilterOption::imported, 1},
        {NavigationItem::settings, MessageFilterOption::all, NavigationItem::settings, NavigationItem::settings,
         MessageFilterOption::all, 0},
        {NavigationItem::home, MessageFilterOption::all, NavigationItem::shortcuts, NavigationItem::shortcuts,
         MessageFilterOption::all, 1},
        {NavigationItem::home, MessageFilterOption::all, NavigationItem::ai, NavigationItem::ai,
         MessageFilterOption::all, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << navigationItemRawValue(c.from).toStdString() << " -> "
                                        << navigationItemRawValue(c.clicked).toStdString());
        // The page is put in place before the sidebar is built, so the case starts there without a
        // click. The write count is left over from the case before and has to be cleared.
        page = c.from;
        pageWrites = 0;
        makeSidebar();
        state->setSelectedFilter(c.filter);
        // The spies are attached after the filter is set, so they count only what the click
        // causes.
        QSignalSpy selection(sidebar.get(), &SidebarViewModel::selectionChanged);
        QSignalSpy filters(state.get(), &VirevidState::selectedFilterChanged);
        sidebar->selectItem(row(c.clicked));
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(pageWrites, c.writes);
        EXPECT_EQ(state->selectedFilter(), c.filterAfter);
        EXPECT_EQ(filters.count(), c.filter == c.filterAfter ? 0 : 1);
        const bool changed = c.page != c.from || c.filter != c.filterAfter;
        // Only whether the signal came is checked, not how often: going from Settings under
        // recorded to Home under all changes both the page and the filter in one click.
        EXPECT_EQ(selection.count() > 0, changed);
    }
    // Rows that do not exist select nothing.
    page = NavigationItem::home;
    makeSidebar();
    sidebar->selectItem(-1);
    // The rows run from 0 to 4, so -1 and 5 are the nearest numbers outside them on either side.
    sidebar->selectItem(5);
    EXPECT_EQ(page, NavigationItem::home);
}

// Only the rows whose flags changed are told, with the roles that changed.
TEST_F(SidebarViewModelTest, aSelectionChangeTellsOnlyTheRowsItChanged) {
    makeSidebar();
    SidebarNavigationModel& rows = *sidebar->navigation();
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy selection(sidebar.get(), &SidebarViewModel::selectionChanged);

    // Home is shown under all notes at this point. With another filter it loses its selection but
    // stays current and open, so one row is told, with one role.
    state->setSelectedFilter(MessageFilterOption::recorded);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), row(NavigationItem::home));
    // Argument 0 of dataChanged is the first changed index and argument 2 the list of changed
    // roles. An empty list would mean that any role may have changed, and the view would read them
    // all again.
    EXPECT_EQ(changes.at(0).at(2).value<QList<int>>(), QList<int>{SidebarNavigationModel::IsSelectedRole});
    EXPECT_EQ(selection.count(), 1);

    changes.clear();
    selection.clear();
    // Home was already unselected, but now it also stops being current and open, while Vocabulary
    // becomes selected and current. Two rows are told, in row order, yet the sidebar announces one
    // selection change for the whole click.
    sidebar->selectItem(row(NavigationItem::vocabulary));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), row(NavigationItem::home));
    EXPECT_EQ(changes.at(1).at(0).toModelIndex().row(), row(NavigationItem::vocabulary));
    EXPECT_EQ(selection.count(), 1);

    // Another filter while Home is not shown changes no row.
    changes.clear();
    selection.clear();
    // Home's flags look at the filter only while Home is the page, and Vocabulary is shown here,
    // so going from recorded to imported leaves each flag as it was.
    state->setSelectedFilter(MessageFilterOption::imported);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(selection.count(), 0);
}

// No count, a count of 0 and a count of 1 or more: the capsule shows from
// one note on.
TEST_F(SidebarViewModelTest, theFiltersShowTheirCountsFromOneNoteOn) {
    notes.addNote(MessageSourceType::recorded, u"one"_s);
    notes.addNote(MessageSourceType::imported, u"two"_s);
    notes.addNote(MessageSourceType::imported, u"three"_s);
    const auto meeting = notes.addNote(MessageSourceType::meeting, u"four"_s);
    notes.recycle(meeting);
    // Two ways to reach zero: meeting had one note that was recycled, and fnQuick has no entry in
    // the cached counts at all. Both must read as 0 and hide the capsule.
    state->cachedMessageCounts.remove(MessageFilterOption::fnQuick);
    makeSidebar();
    QAbstractItemModelTester tester(sidebar->filters(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(sidebar->filters()->rowCount(), 4);
    const struct {
        MessageFilterOption filter;
        qint64 count;
        QString title;
        QString symbol;
    } cases[] = {
        {MessageFilterOption::fnQuick, 0, u"Quick Dictation"_s, u"bolt.fill"_s},
        {MessageFilterOption::recorded, 1, u"Recorded"_s, u"mic.fill"_s},
        {MessageFilterOption::imported, 2, u"Imported"_s, u"square.and.arrow.down.fill"_s},
        {MessageFilterOption::meeting, 0, u"Meeting"_s, u"video.fill"_s},
    };
    for (std::size_t at = 0; at < std::size(cases); ++at) {
        const auto& c = cases[at];
        SCOPED_TRACE(c.title.toStdString());
        // The cases stand in row order, so this also fixes the order in which the filters are
        // shown.
        EXPECT_EQ(HistoryFilterListModel::options()[at], c.filter);
        EXPECT_EQ(filterRow(c.filter, HistoryFilterListModel::CountRole).toLongLong(), c.count);
        EXPECT_EQ(filterRow(c.filter, HistoryFilterListModel::ShowsCountRole).toBool(), c.count >= 1);
        // The text is filled in for a count of 0 as well; it is ShowsCountRole alone that tells
        // the view to hide it.
        EXPECT_EQ(filterRow(c.filter, HistoryFilterListModel::CountTextRole).toString(), QString::number(c.count));
        EXPECT_EQ(filterRow(c.filter, HistoryFilterListModel::TitleRole).toString(), c.title);
        EXPECT_EQ(filterRow(c.filter, HistoryFilterListModel::SymbolRole).toString(), c.symbol);
        EXPECT_EQ(filterRow(c.filter, HistoryFilterListModel::IsMeetingRole).toBool(),
                  c.filter == MessageFilterOption::meeting);
    }
    // The filter for all notes has no row among the four, but it still has a symbol of its own.
    EXPECT_EQ(HistoryFilterListModel::symbol(MessageFilterOption::all), u"tray.full.fill"_s);
}

// A view reads a row again while its change is announced, so each row holds
// its new count and selection by then; rows that did not change are not told.
TEST_F(SidebarViewModelTest, aFilterRowReadInsideItsChangeAnnouncementHoldsTheNewValues) {
    const auto imported = notes.addNote(MessageSourceType::imported, u"one"_s);
    makeSidebar();
    HistoryFilterListModel& rows = *sidebar->filters();
    struct Seen {
        int row;
        qint64 count;
        bool showsCount;
        bool selected;
    };
    std::vector<Seen> seen;
    // The connection is direct, as both sides live in one thread, so the lambda runs while the
    // model is still emitting. A model that emitted first and stored its values afterwards would
    // be caught here with the old ones.
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, &rows, [&](const QModelIndex& from, const QModelIndex& to) {
        // One signal may cover a range of rows, so each row in it is recorded; a signal that
        // spanned unchanged rows would make seen longer than the one entry expected below.
        for (int at = from.row(); at <= to.row(); ++at) {
            const QModelIndex index = rows.index(at);
            seen.push_back({at, rows.data(index, HistoryFilterListModel::CountRole).toLongLong(),
                            rows.data(index, HistoryFilterListModel::ShowsCountRole).toBool(),
                            rows.data(index, HistoryFilterListModel::IsSelectedRole).toBool()});
        }
    });
    // The order of the rows is fnQuick, recorded, imported, meeting. This is not the filter's enum
    // value, which is what selectFilter takes.
    const int importedRow = 2;

    sidebar->selectFilter(static_cast<int>(MessageFilterOption::imported));
    // The choice moves here from all notes, which has no row, so only the row that gains the
    // selection is told.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row, importedRow);
    EXPECT_TRUE(seen[0].selected);

    seen.clear();
    // This was the category's only note, so its count falls from 1 to 0 and the capsule goes with
    // it. Clearing seen first keeps the selection's announcement out of the check.
    notes.recycle(imported);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].row, importedRow);
    EXPECT_EQ(seen[0].count, 0);
    EXPECT_FALSE(seen[0].showsCount);

    // The category already chosen again changes nothing.
    seen.clear();
    QSignalSpy filters(state.get(), &VirevidState::selectedFilterChanged);
    sidebar->selectFilter(static_cast<int>(MessageFilterOption::imported));
    // A number that names no filter must leave the choice and the rows alone too.
    sidebar->selectFilter(17);
    EXPECT_EQ(filters.count(), 0);
    EXPECT_TRUE(seen.empty());
}

// "Delete" of the confirmation moves the category's notes to the recycle
// bin: the chosen category falls back to all, another keeps the choice.
// "Cancel" deletes nothing.
TEST_F(SidebarViewModelTest, deletingACategoryAfterTheConfirmationMovesItsNotesAndResetsOnlyItsOwnChoice) {
    // Button 0 is Delete and 1 is Cancel; -1 is neither of them and must delete nothing, just as
    // Cancel does.
    const struct {
        MessageFilterOption chosen;
        MessageFilterOption deleted;
        int button;
        bool recycles;
        MessageFilterOption chosenAfter;
    } cases[] = {
        {MessageFilterOption::recorded, MessageFilterOption::recorded, 0, true, MessageFilterOption::all},
        {MessageFilterOption::imported, MessageFilterOption::recorded, 0, true, MessageFilterOption::imported},
        {MessageFilterOption::recorded, MessageFilterOption::recorded, 1, false, MessageFilterOption::recorded},
        {MessageFilterOption::recorded, MessageFilterOption::recorded, -1, false, MessageFilterOption::recorded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << messageFilterOptionRawText(c.deleted).toStdString() << " button "
                                        << c.button);
        // Each case needs its own notes, since a note recycled in one case would still be deleted
        // in the next. This fixture, not the one the test inherits, is the one in use below.
        SidebarFixture f;
        const auto recorded = f.notes.addNote(MessageSourceType::recorded, u"said"_s);
        const auto imported = f.notes.addNote(MessageSourceType::imported, u"read"_s);
        f.state->setSelectedFilter(c.chosen);
        SidebarViewModel& sidebar = f.makeSidebar();

        sidebar.confirmDeleteAll(static_cast<int>(c.deleted));
        // Stops the test when no dialog was opened, as last() below needs one.
        ASSERT_EQ(f.dialogs.count(), 1);
        EXPECT_EQ(f.dialogs.last().title, u"Delete All Messages?"_s);
        EXPECT_EQ(f.dialogs.last().message, u"Deleted messages will be kept here for 30 days"_s);
        EXPECT_EQ(f.dialogs.last().buttons, (QStringList{u"Delete"_s, u"Cancel"_s}));
        EXPECT_EQ(f.dialogs.last().escapeButtonIndex, 1) << "Escape cancels";
        EXPECT_EQ(f.dialogs.last().destructiveButtonIndex, 0) << "Delete is never the default";
        // Asking alone moves nothing; the note is still there until a button is pressed.
        EXPECT_FALSE(recorded->isDeleted());
        f.dialogs.press(c.button);
        EXPECT_EQ(recorded->isDeleted(), c.recycles);
        EXPECT_FALSE(imported->isDeleted());
        // With imported chosen and recorded deleted, the choice stays on imported. Only when the
        // chosen category is the one emptied does it go back to all, and after Cancel it stays on
        // recorded.
        EXPECT_EQ(f.state->selectedFilter(), c.chosenAfter);
    }
}

// Recording and transcribing each block the delete by themselves, so each is tried alone on a new
// fixture.
TEST_F(SidebarViewModelTest, aDeleteWhileRecordingOrTranscribingIsRefusedAndChangesNoNote) {
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording);
        SidebarFixture f;
        const auto note = f.notes.addNote(MessageSourceType::recorded, u"said"_s);
        f.state->setSelectedFilter(MessageFilterOption::recorded);
        if (recording)
            f.state->setRecording(true);
        else
            f.state->setTranscribing(true);
        SidebarViewModel& sidebar = f.makeSidebar();
        // Capturing starts once the sidebar is built, because the log is compared as a whole below
        // and any other line would fail it.
        LogCapture log;
        sidebar.confirmDeleteAll(static_cast<int>(MessageFilterOption::recorded));
        // Delete is pressed and not Cancel, so the note can only have survived because the delete
        // was refused.
        f.dialogs.press(0);
        EXPECT_EQ(log.lines(), QStringList{u"Cannot delete messages while recording or transcribing"_s});
        EXPECT_FALSE(note->isDeleted());
        EXPECT_EQ(f.state->selectedFilter(), MessageFilterOption::recorded);
        // The note being untouched is not enough: the library must not even have been asked to
        // move it.
        EXPECT_EQ(f.harness.library.count(u"library.moveToRecycleBin(1)"_s), 0);
    }
}

// The category's folder is made when it is missing, then opened.
TEST_F(SidebarViewModelTest, showInFileManagerMakesAMissingFolderAndOpensIt) {
    // The directory and what is made in it are removed when this object goes out of scope.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Neither Library nor Recordings exists yet, so the missing parent has to be made along with
    // the folder itself.
    const QString folder = home.filePath(u"Library/Recordings"_s);
    harness.library.storageDirectories.insert(MessageSourceType::recorded, folder);
    makeSidebar();
    EXPECT_EQ(sidebar->showInFolderText(), u"Show in File Manager"_s);

    sidebar->revealFolder(static_cast<int>(MessageFilterOption::recorded));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(harness.workspace.openedFolders, QStringList{folder});

    // A category without a folder opens nothing.
    sidebar->revealFolder(static_cast<int>(MessageFilterOption::meeting));
    sidebar->revealFolder(static_cast<int>(MessageFilterOption::all));
    // Only recorded was given a folder above, so the list still holds the single entry from the
    // first call.
    EXPECT_EQ(harness.workspace.openedFolders, QStringList{folder});
}

// The link shows with both the version and the build number, and opens the
// changelog only when its address is a web address.
TEST_F(SidebarViewModelTest, theVersionLinkNeedsBothNumbersAndOpensOnlyAWellFormedAddress) {
    // Showing the link and opening the address are separate: without a build number the link is
    // hidden, yet openChangelog still opens a good address. The last two addresses fail in
    // different ways, one for having no scheme and host, the other for a space in its host and a
    // broken percent escape.
    const struct {
        QString version;
        QString build;
        QString address;
        bool shows;
        bool opens;
    } cases[] = {
        {u"1.4.0"_s, u"212"_s, u"https://example.org/changelog"_s, true, true},
        {u"1.4.0"_s, u""_s, u"https://example.org/changelog"_s, false, true},
        {u""_s, u"212"_s, u"https://example.org/changelog"_s, false, true},
        {u"1.4.0"_s, u"212"_s, u""_s, true, false},
        {u"1.4.0"_s, u"212"_s, u"changelog"_s, true, false},
        {u"1.4.0"_s, u"212"_s, u"https://exa mple.org/%zz"_s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version.toStdString() << " (" << c.build.toStdString() << ") "
                                        << c.address.toStdString());
        // The list outlives each sidebar, so a page opened by the case before would be counted
        // again.
        openedPages.clear();
        makeSidebar({.shortVersion = c.version, .buildNumber = c.build, .changelogAddress = c.address});
        EXPECT_EQ(sidebar->showsVersionLink(), c.shows);
        // One missing number empties the whole text; neither half is shown alone.
        EXPECT_EQ(sidebar->versionText(), c.shows ? u"v1.4.0 (212)"_s : QString());
        sidebar->openChangelog();
        EXPECT_EQ(openedPages, c.opens ? QList<QUrl>{QUrl(c.address)} : QList<QUrl>{});
    }
}

TEST_F(SidebarViewModelTest, theHeaderShowsTheIconFileOrNone) {
    makeSidebar();
    EXPECT_EQ(sidebar->appName(), u"Murmurscribe"_s);
    // Without a path the source must be empty, not a URL that leads to no file.
    EXPECT_TRUE(sidebar->appIconSource().isEmpty());
    makeSidebar({.appIconPath = u"/opt/murmurscribe/share/AppIcon.png"_s});
    // The path comes back as a file URL: the third slash is the start of the absolute path itself.
    EXPECT_EQ(sidebar->appIconSource(), u"file:///opt/murmurscribe/share/AppIcon.png"_s);
}

// The main window owns the page: its page is the sidebar's, both ways.
TEST(SidebarInMainWindow, theMainWindowsPageIsTheSidebarsSelection) {
    // The window and the sidebar name pages with different enums, so the test goes each way once:
    // a click in the sidebar must reach the window's page, and a page set on the window must move
    // the sidebar's highlight.
    MainWindowFixture f;
    MainWindowViewModel& window = f.makeWindow();
    SidebarViewModel& sidebar = *window.sidebar();
    sidebar.selectItem(static_cast<int>(NavigationItem::settings));
    EXPECT_EQ(window.selectedPage(), MainWindowViewModel::Settings);
    EXPECT_EQ(sidebar.highlightedIndex(), static_cast<int>(NavigationItem::settings));
    window.setSelectedPage(MainWindowViewModel::Vocabulary);
    EXPECT_EQ(sidebar.highlightedIndex(), static_cast<int>(NavigationItem::vocabulary));
    EXPECT_FALSE(sidebar.isHistoryExpanded());
    // A third way in: a navigation request left in the shared state moves the window's page, and
    // the sidebar follows by opening its filters again.
    f.state->setPendingNavigation(NavigationItem::home);
    EXPECT_EQ(window.selectedPage(), MainWindowViewModel::Home);
    EXPECT_TRUE(sidebar.isHistoryExpanded());
}
