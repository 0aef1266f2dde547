/*
 * Checks the steps that decide what an edit of a text does to the timed lines stored over it. Edit
 * runs them in the order they depend on: old and new characters are aligned, the alignment becomes
 * boundary maps, and from both come a fate per stored line and then the new lines. Tests use it
 * for whole edits, and call single steps with handmade maps where exact positions matter. Ranges
 * are half-open and index the lists that characterList returns, so an edit may shift a line's
 * range without touching its text.
 */
#include "library/projection/LineFates.h"

#include "ProjectionTestText.h"
#include "support/PrintTo.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace TimelinePatch;

namespace {

// Stored lines over an old text, and what an edit of it does to them, worked
// out with the same steps the patch takes.
struct Edit {
    QString oldText;
    QString newText;
    // Each line's text, where it lies in the old text (none: unlocated) and
    // its times, a second per line.
    QList<std::pair<QString, std::optional<CharacterRange>>> lines;
    // Lies in the old text and is handed to the alignment as it stands. Without a value the
    // alignment has just the two texts to go by.
    std::optional<CharacterRange> editedRange;

    // Line i runs from second i to second i + 1, so a test can write an expected line as
    // lineHeader(i, i + 1) followed by the text, with no blank between them.
    QList<Unit> units() const {
        QList<Unit> list;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString prefix = lineHeader(static_cast<double>(i), static_cast<double>(i + 1));
            list.append({prefix, prefix + lines[i].first, static_cast<double>(i), static_cast<double>(i + 1),
                         lines[i].second});
        }
        return list;
    }

    // Unlocated lines are skipped, so an index into this list need not be an index into lines. It
    // serves the boundary test, which asks about positions and not about which line they belong
    // to.
    QList<CharacterRange> located() const {
        QList<CharacterRange> ranges;
        for (const auto& line : lines) {
            if (line.second)
                ranges.append(*line.second);
        }
        return ranges;
    }

    // The fates stand in the order of the stored lines, one for each. Both members stay empty when
    // the texts could not be aligned.
    struct Result {
        QList<Fate> fates;
        DerivedLines derived;
    };

    Result run() const {
        const QStringList oldCharacters = characterList(oldText);
        const QStringList newCharacters = characterList(newText);
        const QList<CharacterRange> ranges = located();
        // The lambda holds references to oldCharacters and ranges, so both must be complete before
        // the alignment starts asking for boundaries.
        const std::optional<EditAlignment> alignment = alignEditedCharacters(
            oldCharacters, newCharacters, editedRange,
            [&](qsizetype p) { return isPatchBoundary(p, oldCharacters, ranges); });
        // An ASSERT macro returns without a value and so cannot stand in a function that returns a
        // Result; the failure is recorded here and the early return below does the rest.
        EXPECT_TRUE(alignment);
        if (!alignment)
            return {};
        // The new size is needed for the boundary behind the last character, which no entry of
        // oldToNew gives.
        const BoundaryMaps maps = boundaryMaps(alignment->oldToNew, newCharacters.size());
        Result result;
        for (const Unit& unit : units())
            result.fates.append(unitFate(unit, alignment->oldToNew, alignment->newToOld, maps.forward, maps.backward,
                                         newCharacters));
        result.derived = deriveTimelineLines(units(), alignment->oldToNew, alignment->newToOld, maps.forward,
                                             maps.backward, newCharacters, alignment->editWindow, oldCharacters);
        return result;
    }
};

} // namespace

