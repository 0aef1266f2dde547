/*
 * Checks how ChunkProcessor joins the token lists of neighbouring windows: the merge of two
 * windows in its different outcomes, then the boundary, subsequence, trimming and sorting helpers
 * on their own, and last the fold of a whole run against repeated pairwise merges. L and R build
 * one-frame tokens that differ in confidence, so an expected list states which window's copy
 * survives and not just which id. Timestamps are frames of 0.08 s. The tests work on hand-written
 * lists without decoding, and each one stands alone.
 */
#include "recognition/parakeet/chunks/ChunkProcessor.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Confidence marks which window a merged token came from.
constexpr float kLeft = 0.9f;
constexpr float kRight = 0.5f;

TokenEntry L(qint64 id, qint64 frame) {
    return {id, frame, kLeft, 1};
}

TokenEntry R(qint64 id, qint64 frame) {
    return {id, frame, kRight, 1};
}

// Prints a list for failure messages, such as "1@100L 2@104R ". The exact float comparison works
// because the tokens carry one of the two constants unchanged; a confidence that is not exactly
// kLeft is shown as R.
std::string describe(const std::vector<TokenEntry>& tokens) {
    std::string out;
    for (const TokenEntry& token : tokens)
        out += std::to_string(token.token) + "@" + std::to_string(token.timestamp) +
               (token.confidence == kLeft ? "L " : "R ");
    return out;
}

} // namespace

TEST(ChunkProcessor, mergesTwoWindowsAcrossTheirOverlap) {
    // The even ids and 100 start words. In the cases that pass this set an odd id therefore
    // continues a word, and a cut may not fall before it.
    const BoundaryTokenIds evenAndHundred = {0, 2, 20, 22, 100};
    struct Case {
        const char* name;
        std::vector<TokenEntry> left;
        std::vector<TokenEntry> right;
        // std::nullopt means that word starts are unknown, so the merge cuts at the plain
        // position. Some inputs appear twice, once with and once without ids, to show the
        // difference.
        std::optional<BoundaryTokenIds> boundaryIds;
        std::vector<TokenEntry> expected;
    };
    // Worked example for the midpoint cut: the left list ends at frame 60 and the right one starts
    // at 50, so the cut falls between them. Without ids, left 1@60 and right 3@50 both lie on the
    // wrong side and are dropped. With ids, 3 is no word start, so the cut moves on to right 2@90
    // and left 1@60 stays. Where the lists agree, the matched tokens keep their left copies and a
    // gap between matches goes to the longer side: left 50 loses to right 60 and 61.
    const Case cases[] = {
        {"an empty side gives the other", {}, {R(1, 5)}, std::nullopt, {R(1, 5)}},
        {"the other empty side", {L(1, 5)}, {}, std::nullopt, {L(1, 5)}},
        {"no overlap in time: concatenated, repeats and all",
         {L(1, 10), L(2, 11)}, {R(1, 12), R(2, 13)}, std::nullopt, {L(1, 10), L(2, 11), R(1, 12), R(2, 13)}},
        {"ending at 8.08 s and starting at 8.08 s is no overlap",
         {L(1, 90), L(2, 100)}, {R(2, 101), R(3, 105)}, std::nullopt, {L(1, 90), L(2, 100), R(2, 101), R(3, 105)}},
        {"one token each: midpoint cut moved forward to word starts",
         {L(0, 10), L(1, 60)}, {R(3, 50), R(2, 90)}, evenAndHundred, {L(0, 10), L(1, 60), R(2, 90)}},
        {"one token each without boundary ids: plain midpoint cut",
         {L(0, 10), L(1, 60)}, {R(3, 50), R(2, 90)}, std::nullopt, {L(0, 10), R(2, 90)}},
        {"three left overlap tokens and one agreeing token: stitched",
         {L(10, 100), L(11, 104), L(12, 108)}, {R(11, 104), R(20, 112), R(22, 116)}, evenAndHundred,
         {L(10, 100), L(11, 104), R(20, 112), R(22, 116)}},
        // Eight left overlap tokens need a run of four; the subsequence keeps the left copies.
        {"a run of three of eight: longest common subsequence",
         {L(1, 100), L(2, 102), L(3, 104), L(4, 106), L(5, 108), L(6, 110), L(7, 112), L(8, 114)},
         {R(1, 100), R(2, 102), R(3, 104), R(99, 106), R(5, 108), R(99, 110), R(7, 112), R(8, 114)}, std::nullopt,
         {L(1, 100), L(2, 102), L(3, 104), L(4, 106), L(5, 108), L(6, 110), L(7, 112), L(8, 114)}},
        {"the same tokens 1.04 s apart do not agree",
         {L(5, 100), L(6, 104)}, {R(9, 95), R(5, 113), R(6, 117)}, std::nullopt, {R(5, 113), R(6, 117)}},
        {"the same tokens 0.96 s apart agree",
         {L(5, 100), L(6, 104)}, {R(9, 95), R(5, 112), R(6, 116)}, std::nullopt, {L(5, 100), L(6, 104)}},
        {"a longer right gap replaces the left gap",
         {L(1, 100), L(50, 102), L(2, 104), L(3, 106)},
         {R(1, 100), R(60, 101), R(61, 103), R(2, 104), R(70, 105), R(3, 106)}, std::nullopt,
         {L(1, 100), R(60, 101), R(61, 103), L(2, 104), R(70, 105), L(3, 106)}},
        {"gaps of equal length come from the left",
         {L(1, 100), L(50, 102), L(2, 104), L(3, 106)}, {R(1, 100), R(60, 101), R(2, 104), R(3, 106)},
         std::nullopt, {L(1, 100), L(50, 102), L(2, 104), L(3, 106)}},
        // The agreement ends inside a word that starts near: the word comes whole from the right.
        {"word in progress taken from the right",
         {L(1, 100), L(100, 101), L(2, 102), L(3, 103)}, {R(100, 101), R(2, 102), R(3, 103), R(4, 104), R(100, 105)},
         BoundaryTokenIds{100}, {L(1, 100), R(100, 101), R(2, 102), R(3, 103), R(4, 104), R(100, 105)}},
        {"without boundary ids the tail follows the agreement",
         {L(1, 100), L(100, 101), L(2, 102), L(3, 103)}, {R(100, 101), R(2, 102), R(3, 103), R(4, 104), R(100, 105)},
         std::nullopt, {L(1, 100), L(100, 101), L(2, 102), L(3, 103), R(4, 104), R(100, 105)}},
        // No word start among the last twelve merged tokens: the right window resumes at its next word.
        {"word in progress finished from the left",
         {L(1, 100), L(2, 101), L(3, 102), L(4, 103), L(5, 104), L(6, 105), L(7, 106), L(8, 107), L(9, 108),
          L(10, 109), L(11, 110), L(12, 111), L(13, 112), L(14, 113)},
         {R(11, 110), R(12, 111), R(13, 112), R(14, 113), R(15, 114), R(100, 115), R(16, 116)}, BoundaryTokenIds{100},
         {L(1, 100), L(2, 101), L(3, 102), L(4, 103), L(5, 104), L(6, 105), L(7, 106), L(8, 107), L(9, 108),
          L(10, 109), L(11, 110), L(12, 111), L(13, 112), L(14, 113), R(100, 115), R(16, 116)}},
    };
    ChunkProcessor processor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TokenEntry> merged = processor.mergeTokenWindows(c.left, c.right, c.boundaryIds);
        // TokenEntry equality includes the confidence, so a right copy in place of an equal left
        // one fails the case.
        EXPECT_EQ(merged, c.expected) << describe(merged);
    }
}

