/*
 * Checks the two list models behind the sidebar, the pages and the message filters, and how the
 * filters follow the state. Adding or recycling a note changes the counts, and selectFilter() goes
 * through the state and comes back as the selected row. The tests also look at which rows are
 * announced as changed, and at what a row holds while that happens.
 */
#include "ui/mainwindow/SidebarViewModel.h"

#include "MainWindowFixture.h"
#include "state/MessageFilterOption.h"
#include "support/PrintTo.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {
class SidebarViewModelTest : public testing::Test, protected MainWindowFixture {};
} // namespace

TEST_F(SidebarViewModelTest, listsTheFiveDestinationsWithTheUnbuiltOnesDisabled) {
    SidebarPagesModel pages;
    // Watches the model for as long as it lives and aborts the test as soon as it breaks the rules
    // of Qt's item models.
    QAbstractItemModelTester tester(&pages, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList titles{u"Home"_s, u"Vocabulary"_s, u"Shortcuts"_s, u"AI"_s, u"Settings"_s};
    const bool available[] = {true, true, false, false, true};
    ASSERT_EQ(pages.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex at = pages.index(row);
        EXPECT_EQ(pages.data(at, SidebarPagesModel::TitleRole).toString(), titles[row]);
        EXPECT_EQ(pages.data(at, SidebarPagesModel::AvailableRole).toBool(), available[row]);
        // Only a page that is not available has a tooltip, so an empty tooltip must go with an
        // available page.
        EXPECT_EQ(pages.data(at, SidebarPagesModel::TooltipRole).toString().isEmpty(), available[row]);
    }
}

TEST_F(SidebarViewModelTest, theFiltersShowTheirCountsAndFollowTheSelection) {
    addNote(MessageSourceType::recorded, u"one"_s);
    const auto imported = addNote(MessageSourceType::imported, u"two"_s);
    SidebarViewModel sidebar(*state);
    SidebarFiltersModel& filters = *sidebar.filters();
    QAbstractItemModelTester tester(&filters, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A filter's row is its enum value, so the order of the rows and of the enum must stay the
    // same.
    auto count = [&](MessageFilterOption filter) {
        return filters.data(filters.index(static_cast<int>(filter)), SidebarFiltersModel::CountRole).toLongLong();
    };
    EXPECT_EQ(count(MessageFilterOption::all), 2);
    EXPECT_EQ(count(MessageFilterOption::imported), 1);
    EXPECT_EQ(filters.data(filters.index(1), SidebarFiltersModel::TitleRole).toString(), u"Fn Quick"_s);
    // Only the meeting filter's row carries the meeting start's menu.
    for (const MessageFilterOption filter : allMessageFilterOptions()) {
        SCOPED_TRACE(static_cast<int>(filter));
        EXPECT_EQ(filters.data(filters.index(static_cast<int>(filter)), SidebarFiltersModel::IsMeetingRole).toBool(),
                  filter == MessageFilterOption::meeting);
    }

    // Set up after the notes were added, so it sees only what recycling causes.
    QSignalSpy changes(&filters, &QAbstractItemModel::dataChanged);
    recycle(imported);
    EXPECT_EQ(count(MessageFilterOption::all), 1);
    EXPECT_EQ(count(MessageFilterOption::imported), 0);
    // One for each row whose count fell: all from 2 to 1 and imported from 1 to 0. The other rows
    // are not announced.
    EXPECT_EQ(changes.count(), 2);

    sidebar.selectFilter(static_cast<int>(MessageFilterOption::recorded));
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
    EXPECT_TRUE(filters.data(filters.index(2), SidebarFiltersModel::SelectedRole).toBool());
    EXPECT_FALSE(filters.data(filters.index(0), SidebarFiltersModel::SelectedRole).toBool());
    // No filter has this value, so the call is ignored and the earlier selection stays.
    sidebar.selectFilter(17);
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
}

// A view reads a row again while its change is announced, so each row holds
// its new count and selection by then, for a change of either kind.
TEST_F(SidebarViewModelTest, aRowReadInsideItsChangeAnnouncementHoldsTheNewValues) {
    const auto imported = addNote(MessageSourceType::imported, u"one"_s);
    SidebarViewModel sidebar(*state);
    SidebarFiltersModel& filters = *sidebar.filters();
    // What a row held at the moment of its announcement. Reading the model afterwards would miss a
    // row announced before its value was updated.
    struct Seen {
        int row;
        qint64 count;
        bool selected;
    };
    std::vector<Seen> seen;
    QObject::connect(&filters, &QAbstractItemModel::dataChanged, &filters,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         // One announcement may cover several rows, and its last row is included.
                         for (int row = from.row(); row <= to.row(); ++row) {
                             const QModelIndex at = filters.index(row);
                             seen.push_back({row, filters.data(at, SidebarFiltersModel::CountRole).toLongLong(),
                                             filters.data(at, SidebarFiltersModel::SelectedRole).toBool()});
                         }
                     });
    const int all = static_cast<int>(MessageFilterOption::all);
    const int importedRow = static_cast<int>(MessageFilterOption::imported);

    sidebar.selectFilter(importedRow);
    // Two rows change: the one that loses the selection and the one that gains it.
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& row : seen) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(row.selected, row.row == importedRow);
    }

    seen.clear();
    recycle(imported);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& row : seen) {
        SCOPED_TRACE(row.row);
        EXPECT_TRUE(row.row == all || row.row == importedRow);
        // The only note was recycled, so both rows fall from 1 to 0; a 1 here would be the old
        // count.
        EXPECT_EQ(row.count, 0);
    }
}