// A position names the gap before the character with that index. Both ends of a line and the
// blanks between lines are boundaries, while a blank inside a line makes none.
TEST(LineFates, placesBlocksAfterSentencesAtTheStartAndBetweenLines) {
    // Lines "Hi there." at [0, 9) and "You are ok" at [11, 21).
    const QStringList old = characterList(u"Hi there.  You are ok"_s);
    const QList<CharacterRange> ranges {{0, 9}, {11, 21}};
    // Lines "Hi there" at [0, 8) and "You" at [10, 13), no sentence marks.
    const QStringList plain = characterList(u"Hi there  You"_s);
    const QList<CharacterRange> plainRanges {{0, 8}, {10, 13}};
    struct Case {
        qsizetype position;
        bool onPlain;
        bool boundary;
    };
    // In the marked text 3 lies between "Hi " and "there" and 15 between "You " and "are", both
    // inside a line, so both are refused. 10 lies between the two blanks and is accepted. In the
    // text without marks 8 is accepted because the line ends there, although no full stop does.
    const Case cases[] = {
        {0, false, true},  {3, false, false}, {9, false, true},  {10, false, true}, {11, false, true},
        {15, false, false}, {21, false, true}, {8, true, true},  {9, true, true},   {5, true, false},
        {12, true, false},  {13, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << (c.onPlain ? " without marks" : ""));
        EXPECT_EQ(isPatchBoundary(c.position, c.onPlain ? plain : old, c.onPlain ? plainRanges : ranges), c.boundary);
    }
}