TEST(ChunkProcessor, boundaryIdsAreWordStartsAndPunctuationOnly) {
    // Ids 1, 6 and 7 count because they begin with the word marker or a space, and 2, 3, 9 and 10
    // because they hold nothing but punctuation or symbols. "a," mixes a letter with a comma and
    // is out, like "ing", "1" and the empty piece.
    const ParakeetVocabulary vocabulary = {
        {1, u"\u2581"_s}, {2, u","_s}, {3, u"?!"_s}, {4, u"ing"_s}, {5, u"a,"_s},
        {6, u"\u2581the"_s}, {7, u" x"_s}, {8, QString()}, {9, u"\u00bf"_s}, {10, u"\u20ac"_s}, {11, u"1"_s},
    };
    EXPECT_EQ(ChunkProcessor::boundaryTokenIds(vocabulary), (BoundaryTokenIds{1, 2, 3, 6, 7, 9, 10}));
    // An empty vocabulary gives std::nullopt and not an empty set, which puts the merge into its
    // mode without word starts.
    EXPECT_EQ(ChunkProcessor::boundaryTokenIds({}), std::nullopt);
    struct Case { QString text; bool expected; };
    // Letters of any script count, here Latin and a CJK character, and so does a single space.
    // Dashes, dots, currency signs and an emoji, which takes two UTF-16 units in a QString, do
    // not.
    for (const Case& c : {Case{QString(), false}, Case{u"...\u2014"_s, false}, Case{u"+$"_s, false},
                          Case{u"a"_s, true}, Case{u"\U0001F600"_s, false}, Case{u"\u4e2d"_s, true},
                          Case{u" "_s, true}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ChunkProcessor::containsWordCharacter(c.text), c.expected);
    }
}

