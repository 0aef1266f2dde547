// The language dropdown's pins, search and list, without a window.
#include "ui/sidebar/LanguageDropdownViewModel.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "text/TranscriptionLanguage.h"
#include "ui/sidebar/LanguagePins.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Language = TranscriptionLanguage;

namespace {

// Each test stores any pins it needs, makes a dropdown over the shared settings and clock, drives
// it through its public calls, and compares the visible rows and the stored bytes. The dropdown is
// a local of the test body, so it is gone before the settings and the clock are destroyed.
class LanguageDropdownTest : public testing::Test {
protected:
    std::unique_ptr<LanguageDropdownViewModel> make(LanguagePickerOptions options = {},
                                                    Language selected = Language::english) {
        auto dropdown = std::make_unique<LanguageDropdownViewModel>(settings, clock, selected, options);
        // The tester follows the list model's signals and, in Fatal mode, aborts the run when a
        // row change breaks the item model contract. Only the latest dropdown is watched: a second
        // make() replaces the tester of the first.
        tester = std::make_unique<QAbstractItemModelTester>(dropdown->languages(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        return dropdown;
    }
    // Takes raw bytes instead of a list of languages, so that a test can also store unknown codes
    // or text that is not JSON.
    void store(const QString& key, const QByteArray& json) { settings.setValue(key, json); }
    // The row ids of the open list, with "|" where the pinned section's divider stands.
    static QStringList shownRows(LanguageDropdownViewModel& dropdown) {
        QStringList ids;
        for (const DropdownRow& row : dropdown.languages()->rows()) {
            // The mark goes in before the row that carries the divider. A pinned French above an
            // unpinned automatic choice therefore reads "fr-true", "|", "auto-false".
            if (row.dividerAbove)
                ids.append(u"|"_s);
            ids.append(row.rowId);
        }
        return ids;
    }
    // Searches by the bare code, not by the row id, whose suffix changes with the pin. Pinning and
    // searching move rows, so ask again after each change; a code that is not listed gives -1.
    static int rowOf(LanguageDropdownViewModel& dropdown, const QString& code) {
        const auto& rows = dropdown.languages()->rows();
        for (std::size_t at = 0; at < rows.size(); ++at) {
            if (rows[at].key == code)
                return static_cast<int>(at);
        }
        return -1;
    }

    FakeSettingsStore settings;
    FakeClock clock;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// A small offer whose order is the expected order of the unpinned rows. Japanese is left out on
// purpose by the test that pins a language outside the offer.
const std::vector<Language> kFew{Language::automatic, Language::english, Language::german, Language::french};

} // namespace

TEST(LanguagePins, readsStoredPinsAsTheirKnownLanguagesInStoredOrder) {
    struct Case {
        const char* name;
        QByteArray stored;
        std::vector<Language> expected;
        bool logs;
    };
    // Codes are compared by exact case, so "DE" is skipped like "xx", and neither is logged. Bytes
    // that are not an array of texts lose everything: the 3 in the last case also costs the valid
    // "de" beside it.
    const Case cases[] = {
        {"nothing stored", QByteArray(), {}, false},
        {"two pins", R"(["de","fr"])", {Language::german, Language::french}, false},
        {"unknown codes skipped", R"(["xx","fr","DE"])", {Language::french}, false},
        {"pinned twice counts once", R"(["de","fr","de"])", {Language::german, Language::french}, false},
        {"empty array", "[]", {}, false},
        {"corrupt bytes", "[\"de\",", {}, true},
        {"not an array", R"({"de":1})", {}, true},
        {"not texts", R"(["de",3])", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps the line of one failed decoding from being counted
        // in the next.
        LogCapture log;
        EXPECT_EQ(LanguagePins::decode(c.stored), c.expected);
        const QStringList lines = log.lines();
        if (c.logs) {
            // Stops here unless there is exactly one line, since lines[0] is read next.
            ASSERT_EQ(lines.size(), 1);
            // Only the start is compared, because the reason for the failure follows it. The count
            // is that of the stored bytes: 6 for the cut-off array.
            EXPECT_TRUE(lines[0].startsWith(u"⚠️ LanguageDropdown: Failed to decode pinned languages data ("_s +
                                            QString::number(c.stored.size()) + u" bytes): "_s))
                << lines[0].toStdString();
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
    }
}

TEST(LanguagePins, keysThePinsByBackend) {
    EXPECT_EQ(LanguagePins::settingsKey(u"parakeet"_s), u"pinnedLanguages_parakeet"_s);
    // Without a backend the key has neither suffix nor underscore.
    EXPECT_EQ(LanguagePins::settingsKey(QString()), u"pinnedLanguages"_s);
    EXPECT_EQ(LanguagePins::encode({Language::german, Language::french}), QByteArray(R"(["de","fr"])"));
}

TEST(LanguagePins, searchesNamesAndCodesByCaseButNotByAccent) {
    struct Case {
        QString text;
        Language language;
        bool matches;
    };
    // The text may stand anywhere in a name, as "detect" does in "Auto-detect". German is found by
    // "DEUTSCH" and by "germ", so both its own name and its English one are searched.
    const Case cases[] = {
        {u"auto"_s, Language::automatic, true},    // its code
        {u"detect"_s, Language::automatic, true},  // "Auto-detect"
        {u"DEUTSCH"_s, Language::german, true},
        {u"germ"_s, Language::german, true},
        {u"Español"_s, Language::spanish, true},
        {u"espanol"_s, Language::spanish, false},  // accents must match
        {u"yue"_s, Language::cantonese, true},
        {u"de "_s, Language::german, false},       // blanks count
        {u"xyz"_s, Language::english, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LanguagePins::matchesSearch(c.language, c.text), c.matches);
    }
}

TEST_F(LanguageDropdownTest, withoutPinsOffersTheLanguagesInOrderWithNoSection) {
    auto dropdown = make({.availableLanguages = kFew});
    dropdown->toggleExpanded();
    EXPECT_EQ(shownRows(*dropdown), (QStringList{u"auto-false"_s, u"en-false"_s, u"de-false"_s, u"fr-false"_s}));

    // Options without a language list offer every known language, with the automatic choice in
    // front.
    auto every = make();
    every->toggleExpanded();
    EXPECT_EQ(every->languages()->count(), static_cast<int>(kTranscriptionLanguageCount));
    EXPECT_EQ(every->languages()->rows().front().key, u"auto"_s);

    // An empty list is not the same as no list: it offers nothing, so the dropdown has no rows.
    auto none = make({.availableLanguages = std::vector<Language>{}});
    none->toggleExpanded();
    EXPECT_EQ(none->languages()->count(), 0);
}

TEST_F(LanguageDropdownTest, pinsStandFirstAndPinsOutsideTheOfferStayStored) {
    // Japanese is pinned but not in the offer, so it must get no row and still survive the next
    // write.
    store(u"pinnedLanguages_parakeet"_s, R"(["ja","fr"])");
    auto dropdown = make({.availableLanguages = kFew, .backendKey = u"parakeet"_s});
    dropdown->toggleExpanded();
    EXPECT_EQ(shownRows(*dropdown),
              (QStringList{u"fr-true"_s, u"|"_s, u"auto-false"_s, u"en-false"_s, u"de-false"_s}));

    // The new pin is appended to the full stored list, hidden "ja" included. German then moves up
    // into the pinned section and leaves the lower one, so it is not listed twice.
    dropdown->pinLanguage(rowOf(*dropdown, u"de"_s));
    EXPECT_EQ(settings.dataValue(u"pinnedLanguages_parakeet"_s), QByteArray(R"(["ja","fr","de"])"));
    EXPECT_EQ(shownRows(*dropdown),
              (QStringList{u"fr-true"_s, u"de-true"_s, u"|"_s, u"auto-false"_s, u"en-false"_s}));

    // Another backend's pins are its own.
    auto other = make({.availableLanguages = kFew, .backendKey = u"senseVoice"_s});
    other->toggleExpanded();
    EXPECT_EQ(other->pinnedLanguages(), std::vector<Language>{});
}

TEST_F(LanguageDropdownTest, pinningTwiceWritesNothingAndUnpinningAlwaysWrites) {
    // The unknown "xx" serves as a marker: writing the pins drops it, so as long as it is there,
    // nothing has been written.
    store(u"pinnedLanguages"_s, R"(["xx","de"])");
    auto dropdown = make({.availableLanguages = kFew});
    dropdown->toggleExpanded();
    // German is already pinned. The stored bytes keep their "xx", which shows that the call did
    // not write the same pins again.
    dropdown->pin(Language::german);
    EXPECT_EQ(settings.dataValue(u"pinnedLanguages"_s), QByteArray(R"(["xx","de"])"));
    // The automatic choice cannot be pinned.
    dropdown->pin(Language::automatic);
    EXPECT_EQ(settings.dataValue(u"pinnedLanguages"_s), QByteArray(R"(["xx","de"])"));
    // A write drops the unknown code, also when nothing was unpinned.
    dropdown->unpin(Language::french);
    EXPECT_EQ(settings.dataValue(u"pinnedLanguages"_s), QByteArray(R"(["de"])"));
    // Removing the last pin stores an empty array; the key is not left with its old value.
    dropdown->unpinLanguage(rowOf(*dropdown, u"de"_s));
    EXPECT_EQ(settings.dataValue(u"pinnedLanguages"_s), QByteArray("[]"));
    EXPECT_EQ(shownRows(*dropdown), (QStringList{u"auto-false"_s, u"en-false"_s, u"de-false"_s, u"fr-false"_s}));
}

TEST_F(LanguageDropdownTest, corruptPinsCountAsNoneUntilThePinThatOverwritesThem) {
    store(u"pinnedLanguages"_s, "not json");
    // The capture starts before the dropdown is made, so it catches the decoding failure whether
    // that happens on making or on opening.
    LogCapture log;
    auto dropdown = make({.availableLanguages = kFew});
    dropdown->toggleExpanded();
    EXPECT_EQ(shownRows(*dropdown), (QStringList{u"auto-false"_s, u"en-false"_s, u"de-false"_s, u"fr-false"_s}));
    EXPECT_FALSE(log.lines().isEmpty());
    // Reading leaves the corrupt bytes in place. Only the pin below replaces them, starting from
    // no pins, so French stands alone.
    EXPECT_EQ(settings.dataValue(u"pinnedLanguages"_s), QByteArray("not json"));
    dropdown->pin(Language::french);
    EXPECT_EQ(settings.dataValue(u"pinnedLanguages"_s), QByteArray(R"(["fr"])"));
}

TEST_F(LanguageDropdownTest, aSearchDropsTheSectionAndMarksPinnedMatches) {
    store(u"pinnedLanguages"_s, R"(["fr","en"])");
    auto dropdown = make({.availableLanguages = kFew, .autoDisplayName = u"System language"_s});
    dropdown->toggleExpanded();
    // Row 0 is the pinned French here. The search rebuilds the list, and row 0 becomes the
    // automatic choice, so a hover that was kept would point at another language.
    dropdown->setRowHovered(0, true);
    // "Français" and "fr" contain no "e", so French is matched through its English name.
    dropdown->setSearchText(u"e"_s);
    EXPECT_FALSE(dropdown->hoveredLanguage().has_value());
    // auto ("Auto-detect"), English, Deutsch, Français: offered order, pinned ones filled.
    EXPECT_EQ(shownRows(*dropdown), (QStringList{u"auto-false"_s, u"en-true"_s, u"de-false"_s, u"fr-true"_s}));
    // This time only the native name matches, as "French" does not contain "fran".
    dropdown->setSearchText(u"fran"_s);
    EXPECT_EQ(shownRows(*dropdown), (QStringList{u"fr-true"_s}));
    EXPECT_TRUE(dropdown->showsClearButton());

    // The name shown for the automatic choice takes no part in the search.
    dropdown->setSearchText(u"system"_s);
    EXPECT_EQ(shownRows(*dropdown), QStringList{});
    EXPECT_EQ(dropdown->displayName(Language::automatic), u"System language"_s);

    // With the search gone the pinned section returns in stored order, French before English,
    // although the offer lists English first.
    dropdown->clearSearch();
    EXPECT_EQ(shownRows(*dropdown),
              (QStringList{u"fr-true"_s, u"en-true"_s, u"|"_s, u"auto-false"_s, u"de-false"_s}));
}

TEST_F(LanguageDropdownTest, theSlotShowsTheGlobeForAutoAndAStarOnHover) {
    store(u"pinnedLanguages"_s, R"(["fr"])");
    auto dropdown = make({.availableLanguages = kFew});
    dropdown->toggleExpanded();
    // Looks the row up on each call and reads the symbol through the model's role, the way a view
    // gets it.
    auto slot = [&](const QString& code) {
        const DropdownRowListModel& rows = *dropdown->languages();
        return rows.data(rows.index(rowOf(*dropdown, code)), DropdownRowListModel::SlotSymbolRole).toString();
    };
    EXPECT_EQ(slot(u"auto"_s), u"globe"_s);
    EXPECT_EQ(slot(u"fr"_s), u"star.fill"_s);
    // A row that is neither pinned nor hovered has an empty slot.
    EXPECT_EQ(slot(u"de"_s), QString());
    dropdown->setRowHovered(rowOf(*dropdown, u"de"_s), true);
    EXPECT_EQ(slot(u"de"_s), u"star"_s);
    // Hovering another row is enough to take the star from German, without a call that ends its
    // hover: one row at most is hovered. The automatic choice keeps its globe because it cannot be
    // pinned.
    dropdown->setRowHovered(rowOf(*dropdown, u"auto"_s), true);
    EXPECT_EQ(slot(u"auto"_s), u"globe"_s);
    EXPECT_EQ(slot(u"de"_s), QString());
}

TEST_F(LanguageDropdownTest, openingClearsTheSearchAndFocusesItATenthOfASecondLater) {
    auto dropdown = make({.availableLanguages = kFew});
    dropdown->toggleExpanded();
    dropdown->setSearchText(u"fr"_s);
    dropdown->dismiss();
    // Dismissing keeps the search text; it is the next opening that clears it.
    EXPECT_EQ(dropdown->searchText(), u"fr"_s);
    // Focus is taken away first, so that the focus seen at the end has to come from the delayed
    // step.
    dropdown->setSearchFocused(false);

    dropdown->toggleExpanded();
    EXPECT_EQ(dropdown->searchText(), QString());
    EXPECT_FALSE(dropdown->isSearchFocused());
    // 99 ms is just short of the delay and 1 ms more completes it, which pins the delay to exactly
    // 100 ms on the fake clock.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_FALSE(dropdown->isSearchFocused());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(dropdown->isSearchFocused());
}

TEST_F(LanguageDropdownTest, pickingTheCurrentLanguageWritesItAgainAndClosesTheList) {
    // German is already selected, so choosing it again separates the signal for a pick from the
    // one for a changed selection.
    auto dropdown = make({.availableLanguages = kFew}, Language::german);
    QSignalSpy picked(dropdown.get(), &LanguageDropdownViewModel::languagePicked);
    QSignalSpy changed(dropdown.get(), &LanguageDropdownViewModel::selectedLanguageChanged);
    dropdown->toggleExpanded();
    // The search leaves one row, so row 0 is German for the hover and the pick below.
    dropdown->setSearchText(u"deu"_s);
    dropdown->setRowHovered(0, true);
    dropdown->selectLanguage(0);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), u"de"_s);
    // The pick is announced even though the selection stays the same, so a listener that must
    // react to each choice needs languagePicked.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->searchText(), QString());
    EXPECT_FALSE(dropdown->hoveredLanguage().has_value());
    EXPECT_FALSE(dropdown->isSearchFocused());
}

TEST(LanguagePickerRowViewModel, describesItselfByHintTextOrDefault) {
    FakeSettingsStore settings;
    FakeClock clock;
    const QString fallback = u"Select the language for transcription. Choose 'Auto' to let Virevid detect automatically."_s;
    struct Case {
        LanguagePickerOptions options;
        QString expected;
    };
    // A disabled row prefers its hint, then the description text, then the default. The hint
    // counts only while the row is disabled, and a disabled row without one falls back to "D".
    const Case cases[] = {
        {{}, fallback},
        {{.descriptionText = u"Follows the system"_s}, u"Follows the system"_s},
        {{.isDisabled = true, .disabledHint = u"Detects by itself"_s, .descriptionText = u"D"_s},
         u"Detects by itself"_s},
        {{.isDisabled = true, .descriptionText = u"D"_s}, u"D"_s},
        {{.isDisabled = true}, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        LanguagePickerRowViewModel row(settings, clock, Language::english, c.options);
        EXPECT_EQ(row.title(), u"Language"_s);
        EXPECT_EQ(row.description(), c.expected);
        // A disabled dropdown does not open.
        row.dropdown()->toggleExpanded();
        EXPECT_EQ(row.dropdown()->isExpanded(), !c.options.isDisabled);
    }
}
