/*
 * Checks the plain functions behind a subtitle row: its time labels, search marks, text colours,
 * hover and save rules, and click intents. Marks found by the search highlight are passed on to
 * the text style, which turns them into colours for the light or dark scheme. The rest depends
 * only on the arguments given, so no view is created.
 */
#include "ui/video/SubtitleSegmentEditRow.h"

#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"
#include "ui/video/SubtitleCueClock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(SubtitleCueClock, readsTheRowTimeLabels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        QString clock;
        QString withMillis;
    };
    // The short clock cuts the fraction off, while the long one first rounds to whole milliseconds
    // and carries: 59.9996 is 0:59 but 1:00.000. 36000.0005 s is half a millisecond over and
    // rounds up to .001. Negative, NaN and infinite times read as zero.
    const QList<Case> cases = {
        {0, u"0:00"_s, u"0:00.000"_s},
        {65.9, u"1:05"_s, u"1:05.900"_s},
        {65.4321, u"1:05"_s, u"1:05.432"_s},
        {59.9996, u"0:59"_s, u"1:00.000"_s},
        {3599.9996, u"59:59"_s, u"1:00:00.000"_s},
        {3725, u"1:02:05"_s, u"1:02:05.000"_s},
        {36000.0005, u"10:00:00"_s, u"10:00:00.001"_s},
        {-4, u"0:00"_s, u"0:00.000"_s},
        {nan, u"0:00"_s, u"0:00.000"_s},
        {inf, u"0:00"_s, u"0:00.000"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatCueClock(c.seconds), c.clock);
        EXPECT_EQ(formatCueClockWithMillis(c.seconds), c.withMillis);
    }
    // The short label shows the start alone; the long one shows start and end, both with
    // milliseconds.
    EXPECT_EQ(subtitleCueTimeLabel(3599.9996, 3605.5, false), u"59:59"_s);
    EXPECT_EQ(subtitleCueTimeLabel(3599.9996, 3605.5, true), u"1:00:00.000 \u2192 1:00:05.500"_s);
}

TEST(SubtitleSearchHighlight, marksOnlyTheFirstMatchOfTheSelectedCueCurrent) {
    const QString text = u"Hello world, hello again"_s;
    const auto query = SearchTextQuery::scriptVariants(u"hello"_s);
    const auto selected = SubtitleSearchHighlight::marks(text, query, true);
    ASSERT_EQ(selected.size(), 2);
    // A mark holds start and length. The second "hello" begins at 13, and "Hello" matches it
    // whatever the case. Only the first match in the selected cue is current; in another cue none
    // is.
    EXPECT_EQ(selected[0], (SubtitleSearchHighlight::Mark{{0, 5}, true}));
    EXPECT_EQ(selected[1], (SubtitleSearchHighlight::Mark{{13, 5}, false}));
    const auto other = SubtitleSearchHighlight::marks(text, query, false);
    ASSERT_EQ(other.size(), 2);
    EXPECT_FALSE(other[0].isCurrent);

    // No query, an empty query and an empty text each give no marks, rather than an empty match at
    // each position.
    EXPECT_TRUE(SubtitleSearchHighlight::marks(text, std::nullopt, true).isEmpty());
    EXPECT_TRUE(SubtitleSearchHighlight::marks(text, SearchTextQuery(), true).isEmpty());
    EXPECT_TRUE(SubtitleSearchHighlight::marks(QString(), query, true).isEmpty());
}

TEST(SubtitleSegmentEditRow, colorsTheCurrentAndOtherMatches) {
    const QString text = u"echo and echo"_s;
    const auto marks = SubtitleSearchHighlight::marks(text, SearchTextQuery::scriptVariants(u"echo"_s), true);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QColor accent = colorToken(ColorToken::accent).resolved(dark);
        const QColor messageText = colorToken(ColorToken::messageText).resolved(dark);
        const auto style = subtitleCueTextStyle(text, false, marks, dark);
        ASSERT_EQ(style.marks.size(), 2);
        // The current match has the stronger accent behind it, and the dark scheme uses higher
        // opacities than the light one for both kinds.
        EXPECT_EQ(style.marks[0].background, withOpacity(accent, dark ? 0.6 : 0.55));
        EXPECT_EQ(style.marks[1].background, withOpacity(accent, dark ? 0.35 : 0.28));
        EXPECT_EQ(style.marks[1].foreground, messageText);
        EXPECT_EQ(style.foreground, messageText);
        EXPECT_FALSE(style.playbackBand);
    }
}

