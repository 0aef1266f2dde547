/*
 * Checks the sidebar's destinations against one hand-written table, and their symbols against the
 * icon font. The table drives the first test, which compares the order, the texts and the mapping
 * to main window pages in both directions. The other two tests cover what a table of valid entries
 * cannot show: raw values that must be refused, and symbols that have no glyph, including those of
 * the history filters.
 */
#include "state/VirevidStateRecords.h"
#include "state/MessageFilterOption.h"
#include "ui/design/SymbolMap.h"
#include "ui/mainwindow/MainWindowViewModel.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Raw value and title are separate fields although they are equal in each row below, so that a
// change to one of them is noticed.
struct Destination {
    NavigationItem item;
    QString rawValue;
    QString title;
    QString icon;
    bool isBeta;
    MainWindowViewModel::Page page;
};

// The order counts, since row n is compared with item n of the real list. A new destination needs
// its row at the same place.
const Destination kDestinations[] = {
    {NavigationItem::home, u"Home"_s, u"Home"_s, u"house"_s, false, MainWindowViewModel::Home},
    {NavigationItem::vocabulary, u"Vocabulary"_s, u"Vocabulary"_s, u"book.closed"_s, false,
     MainWindowViewModel::Vocabulary},
    {NavigationItem::shortcuts, u"Shortcuts"_s, u"Shortcuts"_s, u"character.cursor.ibeam"_s, false,
     MainWindowViewModel::Shortcuts},
    {NavigationItem::ai, u"AI"_s, u"AI"_s, u"sparkles"_s, true, MainWindowViewModel::Ai},
    {NavigationItem::settings, u"Settings"_s, u"Settings"_s, u"gearshape"_s, false, MainWindowViewModel::Settings},
};

} // namespace

// Each destination in the sidebar's order, with its raw value (also its
// identity), English title, symbol and badge, and the main window's page.
TEST(NavigationItem, listsTheFiveDestinationsInOrderWithTheirRawValuesTitlesAndSymbols) {
    // Stops on a different size, because the loop indexes both lists with the same counter.
    ASSERT_EQ(allNavigationItems().size(), std::size(kDestinations));
    for (std::size_t at = 0; at < std::size(kDestinations); ++at) {
        const Destination& expected = kDestinations[at];
        SCOPED_TRACE(expected.rawValue.toStdString());
        EXPECT_EQ(allNavigationItems()[at], expected.item);
        EXPECT_EQ(navigationItemRawValue(expected.item), expected.rawValue);
        EXPECT_EQ(navigationItemTitle(expected.item), expected.title);
        EXPECT_EQ(navigationItemIcon(expected.item), expected.icon);
        EXPECT_EQ(navigationItemIsBeta(expected.item), expected.isBeta);
        // Together with the check of the raw value above, this proves the round trip from item to
        // text and back.
        EXPECT_EQ(navigationItemFromRawValue(expected.rawValue), expected.item);
        EXPECT_EQ(MainWindowViewModel::navigationItem(expected.page), expected.item);
        EXPECT_EQ(MainWindowViewModel::page(expected.item), expected.page);
    }
}

TEST(NavigationItem, aRawValueMatchesOnlyExactly) {
    // Neither case nor blanks are forgiven: "home", " Home" and "Home " all give nothing, and so
    // does an empty text.
    for (const QString& raw : {u"home"_s, u" Home"_s, u"Home "_s, u"ai"_s, u""_s, u"Voice Typing"_s, u"Recycle Bin"_s}) {
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(navigationItemFromRawValue(raw), std::nullopt);
    }
    EXPECT_EQ(navigationItemFromRawValue(u"AI"), NavigationItem::ai);
}

// The symbols the sidebar names in code, not in its views, are all in the
// icon font's table.
TEST(NavigationItem, everySymbolOfTheDestinationsAndCategoriesResolves) {
    QStringList names;
    for (const NavigationItem item : allNavigationItems())
        names.append(navigationItemIcon(item));
    for (const MessageFilterOption filter : allMessageFilterOptions())
        names.append(HistoryFilterListModel::symbol(filter));
    // A symbol that is missing does not end the loop, so one run names all that fail.
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(SymbolMap::codePoint(name).has_value());
    }
}