TEST(ChunkProcessor, subsequenceMatchesInOrderWithinTheTolerance) {
    // Gives each token its position in the list and its start and end in seconds: frame 3 becomes
    // 0.24 to 0.32 s.
    const auto indexedOf = [](const std::vector<TokenEntry>& tokens) {
        std::vector<IndexedToken> out;
        for (size_t i = 0; i < tokens.size(); ++i)
            out.push_back({static_cast<qint64>(i), tokens[i], tokens[i].timestamp * 0.08,
                           tokens[i].timestamp * 0.08 + 0.08});
        return out;
    };
    const auto left = indexedOf({L(1, 0), L(2, 1), L(3, 2), L(4, 3)});
    // Id 1 is in both lists, but at 0 s on the left and 3.2 s on the right, beyond the tolerance
    // of 1 s. It also comes last here and first there, so it could not join an ordered match with
    // 2 and 4.
    const auto right = indexedOf({R(2, 1), R(9, 2), R(4, 3), R(1, 40)});
    // The pairs are positions, left first: id 2 sits at 1 and 0, id 4 at 3 and 2. The 9 between
    // them on the right is passed over.
    EXPECT_EQ(ChunkProcessor::longestCommonTokenSubsequence(left, right, 1.0),
              (std::vector<std::pair<size_t, size_t>>{{1, 0}, {3, 2}}));
    EXPECT_TRUE(ChunkProcessor::longestCommonTokenSubsequence(left, indexedOf({R(7, 0)}), 1.0).empty());
}

TEST(ChunkProcessor, trimsOnlyWithinTheLastTwelveTokens) {
    const BoundaryTokenIds boundary{100};
    // Twelve tokens with the word start in front: it is the twelfth from the end and just within
    // reach. The trim removes the word start as well as what follows it, so the list ends up
    // empty.
    std::vector<TokenEntry> near{L(100, 0)};
    for (qint64 i = 1; i <= 11; ++i)
        near.push_back(L(i, i));
    EXPECT_TRUE(ChunkProcessor::trimToLastBoundary(near, boundary));
    EXPECT_TRUE(near.empty());
    // One more token pushes the word start to thirteenth from the end. The trim then reports false
    // and must leave the list whole, not cut it part of the way.
    std::vector<TokenEntry> far{L(100, 0)};
    for (qint64 i = 1; i <= 12; ++i)
        far.push_back(L(i, i));
    EXPECT_FALSE(ChunkProcessor::trimToLastBoundary(far, boundary));
    EXPECT_EQ(far.size(), 13u);
    // The lookup is not bound by the trim's limit of twelve and finds the word start at index 0.
    // Without boundary ids it finds nothing.
    EXPECT_EQ(ChunkProcessor::lastBoundaryIndex(far, 12, boundary), std::optional<size_t>(0));
    EXPECT_EQ(ChunkProcessor::lastBoundaryIndex(far, 12, std::nullopt), std::nullopt);
}

TEST(ChunkProcessor, sortsByTimestampKeepingTheOrderOfEqualTimes) {
    // Frames 5, 3, 5, 3, 1 become 1, 3, 3, 5, 5. Ids 2 and 4 share frame 3 and ids 1 and 3 share
    // frame 5; each pair stays in input order, which an unstable sort would not promise.
    EXPECT_EQ(ChunkProcessor::sortByTimestamp({L(1, 5), R(2, 3), R(3, 5), L(4, 3), L(5, 1)}),
              (std::vector<TokenEntry>{L(5, 1), R(2, 3), L(4, 3), L(1, 5), R(3, 5)}));
}

// The fold of a run gives what merging the lists one after the other gives,
// also when a token far back in the merged list is out of time order.
TEST(ChunkProcessor, foldsAllWindowsAsPairwiseMerges) {
    const BoundaryTokenIds boundary{0, 2, 4, 6, 8};
    std::vector<std::vector<TokenEntry>> lists;
    for (qint64 w = 0; w < 6; ++w) {
        std::vector<TokenEntry> tokens;
        // Windows start 160 frames apart and span 186, so neighbours share 26 frames. With a token
        // on every fourth frame that gives seven shared tokens, for instance frames 160 to 184 of
        // the first two windows. The id depends on the frame alone, so both windows agree there.
        for (qint64 frame = w * 160; frame < w * 160 + 186; frame += 4)
            tokens.push_back({(frame / 4) % 10, frame, w % 2 == 0 ? kLeft : kRight, 1});
        lists.push_back(tokens);
    }
    // A stray late timestamp at the start of the first window, and one that
    // disagrees in the middle of the fourth.
    lists[0][1].timestamp = 500;
    // Token 20 of this window lies at frame 480 + 80 = 560, where the rule above would give id 0.
    lists[3][20].token = 77;
    ChunkProcessor processor;
    for (const std::optional<BoundaryTokenIds>& ids : {std::optional<BoundaryTokenIds>(boundary),
                                                       std::optional<BoundaryTokenIds>()}) {
        // The reference result: the merged list so far is the left side of each next merge, in
        // window order.
        std::vector<TokenEntry> pairwise = lists.front();
        for (size_t i = 1; i < lists.size(); ++i)
            pairwise = processor.mergeTokenWindows(pairwise, lists[i], ids);
        EXPECT_EQ(processor.mergeAllTokenWindows(lists, ids), pairwise) << describe(pairwise);
    }
    // A run without windows gives an empty list, which a fold that starts from the first list has
    // to handle.
    EXPECT_TRUE(processor.mergeAllTokenWindows({}, std::nullopt).empty());
}
