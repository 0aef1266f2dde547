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
    QAbstractItemModelTester tester(&pages, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList titles{u"Home"_s, u"Vocabulary"_s, u"Shortcuts"_s, u"AI"_s, u"Settings"_s};
    const bool available[] = {true, true, false, false, true};
    ASSERT_EQ(pages.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex at = pages.index(row);
        EXPECT_EQ(pages.data(at, SidebarPagesModel::TitleRole).toString(), titles[row]);
        EXPECT_EQ(pages.data(at, SidebarPagesModel::AvailableRole).toBool(), available[row]);
        EXPECT_EQ(pages.data(at, SidebarPagesModel::TooltipRole).toString().isEmpty(), available[row]);
    }
}

TEST_F(SidebarViewModelTest, theFiltersShowTheirCountsAndFollowTheSelection) {
    addNote(MessageSourceType::recorded, u"one"_s);
    const auto imported = addNote(MessageSourceType::imported, u"two"_s);
    SidebarViewModel sidebar(*state);
    SidebarFiltersModel& filters = *sidebar.filters();
    QAbstractItemModelTester tester(&filters, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto count = [&](MessageFilterOption filter) {
        return filters.data(filters.index(static_cast<int>(filter)), SidebarFiltersModel::CountRole).toLongLong();
    };
    EXPECT_EQ(count(MessageFilterOption::all), 2);
    EXPECT_EQ(count(MessageFilterOption::imported), 1);
    EXPECT_EQ(filters.data(filters.index(1), SidebarFiltersModel::TitleRole).toString(), u"Fn Quick"_s);

    QSignalSpy changes(&filters, &QAbstractItemModel::dataChanged);
    recycle(imported);
    EXPECT_EQ(count(MessageFilterOption::all), 1);
    EXPECT_EQ(count(MessageFilterOption::imported), 0);
    EXPECT_EQ(changes.count(), 2);

    sidebar.selectFilter(static_cast<int>(MessageFilterOption::recorded));
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
    EXPECT_TRUE(filters.data(filters.index(2), SidebarFiltersModel::SelectedRole).toBool());
    EXPECT_FALSE(filters.data(filters.index(0), SidebarFiltersModel::SelectedRole).toBool());
    sidebar.selectFilter(17);
    EXPECT_EQ(state->selectedFilter(), MessageFilterOption::recorded);
}
