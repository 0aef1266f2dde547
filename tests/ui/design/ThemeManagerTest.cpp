/*
 * Checks how the app theme is read from settings, repaired, stored and turned into a light or dark
 * look. A ThemeManager reads the setting when it is built and afterwards combines the theme with
 * the desktop's appearance, signalling only when a result really changes. Setting the current
 * theme publishes it without storing, while selecting a theme does both. The settings store and
 * the desktop are fakes, so a test can count writes and switch the desktop's look at will.
 */
#include "ui/design/ThemeManager.h"

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ThemeManager, readsOnlyTheExactRawTexts) {
    struct Case {
        std::optional<QString> stored;
        AppTheme expected;
    };
    // Matching is exact in case and spacing: "dark" and " Dark" are both unknown, and an unknown,
    // empty or absent text means the system theme.
    const Case cases[] = {
        {std::nullopt, AppTheme::system}, {u"System"_s, AppTheme::system}, {u"Light"_s, AppTheme::light},
        {u"Dark"_s, AppTheme::dark},      {u"dark"_s, AppTheme::system},   {u" Dark"_s, AppTheme::system},
        {u""_s, AppTheme::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"<absent>"_s).toStdString());
        FakeSettingsStore settings;
        // An absent value and an empty one are separate cases, so the key is left out of the store
        // altogether when nothing is stored.
        if (c.stored)
            settings.seed(u"appTheme"_s, *c.stored);
        EXPECT_EQ(storedAppTheme(settings), c.expected);
        FakeDesktopAppearance desktop;
        const ThemeManager theme(settings, desktop);
        EXPECT_EQ(theme.currentTheme(), c.expected);
    }
}

TEST(ThemeManager, repairsAnUnknownStoredValueOnceAndWritesNothingOtherwise) {
    FakeDesktopAppearance desktop;
    FakeSettingsStore damaged;
    damaged.seed(u"appTheme"_s, u"dark"_s);
    // Building the manager is what repairs the value: the unknown "dark" is overwritten with
    // "System" in a single write. Seeding the store does not count as a write.
    ThemeManager repaired(damaged, desktop);
    EXPECT_EQ(damaged.value(u"appTheme"_s).toString(), u"System"_s);
    EXPECT_EQ(damaged.writes(), QStringList{u"appTheme"_s});

    // A missing value is no damage: the system theme applies, and the key stays absent.
    FakeSettingsStore empty;
    ThemeManager fresh(empty, desktop);
    EXPECT_EQ(fresh.currentTheme(), AppTheme::system);
    EXPECT_TRUE(empty.writes().isEmpty());
    EXPECT_FALSE(empty.contains(u"appTheme"_s));

    // Reading never repairs.
    FakeSettingsStore unread;
    unread.seed(u"appTheme"_s, u"Sepia"_s);
    EXPECT_EQ(storedAppTheme(unread), AppTheme::system);
    EXPECT_TRUE(unread.writes().isEmpty());
}

TEST(ThemeManager, themeIsDarkByChoiceOrByTheDesktop) {
    FakeDesktopAppearance light(false);
    FakeDesktopAppearance dark(true);
    // Each explicit theme is paired with a desktop of the opposite look, so an answer taken from
    // the desktop would fail.
    EXPECT_FALSE(appThemeIsDark(AppTheme::light, dark));
    EXPECT_TRUE(appThemeIsDark(AppTheme::dark, light));
    EXPECT_FALSE(appThemeIsDark(AppTheme::system, light));
    EXPECT_TRUE(appThemeIsDark(AppTheme::system, dark));
}

TEST(ThemeManager, selectingStoresWhilePublishingAloneDoesNot) {
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    ThemeManager theme(settings, desktop);
    QSignalSpy themeChanges(&theme, &ThemeManager::currentThemeChanged);
    QSignalSpy darkChanges(&theme, &ThemeManager::prefersDarkChanged);

    // Publishes the dark theme, and the look follows at once, but the settings stay untouched.
    theme.setCurrentTheme(AppTheme::dark);
    EXPECT_TRUE(theme.prefersDark());
    EXPECT_FALSE(settings.contains(u"appTheme"_s));

    theme.selectTheme(AppTheme::light);
    EXPECT_EQ(settings.value(u"appTheme"_s).toString(), u"Light"_s);
    EXPECT_FALSE(theme.prefersDark());
    // Two changes each: the theme went from system to dark to light, and the look from light to
    // dark and back.
    EXPECT_EQ(themeChanges.count(), 2);
    EXPECT_EQ(darkChanges.count(), 2);

    // The same theme again stores again but notifies nothing.
    theme.selectTheme(AppTheme::light);
    EXPECT_EQ(themeChanges.count(), 2);
    EXPECT_EQ(darkChanges.count(), 2);
}

TEST(ThemeManager, followsTheDesktopOnlyUnderTheSystemTheme) {
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop(false);
    ThemeManager theme(settings, desktop);
    QSignalSpy darkChanges(&theme, &ThemeManager::prefersDarkChanged);
    QSignalSpy desktopChanges(&theme, &ThemeManager::desktopAppearanceChanged);

    desktop.setDark(true);
    EXPECT_TRUE(theme.prefersDark());
    EXPECT_EQ(darkChanges.count(), 1);

    // The desktop is already dark, so moving from the system theme to the dark one changes the
    // theme but not the look, and prefersDarkChanged stays quiet.
    theme.setCurrentTheme(AppTheme::dark);
    EXPECT_EQ(darkChanges.count(), 1);
    // Under an explicit theme the desktop no longer decides the look, yet desktopAppearanceChanged
    // is still passed on, which makes its second count.
    desktop.setDark(false);
    EXPECT_TRUE(theme.prefersDark());
    EXPECT_EQ(darkChanges.count(), 1);
    EXPECT_EQ(desktopChanges.count(), 2);
}

TEST(ThemeManager, namesItsThemesInThePicker) {
    EXPECT_EQ(appThemeDisplayText(AppTheme::system), u"System"_s);
    EXPECT_EQ(appThemeDisplayText(AppTheme::light), u"Light"_s);
    EXPECT_EQ(appThemeDisplayText(AppTheme::dark), u"Dark"_s);
    // The stored text of each theme has to read back as the same theme, or a saved choice would be
    // lost at the next start.
    for (AppTheme theme : {AppTheme::system, AppTheme::light, AppTheme::dark})
        EXPECT_EQ(appThemeFromRaw(appThemeRawText(theme)), theme);
}