TEST(SubtitleSegmentEditRow, bandsThePlayingCueAndKeepsItsMarksPlain) {
    const QString text = u"echo and echo"_s;
    const auto marks = SubtitleSearchHighlight::marks(text, SearchTextQuery::scriptVariants(u"and"_s), false);
    const auto dark = subtitleCueTextStyle(text, true, marks, true);
    EXPECT_TRUE(dark.playbackBand);
    // In the dark scheme the playing cue's text takes the accent colour, but its marks keep the
    // message text colour. In the light scheme the text keeps the message colour too, and the band
    // alone shows playback.
    EXPECT_EQ(dark.foreground, colorToken(ColorToken::accent).dark);
    ASSERT_EQ(dark.marks.size(), 1);
    EXPECT_EQ(dark.marks[0].foreground, colorToken(ColorToken::messageText).dark);
    const auto light = subtitleCueTextStyle(text, true, marks, false);
    EXPECT_EQ(light.foreground, colorToken(ColorToken::messageText).light);

    // An empty cue gets no band even while it plays.
    const auto empty = subtitleCueTextStyle(QString(), true, {}, false);
    EXPECT_FALSE(empty.playbackBand);
    EXPECT_TRUE(empty.marks.isEmpty());
    // A mark that does not lie inside the text is left out.
    const auto stale = subtitleCueTextStyle(u"ab"_s, false, {{{1, 5}, true}, {{-1, 1}, false}}, false);
    // In a text of length 2, the first mark would end at 6 and the second starts before 0. Both
    // are dropped whole, not cut to fit.
    EXPECT_TRUE(stale.marks.isEmpty());
}

TEST(SubtitleSegmentEditRow, showsHoverAndSaveOnlyWhereTheyApply) {
    // Flags not named here keep their defaults. Editing overrides hovering: the row loses both its
    // fill and its edit button.
    EXPECT_TRUE(showsSubtitleRowHoverFill({.isHovered = true}));
    EXPECT_TRUE(showsSubtitleRowEditButton({.isActive = true, .isHovered = true}));
    EXPECT_FALSE(showsSubtitleRowHoverFill({.isEditing = true, .isHovered = true}));
    EXPECT_FALSE(showsSubtitleRowEditButton({.isEditing = true, .isHovered = true}));
    EXPECT_FALSE(showsSubtitleRowEditButton({}));

    EXPECT_FALSE(canSaveSubtitleDraft(QString()));
    // Only blanks and line breaks count as nothing to save; one visible character is enough, and
    // the blanks around it do not matter.
    EXPECT_FALSE(canSaveSubtitleDraft(u" \n\t \n"_s));
    EXPECT_TRUE(canSaveSubtitleDraft(u"  .\n"_s));
}

TEST(SubtitleSegmentEditRow, turnsClicksIntoTheRowsIntents) {
    using enum SubtitleRowIntent;
    EXPECT_EQ(subtitleRowIntentsForClick(1, false), QList<SubtitleRowIntent>{seek});
    // A double click seeks first and then opens the editor, so the video stands at the cue being
    // edited.
    EXPECT_EQ(subtitleRowIntentsForClick(2, false), (QList<SubtitleRowIntent>{seek, beginEditing}));
    // While the row is edited, clicks yield no intent, so clicking does not move the video or
    // begin editing anew.
    EXPECT_TRUE(subtitleRowIntentsForClick(1, true).isEmpty());
    EXPECT_TRUE(subtitleRowIntentsForClick(2, true).isEmpty());

    EXPECT_EQ(subtitleRowAccessibility(false), (SubtitleRowAccessibility{true, true, {u"Edit subtitle"_s}}));
    // An edited row falls back to the default value and no longer offers the "Edit subtitle"
    // action.
    EXPECT_EQ(subtitleRowAccessibility(true), SubtitleRowAccessibility{});
}
