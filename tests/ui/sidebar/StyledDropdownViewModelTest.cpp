// The styled dropdown and its settings row, without a window.
#include "ui/sidebar/StyledDropdownViewModel.h"

#include "recognition/catalog/TranscriptionMode.h"
#include "support/PrintTo.h"
#include "ui/design/ThemeManager.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the display names in row order, so comparing the result with a QStringList checks the
// order of the options as well as their text.
QStringList names(const DropdownRowListModel& rows) {
    QStringList found;
    for (const DropdownRow& row : rows.rows())
        found.append(row.name);
    return found;
}

// Walks the rows from the top and gives the first one whose data for `role` reads as true, or -1
// when there is none. It stops at the first hit, so a result of 1 says row 0 lacks the role but
// nothing about the rows after 1.
int rowWithRole(const DropdownRowListModel& rows, int role) {
    for (int at = 0; at < rows.count(); ++at) {
        if (rows.data(rows.index(at), role).toBool())
            return at;
    }
    return -1;
}

} // namespace

TEST(StyledDropdownViewModel, listsEveryCaseInDeclarationOrderWithTheCurrentChecked) {
    std::unique_ptr<StyledDropdownViewModel> themes(
        StyledDropdownViewModel::create(AppTheme::light, std::nullopt, std::nullopt));
    // The tester follows the model's signals for as long as it lives, and in Fatal mode an
    // inconsistency ends the test run instead of adding a failed expectation. It is declared after
    // the view model so that it is destroyed first.
    QAbstractItemModelTester tester(themes->options(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(names(*themes->options()), (QStringList{u"System"_s, u"Light"_s, u"Dark"_s}));
    // The rows are System 0, Light 1 and Dark 2, so the light theme is checked at row 1.
    EXPECT_EQ(rowWithRole(*themes->options(), DropdownRowListModel::SelectedRole), 1);
    EXPECT_EQ(themes->currentDisplayName(), u"Light"_s);

    // A second enum goes through the same `create`, this time with an icon as the second argument.
    std::unique_ptr<StyledDropdownViewModel> modes(
        StyledDropdownViewModel::create(TranscriptionMode::fast, u"bolt"_s, std::nullopt));
    EXPECT_EQ(names(*modes->options()), (QStringList{u"Fast"_s, u"Accurate (1.2x slower)"_s}));
    EXPECT_TRUE(modes->hasIcon());
    EXPECT_EQ(modes->icon(), u"bolt"_s);
}

TEST(StyledDropdownViewModel, readsItsTitleOrItsOptionToTheScreenReader) {
    struct Case {
        std::optional<QString> title;
        QString label;
        QString value;
    };
    // Without a title the chosen option is the label and the value stays empty; with one, the
    // title becomes the label and the option moves to the value.
    const Case cases[] = {
        {std::nullopt, u"Dark"_s, QString()},
        {u"Theme"_s, u"Theme"_s, u"Dark"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        std::unique_ptr<StyledDropdownViewModel> dropdown(
            StyledDropdownViewModel::create(AppTheme::dark, std::nullopt, c.title));
        EXPECT_EQ(dropdown->accessibilityLabel(), c.label);
        EXPECT_EQ(dropdown->accessibilityValue(), c.value);
    }
}

TEST(StyledDropdownViewModel, togglesOpenAndClosedWithTheChevronFollowing) {
    std::unique_ptr<StyledDropdownViewModel> dropdown(
        StyledDropdownViewModel::create(AppTheme::system, std::nullopt, std::nullopt));
    // The spy is in place before the first toggle, so its count covers both changes: one for
    // opening, one for closing.
    QSignalSpy expanded(dropdown.get(), &StyledDropdownViewModel::isExpandedChanged);
    EXPECT_EQ(dropdown->chevronSymbol(), u"chevron.down"_s);
    dropdown->toggleExpanded();
    EXPECT_TRUE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->chevronSymbol(), u"chevron.up"_s);
    dropdown->toggleExpanded();
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->chevronSymbol(), u"chevron.down"_s);
    EXPECT_EQ(expanded.count(), 2);
    // A dismissal of a closed list is no change.
    dropdown->dismiss();
    EXPECT_EQ(expanded.count(), 2);
}

// The caller hears every pick, also of the current option; the choice's own
// signal fires only on a change.
TEST(StyledDropdownViewModel, pickingTheCurrentOptionWritesItAgainAndCloses) {
    std::unique_ptr<StyledDropdownViewModel> dropdown(
        StyledDropdownViewModel::create(AppTheme::dark, std::nullopt, std::nullopt));
    QAbstractItemModelTester tester(dropdown->options(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy picked(dropdown.get(), &StyledDropdownViewModel::picked);
    QSignalSpy changed(dropdown.get(), &StyledDropdownViewModel::selectionChanged);
    dropdown->toggleExpanded();
    // Lights a row first, so that the check for no hovered item after the pick has something to
    // clear.
    dropdown->setRowHovered(2, true);
    // Row 2 is Dark, the option the dropdown was created with, so this pick leaves the selection
    // as it was.
    dropdown->pick(2);
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_FALSE(dropdown->hoveredItem().has_value());
    // Stops the test here if the count is off, since the next line reads the first recorded
    // signal.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), u"Dark"_s);
    EXPECT_EQ(changed.count(), 0);

    // The list is closed by now; a pick by row index still takes effect.
    dropdown->pick(0);
    EXPECT_EQ(dropdown->selectionAs<AppTheme>(), AppTheme::system);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rowWithRole(*dropdown->options(), DropdownRowListModel::SelectedRole), 0);
    // Out of range picks nothing.
    dropdown->pick(7);
    // The two are Dark and System; row 7 lies past the three themes and adds none.
    EXPECT_EQ(picked.count(), 2);
}

TEST(StyledDropdownViewModel, leavingAnyRowLeavesNoRowLitAndADismissalKeepsTheHover) {
    std::unique_ptr<StyledDropdownViewModel> dropdown(
        StyledDropdownViewModel::create(AppTheme::dark, std::nullopt, std::nullopt));
    // Listens from before the list opens, so the count further down also shows that opening it
    // reports no row as changed.
    QSignalSpy rows(dropdown->options(), &QAbstractItemModel::dataChanged);
    dropdown->toggleExpanded();
    dropdown->setRowHovered(0, true);
    // Enters row 1 while row 0 is still lit, with no leave in between. The light moves over, which
    // takes two reports: one for row 0 going dark and one for row 1.
    dropdown->setRowHovered(1, true);
    EXPECT_EQ(rowWithRole(*dropdown->options(), DropdownRowListModel::HoveredRole), 1);
    // Leaving the first row after entering the second clears whatever is held.
    dropdown->setRowHovered(0, false);
    EXPECT_EQ(rowWithRole(*dropdown->options(), DropdownRowListModel::HoveredRole), -1);
    // Each change touched only the rows it concerns: 0; 0 and 1; 1.
    EXPECT_EQ(rows.count(), 4);

    // Lights Light again after the count has been checked. Unlike a pick, which drops the hover as
    // it closes the list, the dismissal leaves it held.
    dropdown->setRowHovered(1, true);
    dropdown->dismiss();
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->hoveredItem(), u"Light"_s);
}

// The row hands its title on to the dropdown it holds, so the dropdown reads the title as its
// label and the option as its value.
TEST(StyledPickerRowViewModel, givesItsTitleToTheDropdownAndShowsADescriptionOnlyWhenGiven) {
    std::unique_ptr<StyledPickerRowViewModel> plain(
        StyledPickerRowViewModel::create(u"Theme"_s, std::nullopt, std::nullopt, AppTheme::system));
    EXPECT_FALSE(plain->hasDescription());
    EXPECT_EQ(plain->dropdown()->accessibilityLabel(), u"Theme"_s);
    EXPECT_EQ(plain->dropdown()->accessibilityValue(), u"System"_s);

    // The arguments run title, description, icon, selection, whereas the dropdown's own `create`
    // takes the selection first, then icon and title.
    std::unique_ptr<StyledPickerRowViewModel> described(StyledPickerRowViewModel::create(
        u"Mode"_s, u"How closely to listen"_s, u"speedometer"_s, TranscriptionMode::accurate));
    EXPECT_TRUE(described->hasDescription());
    EXPECT_EQ(described->description(), u"How closely to listen"_s);
    EXPECT_EQ(described->dropdown()->icon(), u"speedometer"_s);
    EXPECT_EQ(described->dropdown()->selectionAs<TranscriptionMode>(), TranscriptionMode::accurate);
}