TEST(LineFates, ignoresAnEditedRangeThatDoesNotFitTheTexts) {
    const QStringList old = characterList(u"abc def"_s);
    const QStringList changed = characterList(u"abc xef"_s);
    // Only the "d" at 4 turns into "x", and the texts are equally long, so the range [4, 5) fits:
    // "abc " before it and "ef" after it agree.
    const std::optional<EditAlignment> fitting = alignEditedCharacters(old, changed, CharacterRange {4, 5}, {});
    ASSERT_TRUE(fitting);
    EXPECT_EQ(fitting->editWindow, (CharacterRange {4, 5}));
    // The replaced letter has no partner in the new text, while the "f" at 6 behind the window
    // keeps its position.
    EXPECT_EQ(fitting->oldToNew[4], std::nullopt);
    EXPECT_EQ(fitting->oldToNew[6], 6);

    struct Case {
        const char* name;
        QString oldText;
        QString newText;
        CharacterRange range;
    };
    // The inverted range would pass a mere comparison of what surrounds it: 5 characters before it
    // and 6 - 3 = 3 after it make up the 8 of the new text, though the old text has 6. The order
    // of its ends therefore has to be checked by itself.
    const Case cases[] = {
        {"past the end", u"abc def"_s, u"abc xef"_s, {4, 99}},
        {"negative", u"abc def"_s, u"abc xef"_s, {-1, 5}},
        {"text before it differs", u"abc def"_s, u"abc xef"_s, {5, 6}},
        {"text after it differs", u"abc def"_s, u"abc xef"_s, {0, 1}},
        // Taken as given, the texts before and after this one agree.
        {"inverted", u"aaaaaa"_s, u"aaaaaaaa"_s, {5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<EditAlignment> whole =
            alignEditedCharacters(characterList(c.oldText), characterList(c.newText), c.range, {});
        // A range that does not fit must not cost the answer: an alignment still comes back, and
        // its missing window shows that the range was dropped.
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->editWindow, std::nullopt);
        // The two maps must mirror each other. If two old characters shared one new character,
        // newToOld could name just one of them and the other would fail here.
        for (std::size_t i = 0; i < whole->oldToNew.size(); ++i) {
            if (const auto target = whole->oldToNew[i]) {
                EXPECT_EQ(whole->newToOld[static_cast<std::size_t>(*target)], static_cast<qsizetype>(i));
            }
        }
    }
}

TEST(LineFates, mapsBoundariesToTheSurvivingCharactersAround) {
    // Old "abcd" to new "aXd": b and c deleted.
    const IndexMap oldToNew {0, std::nullopt, std::nullopt, 2};
    const BoundaryMaps maps = boundaryMaps(oldToNew, 3);
    // Forward gives the end of the nearest survivor before a boundary, backward the start of the
    // nearest one after it. Boundaries 1 to 3 touch the deleted "bc": forward stops behind "a" at
    // 1, backward waits at "d" at 2, and the stretch between them, [1, 2), is the typed "X". The
    // last entry is the new text's length.
    EXPECT_EQ(maps.forward, (std::vector<qsizetype> {0, 1, 1, 1, 3}));
    EXPECT_EQ(maps.backward, (std::vector<qsizetype> {0, 2, 2, 2, 3}));

    struct Case {
        qsizetype from;
        qsizetype to;
        IndexMap map;
        bool intact;
    };
    // A run is intact when its characters all survive and still stand side by side. The jump from
    // 4 to 6 means that something now stands at 5. An empty run has nothing to lose, and a
    // deletion at 0 does not concern a run that starts at 1.
    const Case cases[] = {
        {2, 2, {std::nullopt, std::nullopt, std::nullopt}, true},
        {0, 3, {4, 5, 6}, true},
        {0, 3, {4, 6, 7}, false},
        {0, 3, {4, std::nullopt, 6}, false},
        {1, 3, {std::nullopt, 2, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        EXPECT_EQ(isIntactRun(c.from, c.to, c.map), c.intact);
    }
}

TEST(LineFates, widensALineOverLettersTypedAgainstItsEdgeLetters) {
    const QList<CharacterRange> catAndRan {{0, 11}, {12, 19}};
    struct Case {
        const char* name;
        QString oldText;
        QString newText;
        QList<CharacterRange> ranges;
        qsizetype line;
        // The range lies in the new text. In "cat becomes cats" the typed "s" touches the letter
        // "t", so [0, 11) grows to [0, 12); behind a full stop the same "s" is left out and the
        // line counts as kept.
        Fate fate;
    };
    const Case cases[] = {
        {"cat becomes cats", u"I saw a cat\nIt ran."_s, u"I saw a cats\nIt ran."_s, catAndRan, 0,
         {Fate::Case::changed, {0, 12}}},
        {"after the full stop", u"I saw a cat.\nIt ran."_s, u"I saw a cat.s\nIt ran."_s, {{0, 12}, {13, 20}}, 0,
         {Fate::Case::kept, {0, 12}}},
        {"against the first letter", u"Go.\nran away"_s, u"Go.\nXran away"_s, {{0, 3}, {4, 12}}, 1,
         {Fate::Case::changed, {4, 13}}},
        // The "(" clings to the line before; standing against the typed
        // letter it undoes the widening, and the letter is left to the gap.
        {"behind punctuation", u"Go.(ran away"_s, u"Go.(Xran away"_s, {{0, 4}, {4, 12}}, 1,
         {Fate::Case::kept, {5, 13}}},
        {"a word inserted inside", u"I saw a cat\nIt ran."_s, u"I saw a big cat\nIt ran."_s, catAndRan, 0,
         {Fate::Case::changed, {0, 15}}},
        {"untouched", u"I saw a cat\nIt ran."_s, u"I saw a cat\nIt ran!"_s, catAndRan, 0, {Fate::Case::kept, {0, 11}}},
        {"all deleted", u"I saw a cat\nIt ran."_s, u"It ran."_s, catAndRan, 0, {Fate::Case::gone, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored text is the same placeholder for each line and occurs in none of the old
        // texts, so the expected fates rest on ranges and alignment.
        Edit edit {c.oldText, c.newText, {}, std::nullopt};
        for (const CharacterRange& range : c.ranges)
            edit.lines.append({u"line"_s, range});
        const Edit::Result result = edit.run();
        ASSERT_EQ(result.fates.size(), c.ranges.size());
        EXPECT_EQ(result.fates[c.line], c.fate);
    }
}

TEST(LineFates, copiesUntouchedLinesAndRereadsChangedOnes) {
    const Edit edit {u"One two.\nThree four.\nFive six."_s,
                     u"One two.\nThree\nfour more.\nFive six."_s,
                     {{u"One two."_s, CharacterRange {0, 8}},
                      {u"Three four."_s, CharacterRange {9, 20}},
                      {u"Five six."_s, CharacterRange {21, 30}}},
                     std::nullopt};
    const Edit::Result result = edit.run();
    // The typed break is folded into a blank: one stored line stays one.
    EXPECT_EQ(result.derived.lines, (QStringList {lineHeader(0, 1) + u"One two."_s,
                                                 lineHeader(1, 2) + u"Three four more."_s,
                                                 lineHeader(2, 3) + u"Five six."_s}));
    EXPECT_EQ(result.derived.keptCount, 2);
    // The index counts the derived lines. Here it happens to equal the stored line's index,
    // because no line was added or dropped before it.
    EXPECT_EQ(result.derived.reDerived, QList<qsizetype> {1});
    EXPECT_EQ(result.derived.typedCount, 0);
    EXPECT_EQ(result.derived.replacedCount, 0);
}

TEST(LineFates, aDeletedLineLeavesNoLineUnlessTextTakesItsPlace) {
    const QList<std::pair<QString, std::optional<CharacterRange>>> lines {
        {u"One."_s, CharacterRange {0, 4}}, {u"xyz"_s, CharacterRange {5, 8}}, {u"Three."_s, CharacterRange {9, 15}}};
    const Edit deleted {u"One.\nxyz\nThree."_s, u"One.\nThree."_s, lines, std::nullopt};
    const Edit::Result gone = deleted.run();
    EXPECT_EQ(gone.fates[1].kind, Fate::Case::gone);
    EXPECT_EQ(gone.derived.lines, (QStringList {lineHeader(0, 1) + u"One."_s, lineHeader(2, 3) + u"Three."_s}));

    // No character of "xyz" survives, so the fate is gone just as after the deletion. What differs
    // is the text now standing between the neighbours: it takes over the old line's times and is
    // counted as replaced.
    const Edit replaced {u"One.\nxyz\nThree."_s, u"One.\nabc\nThree."_s, lines, std::nullopt};
    const Edit::Result taken = replaced.run();
    EXPECT_EQ(taken.fates[1].kind, Fate::Case::gone);
    EXPECT_EQ(taken.derived.lines,
              (QStringList {lineHeader(0, 1) + u"One."_s, lineHeader(1, 2) + u"abc"_s, lineHeader(2, 3) + u"Three."_s}));
    EXPECT_EQ(taken.derived.replacedCount, 1);
    EXPECT_EQ(taken.derived.keptCount, 2);
}

TEST(LineFates, keepsAnUnlocatedLineOnlyWhileItsNeighboursAreUntouched) {
    // The ghost has no place of its own in the text, so the lines around it decide whether it
    // stays.
    const QList<std::pair<QString, std::optional<CharacterRange>>> lines {
        {u"One."_s, CharacterRange {0, 4}}, {u"ghost"_s, std::nullopt}, {u"Two."_s, CharacterRange {5, 9}}};
    const QString ghost = lineHeader(1, 2) + u"ghost"_s;
    struct Case {
        const char* name;
        QString newText;
        bool kept;
    };
    // An edit before both neighbours shifts them by 6 characters but leaves them and the blank
    // between them whole, so the ghost stays. Changing one character of either neighbour is enough
    // to lose it.
    const Case cases[] = {
        {"edit after them", u"One. Two. Three."_s, true},
        {"edit next to it", u"One. Two!"_s, false},
        {"edit before them", u"Zero. One. Two."_s, true},
        {"edit in the first", u"On. Two."_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Edit edit {u"One. Two."_s, c.newText, lines, std::nullopt};
        EXPECT_EQ(edit.run().derived.lines.contains(ghost), c.kept);
    }
    // Unlocated lines at both ends look at the texts' ends.
    const QList<std::pair<QString, std::optional<CharacterRange>>> outer {
        {u"first ghost"_s, std::nullopt}, {u"One."_s, CharacterRange {0, 4}}, {u"last ghost"_s, std::nullopt}};
    // Used for its units alone and never run, so the new text can stay empty.
    const QList<Unit> units = Edit {u"One."_s, u""_s, outer, std::nullopt}.units();
    const IndexMap same {0, 1, 2, 3};
    EXPECT_TRUE(keepsUnlocatedLine(0, units, characterList(u"One."_s), same, characterList(u"One."_s)));
    // Whitespace added at the end does not count as text beside the ghost, but " more" in the next
    // check does.
    EXPECT_TRUE(keepsUnlocatedLine(2, units, characterList(u"One."_s), same, characterList(u"One.\n"_s)));
    EXPECT_FALSE(keepsUnlocatedLine(2, units, characterList(u"One."_s), same, characterList(u"One. more"_s)));
    // "One." now starts at 2. What fills the two places before it decides: "a " holds a letter and
    // the first ghost goes, "\n " is blank and it stays.
    const IndexMap shifted {2, 3, 4, 5};
    EXPECT_FALSE(keepsUnlocatedLine(0, units, characterList(u"One."_s), shifted, characterList(u"a One."_s)));
    EXPECT_TRUE(keepsUnlocatedLine(0, units, characterList(u"One."_s), shifted, characterList(u"\n One."_s)));
}

TEST(LineFates, neverMovesTheCursorBackwards) {
    // The blank between the two words is replaced by letters, which both
    // lines widen over: the second line starts where the first ended.
    const Edit edit {u"cat dog"_s, u"catXYdog"_s,
                     {{u"cat"_s, CharacterRange {0, 3}}, {u"dog"_s, CharacterRange {4, 7}}}, std::nullopt};
    const Edit::Result result = edit.run();
    // The fates are found line by line and may overlap: both claim "XY" at [3, 5).
    EXPECT_EQ(result.fates[0], (Fate {Fate::Case::changed, {0, 5}}));
    EXPECT_EQ(result.fates[1], (Fate {Fate::Case::changed, {3, 8}}));
    // The derived lines may not repeat text, so "XY" goes to the first line and the second starts
    // at 5 instead of 3.
    EXPECT_EQ(result.derived.lines, (QStringList {lineHeader(0, 1) + u"catXY"_s, lineHeader(1, 2) + u"dog"_s}));
}

TEST(LineFates, typedTextBetweenLinesGetsALineOfItsOwn) {
    // The empty range [9, 9) marks an insertion right at the start of the second line, so "New
    // words." and its break are typed text and neither stored line changes.
    const Edit edit {u"One two.\nThree four."_s, u"One two.\nNew words.\nThree four."_s,
                     {{u"One two."_s, CharacterRange {0, 8}}, {u"Three four."_s, CharacterRange {9, 20}}},
                     CharacterRange {9, 9}};
    const Edit::Result result = edit.run();
    ASSERT_EQ(result.derived.lines.size(), 3);
    EXPECT_EQ(result.derived.lines[0], lineHeader(0, 1) + u"One two."_s);
    // The stored line keeps its own times although it has moved from second to third place.
    EXPECT_EQ(result.derived.lines[2], lineHeader(1, 2) + u"Three four."_s);
    // The window starts at the typed text: it belongs before the next line.
    const QList<TimestampedLineRecord> typed = readTimestampedLines(result.derived.lines[1]);
    ASSERT_EQ(typed.size(), 1);
    EXPECT_EQ(typed[0].text, u"New words."_s);
    EXPECT_DOUBLE_EQ(typed[0].start, 1);
    EXPECT_EQ(result.derived.typedCount, 1);
    // This is the typed line's place among the derived lines. The stored line with index 1 is
    // untouched and counts as kept.
    EXPECT_EQ(result.derived.reDerived, QList<qsizetype> {1});
    EXPECT_EQ(result.derived.keptCount, 2);
}
